// Cues as the show sees and hears them: a 109 opens the movie off screen
// while what plays goes on, and its 110 puts the first picture on screen at
// once. Judged from the screen (grabbed back from the X server) and from
// what reaches a sound server, with real libVLC.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "player_fixture.h"
#include "support/pulse_null_sink.h"
#include "support/xvfb_environment.h"
#include "view/video_deck.h"
#include "view/view_events.h"

namespace {

using Cues = PlayerFixture;

// Runs a remote command at once, as the view does when its event arrives.
void RunNow(uint16_t code, const std::string& payload)
{
    std::string text = payload;
    g_childView.load()->OnViewCommand(code, &text);
}

bool OnAirFile(const std::string& name)
{
    return MovieOnAirPlays() && PlayerMediaFile() == name;
}

TEST_F(Cues, BetweenCueLoadAndCuePlayTheOldMovieStaysOnScreenAndTheCueShowsAtTheSwap)
{
    PlayClip(Clip("red"));
    ASSERT_TRUE(ShowsMovingVideo(GlobalRect(View()), true));

    RunNow(109, "7,1," + Clip("blue"));
    ASSERT_TRUE(WaitUntil(CueReady, 10000)) << "the cue never got its first picture";
    EXPECT_TRUE(WaitUntil([] { return libvlc_media_player_get_state(CuePlayer()) == libvlc_Paused; }));
    // The cue waits, and the red movie plays on, seen: nothing blue shows.
    EXPECT_TRUE(ShowsMovingVideo(GlobalRect(View()), true));
    EXPECT_TRUE(OnAirIs(libvlc_Playing));
    EXPECT_TRUE(CueReady());
    const SharedFrame cueFirst = g_playbackEngine->CueFrames().Shown();
    ASSERT_NE(cueFirst, nullptr);

    RunNow(110, "7");
    // The handler has returned and nothing else ran: its first picture is
    // what the view painted, and the screen shows it.
    EXPECT_EQ(g_playbackEngine->ShownFrame(), cueFirst);
    const PictureStats swapped = Measure(GrabScreen(GlobalRect(View())));
    EXPECT_GT(swapped.blue, swapped.red + 40) << "the cue's picture was not on screen at the swap";
    EXPECT_GT(swapped.lit, 0.6);
    EXPECT_TRUE(WaitUntil([] { return OnAirFile("blue.y4m"); }));
    EXPECT_TRUE(ShowsMovingVideo(GlobalRect(View()), false)) << "the cue did not run on after its first picture";
}

TEST_F(Cues, CuePlaySentTheMomentAfterItsCueLoadStillStarts)
{
    PostViewCommand(109, ("3,1," + Clip("blue")).c_str());
    PostViewCommand(110, "3");
    ASSERT_TRUE(WaitUntil([] { return OnAirFile("blue.y4m"); }, 10000)) << "the cue was lost or left paused";
    EXPECT_TRUE(ShowsMovingVideo(GlobalRect(View()), false));
    EXPECT_EQ(g_playbackEngine->Cue(), PlaybackEngine::CueState::None);
}

TEST_F(Cues, LoadPlayFileDuringAPreRollWinsWithNothingStaleAfterwards)
{
    PostViewCommand(109, ("5,1," + Clip("blue")).c_str());
    PostViewCommand(104, Clip("red").c_str());
    ASSERT_TRUE(WaitUntil([] { return OnAirFile("red.y4m"); }, 10000));
    RunEventsFor(1500);
    EXPECT_TRUE(OnAirFile("red.y4m")) << "the superseded cue came back";
    EXPECT_TRUE(ShowsMovingVideo(GlobalRect(View()), true));
    EXPECT_EQ(g_playbackEngine->Cue(), PlaybackEngine::CueState::None);
    EXPECT_EQ(g_showTime, 0u);
    RunNow(110, "5"); // the old cue's tag plays nothing now
    RunEventsFor(300);
    EXPECT_TRUE(OnAirFile("red.y4m"));
}

TEST_F(Cues, AnotherCueLoadReplacesTheCueThatWaits)
{
    PlayClip(Clip("red"));
    RunNow(109, "1,1," + Clip("red"));
    ASSERT_TRUE(WaitUntil(CueReady, 10000));
    RunNow(109, "2,1," + Clip("blue"));
    EXPECT_FALSE(CueReady()) << "the old cue's picture stands in for the new one";
    ASSERT_TRUE(WaitUntil(CueReady, 10000));
    RunNow(110, "2");
    ASSERT_TRUE(WaitUntil([] { return OnAirFile("blue.y4m"); }, 5000));
    EXPECT_TRUE(ShowsMovingVideo(GlobalRect(View()), false));
}

TEST_F(Cues, StopDuringAPreRollCancelsItsPlayButKeepsItLoaded)
{
    RunNow(109, "4,1," + Clip("blue"));
    RunNow(110, "4"); // still opening: it would start the moment it can
    RunNow(107, "");
    RunEventsFor(1500);
    EXPECT_EQ(g_playbackEngine->ShownFrame(), nullptr) << "the stopped cue started anyway";
    const PictureStats black = Measure(GrabScreen(GlobalRect(View())));
    EXPECT_LT(black.lit, 0.01);
    EXPECT_EQ(g_playing, 0);

    RunNow(106, ""); // the loaded cue plays
    ASSERT_TRUE(WaitUntil([] { return OnAirFile("blue.y4m"); }, 5000));
    EXPECT_TRUE(ShowsMovingVideo(GlobalRect(View()), false));
}

TEST_F(Cues, OperatorPauseAfterASwapActsOnTheMovieOnAir)
{
    RunNow(109, "9,1," + Clip("blue"));
    RunNow(110, "9");
    ASSERT_TRUE(WaitUntil([] { return OnAirFile("blue.y4m"); }, 10000));
    PauseMovie();
    ASSERT_TRUE(WaitUntil([] { return OnAirIs(libvlc_Paused); }));
    RunEventsFor(200);
    const QImage paused = GrabScreen(GlobalRect(View()));
    RunEventsFor(400);
    EXPECT_LT(ChangedShare(paused, GrabScreen(GlobalRect(View()))), 0.01) << "the picture moves while paused";
    EXPECT_GT(Measure(paused).blue, Measure(paused).red + 40);
    PauseMovie();
    EXPECT_TRUE(WaitUntil([] { return OnAirIs(libvlc_Playing); }));
    EXPECT_TRUE(ShowsMovingVideo(GlobalRect(View()), false));
}

TEST_F(Cues, DelayedStartPreRollsDuringItsDelay)
{
    PlayClip(Clip("red"));
    PostViewCommand(111, ("1200,1," + Clip("blue")).c_str());
    ASSERT_TRUE(WaitUntil(CueReady, 1000)) << "the movie was not ready well before its start";
    EXPECT_TRUE(View()->DelayedPlayPending());
    EXPECT_EQ(PlayerMediaFile(), "red.y4m");
    EXPECT_TRUE(OnAirIs(libvlc_Playing)) << "the movie on air stopped during the delay";
    ASSERT_TRUE(WaitUntil([] { return OnAirFile("blue.y4m"); }, 5000));
    EXPECT_TRUE(ShowsMovingVideo(GlobalRect(View()), false));
}

TEST_F(Cues, AnH264MovieIsShownAtItsOwnSizeNotTheDecodersPaddedOne)
{
    PlayClip(ToneClip());
    const SharedFrame frame = g_playbackEngine->ShownFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->width, 640u);
    EXPECT_EQ(frame->height, 360u);
}

