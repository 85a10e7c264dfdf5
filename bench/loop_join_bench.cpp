// The seam of a loop, on the screen: the player loops a two-second clip
// whose every frame is one colour of its own (25 fps) full screen, and the
// middle of the screen is read about once a millisecond. At each join (the
// clip's last frame followed by its first) it records how long the last and
// the first picture stood, and counts every sample that was black or a
// colour of no frame. mpv --loop-file=inf plays the same clip on the same
// screen in the same run. Then the same for follow-on movies (115): two
// copies of the clip, each pass followed by the other, against mpv playing
// the two as a playlist (a quarter as many joins).
//
// usage: loop_join_bench PLAYER CLIP JOINS   (inside a network namespace)
//   CLIP: made by scripts/bench (ffmpeg: frame N in colour N, see Palette).
#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <sys/socket.h>

#include "bench_arguments.h"
#include "bench_stats.h"
#include "net/command_codes.h"
#include "net/command_frame.h"
#include "net/protocol_limits.h"
#include "child_process.h"
#include "support/palette.h"
#include "screen_watch.h"
#include "support/private_x_server.h"
#include "support/scoped_work_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
struct Seams {
    std::vector<double> lastStands;  // how long the last picture stood, per join
    std::vector<double> firstStands; // how long the first picture stood after it
    double longestInPass = 0;        // the longest stand of any other picture
    int passStands = 0;              // other pictures seen whole
    int passStandsOver = 0;          // of them, those that stood over 1.5 frame periods
    int skipped = 0; // changes to a picture other than the next one (a join that missed the last)
    int black = 0;
    int foreign = 0;
    int samples = 0;
};

// Reads the screen until `joins` joins were seen (or the time is up);
// atPassStart is called once in each pass, when its 11th picture shows.
Seams Watch(ScreenWatch& screen, int joins, const std::function<void()>& atPassStart = {})
{
    Seams seams;
    int shown = INT_MIN;
    Clock::time_point since = Clock::now();
    double lastStand = -1; // the last picture's stand, waiting for the first's
    const auto end = Clock::now() + std::chrono::seconds(3 * joins + 10);
    while (static_cast<int>(seams.firstStands.size()) < joins && Clock::now() < end) {
        const int frame = FrameOf(screen.MiddlePixel());
        ++seams.samples;
        seams.black += frame == -1 ? 1 : 0;
        seams.foreign += frame == -2 ? 1 : 0;
        if (frame == shown || frame < 0) {
            continue;
        }
        if (frame == 10 && atPassStart) {
            atPassStart();
        }
        if (shown >= 0 && !seams.firstStands.empty() && frame != (shown + 1) % kFrames) {
            ++seams.skipped;
        }
        const auto now = Clock::now();
        const double stood = std::chrono::duration<double, std::milli>(now - since).count();
        if (shown == kFrames - 1 && frame == 0) {
            lastStand = stood;
        } else if (shown == 0 && lastStand >= 0) {
            seams.lastStands.push_back(lastStand);
            seams.firstStands.push_back(stood);
            lastStand = -1;
        } else if (shown > 0 && shown < kFrames - 1 && !seams.firstStands.empty()) {
            seams.longestInPass = std::max(seams.longestInPass, stood);
            ++seams.passStands;
            seams.passStandsOver += stood > 1.5 * kFramePeriodMs ? 1 : 0;
        }
        shown = frame;
        since = now;
    }
    return seams;
}

