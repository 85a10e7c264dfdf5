#pragma once
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QThread>
#include <QWidget>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>

#include <vlc/vlc.h>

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

// Counts libVLC's video-output events of a player: the sign that video is up.
class VoutCounter {
public:
    explicit VoutCounter(libvlc_media_player_t* player) : m_player(player)
    {
        if (m_player != nullptr) {
            libvlc_event_attach(libvlc_media_player_event_manager(m_player), libvlc_MediaPlayerVout, &OnVout,
                                this);
        }
    }
    ~VoutCounter() { Detach(); }
    VoutCounter(const VoutCounter&) = delete;
    VoutCounter& operator=(const VoutCounter&) = delete;

    void Detach()
    {
        if (m_player != nullptr) {
            libvlc_event_detach(libvlc_media_player_event_manager(m_player), libvlc_MediaPlayerVout, &OnVout,
                                this);
            m_player = nullptr;
        }
    }
    int Count() const { return m_count.load(); }

private:
    static void OnVout(const libvlc_event_t* event, void* self)
    {
        if (event->u.media_player_vout.new_count > 0) {
            static_cast<VoutCounter*>(self)->m_count.fetch_add(1);
        }
    }
    libvlc_media_player_t* m_player;
    std::atomic<int> m_count{0};
};

// Counts the video displays libVLC opens (surface, GL context, shaders: the
// slow part of a video output), read from libVLC's own log while it lives.
class DisplayOpeningCounter {
public:
    explicit DisplayOpeningCounter(libvlc_instance_t* instance) : m_instance(instance)
    {
        if (m_instance != nullptr) {
            libvlc_log_set(m_instance, &OnLog, this);
        }
    }
    ~DisplayOpeningCounter()
    {
        if (m_instance != nullptr) {
            libvlc_log_unset(m_instance);
        }
    }
    DisplayOpeningCounter(const DisplayOpeningCounter&) = delete;
    DisplayOpeningCounter& operator=(const DisplayOpeningCounter&) = delete;

    int Count() const { return m_count.load(); }

private:
    static void OnLog(void* self, int, const libvlc_log_t*, const char* format, va_list arguments)
    {
        char text[160];
        std::vsnprintf(text, sizeof text, format, arguments);
        if (std::strncmp(text, "looking for vout display module", 31) == 0) {
            static_cast<DisplayOpeningCounter*>(self)->m_count.fetch_add(1);
        }
    }
    libvlc_instance_t* m_instance;
    std::atomic<int> m_count{0};
};
