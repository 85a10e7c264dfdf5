// How long a loop's pass lasts on the screen against its true length: a
// pass after an operator's pause of 3 s (the 2 s palette clip at 25 fps),
// and the passes of a 4 s palette clip at 5 fps (a slow film: libVLC shows
// its picture again every 80 ms between two of the film's). A pass starts
// when the screen's middle turns to frame 0's colour. Ours runs in this
// process with the real frame, view and engine, paused the way Player
// Controls' Pause does it; mpv --loop-file=inf as a child, paused over its
// IPC socket, on the same private Xvfb in the same run.
//
// usage: pass_length_bench CLIP_25FPS_2S CLIP_5FPS_4S   (inside a network namespace)
// With AXO_BENCH_OURS_ONLY set, mpv is left out.
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "in_process_player.h"
// X11's headers after the player's: they define None.
#include "bench_stats.h"
#include "support/palette.h"
#include "screen_watch.h"
#include "support/private_x_server.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Reads the middle of the screen on a thread of its own: the frame shown
// and the instants frame 0 came on screen.
class PassWatch {
public:
    PassWatch()
        : m_thread([this] {
              ScreenWatch screen;
              int shown = INT_MIN;
              while (!m_stop) {
                  const int frame = FrameOf(screen.MiddlePixel());
                  if (frame >= 0 && frame != shown) {
                      if (frame == 0) {
                          std::lock_guard lock(m_mutex);
                          m_starts.push_back(Clock::now());
                      }
                      shown = frame;
                      m_frame = frame;
                  }
                  std::this_thread::sleep_for(std::chrono::microseconds(500));
              }
          })
    {
    }
    ~PassWatch()
    {
        m_stop = true;
        m_thread.join();
    }
    PassWatch(const PassWatch&) = delete;
    PassWatch& operator=(const PassWatch&) = delete;

    int Frame() const { return m_frame; }
    std::vector<Clock::time_point> Starts() const
    {
        std::lock_guard lock(m_mutex);
        return m_starts;
    }
    size_t Count() const { return Starts().size(); }

private:
    mutable std::mutex m_mutex;
    std::vector<Clock::time_point> m_starts;
    std::atomic<int> m_frame{-1};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Runs `wait` (the GUI's events for ours, a sleep for mpv) until done() or the time is up.
bool Until(const std::function<void()>& wait, const std::function<bool()>& done, double seconds)
{
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (Clock::now() > end) {
            return false;
        }
        wait();
    }
    return true;
}

struct Result {
    double afterPause = -1;            // the pass that held a 3 s pause, less the pause
    std::vector<double> slowPasses;    // passes of the 5 fps clip
};

// The pause measured on a player that `pause` toggles and `wait` lets run.
double PassAcrossAPause(PassWatch& watch, const std::function<void()>& wait, const std::function<void()>& pause)
{
    const size_t before = watch.Count();
    if (!Until(wait, [&] { return watch.Count() >= before + 1 && watch.Frame() >= 12; }, 10)) {
        return -1;
    }
    const Clock::time_point passStart = watch.Starts().back();
    pause();
    const auto pausedAt = Clock::now();
    Until(wait, [] { return false; }, 3.0);
    pause();
    const auto resumedAt = Clock::now();
    const size_t at = watch.Count();
    if (!Until(wait, [&] { return watch.Count() > at; }, 8)) {
        return -1;
    }
    return Ms(watch.Starts()[at] - passStart) - Ms(resumedAt - pausedAt);
}

std::vector<double> Passes(PassWatch& watch, const std::function<void()>& wait, size_t passes)
{
    const size_t from = watch.Count();
    Until(wait, [&] { return watch.Count() >= from + passes + 1; }, 6.0 * static_cast<double>(passes) + 8);
    const auto starts = watch.Starts();
    std::vector<double> lengths;
    for (size_t i = from + 1; i < starts.size(); ++i) {
        lengths.push_back(Ms(starts[i] - starts[i - 1]));
    }
    return lengths;
}

void RunEvents()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::usleep(500);
}

