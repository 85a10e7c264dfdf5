// How far apart three show nodes start the same cue: three players, each in a
// network namespace of its own with its own Xvfb, pre-roll the same movie
// (107, then 109), then get the same 110, sent to the three back to back. A
// watcher thread per screen notes when its picture changes. Reports, over
// all cues, the spread between the first and the last node (median and p99)
// and each node's own 110-to-picture time.
//
// usage: node_skew_bench PLAYER CLIP [CUES]
//   run it inside tests/support/in_private_network.sh --bare: it builds its
//   own show network (a bridge and three namespaces) and removes it at the end.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_arguments.h"
#include "bench_stats.h"
#include "net/command_frame.h"
#include "support/frame_bytes.h"
#include "screen_watch.h"
#include "show_nodes.h"
#include "support/private_x_server.h"
#include "support/scoped_work_dir.h"
#include "support/udp_peer.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kNodes = 3;

// Watches one node's screen on a thread of its own, one cue at a time.
class Watcher {
public:
    explicit Watcher(std::string display) : m_thread([this, display] { Loop(display); }) {}
    ~Watcher()
    {
        m_quit = true;
        m_thread.join();
    }
    // Takes a baseline now; after that, Changed() tells when the screen differed.
    void Arm() { m_armed.fetch_add(1); }
    bool Baselined() const { return m_baselined.load() == m_armed.load(); }
    Clock::time_point ChangedAt() const { return m_changedAt.load(); }

private:
    void Loop(const std::string& display)
    {
        ScreenWatch screen(display);
        int done = 0;
        while (!m_quit) {
            if (m_armed.load() == done) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                continue;
            }
            done = m_armed.load();
            const uint64_t before = screen.Checksum();
            m_changedAt = Clock::time_point{};
            m_baselined = done;
            const auto deadline = Clock::now() + std::chrono::seconds(3);
            while (!m_quit && Clock::now() < deadline) {
                if (screen.Checksum() != before) {
                    m_changedAt = Clock::now();
                    break;
                }
            }
        }
    }

    std::atomic<bool> m_quit{false};
    std::atomic<int> m_armed{0};
    std::atomic<int> m_baselined{0};
    std::atomic<Clock::time_point> m_changedAt{};
    std::thread m_thread;
};

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

} // namespace

int main(int argc, char** argv)
{
    const auto paths = ReadPlayerAndClip(argc, argv, 3, "PLAYER CLIP [CUES]");
    if (!paths) {
        return 2;
    }
    const std::string& player = paths->player;
    const std::string& clip = paths->clip;
    const int cues = argc > 3 ? std::max(1, std::atoi(argv[3])) : 20;
    std::vector<double> spreads;
    std::vector<double> latency[kNodes];
    ShowNodes show(kNodes, player, "skew");
    const bool started = show.Started();
    if (started) {
        const auto sendAll = [&](uint16_t code, const std::string& payload) { show.SendAll(code, payload); };
        std::this_thread::sleep_for(std::chrono::seconds(5)); // start-up and announcement windows
        sendAll(108, "");
        std::vector<std::unique_ptr<Watcher>> watchers;
        for (auto& node : show.Nodes()) {
            watchers.push_back(std::make_unique<Watcher>(node.display));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        for (int cue = 1; cue <= cues; ++cue) {
            sendAll(107, "");
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            sendAll(109, std::to_string(cue) + ",1," + clip);
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
            for (auto& watcher : watchers) {
                watcher->Arm();
            }
            while (!(watchers[0]->Baselined() && watchers[1]->Baselined() && watchers[2]->Baselined())) {
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
            const auto sent = Clock::now();
            sendAll(110, std::to_string(cue));
            std::this_thread::sleep_for(std::chrono::milliseconds(800));
            Clock::time_point first = Clock::time_point::max();
            Clock::time_point last = Clock::time_point::min();
            bool all = true;
            for (int n = 0; n < kNodes; ++n) {
                const auto at = watchers[n]->ChangedAt();
                if (at == Clock::time_point{}) {
                    all = false;
                    continue;
                }
                latency[n].push_back(Ms(at - sent));
                first = std::min(first, at);
                last = std::max(last, at);
            }
            if (all) {
                spreads.push_back(Ms(last - first));
            } else {
                std::fprintf(stderr, "cue %d: a node showed nothing\n", cue);
            }
        }
    }
    if (!started) {
        std::fprintf(stderr, "the show network or a node did not start (run inside in_private_network.sh --bare)\n");
        return 1;
    }
    std::fprintf(stderr, "spread (ms):");
    for (const double s : spreads) {
        std::fprintf(stderr, " %.1f", s);
    }
    std::fprintf(stderr, "\n");
    std::printf("| skew between 3 nodes at the same 110, median / p99 over %zu cues | %.1f ms / %.1f ms | - | - |\n",
                spreads.size(), Median(spreads), Percentile(spreads, 0.99));
    for (int n = 0; n < kNodes; ++n) {
        std::printf("| node %d: 110 to picture, median / p99 | %.1f ms / %.1f ms | - | - |\n", n + 1,
                    Median(latency[n]), Percentile(latency[n], 0.99));
    }
    return spreads.size() == static_cast<size_t>(cues) ? 0 : 1;
}
