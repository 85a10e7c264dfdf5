#include "view/child_view.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QLayout>
#include <QMessageBox>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>

#include "view/full_screen_host.h"
#include "view/playback_operations.h"
#include "view/player_hooks.h"
#include "view/picture_fit.h"
#include "view/remote_commands.h"
#include "view/view_events.h"
#include "net/command_codes.h"
#include "net/status_board.h"
#include "util/event_line.h"
#include "util/millisecond_clock.h"
#include "util/counted_report.h"

std::atomic<CChildView*> g_childView{nullptr};
int g_firstPaintDone = 0;
PlayerHooks g_playerHooks;
StartupOptions g_startupOptions;
bool g_endRequested = false;

void ShowStartupMessage(QWidget* owner, const char* text)
{
    if (g_startupOptions.unattended) {
        EventLineText(text);
        return;
    }
    QMessageBox::warning(owner, "", text, QMessageBox::Ok);
}

void PostViewFullScreen(int enter)
{
    if (CChildView* view = g_childView) {
        QCoreApplication::postEvent(view, new ViewFullScreenEvent(enter, false));
    }
}

namespace {

// Remote commands posted and not yet carried out (held ones included), so
// that a flood cannot queue without end.
std::atomic<int> g_commandsWaiting{0};

// Called on the listener thread before a post: false when the command must
// be dropped (counted for the status reply, told at most once a minute).
bool RoomForAnotherCommand(uint16_t command)
{
    if (g_commandsWaiting.load() < kMostWaitingCommands) {
        g_commandsWaiting.fetch_add(1);
        return true;
    }
    static CountedReport drops(60000, [](uint64_t count, const char* since, const char* last) {
        EventLine("%d commands wait already: %llu dropped since %s, the last a %s", kMostWaitingCommands,
                  static_cast<unsigned long long>(count), since, last);
    });
    NoteCommandDropped();
    drops.Count(timeGetTime(), std::to_string(command).c_str());
    return false;
}

void CommandCarriedOut()
{
    g_commandsWaiting.fetch_sub(1);
}

} // namespace

void PostRemoteFullScreen(int enter)
{
    if (CChildView* view = g_childView) {
        if (RoomForAnotherCommand(108)) {
            QCoreApplication::postEvent(view, new ViewFullScreenEvent(enter, true));
        }
    }
}

void PostViewCommand(uint16_t command, const char* payload)
{
    if (CChildView* view = g_childView) {
        if (RoomForAnotherCommand(command)) {
            QCoreApplication::postEvent(view, new ViewCommandEvent(command, payload));
        }
    }
}

CChildView::CChildView(QWidget* parent)
    : QWidget(parent),
      m_scheduler(this, {[this](const ShowCommand& command) { return RunRemoteCommand(command); },
                         [] { PlayMovie(); }, [this] { OnViewFullScreen(1); }, [] { CommandCarriedOut(); }})
{
    // The view paints every pixel itself: the picture on air, black around it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::ArrowCursor);

    g_childView = this;
    m_scheduler.HoldForStartUp();
    if (g_startupOptions.unattended) {
        // Nobody is there to answer a box: commands are heard before anything
        // that could wait (the update check, libVLC, the first paint).
        ReadNodeAddressAndListen();
    }
    if (g_playerHooks.checkForUpdatedVersion) {
        g_playerHooks.checkForUpdatedVersion();
    }
    if (g_endRequested) {
        return; // the program ends before libVLC starts
    }
    CreatePlaybackEngine();
    if (g_playbackEngine != nullptr) {
        FollowScreens();
        g_playbackEngine->SetPictureListener([this](PlaybackEngine::PictureChange change) {
            switch (change) {
            case PlaybackEngine::PictureChange::NewPicture:
                update();
                break;
            case PlaybackEngine::PictureChange::CueTookOver:
                repaint(); // the cue's first picture, now rather than at the next turn of the loop
                break;
            case PlaybackEngine::PictureChange::CueReady:
                m_cueScaler.Prepare(g_playbackEngine->CuePicture(), size());
                break;
            }
        });
    }
}

void CChildView::FollowScreens()
{
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (application == nullptr) {
        return;
    }
    const auto follow = [this](QScreen* screen) {
        QObject::connect(screen, &QScreen::geometryChanged, this, [this] { OnScreensChanged(); });
    };
    for (QScreen* screen : QGuiApplication::screens()) {
        follow(screen);
    }
    QObject::connect(application, &QGuiApplication::screenAdded, this, [this, follow](QScreen* screen) {
        follow(screen);
        OnScreensChanged();
    });
    // Removed and primary changes come while Qt still tidies up its list: a
    // moment later the list is whole.
    QObject::connect(application, &QGuiApplication::screenRemoved, this,
                     [this] { QTimer::singleShot(0, this, [this] { OnScreensChanged(); }); });
    QObject::connect(application, &QGuiApplication::primaryScreenChanged, this,
                     [this] { QTimer::singleShot(0, this, [this] { OnScreensChanged(); }); });
    LimitPicturesToScreens();
}

