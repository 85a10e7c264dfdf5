/*
 * Stateless size arithmetic in two independent functions: one shrinks a picture's size to a limit,
 * the other places a picture within an area.
 */
#include "view/picture_fit.h"

#include <algorithm>
#include <cmath>

PictureSize LimitPictureSize(unsigned width, unsigned height, unsigned maxWidth, unsigned maxHeight)
{
    // A zero in either limit lifts both.
    if (maxWidth == 0 || maxHeight == 0 || (width <= maxWidth && height <= maxHeight)) {
        return {width, height};
    }
    const double scale =
        std::min(static_cast<double>(maxWidth) / width, static_cast<double>(maxHeight) / height);
    // Rounding down to even keeps within the limit: 4096x1716 limited to 1920x1080 scales by
    // 0.46875 to 1920x804 (from 804.375). The floor of 2 keeps a very thin picture from vanishing.
    return {std::max(2u, static_cast<unsigned>(width * scale) & ~1u),
            std::max(2u, static_cast<unsigned>(height * scale) & ~1u)};
}

PictureRect FitPicture(unsigned width, unsigned height, unsigned sarNum, unsigned sarDen, int areaWidth,
                       int areaHeight)
{
    if (width == 0 || height == 0 || areaWidth <= 0 || areaHeight <= 0) {
        return {};
    }
    const double pixelShape = (sarNum != 0 && sarDen != 0) ? static_cast<double>(sarNum) / sarDen : 1.0;
    const double pictureAspect = width * pixelShape / height;
    const double areaAspect = static_cast<double>(areaWidth) / areaHeight;
    PictureRect rect;
    // The relatively wider shape fills the width, else the height: 720x576 at 16:15 is 4:3, so in
    // 1920x1080 it becomes 1440x1080 at x 240.
    if (pictureAspect >= areaAspect) {
        rect.width = areaWidth;
        rect.height = static_cast<int>(std::lround(areaWidth / pictureAspect));
    } else {
        rect.height = areaHeight;
        rect.width = static_cast<int>(std::lround(areaHeight * pictureAspect));
    }
    // An extreme shape can round to 0.
    rect.width = rect.width < 1 ? 1 : rect.width;
    rect.height = rect.height < 1 ? 1 : rect.height;
    rect.x = (areaWidth - rect.width) / 2;
    rect.y = (areaHeight - rect.height) / 2;
    return rect;
}
