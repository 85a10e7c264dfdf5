/*
 * Checks how a picture is placed inside an area and how its size is held under a maximum, using
 * tables of whole-number cases. A loop hands a row to the function and compares the result field
 * by field. Fitting also enlarges a small picture, while limiting leaves one that already fits as
 * it is.
 */
#include "view/picture_fit.h"

#include <gtest/gtest.h>

namespace {

TEST(FitPicture, Table)
{
    // Fractions are dropped: 1920x800 in 1280x720 gives 1280*800/1920 = 533 high, with (720-533)/2
    // = 93 above it. Pixel shape counts first: 720 wide at 64:45 is 1024, and 1024x576 has the
    // area's shape.
    const struct {
        const char* name;
        unsigned width, height, sarNum, sarDen;
        int areaWidth, areaHeight;
        PictureRect expected;
    } cases[] = {
        {"same shape fills", 1920, 1080, 1, 1, 1280, 720, {0, 0, 1280, 720}},
        {"wider picture: bars above and below", 1920, 800, 1, 1, 1280, 720, {0, 93, 1280, 533}},
        {"narrower picture: bars left and right", 640, 480, 1, 1, 1280, 720, {160, 0, 960, 720}},
        {"small picture is scaled up", 160, 90, 1, 1, 1280, 720, {0, 0, 1280, 720}},
        {"anamorphic pixels widen the picture", 720, 576, 64, 45, 1280, 720, {0, 0, 1280, 720}},
        {"unknown pixel shape counts as square", 640, 360, 0, 0, 1280, 720, {0, 0, 1280, 720}},
        {"no picture", 0, 0, 1, 1, 1280, 720, {0, 0, 0, 0}},
        {"no area", 640, 360, 1, 1, 0, 720, {0, 0, 0, 0}},
        {"a sliver never vanishes", 4000, 1, 1, 1, 100, 100, {0, 49, 100, 1}},
    };
    for (const auto& c : cases) {
        const PictureRect r = FitPicture(c.width, c.height, c.sarNum, c.sarDen, c.areaWidth, c.areaHeight);
        EXPECT_EQ(r.x, c.expected.x) << c.name;
        EXPECT_EQ(r.y, c.expected.y) << c.name;
        EXPECT_EQ(r.width, c.expected.width) << c.name;
        EXPECT_EQ(r.height, c.expected.height) << c.name;
    }
}

TEST(LimitPictureSize, Table)
{
    // A scaled size comes out even: 1080x1920 held to 720 high would be 405 wide and becomes 404.
    // Rounding down must not reach zero, hence the sliver's 2.
    const struct {
        const char* name;
        unsigned width, height, maxWidth, maxHeight;
        PictureSize expected;
    } cases[] = {
        {"4K onto 1080p", 3840, 2160, 1920, 1080, {1920, 1080}},
        {"4K onto 720p", 3840, 2160, 1280, 720, {1280, 720}},
        {"fits: untouched, odd sizes too", 641, 361, 1920, 1080, {641, 361}},
        {"tall picture: height decides", 1080, 1920, 1280, 720, {404, 720}},
        {"wide picture: width decides", 4000, 1000, 1280, 720, {1280, 320}},
        {"no limit", 7680, 4320, 0, 0, {7680, 4320}},
        {"a sliver keeps two pixels", 20000, 2, 1280, 720, {1280, 2}},
    };
    for (const auto& c : cases) {
        const PictureSize s = LimitPictureSize(c.width, c.height, c.maxWidth, c.maxHeight);
        EXPECT_EQ(s.width, c.expected.width) << c.name;
        EXPECT_EQ(s.height, c.expected.height) << c.name;
    }
}

} // namespace