void CChildView::LimitPicturesToScreens()
{
    // Nothing larger than the largest screen is ever painted; the next movie
    // or cue is converted at this size.
    QSize largest;
    for (const QScreen* screen : QGuiApplication::screens()) {
        largest = largest.expandedTo(screen->size() * screen->devicePixelRatio());
    }
    if (g_playbackEngine != nullptr && !largest.isEmpty()) {
        g_playbackEngine->LimitPictureSize(static_cast<unsigned>(largest.width()),
                                           static_cast<unsigned>(largest.height()));
    }
}

void CChildView::OnScreensChanged()
{
    LimitPicturesToScreens();
    // A projector plugged in or a new mode: full screen covers the primary
    // screen as it is now.
    if (m_fullScreen == 1 && m_fullScreenHost && QGuiApplication::primaryScreen() != nullptr) {
        static_cast<FullScreenHost*>(m_fullScreenHost.get())->FollowPrimaryScreen();
        setGeometry(m_fullScreenHost->rect());
    }
}

CChildView::~CChildView()
{
    PostNcDestroy();
}

void CChildView::paintEvent(QPaintEvent* event)
{
    PaintPicture(event->rect());

    if (g_firstPaintDone == 0) {
        // Set first, so a paint while a start-up box is open does not start
        // again; the start-up itself runs once this paint has ended.
        g_firstPaintDone = 1;
        QTimer::singleShot(0, this, [this] { RunFirstPaintStartUp(); });
    }
}

void CChildView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A cue that waits is painted at the new size when it goes on air.
    if (g_playbackEngine != nullptr && g_playbackEngine->CuePicture() != nullptr) {
        m_cueScaler.Prepare(g_playbackEngine->CuePicture(), size());
    }
}

void CChildView::PaintPicture(const QRect& dirty)
{
    QPainter painter(this);
    const SharedFrame frame = g_playbackEngine != nullptr ? g_playbackEngine->ShownFrame() : nullptr;
    if (!frame) {
        painter.fillRect(dirty, Qt::black);
        return;
    }
    const PictureRect fit = FitPicture(frame->width, frame->height, frame->sarNum, frame->sarDen, width(), height());
    const QRect target(fit.x, fit.y, fit.width, fit.height);
    // Black bars around the picture; the picture itself covers the rest.
    const QRegion bars = QRegion(dirty) - QRegion(target);
    for (const QRect& bar : bars) {
        painter.fillRect(bar, Qt::black);
    }
    // A cue's first picture was scaled while it waited: at the swap it is
    // only copied, which takes a fraction of the time.
    m_cueScaler.Painted(*frame);
    if (const QImage* scaled = m_cueScaler.ScaledFor(*frame, target.size())) {
        painter.drawImage(target.topLeft(), *scaled);
        return;
    }
    const QImage picture(frame->pixels, static_cast<int>(frame->width), static_cast<int>(frame->height),
                         static_cast<qsizetype>(frame->pitch), QImage::Format_RGB32);
    if (target.size() != picture.size()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
    }
    painter.drawImage(target, picture);
}

void CChildView::RunFirstPaintStartUp()
{
    if (g_playbackEngine != nullptr && g_mediaLoaded == 0) {
        g_playbackEngine->WarmUp(); // on libVLC's threads while the start-up goes on
    }
    if (!m_listening) {
        ReadNodeAddressAndListen();
    }
    if (g_startupOptions.fullScreen) {
        OnViewFullScreen(1); // as a 108 would, before the announcement holds the GUI thread
    }
    if (g_playerHooks.announceNode) {
        g_playerHooks.announceNode();
    }
    m_scheduler.StartUpDone(); // what the show sent meanwhile, in order
    // A node without a show server: the loop and the first movie from the
    // command line, as a 114 1 and a 104 would set them.
    if (g_startupOptions.loop) {
        std::string on = "1";
        OnViewCommand(AxoCmd2Player_Loop, &on);
    }
    if (!g_startupOptions.playFile.empty() && g_startupOptions.timelineT0Ms) {
        std::string timeline = std::to_string(*g_startupOptions.timelineT0Ms) + ",1," + g_startupOptions.playFile;
        OnViewCommand(AxoCmd2Player_PlayAt, &timeline);
    } else if (!g_startupOptions.playFile.empty()) {
        std::string path = g_startupOptions.playFile;
        OnViewCommand(AxoCmd2Player_LoadPlayFile, &path);
    }
}

