// The player in a real window on a private Xvfb, with real libVLC and
// generated test clips.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <string>
#include <vector>

#include "app/command_ids.h"
#include "player_fixture.h"
#include "support/xvfb_environment.h"
#include "view/view_events.h"

namespace {

// Drives the player's frame and view inside the test's own process and checks the pixels on screen
// as well as the widgets and globals behind them. A test calls the frame, posts a full-screen
// request or sends a key, then lets the event loop run through WaitUntil or RunEventsFor before it
// compares. g_playing, g_mediaLoaded, g_moviePath, g_playerBusy and the functions in g_playerHooks
// are shared with the player's code, so a hook or flag has to be set before the action that reads
// it. The start-up tests at the end therefore hold the player back until their hooks are in place.
QRect ScreenRect()
{
    return QRect(0, 0, XvfbEnvironment::kScreenWidth, XvfbEnvironment::kScreenHeight);
}

using PlayerWindow = PlayerFixture;

TEST_F(PlayerWindow, FrameHasTitleMenuAndViewFillingTheClientArea)
{
    EXPECT_EQ(m_frame->windowTitle().toStdString(), "AXO_VideoPlayer");
    EXPECT_EQ(View()->geometry(), m_frame->centralWidget()->rect());
    EXPECT_FALSE(View()->testAttribute(Qt::WA_NativeWindow)) << "the view paints the picture itself";

    struct Item {
        std::string popup;
        std::string text; // empty for a separator
        int id;
    };
    const std::vector<Item> expected = {
        {"&File", "E&xit", ID_APP_EXIT},
        {"&File", "", 0},
        {"&File", "Movie to Load", ID_FILE_MOVIE_TO_LOAD},
        {"&File", "", 0},
        {"&File", "Computer's NODE Address", ID_NODE_ADDRESS},
        {"Player Controls", "Controls", ID_PLAYER_CONTROLS},
        {"&Help", "&About AXO_VideoPlayer...", ID_APP_ABOUT},
        {"Full Screen", "Activate", ID_FULL_SCREEN_ACTIVATE},
    };
    // Flattens the menu bar in display order, so a moved item fails as surely as a renamed one. A
    // separator becomes an empty text with id 0; &File alone gives five rows, the whole bar eight.
    std::vector<Item> actual;
    for (QAction* popup : m_frame->menuBar()->actions()) {
        for (QAction* item : popup->menu()->actions()) {
            actual.push_back({popup->text().toStdString(), item->isSeparator() ? "" : item->text().toStdString(),
                              item->isSeparator() ? 0 : item->data().toInt()});
        }
    }
    // Has to stop the test on a mismatch: the loop below indexes actual by expected's size and
    // would read past the end of a shorter menu.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(actual[i].popup, expected[i].popup) << i;
        EXPECT_EQ(actual[i].text, expected[i].text) << i;
        EXPECT_EQ(actual[i].id, expected[i].id) << i;
    }
}

TEST_F(PlayerWindow, PlayingAClipShowsMovingVideoInTheView)
{
    PlayClip(Clip("red"));
    EXPECT_EQ(g_playing, 1);
    EXPECT_EQ(g_mediaLoaded, 1);
    EXPECT_TRUE(ShowsMovingVideo(GlobalRect(View()), true));
}

TEST_F(PlayerWindow, MovieToLoadReplacesThePlayingMovieAtOnce)
{
    PlayClip(Clip("red"));
    ASSERT_TRUE(ShowsMovingVideo(GlobalRect(View()), true));

    m_frame->LoadAndPlayChosenMovie(Clip("blue"));
    EXPECT_EQ(g_moviePath, Clip("blue"));
    // Asked right after the call, with no events run in between, so the cue player must already
    // hold the new file. Once blue is seen on screen, the default player must report it too.
    EXPECT_EQ(PlayerMediaFile(CuePlayer()), "blue.y4m") << "the new movie opens at once";
    // The flag is false for the blue clip where the red clip's checks pass true.
    EXPECT_TRUE(ShowsMovingVideo(GlobalRect(View()), false));
    EXPECT_EQ(PlayerMediaFile(), "blue.y4m");
}

