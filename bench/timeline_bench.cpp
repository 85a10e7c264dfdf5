// Screens on one timeline (118, --timeline), judged on their screens: each
// node a player in a namespace of its own with its own Xvfb, a watcher per
// screen reading which frame of the palette clip (every frame its own
// colour) shows, and when, by the wall clock that the timeline is kept in.
//
//   start ROUNDS     three nodes told by 118 to start at a T0 one second
//                    ahead, the datagrams 0-300 ms apart: the spread of their
//                    first pictures (the clip plays once each round)
//   hold MINUTES     three nodes loop the clip on one timeline: the spread
//                    at every join, its p99, and its growth from the first
//                    to the last ten joins
//   rejoin RESTARTS  one node on `--loop --play --timeline`, killed at a
//                    random moment of a pass and started again: how long
//                    from its start until its screen is in step (within a
//                    frame of the timeline), median and max
//   drift MINUTES    one node whose clock runs 100 ppm fast (libfaketime,
//                    x1.0001: a node whose time service failed) on a
//                    timeline: its clock and its pass starts against the
//                    bench's clock each minute, as the dashboard shows them
//
// usage: timeline_bench PLAYER PALETTE_CLIP start|hold|rejoin|drift N
//   inside tests/support/in_private_network.sh --bare (it builds its own show network)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench_arguments.h"
#include "bench_stats.h"
#include "net/command_frame.h"
#include "screen_watch.h"
#include "show_nodes.h"
#include "support/palette.h"
#include "util/system_clock_state.h"

namespace {

using Clock = std::chrono::steady_clock;

double WallMsNow()
{
    return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
}

void SleepUntilWall(double wallMs)
{
    const double left = wallMs - WallMsNow();
    if (left > 0) {
        std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(left));
    }
}

// What one screen showed: each change of its frame, with the wall clock.
struct Change {
    double atMs;
    int frame; // -1 black, -2 no frame of the clip
};

class ScreenLog {
public:
    explicit ScreenLog(std::string display) : m_thread([this, display] { Loop(display); }) {}
    ~ScreenLog()
    {
        m_quit = true;
        m_thread.join();
    }
    std::vector<Change> Changes()
    {
        std::lock_guard lock(m_mutex);
        return m_changes;
    }
    Change Now()
    {
        std::lock_guard lock(m_mutex);
        return m_changes.empty() ? Change{WallMsNow(), -1} : m_changes.back();
    }

private:
    void Loop(const std::string& display)
    {
        ScreenWatch screen(display);
        int shown = -3;
        while (!m_quit) {
            const int frame = FrameOf(screen.MiddlePixel());
            if (frame != shown) {
                std::lock_guard lock(m_mutex);
                m_changes.push_back({WallMsNow(), frame});
                shown = frame;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(700));
        }
    }

    std::atomic<bool> m_quit{false};
    std::mutex m_mutex;
    std::vector<Change> m_changes;
    std::thread m_thread;
};

// When a pass's first picture reached the screen at or after `fromMs`: the
// first change to one of the first frames, counted back by its frame (a
// watcher that missed frame 0 sees frame 1 a period later).
std::optional<double> PassStartAfter(const std::vector<Change>& changes, double fromMs)
{
    int before = -3;
    for (const Change& change : changes) {
        if (change.atMs >= fromMs && change.frame >= 0 && change.frame <= 2 && (before < 0 || before >= kFrames - 3)) {
            return change.atMs - change.frame * kFramePeriodMs;
        }
        before = change.frame;
    }
    return std::nullopt;
}

// Every pass start a screen showed (a join: from one of the last frames to one of the first).
std::vector<double> PassStarts(const std::vector<Change>& changes)
{
    std::vector<double> starts;
    int before = -3;
    for (const Change& change : changes) {
        if (change.frame >= 0 && change.frame <= 2 && before >= kFrames - 3) {
            starts.push_back(change.atMs - change.frame * kFramePeriodMs);
        }
        before = change.frame;
    }
    return starts;
}

double Spread(const std::vector<double>& times)
{
    const auto [first, last] = std::minmax_element(times.begin(), times.end());
    return *last - *first;
}

std::string Number(double t0)
{
    return std::to_string(static_cast<long long>(t0));
}

