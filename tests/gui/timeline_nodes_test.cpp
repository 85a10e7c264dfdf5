// Three nodes of one work on one timeline (118 by axoctl's play-at), each a
// player on a host of its own in the test's show network; one machine, so
// they share its clock. Judged from their status replies: the instant each
// one's pass went on screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/show_network.h"
#include "support/status_fields.h"
#include "support/xvfb_environment.h"
#include "util/system_clock_state.h"

namespace {

constexpr const char* kNodes[] = {"10.79.0.11", "10.79.0.12", "10.79.0.13"};
constexpr int64_t kPassMs = 4000;

std::string Axoctl(const std::string& arguments)
{
    return Capture(std::string(AXOCTL_BINARY) + " " + arguments + " 2>&1").out;
}

std::string Palette()
{
    const char* clips = std::getenv("AXO_TEST_CLIPS");
    return std::string(clips != nullptr ? clips : ".") + "/palette.mp4";
}

using TimelineNodes = ShowNetwork;

TEST_F(TimelineNodes, ThreeNodesToldAtDifferentMomentsStartTogetherAndStayTogether)
{
    for (int n = 1; n <= 3; ++n) {
        StartPlayerHost(n);
    }
    for (int n = 1; n <= 3; ++n) {
        ASSERT_TRUE(ThroughItsStartUp(n)) << kNodes[n - 1] << " never came through its start-up\n"
                                          << ReadWholeFile(PlayerFolder(n) / "player.log");
        Axoctl(std::string("send ") + kNodes[n - 1] + " loop 1");
    }
    // One second ahead, told 0, 150 and 300 ms apart: the network's delays
    // do not matter, the instant does.
    const int64_t t0 = WallClockMs() + 1000;
    for (const char* node : kNodes) {
        Axoctl(std::string("send ") + node + " play-at " + std::to_string(t0) + " 1 " + Palette());
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    for (int64_t pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE("pass " + std::to_string(pass));
        const int64_t passStart = t0 + pass * kPassMs;
        std::this_thread::sleep_for(std::chrono::milliseconds(std::max<int64_t>(0, passStart + 500 - WallClockMs())));
        std::vector<double> starts;
        for (const char* node : kNodes) {
            const std::string status = Axoctl(std::string("status --json ") + node);
            const auto started = StatusNumber(status, "pass_started_ms");
            ASSERT_TRUE(started) << node << ": " << status << ReadWholeFile(PlayerFolder(1) / "player.log")
                                 << ReadWholeFile(PlayerFolder(2) / "player.log")
                                 << ReadWholeFile(PlayerFolder(3) / "player.log");
            EXPECT_EQ(StatusNumber(status, "timeline_t0_ms"), static_cast<double>(t0)) << status;
            EXPECT_NEAR(*started, static_cast<double>(passStart), 25) << node << ": " << status;
            starts.push_back(*started);
        }
        const auto [first, last] = std::minmax_element(starts.begin(), starts.end());
        EXPECT_LE(*last - *first, 25) << "the spread of the three screens' pass start";
    }
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);
    return RUN_ALL_TESTS();
}
