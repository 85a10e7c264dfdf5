// The status query against the real player: a show server's address in the
// test's namespace asks (112) and reads the reply (113).
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "net/command_frame.h"
#include "support/frame_bytes.h"
#include "support/player_process.h"
#include "support/scoped_work_dir.h"
#include "support/udp_peer.h"
#include "support/udp_ports.h"
#include "support/xvfb_environment.h"
#include "tools/axoctl/status_fields.h"
#include "util/json_bytes.h"

namespace {

// Each field as its text: a text as its bytes, anything else as JSON writes it.
using Reply = std::map<std::string, std::string>;

std::optional<Reply> ReadAsTexts(const std::string& text)
{
    const auto reply = ReadStatusReply(text);
    if (!reply) {
        return std::nullopt;
    }
    Reply fields;
    for (const auto& [name, value] : reply->items()) {
        fields[name] = value.is_string() ? UnicodeAsBytes(value.get<std::string>()) : value.dump();
    }
    return fields;
}

std::string Clip(const char* name)
{
    const char* dir = std::getenv("AXO_TEST_CLIPS");
    return std::string(dir != nullptr ? dir : ".") + "/" + name;
}

class StatusQuery : public ::testing::Test {
protected:
    void Start(const std::string& nodeFile, std::vector<std::string> arguments = {})
    {
        std::ofstream(m_dir.Path() / "AXO_NodeAddress.txt") << nodeFile;
        m_pid = StartPlayerProcess(arguments);
        ASSERT_GE(m_pid, 0);
        for (int waited = 0; waited < 10000 && !UdpPortBound(4311); waited += 20) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_TRUE(UdpPortBound(4311)) << ReadWholeFile(m_dir.Path() / "player.log");
        std::this_thread::sleep_for(std::chrono::milliseconds(3500)); // past the announcement's window
    }
    void TearDown() override
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            int status = 0;
            waitpid(m_pid, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the player did not end cleanly";
        }
    }

    void Send(uint16_t code, const std::string& payload = "")
    {
        ASSERT_TRUE(m_server.SendTo("10.77.0.1", 4311, Frame(code, payload)));
    }