TEST_F(Cues, PicturesLargerThanTheScreenArriveScaledDown)
{
    g_playbackEngine->LimitPictureSize(320, 240);
    PlayClip(ToneClip());
    const SharedFrame frame = g_playbackEngine->ShownFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->width, 320u);
    EXPECT_EQ(frame->height, 180u);
    const QImage first = GrabScreen(GlobalRect(View()));
    EXPECT_GT(Measure(first).lit, 0.5);
    EXPECT_TRUE(WaitUntil([&] { return ChangedShare(first, GrabScreen(GlobalRect(View()))) > 0.01; }, 3000));
}

// The sound that leaves the player, at a sound server's null sink.
class CueSound : public PlayerFixture {
protected:
    CueSound() { m_startLater = true; }
    // One turn of the GUI thread's events, as the player's own loop runs them
    // (also what the sink's recorder calls while it records).
    static void Pump(size_t = 0) { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); }
    static void PumpFor(int ms)
    {
        for (const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
             std::chrono::steady_clock::now() < until;) {
            Pump();
        }
    }
    void SetUp() override
    {
        const std::string failure = m_sink.Start();
        ASSERT_TRUE(failure.empty()) << failure;
        PlayerFixture::SetUp();
        StartPlayer();
    }
    // `ms` recorded at the sink while the GUI thread runs, `action` done
    // `atMs` into the recording; empty when it could not be recorded.
    std::vector<int16_t> RecordAround(int ms, int atMs, const std::function<void()>& action)
    {
        bool done = false;
        std::vector<int16_t> recorded = m_sink.Record(ms, [&](size_t frames) {
            Pump();
            if (!done && frames >= static_cast<size_t>(atMs) * 48) {
                done = true;
                action();
            }
        });
        EXPECT_TRUE(done) << "the recording ended before " << atMs << " ms";
        if (recorded.size() < static_cast<size_t>(ms) * 48 / 2) {
            ADD_FAILURE() << "the sink's monitor could not be recorded";
            recorded.clear();
        }
        return recorded;
    }
    int Loudest(int ms, int enough = 32768)
    {
        return m_sink.LoudestOver(ms, [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); }, enough);
    }
    // The movie on air is heard within 3 s (a loaded machine takes a while to
    // start a sound output; one that never starts is not heard in 3 s either).
    testing::AssertionResult Heard()
    {
        const int loudest = Loudest(3000, kHeard);
        if (loudest > kHeard) {
            return testing::AssertionSuccess();
        }
        libvlc_media_player_t* player = OnAirPlayer();
        return testing::AssertionFailure() << "loudest sample " << loudest << " (-1: nothing reached the sink); libVLC at "
                                           << libvlc_media_player_get_time(player) << " ms, state "
                                           << libvlc_media_player_get_state(player) << ", muted "
                                           << libvlc_audio_get_mute(player) << ", volume "
                                           << libvlc_audio_get_volume(player);
    }
    static constexpr int kHeard = 3000;
    PulseNullSink m_sink;
};