TEST_F(PlayerWindow, UnusableMoviePathsAreTakenSilentlyAndTheLastPictureStays)
{
    PlayClip(Clip("red"));
    ASSERT_TRUE(ShowsMovingVideo(GlobalRect(View()), true));
    // A missing file, an existing file that is no movie, and no path at all. The clip is not
    // restarted between rounds, so from the second path on the player is holding the last picture
    // of a movie that has already ended, and g_playing is still expected to be 1.
    for (const char* path : {"/no/such/movie.mp4", "/etc/hostname", ""}) {
        m_frame->LoadAndPlayChosenMovie(path);
        EXPECT_EQ(g_mediaLoaded, 1) << path;
        EXPECT_EQ(g_playing, 1) << path;
        EXPECT_TRUE(WaitUntil(PlaybackEnded, 5000)) << "the movie on air plays on after " << path;
        // Gives a late message box time to open before the check that none is up.
        RunEventsFor(300);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "no message for " << path;
        const QImage kept = GrabScreen(GlobalRect(View()));
        const PictureStats stats = Measure(kept);
        EXPECT_GT(stats.lit, 0.6) << "the last picture went after " << path;
        // The kept picture must still be the red clip's: red has to lead blue by more than 40, so
        // a grey or blue area would fail even if it were lit.
        EXPECT_GT(stats.red, stats.blue + 40) << path;
        // Two grabs 200 ms apart that differ in less than 1 % of the picture show that it stands
        // still and is not being redrawn with something else.
        RunEventsFor(200);
        EXPECT_LT(ChangedShare(kept, GrabScreen(GlobalRect(View()))), 0.01) << path;
    }
    // The player still plays a good movie afterwards.
    PlayClip(Clip("red"));
    EXPECT_TRUE(ShowsMovingVideo(GlobalRect(View()), true));
}

TEST_F(PlayerWindow, MovieToLoadWhileAnOperationIsUnderWayDoesNothing)
{
    // Stands in for an operation in progress. The request must leave no trace: no path remembered,
    // nothing loaded, and no red clip in the player.
    g_playerBusy = 1;
    m_frame->LoadAndPlayChosenMovie(Clip("red"));
    g_playerBusy = 0;
    EXPECT_EQ(g_moviePath, "");
    EXPECT_EQ(g_mediaLoaded, 0);
    EXPECT_NE(PlayerMediaFile(), "red.y4m");
}

TEST_F(PlayerWindow, FullScreenCoversTheScreenAndEscReturnsIntoTheFrame)
{
    PlayClip(Clip("red"));
    const QRect windowed = View()->geometry();

    PostViewFullScreen(1);
    // Waits for the flag and the geometry together, because the view can report full screen before
    // its window has reached its final size.
    ASSERT_TRUE(WaitUntil([&] { return View()->IsFullScreen() && GlobalRect(View()) == ScreenRect(); }))
        << "view at " << GlobalRect(View()).width() << "x" << GlobalRect(View()).height();
    EXPECT_TRUE(View()->window()->isVisible());
    EXPECT_EQ(View()->cursor().shape(), Qt::BlankCursor) << "a pointer over the show";
    EXPECT_EQ(View()->window()->cursor().shape(), Qt::BlankCursor);
    EXPECT_TRUE(ShowsMovingVideo(ScreenRect(), true));

    QTest::keyClick(View(), Qt::Key_Escape);
    // Leaving happens in two steps that are waited for in turn: the view goes back under the
    // central widget, then the layout stretches it over the client area. Only after both can its
    // geometry be compared with the one noted at the start.
    ASSERT_TRUE(WaitUntil([&] { return !View()->IsFullScreen() && View()->parentWidget() == m_frame->centralWidget(); }));
    ASSERT_TRUE(WaitUntil([&] { return View()->geometry() == m_frame->centralWidget()->rect(); }));
    EXPECT_EQ(View()->geometry(), windowed);
    EXPECT_EQ(View()->cursor().shape(), Qt::ArrowCursor) << "the pointer stays hidden in the window";
    EXPECT_FALSE(View()->FullScreenWindow()->isVisible());
    EXPECT_TRUE(ShowsMovingVideo(GlobalRect(View()), true));
}

