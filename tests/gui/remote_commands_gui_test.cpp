// Remote commands as the view carries them out: posted the way the listener
// posts them, played by real libVLC into the real window.
#include <QApplication>
#include <QTest>

#include <chrono>
#include <string>

#include "player_fixture.h"
#include "support/xvfb_environment.h"
#include "view/view_events.h"

namespace {

using RemoteCommandsInTheView = PlayerFixture;

TEST_F(RemoteCommandsInTheView, LoadPlayFileShowsTheMovie)
{
    PostViewCommand(104, Clip("red").c_str());
    ASSERT_TRUE(WaitUntil(MovieOnAirPlays, 10000));
    EXPECT_EQ(g_moviePath, Clip("red"));
    EXPECT_TRUE(ShowsMovingVideo(GlobalRect(View()), true));
}

TEST_F(RemoteCommandsInTheView, CueLoadThenMatchingCuePlay)
{
    PostViewCommand(109, ("7,1," + Clip("blue")).c_str());
    PostViewCommand(110, "8"); // another cue: ignored
    RunEventsFor(500);
    EXPECT_EQ(g_showTime, 7u);
    EXPECT_EQ(g_playing, 0);
    EXPECT_TRUE(CueReady());
    EXPECT_EQ(g_playbackEngine->ShownFrame(), nullptr) << "the cue showed before its 110";
    PostViewCommand(110, "7");
    ASSERT_TRUE(WaitUntil(MovieOnAirPlays, 10000));
    EXPECT_TRUE(ShowsMovingVideo(GlobalRect(View()), false));
}

TEST_F(RemoteCommandsInTheView, DelayedStartKeepsTheWindowAliveAndHoldsLaterCommandsInOrder)
{
    const auto posted = std::chrono::steady_clock::now();
    PostViewCommand(111, ("1500,1," + Clip("red")).c_str());
    PostViewCommand(107, nullptr);                       // held: stop after the delayed play
    PostViewCommand(104, Clip("blue").c_str());          // held: then the blue movie
    PostRemoteFullScreen(1);                             // held: then full screen
    ASSERT_TRUE(WaitUntil([] { return g_childView.load()->DelayedPlayPending(); }));
    EXPECT_EQ(PlayerMediaFile(CuePlayer()), "red.y4m");

    // Meanwhile the window works: the operator's own full-screen request and
    // Esc are carried out at once.
    PostViewFullScreen(1);
    EXPECT_TRUE(WaitUntil([&] { return View()->IsFullScreen(); }, 1000));
    QTest::keyClick(View(), Qt::Key_Escape);
    EXPECT_TRUE(WaitUntil([&] { return !View()->IsFullScreen(); }, 1000));
    EXPECT_TRUE(View()->DelayedPlayPending());
    EXPECT_EQ(g_playing, 0);
    EXPECT_EQ(PlayerMediaFile(CuePlayer()), "red.y4m") << "a held command ran early";

    // After the delay: the play, then the held commands in arrival order.
    ASSERT_TRUE(WaitUntil([] { return !g_childView.load()->DelayedPlayPending(); }, 5000));
    const auto delay = std::chrono::steady_clock::now() - posted;
    EXPECT_GE(delay, std::chrono::milliseconds(1500));
    RunEventsFor(200);
    EXPECT_EQ(PlayerMediaFile(), "blue.y4m");
    EXPECT_EQ(g_playing, 1);
    EXPECT_TRUE(View()->IsFullScreen());
    EXPECT_TRUE(ShowsMovingVideo(QRect(0, 0, XvfbEnvironment::kScreenWidth, XvfbEnvironment::kScreenHeight), false));
}

TEST_F(RemoteCommandsInTheView, ClosingDuringADelayedStartShutsDownCleanly)
{
    PostViewCommand(111, ("60000,1," + Clip("red")).c_str());
    PostViewCommand(106, nullptr);
    ASSERT_TRUE(WaitUntil([] { return g_childView.load()->DelayedPlayPending(); }));
    m_frame->close();
    RunEventsFor(100);
    App().ExitInstance(0);
    m_started = false;
    EXPECT_EQ(g_playbackEngine, nullptr);
    EXPECT_EQ(g_childView.load(), nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);
    return RUN_ALL_TESTS();
}
