// Start-up and first-picture times of the player, median of several runs, on
// a private Xvfb with a generated clip:
//   - process start to the view's first paint;
//   - LoadMovie and PlayMovie to the first picture on air.
// Each run is a fresh child process started from this one; both sides read
// CLOCK_MONOTONIC, which is one clock for the whole machine.
//
// usage: startup_bench CLIP [RUNS]   (run it inside a private network namespace)
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "bench_stats.h"
#include "app/axo_video_player_app.h"
#include "support/private_x_server.h"
#include "support/scoped_work_dir.h"
#include "view/child_view.h"
#include "view/playback_operations.h"

namespace {

double NowMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

template <typename Condition>
bool RunEventsUntil(Condition condition, double timeoutMs)
{
    const double end = NowMs() + timeoutMs;
    while (!condition()) {
        if (NowMs() > end) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QThread::usleep(200);
    }
    return true;
}

// One run in this process: prints "firstPaintAt playToPictureMs".
int OneRun(const char* clip)
{
    PrepareWindowSystem();
    int argc = 1;
    char name[] = "AXO_VideoPlayer";
    char* argv[] = {name, nullptr};
    CAXO_VideoPlayerApp app(argc, argv);
    app.InitInstance();
    if (!RunEventsUntil([] { return g_firstPaintDone == 1; }, 10000)) {
        return 2;
    }
    const double firstPaintAt = NowMs();
    if (g_playbackEngine == nullptr) {
        return 3;
    }
    const double playAt = NowMs();
    LoadMovie(clip);
    PlayMovie();
    if (!RunEventsUntil([] { return g_playbackEngine->ShownFrame() != nullptr; }, 10000)) {
        return 4;
    }
    std::printf("%.3f %.3f\n", firstPaintAt, NowMs() - playAt);
    std::fflush(stdout);
    app.ExitInstance(0);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::string(argv[1]) == "--one-run") {
        return OneRun(argv[2]);
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s CLIP [RUNS]\n", argv[0]);
        return 2;
    }
    char absolute[PATH_MAX];
    if (realpath(argv[1], absolute) == nullptr) {
        std::fprintf(stderr, "no clip at %s\n", argv[1]);
        return 2;
    }
    const std::string clip = absolute; // the runs start in a folder of their own
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;

    PrivateXServer xServer;
    if (const std::string failure = xServer.Start(); !failure.empty()) {
        std::fprintf(stderr, "%s\n", failure.c_str());
        return 1;
    }
    ScopedWorkDir workDir; // the player's files go to a folder removed at the end

    std::vector<double> toFirstPaint;
    std::vector<double> playToPicture;
    for (int run = 0; run < runs; ++run) {
        int fds[2];
        if (pipe(fds) != 0) {
            return 1;
        }
        const double startedAt = NowMs();
        const pid_t child = fork();
        if (child == 0) {
            dup2(fds[1], STDOUT_FILENO);
            close(fds[0]);
            freopen("/dev/null", "w", stderr);
            execl("/proc/self/exe", argv[0], "--one-run", clip.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        char line[128] = {};
        const ssize_t got = read(fds[0], line, sizeof line - 1);
        close(fds[0]);
        int status = 0;
        waitpid(child, &status, 0);
        double paintAt = 0;
        double pictureMs = 0;
        if (got <= 0 || std::sscanf(line, "%lf %lf", &paintAt, &pictureMs) != 2) {
            std::fprintf(stderr, "run %d failed (status %d)\n", run + 1, status);
            return 1;
        }
        toFirstPaint.push_back(paintAt - startedAt);
        playToPicture.push_back(pictureMs);
    }
    std::printf("runs: %d\n", runs);
    std::printf("process start to first paint:      median %7.1f ms  (min %.1f, max %.1f)\n", Median(toFirstPaint),
                *std::min_element(toFirstPaint.begin(), toFirstPaint.end()),
                *std::max_element(toFirstPaint.begin(), toFirstPaint.end()));
    std::printf("PlayMovie to first picture on air: median %7.1f ms  (min %.1f, max %.1f)\n", Median(playToPicture),
                *std::min_element(playToPicture.begin(), playToPicture.end()),
                *std::max_element(playToPicture.begin(), playToPicture.end()));
    return 0;
}