TEST_F(PlayerWindow, FullScreenMenuItemEntersFullScreen)
{
    for (QAction* popup : m_frame->menuBar()->actions()) {
        for (QAction* item : popup->menu()->actions()) {
            // Finds the item by its command id, not its text, so a changed label does not break
            // this test.
            if (item->data().toInt() == ID_FULL_SCREEN_ACTIVATE) {
                item->trigger();
            }
        }
    }
    EXPECT_TRUE(WaitUntil([&] { return View()->IsFullScreen() && GlobalRect(View()) == ScreenRect(); }));
}

TEST_F(PlayerWindow, SecondEnterRequestOnlyMovesTheFocus)
{
    PostViewFullScreen(1);
    ASSERT_TRUE(WaitUntil([&] { return View()->IsFullScreen(); }));
    // Lets the window settle first, so that the rectangle noted next is the final one.
    RunEventsFor(200);
    const QRect before = GlobalRect(View());
    // The same pointer after the second request proves that no new host window was made for the
    // view.
    QWidget* host = View()->window();

    // Focus is taken away so that its return shows the second request was handled and not just
    // ignored.
    View()->clearFocus();
    ASSERT_FALSE(View()->hasFocus());
    PostViewFullScreen(1);
    RunEventsFor(200);
    EXPECT_TRUE(View()->IsFullScreen());
    EXPECT_EQ(View()->window(), host);
    EXPECT_EQ(GlobalRect(View()), before);
    EXPECT_TRUE(View()->hasFocus());
}

TEST_F(PlayerWindow, LeaveRequestWhileWindowedOnlyMovesTheFocus)
{
    const QRect before = View()->geometry();
    View()->clearFocus();
    // The key goes to the frame, as the view has just lost the focus. Esc asks to leave full
    // screen, which is already the case, so only the focus may change.
    QTest::keyClick(m_frame, Qt::Key_Escape);
    RunEventsFor(200);
    EXPECT_FALSE(View()->IsFullScreen());
    EXPECT_EQ(View()->geometry(), before);
    EXPECT_TRUE(View()->hasFocus());
}

TEST_F(PlayerWindow, FullScreenRequestDuringAnOperationIsDroppedNotDeferred)
{
    View()->clearFocus();
    g_playerBusy = 1;
    PostViewFullScreen(1);
    RunEventsFor(200);
    EXPECT_FALSE(View()->IsFullScreen());
    // A busy player still gives the view its focus; only the change of window mode is refused.
    EXPECT_TRUE(View()->hasFocus());
    g_playerBusy = 0;
    // With the flag cleared, a request that had merely been queued would now get its chance to
    // run.
    RunEventsFor(300);
    EXPECT_FALSE(View()->IsFullScreen()) << "the dropped request came back";
}

TEST_F(PlayerWindow, CtrlCOpensPlayerControlsFromFrameViewAndFullScreen)
{
    std::vector<QWidget*> owners;
    // Replaces the opening of the window by a note of the owner passed in, so the number of
    // entries is the number of requests.
    g_playerHooks.openPlayerControls = [&](QWidget* owner) { owners.push_back(owner); };

    QTest::keyPress(View(), Qt::Key_C, Qt::ControlModifier);
    QTest::keyRelease(View(), Qt::Key_C, Qt::ControlModifier);
    ASSERT_EQ(owners.size(), 2u); // the release asks too and finds the window open
    EXPECT_EQ(owners[0], m_frame);

    QTest::keyClick(View(), Qt::Key_C); // without Ctrl: nothing
    EXPECT_EQ(owners.size(), 2u);

    PostViewFullScreen(1);
    ASSERT_TRUE(WaitUntil([&] { return View()->IsFullScreen(); }));
    // A press without a release, so the count goes from 2 to 3 and not to 4.
    QTest::keyPress(View(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(owners.size(), 3u);
}

TEST_F(PlayerWindow, AboutBoxShowsItsTextsAndClosesWithOk)
{
    std::string caption;
    std::vector<std::string> texts;
    // Has to be armed before the menu item is triggered: trigger() does not return while the box
    // is up, so the shot fires inside the box's own event loop.
    QTimer::singleShot(300, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr) {
            return;
        }
        caption = modal->windowTitle().toStdString();
        for (QLabel* label : modal->findChildren<QLabel*>()) {
            // Labels without text are skipped so that texts[0] is the first line a user reads.
            if (!label->text().isEmpty()) {
                texts.push_back(label->text().toStdString());
            }
        }
        for (QPushButton* button : modal->findChildren<QPushButton*>()) {
            if (button->text() == "OK") {
                button->click();
            }
        }
    });
    for (QAction* popup : m_frame->menuBar()->actions()) {
        for (QAction* item : popup->menu()->actions()) {
            if (item->data().toInt() == ID_APP_ABOUT) {
                item->trigger(); // modal: returns once OK was clicked
            }
        }
    }
    EXPECT_EQ(caption, "About AXO_VideoPlayer");
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts[0], "AXO_VideoPlayer, Version 1.D to be used with AXO");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// Records the start-up and shutdown steps in the order they run, with what
// held at that moment.
class StartUpOrder : public PlayerFixture {
protected:
    // Set in the constructor because googletest runs SetUp before the test body, and the hooks
    // must be in place before the player starts.
    StartUpOrder() { m_startLater = true; }
    std::vector<std::string> m_steps;
    int m_nodeAddress = 3;
};