int Start(ShowNodes& show, const std::string& clip, int rounds)
{
    std::vector<std::unique_ptr<ScreenLog>> screens;
    for (auto& node : show.Nodes()) {
        screens.push_back(std::make_unique<ScreenLog>(node.display));
    }
    std::mt19937 random(7);
    std::uniform_int_distribution<int> gap(0, 150);
    std::vector<double> t0s;
    for (int round = 0; round < rounds; ++round) {
        const double t0 = std::floor(WallMsNow()) + 1000;
        t0s.push_back(t0);
        for (int n = 1; n <= 3; ++n) { // 0-300 ms apart in all
            show.Send(n, 118, Number(t0) + ",1," + clip);
            std::this_thread::sleep_for(std::chrono::milliseconds(gap(random)));
        }
        SleepUntilWall(t0 + 2000 + 600); // the clip plays once, 2 s
    }
    std::vector<double> spreads;
    std::vector<double> late;
    for (const double t0 : t0s) {
        std::vector<double> firsts;
        for (auto& screen : screens) {
            if (const auto first = PassStartAfter(screen->Changes(), t0 - 200)) {
                firsts.push_back(*first);
                late.push_back(*first - t0);
            }
        }
        if (firsts.size() == screens.size()) {
            spreads.push_back(Spread(firsts));
            // Each round on standard error: which screen was off.
            std::fprintf(stderr, "start %.0f:", t0);
            for (const double first : firsts) {
                std::fprintf(stderr, " %+.1f", first - t0);
            }
            std::fprintf(stderr, " ms\n");
        }
    }
    std::printf("| 118 on 3 nodes, T0 1 s ahead, datagrams 0-300 ms apart (%zu of %d starts seen): spread of the "
                "first picture median / p99 | %.1f / %.1f ms | on screen after T0, median %.1f ms | target p99 < 10 ms |\n",
                spreads.size(), rounds, Median(spreads), Percentile(spreads, 0.99), Median(late));
    return spreads.empty() ? 1 : 0;
}

int Hold(ShowNodes& show, const std::string& clip, double minutes)
{
    std::vector<std::unique_ptr<ScreenLog>> screens;
    for (auto& node : show.Nodes()) {
        screens.push_back(std::make_unique<ScreenLog>(node.display));
    }
    show.SendAll(114, "1");
    const double t0 = std::floor(WallMsNow()) + 1000;
    show.SendAll(118, Number(t0) + ",1," + clip);
    std::this_thread::sleep_for(std::chrono::duration<double>(minutes * 60));
    // Each join k: the pass that belongs at T0 + k x 2 s, on every screen.
    std::vector<std::vector<double>> starts;
    for (auto& screen : screens) {
        starts.push_back(PassStarts(screen->Changes()));
    }
    const double pass = kFrames * kFramePeriodMs;
    std::vector<double> spreads;
    std::vector<double> offGrid;
    for (int64_t k = 1;; ++k) {
        const double due = t0 + static_cast<double>(k) * pass;
        if (due > WallMsNow() - pass) {
            break;
        }
        std::vector<double> atJoin;
        for (const auto& node : starts) {
            const auto found = std::find_if(node.begin(), node.end(), [&](double s) { return std::abs(s - due) < pass / 2; });
            if (found != node.end()) {
                atJoin.push_back(*found);
                offGrid.push_back(*found - due);
            }
        }
        if (atJoin.size() == starts.size()) {
            spreads.push_back(Spread(atJoin));
            if (spreads.back() > 10) { // on standard error: which screen was off
                std::fprintf(stderr, "join %lld:", static_cast<long long>(k));
                for (const double at : atJoin) {
                    std::fprintf(stderr, " %+.1f", at - due);
                }
                std::fprintf(stderr, " ms\n");
            }
        }
    }
    constexpr size_t kCompared = 10;
    if (spreads.size() < 2 * kCompared) {
        std::fprintf(stderr, "too few joins seen on every screen (%zu)\n", spreads.size());
        return 1;
    }
    const std::vector<double> first(spreads.begin(), spreads.begin() + kCompared);
    const std::vector<double> last(spreads.end() - kCompared, spreads.end());
    std::printf("| 3 nodes looping a 2 s clip on one timeline for %.0f min (%zu joins): spread at a join median / p99 "
                "| %.1f / %.1f ms | growth first to last %zu joins %.1f ms; screen after its place on the grid, "
                "median %.1f ms | target p99 < 10 ms, growth < 2 ms |\n",
                minutes, spreads.size(), Median(spreads), Percentile(spreads, 0.99), kCompared,
                Median(last) - Median(first), Median(offGrid));
    return 0;
}

int Rejoin(ShowNodes& show, const std::string& player, const std::string& clip, int restarts)
{
    Node& node = show.Nodes()[0];
    StopPlayer(node);
    const double t0 = std::floor(WallMsNow());
    const std::vector<std::string> line = {"--unattended", "--fullscreen", "--loop", "--play", clip, "--timeline", Number(t0)};
    const double pass = kFrames * kFramePeriodMs;
    std::mt19937 random(11);
    std::uniform_real_distribution<double> moment(0, pass);
    std::vector<double> inStepAfter;
    ScreenLog screen(node.display);
    for (int restart = 0; restart < restarts; ++restart) {
        const double startedAt = WallMsNow();
        StartPlayer(node, player, line);
        // In step: three readings in a row within a frame of the timeline.
        int good = 0;
        std::optional<double> since;
        while (WallMsNow() - startedAt < 15000 && good < 3) {
            const Change seen = screen.Now();
            const double now = WallMsNow();
            const double into = std::fmod(std::fmod(now - t0, pass) + pass, pass);
            const int due = static_cast<int>(into / kFramePeriodMs);
            const int apart = seen.frame < 0 ? kFrames : std::min(std::abs(seen.frame - due), kFrames - std::abs(seen.frame - due));
            good = apart <= 1 ? good + 1 : 0;
            if (good == 1) {
                since = now;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
        }
        if (good >= 3 && since) {
            inStepAfter.push_back(*since - startedAt);
        }
        // Killed at a random moment of a pass, a little after it is in step.
        std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(500 + moment(random)));
        StopPlayer(node, SIGKILL);
    }
    std::printf("| a node on --timeline killed and started again %d times (%zu in step): from its start to its "
                "screen in step (within a frame), median / max | %.0f / %.0f ms | the start-up (window, "
                "announcement) included |\n",
                restarts, inStepAfter.size(), Median(inStepAfter),
                inStepAfter.empty() ? -1 : *std::max_element(inStepAfter.begin(), inStepAfter.end()));
    return inStepAfter.empty() ? 1 : 0;
}

