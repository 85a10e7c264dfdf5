// The figures a show depends on, measured on the screen (the whole screen,
// read through shared memory about once a millisecond) with the player full
// screen, for our player and for mpv with the same clip, screen and grabber:
//   load:  a 104 (mpv: loadfile) to the first picture of the new movie;
//   cue:   a 110 after its 109 (mpv: unpause after loadfile paused, which
//          shows the new movie's first picture early) to the first changed
//          picture;
//   delay: a 111 with a one-second delay to its first picture, less the
//          delay (ours only).
// Also the player's start-up: process start to its window shown, and to
// listening on port 4311. Each figure is the median of several runs.
//
// usage: show_latency_bench PLAYER CLIP [RUNS]   (inside a network namespace)
// With AXO_BENCH_OURS_ONLY set, mpv is left out (quicker, while tuning).
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <climits>
#include <sstream>
#include <string>
#include <vector>

#include "bench_stats.h"
#include "child_process.h"
#include "net/command_frame.h"
#include "support/frame_bytes.h"
#include "support/private_x_server.h"
#include "support/scoped_work_dir.h"
#include "support/udp_peer.h"
#include "support/udp_ports.h"
#include "screen_watch.h"
#include "x11_driver.h"

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

class MpvIpc {
public:
    explicit MpvIpc(const std::string& path)
    {
        for (int i = 0; i < 200 && m_fd < 0; ++i) {
            const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
            if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
                m_fd = fd;
            } else {
                close(fd);
                usleep(20000);
            }
        }
    }
    ~MpvIpc()
    {
        if (m_fd >= 0) {
            close(m_fd);
        }
    }
    bool Connected() const { return m_fd >= 0; }
    void Send(const std::string& json)
    {
        const std::string line = json + "\n";
        if (write(m_fd, line.data(), line.size()) < 0) {
            std::perror("mpv ipc");
        }
    }

private:
    int m_fd = -1;
};

struct Figures {
    std::vector<double> load;
    std::vector<double> cue;
    std::vector<double> cueOverPlaying; // 110 while the old movie plays on, to the cue's picture
    std::vector<double> delayLateness;
};

// The plain blue cue clip's picture, not the test pattern that plays before it.
bool IsCueBlue(uint32_t pixel)
{
    const uint32_t red = pixel >> 16 & 0xFF;
    const uint32_t green = pixel >> 8 & 0xFF;
    const uint32_t blue = pixel & 0xFF;
    return blue > 160 && red < 80 && green < 80;
}

constexpr int kDelayMs = 1000;

Figures MeasureOurs(const std::string& player, const std::string& clip, const std::string& blueClip, int runs,
                    std::vector<double>& shown, std::vector<double>& listening)
{
    Figures figures;
    X11Driver x;
    ScreenWatch screen;
    UdpPeer server;
    for (int run = 0; run < runs; ++run) {
        ScopedWorkDir workDir; // the player's files go to a folder removed after the run
        std::ofstream("AXO_NodeAddress.txt") << "3\n";
        const auto started = Clock::now();
        const pid_t pid = Spawn({player}, workDir.Path().string());
        Window window = 0;
        while (window == 0 && MsSince(started) < 10000) {
            window = x.FindWindow("AXO_VideoPlayer");
        }
        shown.push_back(MsSince(started));
        while (!UdpPortBound(4311) && MsSince(started) < 10000) {
            usleep(500);
        }
        listening.push_back(MsSince(started));
        while (UdpPortBound(4359) || MsSince(started) < 1000) { // the announcement's window
            usleep(20000);
        }
        usleep(300000);

        auto send = [&](uint16_t code, const std::string& payload) {
            server.SendTo("10.77.0.1", 4311, Frame(code, payload));
        };
        send(108, "");
        usleep(500000);
        figures.load.push_back(screen.MsUntilChange([&] { send(104, clip); }));
        usleep(600000);
        send(107, ""); // the last picture stays, still
        usleep(300000);
        send(109, "7,1," + clip);
        usleep(1000000);
        figures.cue.push_back(screen.MsUntilChange([&] { send(110, "7"); }));
        usleep(600000);
        send(107, "");
        usleep(300000);
        const double delayed = screen.MsUntilChange([&] { send(111, std::to_string(kDelayMs) + ",1," + clip); });
        figures.delayLateness.push_back(delayed < 0 ? -1 : delayed - kDelayMs);
        if (!blueClip.empty()) {
            // A real show: the old movie plays on, painting every frame,
            // while the cue waits; then the 110.
            usleep(300000);
            send(104, clip);
            usleep(800000);
            send(109, "8,1," + blueClip);
            usleep(1000000);
            figures.cueOverPlaying.push_back(screen.MsUntilMiddle([&] { send(110, "8"); }, &IsCueBlue));
        }
        Stop(pid);
    }
    return figures;
}

