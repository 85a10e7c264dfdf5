// The playback operations' guard rules, against real libVLC playing into a
// real window: an operation whose guard fails leaves libVLC and the flags
// exactly as they were.
#include <algorithm>
#include <functional>
#include <string>

#include "player_fixture.h"
#include "support/xvfb_environment.h"

namespace {

struct GuardRow {
    const char* name;
    std::function<void()> operation;
    std::function<bool()> leftAlone; // what holds when the operation did nothing
};

using PlaybackEngine = PlayerFixture;

TEST_F(PlaybackEngine, OperationsBeforeAnyLoadDoNothing)
{
    // The start-up's black picture has played and ended; nothing may start it again.
    ASSERT_TRUE(WaitUntil([] { return libvlc_media_player_get_state(g_mediaPlayer) == libvlc_Ended; }, 10000));
    const GuardRow rows[] = {
        {"play", [] { PlayMovie(); },
         [] { return g_playing == 0 && libvlc_media_player_get_state(g_mediaPlayer) == libvlc_Ended; }},
        {"pause keeps the flag", [] { g_playing = 1; PauseMovie(); }, [] { return g_playing == 1; }},
        {"stop keeps the flag", [] { g_playing = 1; StopMovie(); }, [] { return g_playing == 1; }},
        {"mute", [] { SetMovieMute(1); }, [] { return libvlc_audio_get_mute(g_mediaPlayer) != 1; }},
        {"volume", [] { SetMovieVolume(10); }, [] { return libvlc_audio_get_volume(g_mediaPlayer) != 10; }},
        {"volume reads 100", [] {}, [] { return GetMovieVolume() == 100; }},
    };
    for (const auto& row : rows) {
        g_playing = 0;
        row.operation();
        RunEventsFor(100);
        EXPECT_TRUE(row.leftAlone()) << row.name;
        EXPECT_EQ(g_playerBusy, 0) << row.name;
    }
    EXPECT_EQ(g_mediaLoaded, 0);
}

TEST_F(PlaybackEngine, OperationsWhileAnotherIsUnderWayDoNothing)
{
    PlayClip(Clip("red"));
    ASSERT_TRUE(WaitUntil([] { return libvlc_audio_get_volume(g_mediaPlayer) >= 0; })) << "no audio output";
    SetMovieVolume(80);
    SetMovieMute(0);
    ASSERT_EQ(libvlc_audio_get_volume(g_mediaPlayer), 80);

    int volumeSeen = 0;
    const GuardRow rows[] = {
        {"load", [] { LoadMovie(Clip("blue").c_str()); },
         [] { return PlayerMediaFile() == "red.y4m"; }},
        {"pause", [] { PauseMovie(); },
         [] { return g_playing == 1 && libvlc_media_player_get_state(g_mediaPlayer) == libvlc_Playing; }},
        {"stop", [] { StopMovie(); },
         [] { return g_playing == 1 && libvlc_media_player_get_state(g_mediaPlayer) == libvlc_Playing; }},
        {"play", [] { g_playing = 0; PlayMovie(); }, [] { return g_playing == 0; }},
        {"mute", [] { SetMovieMute(1); }, [] { return libvlc_audio_get_mute(g_mediaPlayer) == 0; }},
        {"volume", [] { SetMovieVolume(20); }, [] { return libvlc_audio_get_volume(g_mediaPlayer) == 80; }},
        {"volume reads 100", [&] { volumeSeen = GetMovieVolume(); }, [&] { return volumeSeen == 100; }},
    };
    for (const auto& row : rows) {
        g_playerBusy = 1;
        row.operation();
        EXPECT_EQ(g_playerBusy, 1) << row.name << ": an operation that did not run must not clear the guard";
        g_playerBusy = 0;
        RunEventsFor(200);
        EXPECT_TRUE(row.leftAlone()) << row.name;
        g_playing = 1;
    }
}

TEST_F(PlaybackEngine, OperationsRunOnceLoadedAndFree)
{
    PlayClip(Clip("red"));
    ASSERT_TRUE(WaitUntil([] { return libvlc_audio_get_volume(g_mediaPlayer) >= 0; })) << "no audio output";

    SetMovieVolume(35);
    EXPECT_EQ(GetMovieVolume(), 35);
    SetMovieMute(1);
    EXPECT_TRUE(WaitUntil([] { return libvlc_audio_get_mute(g_mediaPlayer) == 1; }));
    SetMovieMute(0);
    EXPECT_TRUE(WaitUntil([] { return libvlc_audio_get_mute(g_mediaPlayer) == 0; }));

    PauseMovie();
    EXPECT_EQ(g_playing, 0);
    EXPECT_TRUE(WaitUntil([] { return libvlc_media_player_get_state(g_mediaPlayer) == libvlc_Paused; }));
    PauseMovie(); // libVLC resumes; the flag records what was asked
    EXPECT_EQ(g_playing, 0);
    EXPECT_TRUE(WaitUntil([] { return libvlc_media_player_get_state(g_mediaPlayer) == libvlc_Playing; }));

    StopMovie();
    EXPECT_EQ(g_playing, 0);
    EXPECT_TRUE(WaitUntil(PlaybackEnded));
    PlayMovie();
    EXPECT_EQ(g_playing, 1);
    EXPECT_TRUE(WaitUntil([] { return libvlc_media_player_get_state(g_mediaPlayer) == libvlc_Playing; }));
    EXPECT_EQ(g_playerBusy, 0);
}

TEST_F(PlaybackEngine, StartUpPrimesTheVideoOutputWhileTheViewStaysBlack)
{
    double brightest = 0;
    ASSERT_TRUE(WaitUntil(
        [&] {
            const PictureStats stats = Measure(GrabScreen(GlobalRect(View())));
            brightest = std::max({brightest, stats.red, stats.green, stats.blue});
            return libvlc_media_player_get_state(g_mediaPlayer) == libvlc_Ended;
        },
        10000))
        << "the start-up's black picture never played to its end";
    RunEventsFor(200);
    const PictureStats after = Measure(GrabScreen(GlobalRect(View())));
    brightest = std::max({brightest, after.red, after.green, after.blue});
    EXPECT_LE(brightest, 2) << "the view showed something before any movie";
    EXPECT_EQ(g_mediaLoaded, 0);
    EXPECT_EQ(g_playing, 0);
    EXPECT_EQ(g_moviePath, "");

    PlayClip(Clip("red"));
    EXPECT_TRUE(ShowsMovingVideo(GlobalRect(View()), true));
}

TEST_F(PlaybackEngine, StopKeepsTheLastPictureAndTheVideoOutputForTheNextPlay)
{
    DisplayOpeningCounter displays(g_vlcInstance);
    PlayClip(Clip("red"));
    ASSERT_TRUE(ShowsMovingVideo(GlobalRect(View()), true));
    const int opened = displays.Count();

    StopMovie();
    ASSERT_TRUE(WaitUntil(PlaybackEnded));
    RunEventsFor(200);
    const QImage stopped = GrabScreen(GlobalRect(View()));
    EXPECT_GT(Measure(stopped).lit, 0.6) << "the last picture went";
    RunEventsFor(300);
    EXPECT_LT(ChangedShare(stopped, GrabScreen(GlobalRect(View()))), 0.01) << "the picture moves after the stop";

    PlayMovie();
    EXPECT_TRUE(ShowsMovingVideo(GlobalRect(View()), true));
    EXPECT_EQ(displays.Count(), opened) << "the play after the stop waited for a new video display";
}

TEST_F(PlaybackEngine, WithoutAPlayerEveryOperationIsSkipped)
{
    // As when libVLC could not start: nothing is called, nothing is marked.
    ReleasePlaybackEngine();
    ASSERT_EQ(g_mediaPlayer, nullptr);
    LoadMovie(Clip("red").c_str());
    EXPECT_EQ(g_mediaLoaded, 0);
    g_mediaLoaded = 1; // even with the flag set, the missing player stops them
    PlayMovie();
    EXPECT_EQ(g_playing, 0);
    PauseMovie();
    StopMovie();
    SetMovieMute(1);
    SetMovieVolume(5);
    EXPECT_EQ(GetMovieVolume(), 100);
    BindPlayerToWindow(View()->winId());
    SetPlayerFullScreen(1);
    EXPECT_EQ(g_playerBusy, 0);
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);
    return RUN_ALL_TESTS();
}
