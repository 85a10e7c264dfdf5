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
#include <vector>

#include "support/private_x_server.h"
#include "support/frame_bytes.h"
#include "support/scoped_work_dir.h"
#include "support/udp_peer.h"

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

// The player is started with `arguments` (none: as a show node is) and
// `environment` ("NAME=VALUE" entries, libfaketime's say) of its own.
inline bool StartPlayer(Node& node, const std::string& player, const std::vector<std::string>& arguments = {},
                        const std::vector<std::string>& environment = {})
{
    node.player = fork();
    if (node.player == 0) {
        for (const auto& entry : environment) {
            putenv(const_cast<char*>(entry.c_str())); // the child's own copy
        }
        if (chdir(node.folder->Path().c_str()) != 0) {
            _exit(127);
        }
        freopen("/dev/null", "w", stdout);
        freopen("/dev/null", "w", stderr);
        std::vector<const char*> argv = {"ip", "netns", "exec", node.name.c_str(), player.c_str()};
        for (const auto& argument : arguments) {
            argv.push_back(argument.c_str());
        }
        argv.push_back(nullptr);
        execvp("ip", const_cast<char* const*>(argv.data()));
        _exit(127);
    }
    return node.player > 0;
}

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
    return StartPlayer(node, player);
}

// Ends the node's player (SIGTERM, or SIGKILL: a crash, a power blip).
inline void StopPlayer(Node& node, int signal = SIGTERM)
{
    if (node.player > 0) {
        kill(node.player, signal);
        waitpid(node.player, nullptr, 0);
        node.player = -1;
    }
}

inline void StopNode(Node& node)
{
    StopPlayer(node);
    node.screen.reset();
    if (!node.name.empty()) {
        Run("ip netns del " + node.name);
    }
}


// A show network of `count` nodes (10.79.0.11 ...) on a bridge at
// 10.79.0.1, where the benchmark is the show server; all of it is removed
// when it ends.
class ShowNodes {
public:
    ShowNodes(int count, const std::string& player, const std::string& tag) : m_nodes(static_cast<size_t>(count))
    {
        m_bridge = Run("ip link add br0 type bridge && ip addr add 10.79.0.1/24 dev br0 && ip link set br0 up");
        m_started = m_bridge;
        for (int n = 0; n < count && m_started; ++n) {
            m_started = StartNode(m_nodes[static_cast<size_t>(n)], n + 1, player, tag);
        }
        if (m_started) {
            m_server = std::make_unique<UdpPeer>("10.79.0.1");
        }
    }
    ~ShowNodes()
    {
        for (auto& node : m_nodes) {
            StopNode(node);
        }
        if (m_bridge) {
            Run("ip link del br0");
        }
    }
    ShowNodes(const ShowNodes&) = delete;
    ShowNodes& operator=(const ShowNodes&) = delete;

    // False when the network or a node could not be made (say why: run
    // inside in_private_network.sh --bare).
    bool Started() const { return m_started; }
    std::vector<Node>& Nodes() { return m_nodes; }

    // A frame to node n (1..), and the same to every node, back to back.
    void Send(int n, uint16_t code, const std::string& payload)
    {
        m_server->SendTo(NodeAddress(n).c_str(), 4311, Frame(code, payload));
    }
    void SendAll(uint16_t code, const std::string& payload)
    {
        const std::vector<uint8_t> frame = Frame(code, payload);
        for (size_t n = 0; n < m_nodes.size(); ++n) {
            m_server->SendTo(NodeAddress(static_cast<int>(n) + 1).c_str(), 4311, frame);
        }
    }

private:
    std::vector<Node> m_nodes;
    bool m_bridge = false;
    bool m_started = false;
    std::unique_ptr<UdpPeer> m_server;
};
