// "axoctl status" over a small show network: two players, each in a network
// namespace of its own cabled to a bridge, and one address where nothing
// listens. Built by the test inside its own bare namespace, removed after.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/scoped_work_dir.h"
#include "support/xvfb_environment.h"

namespace {

bool RunShell(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

struct Finished {
    int status = -1;
    std::string out;
};

Finished Capture(const std::string& command)
{
    Finished finished;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return finished;
    }
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        finished.out += buffer;
    }
    const int status = pclose(pipe);
    finished.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return finished;
}

class ShowNetwork : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(RunShell("ip link add br0 type bridge && ip addr add 10.79.0.1/24 dev br0 && ip link set br0 up"));
    }
    void TearDown() override
    {
        for (const pid_t pid : m_players) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        for (const auto& host : m_hosts) {
            RunShell("ip netns del " + host);
        }
        RunShell("ip link del br0");
    }

    // A player host n at 10.79.0.1n with node address n.
    void StartPlayerHost(int n)
    {
        const std::string host = "axo-status-" + std::to_string(getpid()) + "-" + std::to_string(n);
        const std::string near = "st" + std::to_string(n);
        const std::string far = "pl" + std::to_string(n);
        ASSERT_TRUE(RunShell("ip netns add " + host));
        m_hosts.push_back(host);
        ASSERT_TRUE(RunShell("ip link add " + near + " type veth peer name " + far + " netns " + host) &&
                    RunShell("ip link set " + near + " master br0 && ip link set " + near + " up") &&
                    RunShell("ip netns exec " + host + " sh -c 'ip link set lo up && ip addr add 10.79.0.1" +
                             std::to_string(n) + "/24 dev " + far + " && ip link set " + far + " up'"));
        const std::filesystem::path folder = m_dir.Path() / ("node" + std::to_string(n));
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            std::filesystem::create_directories(folder);
            freopen((folder / "player.log").c_str(), "w", stdout);
            dup2(STDOUT_FILENO, STDERR_FILENO);
            const std::string node = std::to_string(n);
            execlp("ip", "ip", "netns", "exec", host.c_str(), AXO_PLAYER_BINARY, "--unattended", "--work-dir",
                   folder.c_str(), "--node", node.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        m_players.push_back(pid);
    }

    ScopedWorkDir m_dir;
    std::vector<std::string> m_hosts;
    std::vector<pid_t> m_players;
};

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
    ASSERT_EQ(both.status, 0) << both.out << "node 1:\n" << ReadWholeFile(m_dir.Path() / "node1" / "player.log")
                              << "node 2:\n" << ReadWholeFile(m_dir.Path() / "node2" / "player.log");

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
    const pid_t serve = fork();
    ASSERT_GE(serve, 0);
    if (serve == 0) {
        freopen("serve.txt", "w", stdout);
        setenv("XDG_STATE_HOME", m_dir.Path().c_str(), 1);
        execl(AXOCTL_BINARY, AXOCTL_BINARY, "serve", "--seconds", "120", static_cast<char*>(nullptr));
        _exit(127);
    }
    m_players.push_back(serve); // ended with the players
    for (int i = 0; i < 100 && ReadWholeFile("serve.txt").find("listening") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    StartPlayerHost(1);
    StartPlayerHost(2);
    Finished announced;
    for (int i = 0; i < 150; ++i) { // a busy machine may take a while to start two players
        announced = Capture(state + axoctl + " status --announced");
        if (announced.status == 0 && announced.out.find("10.79.0.12") != std::string::npos) {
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
