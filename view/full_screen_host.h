#pragma once
#include <QWidget>

#include <functional>

// A frameless top-level window above all others that the view moves into for
// full screen. Moving keeps the view's X window, so libVLC keeps drawing.
// Closing it (Alt+F4 under a window manager) closes the program instead.
class FullScreenHost : public QWidget {
public:
    explicit FullScreenHost(std::function<void()> onCloseRequest);

    // Covers the primary screen: sized by hand as well, because a bare X
    // server has no window manager to do it.
    void CoverPrimaryScreen();
    // The same after the screen changed under the window. Qt has already
    // taken the new size as the full-screen window's own, and without a
    // window manager nothing resizes the X window: the window leaves full
    // screen for a moment so that the new geometry reaches the X server.
    void FollowPrimaryScreen();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::function<void()> m_onCloseRequest;
};