Result MeasureOurs(const std::string& clip25, const std::string& clip5, size_t passes)
{
    Result result;
    InProcessPlayer player;
    if (!player.Started()) {
        return result;
    }
    g_childView.load()->OnViewFullScreen(1);
    {
        PassWatch watch;
        SetMovieLoop(1);
        LoadMovie(clip25.c_str());
        PlayMovie();
        Until(RunEvents, [&] { return watch.Count() >= 2; }, 10);
        result.afterPause = PassAcrossAPause(watch, RunEvents, [] { PauseMovie(); });
    }
    {
        PassWatch watch;
        LoadMovie(clip5.c_str());
        PlayMovie();
        Until(RunEvents, [&] { return watch.Count() >= 1; }, 10);
        result.slowPasses = Passes(watch, RunEvents, passes);
    }
    return result;
}

// mpv looping a clip, steered over its IPC socket.
class Mpv {
public:
    explicit Mpv(const std::string& clip) : m_socket("/tmp/pass_length_bench_mpv_" + std::to_string(getpid()))
    {
        m_pid = fork();
        if (m_pid == 0) {
            freopen("/dev/null", "w", stdout);
            freopen("/dev/null", "w", stderr);
            const std::string ipc = "--input-ipc-server=" + m_socket;
            execlp("mpv", "mpv", "--loop-file=inf", "--fs", "--no-config", "--ao=null", "--really-quiet",
                   "--osd-level=0", ipc.c_str(), clip.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~Mpv()
    {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
        unlink(m_socket.c_str());
    }
    Mpv(const Mpv&) = delete;
    Mpv& operator=(const Mpv&) = delete;

    void CyclePause() const
    {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, m_socket.c_str(), sizeof address.sun_path - 1);
        if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            const char command[] = "{\"command\":[\"cycle\",\"pause\"]}\n";
            [[maybe_unused]] const auto sent = write(fd, command, sizeof command - 1);
        }
        close(fd);
    }

private:
    std::string m_socket;
    pid_t m_pid = -1;
};

void Sleep()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

Result MeasureMpv(const std::string& clip25, const std::string& clip5, size_t passes)
{
    Result result;
    {
        Mpv mpv(clip25);
        PassWatch watch;
        Until(Sleep, [&] { return watch.Count() >= 2; }, 12);
        result.afterPause = PassAcrossAPause(watch, Sleep, [&] { mpv.CyclePause(); });
    }
    {
        Mpv mpv(clip5);
        PassWatch watch;
        Until(Sleep, [&] { return watch.Count() >= 1; }, 12);
        result.slowPasses = Passes(watch, Sleep, passes);
    }
    return result;
}

std::string Slow(const std::vector<double>& passes)
{
    if (passes.empty()) {
        return "no pass seen";
    }
    char text[128];
    std::snprintf(text, sizeof text, "%.0f / %.0f / %.0f ms (%zu passes)", Median(passes),
                  *std::min_element(passes.begin(), passes.end()), *std::max_element(passes.begin(), passes.end()),
                  passes.size());
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s CLIP_25FPS_2S CLIP_5FPS_4S\n", argv[0]);
        return 2;
    }
    char clip25[PATH_MAX];
    char clip5[PATH_MAX];
    if (realpath(argv[1], clip25) == nullptr || realpath(argv[2], clip5) == nullptr) {
        std::fprintf(stderr, "no clips there\n");
        return 2;
    }
    PrivateXServer xServer;
    if (const std::string failure = xServer.Start(); !failure.empty()) {
        std::fprintf(stderr, "%s\n", failure.c_str());
        return 1;
    }
    constexpr size_t kPasses = 4;
    const bool haveMpv =
        std::getenv("AXO_BENCH_OURS_ONLY") == nullptr && std::system("command -v mpv >/dev/null 2>&1") == 0;
    const Result mpv = haveMpv ? MeasureMpv(clip25, clip5, kPasses) : Result{};
    const Result ours = MeasureOurs(clip25, clip5, kPasses);
    std::printf("| loop pass holding a 3 s pause, less the pause (2 s clip, 25 fps) | %.0f ms | mpv %.0f ms | target "
                "2000 +- 40 ms |\n",
                ours.afterPause, mpv.afterPause);
    std::printf("| loop passes of a 4 s clip at 5 fps, median / min / max | %s | mpv %s | target 4000 +- 200 ms |\n",
                Slow(ours.slowPasses).c_str(), Slow(mpv.slowPasses).c_str());
    return ours.afterPause < 0 ? 1 : 0;
}