std::string ClipFile(const char* name)
{
    const char* dir = std::getenv("AXO_TEST_CLIPS");
    return std::string(dir != nullptr ? dir : ".") + "/" + name;
}

// The runs of 2 ms windows quieter than a third of the recording's steady
// level after its first `skipMs`: the longest, in ms, and how many are
// longer than one window; the steady level (RMS).
struct Drops {
    double steady = 0;
    int longestMs = 0;
    int endsAtMs = 0; // where the longest ends, into the recording
    int overOneWindow = 0;
};
Drops LongestDrop(const std::vector<int16_t>& samples, int skipMs)
{
    constexpr size_t kWindow = 96; // 2 ms at 48 kHz
    std::vector<double> levels;
    for (size_t at = 0; at + kWindow <= samples.size(); at += kWindow) {
        double sum = 0;
        for (size_t i = at; i < at + kWindow; ++i) {
            sum += static_cast<double>(samples[i]) * samples[i];
        }
        levels.push_back(std::sqrt(sum / kWindow));
    }
    Drops drops;
    if (levels.empty()) {
        return drops;
    }
    std::vector<double> sorted = levels;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(sorted.size() / 2), sorted.end());
    drops.steady = sorted[sorted.size() / 2];
    int run = 0;
    for (size_t i = static_cast<size_t>(skipMs / 2); i < levels.size(); ++i) {
        if (levels[i] >= drops.steady / 3 && run > 2) {
            ++drops.overOneWindow;
        }
        run = levels[i] < drops.steady / 3 ? run + 2 : 0;
        if (run > drops.longestMs) {
            drops.longestMs = run;
            drops.endsAtMs = static_cast<int>(i * 2 + 2);
        }
    }
    return drops;
}

