// Sound against picture, as a visitor sees and hears it: the player loops a
// two-second clip whose one white frame (at 1 s) carries a click, full
// screen on a private X server, its sound to a private PulseAudio null sink.
// The screen's middle is read about once a millisecond for the flash, the
// sink's monitor is recorded for the click, both on CLOCK_MONOTONIC; each
// click less its flash is the pass's offset (positive: the sound is late).
// mpv --loop-file=inf plays the same clip on the same screen and sink in
// the same run (its X11 output: the one the screen can be read from here): the instrument's own delays (the monitor's, the X
// server's) are the same for both, so the difference is the players'.
// Once with PCM sound and once with AAC. The offsets of the first and the
// last five passes tell whether sound and picture drift apart.
//
// usage: av_sync_bench PLAYER SECONDS   (inside a network namespace)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench_stats.h"
#include "child_process.h"
#include "sound_bench_stage.h"
#include "screen_watch.h"
#include "support/scoped_work_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRate = 48000;

double MsOf(Clock::time_point t)
{
    return std::chrono::duration<double, std::milli>(t.time_since_epoch()).count();
}

// When the middle of the screen turns white, for as long as `running`.
std::vector<double> WatchFlashes(const std::atomic<bool>& running)
{
    ScreenWatch screen;
    std::vector<double> flashes;
    bool white = false;
    while (running) {
        const uint32_t pixel = screen.MiddlePixel();
        const bool now = ((pixel >> 16) & 0xFF) > 200 && ((pixel >> 8) & 0xFF) > 200 && (pixel & 0xFF) > 200;
        if (now && !white) {
            flashes.push_back(MsOf(Clock::now()));
        }
        white = now;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return flashes;
}

// The monitor's clicks over `seconds`: the time (ms of CLOCK_MONOTONIC) of
// each onset after half a second of quiet.
std::vector<double> RecordClicks(const PulseNullSink& sink, double seconds)
{
    const PulseNullSink::TimedRecording recording = sink.RecordTimed(seconds, 5);
    const std::vector<int16_t>& samples = recording.samples;
    const double startMs = recording.startMs;
    std::vector<double> clicks;
    size_t quietSince = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(static_cast<int>(samples[i])) > 8000) {
            if (i - quietSince > kRate / 2) {
                clicks.push_back(startMs + static_cast<double>(i) * 1000 / kRate);
            }
            quietSince = i;
        }
    }
    return clicks;
}

// Runs `start`'s player for `seconds` after a settling time and returns each
// click less the nearest flash within 200 ms.
template <typename Start>
std::vector<double> Offsets(const PulseNullSink& sink, Start start, double settleSeconds, double seconds)
{
    const pid_t pid = start();
    usleep(static_cast<useconds_t>(settleSeconds * 1e6));
    std::atomic<bool> running{true};
    std::vector<double> flashes;
    std::thread watcher([&] { flashes = WatchFlashes(running); });
    const std::vector<double> clicks = RecordClicks(sink, seconds);
    running = false;
    watcher.join();
    Stop(pid);
    std::fprintf(stderr, "%zu clicks, %zu flashes\n", clicks.size(), flashes.size()); // too few: which is missing
    std::vector<double> offsets;
    for (const double click : clicks) {
        double best = 1e300;
        for (const double flash : flashes) {
            if (std::abs(click - flash) < std::abs(best)) {
                best = click - flash;
            }
        }
        if (std::abs(best) <= 200) {
            offsets.push_back(best);
        }
    }
    return offsets;
}

void Row(const char* who, const char* clip, const std::vector<double>& offsets)
{
    if (offsets.size() < 10) {
        std::printf("| sound against picture, %s, %s | %zu flashes with a click: too few | - | - |\n", who, clip,
                    offsets.size());
        return;
    }
    const std::vector<double> first(offsets.begin(), offsets.begin() + 5);
    const std::vector<double> last(offsets.end() - 5, offsets.end());
    std::printf("| sound against picture, %s, %s: click less flash, median (min .. max) over %zu passes; median of "
                "the first / last 5 | %.1f ms (%.1f .. %.1f) | %.1f / %.1f ms | - |\n",
                who, clip, offsets.size(), Median(offsets), *std::min_element(offsets.begin(), offsets.end()),
                *std::max_element(offsets.begin(), offsets.end()), Median(first), Median(last));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    char player[PATH_MAX];
    if (argc < 3 || realpath(argv[1], player) == nullptr) {
        std::fprintf(stderr, "usage: %s PLAYER SECONDS (inside a network namespace)\n", argv[0]);
        return 2;
    }
    const double seconds = std::max(20.0, std::atof(argv[2]));
    SoundBenchStage stage;
    if (const std::string failure = stage.Start(); !failure.empty()) {
        std::fprintf(stderr, "%s\n", failure.c_str());
        return 1;
    }
    ScopedWorkDir folder;
    // Frame 25 of 50 white, the rest grey; a 4 ms 1 kHz click at 1.000 s.
    const std::string source =
        "-f lavfi -i \"color=c=gray:s=320x180:r=25:d=2,geq=lum='if(eq(N,25),235,90)':cb=128:cr=128\" "
        "-f lavfi -i \"aevalsrc='if(between(t,1,1.004),0.8*sin(2*PI*1000*t),0)':s=48000:d=2\" -ac 1 "
        "-c:v libx264 -preset veryfast -pix_fmt yuv420p -t 2 ";
    const struct {
        const char* name;
        std::string file;
        const char* audio;
    } clips[] = {{"PCM in MKV", (folder.Path() / "flash.mkv").string(), "-c:a pcm_s16le "},
                 {"AAC in MP4", (folder.Path() / "flash.mp4").string(), "-c:a aac "}};
    const bool withMpv =
        std::getenv("AXO_BENCH_OURS_ONLY") == nullptr && std::system("command -v mpv >/dev/null 2>&1") == 0;
    for (const auto& clip : clips) {
        if (std::system(("ffmpeg -loglevel error -y " + source + clip.audio + clip.file).c_str()) != 0) {
            std::fprintf(stderr, "ffmpeg could not make %s\n", clip.file.c_str());
            return 1;
        }
        Row("ours", clip.name, Offsets(stage.sink, [&] {
                return Spawn({player, "--unattended", "--fullscreen", "--loop", "--play", clip.file},
                             folder.Path());
            }, 6, seconds));
        if (withMpv) {
            Row("mpv --loop-file=inf", clip.name, Offsets(stage.sink, [&] {
                    return Spawn({"mpv", "--loop-file=inf", "--fs", "--no-config", "--osd-level=0", "--really-quiet",
                                  "--vo=x11", "--ao=pulse", clip.file},
                                 "/tmp");
                }, 3, seconds));
        }
    }
    return 0;
}