TEST_F(StartUpOrder, StepsRunInOrderAfterTheFirstPaint)
{
    // The hooks read the engine globals at the moment they are called, so each recorded step
    // carries its place in the start-up as well as its order.
    g_playerHooks.checkForUpdatedVersion = [&] {
        m_steps.push_back(g_vlcInstance == nullptr ? "update check, before libVLC" : "update check, too late");
    };
    g_playerHooks.readNodeAddress = [&] {
        m_steps.push_back(g_playbackEngine != nullptr ? "node address, engine up" : "node address, no engine");
        return m_nodeAddress;
    };
    g_playerHooks.readAdapterList = [&] { m_steps.push_back("adapters"); };
    g_playerHooks.startCommandListener = [&] {
        m_steps.push_back("listener");
        return true;
    };
    g_playerHooks.announceNode = [&] { m_steps.push_back("announce"); };
    g_playerHooks.stopCommandListener = [&] {
        m_steps.push_back(g_playbackEngine == nullptr && g_vlcInstance == nullptr ? "stop listener, libVLC released"
                                                                                   : "stop listener, libVLC up");
    };
    StartPlayer();
    ASSERT_TRUE(WaitUntil([&] { return m_steps.size() >= 5; }));
    // Five steps are one complete start-up; the extra 300 ms would let a second run add a sixth.
    RunEventsFor(300);
    EXPECT_EQ(m_steps.size(), 5u) << "the start-up ran more than once";

    // Shuts down by hand so that the stop step is recorded while the test can still look at it.
    // m_started is then cleared because the player is no longer running.
    App().ExitInstance(0);
    m_started = false;
    const std::vector<std::string> expected = {"update check, before libVLC", "node address, engine up",
                                               "adapters", "listener", "announce", "stop listener, libVLC released"};
    EXPECT_EQ(m_steps, expected);
}

TEST_F(StartUpOrder, UnsetNodeAddressAndFailedListenerEachShowTheirBox)
{
    m_nodeAddress = 0;
    std::vector<std::string> boxes;
    g_playerHooks.readNodeAddress = [&] { return m_nodeAddress; };
    g_playerHooks.startCommandListener = [&] {
        m_steps.push_back("listener");
        return false;
    };
    g_playerHooks.announceNode = [&] { m_steps.push_back("announce"); };
    QTimer closer;
    // Each box blocks the start-up until it is closed, so this timer works from within the box's
    // event loop, noting and accepting one box per tick. qobject_cast gives null when no box is
    // up, and that tick does nothing.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            boxes.push_back(box->windowTitle().toStdString() + "|" + box->text().toStdString());
            box->accept();
        }
    });
    closer.start(50);
    StartPlayer();
    ASSERT_TRUE(WaitUntil([&] { return m_steps.size() >= 2; }));
    // Each entry is title, bar, text; the leading bar means that the box has an empty title.
    const std::vector<std::string> expected = {
        "|You Must Set an AXO Node Address \r\n\r\nBefore AXO can Control this Computer",
        "|Unable to Allocate TcpIp Thread"};
    EXPECT_EQ(boxes, expected);
    // The announcement still follows a listener that failed to start.
    EXPECT_EQ(m_steps, (std::vector<std::string>{"listener", "announce"}));
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);
    return RUN_ALL_TESTS();
}
