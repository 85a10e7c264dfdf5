// The loop's passes against the clock, in the real player with libVLC: how
// long a pass lasts for a slow film and across the operator's pause, and a
// loop that is stopped and played again. The joins are read from the
// engine's pass count, polled every few milliseconds.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "player_fixture.h"
#include "support/xvfb_environment.h"

namespace {

using Clock = std::chrono::steady_clock;

double MsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

class LoopSchedule : public PlayerFixture {
protected:
    // The instant the pass count reaches `loops`; none within the time.
    std::optional<Clock::time_point> JoinNumber(uint64_t loops, int timeoutMs)
    {
        if (!WaitUntil([&] { return g_playbackEngine->Loops() >= loops; }, timeoutMs)) {
            return std::nullopt;
        }
        return Clock::now();
    }

    void LoopClip(const char* name)
    {
        SetMovieLoop(1);
        PlayClip(Clip(name));
    }
};

TEST_F(LoopSchedule, ASlideshowAtFiveFramesASecondLoopsEveryFourSeconds)
{
    // 4 s at 5 fps, its picture the same for five frames in a row: the
    // player's repeats of a picture every 80 ms are no pictures of the film.
    LoopClip("slideshow_red");
    const auto first = JoinNumber(1, 8000);
    ASSERT_TRUE(first) << "it never joined";
    std::vector<double> passes;
    auto previous = *first;
    for (uint64_t join = 2; join <= 3; ++join) {
        const auto at = JoinNumber(join, 8000);
        ASSERT_TRUE(at) << "join " << join << " never came";
        passes.push_back(MsBetween(previous, *at));
        previous = *at;
    }
    for (const double pass : passes) {
        EXPECT_NEAR(pass, 4000, 200) << "a pass of the 4 s slideshow, within one frame period (200 ms)";
    }
}

TEST_F(LoopSchedule, APauseMidPassMovesTheJoinByThePauseAndNoMore)
{
    LoopClip("short_red"); // 2 s, every frame its own
    const auto passStart = JoinNumber(1, 8000);
    ASSERT_TRUE(passStart);
    RunEventsFor(500);
    PauseMovie();
    ASSERT_TRUE(WaitUntil([] { return OnAirIs(libvlc_Paused); }));
    const auto pausedAt = Clock::now();
    RunEventsFor(3000);
    EXPECT_EQ(g_playbackEngine->Loops(), 1u) << "a pass joined while the film was paused";
    PauseMovie(); // Player Controls' Pause again: the film goes on
    const auto resumedAt = Clock::now();
    const auto join = JoinNumber(2, 6000);
    ASSERT_TRUE(join) << "no join after the pause";
    // The pass played 2 s of film: from its start to the join, less the pause.
    const double played = MsBetween(*passStart, *join) - MsBetween(pausedAt, resumedAt);
    EXPECT_NEAR(played, 2000, 40 + 30) << "one frame period, and the poll's step";
    const auto next = JoinNumber(3, 4000);
    ASSERT_TRUE(next);
    EXPECT_NEAR(MsBetween(*join, *next), 2000, 70) << "the pass after the pause";
}

TEST_F(LoopSchedule, StopThenPlayLoopsAgain)
{
    LoopClip("one_second_red");
    ASSERT_TRUE(JoinNumber(1, 6000));
    StopMovie();
    RunEventsFor(1500);
    const uint64_t stopped = g_playbackEngine->Loops();
    EXPECT_LE(stopped, 2u) << "it went on looping after the stop";
    PlayMovie();
    // The film starts again from its beginning and joins each second again.
    EXPECT_TRUE(JoinNumber(stopped + 3, 6000)) << "the loop did not come back after the play";
    EXPECT_TRUE(g_playbackEngine->Looping());
    EXPECT_TRUE(OnAirIs(libvlc_Playing));
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);
    return RUN_ALL_TESTS();
}
