// "axoctl status" over a small show network: two players, each in a network
// namespace of its own cabled to a bridge, and one address where nothing
// listens. Built by the test inside its own bare namespace, removed after.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/show_network.h"
#include "support/xvfb_environment.h"

namespace {

TEST_F(ShowNetwork, StatusShowsARowPerNodeAndNoAnswerForADeadAddress)
{
    StartPlayerHost(1);
    StartPlayerHost(2);
    const std::string axoctl = AXOCTL_BINARY;
    // Both listening: each answers a status query.
    Finished both;
    for (int i = 0; i < 150; ++i) {
        both = Capture(axoctl + " status 10.79.0.11 10.79.0.12");
        if (both.status == 0 && both.out.find("10.79.0.12          2") != std::string::npos) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    ASSERT_EQ(both.status, 0) << both.out << "node 1:\n" << ReadWholeFile(PlayerFolder(1) / "player.log")
                              << "node 2:\n" << ReadWholeFile(PlayerFolder(2) / "player.log");

    const auto started = std::chrono::steady_clock::now();
    const Finished finished = Capture(axoctl + " status 10.79.0.11 10.79.0.12 10.79.0.13");
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(finished.status, 1) << finished.out;
    EXPECT_NE(finished.out.find("10.79.0.11          1 idle"), std::string::npos) << finished.out;
    EXPECT_NE(finished.out.find("10.79.0.12          2 idle"), std::string::npos) << finished.out;
    EXPECT_NE(finished.out.find("10.79.0.13       no answer"), std::string::npos) << finished.out;
    EXPECT_LT(took, std::chrono::seconds(2)) << "the dead address held axoctl up";

    const Finished json = Capture(axoctl + " status --json 10.79.0.12");
    EXPECT_EQ(json.status, 0);
    EXPECT_EQ(json.out.rfind("{\"node\":2,\"version\":\"1C\",", 0), 0u) << json.out;
}

TEST_F(ShowNetwork, AnnouncedNodesWatchAndCheckedSends)
{
    const std::string axoctl = AXOCTL_BINARY;
    const std::string state = "XDG_STATE_HOME=" + m_dir.Path().string() + " ";
    // A show server that hears the nodes announce themselves, and keeps them.
    StartShowServer();
    StartPlayerHost(1);
    StartPlayerHost(2);
    Finished announced;
    for (int i = 0; i < 150; ++i) { // a busy machine may take a while to start two players
        announced = Capture(state + axoctl + " status --announced");
        // Each node announces on its own time: wait for both, not just the later-started one.
        if (announced.status == 0 && announced.out.find("10.79.0.11") != std::string::npos &&
            announced.out.find("10.79.0.12") != std::string::npos) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    EXPECT_EQ(announced.status, 0) << announced.out << ReadWholeFile("serve.txt");
    EXPECT_NE(announced.out.find("10.79.0.11          1 idle"), std::string::npos) << announced.out;
    EXPECT_NE(announced.out.find("10.79.0.12          2 idle"), std::string::npos) << announced.out;

    // A command checked by a status query afterwards: a live node, a dead address.
    EXPECT_EQ(Capture(axoctl + " send 10.79.0.11 stop --check").status, 0);
    EXPECT_EQ(Capture(axoctl + " send 10.79.0.13 stop --check 2>&1").status, 1);

    // watch redraws until it is told to stop.
    const Finished watched = Capture("timeout --preserve-status -s INT 2.5 " + axoctl + " watch 10.79.0.11");
    EXPECT_EQ(watched.status, 0);
    size_t tables = 0;
    for (size_t at = watched.out.find("HOST "); at != std::string::npos; at = watched.out.find("HOST ", at + 1)) {
        ++tables;
    }
    EXPECT_GE(tables, 2u) << watched.out;
    EXPECT_NE(watched.out.find("10.79.0.11          1"), std::string::npos);
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);
    return RUN_ALL_TESTS();
}
