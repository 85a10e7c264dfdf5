#pragma once
// A small show network for process tests, built inside the test's own bare
// network namespace: a bridge br0 (10.79.0.1, the test itself), player hosts
// at 10.79.0.1N and other hosts, each a named namespace cabled to the bridge
// by a veth pair. Everything is removed when the test ends.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/scoped_work_dir.h"
#include "support/status_fields.h"

inline bool RunShell(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

struct Finished {
    int status = -1;
    std::string out;
};

inline Finished Capture(const std::string& command)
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

    // A host named by TAG with ADDRESS (10.79.0.x/24) on the bridge; returns
    // its namespace's name, empty when it could not be made.
    std::string AddHost(const std::string& tag, const std::string& address)
    {
        const std::string host = "axo-" + std::to_string(getpid()) + "-" + tag;
        const std::string near = "b" + tag;
        const std::string far = "h" + tag;
        if (!RunShell("ip netns add " + host)) {
            return {};
        }
        m_hosts.push_back(host);
        if (!(RunShell("ip link add " + near + " type veth peer name " + far + " netns " + host) &&
              RunShell("ip link set " + near + " master br0 && ip link set " + near + " up") &&
              RunShell("ip netns exec " + host + " sh -c 'ip link set lo up && ip addr add " + address +
                       "/24 dev " + far + " && ip link set " + far + " up'"))) {
            return {};
        }
        return host;
    }

    // A player host n at 10.79.0.1n with node address n; its output goes to
    // nodeN/player.log in the test's folder.
    // environment: "NAME=VALUE" entries for the player alone (libfaketime's, say).
    void StartPlayerHost(int n, const std::vector<std::string>& options = {},
                         const std::vector<std::string>& environment = {})
    {
        const std::string host = AddHost("p" + std::to_string(n), "10.79.0.1" + std::to_string(n));
        ASSERT_FALSE(host.empty());
        const std::filesystem::path folder = PlayerFolder(n);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            std::filesystem::create_directories(folder);
            freopen((folder / "player.log").c_str(), "w", stdout);
            dup2(STDOUT_FILENO, STDERR_FILENO);
            for (const auto& entry : environment) {
                putenv(const_cast<char*>(entry.c_str())); // the child's own copy of the vector stays
            }
            const std::string node = std::to_string(n);
            std::vector<const char*> argv = {"ip", "netns", "exec", host.c_str(), AXO_PLAYER_BINARY, "--unattended",
                                             "--work-dir", folder.c_str(), "--node", node.c_str()};
            for (const auto& option : options) {
                argv.push_back(option.c_str());
            }
            argv.push_back(nullptr);
            execvp("ip", const_cast<char* const*>(argv.data()));
            _exit(127);
        }
        m_players.push_back(pid);
    }

    // Player n's start-up ends with its announcement, which holds its GUI
    // thread (and the commands) for a few seconds: through it once it has
    // announced and its status is fresh again after.
    bool ThroughItsStartUp(int n)
    {
        const std::string status = std::string(AXOCTL_BINARY) + " status --json 10.79.0.1" + std::to_string(n);
        const auto start = std::chrono::steady_clock::now();
        std::optional<std::chrono::steady_clock::time_point> announced;
        bool held = false;
        while (std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
            if (!announced && ReadWholeFile(PlayerFolder(n) / "player.log").find("announced node") != std::string::npos) {
                announced = std::chrono::steady_clock::now();
            }
            const auto age = StatusNumber(Capture(status + " 2>/dev/null").out, "status_age_ms");
            held = held || (age && *age >= 1000);
            const bool fresh = age && *age >= 0 && *age < 300;
            if (announced && fresh && (held || std::chrono::steady_clock::now() - *announced > std::chrono::seconds(4))) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    // "axoctl serve" on the bridge (10.79.0.1) for two minutes, its output in
    // serve.txt, its list of announced nodes under the test's folder; back
    // once it listens. Ended with the test.
    void StartShowServer()
    {
        const pid_t serve = fork();
        ASSERT_GE(serve, 0);
        if (serve == 0) {
            freopen("serve.txt", "w", stdout);
            setenv("XDG_STATE_HOME", m_dir.Path().c_str(), 1);
            execl(AXOCTL_BINARY, AXOCTL_BINARY, "serve", "--seconds", "120", static_cast<char*>(nullptr));
            _exit(127);
        }
        m_players.push_back(serve);
        for (int i = 0; i < 100 && ReadWholeFile("serve.txt").find("listening") == std::string::npos; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    std::filesystem::path PlayerFolder(int n) const { return m_dir.Path() / ("node" + std::to_string(n)); }

    ScopedWorkDir m_dir;
    std::vector<std::string> m_hosts;
    std::vector<pid_t> m_players; // players and other helpers, ended with the test
};
