// A show PC whose network comes up after the player: started in a namespace
// with loopback only, the player then gets an adapter with an address, and
// must move its listener there and announce itself from it within 3 s.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "support/player_process.h"
#include "support/scoped_work_dir.h"
#include "support/udp_peer.h"
#include "support/xvfb_environment.h"

namespace {

bool RunShell(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

class LateNetwork : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
        RunShell("ip link del late1");
    }

    std::string Log() { return ReadWholeFile(m_dir.Path() / "player.log"); }

    bool WaitForLog(const std::string& text, int timeoutMs)
    {
        for (int waited = 0; waited < timeoutMs; waited += 20) {
            if (Log().find(text) != std::string::npos) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    ScopedWorkDir m_dir;
    pid_t m_pid = -1;
};

TEST_F(LateNetwork, AnAdapterThatComesUpLaterIsListenedOnAndAnnouncedFrom)
{
    UdpPeer server("0.0.0.0", 4357); // hears the node's broadcast
    m_pid = StartPlayerProcess({"--unattended", "--node", "5"});
    ASSERT_GE(m_pid, 0);
    ASSERT_TRUE(WaitForLog("looking again every 2 s", 15000)) << Log();
    EXPECT_NE(Log().find("No NIC Adapter Found"), std::string::npos) << Log();

    while (server.Receive(100).has_value()) {
        // the start-up's announcement over loopback: not the one looked for
    }
    // The addressed end comes first in index order (a veth's peer is made
    // first), as the network card of a show PC would be.
    ASSERT_TRUE(RunShell("ip link add late1 type veth peer name late0 && ip addr add 10.81.0.1/24 dev late0 && "
                    "ip link set late0 up && ip link set late1 up"));
    const auto added = std::chrono::steady_clock::now();
    const auto hello = server.Receive(5000);
    const auto took = std::chrono::steady_clock::now() - added;
    ASSERT_TRUE(hello.has_value()) << "no announcement after the network came up\n" << Log();
    EXPECT_EQ(hello->sender, "10.81.0.1");
    EXPECT_EQ(std::string(hello->bytes.begin() + 9, hello->bytes.end() - 3), ">5");
    EXPECT_LT(took, std::chrono::seconds(3)) << "announced only after " << std::chrono::duration<double>(took).count() << " s";
    EXPECT_TRUE(WaitForLog("listening for commands on 10.81.0.1 port 4311", 2000)) << Log();
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);
    return RUN_ALL_TESTS();
}
