#pragma once
#include <QImage>
#include <QSize>

#include <cstdint>

#include "view/frame_ring.h"

// Scales a waiting cue's first picture to the size it will be painted at,
// while it waits, so that painting it at the swap is a plain copy. The
// scaled picture is kept while the movie on air paints on, until the cue is
// replaced (the next Prepare) or has been shown and a newer picture follows.
class CuePictureScaler {
public:
    // Scales frame to fit area with its shape kept (nothing without a frame).
    void Prepare(const SharedFrame& frame, const QSize& area);
    // The scaled picture when it was made from this very picture (by its
    // serial, not its buffer, which libVLC writes again) at this size.
    const QImage* ScaledFor(const VideoFrame& frame, const QSize& size) const;
    // A picture was painted: once the scaled one has been shown, the next
    // other picture lets it go.
    void Painted(const VideoFrame& frame);
    bool HasPicture() const { return !m_scaled.isNull(); }
    void Clear();

private:
    uint64_t m_serial = 0;
    bool m_shown = false;
    QImage m_scaled;
};
