/*
 * Scales pictures by averaging source pixels, and tests them for darkness. ResizeToWidth asks
 * Covered for the source rows of each target row and the source columns of each target pixel, then
 * writes the mean per channel. An invalid picture or a width below 1 gives an empty image.
 */
#include "util/rgb_image.h"

#include <algorithm>

namespace {

// The source range [first, last) that target index i of `to` covers in `from`.
void Covered(int i, int to, int from, int& first, int& last)
{
    // Shrinking 5 pixels to 2 gives [0, 2) and [2, 5): neighbouring ranges meet without gap or
    // overlap. The product is 64 bits wide so that large pictures do not overflow it.
    first = static_cast<int>(static_cast<int64_t>(i) * from / to);
    // When enlarging, both quotients can be equal; the range still gets one pixel, which keeps the
    // caller's count above zero.
    last = std::max(first + 1, static_cast<int>(static_cast<int64_t>(i + 1) * from / to));
}

} // namespace

RgbImage ResizeToWidth(const RgbImage& image, int width)
{
    RgbImage out;
    if (!image.Valid() || width <= 0) {
        return out;
    }
    out.width = width;
    out.height = std::max(1, static_cast<int>((static_cast<int64_t>(image.height) * width + image.width / 2) /
                                              image.width));
    out.rgb.resize(static_cast<size_t>(out.width) * static_cast<size_t>(out.height) * 3);
    for (int y = 0; y < out.height; ++y) {
        int top = 0;
        int bottom = 0;
        Covered(y, out.height, image.height, top, bottom);
        for (int x = 0; x < out.width; ++x) {
            int left = 0;
            int right = 0;
            Covered(x, out.width, image.width, left, right);
            uint64_t sum[3] = {0, 0, 0};
            for (int sy = top; sy < bottom; ++sy) {
                const uint8_t* row = &image.rgb[(static_cast<size_t>(sy) * static_cast<size_t>(image.width)) * 3];
                for (int sx = left; sx < right; ++sx) {
                    for (int c = 0; c < 3; ++c) {
                        sum[c] += row[static_cast<size_t>(sx) * 3 + static_cast<size_t>(c)];
                    }
                }
            }
            const auto count = static_cast<uint64_t>(bottom - top) * static_cast<uint64_t>(right - left);
            uint8_t* pixel = &out.rgb[(static_cast<size_t>(y) * static_cast<size_t>(out.width) + static_cast<size_t>(x)) * 3];
            for (int c = 0; c < 3; ++c) {
                // Half the count is added to round to nearest: a sum of 7 over 4 pixels gives (7 +
                // 2) / 4 = 2.
                pixel[c] = static_cast<uint8_t>((sum[c] + count / 2) / count);
            }
        }
    }
    return out;
}

bool AllDark(const RgbImage& image, uint8_t threshold)
{
    // An image without pixels counts as dark, since all_of holds for an empty range.
    return std::all_of(image.rgb.begin(), image.rgb.end(), [threshold](uint8_t v) { return v <= threshold; });
}