// The largest step from one sample to the next after the first `skipMs`.
// The test tones' own are at most about 350 (a 660 Hz sine of 4100); a
// sound cut or begun at full level in its middle is a step of thousands.
struct Step {
    int size = 0;
    int atMs = 0; // into the recording
};
Step LargestStep(const std::vector<int16_t>& samples, int skipMs)
{
    Step largest;
    for (size_t i = std::max<size_t>(1, static_cast<size_t>(skipMs) * 48); i < samples.size(); ++i) {
        const int size = std::abs(samples[i] - samples[i - 1]);
        if (size > largest.size) {
            largest = {size, static_cast<int>(i / 48)};
        }
    }
    return largest;
}
constexpr int kClick = 1000;
constexpr double kMostPhaseJump = 5;

// The largest jump of a steady 440 Hz tone's phase from one 25 ms window to
// the next (degrees) after the first `skipMs`: a sound that runs on sample
// for sample keeps its phase; one cut short or placed off its place jumps,
// however short the gap (a 440 Hz tone cut 550 samples short: 15 degrees)
// and whatever a fade hides of it. Windows under half the steady level (a
// pause, a mute) are left out.
struct PhaseJump {
    double degrees = 0;
    int atMs = 0; // into the recording
};
PhaseJump LargestPhaseJump(const std::vector<int16_t>& samples, int skipMs)
{
    constexpr double kHz = 440;
    constexpr size_t kWindow = 1200; // 11 whole periods: the phase is read without a bias
    constexpr double kPi = 3.14159265358979323846;
    struct Window {
        double level;
        double phase;
        size_t at;
    };
    std::vector<Window> windows;
    for (size_t at = static_cast<size_t>(skipMs) * 48; at + kWindow <= samples.size(); at += kWindow / 2) {
        double in = 0;
        double quadrature = 0;
        double power = 0;
        for (size_t n = at; n < at + kWindow; ++n) {
            const double angle = 2 * kPi * kHz * static_cast<double>(n) / 48000;
            in += samples[n] * std::cos(angle);
            quadrature += samples[n] * std::sin(angle);
            power += static_cast<double>(samples[n]) * samples[n];
        }
        windows.push_back({std::sqrt(power / kWindow), std::atan2(quadrature, in), at});
    }
    PhaseJump largest;
    if (windows.empty()) {
        return largest;
    }
    std::vector<double> levels;
    for (const Window& window : windows) {
        levels.push_back(window.level);
    }
    std::nth_element(levels.begin(), levels.begin() + static_cast<long>(levels.size() / 2), levels.end());
    const double steady = levels[levels.size() / 2];
    for (size_t i = 1; i < windows.size(); ++i) {
        if (windows[i - 1].level < steady / 2 || windows[i].level < steady / 2) {
            continue;
        }
        const double jump = std::abs(std::remainder(windows[i].phase - windows[i - 1].phase, 2 * kPi)) * 180 / kPi;
        if (jump > largest.degrees) {
            largest = {jump, static_cast<int>(windows[i].at / 48)};
        }
    }
    return largest;
}

// `ms` of a looping tone at the sink: heard, and no gap in it longer than
// 12 ms; its drops, for the counts a test asks more of.
Drops RecordRunningTone(PulseNullSink& sink, int ms, void (*pump)(size_t))
{
    const std::vector<int16_t> recorded = sink.Record(ms, pump);
    if (recorded.size() < 48000u * static_cast<size_t>(ms / 1000)) {
        ADD_FAILURE() << "the sink's monitor could not be recorded";
        return {};
    }
    const Drops drops = LongestDrop(recorded, 200);
    EXPECT_GT(drops.steady, 1000) << "the tone is not heard";
    EXPECT_LE(drops.longestMs, 12) << "a gap in the sound at a join, ending " << drops.endsAtMs << " ms in";
    return drops;
}

