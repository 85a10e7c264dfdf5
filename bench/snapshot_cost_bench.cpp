// What snapshots cost a node. In process: making the image from a 1080p
// picture (the GUI thread's part) and encoding it to fit one frame (the
// listener's part). Whole player: its CPU while it plays a 1080p movie full
// screen, asked for a snapshot ten times a second, against not asked, in
// turns of eight seconds.
//
// usage: snapshot_cost_bench PLAYER CLIP ROUNDS   (inside a network namespace)
#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_arguments.h"
#include "bench_stats.h"
#include "child_process.h"
#include "net/command_codes.h"
#include "net/command_frame.h"
#include "net/protocol_limits.h"
#include "net/snapshot_answers.h"
#include "support/private_x_server.h"
#include "support/scoped_work_dir.h"
#include "util/jpeg_within.h"
#include "view/view_snapshot.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kPlayerAddress = "10.77.0.1";

template <typename Work>
double MeanMs(int times, Work work)
{
    const auto start = Clock::now();
    for (int i = 0; i < times; ++i) {
        work();
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / times;
}

void InProcessCosts()
{
    // A 1080p picture with detail (a gradient and stripes), as a movie's.
    auto frame = std::make_shared<VideoFrame>(1920, 1080, 1, 1);
    for (unsigned y = 0; y < frame->height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(frame->pixels + static_cast<size_t>(y) * frame->pitch);
        for (unsigned x = 0; x < frame->width; ++x) {
            row[x] = ((x * 255 / 1920) << 16) | ((y * 255 / 1080) << 8) | ((x / 8 + y / 8) % 2 ? 200 : 40);
        }
    }
    RgbImage image;
    const double make = MeanMs(20, [&] { image = ViewSnapshot(frame, 1920, 1080, 320); });
    std::printf("| snapshot: image of a 1080p picture, 320 wide (GUI thread, at most twice a second) | %.2f ms | - | - |\n",
                make);
    // Each width a node serves: a round of the dashboard asks one.
    for (const int width : kSnapshotWidths) {
        std::vector<uint8_t> jpeg;
        const double ms = MeanMs(20, [&] {
            jpeg = EncodeJpegWithin(width == kSnapshotMaxWidth ? image : ResizeToWidth(image, width), kMaxPayloadSize);
        });
        std::printf("| snapshot: JPEG within one frame at %d wide (listener, once per image and width) | %.2f ms "
                    "(%zu bytes) | - | - |\n",
                    width, ms, jpeg.size());
    }
}

// Sends 116 ten times a second for `seconds`; the replies that came.
int AskTenTimesASecond(int fd, const sockaddr_in& node, double seconds)
{
    uint8_t query[kMinFrameSize];
    const size_t size = BuildFrame(AxoCmd2Player_SnapshotQuery, {}, query);
    int replies = 0;
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    auto next = Clock::now();
    while (Clock::now() < end) {
        if (Clock::now() >= next) {
            sendto(fd, query, size, 0, reinterpret_cast<const sockaddr*>(&node), sizeof node);
            next += std::chrono::milliseconds(100);
        }
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, 10) > 0) {
            uint8_t datagram[kMaxFrameSize];
            replies += recv(fd, datagram, sizeof datagram, 0) > 0 ? 1 : 0;
        }
    }
    return replies;
}

} // namespace

int main(int argc, char** argv)
{
    const auto paths = ReadPlayerAndClip(argc, argv, 4, "PLAYER CLIP ROUNDS");
    if (!paths) {
        return 2;
    }
    InProcessCosts();
    const std::string& player = paths->player;
    const std::string& clip = paths->clip;
    const int rounds = std::max(1, std::atoi(argv[3]));
    PrivateXServer xServer;
    if (const std::string failure = xServer.Start(); !failure.empty()) {
        std::fprintf(stderr, "%s\n", failure.c_str());
        return 1;
    }
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in node{};
    node.sin_family = AF_INET;
    node.sin_port = htons(kCommandPort);
    inet_pton(AF_INET, kPlayerAddress, &node.sin_addr);
    ScopedWorkDir folder;
    const pid_t pid = Spawn({player, "--unattended", "--fullscreen", "--loop", "--play", clip}, folder.Path());
    usleep(6000000); // the start-up, its announcement, the movie under way
    constexpr double kTurn = 8;
    std::vector<double> quiet;
    std::vector<double> asked;
    int replies = 0;
    for (int round = 0; round < rounds; ++round) {
        double before = CpuSeconds(pid);
        usleep(static_cast<useconds_t>(kTurn * 1e6));
        quiet.push_back(100 * (CpuSeconds(pid) - before) / kTurn);
        before = CpuSeconds(pid);
        replies += AskTenTimesASecond(fd, node, kTurn);
        asked.push_back(100 * (CpuSeconds(pid) - before) / kTurn);
    }
    Stop(pid);
    close(fd);
    std::printf("| snapshot: player CPU playing 1080p full screen, not asked / asked 10 times a second (one core = "
                "100 %%; %d rounds of %.0f s, %.1f replies a second) | %.1f %% / %.1f %% | difference %.1f %% of a "
                "core | target < 2 %% |\n",
                rounds, kTurn, replies / (rounds * kTurn), Median(quiet), Median(asked), Median(asked) - Median(quiet));
    return 0;
}
