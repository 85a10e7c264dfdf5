// The sound at the joins of a loop: the player loops a two-second clip with
// a steady 440 Hz tone, its sound goes to a private PulseAudio null sink,
// and the sink's monitor is recorded. The tone's loudness, 2 ms at a time,
// shows each join's gap (quieter than a third of the steady level) or
// overlap (two tones at once, louder than 1.6 times it). Once with the tone
// as PCM (what the player's join costs) and once as AAC in MP4 (as shows
// deliver it, with the codec's own padding at both ends). mpv
// --loop-file=inf plays the same clips into the same sink in the same run.
//
// usage: loop_sound_bench PLAYER SECONDS   (inside a network namespace)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_stats.h"
#include "child_process.h"
#include "sound_bench_stage.h"
#include "support/scoped_work_dir.h"

namespace {

constexpr int kRate = 48000;
constexpr int kWindow = kRate / 500; // 2 ms

void Report(const char* who, const char* clip, const std::vector<int16_t>& samples, double seconds)
{
    std::vector<double> levels;
    for (size_t at = 0; at + kWindow <= samples.size(); at += kWindow) {
        double sum = 0;
        for (int i = 0; i < kWindow; ++i) {
            sum += static_cast<double>(samples[at + i]) * samples[at + i];
        }
        levels.push_back(std::sqrt(sum / kWindow));
    }
    if (levels.empty()) {
        std::printf("| loop join sound, %s, %s | nothing recorded | - | - |\n", who, clip);
        return;
    }
    const double steady = Median(levels);
    std::vector<double> gaps;
    std::vector<double> overlaps;
    double gap = 0;
    double overlap = 0;
    // The first second is the start, not a join.
    for (size_t i = 500; i < levels.size(); ++i) {
        if (levels[i] < steady / 3) {
            gap += 2;
        } else if (gap > 0) {
            gaps.push_back(gap);
            std::fprintf(stderr, "%s, %s: a gap of %.0f ms ending %.3f s into the recording\n", who, clip, gap,
                         static_cast<double>(i) * kWindow / kRate);
            gap = 0;
        }
        if (levels[i] > steady * 1.6) {
            overlap += 2;
        } else if (overlap > 0) {
            overlaps.push_back(overlap);
            overlap = 0;
        }
    }
    const auto most = [](const std::vector<double>& v) { return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()); };
    std::printf("| loop join sound, %s, %s: gaps (median / max) and overlaps (count, max) in %.0f s (about %.0f "
                "joins) | %zu gaps, %.0f / %.0f ms | %zu overlaps, max %.0f ms | frame period 40 ms |\n",
                who, clip, seconds, seconds / 2 - 1, gaps.size(), gaps.empty() ? 0.0 : Median(gaps), most(gaps),
                overlaps.size(), most(overlaps));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s PLAYER SECONDS\n", argv[0]);
        return 2;
    }
    char player[PATH_MAX];
    if (realpath(argv[1], player) == nullptr) {
        std::fprintf(stderr, "no player\n");
        return 2;
    }
    const double seconds = std::max(6.0, std::atof(argv[2]));
    SoundBenchStage stage;
    if (const std::string failure = stage.Start(); !failure.empty()) {
        std::fprintf(stderr, "%s\n", failure.c_str());
        return 1;
    }
    ScopedWorkDir folder;
    const std::string source = "-f lavfi -i color=c=gray:s=320x180:r=25:d=2 -f lavfi -i sine=f=440:r=48000:d=2 -ac 1 "
                               "-c:v libx264 -preset veryfast -pix_fmt yuv420p -t 2 ";
    const struct {
        const char* name;
        std::string file;
        const char* audio;
    } clips[] = {{"PCM in MKV", (folder.Path() / "tone.mkv").string(), "-c:a pcm_s16le "},
                 {"AAC in MP4", (folder.Path() / "tone.mp4").string(), "-c:a aac "}};
    const bool withMpv = std::getenv("AXO_BENCH_OURS_ONLY") == nullptr && std::system("command -v mpv >/dev/null 2>&1") == 0;
    for (const auto& clip : clips) {
        if (std::system(("ffmpeg -loglevel error -y " + source + clip.audio + clip.file).c_str()) != 0) {
            std::fprintf(stderr, "ffmpeg could not make %s\n", clip.file.c_str());
            return 1;
        }
        const pid_t pid = Spawn({player, "--unattended", "--loop", "--play", clip.file}, folder.Path());
        usleep(6000000);
        Report("ours", clip.name, stage.sink.RecordTimed(seconds, 10).samples, seconds);
        Stop(pid);
        if (withMpv) {
            const pid_t mpv = Spawn({"mpv", "--loop-file=inf", "--no-config", "--really-quiet", "--ao=pulse",
                                     "--vo=null", clip.file},
                                    "/tmp");
            usleep(2000000);
            Report("mpv --loop-file=inf", clip.name, stage.sink.RecordTimed(seconds, 10).samples, seconds);
            Stop(mpv);
        }
    }
    return 0;
}
