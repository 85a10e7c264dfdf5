// A film on a timeline of wall-clock time (118, --timeline) in the whole
// player, judged from the screen (the palette clip: each frame its own
// colour) and the status reply: it starts at its instant, a node that
// comes late or starts again shows the picture of the moment and is in
// step by the next pass, and odd starts are refused or told.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

// The frame codec before X11's headers, which define None.
#include "support/frame_bytes.h"
#include "support/udp_peer.h"

#include "player_process_fixture.h"
#include "support/palette.h"
#include "support/status_fields.h"
#include "support/xvfb_environment.h"
#include "util/system_clock_state.h"

namespace {

constexpr const char* kPlayer = "10.77.0.1";
constexpr int kClipFrames = 100; // palette.mp4: 4 s at 25 fps
constexpr int64_t kPassMs = 4000;
constexpr double kFramePeriodMs = 40;
using Clock = std::chrono::steady_clock;

class Timeline : public PlayerProcess {
protected:
    Timeline() { m_startLater = true; }

    void Send(uint16_t code, const std::string& payload = "")
    {
        ASSERT_TRUE(m_server.SendTo(kPlayer, kCommandPort, Frame(code, payload)));
    }

    static std::string Palette() { return Clip("palette.mp4"); }

    // The frame on screen now and the wall clock it was read at.
    struct Seen {
        int frame;
        int64_t atMs;
    };
    Seen Look()
    {
        const int64_t before = WallClockMs();
        const int frame = FrameOf(static_cast<uint32_t>(m_x.MiddlePixel(m_frame)), kClipFrames);
        return {frame, (before + WallClockMs()) / 2};
    }

    // The frame of the film that belongs on screen at wall-clock `atMs`.
    static int FrameBelonging(int64_t t0Ms, int64_t atMs)
    {
        const int64_t into = ((atMs - t0Ms) % kPassMs + kPassMs) % kPassMs;
        return static_cast<int>(static_cast<double>(into) / kFramePeriodMs);
    }

    // Frames apart on the loop's circle of kClipFrames.
    static int FramesApart(int a, int b)
    {
        const int d = std::abs(a - b) % kClipFrames;
        return std::min(d, kClipFrames - d);
    }

    // Waits until the screen shows a frame of the palette; false when none came.
    bool WaitForTheFilm(int timeoutMs)
    {
        for (const auto start = Clock::now(); Clock::now() - start < std::chrono::milliseconds(timeoutMs);
             X11Driver::Pause(10)) {
            if (Look().frame >= 0) {
                return true;
            }
        }
        return false;
    }

    // The screen, looked at `samples` times: how many frames it was off the
    // timeline at most.
    int MostFramesOff(int64_t t0Ms, int samples)
    {
        int most = 0;
        for (int i = 0; i < samples; ++i, X11Driver::Pause(97)) {
            const Seen seen = Look();
            most = std::max(most, seen.frame < 0 ? kClipFrames : FramesApart(seen.frame, FrameBelonging(t0Ms, seen.atMs)));
        }
        return most;
    }

    // The status once a pass has started after `afterMs` (wall clock); the last reply.
    std::string StatusOfAPassAfter(int64_t afterMs, int timeoutMs)
    {
        std::string status;
        for (const auto start = Clock::now(); Clock::now() - start < std::chrono::milliseconds(timeoutMs);
             X11Driver::Pause(100)) {
            status = StatusJson();
            const auto started = StatusNumber(status, "pass_started_ms");
            if (started && *started > static_cast<double>(afterMs)) {
                break;
            }
        }
        return status;
    }

    // A pass's start on the timeline: on the grid within a frame period.
    static void ExpectInStep(const std::string& status, int64_t t0Ms)
    {
        const auto started = StatusNumber(status, "pass_started_ms");
        const auto error = StatusNumber(status, "timeline_error_ms");
        ASSERT_TRUE(started && error) << status;
        EXPECT_EQ(StatusNumber(status, "timeline_t0_ms"), static_cast<double>(t0Ms)) << status;
        const int64_t into = ((static_cast<int64_t>(*started) - t0Ms) % kPassMs + kPassMs) % kPassMs;
        EXPECT_LT(std::min(into, kPassMs - into), kFramePeriodMs) << "the pass started off the grid: " << status;
        EXPECT_LT(std::abs(*error), kFramePeriodMs) << status;
    }

    // The first of the film's first pictures (0..5) the screen shows at or
    // after wall-clock `fromMs`, coming from anything else (black, a later
    // picture of the start before); -1 when none came.
    int FirstPictureShownFrom(int64_t fromMs, int timeoutMs)
    {
        constexpr int kFirstFew = 5;
        int before = -1;
        for (const auto start = Clock::now(); Clock::now() - start < std::chrono::milliseconds(timeoutMs);
             X11Driver::Pause(1)) {
            const Seen seen = Look();
            const bool early = seen.frame >= 0 && seen.frame <= kFirstFew;
            if (early && seen.atMs >= fromMs && (before < 0 || before > kFirstFew)) {
                return seen.frame;
            }
            before = seen.frame;
        }
        return -1;
    }

