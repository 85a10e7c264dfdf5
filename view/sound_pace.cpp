#include "view/sound_pace.h"

#include <samplerate.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int kChannels = SoundQueue::kChannels;

double FramesToUs(double frames)
{
    return frames * 1e6 / SoundQueue::kRate;
}

} // namespace

SoundPace::SoundPace(SoundMix& mix) : m_mix(mix)
{
    int error = 0;
    // The fastest of its band-limited converters: a fraction of a per cent
    // of one core for a stereo stream.
    m_resampler = src_new(SRC_SINC_FASTEST, kChannels, &error);
}

SoundPace::~SoundPace()
{
    if (m_resampler != nullptr) {
        src_delete(m_resampler);
    }
}

void SoundPace::Restart()
{
    m_started = false;
}

void SoundPace::TopUp(size_t frames)
{
    const size_t have = m_in.size() / kChannels;
    if (have >= frames) {
        return;
    }
    const auto more = static_cast<unsigned>(frames - have);
    m_pull.resize(static_cast<size_t>(more) * kChannels);
    const int64_t atUs = m_originUs + std::llround(FramesToUs(static_cast<double>(m_pulledFrames)));
    m_mix.Pull(atUs, m_pull.data(), more);
    const size_t at = m_in.size();
    m_in.resize(at + m_pull.size());
    src_short_to_float_array(m_pull.data(), m_in.data() + at, static_cast<int>(m_pull.size()));
    m_pulledFrames += more;
}

void SoundPace::Pull(int64_t heardUs, int16_t* out, unsigned frames)
{
    if (m_resampler == nullptr) {
        m_mix.Pull(heardUs, out, frames);
        return;
    }
    if (!m_started) {
        m_started = true;
        m_in.clear();
        m_originUs = heardUs;
        m_pulledFrames = 0;
        m_resampledFrames = 0;
        m_usedFrames = 0;
        m_aheadUs = 0;
        m_ratio = 1;
        src_reset(m_resampler);
    }
    // The frame the device plays at heardUs is the oldest one not yet
    // made into device frames: not those waiting here, nor those the
    // resampler took and keeps back.
    const double waiting = static_cast<double>(m_in.size() / kChannels) +
                           (static_cast<double>(m_usedFrames) - m_resampledFrames);
    const double heardStreamUs =
        static_cast<double>(m_originUs) + FramesToUs(static_cast<double>(m_pulledFrames) - waiting);
    const double ahead = heardStreamUs - static_cast<double>(heardUs);
    if (std::abs(ahead) > kJumpUs) {
        // Not a crystal's drift: the device stood (an underrun, a server
        // that was busy) or skipped. The stream's time starts again from
        // the device's, and what comes next is placed by that.
        m_originUs -= std::llround(ahead);
        m_aheadUs = 0;
    } else {
        // Smoothed over about a second of periods: the device's delay is
        // told a period or so at a time.
        m_aheadUs += (ahead - m_aheadUs) * 0.01;
    }
    const double most = kMostPpm * 1e-6;
    m_ratio = 1 + std::clamp(-m_aheadUs * 1e-6 / kLoopSeconds, -most, most);

    m_out.resize(static_cast<size_t>(frames) * kChannels);
    size_t made = 0;
    // The resampler keeps a few frames back at first: a second round fills the period.
    for (int round = 0; round < 3 && made < frames; ++round) {
        TopUp(static_cast<size_t>(std::ceil((frames - made) * m_ratio)) + 8);
        SRC_DATA data{};
        data.data_in = m_in.data();
        data.input_frames = static_cast<long>(m_in.size() / kChannels);
        data.data_out = m_out.data() + made * kChannels;
        data.output_frames = static_cast<long>(frames - made);
        data.src_ratio = 1 / m_ratio; // libsamplerate's ratio is output over input
        if (src_process(m_resampler, &data) != 0) {
            break;
        }
        m_in.erase(m_in.begin(), m_in.begin() + data.input_frames_used * kChannels);
        m_usedFrames += data.input_frames_used;
        m_resampledFrames += static_cast<double>(data.output_frames_gen) * m_ratio;
        made += static_cast<size_t>(data.output_frames_gen);
    }
    src_float_to_short_array(m_out.data(), out, static_cast<int>(made * kChannels));
    std::memset(out + made * kChannels, 0, (frames - made) * kChannels * sizeof(int16_t));
}
