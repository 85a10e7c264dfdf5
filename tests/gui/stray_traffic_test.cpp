// What strangers on the show network send, against the whole player: half a
// frame that never completes, a flood of bad datagrams, and a log reader that
// goes away. Judged from the screen, the status reply and the logs.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

// The frame codec before X11's headers, which define None.
#include "support/frame_bytes.h"
#include "support/udp_peer.h"

#include "player_process_fixture.h"
#include "support/text_count.h"
#include "support/xvfb_environment.h"

namespace {

constexpr const char* kPlayer = "10.77.0.1";

class StrayTraffic : public PlayerProcess {
protected:
    // The player's network fault log of today, whole.
    std::string FaultLog() const
    {
        for (const auto& entry : std::filesystem::directory_iterator(m_dir.Path())) {
            if (entry.path().filename().string().rfind("AXO_ErrorTcpIp_", 0) == 0) {
                return ReadWholeFile(entry.path());
            }
        }
        return {};
    }

    bool PlaysRed() { return LitRed(WaitForPicture(m_frame, &LitRed, 5000)); }

    UdpPeer m_stranger{"10.77.0.2"};
};

TEST_F(StrayTraffic, HalfAFrameThatNeverCompletesDeafensNothing)
{
    const std::vector<uint8_t> stray = {'Q', 'Z', 'S', 0x00, 0x14, 104, 0, 0, 0}; // announces 5120 bytes
    ASSERT_TRUE(m_stranger.SendTo(kPlayer, kCommandPort, stray));
    ASSERT_TRUE(m_stranger.SendTo(kPlayer, kCommandPort, Frame(104, Clip("red.y4m"))));
    EXPECT_TRUE(PlaysRed()) << "the load after the stray header was swallowed\n" << Log();
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(Axoctl("status 10.77.0.1"), 0) << "no status answer";
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(1));
    EXPECT_NE(FaultLog().find("DataGram Frame Dropped, Abs Size 5120, Have 9"), std::string::npos) << FaultLog();
}

TEST_F(StrayTraffic, AFloodOfBadDatagramsFillsTheFaultLogButNotTheJournal)
{
    const std::vector<uint8_t> bad = {'X', 'Z', 'S', 12, 0, 104, 0, 0, 0, 'Q', 'Z', 'E'};
    for (int i = 0; i < 20000; ++i) {
        m_stranger.SendTo(kPlayer, kCommandPort, bad);
        if (i % 100 == 99) {
            X11Driver::Pause(3); // within what the socket's buffer and the log's writes keep up with
        }
    }
    ASSERT_TRUE(m_stranger.SendTo(kPlayer, kCommandPort, Frame(104, Clip("red.y4m"))));
    EXPECT_TRUE(PlaysRed()) << "the load after the flood did not play\n" << Log();
    const std::string status = StatusJson();
    const size_t faults = static_cast<size_t>(std::atol(status.substr(status.find("\"faults\":") + 9).c_str()));
    const std::string faultLog = FaultLog();
    // Every bad datagram that arrived has both its lines (a bad start, no
    // frame after it), and the log holds every fault the node counted.
    EXPECT_GT(faults, 2u * 10000) << status;
    EXPECT_EQ(Occurrences(faultLog, "All DataGram Header Bad 88, 90, 83"), faults / 2);
    EXPECT_EQ(Occurrences(faultLog, "NULL DataGram Buffer"), faults / 2);
    EXPECT_EQ(Occurrences(Log(), "framing faults"), 1u) << "the journal was flooded:\n" << Log().substr(0, 2000);
    EXPECT_EQ(Occurrences(Log(), "DataGram"), 0u) << "fault lines reached the journal";
}

// Standard error into a pipe whose reader has gone (an ended "| tee"): the
// player's next line would raise SIGPIPE. It plays on.
class BrokenPipe : public PlayerProcess {
protected:
    BrokenPipe() { m_startLater = true; }
};

TEST_F(BrokenPipe, APipeWithoutAReaderDoesNotEndThePlayer)
{
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    m_pid = fork();
    ASSERT_GE(m_pid, 0);
    if (m_pid == 0) {
        close(pipeFds[0]); // nobody will ever read
        dup2(pipeFds[1], STDOUT_FILENO);
        dup2(pipeFds[1], STDERR_FILENO);
        execl(AXO_PLAYER_BINARY, AXO_PLAYER_BINARY, "--unattended", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeFds[0]);
    close(pipeFds[1]);
    m_frame = m_x.WaitForWindow(kFrameTitle, 10000);
    ASSERT_NE(m_frame, 0u) << "the player ended before its window came up";
    X11Driver::Pause(3500); // past the announcement, which writes its lines
    UdpPeer server;
    ASSERT_TRUE(server.SendTo(kPlayer, kCommandPort, Frame(104, Clip("red.y4m"))));
    EXPECT_TRUE(LitRed(WaitForPicture(m_frame, &LitRed, 5000)));
    int status = 0;
    EXPECT_EQ(waitpid(m_pid, &status, WNOHANG), 0) << "the player ended, signal "
                                                   << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);
    return RUN_ALL_TESTS();
}
