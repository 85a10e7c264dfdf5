#pragma once
#include <QApplication>

class CMainFrame;

// The application: creates the one frame, runs the event loop and takes the
// frame down again at the end.
class CAXO_VideoPlayerApp : public QApplication {
public:
    CAXO_VideoPlayerApp(int& argc, char** argv);
    ~CAXO_VideoPlayerApp() override;

    // Creates and shows the frame; false when the start-up asked the program
    // to end (the frame is not shown then).
    bool InitInstance();

    // Destroys the frame (and with it the view, libVLC and the listener) and
    // gives the process exit code.
    int ExitInstance(int loopResult);

private:
    CMainFrame* m_mainFrame = nullptr;
};

// Call first in main: X is made ready for threads, and under Wayland the
// player runs on XWayland.
void PrepareWindowSystem();