// The node's status reply (the frame as text: its JSON is in it), and the
// bench's wall clock half-way through the round trip, as the dashboard
// reads a node's clock.
std::pair<std::string, double> AskStatus(int node)
{
    UdpPeer asker("10.79.0.1");
    const double before = WallMsNow();
    asker.SendTo(NodeAddress(node).c_str(), 4311, Frame(112, ""));
    const auto reply = asker.Receive(500);
    const double after = WallMsNow();
    return {reply ? std::string(reply->bytes.begin(), reply->bytes.end()) : std::string(), (before + after) / 2};
}

std::optional<double> Field(const std::string& reply, const std::string& name)
{
    const size_t at = reply.find("\"" + name + "\":");
    if (at == std::string::npos) {
        return std::nullopt;
    }
    const char* text = reply.c_str() + at + name.size() + 3;
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    return end != text ? std::optional(value) : std::nullopt;
}

int Drift(ShowNodes& show, const std::string& player, const std::string& clip, double minutes)
{
    Node& node = show.Nodes()[0];
    StopPlayer(node);
    // libfaketime moves the node's wall clock 1 ms ahead every 10 s (its
    // speed-up mode, x1.0001, also skews the timed waits inside libVLC, and
    // a load never ends); the monotonic clock stays as it is.
    const std::string offsetFile = (node.folder->Path() / "faketime.rc").string();
    const auto setOffset = [&](double ms) { std::ofstream(offsetFile) << "+" << ms / 1000 << "\n"; };
    setOffset(0);
    const double t0 = std::floor(WallMsNow()) + 8000; // after its start-up
    StartPlayer(node, player, {"--unattended", "--fullscreen", "--loop", "--play", clip, "--timeline", Number(t0)},
                {"LD_PRELOAD=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1", "FAKETIME_TIMESTAMP_FILE=" + offsetFile,
                 "FAKETIME_CACHE_DURATION=1", "FAKETIME_DONT_FAKE_MONOTONIC=1"});
    std::printf("| a node whose clock runs 100 ppm fast (libfaketime) on a timeline: minute, its clock off, its pass "
                "start off (as the dashboard shows them) |\n|---|---|---|\n");
    const double began = WallMsNow();
    for (int step = 0; step <= static_cast<int>(minutes * 6); ++step) {
        SleepUntilWall(began + step * 10000.0);
        setOffset((WallMsNow() - began) * 1e-4);
        if (step % 6 != 0 || WallMsNow() < t0 + 1000) {
            continue;
        }
        const auto [reply, askedAt] = AskStatus(1);
        const auto nodeNow = Field(reply, "now_ms");
        const auto error = Field(reply, "timeline_error_ms");
        if (!nodeNow || !error) {
            std::printf("| %d | no status | |\n", step / 6);
        } else {
            const double clockOff = *nodeNow - askedAt;
            std::printf("| %d | %+.0f ms | %+.0f ms |\n", step / 6, clockOff, *error - clockOff);
        }
        std::fflush(stdout);
    }
    StopPlayer(node, SIGKILL); // under libfaketime its shutdown's timed waits may stall
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const auto paths = ReadPlayerAndClip(argc, argv, 5, "PLAYER PALETTE_CLIP start|hold|rejoin|drift N");
    if (!paths) {
        return 2;
    }
    const std::string mode = argv[3];
    const double n = std::max(1.0, std::atof(argv[4]));
    ShowNodes show(mode == "rejoin" || mode == "drift" ? 1 : 3, paths->player, "timeline");
    if (!show.Started()) {
        std::fprintf(stderr, "the show network or a node did not start (run inside in_private_network.sh --bare)\n");
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::seconds(5)); // start-up and announcement windows
    show.SendAll(108, "");
    if (mode == "start") {
        return Start(show, paths->clip, static_cast<int>(n));
    }
    if (mode == "hold") {
        return Hold(show, paths->clip, n);
    }
    if (mode == "drift") {
        return Drift(show, paths->player, paths->clip, n);
    }
    if (mode == "rejoin") {
        return Rejoin(show, paths->player, paths->clip, static_cast<int>(n));
    }
    std::fprintf(stderr, "start, hold, rejoin or drift, not %s\n", mode.c_str());
    return 2;
}
