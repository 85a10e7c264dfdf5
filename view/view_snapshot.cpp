#include "view/view_snapshot.h"

#include <algorithm>
#include <cstring>

#include <QImage>
#include <QPainter>

#include "view/picture_fit.h"

RgbImage ViewSnapshot(const SharedFrame& frame, int viewWidth, int viewHeight, int width)
{
    if (viewWidth <= 0 || viewHeight <= 0) {
        viewWidth = 16; // no view yet: the shape of most screens
        viewHeight = 9;
    }
    // A view taller than twice its width (a tall, narrow window) is cut to
    // that: a snapshot is never taller than a dashboard takes (640 at 320).
    const int height = static_cast<int>(std::clamp<int64_t>(
        (static_cast<int64_t>(viewHeight) * width + viewWidth / 2) / viewWidth, 1, 2 * width));
    QImage canvas(width, height, QImage::Format_RGB888);
    canvas.fill(Qt::black);
    if (frame) {
        const PictureRect fit = FitPicture(frame->width, frame->height, frame->sarNum, frame->sarDen, width, height);
        const QImage picture(frame->pixels, static_cast<int>(frame->width), static_cast<int>(frame->height),
                             static_cast<qsizetype>(frame->pitch), QImage::Format_RGB32);
        if (fit.width > 0 && fit.height > 0) {
            // Smooth: averaged down, so the small picture shows the colours
            // that are seen, not every tenth pixel.
            QPainter painter(&canvas);
            painter.drawImage(fit.x, fit.y,
                              picture.scaled(fit.width, fit.height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        }
    }
    RgbImage image;
    image.width = width;
    image.height = height;
    image.rgb.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    for (int y = 0; y < height; ++y) {
        std::memcpy(&image.rgb[static_cast<size_t>(y) * static_cast<size_t>(width) * 3], canvas.constScanLine(y),
                    static_cast<size_t>(width) * 3);
    }
    return image;
}
