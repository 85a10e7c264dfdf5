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
        m_image = XShmCreateImage(m_display, DefaultVisual(m_display, screen), DefaultDepth(m_display, screen),
                                  ZPixmap, nullptr, &m_shm, static_cast<unsigned>(m_width),
                                  static_cast<unsigned>(m_height));
        if (m_image == nullptr) {
            return;
        }
        m_shm.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(m_image->bytes_per_line) * m_image->height,
                             IPC_CREAT | 0600);
        m_shm.shmaddr = m_image->data = static_cast<char*>(shmat(m_shm.shmid, nullptr, 0));
        m_shm.readOnly = False;
        m_attached = XShmAttach(m_display, &m_shm) != 0;
        XSync(m_display, False);
        shmctl(m_shm.shmid, IPC_RMID, nullptr); // gone once both sides detach
    }
    ~ScreenWatch()
    {
        if (m_attached) {
            XShmDetach(m_display, &m_shm);
        }
        if (m_image != nullptr) {
            shmdt(m_shm.shmaddr);
            m_image->data = nullptr;
            XDestroyImage(m_image);
        }
        if (m_display != nullptr) {
            XCloseDisplay(m_display);
        }
    }
    ScreenWatch(const ScreenWatch&) = delete;
    ScreenWatch& operator=(const ScreenWatch&) = delete;

    bool Ready() const { return m_attached; }

    // A checksum of the whole screen as it is now; 0 when it cannot be read.
    uint64_t Checksum()
    {
        if (!m_attached || !XShmGetImage(m_display, DefaultRootWindow(m_display), m_image, 0, m_top, AllPlanes)) {
            return 0;
        }
        uint64_t sum = 1469598103934665603ull;
        for (int y = 0; y < m_height; y += 2) {
            const auto* line = reinterpret_cast<const uint32_t*>(m_image->data + static_cast<size_t>(y) * m_image->bytes_per_line);
            for (int x = 0; x < m_width; x += 2) {
                sum = (sum ^ (line[x] & 0xFFFFFFu)) * 1099511628211ull;
            }
        }
        return sum;
    }

    // The pixel in the middle of the screen now (0xRRGGBB); 0 when it cannot be read.
    uint32_t MiddlePixel()
    {
        if (!m_attached || !XShmGetImage(m_display, DefaultRootWindow(m_display), m_image, 0, m_top, AllPlanes)) {
            return 0;
        }
        const auto* line =
            reinterpret_cast<const uint32_t*>(m_image->data + static_cast<size_t>(m_height / 2) * m_image->bytes_per_line);
        return line[m_width / 2] & 0xFFFFFFu;
    }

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
                if (!m_attached ||
                    !XShmGetImage(m_display, DefaultRootWindow(m_display), m_image, 0, m_top, AllPlanes)) {
                    return false;
                }
                const auto* line = reinterpret_cast<const uint32_t*>(
                    m_image->data + static_cast<size_t>(m_height / 2) * m_image->bytes_per_line);
                return wanted(line[m_width / 2] & 0xFFFFFFu) && wanted(line[m_width / 2 - 40] & 0xFFFFFFu) &&
                       wanted(line[m_width / 2 + 40] & 0xFFFFFFu);
            },
            timeoutMs);
    }

private:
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
    XImage* m_image = nullptr;
    XShmSegmentInfo m_shm{};
    bool m_attached = false;
    int m_width = 0;
    int m_height = 0;
    int m_top = 0;
};
