/*
 * Holds at most one scaled picture, tied to its frame's serial and size, which Prepare makes,
 * ScaledFor looks up and Painted lets go.
 */
#include "view/cue_picture_scaler.h"

#include "view/picture_fit.h"

void CuePictureScaler::Prepare(const SharedFrame& frame, const QSize& area)
{
    if (!frame) {
        Clear();
        return;
    }
    const PictureRect fit = FitPicture(frame->width, frame->height, frame->sarNum, frame->sarDen, area.width(),
                                       area.height());
    if (ScaledFor(*frame, QSize(fit.width, fit.height)) != nullptr) {
        return; // scaled already (a cue that waits while a film loops is told of again at each pass)
    }
    // Also resets the shown mark, or the movie's next paint would drop the new picture before its
    // turn.
    Clear();
    if (fit.width <= 0 || fit.height <= 0) {
        return;
    }
    const QImage picture(frame->pixels, static_cast<int>(frame->width), static_cast<int>(frame->height),
                         static_cast<qsizetype>(frame->pitch), QImage::Format_RGB32);
    // The fit already has the right shape, so the ratio is ignored here.
    m_scaled = picture.scaled(fit.width, fit.height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    m_serial = frame->serial;
}

// The pointer holds only until the next Prepare, Painted or Clear.
const QImage* CuePictureScaler::ScaledFor(const VideoFrame& frame, const QSize& size) const
{
    return !m_scaled.isNull() && frame.serial == m_serial && m_scaled.size() == size ? &m_scaled : nullptr;
}

void CuePictureScaler::Painted(const VideoFrame& frame)
{
    if (m_scaled.isNull()) {
        return;
    }
    // With serial 7 scaled, painting 5 changes nothing, 7 marks it shown, and 8 then frees it.
    if (frame.serial == m_serial) {
        m_shown = true;
    } else if (m_shown) {
        Clear();
    }
}

void CuePictureScaler::Clear()
{
    m_serial = 0;
    m_shown = false;
    m_scaled = QImage();
}