// A looped 2 s tone at the sink, with PCM and with AAC: it runs on through
// its joins, the first one after the play too, and a mute holds over the
// joins until it is taken back. Measured at the sink, run alone: no gap at
// any join. Caught: the first pass's sound placed with its first picture,
// which libVLC shows some 10 ms before its time: a 10 ms gap at the first
// join; a pass whose picture swap was drawn off the grid by libVLC's pace
// and taken for a pass off the grid, timing the next on libVLC's pace while
// its sound kept the grid (16-50 ms at one join of four, one run in three);
// each pass's output starting again after its pre-roll, as before the node
// had one sound output (62-69 ms at every join); AAC's first frames as
// libVLC decodes them cold, 9 ms of silence at every join.
TEST_F(CueSound, ALoopedToneRunsOnThroughItsJoinsAndAMuteHoldsOverThem)
{
    RunNow(114, "1");
    for (const char* clip : {"tone_loop.mkv", "tone_loop_aac.mp4"}) {
        SCOPED_TRACE(clip);
        PlayClip(ClipFile(clip));
        const std::vector<int16_t> first = m_sink.Record(3000, Pump); // the first join
        ASSERT_GE(first.size(), 48000u * 3) << "the sink's monitor could not be recorded";
        const Drops firstJoin = LongestDrop(first, 600);
        EXPECT_LE(firstJoin.longestMs, 4) << "a gap at the first join, ending " << firstJoin.endsAtMs << " ms in";
        if (std::string(clip).ends_with(".mkv")) { // PCM: the very samples of the file, join after join
            const PhaseJump jump = LargestPhaseJump(first, 600);
            EXPECT_LE(jump.degrees, kMostPhaseJump) << "the first join cut into the sound, " << jump.atMs << " ms in";
        }
        const Drops drops = RecordRunningTone(m_sink, 9000, Pump); // four joins
        EXPECT_LE(drops.overOneWindow, 1) << "gaps at more than one of four joins";

        RunNow(105, "1");
        PumpFor(300);
        EXPECT_LE(Loudest(4500), 0) << "heard again over a join while muted"; // two joins
        RunNow(105, "0");
        EXPECT_TRUE(Heard());
    }
}

// A start on a loaded machine: libVLC dropped the picture after the first
// as late, and every picture that timed the pass stood a period after its
// place. Caught: the pass timed a period late against its sound, and a
// hole of a period (38 ms) at the first join.
TEST_F(CueSound, AStartThatLostAPictureJoinsWithoutAGap)
{
    RunNow(114, "1");
    VideoDeck::StallAfterNextFirstPicture(std::chrono::milliseconds(75));
    PlayClip(ClipFile("tone_loop.mkv"));
    const std::vector<int16_t> first = m_sink.Record(3000, Pump);
    ASSERT_GE(first.size(), 48000u * 3) << "the sink's monitor could not be recorded";
    const Drops firstJoin = LongestDrop(first, 600);
    EXPECT_GT(firstJoin.steady, 1000) << "the tone is not heard";
    EXPECT_LE(firstJoin.longestMs, 4) << "a gap at the first join, ending " << firstJoin.endsAtMs << " ms in";
}

