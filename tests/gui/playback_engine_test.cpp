// The playback operations' guard rules, against real libVLC playing into a
// real window: an operation whose guard fails leaves libVLC and the flags
// exactly as they were.
#include <algorithm>
#include <functional>
#include <string>

#include "player_fixture.h"
#include "support/xvfb_environment.h"

namespace {

// Calls the playback operations inside the test's own process and reads the engine and the global
// flags to see what they did. Two tests walk through tables of rows, each an operation with a
// check that holds if it was skipped: once with no film loaded, once with the busy flag set by
// hand. The other tests follow the normal course of load, pause, stop, play and end, on the flags
// and on the screen, and the case of no engine at all. The flags are shared by the whole process,
// so rows put them back between operations.
struct GuardRow {
    // Printed with a failure, as the rows share the same expectations.
    const char* name;
    std::function<void()> operation;
    std::function<bool()> leftAlone; // what holds when the operation did nothing
};

using Playback = PlayerFixture;

TEST_F(Playback, OperationsBeforeAnyLoadDoNothing)
{
    const GuardRow rows[] = {
        {"play", [] { PlayMovie(); },
         [] { return g_playing == 0 && OnAirIs(libvlc_NothingSpecial) && g_playbackEngine->ShownFrame() == nullptr; }},
        {"pause keeps the flag", [] { g_playing = 1; PauseMovie(); }, [] { return g_playing == 1; }},
        {"stop keeps the flag", [] { g_playing = 1; StopMovie(); }, [] { return g_playing == 1; }},
        {"mute", [] { SetMovieMute(1); }, [] { return OnAirMuted() != 1; }},
        {"cue sound", [] { SetCueMute(1); }, [] { return OnAirMuted() != 1; }},
        {"volume", [] { SetMovieVolume(10); }, [] { return OnAirVolume() != 10; }},
        {"volume reads 100", [] {}, [] { return GetMovieVolume() == 100; }},
    };
    for (const auto& row : rows) {
        // The pause and stop rows set this to 1 themselves; without the reset the value would leak
        // into the row after.
        g_playing = 0;
        row.operation();
        // Gives anything the operation may have queued time to show before the check.
        RunEventsFor(100);
        EXPECT_TRUE(row.leftAlone()) << row.name;
        EXPECT_EQ(g_playerBusy, 0) << row.name;
    }
    EXPECT_EQ(g_mediaLoaded, 0);
    EXPECT_EQ(g_playbackEngine->Cue(), PlaybackEngine::CueState::None);
}

TEST_F(Playback, OperationsWhileAnotherIsUnderWayDoNothing)
{
    PlayClip(Clip("red"));
    // Volume and mute can only be compared once the sound output exists, and the rows below rely
    // on the 80 and the unmuted state set next.
    ASSERT_TRUE(WaitUntil([] { return OnAirVolume() >= 0; })) << "no audio output";
    SetMovieVolume(80);
    SetMovieMute(0);
    ASSERT_EQ(OnAirVolume(), 80);

    // Kept outside the row because the volume must be read while the guard is set; by the time the
    // check runs, the guard is cleared.
    int volumeSeen = 0;
    const GuardRow rows[] = {
        {"load", [] { LoadMovie(Clip("blue").c_str()); },
         [] { return PlayerMediaFile() == "red.y4m" && g_playbackEngine->Cue() == PlaybackEngine::CueState::None; }},
        {"pause", [] { PauseMovie(); },
         [] { return g_playing == 1 && OnAirIs(libvlc_Playing); }},
        {"stop", [] { StopMovie(); },
         [] { return g_playing == 1 && OnAirIs(libvlc_Playing); }},
        {"play", [] { g_playing = 0; PlayMovie(); }, [] { return g_playing == 0; }},
        {"mute", [] { SetMovieMute(1); }, [] { return OnAirMuted() == 0; }},
        {"volume", [] { SetMovieVolume(20); }, [] { return OnAirVolume() == 80; }},
        {"volume reads 100", [&] { volumeSeen = GetMovieVolume(); }, [&] { return volumeSeen == 100; }},
    };
    for (const auto& row : rows) {
        // Stands in for an operation under way, with nothing actually running.
        g_playerBusy = 1;
        row.operation();
        EXPECT_EQ(g_playerBusy, 1) << row.name << ": an operation that did not run must not clear the guard";
        // Cleared before the events run, so that an operation merely put off, rather than skipped,
        // would now take effect and be caught.
        g_playerBusy = 0;
        RunEventsFor(200);
        EXPECT_TRUE(row.leftAlone()) << row.name;
        // The play row sets the flag to 0 to make a wrong start visible; this puts it back to
        // match the film that still plays.
        g_playing = 1;
    }
}

TEST_F(Playback, OperationsRunOnceLoadedAndFree)
{
    PlayClip(Clip("red"));
    ASSERT_TRUE(WaitUntil([] { return OnAirVolume() >= 0; })) << "no audio output";

    SetMovieVolume(35);
    EXPECT_EQ(GetMovieVolume(), 35);
    SetMovieMute(1);
    // Waited for, not read at once, since the sound may take the mute a little later than the
    // call.
    EXPECT_TRUE(WaitUntil([] { return OnAirMuted() == 1; }));
    SetMovieMute(0);
    EXPECT_TRUE(WaitUntil([] { return OnAirMuted() == 0; }));

    PauseMovie();
    EXPECT_EQ(g_playing, 0);
    EXPECT_TRUE(WaitUntil([] { return OnAirIs(libvlc_Paused); }));
    PauseMovie(); // libVLC resumes; the flag records what was asked
    EXPECT_EQ(g_playing, 0);
    EXPECT_TRUE(WaitUntil([] { return OnAirIs(libvlc_Playing); }));

    StopMovie();
    EXPECT_EQ(g_playing, 0);
    // Accepts stopped, ended or never started: what matters is that no playback is under way.
    EXPECT_TRUE(WaitUntil(PlaybackEnded));
    PlayMovie();
    EXPECT_EQ(g_playing, 1);
    EXPECT_TRUE(WaitUntil([] { return OnAirIs(libvlc_Playing); }));
    EXPECT_EQ(g_playerBusy, 0);
}

TEST_F(Playback, TheViewIsBlackBeforeTheFirstMovie)
{
    RunEventsFor(500);
    const PictureStats before = Measure(GrabScreen(GlobalRect(View())));
    // The brightest channel decides, with 2 allowed for rounding, so a tint in one colour alone
    // would fail too.
    EXPECT_LE(std::max({before.red, before.green, before.blue}), 2) << "the view showed something before any movie";
    EXPECT_EQ(g_mediaLoaded, 0);
    EXPECT_EQ(g_playing, 0);
    EXPECT_EQ(g_moviePath, "");

    PlayClip(Clip("red"));
    EXPECT_TRUE(ShowsMovingVideo(GlobalRect(View()), true));
}

TEST_F(Playback, StopKeepsTheLastPictureAndPlayStartsAgain)
{
    PlayClip(Clip("red"));
    ASSERT_TRUE(ShowsMovingVideo(GlobalRect(View()), true));

    StopMovie();
    ASSERT_TRUE(WaitUntil(PlaybackEnded));
    RunEventsFor(200);
    const QImage stopped = GrabScreen(GlobalRect(View()));
    EXPECT_GT(Measure(stopped).lit, 0.6) << "the last picture went";
    RunEventsFor(300);
    // Two grabs 300 ms apart may differ in under 1% of the picture; moving video is recognised by
    // a change above 2%.
    EXPECT_LT(ChangedShare(stopped, GrabScreen(GlobalRect(View()))), 0.01) << "the picture moves after the stop";

    PlayMovie();
    EXPECT_TRUE(WaitUntil([] { return OnAirIs(libvlc_Playing); }));
    EXPECT_TRUE(ShowsMovingVideo(GlobalRect(View()), true));
}

TEST_F(Playback, TheMovieEndsOnItsLastPicture)
{
    PlayClip(Clip("short_red"));
    // The clip lasts 2 s; the rest of the limit is for a slow machine.
    ASSERT_TRUE(WaitUntil([] { return OnAirIs(libvlc_Ended); }, 10000)) << "the clip never ended";
    RunEventsFor(200);
    const QImage ended = GrabScreen(GlobalRect(View()));
    EXPECT_GT(Measure(ended).lit, 0.6) << "the screen went black at the end";
    EXPECT_EQ(g_playing, 1) << "the flag records what was asked, not what libVLC did";
}

TEST_F(Playback, WithoutAPlayerEveryOperationIsSkipped)
{
    // As when libVLC could not start: nothing is called, nothing is marked.
    ReleasePlaybackEngine();
    // The operations below must meet a null engine, so the test stops here if the release left one
    // behind.
    ASSERT_EQ(g_playbackEngine, nullptr);
    LoadMovie(Clip("red").c_str());
    EXPECT_EQ(g_mediaLoaded, 0);
    g_mediaLoaded = 1; // even with the flag set, the missing player stops them
    PlayMovie();
    EXPECT_EQ(g_playing, 0);
    PauseMovie();
    StopMovie();
    SetMovieMute(1);
    SetMovieVolume(5);
    SetCueMute(1);
    // With no engine to ask, the volume reads 100, the same fallback as before a load or during
    // another operation.
    EXPECT_EQ(GetMovieVolume(), 100);
    EXPECT_EQ(g_playerBusy, 0);
    View()->repaint(); // paints black without an engine
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);
    // Runs the X server's environment around all tests here; its result becomes the exit code.
    return RUN_ALL_TESTS();
}
