#include "view/sound_output.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <vector>

#include "util/event_line.h"

namespace {

constexpr const char* kDevice = "default";
// 60 ms held by the device: enough for a busy machine's scheduling, and a
// mute or a volume is heard that much later at most.
constexpr unsigned kBufferFrames = 6 * SoundOutput::kPeriodFrames;

snd_pcm_t* OpenDevice(std::string& why)
{
    // ALSA reads its configuration once per process, and what "default" is
    // (the sound server's plugin only while a server runs) is decided then:
    // each try reads it afresh, so a server or a card that came later is
    // found. Nothing else in the player uses ALSA's configuration.
    snd_config_update_free_global();
    snd_pcm_t* pcm = nullptr;
    int error = snd_pcm_open(&pcm, kDevice, SND_PCM_STREAM_PLAYBACK, 0);
    if (error < 0) {
        why = snd_strerror(error);
        return nullptr;
    }
    snd_pcm_hw_params_t* hw = nullptr;
    snd_pcm_hw_params_alloca(&hw);
    snd_pcm_uframes_t period = SoundOutput::kPeriodFrames;
    snd_pcm_uframes_t buffer = kBufferFrames;
    unsigned rate = SoundQueue::kRate;
    if ((error = snd_pcm_hw_params_any(pcm, hw)) < 0 ||
        (error = snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0 ||
        (error = snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_S16)) < 0 ||
        (error = snd_pcm_hw_params_set_channels(pcm, hw, SoundQueue::kChannels)) < 0 ||
        (error = snd_pcm_hw_params_set_rate_near(pcm, hw, &rate, nullptr)) < 0 ||
        (error = snd_pcm_hw_params_set_period_size_near(pcm, hw, &period, nullptr)) < 0 ||
        (error = snd_pcm_hw_params_set_buffer_size_near(pcm, hw, &buffer)) < 0 ||
        (error = snd_pcm_hw_params(pcm, hw)) < 0) {
        why = snd_strerror(error);
        snd_pcm_close(pcm);
        return nullptr;
    }
    if (rate != static_cast<unsigned>(SoundQueue::kRate)) {
        why = "the device does not take 48000 Hz";
        snd_pcm_close(pcm);
        return nullptr;
    }
    return pcm;
}

std::atomic<int> g_soundDelayMs{0};

} // namespace

void SetSoundDelayMs(int ms)
{
    g_soundDelayMs = std::clamp(ms, 0, 1000);
}

int SoundDelayMs()
{
    return g_soundDelayMs.load();
}

int64_t MonotonicUs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
}

SoundOutput::SoundOutput(SoundMix& mix) : m_mix(mix), m_thread([this] { Run(); }) {}

SoundOutput::~SoundOutput()
{
    m_stop = true;
    m_thread.join();
}

std::string SoundOutput::DeviceName() const
{
    return m_open ? kDevice : "none";
}

void SoundOutput::Run()
{
    std::vector<int16_t> period(static_cast<size_t>(kPeriodFrames) * SoundQueue::kChannels);
    bool toldNone = false;
    snd_pcm_t* pcm = nullptr;
    auto lookAgainAt = std::chrono::steady_clock::now();
    int64_t silentNextUs = MonotonicUs();
    while (!m_stop) {
        if (pcm == nullptr && std::chrono::steady_clock::now() >= lookAgainAt) {
            std::string why;
            pcm = OpenDevice(why);
            lookAgainAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLookAgainMs);
            if (pcm != nullptr) {
                EventLine("sound output: %s", kDevice);
                m_open = true;
                m_pace.Restart();
            } else if (!toldNone) {
                EventLine("no sound device: playing without sound");
                toldNone = true;
            }
        }
        if (pcm == nullptr) {
            // On the clock, so that the decks' sound keeps its time and goes.
            m_mix.Pull(NextPeriodOnTheClock(silentNextUs), period.data(), kPeriodFrames);
            SleepUntil(silentNextUs);
            continue;
        }
        if (const int error = WritePeriod(pcm, period); error < 0) {
            EventLine("sound output failed after it had worked: %s; playing without sound", snd_strerror(error));
            snd_pcm_close(pcm);
            pcm = nullptr;
            m_open = false;
            toldNone = true; // said: the next line is when a device is found again
            silentNextUs = MonotonicUs();
        } else if (HoldsNothing(pcm)) {
            // A device that holds nothing of what it was given (ALSA's null
            // device, a plug-in that throws the sound away) never makes a
            // write wait: the thread would write as fast as a core runs and
            // pull the decks' sound far ahead of its time. The clock paces it.
            NextPeriodOnTheClock(silentNextUs);
            SleepUntil(silentNextUs);
        }
    }
    if (pcm != nullptr) {
        FadeOutAndClose(pcm, period);
    }
}

