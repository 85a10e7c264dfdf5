#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "view/sound_mix.h"
#include "view/sound_pace.h"

using snd_pcm_t = struct _snd_pcm; // ALSA's, as <alsa/asoundlib.h> declares it

// The node's one sound output, opened at start and kept until the end: a
// thread writes the mix period by period (10 ms) to ALSA's default device
// (which is PipeWire's or PulseAudio's server where one runs, the sound
// card otherwise), silence when nothing plays. Each period is pulled for
// the time it will be heard: now plus what the device still holds, at the
// device's own pace (see SoundPace).
//
// Without a device the node plays on silent ("no sound device: playing
// without sound", once), the mix is pulled on the clock so the decks' sound
// keeps its time, and the device is looked for again every 10 s; the
// journal is told when one is found and when one is lost.
class SoundOutput {
public:
    static constexpr unsigned kPeriodFrames = SoundQueue::kRate / 100;
    static constexpr int kLookAgainMs = 10000;

    explicit SoundOutput(SoundMix& mix);
    ~SoundOutput();
    SoundOutput(const SoundOutput&) = delete;
    SoundOutput& operator=(const SoundOutput&) = delete;

    // The device's name, or "none".
    std::string DeviceName() const;

private:
    // How long the end waits for the device to play out what it holds.
    static constexpr int64_t kMostHeardOnCloseUs = 300'000;
    // Periods written at the end, from the ramp down on: silence by the last.
    static constexpr int kClosingPeriods = 5;

    static constexpr int64_t kPeriodUs = 1'000'000LL * kPeriodFrames / SoundQueue::kRate;

    void Run();
    // One period of the mix, pulled for when it will be heard; ALSA's
    // error when the device failed, 0 otherwise.
    int WritePeriod(snd_pcm_t* pcm, std::vector<int16_t>& period);
    // Right after a write: the device holds none of it, so the write did not wait.
    static bool HoldsNothing(snd_pcm_t* pcm);
    static int64_t NextPeriodOnTheClock(int64_t& nextUs);
    static void SleepUntil(int64_t atUs);
    void FadeOutAndClose(snd_pcm_t* pcm, std::vector<int16_t>& period);

    SoundMix& m_mix;
    SoundPace m_pace{m_mix}; // the output thread's
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_open{false};
    std::thread m_thread;
};

// CLOCK_MONOTONIC in microseconds: libVLC's clock.
int64_t MonotonicUs();

// How much later than the picture the sound is heard (--sound-delay: a
// projector that shows its picture late), 0 to 1000 ms.
void SetSoundDelayMs(int ms);
int SoundDelayMs();
