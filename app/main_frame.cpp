/*
 * Builds the main window around the child view and turns menu picks, keys and closing into calls
 * on the view, the playback operations and the player hooks. Keys are caught by a filter on the
 * whole application, so they also work in the separate full-screen window. Closing prepares the
 * view for shutdown and quits the event loop; the view itself is deleted later, in the destructor.
 */
#include "app/main_frame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QScreen>
#include <QVBoxLayout>

#include "app/about_dlg.h"
#include "app/command_ids.h"
#include "util/debug_show_log.h"
#include "view/child_view.h"
#include "view/playback_operations.h"
#include "view/player_hooks.h"
#include "view/view_events.h"

// Set as the constructor's last step. While it is null, a shutdown signal quits the application
// instead of closing the frame.
CMainFrame* g_mainFrame = nullptr;

CMainFrame::CMainFrame()
{
    setWindowTitle(kAppTitle);
    // There is no window manager default to rely on (a bare X server has
    // none): start at three quarters of the screen.
    resize(QGuiApplication::primaryScreen()->availableGeometry().size() * 3 / 4);

    m_clientArea = new QWidget(this);
    auto* layout = new QVBoxLayout(m_clientArea);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_wndView = new CChildView(m_clientArea);
    layout->addWidget(m_wndView);
    setCentralWidget(m_clientArea);
    setFocusProxy(m_wndView);

    BuildMenu();
    qApp->installEventFilter(this);
    g_mainFrame = this;
}

CMainFrame::~CMainFrame()
{
    // Removed first: taking the view down can cause events, and the filter looks at m_wndView.
    qApp->removeEventFilter(this);
    // Take the view down while the frame still exists, wherever it is now.
    if (m_wndView != nullptr) {
        // A start-up that ends the program never reaches closeEvent, so the call is needed here
        // too; after a normal close it comes a second time.
        m_wndView->ReturnForShutdown();
        delete m_wndView;
        m_wndView = nullptr;
    }
}

void CMainFrame::BuildMenu()
{
    // The id is only stored as the action's data; what an item does is decided by its handler.
    auto addItem = [this](QMenu* menu, const char* text, int id, auto handler) {
        QAction* action = menu->addAction(text);
        action->setData(id);
        connect(action, &QAction::triggered, this, handler);
        return action;
    };

    QMenu* file = menuBar()->addMenu("&File");
    addItem(file, "E&xit", ID_APP_EXIT, [this] { close(); });
    file->addSeparator();
    addItem(file, "Movie to Load", ID_FILE_MOVIE_TO_LOAD, [this] { OnMovieToLoad(); });
    file->addSeparator();
    addItem(file, "Computer's NODE Address", ID_NODE_ADDRESS, [this] {
        if (g_playerHooks.openNodeAddress) {
            g_playerHooks.openNodeAddress(this);
        }
    });

    QMenu* controls = menuBar()->addMenu("Player Controls");
    addItem(controls, "Controls", ID_PLAYER_CONTROLS, [this] {
        if (g_playerHooks.openPlayerControls) {
            g_playerHooks.openPlayerControls(this);
        }
    });

    QMenu* help = menuBar()->addMenu("&Help");
    addItem(help, "&About AXO_VideoPlayer...", ID_APP_ABOUT, [this] { OnAppAbout(); });

    QMenu* fullScreen = menuBar()->addMenu("Full Screen");
    addItem(fullScreen, "Activate", ID_FULL_SCREEN_ACTIVATE, [] { PostViewFullScreen(1); });
}

void CMainFrame::OnMovieToLoad()
{
    const QString chosen = QFileDialog::getOpenFileName(this);
    if (chosen.isEmpty()) {
        return; // cancelled
    }
    LoadAndPlayChosenMovie(chosen.toStdString());
}

void CMainFrame::LoadAndPlayChosenMovie(const std::string& path)
{
    // A choice made while an operation is under way is dropped, not queued.
    if (g_playerBusy == 1) {
        return;
    }
    // Copied first, so the pointer given to LoadMovie belongs to the global string and outlives
    // the caller's.
    g_moviePath = path;
    LoadMovie(g_moviePath.c_str());
    PlayMovie();
}

void CMainFrame::OnAppAbout()
{
    CAboutDlg about(this);
    about.exec();
}

bool CMainFrame::IsOwnKeyTarget(QObject* watched) const
{
    // Qt passes key events to QWindow objects as well; the cast turns those away, leaving the key
    // to be handled at the widget.
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || m_wndView == nullptr) {
        return false;
    }
    // A dialog is a window of its own and does not match, so Esc there still closes the dialog.
    QWidget* top = widget->window();
    return top == this || (top != nullptr && top == m_wndView->FullScreenWindow());
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((type != QEvent::KeyPress && type != QEvent::KeyRelease) || !IsOwnKeyTarget(watched)) {
        return QMainWindow::eventFilter(watched, event);
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    if (type == QEvent::KeyPress && key->key() == Qt::Key_Escape) {
        PostViewFullScreen(0);
        // True ends the delivery, so the focused widget never sees this Esc.
        return true;
    }
    // Key press and key release of C alike: the release finds Player
    // Controls already open and does nothing.
    if (key->key() == Qt::Key_C && (key->modifiers() & Qt::ControlModifier)) {
        if (g_playerHooks.openPlayerControls) {
            g_playerHooks.openPlayerControls(this);
        }
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    // The debug show log is closed under its lock, so a line the listener
    // is still writing finishes first.
    CloseDebugShowLog();
    if (m_wndView != nullptr) {
        m_wndView->ReturnForShutdown();
    }
    event->accept();
    // Needed because quitting on the last closed window is switched off; accepting the event alone
    // would leave the event loop running.
    QCoreApplication::quit();
}
