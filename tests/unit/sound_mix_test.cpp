// The node's sound path without a sound card: what each period of the
// output holds, by the samples' times, pauses, flushes, joins and gains.
#include "view/sound_mix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <cstdlib>
#include <vector>

namespace {

constexpr unsigned kPeriod = 480; // 10 ms
constexpr long kFade = SoundQueue::kFadeFrames;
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

// One channel of `periods` periods pulled from startUs on, of a deck's
// queue or of the mix.
template <typename Source>
std::vector<int> PullLeft(Source& source, int64_t startUs, int periods)
{
    std::vector<int> left;
    std::vector<int16_t> out(kPeriod * 2);
    for (int p = 0; p < periods; ++p) {
        source.Pull(startUs + p * 10'000, out.data(), kPeriod);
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

// Both gains full, and on deck 0 a pass of 20 ms (samples 1000 to 1959)
// due 30 ms into the first period, its end told.
void PlayAPassOnDeckZero(SoundMix& mix)
{
    mix.SetGain(0, 1);
    mix.SetGain(1, 1);
    const auto pass = Counting(960, 1000);
    mix.Deck(0).Play(pass.data(), 960, kT0 + 30'000);
    mix.Deck(0).Drain();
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
    EXPECT_EQ(Place(paused).count, kFade) << "sound while paused, beyond its fade";
    queue.Resume(kT0 + 40'000);
    const std::vector<int> resumed = PullLeft(queue, kT0 + 40'000, 1);
    EXPECT_EQ(resumed[kFade], 481 + kFade) << "the resume does not go on where the pause stopped";
    EXPECT_EQ(Place(resumed).count, 480);
    EXPECT_EQ(queue.DroppedFrames(), 0u);
}

// A pass joined sample for sample on the one before runs a little off its
// own times; a pause and its resume keep the place it had, so its end (and
// the next join) moves by the pause and nothing more. Caught: the sound
// went on at the blocks' own times, and the join after a pause (an
// operator's Pause in Player Controls) had a gap of 5 to 20 ms.
TEST(SoundQueue, AResumeGoesOnWhereTheSoundLeftOffNotAtItsOwnTimes)
{
    for (const int64_t offUs : {7'000, -7'000, 0}) {
        SCOPED_TRACE(offUs);
        SoundQueue queue;
        const auto samples = Counting(4800, 1000); // 100 ms
        queue.Play(samples.data(), 4800, kT0 + offUs);
        queue.StartAt(kT0); // the join puts it here
        EXPECT_EQ(PullLeft(queue, kT0, 3)[0], 1000);
        queue.Pause(kT0 + 30'000);
        EXPECT_EQ(Place(PullLeft(queue, kT0 + 30'000, 10)).count, kFade) << "heard while paused, beyond its fade";
        queue.Resume(kT0 + 530'000);
        queue.Drain();
        EXPECT_EQ(queue.EndUs(), kT0 + 600'000) << "the end the next pass joins";
        const std::vector<int> after = PullLeft(queue, kT0 + 530'000, 8);
        EXPECT_EQ(after[kFade], 1000 + 1440 + kFade)
            << "the next sample is not where the sound left off, the pause later";
        EXPECT_EQ(Place(after).count, 4800 - 1440);
        EXPECT_EQ(queue.DroppedFrames(), 0u);
    }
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
    const std::vector<int> left = PullLeft(queue, kT0 + 10'000, 4);
    EXPECT_EQ(Place({left.begin() + kFade, left.end()}).first + kFade, 720)
        << "not 15 ms into the pulled time, after the flushed sound's fade";
    EXPECT_EQ(left[720], 1);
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
// A movie's true first frames (a lead-in: 1000, 1001, ... for 300 frames)
// against libVLC's stream of it, whose decoder started cold: 100 frames of
// silence, then the movie's own (or another sound), in blocks of 100 frames
// 2.083 ms apart. The lead-in takes the cold frames' place only where the
// rest agrees with it, and only before any of them went out.
TEST(SoundQueue, ALeadInTakesThePlaceOfColdFirstFramesWhereTheRestAgrees)
{
    constexpr unsigned kBlock = 100;
    const struct {
        const char* what;
        int apartAfterCold;   // libVLC's frames after the cold ones, less the lead-in's
        bool leadInLast;      // the lead-in comes after libVLC's frames
        bool writtenMeanwhile; // a period is pulled after the first block
        bool newInput;        // a new input on the deck after the lead-in
        bool taken;
    } rows[] = {
        {"the movie's own after its cold start", 0, false, false, false, true},
        {"the same within rounding", 3, false, false, false, true},
        {"the lead-in told after the frames came", 0, true, false, false, true},
        {"another sound", 100, false, false, false, false},
        {"its first frames went out already", 0, false, true, false, false},
        {"a new input on the deck", 0, false, false, true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        SoundQueue queue;
        if (!row.leadInLast) {
            queue.LeadIn(Counting(300, 1000));
        }
        if (row.newInput) {
            queue.Clear();
        }
        for (unsigned block = 0; block < 6; ++block) {
            std::vector<int16_t> samples = Counting(kBlock, 1000 + static_cast<int>(block * kBlock));
            for (unsigned i = 0; i < samples.size(); ++i) {
                samples[i] = block == 0 ? 0 : static_cast<int16_t>(samples[i] + (block >= 2 ? row.apartAfterCold : 0));
            }
            queue.Play(samples.data(), kBlock, kT0 + block * 2'083);
            if (block == 0 && row.writtenMeanwhile) {
                std::vector<int16_t> out(kPeriod * 2);
                queue.Pull(kT0, out.data(), kPeriod);
            }
        }
        if (row.leadInLast) {
            queue.LeadIn(Counting(300, 1000));
        }
        EXPECT_EQ(queue.LeadInsTaken(), row.taken ? 1u : 0u);
        if (!row.writtenMeanwhile) {
            const std::vector<int> left = PullLeft(queue, kT0, 2);
            EXPECT_EQ(left[0], row.taken ? 1000 : 0);
            EXPECT_EQ(left[99], row.taken ? 1099 : 0);
            EXPECT_EQ(left[150], 1150); // libVLC's own, or the lead-in alike to it
        }
    }
}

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
        PlayAPassOnDeckZero(mix);
        const auto pass = Counting(960, 1000);
        mix.Deck(1).Play(pass.data(), 960, kT0 + 50'000 + row.nextDueAfterEndUs);
        const std::vector<int> left = PullLeft(mix, kT0, 12);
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

// A gain set while the deck is silent holds from its sound's first sample:
// a cue loaded with its sound off, muted at its play, is not heard at all,
// and one unmuted before its sound is heard whole. The engine's mute holds
// whatever gain libVLC reports (libVLC reports a deck's old one until its
// output for the new movie starts). Caught: the gain ramped from the deck's
// last one over the sound's first 5 ms, and libVLC's old gain stood until
// it took the mute: a 109 with sound off heard at up to a quarter of its
// level at its 110, nine runs in ten.
TEST(SoundMix, AGainSetOverSilenceHoldsFromTheSoundsFirstSample)
{
    const struct {
        const char* what;
        float gain; // libVLC's, after the deck's last of 1 - gain
        bool muted; // by the engine
    } rows[] = {
        {"gain 0", 0, false},
        {"gain 1", 1, false},
        {"muted by the engine at libVLC's gain 1", 1, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        SoundMix mix;
        mix.SetGain(0, 1 - row.gain);
        PullLeft(mix, kT0, 3); // silent: nothing queued
        const auto sound = Counting(480, 1000);
        mix.Deck(0).Play(sound.data(), 480, kT0 + 32'000); // 2 ms into the next period
        mix.SetGain(0, row.gain);
        mix.SetMuted(0, row.muted);
        const std::vector<int> left = PullLeft(mix, kT0 + 30'000, 3);
        const Placed placed = Place(left);
        if (row.gain == 0 || row.muted) {
            EXPECT_EQ(placed.count, 0) << "heard while its gain was 0";
        } else {
            ASSERT_EQ(placed.first, 96);
            EXPECT_EQ(left[96], 1000) << "its first sample ramped";
            EXPECT_EQ(placed.count, 480);
        }
    }
}

// A sound stopped or started in its middle fades over 5 ms (a steady level
// of 8000, at which a hard stop is a step of 8000); a sound the output has
// not begun, or a join placed a frame off by rounding, is as it was.
TEST(SoundQueue, WhatStopsOrStartsInTheMiddleFadesWithoutAClick)
{
    constexpr int kLevel = 8000;
    const std::vector<int16_t> steady(48000 * 2, kLevel); // 1 s
    using Act = void (*)(SoundQueue&);
    const Act nothing = [](SoundQueue&) {};
    const struct {
        const char* what;
        int64_t dueUs; // the block's time against the first period's
        Act atTenMs;
        Act atFiftyMs;
        bool fades;  // the largest step is a fade's, not the level's from silence
        long heard;  // frames heard in 20 periods
    } rows[] = {
        // Begun in the middle (faded in), and then:
        {"a clear while it sounds", -30'000, [](SoundQueue& q) { q.Clear(); }, nothing, true, kPeriod + kFade},
        {"a flush while it sounds", -30'000, [](SoundQueue& q) { q.Flush(); }, nothing, true, kPeriod + kFade},
        {"a pause and its resume", -30'000, [](SoundQueue& q) { q.Pause(kT0 + 10'000); },
         [](SoundQueue& q) { q.Resume(kT0 + 50'000); }, true, kPeriod + kFade + 15 * kPeriod},
        {"a start whose first 30 ms came too late", -30'000, nothing, nothing, true, 20 * kPeriod},
        {"a start a frame late", -21, nothing, nothing, false, 20 * kPeriod},
        {"a clear before the output began", 10'000, [](SoundQueue& q) { q.Clear(); }, nothing, false, 0},
    };
    for (const auto& row : rows) {
        SoundQueue queue;
        queue.Play(steady.data(), 48000, kT0 + row.dueUs);
        std::vector<int> left{0}; // silence before
        for (int p = 0; p < 20; ++p) {
            if (p == 1) {
                row.atTenMs(queue);
            }
            if (p == 5) {
                row.atFiftyMs(queue);
            }
            const std::vector<int> period = PullLeft(queue, kT0 + p * 10'000, 1);
            left.insert(left.end(), period.begin(), period.end());
        }
        int largest = 0;
        for (size_t i = 1; i < left.size(); ++i) {
            largest = std::max(largest, std::abs(left[i] - left[i - 1]));
        }
        if (row.fades) {
            EXPECT_LE(largest, kLevel / kFade + 2) << row.what << ": a click";
        } else {
            EXPECT_EQ(largest, row.heard > 0 ? kLevel : 0) << row.what << ": not as it was";
        }
        EXPECT_EQ(Place(left).count, row.heard) << row.what;
    }
}

// The engine's join: the next pass is held while libVLC pre-rolls it (its
// samples carry times from before the pre-roll's pause, and the resumed
// stream's times are a pause later), then released for the instant its
// first picture goes on screen. Its sound follows the pass on air sample for
// sample when that instant is within 10 ms of the end of the pass on air's
// sound; the pass on air never sounds past the instant the next one starts
// (what a join before its end cuts off fades out under the next, 5 ms).
TEST(SoundMix, AHeldNextPassJoinsThePassOnAirWithoutAGapOrAnOverlap)
{
    const struct {
        const char* what;
        int64_t joinAfterEndUs; // the picture's join against the end of the pass on air's sound
        long gapFrames;         // silence between the two
        int lastOfOnAir;        // the pass on air's last sample heard
    } rows[] = {
        {"the join 6 ms after the end", 6'000, 0, 1959},
        {"the join 8 ms before the end", -8'000, 0, 1959},
        {"the join 15 ms after the end: at its instant", 15'000, 720, 1959},
        {"the join 15 ms before the end: the pass on air gives way there", -15'000, 0, 1959 - 720},
    };
    for (const auto& row : rows) {
        for (const bool parked : {false, true}) {
            SCOPED_TRACE(parked ? "a cue parked on the third deck" : "two decks");
            SoundMix mix;
            PlayAPassOnDeckZero(mix);
            if (parked) {
                // A show's short cue, held whole while it waits for its play:
                // its sound, timed where the join is, ends nothing and is cut by nothing.
                SoundQueue& cue = mix.Deck(2);
                cue.Hold();
                const auto sound = Counting(480, 5000);
                cue.Play(sound.data(), 480, kT0 + 45'000);
                cue.Drain();
            }
            SoundQueue& next = mix.Deck(1);
            next.Hold();
            // Pre-rolled five seconds ago; libVLC's pause and resume of the pre-roll are not heeded.
            const int64_t prerolled = kT0 - 5'000'000;
            const auto first = Counting(480, 1000);
            const auto second = Counting(480, 1480);
            next.Play(first.data(), 480, prerolled);
            next.Pause(prerolled + 20'000);
            next.Play(second.data(), 480, prerolled + 10'000 + 4'000'000); // the resumed stream's time
            const int64_t join = kT0 + 50'000 + row.joinAfterEndUs;
            next.ReleaseAt(join, prerolled - 3'000, true); // its first picture 3 ms before its first sample
            next.Resume(join - 12'000);
            const std::vector<int> left = PullLeft(mix, kT0, 12);
            // The gains start at 0 and ramp: the first pass starts 30 ms in, after the ramp.
            size_t i = 1440;
            while (i < left.size() && left[i] != 1000) {
                ++i; // the pass on air's first sample
            }
            size_t end = i;
            while (end + 1 < left.size() && left[end + 1] == left[end] + 1) {
                ++end;
            }
            EXPECT_EQ(left[end], row.lastOfOnAir) << row.what;
            size_t j = end + 1;
            long gap = 0;
            while (j < left.size() && left[j] == 0) {
                ++gap;
                ++j;
            }
            EXPECT_EQ(gap, row.gapFrames) << row.what;
            ASSERT_LT(j + 960, left.size()) << row.what;
            for (int k = 0; k < 960; ++k) {
                // Cut before its end, the pass on air fades out under the next.
                const int cutOff = row.lastOfOnAir < 1959 && k < kFade ? row.lastOfOnAir + 1 + k : 0;
                const double fading = cutOff * (1 - (k + 1.0) / (kFade + 1));
                ASSERT_NEAR(left[j + static_cast<size_t>(k)], 1000 + k + fading, 1)
                    << row.what << ": the next pass, frame " << k;
            }
            EXPECT_EQ(next.DroppedFrames(), 0u) << row.what;
            if (parked) {
                // Played later, the cue's sound is all there.
                mix.Deck(2).ReleaseAt(kT0 + 200'000, std::nullopt, false);
                EXPECT_EQ(Place(PullLeft(mix.Deck(2), kT0 + 200'000, 3)).count, 480) << row.what;
            }
        }
    }
}

// An operator's pause of the pass on air: the engine releases the next
// pass for the join by the pause as it measured it, before libVLC's resume
// of the pass on air reaches its sound. Paused, the pass on air's end is not
// known: nothing is placed against it until it resumes, and then the next
// pass follows it sample for sample. Caught: the join placed against the
// paused sound's old end cut the pass on air there, by the engine's measure
// of the pause; after the resume, by libVLC's 6 ms longer one, 6 ms of it
// were cut off (a tick at the join after a pause).
TEST(SoundMix, AJoinWaitsForThePassOnAirToResume)
{
    SoundMix mix;
    PlayAPassOnDeckZero(mix); // due 30 to 50 ms
    std::vector<int> left = PullLeft(mix, kT0, 4); // written up to 40 ms
    mix.Deck(0).Pause(kT0 + 40'000);
    SoundQueue& next = mix.Deck(1);
    next.Hold();
    const auto sound = Counting(480, 3000);
    next.Play(sound.data(), 480, kT0 - 5'000'000);
    next.ReleaseAt(kT0 + 150'000, std::nullopt, true); // the end, 100 ms later by the engine's measure
    const std::vector<int> paused = PullLeft(mix, kT0 + 40'000, 1);
    left.insert(left.end(), paused.begin(), paused.end());
    mix.Deck(0).Resume(kT0 + 146'000); // libVLC paused 106 ms
    const std::vector<int> resumed = PullLeft(mix, kT0 + 50'000, 15);
    left.insert(left.end(), resumed.begin(), resumed.end());

    const auto last = std::find(left.begin(), left.end(), 1959);
    ASSERT_NE(last, left.end()) << "the pass on air was cut before its end";
    EXPECT_EQ(last - left.begin(), 156 * 48 - 1) << "the pass on air ends 106 ms after 50 ms";
    ASSERT_LT(last + 480, left.end());
    for (int k = 1; k <= 480; ++k) {
        ASSERT_EQ(*(last + k), 3000 + k - 1) << "the next pass, frame " << k - 1;
    }
}

TEST(SoundQueue, HeldItWritesAndDropsNothingAndAReleaseAgainMovesItsStart)
{
    SoundQueue queue;
    queue.Hold();
    const auto samples = Counting(960, 1);
    queue.Play(samples.data(), 960, kT0 - 1'000'000); // long past, while held
    EXPECT_EQ(Place(PullLeft(queue, kT0, 3)).count, 0) << "sound while held";
    EXPECT_EQ(queue.DroppedFrames(), 0u);
    EXPECT_FALSE(queue.NextDueUs()) << "a held queue is due at no time";
    queue.ReleaseAt(kT0 + 80'000, std::nullopt, false);
    queue.ReleaseAt(kT0 + 50'000, std::nullopt, false); // the join moved before it started
    const Placed placed = Place(PullLeft(queue, kT0 + 30'000, 5));
    EXPECT_EQ(placed.first, 960) << "not 20 ms after the pulled time";
    EXPECT_EQ(placed.count, 960);
}

// The first sample placed against the pre-roll's first picture: libVLC's
// few milliseconds between a picture's time and its display are no offset,
// a sound that starts later in the movie keeps its place.
TEST(SoundQueue, TheFirstSampleIsPlacedAgainstTheFirstPicture)
{
    const struct {
        const char* what;
        int64_t sampleAfterPictureUs;
        bool join;
        long first; // frames after the release instant
    } rows[] = {
        {"with the picture", 0, false, 0},
        // libVLC shows a start's first picture about 10 ms before its time.
        {"10 ms after it: there", 10'000, false, 480},
        {"30 ms after it: there", 30'000, false, 1440},
        {"200 ms after it: there", 200'000, false, 9600},
        // A pre-roll's first picture displayed a frame late (40 ms at 25 fps).
        {"a join's, 40 ms before its picture: with it", -40'000, true, 0},
        {"a join's, 40 ms after it: with it", 40'000, true, 0},
        {"a join's, 200 ms after it: there", 200'000, true, 9600},
    };
    for (const auto& row : rows) {
        SoundQueue queue;
        queue.Hold();
        const auto samples = Counting(960, 1);
        queue.Play(samples.data(), 960, 5'000'000 + row.sampleAfterPictureUs);
        queue.ReleaseAt(kT0, 5'000'000, row.join);
        EXPECT_EQ(Place(PullLeft(queue, kT0, 30)).first, row.first) << row.what;
    }
}

// libVLC flushes as it lets go of a movie's decoder, after its last sound
// was handed over: that tail still plays. A stop empties it.
TEST(SoundQueue, AFlushAfterTheEndLetsTheTailPlayAndAClearDoesNot)
{
    for (const bool clear : {false, true}) {
        SoundQueue queue;
        const auto samples = Counting(960, 1);
        queue.Play(samples.data(), 960, kT0);
        queue.Drain();
        queue.Flush();
        if (clear) {
            queue.Clear();
        }
        EXPECT_EQ(Place(PullLeft(queue, kT0, 3)).count, clear ? 0 : 960) << (clear ? "cleared" : "flushed");
        // A movie played again after its end: a new stream, not the old one's end.
        queue.Play(samples.data(), 960, kT0 + 40'000);
        EXPECT_FALSE(queue.EndUs()) << "the new stream is taken for ended";
    }
}

// AAC pads a movie's last frame to 1024 samples: a loop's pass ends with its
// last picture, and the next pass follows its last real sample, whether or
// not libVLC has said the stream ended. Without a pass length (the loop off)
// the whole stream plays.
TEST(SoundMix, ThePaddingAfterAPassesLengthIsNeverHeard)
{
    for (const bool loop : {true, false}) {
        for (const bool drained : {true, false}) {
            SoundMix mix;
            mix.SetGain(0, 1);
            mix.SetGain(1, 1);
            std::vector<int16_t> pass = Counting(960, 1000); // 20 ms due 30 ms in
            const std::vector<int16_t> padding(240 * 2, 7777);
            pass.insert(pass.end(), padding.begin(), padding.end());
            mix.Deck(0).Play(pass.data(), 1200, kT0 + 30'000);
            if (loop) {
                mix.Deck(0).LastsFrames(960);
            }
            if (drained) {
                mix.Deck(0).Drain();
            }
            EXPECT_EQ(mix.Deck(0).EndUs().has_value(), loop || drained);
            SoundQueue& next = mix.Deck(1);
            next.Hold();
            const auto first = Counting(960, 3000);
            next.Play(first.data(), 960, kT0 - 5'000'000);
            next.ReleaseAt(kT0 + 52'000, kT0 - 5'000'000, true); // the picture's join 2 ms after the pass's end
            const std::vector<int> left = PullLeft(mix, kT0, 12);
            size_t last = 0; // the pass on air's last sample heard
            while (last < left.size() && left[last] != 1959) {
                ++last;
            }
            ASSERT_LT(last + 1, left.size());
            const std::string what = std::string(loop ? "a loop's pass" : "the loop off") +
                                     (drained ? ", drained" : ", not drained");
            if (loop) {
                EXPECT_EQ(left[last + 1], 3000) << what << ": the next pass follows the last real sample";
                EXPECT_EQ(std::count(left.begin(), left.end(), 7777), 0) << what;
            } else {
                EXPECT_EQ(left[last + 1], 7777) << what << ": all of the stream plays";
            }
        }
    }
}