Figures MeasureMpv(const std::string& clip, int runs)
{
    Figures figures;
    X11Driver x;
    ScreenWatch screen;
    for (int run = 0; run < runs; ++run) {
        const std::string socketPath = "/tmp/axo_bench_mpv_" + std::to_string(getpid());
        const pid_t pid = Spawn({"mpv", "--idle=yes", "--force-window=yes", "--fs", "--no-config", "--osd-level=0",
                                 "--really-quiet", "--ao=null", "--title=mpv-bench",
                                 "--input-ipc-server=" + socketPath},
                                "/tmp");
        MpvIpc ipc(socketPath);
        Window window = 0;
        const auto started = Clock::now();
        while (window == 0 && MsSince(started) < 10000) {
            window = x.FindWindow("mpv-bench");
        }
        if (!ipc.Connected() || window == 0) {
            Stop(pid);
            break;
        }
        usleep(500000);
        figures.load.push_back(
            screen.MsUntilChange([&] { ipc.Send(R"({"command":["loadfile",")" + clip + R"("]})"); }));
        usleep(500000);
        ipc.Send(R"({"command":["stop"]})");
        usleep(300000);
        ipc.Send(R"({"command":["set_property","pause",true]})");
        ipc.Send(R"({"command":["loadfile",")" + clip + R"("]})");
        usleep(1000000);
        figures.cue.push_back(
            screen.MsUntilChange([&] { ipc.Send(R"({"command":["set_property","pause",false]})"); }));
        Stop(pid);
        unlink(socketPath.c_str());
    }
    return figures;
}

// Every run's figure, on stderr, for a look at the spread behind a median.
void PrintRuns(const char* name, const std::vector<double>& values)
{
    if (values.empty()) {
        return;
    }
    std::fprintf(stderr, "%s (ms):", name);
    for (const double value : values) {
        std::fprintf(stderr, " %.0f", value);
    }
    std::fprintf(stderr, "\n");
}

void Row(const char* name, double ours, double theirs)
{
    if (theirs > 0) {
        std::printf("| %s | %.0f ms | %.0f ms | %.2f |\n", name, ours, theirs, ours / theirs);
    } else {
        std::printf("| %s | %.0f ms | - | - |\n", name, ours);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s PLAYER CLIP [RUNS [BLUE_CLIP]]\n", argv[0]);
        return 2;
    }
    char playerPath[PATH_MAX];
    if (realpath(argv[1], playerPath) == nullptr) {
        std::fprintf(stderr, "no player at %s\n", argv[1]);
        return 2;
    }
    const std::string player = playerPath;
    char clip[PATH_MAX];
    if (realpath(argv[2], clip) == nullptr) {
        std::fprintf(stderr, "no clip at %s\n", argv[2]);
        return 2;
    }
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
    // A plain blue clip of the same size: the cue over a playing movie.
    char blueClip[PATH_MAX] = "";
    if (argc > 4 && realpath(argv[4], blueClip) == nullptr) {
        std::fprintf(stderr, "no clip at %s\n", argv[4]);
        return 2;
    }
    PrivateXServer xServer;
    if (const std::string failure = xServer.Start(); !failure.empty()) {
        std::fprintf(stderr, "%s\n", failure.c_str());
        return 1;
    }
    std::vector<double> shown;
    std::vector<double> listening;
    const Figures ours = MeasureOurs(player, clip, blueClip, runs, shown, listening);
    const bool haveMpv =
        std::getenv("AXO_BENCH_OURS_ONLY") == nullptr && std::system("command -v mpv >/dev/null 2>&1") == 0;
    const Figures mpv = haveMpv ? MeasureMpv(clip, runs) : Figures{};
    PrintRuns("ours 104", ours.load);
    PrintRuns("ours 110", ours.cue);
    PrintRuns("mpv loadfile", mpv.load);
    PrintRuns("ours 111 lateness", ours.delayLateness);
    PrintRuns("ours 110 over a playing movie", ours.cueOverPlaying);
    PrintRuns("mpv unpause", mpv.cue);
    Row("start-up: process start to window shown", Median(shown), -1);
    Row("start-up: process start to listening on 4311", Median(listening), -1);
    Row("104 to first picture of the new movie (mpv: loadfile)", Median(ours.load), Median(mpv.load));
    Row("110 after 109 to first changed picture (mpv: unpause)", Median(ours.cue), Median(mpv.cue));
    Row("110 after 109, p99", Percentile(ours.cue, 0.99), Percentile(mpv.cue, 0.99));
    Row("111 with a 1 s delay: first picture late by", Median(ours.delayLateness), -1);
    if (!ours.cueOverPlaying.empty()) {
        Row("110 after 109 with the old movie playing, to the cue's picture", Median(ours.cueOverPlaying), -1);
        Row("110 with the old movie playing, p99", Percentile(ours.cueOverPlaying, 0.99), -1);
    }
    return 0;
}
