#pragma once
#include <QApplication>

class CMainFrame;

// The application: creates the one frame, runs the event loop and takes the
// frame down again at the end.
class CAXO_VideoPlayerApp : public QApplication {
public:
    CAXO_VideoPlayerApp(int& argc, char** argv);
    ~CAXO_VideoPlayerApp() override;

    // Creates and shows the frame; false when it could not be made.
    bool InitInstance();

    // Destroys the frame (and with it the view, libVLC and the listener) and
    // gives the process exit code.
    int ExitInstance(int loopResult);

private:
    CMainFrame* m_mainFrame = nullptr;
};

// Call first in main: libVLC draws from its own threads into our X windows,
// and under Wayland the player runs on XWayland.
void PrepareWindowSystem();
