// What playing a movie full screen costs, ours against mpv in the same run
// on the same private Xvfb: CPU (share of one core) and resident memory while
// it plays, and for ours the pictures libVLC displayed and lost (the frames a
// show would see dropped). Ours runs in this process with the real frame,
// view and engine; mpv as a child.
//
// usage: playback_load_bench CLIP [SECONDS]   (inside a network namespace)
// With AXO_BENCH_OURS_ONLY set, mpv is left out.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QThread>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <vlc/vlc.h>

#include "child_process.h"
#include "in_process_player.h"
#include "support/private_x_server.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Load {
    double cpuPercent = -1;
    double rssMb = -1;
    int displayed = -1;
    int lost = -1;
};

double ResidentMb(const std::string& statusFile)
{
    std::ifstream status(statusFile);
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            double kb = 0;
            status >> kb;
            return kb / 1024;
        }
        status.ignore(1 << 12, '\n');
    }
    return -1;
}

Load MeasureOurs(const std::string& clip, double seconds)
{
    Load load;
    InProcessPlayer player;
    if (!player.Started()) {
        return load;
    }
    g_childView.load()->OnViewFullScreen(1);
    LoadMovie(clip.c_str());
    PlayMovie();
    RunEventsFor(1.5); // past the start of the movie
    const double cpuBefore = CpuSeconds(getpid());
    const auto started = Clock::now();
    RunEventsFor(seconds);
    const double wall = std::chrono::duration<double>(Clock::now() - started).count();
    load.cpuPercent = 100 * (CpuSeconds(getpid()) - cpuBefore) / wall;
    load.rssMb = ResidentMb("/proc/self/status");
    if (libvlc_media_t* media = libvlc_media_player_get_media(g_playbackEngine->OnAirPlayer())) {
        libvlc_media_stats_t stats{};
        if (libvlc_media_get_stats(media, &stats)) {
            load.displayed = stats.i_displayed_pictures;
            load.lost = stats.i_lost_pictures;
        }
        libvlc_media_release(media);
    }
    return load;
}

Load MeasureMpv(const std::string& clip, double seconds)
{
    Load load;
    const pid_t mpv = fork();
    if (mpv == 0) {
        freopen("/dev/null", "w", stdout);
        freopen("/dev/null", "w", stderr);
        execlp("mpv", "mpv", "--fs", "--no-config", "--ao=null", "--really-quiet", "--osd-level=0", clip.c_str(),
               static_cast<char*>(nullptr));
        _exit(127);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2500)); // window up and past the start
    const double cpuBefore = CpuSeconds(mpv);
    const auto started = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double wall = std::chrono::duration<double>(Clock::now() - started).count();
    load.cpuPercent = 100 * (CpuSeconds(mpv) - cpuBefore) / wall;
    load.rssMb = ResidentMb("/proc/" + std::to_string(mpv) + "/status");
    kill(mpv, SIGTERM);
    waitpid(mpv, nullptr, 0);
    return load;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s CLIP [SECONDS]\n", argv[0]);
        return 2;
    }
    char clip[PATH_MAX];
    if (realpath(argv[1], clip) == nullptr) {
        std::fprintf(stderr, "no clip at %s\n", argv[1]);
        return 2;
    }
    const double seconds = argc > 2 ? std::max(1.0, std::atof(argv[2])) : 6;
    PrivateXServer xServer;
    if (const std::string failure = xServer.Start(); !failure.empty()) {
        std::fprintf(stderr, "%s\n", failure.c_str());
        return 1;
    }
    const bool haveMpv =
        std::getenv("AXO_BENCH_OURS_ONLY") == nullptr && std::system("command -v mpv >/dev/null 2>&1") == 0;
    const Load mpv = haveMpv ? MeasureMpv(clip, seconds) : Load{};
    const Load ours = MeasureOurs(clip, seconds);
    std::printf("ours: cpu %.0f %% rss %.0f MB displayed %d lost %d\n", ours.cpuPercent, ours.rssMb, ours.displayed,
                ours.lost);
    std::printf("mpv:  cpu %.0f %% rss %.0f MB\n", mpv.cpuPercent, mpv.rssMb);
    return ours.cpuPercent < 0 ? 1 : 0;
}
