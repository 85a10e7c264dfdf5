// Where a load-and-play (104) spends its time: the real player (frame,
// view, engine, libVLC) in this process, full screen on a private Xvfb,
// loads two clips in turn while one plays, as a show's 104 does (a stop of
// the movie on air, the load, the play). For each load it notes when the
// command ran, when libVLC displayed the new movie's first picture (the
// ring's time), when the GUI thread put it on air, and when that turn of
// the GUI thread (the paint included) was over.
//
// usage: load_stages_bench CLIP_A CLIP_B [LOADS]   (inside a network namespace)
#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "in_process_player.h"
#include "view/playback_state.h"
// X11's headers after the player's: they define None.
#include "bench_stats.h"
#include "support/private_x_server.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

struct Stages {
    std::vector<double> toFirstDisplay; // the command to libVLC's display of the first picture
    std::vector<double> toOnAir;        // that display to the GUI thread putting it on air
    std::vector<double> total;          // the command to the end of the turn that put it on air
};

void Row(const std::string& clip, const char* what, const std::vector<double>& values)
{
    const std::string name = clip.substr(clip.find_last_of('/') + 1);
    if (values.empty()) {
        std::printf("| 104 of %s: %s | none |\n", name.c_str(), what);
        return;
    }
    std::printf("| 104 of %s: %s, median / min / max (%zu loads) | %.1f / %.1f / %.1f ms |\n", name.c_str(), what,
                values.size(),
                Median(values), *std::min_element(values.begin(), values.end()),
                *std::max_element(values.begin(), values.end()));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s CLIP_A CLIP_B [LOADS]\n", argv[0]);
        return 2;
    }
    char clips[2][PATH_MAX];
    if (realpath(argv[1], clips[0]) == nullptr || realpath(argv[2], clips[1]) == nullptr) {
        std::fprintf(stderr, "no clips there\n");
        return 2;
    }
    const int loads = argc > 3 ? std::max(1, std::atoi(argv[3])) : 15;
    PrivateXServer xServer;
    if (const std::string failure = xServer.Start(); !failure.empty()) {
        std::fprintf(stderr, "%s\n", failure.c_str());
        return 1;
    }
    InProcessPlayer player;
    if (!player.Started()) {
        std::fprintf(stderr, "the player did not start\n");
        return 1;
    }
    g_childView.load()->OnViewFullScreen(1);
    RunEventsFor(1.0);
    Stages stages;
    for (int i = 0; i < loads + 1; ++i) {
        const char* clip = clips[i % 2];
        const SharedFrame before = g_playbackEngine->ShownFrame();
        const auto command = Clock::now();
        // What a 104 does: the movie on air stops, the new one loads and plays.
        if (g_playing == 1) {
            StopMovie();
        }
        LoadMovie(clip);
        PlayMovie();
        SharedFrame shown = g_playbackEngine->ShownFrame();
        const auto deadline = command + std::chrono::seconds(5);
        while ((shown == before || g_playbackEngine->OnAirMovie() != clip) && Clock::now() < deadline) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            shown = g_playbackEngine->ShownFrame();
        }
        const auto onAir = Clock::now();
        if (i > 0 && shown != before && shown) { // the first load warms up
            stages.toFirstDisplay.push_back(Ms(shown->displayedAt - command));
            stages.toOnAir.push_back(Ms(onAir - shown->displayedAt));
            stages.total.push_back(Ms(onAir - command));
        }
        RunEventsFor(1.5); // it plays on, as a show's movie does before the next cue
    }
    Row(clips[0], "the command to libVLC's first display", stages.toFirstDisplay);
    Row(clips[0], "first display to on air (GUI thread, paint included)", stages.toOnAir);
    Row(clips[0], "the command to on air", stages.total);
    return 0;
}
