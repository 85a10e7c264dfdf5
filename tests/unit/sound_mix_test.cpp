// The node's sound path without a sound card: what each period of the
// output holds, by the samples' times, pauses, flushes, joins and gains.
#include "view/sound_mix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

constexpr unsigned kPeriod = 480; // 10 ms
constexpr int64_t kT0 = 1'000'000'000;

// A block of `frames` frames whose samples count on from `first` (both channels alike).
std::vector<int16_t> Counting(unsigned frames, int first)
{
    std::vector<int16_t> samples;
    for (unsigned i = 0; i < frames; ++i) {
        samples.push_back(static_cast<int16_t>(first + static_cast<int>(i)));
        samples.push_back(static_cast<int16_t>(first + static_cast<int>(i)));
    }
    return samples;
}

// One channel of `periods` periods pulled from startUs on.
std::vector<int> PullLeft(SoundQueue& queue, int64_t startUs, int periods)
{
    std::vector<int> left;
    std::vector<int16_t> out(kPeriod * 2);
    for (int p = 0; p < periods; ++p) {
        queue.Pull(startUs + p * 10'000, out.data(), kPeriod);
        for (unsigned i = 0; i < kPeriod; ++i) {
            left.push_back(out[i * 2]);
        }
    }
    return left;
}

// Where the first sound is, and how many frames of sound there are.
struct Placed {
    long first = -1;
    long count = 0;
};
Placed Place(const std::vector<int>& left)
{
    Placed placed;
    for (size_t i = 0; i < left.size(); ++i) {
        if (left[i] != 0) {
            placed.first = placed.first < 0 ? static_cast<long>(i) : placed.first;
            ++placed.count;
        }
    }
    return placed;
}

} // namespace