    // Asks once and reads the reply; none when nothing came within 500 ms.
    std::optional<Reply> Query()
    {
        if (!m_server.SendTo("10.77.0.1", 4311, Frame(112, ""))) {
            return std::nullopt;
        }
        return Receive(500);
    }
    std::optional<Reply> Receive(int timeoutMs)
    {
        for (;;) {
            const auto datagram = m_server.Receive(timeoutMs);
            if (!datagram) {
                return std::nullopt;
            }
            const std::span<const uint8_t> bytes(datagram->bytes);
            const FrameCheck check = ExamineFrame(bytes);
            if (check.status != FrameStatus::Ok || check.command != 113) {
                continue;
            }
            EXPECT_EQ(datagram->sender, "10.77.0.1");
            EXPECT_EQ(datagram->senderPort, 4311) << "the reply comes from the command port";
            const auto payload = FramePayload(bytes, check);
            return ReadAsTexts(std::string(payload.begin(), payload.end()));
        }
    }
    // Queries until the reply's field has the value, for a few seconds.
    std::optional<Reply> QueryUntil(const char* field, const std::string& value)
    {
        std::optional<Reply> reply;
        for (int i = 0; i < 50; ++i) {
            reply = Query();
            if (reply && (*reply)[field] == value) {
                return reply;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return reply;
    }

    ScopedWorkDir m_dir;
    UdpPeer m_server{"10.77.0.2"};
    pid_t m_pid = -1;
};

TEST_F(StatusQuery, EveryFieldIsThereAfterTheStart)
{
    Start("3\n");
    const auto reply = Query();
    ASSERT_TRUE(reply.has_value()) << "no reply";
    for (const char* field : {"node", "version", "state", "movie", "position_ms", "length_ms", "show_time",
                              "cue_ready", "cue_movie", "cue_failed", "muted", "volume", "fullscreen", "server", "listening",
                              "uptime_s", "commands", "faults", "refused", "dropped", "last_command_ago_ms",
                              "delay_pending_ms", "status_age_ms", "sound_level_db", "sound_output", "sound_delay_ms",
                              "sound_track", "timeline_t0_ms", "pass_started_ms", "timeline_error_ms",
                              "frame_period_ms", "clock_synchronized", "clock_error_ms", "now_ms"}) {
        EXPECT_EQ(reply->count(field), 1u) << field;
    }
    // The node's clock when it replied: this machine's, as the test reads it around the query.
    const long long nodeNow = std::atoll(reply->at("now_ms").c_str());
    const long long here = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
    EXPECT_LE(nodeNow, here);
    EXPECT_GT(nodeNow, here - 2000);
    EXPECT_TRUE(reply->at("clock_synchronized") == "true" || reply->at("clock_synchronized") == "false");
    // The GUI thread publishes ten times a second while it runs.
    const long long age = std::atoll(reply->at("status_age_ms").c_str());
    EXPECT_GE(age, 0);
    EXPECT_LT(age, 1000) << "the GUI thread runs: its status is fresh";
    EXPECT_EQ(reply->at("node"), "3");
    EXPECT_EQ(reply->at("version"), "1C");
    EXPECT_EQ(reply->at("state"), "idle");
    EXPECT_EQ(reply->at("movie"), "");
    EXPECT_EQ(reply->at("listening"), "10.77.0.1:4311");
    EXPECT_EQ(reply->at("commands"), "0");
    EXPECT_EQ(reply->at("last_command_ago_ms"), "-1");
    EXPECT_EQ(reply->at("delay_pending_ms"), "-1");
    EXPECT_EQ(reply->at("dropped"), "0");
    EXPECT_EQ(reply->at("fullscreen"), "false");
}

// A GUI thread that hangs (the test-only switch: for 4 s, 5 s after the
// start) leaves the listener answering from the last status it published:
// its age says so, and comes back to fresh once the thread runs again.
TEST_F(StatusQuery, ANodeWhoseGuiThreadHangsSaysHowOldItsStatusIs)
{
    setenv("AXO_TEST_HANG_GUI_AFTER_MS", "5000", 1);
    setenv("AXO_TEST_HANG_GUI_FOR_MS", "4000", 1);
    Start("3\n");
    unsetenv("AXO_TEST_HANG_GUI_AFTER_MS");
    unsetenv("AXO_TEST_HANG_GUI_FOR_MS");
    const auto ageOf = [&] {
        const auto reply = Query();
        return reply && reply->count("status_age_ms") != 0 ? std::atoll(reply->at("status_age_ms").c_str()) : -1LL;
    };
    // Asked every 200 ms: the age passes 2 s while the thread hangs...
    long long oldest = -1;
    for (const auto start = std::chrono::steady_clock::now();
         oldest <= 2000 && std::chrono::steady_clock::now() - start < std::chrono::seconds(8);
         std::this_thread::sleep_for(std::chrono::milliseconds(200))) {
        oldest = std::max(oldest, ageOf());
    }
    EXPECT_GT(oldest, 2000) << "the listener stopped answering, or the age did not grow";
    // ... and is fresh again once it runs.
    long long age = -1;
    for (const auto start = std::chrono::steady_clock::now();
         (age < 0 || age >= 1000) && std::chrono::steady_clock::now() - start < std::chrono::seconds(6);
         std::this_thread::sleep_for(std::chrono::milliseconds(200))) {
        age = ageOf();
    }
    EXPECT_GE(age, 0);
    EXPECT_LT(age, 1000) << "the status did not come back fresh";
}

TEST_F(StatusQuery, FollowsACueThroughItsCommands)
{
    Start("3\n");
    Send(104, Clip("red.y4m"));
    auto reply = QueryUntil("state", "playing");
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->at("movie"), Clip("red.y4m"));
    const long first = std::atol(reply->at("position_ms").c_str());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    reply = Query();
    ASSERT_TRUE(reply.has_value());
    EXPECT_GT(std::atol(reply->at("position_ms").c_str()), first) << "the position does not advance";
    EXPECT_EQ(reply->at("length_ms"), "20000");

    Send(109, "7,1," + Clip("blue.y4m"));
    reply = QueryUntil("cue_ready", "true");
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->at("cue_movie"), Clip("blue.y4m"));
    EXPECT_EQ(reply->at("show_time"), "7");
    EXPECT_EQ(reply->at("movie"), Clip("red.y4m")) << "the movie on screen is still the old one";