void Row(const char* who, const char* size, const Seams& s)
{
    std::vector<double> worst;
    for (size_t i = 0; i < s.lastStands.size(); ++i) {
        worst.push_back(std::max(s.lastStands[i], s.firstStands[i]));
    }
    if (worst.empty()) {
        std::printf("| loop join, %s, %s | no join seen | black %d, foreign %d of %d samples | - |\n", who, size,
                    s.black, s.foreign, s.samples);
        return;
    }
    const double target = 1.5 * kFramePeriodMs;
    const auto joinsOver = std::count_if(worst.begin(), worst.end(), [&](double w) { return w > target; });
    // The share of joins over the target set against the share of pictures
    // in the middle of a pass over it: what the machine itself does.
    std::printf("| loop join, %s, %s: longest stand at a join, median / max (%zu joins, %.1f %% over %.0f ms; last "
                "picture %.0f / %.0f, first %.0f / %.0f; elsewhere in a pass at most %.0f, %.1f %% of pictures over "
                "%.0f ms) | %.0f / %.0f ms | skipped %d, black %d, foreign %d of %d samples | target %.0f ms |\n",
                who, size, worst.size(), 100.0 * static_cast<double>(joinsOver) / static_cast<double>(worst.size()),
                target, Median(s.lastStands), *std::max_element(s.lastStands.begin(), s.lastStands.end()),
                Median(s.firstStands), *std::max_element(s.firstStands.begin(), s.firstStands.end()),
                s.longestInPass, s.passStands > 0 ? 100.0 * s.passStandsOver / s.passStands : 0.0, target,
                Median(worst), *std::max_element(worst.begin(), worst.end()), s.skipped, s.black, s.foreign, s.samples, target);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    const auto paths = ReadPlayerAndClip(argc, argv, 4, "PLAYER CLIP JOINS");
    if (!paths) {
        return 2;
    }
    const std::string& player = paths->player;
    const std::string& clip = paths->clip;
    const int joins = std::max(1, std::atoi(argv[3]));
    PrivateXServer xServer;
    if (const std::string failure = xServer.Start(); !failure.empty()) {
        std::fprintf(stderr, "%s\n", failure.c_str());
        return 1;
    }
    const std::string size = std::string(clip).find("1920") != std::string::npos ? "1920x1080" : "640x360";
    ScreenWatch screen;
    {
        ScopedWorkDir folder;
        const pid_t pid = Spawn({player, "--unattended", "--fullscreen", "--loop", "--play", clip}, folder.Path());
        usleep(6000000); // the start-up, its announcement and the first passes
        Row("ours", size.c_str(), Watch(screen, joins));
        Stop(pid);
    }
    const bool withMpv = std::getenv("AXO_BENCH_OURS_ONLY") == nullptr && std::system("command -v mpv >/dev/null 2>&1") == 0;
    if (withMpv) {
        const pid_t pid = Spawn({"mpv", "--loop-file=inf", "--fs", "--no-config", "--osd-level=0", "--really-quiet",
                                 "--ao=null", clip},
                                "/tmp");
        usleep(3000000);
        Row("mpv --loop-file=inf", size.c_str(), Watch(screen, joins));
        Stop(pid);
    }
    // Follow-on movies: two copies of the clip, each pass a 115 of the other
    // one, sent 0.4 s into the pass; the join is the same as a loop's on the
    // screen (last picture, then the first), but the next movie is another file.
    {
        ScopedWorkDir folder;
        const std::filesystem::path copies[] = {folder.Path() / "a.mp4", folder.Path() / "b.mp4"};
        for (const auto& copy : copies) {
            std::filesystem::copy_file(clip, copy);
        }
        const pid_t pid = Spawn({player, "--unattended", "--fullscreen"}, folder.Path());
        usleep(5000000); // the start-up and its announcement
        const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in node{};
        node.sin_family = AF_INET;
        node.sin_port = htons(kCommandPort);
        inet_pton(AF_INET, "10.77.0.1", &node.sin_addr);
        const auto send = [&](uint16_t code, const std::string& payload) {
            uint8_t frame[kMaxFrameSize];
            const size_t size = BuildFrame(
                code, std::span(reinterpret_cast<const uint8_t*>(payload.data()), payload.size()), frame);
            sendto(fd, frame, size, 0, reinterpret_cast<const sockaddr*>(&node), sizeof node);
        };
        send(AxoCmd2Player_LoadPlayFile, copies[0].string());
        int next = 1;
        const auto followOn = [&] {
            send(AxoCmd2Player_ShowLoadFollow, "0,1," + copies[next].string());
            next = 1 - next;
        };
        usleep(1000000); // its first picture is up: black before it is no seam
        followOn();
        Row("follow-on (115), ours", size.c_str(), Watch(screen, std::max(1, joins / 4), followOn));
        close(fd);
        Stop(pid);
        if (withMpv) {
            const pid_t mpv = Spawn({"mpv", "--loop-playlist=inf", "--fs", "--no-config", "--osd-level=0",
                                     "--really-quiet", "--ao=null", copies[0].string(), copies[1].string()},
                                    "/tmp");
            usleep(3000000);
            Row("mpv playlist of the two", size.c_str(), Watch(screen, std::max(1, joins / 4)));
            Stop(mpv);
        }
    }
    return 0;
}
