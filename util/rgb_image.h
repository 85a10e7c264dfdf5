#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// A picture as 8-bit R, G, B triples, row after row, no padding.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb; // width * height * 3 bytes

    bool Valid() const
    {
        return width > 0 && height > 0 && rgb.size() == static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
    }
};

// The picture at `width` pixels wide, its shape kept (at least one pixel
// high). Smaller: each pixel the average of the area it covers, so fine
// detail turns to its mean instead of flickering noise. Larger: nearest.
RgbImage ResizeToWidth(const RgbImage& image, int width);

// Whether no pixel is brighter than `threshold` in any channel.
bool AllDark(const RgbImage& image, uint8_t threshold = 24);
