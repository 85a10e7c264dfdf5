#pragma once

// Where a picture goes in an area: as large as fits with its shape kept,
// centred, the rest of the area left for black bars.
struct PictureRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

struct PictureSize {
    unsigned width = 0;
    unsigned height = 0;
};

// A picture scaled down to fit within maxWidth by maxHeight with its shape
// kept, or as it is when it fits (or there is no limit: 0). Scaled sizes are
// even, as libVLC's converters prefer.
PictureSize LimitPictureSize(unsigned width, unsigned height, unsigned maxWidth, unsigned maxHeight);

// sarNum:sarDen is the shape of one pixel (1:1 square; 0 counts as 1).
PictureRect FitPicture(unsigned width, unsigned height, unsigned sarNum, unsigned sarDen, int areaWidth,
                       int areaHeight);
