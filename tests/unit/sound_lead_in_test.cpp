// The true first frames of a movie's sound, against ffmpeg's own decoding
// of the same file (which hands the decoder the encoder's priming frame and
// leaves out what the edit list skips), on small files ffmpeg makes here.
#include "view/sound_lead_in.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/scoped_work_dir.h"
#include "view/sound_lead_ins.h"

namespace {

// Each test has ffmpeg write small media files into a scoped work directory and passes their paths
// to DecodeSoundLeadIn with this frame count. One test compares the result sample by sample with
// ffmpeg's full decoding; the other expects an empty result from each file in its table. The count
// comes from SoundLeadIns, so the tests follow it if it changes.
constexpr unsigned kFrames = SoundLeadIns::kFrames;

// True only when the shell reports exit status 0, so a missing ffmpeg fails the caller's
// assertion. The -y lets a later call overwrite a file of the same name.
bool Ffmpeg(const std::string& arguments)
{
    return std::system(("ffmpeg -loglevel error -y " + arguments).c_str()) == 0;
}

// ffmpeg's decoding of the file's sound as S16 frames of its own channels.
std::vector<int16_t> Reference(const std::string& file)
{
    // The raw file lands beside the input, so it goes into the same work directory. A failed
    // decoding gives an empty vector, which the caller's size check catches.
    const std::string raw = file + ".raw";
    if (!Ffmpeg("-i " + file + " -vn -f s16le " + raw)) {
        return {};
    }
    std::ifstream in(raw, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

TEST(SoundLeadIn, AnAacSoundsFirstFramesAreThoseOfItsWholeDecoding)
{
    ScopedWorkDir folder;
    const struct {
        const char* what;
        const char* sound;
        int channels;
    } rows[] = {
        {"mono: on both channels", "-f lavfi -i sine=f=440:r=48000:d=2 -ac 1", 1},
        {"stereo", "-f lavfi -i sine=f=440:r=48000:d=2 -f lavfi -i sine=f=660:r=48000:d=2 "
                   "-filter_complex [0:a][1:a]amerge=inputs=2",
         2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string file = (folder.Path() / "tone.mp4").string();
        ASSERT_TRUE(Ffmpeg(std::string(row.sound) + " -c:a aac " + file));
        const std::vector<int16_t> reference = Reference(file);
        // Guards the indexing below: the reference holds one sample per frame for mono and two for
        // stereo.
        ASSERT_GE(reference.size(), size_t{kFrames} * row.channels);
        const std::vector<int16_t> leadIn = DecodeSoundLeadIn(file, kFrames);
        // The lead-in is interleaved stereo whatever the file's channel count.
        ASSERT_EQ(leadIn.size(), size_t{kFrames} * 2);
        int mostApart = 0;
        for (unsigned frame = 0; frame < kFrames; ++frame) {
            for (int c = 0; c < 2; ++c) {
                // For frame 5, mono compares reference[5] with both leadIn[10] and leadIn[11];
                // stereo compares reference[10] and reference[11] with them in turn.
                const int expected = reference[frame * row.channels + (row.channels == 1 ? 0 : c)];
                mostApart = std::max(mostApart, std::abs(leadIn[frame * 2 + c] - expected));
            }
        }
        EXPECT_LE(mostApart, 2);
        // The tone from its first frame on: no cold start's silence.
        int loudestFirst = 0;
        // 96 frames are 2 ms at 48 kHz, most of a 440 Hz cycle of about 109 frames, so a peak
        // falls inside.
        for (unsigned i = 0; i < 96 * 2; ++i) {
            loudestFirst = std::max(loudestFirst, std::abs(static_cast<int>(leadIn[i])));
        }
        EXPECT_GT(loudestFirst, 1000);
    }
}

TEST(SoundLeadIn, NoneWhereLibVlcNeedsNoneOrTheFileHasNone)
{
    ScopedWorkDir folder;
    const auto path = [&](const char* name) { return (folder.Path() / name).string(); };
    ASSERT_TRUE(Ffmpeg("-f lavfi -i sine=f=440:r=48000:d=2 -c:a pcm_s16le " + path("pcm.mkv")));
    ASSERT_TRUE(Ffmpeg("-f lavfi -i sine=f=440:r=44100:d=2 -c:a aac " + path("cd_rate.mp4")));
    // 0.02 s at 48 kHz is 960 frames.
    ASSERT_TRUE(Ffmpeg("-f lavfi -i sine=f=440:r=48000:d=0.02 -c:a aac " + path("short.mp4")));
    ASSERT_TRUE(Ffmpeg("-f lavfi -i color=c=gray:s=64x36:r=25:d=1 -c:v libx264 " + path("silent.mp4")));
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // decoder reads it.
    std::ofstream(path("text.mp4")) << "not a movie\n";
    // A decoder that opened this for reading would hang the test here, not fail an expectation.
    ASSERT_EQ(mkfifo(path("pipe.mp4").c_str(), 0600), 0);
    const struct {
        const char* what;
        std::string file;
    } rows[] = {
        {"PCM: no priming", path("pcm.mkv")},
        {"44.1 kHz: libVLC resamples it its own way", path("cd_rate.mp4")},
        {"a sound shorter than the lead-in", path("short.mp4")},
        {"no sound", path("silent.mp4")},
        {"not a movie", path("text.mp4")},
        {"a FIFO, whose opening would wait for a writer for good", path("pipe.mp4")},
        {"no such file", path("missing.mp4")},
    };
    for (const auto& row : rows) {
        EXPECT_TRUE(DecodeSoundLeadIn(row.file, kFrames).empty()) << row.what;
    }
}

} // namespace