// A cue loaded for later waits, ready, while the tone loops on: its joins
// keep running on (the cue is parked aside and the loop's next pass is
// pre-rolled as without it), and the cue's play still takes over at once.
// Caught: with the cue on the second deck, each pass opened again on its
// own deck, its last picture standing and the sound gone for 84-103 ms at
// every join.
TEST_F(CueSound, ALoopedToneRunsOnThroughItsJoinsWhileACueWaits)
{
    RunNow(114, "1");
    PlayClip(ClipFile("tone_loop.mkv"));
    RunNow(109, "6,1," + ToneClip());
    ASSERT_TRUE(WaitUntil(CueReady, 10000));
    PumpFor(2200);
    const uint64_t loopsBefore = g_playbackEngine->Loops();
    const Drops drops = RecordRunningTone(m_sink, 6500, Pump); // three joins
    EXPECT_GE(g_playbackEngine->Loops(), loopsBefore + 3);
    EXPECT_LE(drops.overOneWindow, 1) << "gaps at more than one of three joins";
    EXPECT_TRUE(CueReady()) << "the cue did not wait through the joins";
    EXPECT_EQ(g_playbackEngine->CueMovie(), ToneClip());

    RunNow(110, "6");
    EXPECT_TRUE(WaitUntil([] { return OnAirFile("tone.mp4"); }, 1000)) << "the cue did not take over";
    EXPECT_TRUE(Heard());
}

// A cue that cannot be played (a text file named .mp4) while the tone
// loops: told as failed, and the joins run on as with a cue that waits.
// Caught: the failed cue kept the cue deck, and each pass opened again on
// its own deck: 73-88 ms of silence at every join until the next cue.
TEST_F(CueSound, ALoopedToneRunsOnThroughItsJoinsAfterACueFailed)
{
    const std::string fake = testing::TempDir() + "/not_a_movie.mp4";
    std::ofstream(fake) << "not a movie\n";
    RunNow(114, "1");
    PlayClip(ClipFile("tone_loop.mkv"));
    RunNow(109, "6,1," + fake);
    ASSERT_TRUE(WaitUntil([] { return g_playbackEngine->Cue() == PlaybackEngine::CueState::Failed; }, 5000));
    PumpFor(2200);
    RecordRunningTone(m_sink, 6500, Pump); // three joins
    EXPECT_EQ(g_playbackEngine->Cue(), PlaybackEngine::CueState::Failed) << "the failure is no longer told";
    EXPECT_EQ(g_playbackEngine->CueMovie(), fake);
}

// An operator's pause mid-pass (Player Controls' Pause, and Pause again):
// the tone stops, and from the resume on it runs on through its joins, the
// pass ending as much later as the pause lasted. Caught: the resumed sound
// went on at libVLC's times rather than where it had left off, which a
// join's sample-for-sample placement leaves behind by up to 20 ms: a gap of
// 5 to 20 ms at the join after about half the pauses; the join timed by the
// player's own measure of the pause, 5 to 7 ms short of libVLC's, and placed
// against the paused sound's old end: 5 to 11 ms of the pass cut off under
// a fade (a jump of 24 to 63 degrees in the tone's phase, one pause in three).
TEST_F(CueSound, ALoopedToneJoinsWithoutAGapAfterAPause)
{
    RunNow(114, "1");
    PlayClip(ClipFile("tone_loop.mkv"));
    PumpFor(2700); // into the second pass: one that joined the first
    for (int pause = 0; pause < 3; ++pause) { // each at another point of its pass
        SCOPED_TRACE(pause);
        const std::vector<int16_t> pausing = RecordAround(700, 200, [] { PauseMovie(); });
        const Step pauseStep = LargestStep(pausing, 0);
        EXPECT_LE(pauseStep.size, kClick) << "a click where the sound paused, " << pauseStep.atMs << " ms in";
        PauseMovie();
        const std::vector<int16_t> resumed = m_sink.Record(3000, Pump); // the join after the pause
        ASSERT_GE(resumed.size(), 48000u * 3) << "the sink's monitor could not be recorded";
        const Drops drops = LongestDrop(resumed, 600); // the resume's own silence left out
        EXPECT_GT(drops.steady, 1000) << "the tone is not heard";
        EXPECT_LE(drops.longestMs, 4) << "a gap in the sound at a join, ending " << drops.endsAtMs << " ms in";
        const Step step = LargestStep(resumed, 0);
        EXPECT_LE(step.size, kClick) << "a click where the sound resumed or at the join, " << step.atMs << " ms in";
        const PhaseJump jump = LargestPhaseJump(resumed, 600);
        EXPECT_LE(jump.degrees, kMostPhaseJump) << "the join after the pause cut into the sound, " << jump.atMs << " ms in";
    }
}

