#pragma once
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>

// Watches what an X server shows, fast enough to time a picture to the
// millisecond: a band across the middle of the screen (full width, a quarter
// of its height) is read through shared memory (MIT-SHM) and reduced to a
// checksum of every second pixel of every second line. A new movie, a cue or
// the next frame of a movie changes it; reading little keeps the watcher
// from slowing the X server down while it is timed.
// One watcher per thread: it owns its own connection.
class ScreenWatch {
public:
    explicit ScreenWatch(const std::string& display = "")
        : m_display(XOpenDisplay(display.empty() ? nullptr : display.c_str()))
    {
        if (m_display == nullptr || !XShmQueryExtension(m_display)) {
            return;
        }
        const int screen = DefaultScreen(m_display);
        m_width = DisplayWidth(m_display, screen);
        m_height = DisplayHeight(m_display, screen) / 4;
        m_top = DisplayHeight(m_display, screen) * 3 / 8;
        m_band.Attach(m_display, m_width, m_height);
        m_strip.Attach(m_display, kStripWidth, 1);
    }
    ~ScreenWatch()
    {
        if (m_display != nullptr) {
            m_strip.Release(m_display);
            m_band.Release(m_display);
            XCloseDisplay(m_display);
        }
    }
    ScreenWatch(const ScreenWatch&) = delete;
    ScreenWatch& operator=(const ScreenWatch&) = delete;

    bool Ready() const { return m_band.attached; }

    // A checksum of the whole screen as it is now; 0 when it cannot be read.
    uint64_t Checksum()
    {
        if (!m_band.attached ||
            !XShmGetImage(m_display, DefaultRootWindow(m_display), m_band.image, 0, m_top, AllPlanes)) {
            return 0;
        }
        uint64_t sum = 1469598103934665603ull;
        for (int y = 0; y < m_height; y += 2) {
            const auto* line =
                reinterpret_cast<const uint32_t*>(m_band.image->data + static_cast<size_t>(y) * m_band.image->bytes_per_line);
            for (int x = 0; x < m_width; x += 2) {
                sum = (sum ^ (line[x] & 0xFFFFFFu)) * 1099511628211ull;
            }
        }
        return sum;
    }

    // The pixel in the middle of the screen now (0xRRGGBB); 0 when it cannot be read.
    uint32_t MiddlePixel() { return ReadStrip() ? StripPixel(kStripWidth / 2) : 0; }

    // Milliseconds from now until the screen differs from what it showed when
    // this was called, -1 after timeoutMs; act runs right after the baseline.
    template <typename Act>
    double MsUntilChange(Act act, double timeoutMs = 5000)
    {
        const uint64_t before = Checksum();
        return MsUntil(act, [&] { return Checksum() != before; }, timeoutMs);
    }

    // Milliseconds from now until the middle of the screen shows what
    // wanted (given the pixel as 0xRRGGBB) looks for, -1 after timeoutMs.
    // For a change that a moving picture on screen would hide from a checksum.
    template <typename Act, typename Wanted>
    double MsUntilMiddle(Act act, Wanted wanted, double timeoutMs = 5000)
    {
        return MsUntil(
            act,
            [&] {
                return ReadStrip() && wanted(StripPixel(kStripWidth / 2)) && wanted(StripPixel(0)) &&
                       wanted(StripPixel(kStripWidth - 1));
            },
            timeoutMs);
    }

private:
    // An image the X server writes into through shared memory.
    struct SharedImage {
        XImage* image = nullptr;
        XShmSegmentInfo shm{};
        bool attached = false;

        void Attach(Display* display, int width, int height)
        {
            const int screen = DefaultScreen(display);
            image = XShmCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen), ZPixmap,
                                    nullptr, &shm, static_cast<unsigned>(width), static_cast<unsigned>(height));
            if (image == nullptr) {
                return;
            }
            shm.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(image->bytes_per_line) * image->height, IPC_CREAT | 0600);
            shm.shmaddr = image->data = static_cast<char*>(shmat(shm.shmid, nullptr, 0));
            shm.readOnly = False;
            attached = XShmAttach(display, &shm) != 0;
            XSync(display, False);
            shmctl(shm.shmid, IPC_RMID, nullptr); // gone once both sides detach
        }
        void Release(Display* display)
        {
            if (attached) {
                XShmDetach(display, &shm);
            }
            if (image != nullptr) {
                shmdt(shm.shmaddr);
                image->data = nullptr;
                XDestroyImage(image);
            }
        }
    };

    // The middle of the screen is read as a strip of a line, 81 pixels wide:
    // a watcher that reads it every millisecond costs the X server next to
    // nothing, where the band is about a megabyte a read at 1280x720.
    static constexpr int kStripWidth = 81;

    bool ReadStrip()
    {
        const int screen = DefaultScreen(m_display);
        return m_strip.attached &&
               XShmGetImage(m_display, DefaultRootWindow(m_display), m_strip.image,
                            DisplayWidth(m_display, screen) / 2 - kStripWidth / 2,
                            DisplayHeight(m_display, screen) / 2, AllPlanes);
    }
    uint32_t StripPixel(int x) const { return reinterpret_cast<const uint32_t*>(m_strip.image->data)[x] & 0xFFFFFFu; }

    // Milliseconds from act until seen() holds, -1 after timeoutMs.
    template <typename Act, typename Seen>
    static double MsUntil(Act act, Seen seen, double timeoutMs)
    {
        const auto start = std::chrono::steady_clock::now();
        act();
        for (;;) {
            const double elapsed =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            if (elapsed > timeoutMs) {
                return -1;
            }
            if (seen()) {
                return elapsed;
            }
        }
    }

    Display* m_display;
    SharedImage m_band;  // a quarter of the screen's height across its middle
    SharedImage m_strip; // 81 pixels of its middle line
    int m_width = 0;
    int m_height = 0;
    int m_top = 0;
};
