// --accept-from on a small show network: the player takes commands and
// status queries only from the senders it is told to take; the others are
// dropped, counted in the status reply and reported on standard error. Each
// sender is a host (network namespace) of its own.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "support/show_network.h"
#include "support/status_fields.h"
#include "support/text_count.h"
#include "support/xvfb_environment.h"

namespace {

const std::string kPlayer = "10.79.0.11";

std::string RedClip()
{
    const char* clips = std::getenv("AXO_TEST_CLIPS");
    return std::string(clips != nullptr ? clips : ".") + "/red.y4m";
}

// axoctl run on HOST (a namespace; empty: the test's own, the bridge at 10.79.0.1).
Finished Axoctl(const std::string& host, const std::string& arguments)
{
    const std::string prefix = host.empty() ? "" : "ip netns exec " + host + " ";
    return Capture(prefix + AXOCTL_BINARY + " " + arguments + " 2>&1");
}

// The player's status as HOST sees it: the JSON line, empty without an answer.
std::string StatusFrom(const std::string& host)
{
    const Finished status = Axoctl(host, "status --json " + kPlayer);
    return status.status == 0 ? status.out : std::string();
}

std::string WaitForStatusFrom(const std::string& host, const std::string& wanted)
{
    std::string status;
    for (int i = 0; i < 150; ++i) { // a busy machine may take a while to start the player
        status = StatusFrom(host);
        if (!status.empty() && status.find(wanted) != std::string::npos) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return status;
}

class AcceptFrom : public ShowNetwork {
protected:
    // The stranger sends a status query, a snapshot query and five stops; none may be taken.
    void StrangerIsRefused(const std::string& stranger, const std::string& trusted)
    {
        EXPECT_EQ(Axoctl(stranger, "status " + kPlayer).status, 1) << "the stranger's query was answered";
        EXPECT_EQ(Axoctl(stranger, "snapshot " + kPlayer + " -o " + (m_dir.Path() / "stranger.jpg").string()).status, 1)
            << "the stranger got a picture of the screen";
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(Axoctl(stranger, "send " + kPlayer + " stop").status, 0);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const std::string status = StatusFrom(trusted);
        EXPECT_NE(status.find("\"state\":\"playing\""), std::string::npos) << "a refused stop was carried out: "
                                                                          << status;
        EXPECT_EQ(StatusCounter(status, "commands"), 1) << status;
        EXPECT_EQ(StatusCounter(status, "refused"), 8) << status; // status, snapshot (and its status), five stops
        const std::string log = ReadWholeFile(PlayerFolder(1) / "player.log");
        // The first refusal is reported at once, the rest wait for the next minute.
        EXPECT_EQ(Occurrences(log, "refused 1 datagram(s) from senders that --accept-from does not take since "), 1u)
            << log;
        EXPECT_EQ(Occurrences(log, ", the last from 10.79.0.22"), 1u)
            << log;
        EXPECT_EQ(Occurrences(log, "refused "), 1u) << log;
    }
};

TEST_F(AcceptFrom, APrefixTakesItsHostsAndRefusesTheRest)
{
    const std::string trusted = AddHost("a", "10.79.0.21");
    const std::string stranger = AddHost("b", "10.79.0.22");
    ASSERT_FALSE(trusted.empty());
    ASSERT_FALSE(stranger.empty());
    StartPlayerHost(1, {"--accept-from", "10.79.0.20/31"});
    ASSERT_FALSE(WaitForStatusFrom(trusted, "\"node\":1").empty())
        << ReadWholeFile(PlayerFolder(1) / "player.log");

    ASSERT_EQ(Axoctl(trusted, "send " + kPlayer + " load " + RedClip()).status, 0);
    const std::string playing = WaitForStatusFrom(trusted, "\"state\":\"playing\"");
    ASSERT_NE(playing.find("\"state\":\"playing\""), std::string::npos) << playing;
    EXPECT_EQ(StatusCounter(playing, "refused"), 0) << playing;

    StrangerIsRefused(stranger, trusted);
    EXPECT_NE(ReadWholeFile(PlayerFolder(1) / "player.log").find("taking commands only from 10.79.0.20/31"),
              std::string::npos);
}

TEST_F(AcceptFrom, ServerTakesOnlyTheHostThatAnsweredTheAnnouncement)
{
    // The show server is the test itself (10.79.0.1): it answers announcements.
    StartShowServer();
    const std::string stranger = AddHost("b", "10.79.0.22");
    ASSERT_FALSE(stranger.empty());
    StartPlayerHost(1, {"--accept-from=server"});
    const std::string status = WaitForStatusFrom("", "\"server\":\"10.79.0.1\"");
    ASSERT_NE(status.find("\"server\":\"10.79.0.1\""), std::string::npos)
        << status << ReadWholeFile(PlayerFolder(1) / "player.log") << ReadWholeFile("serve.txt");

    ASSERT_EQ(Axoctl("", "send " + kPlayer + " load " + RedClip()).status, 0);
    const std::string playing = WaitForStatusFrom("", "\"state\":\"playing\"");
    ASSERT_NE(playing.find("\"state\":\"playing\""), std::string::npos) << playing;

    StrangerIsRefused(stranger, "");
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);
    return RUN_ALL_TESTS();
}
