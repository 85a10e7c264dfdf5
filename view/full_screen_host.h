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

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::function<void()> m_onCloseRequest;
};
