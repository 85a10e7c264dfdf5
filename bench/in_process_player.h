#pragma once
// The real player (frame, view, engine, libVLC) in a benchmark's own
// process, started as a new process starts it, in a working folder of its
// own, on the X server the benchmark made. It ends with the object.
#include <QCoreApplication>
#include <QThread>

#include <chrono>

#include "app/axo_video_player_app.h"
#include "support/scoped_work_dir.h"
#include "view/child_view.h"
#include "view/playback_operations.h"

// Lets the GUI thread run for this long.
inline void RunEventsFor(double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::usleep(500);
    }
}

class InProcessPlayer {
public:
    InProcessPlayer()
    {
        m_app.InitInstance();
        RunEventsFor(1.0); // its first paint and start-up
    }
    ~InProcessPlayer() { m_app.ExitInstance(0); }
    InProcessPlayer(const InProcessPlayer&) = delete;
    InProcessPlayer& operator=(const InProcessPlayer&) = delete;

    // The engine and the view are there (libVLC started).
    bool Started() const { return g_playbackEngine != nullptr && g_childView.load() != nullptr; }

private:
    // Before the application object: X must be ready for threads first.
    static int Prepared()
    {
        PrepareWindowSystem();
        return 0;
    }

    ScopedWorkDir m_workDir;
    int m_argc = 1;
    char m_name[16] = "AXO_VideoPlayer";
    char* m_argv[2] = {m_name, nullptr};
    int m_prepared = Prepared();
    CAXO_VideoPlayerApp m_app{m_argc, m_argv};
};
