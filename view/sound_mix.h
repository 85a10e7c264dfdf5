#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "view/sound_queue.h"

// The node's sound: the decks' queues mixed into the one output, period by
// period. Each deck has a gain (its volume, 0 when muted or its sound is
// off) that takes effect from the next sample with a ramp of 5 ms, so a mute
// or a cut never clicks; over a deck's silence it takes effect at once, so a
// sound that begins muted is not heard for the ramp's first milliseconds. The join: a deck whose first sample is due within
// 10 ms of the end of the other deck's sound is written straight after its
// last sample, sample for sample, so a loop's next pass or a cue that
// follows leaves no gap; a deck released as a join (see
// SoundQueue::ReleaseAt) also ends the other deck's sound where it starts,
// so the two never overlap.
class SoundMix {
public:
    // The show's two decks (on air, cue) and a parked cue's.
    static constexpr int kDecks = 3;
    static constexpr int64_t kJoinWithinUs = 10'000;
    static constexpr unsigned kRampFrames = SoundQueue::kRate / 200; // 5 ms

    SoundQueue& Deck(int deck) { return m_decks[static_cast<size_t>(deck)]; }
    // 0 (silent) to 1 (as the file is), up to 2 (libVLC's 200 %); from any thread.
    void SetGain(int deck, float gain);
    // Muted by the engine, whatever gain libVLC reports: libVLC takes a
    // mute only once its output for the movie has started, and reports the
    // deck's old one until then. From any thread.
    void SetMuted(int deck, bool muted);

    // The output's side: the period of `frames` starting at startUs, mixed
    // into out (interleaved stereo).
    void Pull(int64_t startUs, int16_t* out, unsigned frames);
    // The peak of the last second in dBFS; none while it was all silence.
    std::optional<double> LevelDb() const;

private:
    // Where a deck released as a join starts against the other's end, once
    // that end is known or the join is due within the next two periods.
    void PlaceJoins(int64_t periodStartUs, unsigned frames);
    // The same for one deck against one that may end before it.
    static void PlaceJoin(SoundQueue& joining, SoundQueue& ending, int64_t periodStartUs, int64_t periodUs);

    std::array<SoundQueue, kDecks> m_decks;
    std::array<std::atomic<float>, kDecks> m_target{};
    std::array<std::atomic<bool>, kDecks> m_muted{};
    std::array<float, kDecks> m_gain{}; // the output thread's, ramping to the target
    std::array<bool, kDecks> m_lastFrameSilent{}; // the output thread's: the deck's last frame was silence
    std::vector<int32_t> m_mixed;       // the output thread's, kept from period to period
    std::vector<int16_t> m_deckSamples;
    // Peaks of the last ten tenths of a second, by tenth.
    mutable std::mutex m_levelMutex;
    std::array<int, 10> m_peaks{};
    std::array<int64_t, 10> m_peakTenth{};
    int64_t m_latestTenth = 0;
};
