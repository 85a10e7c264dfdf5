// The sound kept to the system clock whatever the sound card's crystal does:
// a simulated device that plays a little fast or slow, whose delay is told
// with a jitter, and a deck that plays a steady stream whose samples tell
// their own frame number.
#include "view/sound_pace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr unsigned kPeriod = 480;
constexpr int64_t kT0 = 1'000'000'000;
// A sample tells its frame number over 16: a slow ramp, which resampling keeps.
constexpr int kFramesPerStep = 16;
constexpr int kSteps = 20000;

int16_t RampAt(int64_t frame)
{
    return static_cast<int16_t>((frame / kFramesPerStep) % kSteps);
}

// The largest difference, in ms, between the frame heard at a period's start
// and the frame due then, over the last minute of `minutes` with a device
// `ppm` fast whose delay is told up to 3 ms off.
double LargestSlipMs(double ppm, int minutes)
{
    SoundMix mix;
    mix.SetGain(0, 1);
    SoundPace pace(mix);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> jitterUs(-3000, 3000);
    const double periodUs = kPeriod / (SoundQueue::kRate * (1 + ppm * 1e-6)) * 1e6;
    const int periods = minutes * 60 * 100;
    double heardUs = kT0;
    int64_t fed = 0;
    std::vector<int16_t> block(kPeriod * 2);
    std::vector<int16_t> out(kPeriod * 2);
    double largest = 0;
    for (int p = 0; p < periods; ++p) {
        // The deck's stream, half a second ahead, each block at its time.
        while (static_cast<double>(fed) * 1e6 / SoundQueue::kRate < heardUs - kT0 + 500'000) {
            for (unsigned i = 0; i < kPeriod; ++i) {
                block[i * 2] = block[i * 2 + 1] = RampAt(fed + i);
            }
            mix.Deck(0).Play(block.data(), kPeriod, kT0 + fed * 1'000'000 / SoundQueue::kRate);
            fed += kPeriod;
        }
        pace.Pull(static_cast<int64_t>(heardUs) + jitterUs(random), out.data(), kPeriod);
        const int value = out[0];
        const double due = (heardUs - kT0) * SoundQueue::kRate / 1e6;
        const double wrap = static_cast<double>(kSteps) * kFramesPerStep;
        // Not where the ramp starts again: the resampler rounds that step off.
        const double fromWrap = std::fmod(due, wrap);
        if (p >= periods - 6000 && fromWrap > 4000 && fromWrap < wrap - 4000) {
            double heard = value * kFramesPerStep + std::floor(due / wrap) * wrap;
            if (heard - due > wrap / 2) {
                heard -= wrap;
            } else if (due - heard > wrap / 2) {
                heard += wrap;
            }
            largest = std::max(largest, std::abs(heard - due) / (SoundQueue::kRate / 1000.0));
        }
        heardUs += periodUs;
    }
    return largest;
}

} // namespace

TEST(SoundPace, TheSoundKeepsToTheClockWhateverTheDevicesCrystalDoes)
{
    const struct {
        const char* what;
        double ppm;
    } rows[] = {
        {"a device on time", 0},
        {"a device 300 ppm fast (1.1 s an hour)", 300},
        {"a device 300 ppm slow", -300},
    };
    for (const auto& row : rows) {
        // Uncorrected, 3 minutes at 300 ppm are 54 ms.
        EXPECT_LT(LargestSlipMs(row.ppm, 3), 1.5) << row.what;
    }
}