// A show's cue from one tone to another: the sound runs on over the swap,
// the one fading into the other. Caught: the old tone cut off at full level
// and the new one begun in its middle, a step of up to 3900.
TEST_F(CueSound, ACueSwapFromOneToneToAnotherLeavesNoGap)
{
    PlayClip(ToneClip());
    RunNow(109, "6,1," + ToneClip());
    ASSERT_TRUE(WaitUntil(CueReady, 10000));
    const std::vector<int16_t> around = RecordAround(2000, 1000, [] { RunNow(110, "6"); });
    ASSERT_FALSE(around.empty());
    const Drops drops = LongestDrop(around, 200);
    EXPECT_GT(drops.steady, 1000) << "the tone is not heard";
    EXPECT_LE(drops.longestMs, 12) << "a gap in the sound at the swap, ending " << drops.endsAtMs << " ms in";
    const Step step = LargestStep(around, 200);
    EXPECT_LE(step.size, kClick) << "a click at the swap, " << step.atMs << " ms in";
}

TEST_F(CueSound, APreRollingCueIsSilentUntilItsCuePlay)
{
    RunNow(109, "6,1," + ToneClip()); // sound on, when it plays
    ASSERT_TRUE(WaitUntil(CueReady, 10000));
    EXPECT_LE(Loudest(1500), 0) << "the cue was heard before its 110"; // -1: nothing reached the sink at all
    RunNow(110, "6");
    EXPECT_TRUE(Heard()) << "the cue plays without its sound";
}

TEST_F(CueSound, CueLoadWithSoundOffPlaysSilently)
{
    RunNow(109, "6,0," + ToneClip());
    ASSERT_TRUE(WaitUntil(CueReady, 10000));
    RunNow(110, "6");
    ASSERT_TRUE(WaitUntil([] { return OnAirFile("tone.mp4"); }));
    EXPECT_LE(Loudest(1500), 0);
    RunNow(105, "0"); // sound on: it was the movie's own, not a broken output
    EXPECT_TRUE(Heard());
}

// A movie without sound, on whichever deck had a tone before it, reports the
// volume it was given. Caught: a deck kept the volume libVLC had reported
// for the tone (100), which libVLC does not report again without a sound.
TEST_F(CueSound, AMovieWithoutSoundAfterAToneReadsTheVolumeItWasGiven)
{
    PlayClip(ToneClip());
    ASSERT_TRUE(Heard());
    for (const int volume : {70, 45}) { // twice: the decks take turns
        PlayClip(Clip("red"));
        SetMovieVolume(volume);
        EXPECT_EQ(OnAirVolume(), volume);
        EXPECT_EQ(GetMovieVolume(), volume);
    }
}

// The player ends while a tone plays (an operator quits, the show's
// machine shuts down): the sound fades out, the loudspeakers do not click.
// Caught: the output let go of the device with the tone at full level.
TEST_F(CueSound, ThePlayersEndFadesItsSoundOut)
{
    PlayClip(ToneClip());
    ASSERT_TRUE(Heard());
    const std::vector<int16_t> recorded = RecordAround(1500, 300, [] { ReleasePlaybackEngine(); });
    ASSERT_FALSE(recorded.empty());
    const Step step = LargestStep(recorded, 0);
    EXPECT_LE(step.size, kClick) << "a click, " << step.atMs << " ms in";
    EXPECT_EQ(*std::max_element(recorded.end() - 4800, recorded.end()), 0) << "still heard after the end";
}

