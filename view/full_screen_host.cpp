/*
 * Keeps a black window without a pointer over the primary screen and passes a close request to a
 * callback instead of closing.
 */
#include "view/full_screen_host.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>

FullScreenHost::FullScreenHost(std::function<void()> onCloseRequest)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_onCloseRequest(std::move(onCloseRequest))
{
    setWindowTitle("AXO_VideoPlayer Full Screen");
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);
    // No pointer over the show, from the moment the window appears.
    setCursor(Qt::BlankCursor);
}

void FullScreenHost::CoverPrimaryScreen()
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    setGeometry(screen);
    showFullScreen();
    setGeometry(screen);
    raise();
    activateWindow();
}

void FullScreenHost::FollowPrimaryScreen()
{
    setWindowState(Qt::WindowNoState);
    // One pixel short each way (1920x1080 becomes 1919x1079), so the full geometry set next is a
    // real change and not skipped as already in place.
    setGeometry(QGuiApplication::primaryScreen()->geometry().adjusted(0, 0, -1, -1));
    CoverPrimaryScreen();
}

void FullScreenHost::closeEvent(QCloseEvent* event)
{
    // Ignored first, so the window stays open whether or not a callback is set.
    event->ignore();
    if (m_onCloseRequest) {
        m_onCloseRequest();
    }
}
