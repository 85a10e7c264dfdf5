#pragma once
#include <cstdint>
#include <vector>

#include "view/sound_mix.h"

struct SRC_STATE_tag;

// The mix at the sound device's own pace. A sound card's crystal and
// CLOCK_MONOTONIC (which libVLC and the pictures keep to) differ by up to
// about 100 ppm, 0.36 s an hour: written sample after sample, the sound
// would slip from the pictures. So the stream keeps its own time, the time
// of the next frame pulled from the mix, and each period compares it with
// when the device says that frame will be heard; a slow loop (a few seconds)
// turns the difference into how many stream frames a device period takes,
// and a resampler (libsamplerate, whose ratio may change from one call to
// the next and glides there within the call, without a click) makes them
// the period.
class SoundPace {
public:
    // A correction of at most this much: 1.7 cents of pitch, unheard.
    static constexpr double kMostPpm = 1000;
    // How fast a difference is worked off: one of 2 ms asks for the most
    // correction; a device 100 ppm off stays 0.2 ms from the clock.
    static constexpr double kLoopSeconds = 2;

    // A difference larger than this is a jump of the device's time, not a
    // drift: the stream's time is set anew.
    static constexpr double kJumpUs = 20'000;

    explicit SoundPace(SoundMix& mix);
    ~SoundPace();
    SoundPace(const SoundPace&) = delete;
    SoundPace& operator=(const SoundPace&) = delete;

    // Fills `frames` device frames, the first of which the device will play
    // at heardUs (CLOCK_MONOTONIC microseconds). The first period after a
    // Restart sets the stream's time.
    void Pull(int64_t heardUs, int16_t* out, unsigned frames);
    // A new device or one that stopped: the stream's time starts again.
    void Restart();
    // The stream's time less the device's, smoothed: positive when the
    // sound would be heard early.
    double AheadUs() const { return m_aheadUs; }
    // The correction in parts per million: positive when the stream is
    // played faster than its rate.
    double CorrectionPpm() const { return (m_ratio - 1) * 1e6; }

private:
    SoundMix& m_mix;
    // Pulls what a period needs at this ratio, then resamples it.
    void TopUp(size_t frames);

    SRC_STATE_tag* m_resampler = nullptr;
    std::vector<float> m_in;     // stream frames pulled and not yet resampled, interleaved
    std::vector<int16_t> m_pull; // one pull from the mix
    std::vector<float> m_out;
    bool m_started = false;
    int64_t m_originUs = 0;     // the stream's time at its frame 0
    int64_t m_pulledFrames = 0; // stream frames pulled from the mix since the origin
    double m_resampledFrames = 0; // of those, the ones made into device frames (at their ratio)
    int64_t m_usedFrames = 0;     // and the ones the resampler took (it keeps some back)
    double m_aheadUs = 0;
    double m_ratio = 1; // stream frames per device frame
};
