#pragma once
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/scoped_work_dir.h"

// A small show network built by a test inside its own (bare) namespace: the
// player host is the test's namespace, with a bridge br0 (10.79.0.1/24) as
// its network adapter; each server host is a network namespace of its own,
// cabled to the bridge by a veth pair, at 10.79.0.1N. Everything is removed
// when the object goes, and the player side at the latest with the test's
// namespace.
class TestNetwork {
public:
    ~TestNetwork()
    {
        for (size_t n = 1; n <= m_hosts.size(); ++n) {
            Run("ip link del pl" + std::to_string(n));
        }
        for (const auto& host : m_hosts) {
            Run("ip netns del " + host);
        }
        Run("ip link del br0");
        Run("ip link del nic0");
    }

    static bool Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

    // An adapter that is up but has no IPv4 address (a veth pair: two of them).
    bool AddAdapterWithoutAddress() { return Run("ip link add nic1 type veth peer name nic0 && ip link set nic0 up && ip link set nic1 up"); }

    bool AddPlayerAdapter()
    {
        return Run("ip link add br0 type bridge && ip addr add 10.79.0.1/24 dev br0 && ip link set br0 up");
    }

    // Adds server host number n (1..9) on the bridge; returns its address.
    std::string AddServerHost(int n)
    {
        const std::string host = "axo-test-" + std::to_string(getpid()) + "-srv" + std::to_string(n);
        const std::string near = "pl" + std::to_string(n);
        const std::string far = "sv" + std::to_string(n);
        const std::string address = "10.79.0.1" + std::to_string(n);
        if (!Run("ip netns add " + host)) {
            return {};
        }
        m_hosts.push_back(host);
        const bool ok = Run("ip link add " + near + " type veth peer name " + far + " netns " + host) &&
                        Run("ip link set " + near + " master br0 && ip link set " + near + " up") &&
                        Run("ip netns exec " + host + " sh -c 'ip link set lo up && ip addr add " + address +
                            "/24 dev " + far + " && ip link set " + far + " up'");
        return ok ? address : std::string();
    }

    // Starts "axoctl serve ARGS" on server host n in the background; its
    // output goes to a file in the working directory.
    bool StartServer(int n, const std::string& arguments)
    {
        const std::string host = "axo-test-" + std::to_string(getpid()) + "-srv" + std::to_string(n);
        const std::string out = ServerOutput(n);
        if (!Run("ip netns exec " + host + " " + std::string(AXOCTL_BINARY) + " serve " + arguments + " > " + out +
                 " 2>&1 &")) {
            return false;
        }
        return WaitFor(n, "listening", 5000);
    }

    static std::string ServerOutput(int n) { return "server" + std::to_string(n) + ".txt"; }

    // Waits until server n has printed the text.
    static bool WaitFor(int n, const std::string& text, int timeoutMs)
    {
        for (int waited = 0; waited < timeoutMs; waited += 20) {
            if (ReadWholeFile(ServerOutput(n)).find(text) != std::string::npos) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

private:
    std::vector<std::string> m_hosts;
};