    UdpPeer m_server;
};

TEST_F(Timeline, AStartAheadGoesOnAirAtItsInstant)
{
    StartWith({"--unattended"});
    Send(114, "1");
    const int64_t t0 = WallClockMs() + 1500;
    Send(118, std::to_string(t0) + ",1," + Palette());
    const std::string status = StatusOfAPassAfter(t0 - 1000, 5000);
    const auto started = StatusNumber(status, "pass_started_ms");
    ASSERT_TRUE(started) << status << Log();
    EXPECT_NEAR(*started, static_cast<double>(t0), 20) << status;
    ExpectInStep(status, t0);
    EXPECT_LE(MostFramesOff(t0, 10), 2) << Log();
}

TEST_F(Timeline, ALateStartShowsThePictureOfNowAndIsInStepByTheNextPass)
{
    StartWith({"--unattended"});
    Send(114, "1");
    // 1.2 s into a 4 s pass: too far from the next pass's start to wait for it.
    const int64_t t0 = WallClockMs() - 1200;
    const auto sent = Clock::now();
    Send(118, std::to_string(t0) + ",1," + Palette());
    ASSERT_TRUE(WaitForTheFilm(3000)) << Log();
    EXPECT_LT(Clock::now() - sent, std::chrono::seconds(2)) << "the film came late";
    EXPECT_LE(MostFramesOff(t0, 8), 2) << "the picture of the moment, give or take two frames";
    const int64_t nextPass = t0 + kPassMs * ((WallClockMs() - t0) / kPassMs + 1);
    const std::string status = StatusOfAPassAfter(nextPass - 100, kPassMs + 3000);
    ExpectInStep(status, t0);
    EXPECT_LE(MostFramesOff(t0, 10), 2);
}

TEST_F(Timeline, ANodeStartedAgainFromItsCommandLineRejoinsTheTimeline)
{
    // An exhibit without a show server: the same line on every screen.
    const int64_t t0 = WallClockMs() - 6500;
    const std::vector<std::string> line = {"--unattended", "--loop", "--play", Palette(), "--timeline",
                                           std::to_string(t0)};
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start == 0 ? "first start" : "started again");
        if (start == 1) {
            kill(m_pid, SIGKILL); // a power blip, a crash
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
            X11Driver::Pause(700); // into another part of the pass
        }
        const auto began = Clock::now();
        StartWith(line);
        ASSERT_TRUE(WaitForTheFilm(4000)) << Log();
        // The window and the announcement take their time; the film comes
        // within two seconds of the window.
        EXPECT_LT(Clock::now() - began, std::chrono::seconds(6));
        EXPECT_LE(MostFramesOff(t0, 6), 2) << Log();
        const int64_t nextPass = t0 + kPassMs * ((WallClockMs() - t0) / kPassMs + 1);
        ExpectInStep(StatusOfAPassAfter(nextPass - 100, kPassMs + 3000), t0);
    }
}

// libVLC's video output, waking late to a start, drops a film's first
// picture and shows its second: on a timeline, that screen is a frame ahead
// of the others; a cue starts a picture in. The node opens such a start
// once more while there is time. Without that, one start in twelve on an
// idle machine showed picture 1 first, one in four under load.
TEST_F(Timeline, EveryStartShowsTheFilmsFirstPictureFirst)
{
    constexpr int kStarts = 12;
    constexpr int64_t kAheadMs = 2000;
    StartWith({"--unattended"});
    const struct {
        const char* name;
        bool cue;
    } ways[] = {{"118, two seconds ahead", false}, {"109, and its 110 two seconds later", true}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        std::string firsts;
        int fromTheFirst = 0;
        for (int start = 0; start < kStarts; ++start) {
            const int64_t t0 = WallClockMs() + kAheadMs;
            if (way.cue) {
                Send(109, "7,1," + Palette());
                X11Driver::Pause(static_cast<int>(kAheadMs));
                Send(110, "7");
            } else {
                Send(118, std::to_string(t0) + ",1," + Palette());
            }
            const int first = FirstPictureShownFrom(t0 - 300, 2500);
            firsts += " " + std::to_string(first);
            fromTheFirst += first == 0 ? 1 : 0;
        }
        EXPECT_EQ(fromTheFirst, kStarts) << "first pictures shown:" << firsts << Log();
    }
}

TEST_F(Timeline, OddStartsAreRefusedOrTold)
{
    StartWith({"--unattended"});
    const int64_t now = WallClockMs();
    const struct {
        const char* name;
        std::string payload;
        std::string told;
    } cases[] = {
        {"two days ahead", std::to_string(now + 2 * 86'400'000LL) + ",1," + Palette(),
         "118 refused: its start is more than a day ahead"},
        {"no number", "soon,1," + Palette(), "118 refused: its start is no number"},
        {"a film whose time is over (no loop)", std::to_string(now - 60'000) + ",1," + Palette(),
         "movie ended: " + Palette() + " (its time on the timeline is over)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Send(118, c.payload);
        bool told = false;
        for (int waited = 0; waited < 5000 && !told; waited += 100, X11Driver::Pause(100)) {
            told = Log().find(c.told) != std::string::npos;
        }
        EXPECT_TRUE(told) << Log();
    }
    const std::string status = StatusJson();
    EXPECT_NE(status.find("\"timeline_t0_ms\":null"), std::string::npos) << status;
    EXPECT_EQ(Look().frame, -1) << "nothing went on air";
    // A long-past start with the loop on joins its grid.
    Send(114, "1");
    const int64_t t0 = now - 7 * 86'400'000LL + 333;
    Send(118, std::to_string(t0) + ",1," + Palette());
    ASSERT_TRUE(WaitForTheFilm(4000)) << Log();
    const int64_t nextPass = t0 + kPassMs * ((WallClockMs() - t0) / kPassMs + 1);
    ExpectInStep(StatusOfAPassAfter(nextPass - 100, kPassMs + 3000), t0);
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);
    return RUN_ALL_TESTS();
}