TEST(SoundQueue, EachSampleGoesOutAtItsTime)
{
    const struct {
        const char* what;
        int64_t dueUs; // the block's time, from the first period's start
        long first;    // where its first sample lands
        long count;    // of its 960 frames, how many are written
        uint64_t dropped;
    } rows[] = {
        {"due 5 ms into the first period", 5'000, 240, 960, 0},
        {"due exactly at the start", 0, 0, 960, 0},
        {"5 ms late: its first 240 frames have passed", -5'000, 0, 720, 240},
        {"due after the pulled time: nothing yet", 60'000, -1, 0, 0},
        {"all of it late", -40'000, -1, 0, 960},
    };
    for (const auto& row : rows) {
        SoundQueue queue;
        const auto samples = Counting(960, 1);
        queue.Play(samples.data(), 960, kT0 + row.dueUs);
        const Placed placed = Place(PullLeft(queue, kT0, 5));
        EXPECT_EQ(placed.first, row.first) << row.what;
        EXPECT_EQ(placed.count, row.count) << row.what;
        EXPECT_EQ(queue.DroppedFrames(), row.dropped) << row.what;
    }
}

TEST(SoundQueue, BlocksThatFollowOnAreWrittenSampleForSample)
{
    SoundQueue queue;
    // Three blocks of 10 ms whose times jitter by a millisecond: written on without a break.
    for (int b = 0; b < 3; ++b) {
        const auto samples = Counting(480, 1 + b * 480);
        queue.Play(samples.data(), 480, kT0 + b * 10'000 + (b == 1 ? 1'000 : 0));
    }
    const std::vector<int> left = PullLeft(queue, kT0, 4);
    for (int i = 0; i < 1440; ++i) {
        ASSERT_EQ(left[static_cast<size_t>(i)], i + 1) << "frame " << i;
    }
    EXPECT_EQ(Place(left).count, 1440);
}

TEST(SoundQueue, APauseHoldsTheSoundAndTheResumeMovesItOn)
{
    SoundQueue queue;
    const auto samples = Counting(960, 1);
    queue.Play(samples.data(), 960, kT0);
    std::vector<int> left = PullLeft(queue, kT0, 1); // 480 frames out
    queue.Pause(kT0 + 10'000);
    const std::vector<int> paused = PullLeft(queue, kT0 + 10'000, 3);
    EXPECT_EQ(Place(paused).count, 0) << "sound while paused";
    queue.Resume(kT0 + 40'000);
    const std::vector<int> resumed = PullLeft(queue, kT0 + 40'000, 1);
    EXPECT_EQ(resumed.front(), 481) << "the resume does not go on where the pause stopped";
    EXPECT_EQ(Place(resumed).count, 480);
    EXPECT_EQ(queue.DroppedFrames(), 0u);
}

TEST(SoundQueue, AFlushEmptiesAndTheNextBlockGoesOutAtItsOwnTime)
{
    SoundQueue queue;
    const auto samples = Counting(960, 1);
    queue.Play(samples.data(), 960, kT0);
    PullLeft(queue, kT0, 1);
    queue.Flush();
    EXPECT_FALSE(queue.NextDueUs());
    EXPECT_FALSE(queue.Started());
    queue.Play(samples.data(), 960, kT0 + 25'000);
    const Placed placed = Place(PullLeft(queue, kT0 + 10'000, 4));
    EXPECT_EQ(placed.first, 720) << "15 ms into the pulled time";
}

// A pre-roll paused and then stopped (a show's stop during a loop): the
// next movie on that deck is never resumed by libVLC, and must sound.
TEST(SoundQueue, AFlushEndsAPauseSoTheNextMovieSounds)
{
    SoundQueue queue;
    const auto samples = Counting(960, 1);
    queue.Play(samples.data(), 960, kT0);
    queue.Pause(kT0);
    queue.Flush();
    queue.Play(samples.data(), 960, kT0 + 10'000);
    EXPECT_EQ(Place(PullLeft(queue, kT0 + 10'000, 2)).count, 960) << "the next movie is silent";
}

TEST(SoundQueue, MoreThanThreeSecondsAheadIsDroppedAndCounted)
{
    SoundQueue queue;
    const auto samples = Counting(48000, 1);
    for (int s = 0; s < 5; ++s) {
        queue.Play(samples.data(), 48000, kT0 + s * 1'000'000);
    }
    EXPECT_EQ(queue.DroppedFrames(), 48000u);
}

// The join: the next pass's first sample, due within 10 ms of the end of the
// pass on air, goes out right after its last sample; farther, at its time.
TEST(SoundMix, ANextPassDueNearTheEndFollowsSampleForSample)
{
    const struct {
        const char* what;
        int64_t nextDueAfterEndUs;
        long gapFrames; // silence between the two
    } rows[] = {
        {"due 6 ms after the end", 6'000, 0},
        {"due 8 ms before the end", -8'000, 0},
        {"due 15 ms after the end: at its own time", 15'000, 720},
    };
    for (const auto& row : rows) {
        SoundMix mix;
        mix.SetGain(0, 1);
        mix.SetGain(1, 1);
        const auto pass = Counting(960, 1000); // 20 ms, never zero
        mix.Deck(0).Play(pass.data(), 960, kT0 + 30'000);
        mix.Deck(0).Drain();
        mix.Deck(1).Play(pass.data(), 960, kT0 + 50'000 + row.nextDueAfterEndUs);
        std::vector<int> left;
        std::vector<int16_t> out(kPeriod * 2);
        for (int p = 0; p < 12; ++p) {
            mix.Pull(kT0 + p * 10'000, out.data(), kPeriod);
            for (unsigned i = 0; i < kPeriod; ++i) {
                left.push_back(out[i * 2]);
            }
        }
        // Skip the ramp of the first pulls: the gains start at 0.
        const long firstEnd = 1440 + 960; // the first pass: 30 ms in, 20 ms long
        long gap = 0;
        size_t i = static_cast<size_t>(firstEnd);
        while (i < left.size() && left[i] == 0) {
            ++gap;
            ++i;
        }
        EXPECT_EQ(left[static_cast<size_t>(firstEnd) - 1], 1959) << row.what << ": the first pass's last sample";
        EXPECT_EQ(gap, row.gapFrames) << row.what;
        EXPECT_EQ(left[i], 1000) << row.what << ": the next pass's first sample";
    }
}

// A mute in the middle of a tone ramps down over 5 ms: no step between two
// samples is larger than the sine's own plus what the ramp adds.
TEST(SoundMix, AMuteAndAnUnmuteRampWithoutAClick)
{
    SoundMix mix;
    mix.SetGain(0, 1);
    std::vector<int16_t> tone;
    for (int i = 0; i < 48000; ++i) {
        const auto value = static_cast<int16_t>(std::lround(16000 * std::sin(2 * M_PI * 440 * i / 48000.0)));
        tone.push_back(value);
        tone.push_back(value);
    }
    mix.Deck(0).Play(tone.data(), 48000, kT0);
    std::vector<int> left;
    std::vector<int16_t> out(kPeriod * 2);
    for (int p = 0; p < 60; ++p) {
        if (p == 20) {
            mix.SetGain(0, 0);
        }
        if (p == 40) {
            mix.SetGain(0, 1);
        }
        mix.Pull(kT0 + p * 10'000, out.data(), kPeriod);
        for (unsigned i = 0; i < kPeriod; ++i) {
            left.push_back(out[i * 2]);
        }
    }
    const double sineStep = 16000 * 2 * M_PI * 440 / 48000.0; // the largest step of the tone itself
    int largest = 0;
    for (size_t i = kPeriod + 1; i < left.size(); ++i) {
        largest = std::max(largest, std::abs(left[i] - left[i - 1]));
    }
    EXPECT_LE(largest, sineStep + 16000.0 / SoundMix::kRampFrames + 2);
    long mutedSound = 0;
    for (size_t i = 21 * kPeriod; i < 40 * kPeriod; ++i) {
        mutedSound += left[i] != 0 ? 1 : 0;
    }
    EXPECT_EQ(mutedSound, 0) << "sound while muted";
    EXPECT_TRUE(mix.LevelDb().has_value());
    EXPECT_NEAR(*mix.LevelDb(), 20 * std::log10(16000 / 32768.0), 0.5);
}
