// The view's snapshot: the view's shape at the width asked, never taller
// than twice its width, the picture on air fitted in as it is painted.
#include "view/view_snapshot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

SharedFrame RedFrame(unsigned width, unsigned height)
{
    auto frame = std::make_shared<VideoFrame>(width, height, 1, 1);
    for (unsigned y = 0; y < height; ++y) {
        uint8_t* row = frame->pixels + static_cast<size_t>(y) * frame->pitch;
        for (unsigned x = 0; x < width; ++x) {
            row[x * 4 + 2] = 230; // B, G, R, X
        }
    }
    return frame;
}

} // namespace

TEST(ViewSnapshot, TheViewsShapeAtTheWidthAskedAndNeverTallerThanTwiceItsWidth)
{
    const struct {
        const char* what;
        int viewWidth;
        int viewHeight;
        int width;
        int height;
    } rows[] = {
        {"a 16:9 screen", 1920, 1080, 320, 180},
        {"a portrait screen", 1080, 1920, 160, 284},
        {"a tall narrow window", 100, 4000, 320, 640},
        {"a strip one pixel high", 4000, 1, 32, 1},
        {"a view of no size yet: 16:9", 0, 0, 160, 90},
    };
    for (const auto& row : rows) {
        const RgbImage image = ViewSnapshot(RedFrame(64, 36), row.viewWidth, row.viewHeight, row.width);
        EXPECT_EQ(image.width, row.width) << row.what;
        EXPECT_EQ(image.height, row.height) << row.what;
        EXPECT_EQ(image.rgb.size(), static_cast<size_t>(row.width) * row.height * 3) << row.what;
    }
    // The picture is in it: the middle of a 16:9 snapshot of a 16:9 picture is red.
    const RgbImage image = ViewSnapshot(RedFrame(64, 36), 1920, 1080, 320);
    const size_t middle = (static_cast<size_t>(90) * 320 + 160) * 3;
    EXPECT_GT(image.rgb[middle], 200);
    EXPECT_LT(image.rgb[middle + 1], 30);
}