// The start of the period due now on the clock; nextUs moves on to the one after.
int64_t SoundOutput::NextPeriodOnTheClock(int64_t& nextUs)
{
    const int64_t now = MonotonicUs();
    if (nextUs < now - 100'000) {
        nextUs = now; // behind by more than a few periods: from now on
    }
    const int64_t start = nextUs;
    nextUs += kPeriodUs;
    return start;
}

void SoundOutput::SleepUntil(int64_t atUs)
{
    const int64_t wait = atUs - MonotonicUs();
    if (wait > 0) {
        std::this_thread::sleep_for(std::chrono::microseconds(wait));
    }
}

bool SoundOutput::HoldsNothing(snd_pcm_t* pcm)
{
    // A device that plays what it was given holds some of it after a write
    // (a sound server's plug-in may have taken a little already: PulseAudio's
    // holds 459 of a first period's 480 frames).
    snd_pcm_sframes_t held = 0;
    return snd_pcm_delay(pcm, &held) == 0 && held <= 0;
}

int SoundOutput::WritePeriod(snd_pcm_t* pcm, std::vector<int16_t>& period)
{
    snd_pcm_sframes_t held = 0;
    if (snd_pcm_delay(pcm, &held) < 0 || held < 0) {
        held = 0;
    }
    const int64_t heardAt = MonotonicUs() + held * 1'000'000 / SoundQueue::kRate;
    // Delayed, a sample is heard that much after its time: the period
    // heard at heardAt holds the samples due that much before.
    m_pace.Pull(heardAt - static_cast<int64_t>(g_soundDelayMs.load()) * 1000, period.data(), kPeriodFrames);
    snd_pcm_sframes_t written = snd_pcm_writei(pcm, period.data(), kPeriodFrames);
    if (written < 0) {
        written = snd_pcm_recover(pcm, static_cast<int>(written), 1);
    }
    return written < 0 ? static_cast<int>(written) : 0;
}

void SoundOutput::FadeOutAndClose(snd_pcm_t* pcm, std::vector<int16_t>& period)
{
    // The player ends: whatever sounds ramps down in the mix (5 ms), the
    // ramp goes out through what the pace's resampler still holds of the
    // mix (a few ms), and the device plays what it holds (60 ms and the
    // server's own) before it is let go, so the loudspeakers do not click.
    // Bounded: a device that stalls does not hold up the end.
    for (int deck = 0; deck < SoundMix::kDecks; ++deck) {
        m_mix.SetGain(deck, 0);
    }
    int error = 0;
    for (int written = 0; written < kClosingPeriods && error == 0; ++written) {
        error = WritePeriod(pcm, period);
    }
    if (error == 0) {
        snd_pcm_sframes_t held = 0;
        if (snd_pcm_delay(pcm, &held) == 0 && held > 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(
                std::min<int64_t>(held * 1'000'000 / SoundQueue::kRate, kMostHeardOnCloseUs)));
        }
    }
    snd_pcm_drop(pcm);
    snd_pcm_close(pcm);
}
