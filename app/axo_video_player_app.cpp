#include "app/axo_video_player_app.h"

#include <X11/Xlib.h>

#include <QStyle>
#include <cstdlib>

#include "app/command_ids.h"
#include "app/main_frame.h"
#include "view/player_hooks.h"

void PrepareWindowSystem()
{
    // Before anything opens the display: some of libVLC's plug-ins may talk
    // to X from their own threads.
    XInitThreads();
    // Full screen above every other window is X's (Wayland lets no client put
    // itself on top), so under Wayland the player runs on XWayland.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    }
}

CAXO_VideoPlayerApp::CAXO_VideoPlayerApp(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(kAppTitle);
    setWindowIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    // Shutdown is the frame's close, not the last window going away: the
    // full-screen window may still be up when the frame closes.
    setQuitOnLastWindowClosed(false);
}

CAXO_VideoPlayerApp::~CAXO_VideoPlayerApp()
{
    delete m_mainFrame;
}

bool CAXO_VideoPlayerApp::InitInstance()
{
    m_mainFrame = new CMainFrame();
    if (g_endRequested) {
        return false; // a start-up step ends the program (the update offer's Yes)
    }
    m_mainFrame->show();
    return true;
}

int CAXO_VideoPlayerApp::ExitInstance(int loopResult)
{
    delete m_mainFrame;
    m_mainFrame = nullptr;
    return loopResult;
}
