#pragma once
#include <QWidget>

#include "view/command_scheduler.h"
#include "view/cue_picture_scaler.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// The window that shows the movie: it paints the picture of the deck on air,
// scaled to fit with its shape kept, black around it (all black before the
// first movie). It owns the playback engine for the whole run, runs the rest
// of the start-up after its first paint, switches itself to and from full
// screen and, at its end, releases libVLC and stops the command listener.
class CChildView : public QWidget {
public:
    explicit CChildView(QWidget* parent);
    ~CChildView() override;

    bool IsFullScreen() const { return m_fullScreen != 0; }
    QWidget* FullScreenWindow() const { return m_fullScreenHost.get(); }

    void OnViewFullScreen(int enter);

    // A remote command (104..115) with its payload text. While a delayed
    // start (111) waits, it is held back and carried out after that start,
    // in arrival order.
    void OnViewCommand(uint16_t command, std::string* payload);
    bool DelayedPlayPending() const { return m_scheduler.DelayPending(); }
    // Milliseconds left of a waiting delayed start, -1 when none waits.
    int64_t DelayRemainingMs() const { return m_scheduler.DelayRemainingMs(); }

    // Brings the view back into the frame without asking libVLC, so the frame
    // can be taken down whole while the view is full screen.
    void ReturnForShutdown();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void PaintPicture(const QRect& dirty);
    // Screens come, go and change their mode during a run: the picture size
    // limit and the full-screen window follow them.
    void FollowScreens();
    void LimitPicturesToScreens();
    void OnScreensChanged();
    void RunFirstPaintStartUp();
    void ReadNodeAddressAndListen();
    void EnterFullScreen();
    void LeaveFullScreen();
    void PostNcDestroy();

    // posted: it came as an event, counted as waiting until carried out.
    void TakeCommand(uint16_t command, const std::string* payload, bool posted);
    // Logs the command and hands it to the engine; a 111's delay comes back.
    std::optional<uint32_t> RunRemoteCommand(const ShowCommand& command);

    CuePictureScaler m_cueScaler;
    bool m_listening = false; // the node address was read and the listener started
    int m_fullScreen = 0;
    QWidget* m_savedParent = nullptr; // the frame's client area while full screen
    std::unique_ptr<QWidget> m_fullScreenHost;

    CommandScheduler m_scheduler;
};

extern std::atomic<CChildView*> g_childView; // read by the listener thread when it posts
extern int g_firstPaintDone;
