#pragma once
#include <QWidget>

#include <atomic>
#include <memory>

// The window libVLC draws the movie into. It owns the libVLC instance and
// player for the whole run, runs the rest of the start-up after its first
// paint, switches itself to and from full screen and, at its end, releases
// libVLC and stops the command listener.
class CChildView : public QWidget {
public:
    explicit CChildView(QWidget* parent);
    ~CChildView() override;

    bool IsFullScreen() const { return m_fullScreen != 0; }
    QWidget* FullScreenWindow() const { return m_fullScreenHost.get(); }

    void OnViewFullScreen(int enter);

    // Brings the view back into the frame without asking libVLC, so the frame
    // can be taken down whole while the view is full screen.
    void ReturnForShutdown();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void RunFirstPaintStartUp();
    void EnterFullScreen();
    void LeaveFullScreen();
    void PostNcDestroy();

    int m_fullScreen = 0;
    QWidget* m_savedParent = nullptr; // the frame's client area while full screen
    std::unique_ptr<QWidget> m_fullScreenHost;
};

extern std::atomic<CChildView*> g_childView; // read by the listener thread when it posts
extern int g_firstPaintDone;
