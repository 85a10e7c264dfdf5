#pragma once
// Show nodes for benchmarks: each a player in a network namespace of its own
// (10.79.0.1N, cabled to the bridge br0 that the caller made at 10.79.0.1)
// with its own Xvfb and working folder. Run inside in_private_network.sh --bare.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "support/private_x_server.h"
#include "support/scoped_work_dir.h"

inline bool Run(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

inline std::string NodeAddress(int node)
{
    return "10.79.0.1" + std::to_string(node);
}

// One show node: its namespace, X server, working folder and player.
struct Node {
    std::string name;
    std::unique_ptr<PrivateXServer> screen;
    std::string display;
    std::unique_ptr<ScopedWorkDir> folder;
    pid_t player = -1;
};

inline bool StartNode(Node& node, int number, const std::string& player, const std::string& tag)
{
    node.name = "axo-" + tag + "-" + std::to_string(getpid()) + "-n" + std::to_string(number);
    const std::string near = "sk" + std::to_string(number);
    const std::string far = "nd" + std::to_string(number);
    if (!Run("ip netns add " + node.name) ||
        !Run("ip link add " + near + " type veth peer name " + far + " netns " + node.name) ||
        !Run("ip link set " + near + " master br0 && ip link set " + near + " up") ||
        !Run("ip netns exec " + node.name + " sh -c 'ip link set lo up && ip addr add " + NodeAddress(number) +
             "/24 dev " + far + " && ip link set " + far + " up'")) {
        return false;
    }
    node.screen = std::make_unique<PrivateXServer>();
    if (!node.screen->Start().empty()) {
        return false;
    }
    node.display = std::getenv("DISPLAY");
    node.folder = std::make_unique<ScopedWorkDir>();
    std::ofstream(node.folder->Path() / "AXO_NodeAddress.txt") << number << "\n";
    node.player = fork();
    if (node.player == 0) {
        if (chdir(node.folder->Path().c_str()) != 0) {
            _exit(127);
        }
        freopen("/dev/null", "w", stdout);
        freopen("/dev/null", "w", stderr);
        execlp("ip", "ip", "netns", "exec", node.name.c_str(), player.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return node.player > 0;
}

inline void StopNode(Node& node)
{
    if (node.player > 0) {
        kill(node.player, SIGTERM);
        waitpid(node.player, nullptr, 0);
    }
    node.screen.reset();
    if (!node.name.empty()) {
        Run("ip netns del " + node.name);
    }
}

