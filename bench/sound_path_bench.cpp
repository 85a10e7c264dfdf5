// What the node's own sound path costs the output thread per 10 ms period:
// both decks' queues mixed (one playing a stereo stream, the other held
// with a pre-rolled next pass, as in a loop) and the mix kept to the clock
// by the resampler, at a device on time and one 100 ppm off. The share of
// one core is the time per period over 10 ms.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "view/sound_pace.h"

namespace {

constexpr unsigned kPeriod = 480;
constexpr int64_t kT0 = 1'000'000'000;

void BM_SoundPeriod(benchmark::State& state)
{
    const double ppm = static_cast<double>(state.range(0));
    SoundMix mix;
    mix.SetGain(0, 1);
    mix.SetGain(1, 1);
    SoundPace pace(mix);
    std::vector<int16_t> block(kPeriod * 2);
    for (unsigned i = 0; i < kPeriod; ++i) {
        block[i * 2] = block[i * 2 + 1] = static_cast<int16_t>(8000 * std::sin(i * 0.0576));
    }
    mix.Deck(1).Hold();
    for (int b = 0; b < 100; ++b) {
        mix.Deck(1).Play(block.data(), kPeriod, kT0 + b * 10'000); // a second pre-rolled, held
    }
    std::vector<int16_t> out(kPeriod * 2);
    const double periodUs = kPeriod / (48000 * (1 + ppm * 1e-6)) * 1e6;
    double heardUs = kT0;
    int64_t fed = 0;
    for (auto _ : state) {
        while (static_cast<double>(fed) * 1e6 / 48000 < heardUs - kT0 + 300'000) {
            mix.Deck(0).Play(block.data(), kPeriod, kT0 + fed * 1'000'000 / 48000);
            fed += kPeriod;
        }
        pace.Pull(static_cast<int64_t>(heardUs), out.data(), kPeriod);
        benchmark::DoNotOptimize(out.data());
        heardUs += periodUs;
    }
}
BENCHMARK(BM_SoundPeriod)->Arg(0)->Arg(100)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