void CChildView::ReadNodeAddressAndListen()
{
    m_listening = true;
    if (g_playerHooks.readNodeAddress && g_playerHooks.readNodeAddress() == 0) {
        ShowStartupMessage(this, kNodeAddressUnsetText);
    }
    if (g_playerHooks.readAdapterList) {
        g_playerHooks.readAdapterList();
    }
    if (g_playerHooks.startCommandListener && !g_playerHooks.startCommandListener()) {
        ShowStartupMessage(nullptr, kListenerNotStartedText);
    }
}

bool CChildView::event(QEvent* event)
{
    if (event->type() == WM_VIEW_FULLSCREEN) {
        auto* request = static_cast<ViewFullScreenEvent*>(event);
        if (request->Remote()) {
            EventLine("command 108 %s", CommandName(108));
        }
        if (!request->Remote() || !m_scheduler.HoldFullScreen(true)) {
            OnViewFullScreen(request->Enter());
            if (request->Remote()) {
                CommandCarriedOut();
            }
        }
        return true;
    }
    if (event->type() == WM_VIEW_COMMAND) {
        auto* command = static_cast<ViewCommandEvent*>(event);
        TakeCommand(command->Command(), command->HasPayload() ? &command->Payload() : nullptr, true);
        return true;
    }
    return QWidget::event(event);
}

void CChildView::OnViewFullScreen(int enter)
{
    // Focus as the operator expects it: the view's window comes forward too.
    window()->activateWindow();
    setFocus(Qt::OtherFocusReason);
    if (g_playerBusy == 1) {
        return; // dropped, not deferred
    }
    g_playerBusy = 1;
    if (enter != 0) {
        if (m_fullScreen == 1) {
            g_playerBusy = 0;
            return;
        }
        EnterFullScreen();
        g_playerBusy = 0;
    } else {
        if (m_fullScreen == 0) {
            g_playerBusy = 0;
            return;
        }
        m_fullScreen = 0;
        LeaveFullScreen();
        g_playerBusy = 0;
    }
}

void CChildView::OnViewCommand(uint16_t command, std::string* payload)
{
    TakeCommand(command, payload, false);
}

void CChildView::TakeCommand(uint16_t command, const std::string* payload, bool posted)
{
    // Read once, here; from now on the command is a value.
    std::optional<ShowCommand> parsed =
        ParseShowCommand(command, payload != nullptr ? std::string_view(*payload) : std::string_view());
    if (!parsed) {
        if (posted) {
            CommandCarriedOut();
        }
        return;
    }
    m_scheduler.Take(std::move(*parsed), posted);
}

std::optional<uint32_t> CChildView::RunRemoteCommand(const ShowCommand& command)
{
    EventLine("command %u %s%s%.200s", command.code, CommandName(command.code), command.text.empty() ? "" : " ",
              command.text.c_str());
    static const PlaybackOperations kEngine{&LoadMovie,  &PlayMovie,    &StopMovie,       &SetMovieMute,
                                            &SetCueMute, &SetMovieLoop, &LoadFollowMovie, &LoadMovieAt};
    return ExecuteViewCommand(command, kEngine);
}

void CChildView::EnterFullScreen()
{
    m_fullScreen = 1;
    m_savedParent = parentWidget();
    if (!m_fullScreenHost) {
        m_fullScreenHost = std::make_unique<FullScreenHost>([this] {
            if (m_savedParent != nullptr) {
                m_savedParent->window()->close();
            }
        });
    }
    auto* host = static_cast<FullScreenHost*>(m_fullScreenHost.get());
    setParent(host);
    setCursor(Qt::BlankCursor); // no pointer over the show
    host->CoverPrimaryScreen();
    setGeometry(host->rect());
    show();
    raise();
    setFocus(Qt::OtherFocusReason);
}

void CChildView::LeaveFullScreen()
{
    setParent(m_savedParent);
    setCursor(Qt::ArrowCursor);
    // Back in the frame's client area, whose layout gives the view all of it.
    if (m_savedParent != nullptr && m_savedParent->layout() != nullptr) {
        m_savedParent->layout()->addWidget(this);
    }
    show();
    if (m_fullScreenHost) {
        m_fullScreenHost->hide();
    }
    if (m_savedParent != nullptr) {
        m_savedParent->window()->activateWindow();
    }
    setFocus(Qt::OtherFocusReason);
}

void CChildView::ReturnForShutdown()
{
    if (m_fullScreen == 1) {
        m_fullScreen = 0;
        LeaveFullScreen();
    }
}

void CChildView::PostNcDestroy()
{
    ReleasePlaybackEngine();
    if (g_playerHooks.stopCommandListener) {
        g_playerHooks.stopCommandListener();
    }
    g_childView = nullptr;
}
