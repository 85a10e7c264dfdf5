#pragma once
#include "util/rgb_image.h"
#include "view/frame_ring.h"

// What the view shows, as a small picture `width` pixels wide with the view's
// shape (at most twice as high as wide): black, and the picture on air
// fitted in it as it is painted (black bars included). Black when nothing
// is on air.
RgbImage ViewSnapshot(const SharedFrame& frame, int viewWidth, int viewHeight, int width);
