#pragma once
#include <QImage>
#include <QSize>

#include "view/frame_ring.h"

// Scales a waiting cue's first picture to the size it will be painted at,
// while it waits, so that painting it at the swap is a plain copy.
class CuePictureScaler {
public:
    // Scales frame to fit area with its shape kept (nothing without a frame).
    void Prepare(const SharedFrame& frame, const QSize& area);
    // The scaled picture when it was made from this frame at this size.
    const QImage* ScaledFor(const SharedFrame& frame, const QSize& size) const;
    void Clear();

private:
    SharedFrame m_frame;
    QImage m_scaled;
};