// A sound output that worked and then fails (its device switched off
// mid-show) is told with libVLC's reason; it is not "no sound device".
TEST_F(CueSound, ASoundOutputLostMidShowIsToldWithItsReason)
{
    testing::internal::CaptureStderr();
    PlayClip(ToneClip());
    EXPECT_TRUE(Heard());
    m_sink.StopServer();
    RunNow(107, "");
    PlayClip(ToneClip());
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < until) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    const std::string journal = testing::internal::GetCapturedStderr();
    EXPECT_NE(journal.find("AXO_VideoPlayer: sound output failed after it had worked: "), std::string::npos) << journal;
    EXPECT_EQ(journal.find("no sound device"), std::string::npos) << journal;
}

// The file is on air and plays, whether it has a picture or not.
bool PlaysOnAir(const std::string& name)
{
    return g_playbackEngine->Cue() == PlaybackEngine::CueState::None && PlayerMediaFile() == name &&
           OnAirIs(libvlc_Playing);
}

bool ScreenIsBlack(const QWidget* view)
{
    return Measure(GrabScreen(GlobalRect(view))).lit < 0.02;
}

// A soundtrack cued behind a movie: the movie stays on screen until the
// cue-play, then the sound is heard over a black screen.
TEST_F(CueSound, ASoundOnlyCueWaitsBehindTheMovieThenPlaysOverBlack)
{
    PlayClip(Clip("red"));
    RunNow(109, "8,1," + ClipFile("sound.m4a"));
    ASSERT_TRUE(WaitUntil(CueReady, 5000)) << "a movie without a picture never became ready";
    EXPECT_LE(Loudest(800), 0) << "the cue was heard before its 110";
    EXPECT_TRUE(ShowsMovingVideo(GlobalRect(View()), true)) << "the movie on air did not play on while the cue waited";
    RunNow(110, "8");
    EXPECT_TRUE(WaitUntil([] { return PlaysOnAir("sound.m4a"); }, 2000));
    EXPECT_TRUE(Heard()) << "the soundtrack is not heard";
    EXPECT_TRUE(OnAirIs(libvlc_Playing));
    EXPECT_TRUE(ScreenIsBlack(View())) << "the old movie's picture stayed over the soundtrack";
}

// Sound files given to a load (104) play at once, and so does the sound of
// a movie whose picture no decoder knows.
TEST_F(CueSound, LoadedMoviesWithoutAPictureTheyCanShowPlayTheirSound)
{
    for (const char* name : {"sound.mp3", "unknown_video.avi"}) {
        SCOPED_TRACE(name);
        PlayClip(Clip("red"));
        RunNow(104, ClipFile(name));
        ASSERT_TRUE(WaitUntil([name] { return PlaysOnAir(name); }, 5000)) << "it never went on air";
        EXPECT_TRUE(Heard()) << "its sound is not heard";
        EXPECT_TRUE(OnAirIs(libvlc_Playing));
        EXPECT_TRUE(ScreenIsBlack(View()));
    }
}

// Movies with neither a picture nor sound to play: one that libVLC ends at
// once (subtitles only) and one that it plays for ten seconds without
// anything to show (video that no decoder knows, no sound) fail within five
// seconds, as bad movies do, and what played stops on its last picture.
TEST_F(Cues, AMovieThatNeitherShowsNorSoundsFailsWithinFiveSeconds)
{
    for (const char* name : {"subtitles_only.mkv", "unknown_video_only.avi"}) {
        SCOPED_TRACE(name);
        PlayClip(Clip("red"));
        const auto sent = std::chrono::steady_clock::now();
        RunNow(104, ClipFile(name));
        ASSERT_TRUE(WaitUntil([] { return g_playbackEngine->Cue() == PlaybackEngine::CueState::Failed; }, 7000));
        const auto took = std::chrono::steady_clock::now() - sent;
        EXPECT_LT(took, std::chrono::milliseconds(5600));
        EXPECT_EQ(PlayerMediaFile(), "red.y4m") << "the failed movie took the screen";
        EXPECT_FALSE(ScreenIsBlack(View())) << "the last picture is gone";
    }
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);
    return RUN_ALL_TESTS();
}
