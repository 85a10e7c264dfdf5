#include "view/sound_mix.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

void SoundMix::SetGain(int deck, float gain)
{
    m_target[static_cast<size_t>(deck)] = std::clamp(gain, 0.0f, 2.0f);
}

void SoundMix::SetMuted(int deck, bool muted)
{
    m_muted[static_cast<size_t>(deck)] = muted;
}

void SoundMix::PlaceJoins(int64_t periodStartUs, unsigned frames)
{
    const int64_t periodUs = static_cast<int64_t>(frames) * 1'000'000 / SoundQueue::kRate;
    for (int next = 0; next < kDecks; ++next) {
        for (int other = 0; other < kDecks; ++other) {
            // A held deck (a cue waiting for its play) ends nothing.
            if (other != next && !Deck(other).Held()) {
                PlaceJoin(Deck(next), Deck(other), periodStartUs, periodUs);
            }
        }
    }
}

void SoundMix::PlaceJoin(SoundQueue& joining, SoundQueue& ending, int64_t periodStartUs, int64_t periodUs)
{
    if (ending.Paused()) {
        // It ends later by a pause libVLC has not yet told: a join placed
        // against it now (the engine's, timed by its own measure of the
        // pause) would cut it off before its end.
        return;
    }
    // Released as a join by the engine, or never held and not yet started.
    std::optional<int64_t> start = joining.PendingJoinUs();
    if (!start && !joining.Started()) {
        start = joining.NextDueUs();
        if (!start) {
            return;
        }
        const std::optional<int64_t> end = ending.EndUs();
        if (end && std::llabs(*start - *end) <= kJoinWithinUs) {
            joining.StartAt(*end);
        }
        return;
    }
    if (!start) {
        return;
    }
    const std::optional<int64_t> end = ending.EndUs();
    if (!end && *start >= periodStartUs + 2 * periodUs) {
        // Timed well ahead (a loop's next pass is released as soon as its
        // join is timed): the end of the pass on air's sound is known
        // once its last frame is in, and the join waits for it.
        return;
    }
    if (end && std::llabs(*start - *end) <= kJoinWithinUs) {
        joining.StartAt(*end);
        start = end;
    }
    if (ending.Started() || ending.NextDueUs()) {
        ending.CutAt(*start); // what the pass on air has beyond the join gives way
    }
}

void SoundMix::Pull(int64_t startUs, int16_t* out, unsigned frames)
{
    PlaceJoins(startUs, frames);
    const size_t samples = static_cast<size_t>(frames) * SoundQueue::kChannels;
    m_mixed.assign(samples, 0);
    m_deckSamples.resize(samples);
    std::vector<int32_t>& mixed = m_mixed;
    std::vector<int16_t>& deckSamples = m_deckSamples;
    for (int deck = 0; deck < kDecks; ++deck) {
        Deck(deck).Pull(startUs, deckSamples.data(), frames);
        const float target = m_muted[static_cast<size_t>(deck)] ? 0.0f : m_target[static_cast<size_t>(deck)].load();
        float& gain = m_gain[static_cast<size_t>(deck)];
        bool& lastSilent = m_lastFrameSilent[static_cast<size_t>(deck)];
        const float step = 1.0f / kRampFrames;
        for (unsigned frame = 0; frame < frames; ++frame) {
            const int16_t* samples = deckSamples.data() + static_cast<size_t>(frame) * SoundQueue::kChannels;
            const bool silent = std::all_of(samples, samples + SoundQueue::kChannels, [](int16_t s) { return s == 0; });
            if (silent && lastSilent) {
                gain = target; // nothing sounds to ramp
            } else {
                gain = gain < target ? std::min(target, gain + step) : std::max(target, gain - step);
            }
            lastSilent = silent;
            for (int channel = 0; channel < SoundQueue::kChannels; ++channel) {
                const size_t i = static_cast<size_t>(frame) * SoundQueue::kChannels + channel;
                mixed[i] += static_cast<int32_t>(std::lround(deckSamples[i] * gain));
            }
        }
    }
    int peak = 0;
    for (size_t i = 0; i < samples; ++i) {
        out[i] = static_cast<int16_t>(std::clamp<int32_t>(mixed[i], -32768, 32767));
        peak = std::max(peak, std::abs(static_cast<int>(out[i])));
    }
    const int64_t tenth = startUs / 100'000;
    std::lock_guard lock(m_levelMutex);
    const size_t slot = static_cast<size_t>(tenth % 10);
    if (m_peakTenth[slot] != tenth) {
        m_peakTenth[slot] = tenth;
        m_peaks[slot] = 0;
    }
    m_peaks[slot] = std::max(m_peaks[slot], peak);
    m_latestTenth = std::max(m_latestTenth, tenth);
}

std::optional<double> SoundMix::LevelDb() const
{
    std::lock_guard lock(m_levelMutex);
    int peak = 0;
    for (size_t slot = 0; slot < m_peaks.size(); ++slot) {
        if (m_latestTenth - m_peakTenth[slot] < 10) {
            peak = std::max(peak, m_peaks[slot]);
        }
    }
    if (peak == 0) {
        return std::nullopt;
    }
    return 20 * std::log10(peak / 32768.0);
}
