// Three show nodes looping the same clip: do their joins drift apart? Each
// node is a player in a namespace of its own with its own Xvfb; the loop is
// switched on (114 1) and the palette clip loaded (104) on the three back to
// back, then a watcher per screen notes the time of every join (the middle
// pixel going from the clip's last frame to its first). Reports the spread
// between the first and the last node at the same join, at the start and at
// the end of the run.
//
// usage: loop_spread_bench PLAYER PALETTE_CLIP MINUTES
//   inside tests/support/in_private_network.sh --bare (it builds its own show network)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "bench_arguments.h"
#include "bench_stats.h"
#include "net/command_frame.h"
#include "support/palette.h"
#include "screen_watch.h"
#include "show_nodes.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kNodes = 3;
constexpr size_t kCompared = 10; // joins compared at each end of the run

// The times of one screen's joins, noted on a thread of its own.
class JoinWatcher {
public:
    explicit JoinWatcher(std::string display) : m_thread([this, display] { Loop(display); }) {}
    ~JoinWatcher()
    {
        m_quit = true;
        m_thread.join();
    }
    std::vector<Clock::time_point> Joins()
    {
        std::lock_guard lock(m_mutex);
        return m_joins;
    }

private:
    void Loop(const std::string& display)
    {
        ScreenWatch screen(display);
        int shown = -1;
        while (!m_quit) {
            const int frame = FrameOf(screen.MiddlePixel());
            if (frame >= 0 && frame != shown) {
                if (shown >= kFrames - 3 && frame <= 2) {
                    // A new pass: its first picture's time (a skipped one counted back).
                    std::lock_guard lock(m_mutex);
                    m_joins.push_back(Clock::now() - std::chrono::milliseconds(static_cast<int>(frame * kFramePeriodMs)));
                }
                shown = frame;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(700));
        }
    }

    std::atomic<bool> m_quit{false};
    std::mutex m_mutex;
    std::vector<Clock::time_point> m_joins;
    std::thread m_thread;
};

// The spread (ms) between the nodes at each join that all of them made.
std::vector<double> Spreads(const std::vector<std::vector<Clock::time_point>>& joins)
{
    size_t common = SIZE_MAX;
    for (const auto& node : joins) {
        common = std::min(common, node.size());
    }
    std::vector<double> spreads;
    for (size_t k = 0; k < common; ++k) {
        Clock::time_point first = Clock::time_point::max();
        Clock::time_point last = Clock::time_point::min();
        for (const auto& node : joins) {
            first = std::min(first, node[k]);
            last = std::max(last, node[k]);
        }
        spreads.push_back(std::chrono::duration<double, std::milli>(last - first).count());
    }
    return spreads;
}

} // namespace

int main(int argc, char** argv)
{
    const auto paths = ReadPlayerAndClip(argc, argv, 4, "PLAYER PALETTE_CLIP MINUTES");
    if (!paths) {
        return 2;
    }
    const std::string& player = paths->player;
    const std::string& clip = paths->clip;
    const double minutes = std::max(0.5, std::atof(argv[3]));
    std::vector<std::vector<Clock::time_point>> joins;
    bool started = false;
    {
        ShowNodes show(kNodes, player, "spread");
        started = show.Started();
        if (started) {
            std::this_thread::sleep_for(std::chrono::seconds(5)); // start-up and announcement windows
            show.SendAll(108, "");
            std::vector<std::unique_ptr<JoinWatcher>> watchers;
            for (auto& node : show.Nodes()) {
                watchers.push_back(std::make_unique<JoinWatcher>(node.display));
            }
            show.SendAll(114, "1");
            show.SendAll(104, clip);
            std::this_thread::sleep_for(std::chrono::duration<double>(minutes * 60));
            for (auto& watcher : watchers) {
                joins.push_back(watcher->Joins());
            }
        }
    }
    const std::vector<double> spreads = Spreads(joins);
    if (!started || spreads.size() < 2 * kCompared) {
        std::fprintf(stderr, "the show network or a node did not start (run inside in_private_network.sh --bare), "
                             "or too few joins (%zu)\n", spreads.size());
        return 1;
    }
    const std::vector<double> start(spreads.begin(), spreads.begin() + kCompared);
    const std::vector<double> end(spreads.end() - kCompared, spreads.end());
    std::printf("| loop joins of 3 nodes over %.0f min (%zu joins): spread between nodes, median of the first / last "
                "%zu joins | %.0f ms / %.0f ms | growth %.0f ms | target: grows at most %.0f ms |\n",
                minutes, spreads.size(), kCompared, Median(start), Median(end), Median(end) - Median(start),
                kFramePeriodMs);
    return 0;
}
