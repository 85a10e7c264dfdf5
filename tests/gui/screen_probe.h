#pragma once
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QThread>
#include <QWidget>

#include <functional>

// Runs the event loop until the condition holds or the time is up; says which.
inline bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

inline void RunEventsFor(int ms)
{
    WaitUntil([] { return false; }, ms);
}

// What the screen shows in a rectangle, read back from the X server, so the
// picture libVLC drew counts, not what Qt painted.
inline QImage GrabScreen(const QRect& globalRect)
{
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, globalRect.x(), globalRect.y(), globalRect.width(), globalRect.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

inline QRect GlobalRect(const QWidget* widget)
{
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

struct PictureStats {
    double lit = 0;  // share of pixels that are not black
    double red = 0;  // mean of each channel
    double green = 0;
    double blue = 0;
};

inline PictureStats Measure(const QImage& image)
{
    PictureStats stats;
    const double count = static_cast<double>(image.width()) * image.height();
    if (count == 0) {
        return stats;
    }
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            if (qRed(p) + qGreen(p) + qBlue(p) > 60) {
                stats.lit += 1;
            }
            stats.red += qRed(p);
            stats.green += qGreen(p);
            stats.blue += qBlue(p);
        }
    }
    stats.lit /= count;
    stats.red /= count;
    stats.green /= count;
    stats.blue /= count;
    return stats;
}

// Share of pixels that differ clearly between two pictures of the same size.
inline double ChangedShare(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.isNull()) {
        return 0;
    }
    double changed = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* la = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* lb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if (std::abs(qGray(la[x]) - qGray(lb[x])) > 40) {
                changed += 1;
            }
        }
    }
    return changed / (static_cast<double>(a.width()) * a.height());
}
