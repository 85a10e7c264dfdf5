// What `axoctl dashboard` costs the control room's machine: its CPU and
// memory while it watches a show with its page open in a browser (headless
// Chromium, refreshing as an operator's would), for either
//   players   10 real players, each in a namespace and on an X server of its
//             own, looping a clip (so the pictures change), or
//   stand-ins 64 stand-in nodes answering status and snapshot queries.
// Also says how many nodes the page showed as answering at the end.
//
// usage: dashboard_load_bench players|stand-ins PLAYER CLIP SECONDS
//        (inside tests/support/in_private_network.sh --bare)
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "show_nodes.h"
#include "support/scoped_work_dir.h"

namespace {

constexpr const char* kListen = "127.0.0.1:8049";
constexpr int kPlayers = 10;
constexpr int kStandIns = 64;
constexpr const char* kStandInHost = "axo-dash-stand-ins";

// A /proc/PID/status field in kB ("VmRSS", "VmHWM").
long StatusKb(pid_t pid, const std::string& field)
{
    const std::string status = ReadWholeFile("/proc/" + std::to_string(pid) + "/status");
    const size_t at = status.find(field + ":");
    return at == std::string::npos ? -1 : std::atol(status.c_str() + at + field.size() + 1);
}

size_t Count(const std::string& text, const std::string& what)
{
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) {
        ++count;
    }
    return count;
}

// 64 addresses (10.79.0.100 ...) in one namespace cabled to the bridge, all
// answered by one stand-in process; the hosts to watch.
std::vector<std::string> StartStandIns(const std::string& folder, std::vector<pid_t>& helpers)
{
    std::vector<std::string> hosts;
    if (!Run(std::string("ip netns add ") + kStandInHost) ||
        !Run(std::string("ip link add hsd type veth peer name hsn netns ") + kStandInHost) ||
        !Run("ip link set hsd master br0 && ip link set hsd up") ||
        !Run(std::string("ip netns exec ") + kStandInHost + " sh -c 'ip link set lo up && ip link set hsn up'")) {
        return hosts;
    }
    std::string addresses;
    for (int i = 0; i < kStandIns; ++i) {
        const std::string address = "10.79.0." + std::to_string(100 + i);
        if (!Run(std::string("ip netns exec ") + kStandInHost + " ip addr add " + address + "/24 dev hsn")) {
            return {};
        }
        addresses += (i > 0 ? "," : "") + address;
        hosts.push_back(address);
    }
    const std::string jpeg = folder + "/blue.jpg";
    if (!Run("ffmpeg -loglevel error -y -f lavfi -i color=blue:s=320x180 -frames:v 1 " + jpeg)) {
        return {};
    }
    helpers.push_back(Spawn({"ip", "netns", "exec", kStandInHost, "/usr/bin/python3", STAND_IN_SCRIPT, addresses,
                             "playing", jpeg, "100000"},
                            folder));
    return hosts;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    char player[PATH_MAX];
    char clip[PATH_MAX];
    if (argc != 5 || (mode != "players" && mode != "stand-ins") || realpath(argv[2], player) == nullptr ||
        realpath(argv[3], clip) == nullptr) {
        std::fprintf(stderr, "usage: %s players|stand-ins PLAYER CLIP SECONDS (the player and clip must exist)\n",
                     argv[0]);
        return 2;
    }
    const double seconds = std::max(10.0, std::atof(argv[4]));
    ScopedWorkDir folder;
    const std::string dir = folder.Path().string();
    double cpu = -1;
    long rssKb = -1;
    long peakKb = -1;
    std::string nodes;
    size_t hostCount = 0;
    bool started = false;
    bool browserRan = false;
    {
        ShowNodes show(mode == "players" ? kPlayers : 0, player, "dash");
        std::vector<pid_t> helpers;
        std::vector<std::string> hosts;
        if (show.Started()) {
            if (mode == "players") {
                std::this_thread::sleep_for(std::chrono::seconds(8)); // ten start-ups on a few cores
                show.SendAll(114, "1");
                show.SendAll(104, clip);
                for (int n = 1; n <= kPlayers; ++n) {
                    hosts.push_back(NodeAddress(n));
                }
            } else {
                hosts = StartStandIns(dir, helpers);
            }
        }
        hostCount = hosts.size();
        started = !hosts.empty();
        if (started) {
            std::vector<std::string> dashboard = {AXOCTL_BINARY, "dashboard", "--listen", kListen};
            dashboard.insert(dashboard.end(), hosts.begin(), hosts.end());
            const pid_t watcher = Spawn(dashboard, dir);
            const pid_t browser = Spawn({"chromium", "--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
                                     "--window-size=1400,1000", "--user-data-dir=" + dir + "/chromium",
                                     std::string("http://") + kListen + "/"},
                                        dir);
            helpers.push_back(browser);
            std::this_thread::sleep_for(std::chrono::seconds(10)); // every tile and picture in
            const double before = CpuSeconds(watcher);
            std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
            cpu = (CpuSeconds(watcher) - before) / seconds * 100;
            rssKb = StatusKb(watcher, "VmRSS");
            peakKb = StatusKb(watcher, "VmHWM");
            Run("curl -s -o " + dir + "/nodes.json http://" + std::string(kListen) + "/api/nodes");
            nodes = ReadWholeFile(dir + "/nodes.json");
            browserRan = waitpid(browser, nullptr, WNOHANG) == 0;
            Stop(watcher);
        }
        for (const pid_t helper : helpers) {
            Stop(helper);
        }
        if (mode == "stand-ins") {
            Run(std::string("ip netns del ") + kStandInHost);
        }
    }
    if (!started || cpu < 0 || !browserRan) {
        std::fprintf(stderr, "the show network, a node, the stand-ins or the browser did not start or ended early "
                             "(run inside in_private_network.sh --bare)\n");
        return 1;
    }
    const std::string what = mode == "players" ? std::to_string(kPlayers) + " playing nodes"
                                               : std::to_string(kStandIns) + " stand-in nodes";
    const size_t answering = Count(nodes, "\"no_answer\":false");
    std::printf("| axoctl dashboard, %s, page open, %.0f s: CPU (one core = 100 %%) | %.1f %% | target under %d %% | "
                "%zu of %zu answering |\n",
                what.c_str(), seconds, cpu, mode == "players" ? 5 : 20, answering, hostCount);
    std::printf("| axoctl dashboard, %s: resident memory (end / peak) | %.1f MB / %.1f MB | - | - |\n", what.c_str(),
                rssKb / 1024.0, peakKb / 1024.0);
    return 0;
}