    Send(110, "7");
    reply = QueryUntil("movie", Clip("blue.y4m"));
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->at("state"), "playing");
    EXPECT_EQ(reply->at("cue_ready"), "false");
    EXPECT_EQ(reply->at("commands"), "3");

    Send(107);
    reply = QueryUntil("state", "stopped");
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->at("state"), "stopped");
}

TEST_F(StatusQuery, ABadNodeFileReadsAsNodeZero)
{
    Start("eleven\n", {"--unattended"});
    const auto reply = Query();
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->at("node"), "0");
}

TEST_F(StatusQuery, AFloodOfQueriesIsCappedAndDelaysNoCommand)
{
    Start("3\n");
    UdpPeer flooder("10.77.0.2");
    const std::vector<uint8_t> query = Frame(112, "");
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < 10000; ++i) {
        flooder.SendTo("10.77.0.1", 4311, query);
        if (i == 3000) {
            Send(104, Clip("red.y4m"));
            Send(109, "5,1," + Clip("blue.y4m"));
        }
        if (i == 6000) {
            Send(110, "5");
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    int replies = 0;
    while (flooder.Receive(300).has_value()) {
        ++replies;
    }
    EXPECT_GT(replies, 0);
    EXPECT_LE(replies, 50 * (static_cast<int>(seconds) + 2)) << "over " << seconds << " s";
    // Both cues were carried out, in order: the blue cue ends up on screen.
    const auto reply = QueryUntil("movie", Clip("blue.y4m"));
    ASSERT_TRUE(reply.has_value()) << "the player stopped answering";
    EXPECT_EQ(reply->at("movie"), Clip("blue.y4m"));
    EXPECT_EQ(reply->at("state"), "playing");
    EXPECT_EQ(reply->at("commands"), "3");
}

// During a delayed start the commands that arrive wait; a flood of them
// stops at kMostWaitingCommands, the rest is dropped and counted, and the
// show goes on once the delay is over.
TEST_F(StatusQuery, WhatWaitsDuringADelayIsBoundedAndTheTimeLeftIsShown)
{
    Start("3\n");
    Send(111, "3000,1," + Clip("red.y4m"));
    auto reply = QueryUntil("state", "loaded");
    ASSERT_TRUE(reply.has_value());
    const long left = std::atol(reply->at("delay_pending_ms").c_str());
    EXPECT_GT(left, 1000);
    EXPECT_LE(left, 3000);
    UdpPeer flooder("10.77.0.2");
    const std::vector<uint8_t> stop = Frame(107, "");
    for (int i = 0; i < 12000; ++i) {
        flooder.SendTo("10.77.0.1", 4311, stop);
        if (i % 500 == 499) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5)); // the socket's buffer keeps up
        }
    }
    reply = Query();
    ASSERT_TRUE(reply.has_value()) << "the player stopped answering";
    const long arrived = std::atol(reply->at("commands").c_str()) - 1; // less the 111
    EXPECT_GT(arrived, 10000);
    EXPECT_EQ(std::atol(reply->at("dropped").c_str()), arrived - 10000) << "arrived " << arrived;
    // The delay ends, what waited runs (ten thousand stops), and a load plays.
    reply = QueryUntil("delay_pending_ms", "-1");
    ASSERT_TRUE(reply.has_value());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Send(104, Clip("blue.y4m"));
    reply = QueryUntil("movie", Clip("blue.y4m"));
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->at("state"), "playing");
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);
    return RUN_ALL_TESTS();
}
