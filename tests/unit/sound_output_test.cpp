// The node's sound output on ALSA's null device: a device that takes every
// period at once and holds none of it, as a PC set up without sound can have.
#include "view/sound_output.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

#include "support/scoped_work_dir.h"

namespace {

// ALSA's default device is the null one for as long as this lives.
class NullSoundDevice {
public:
    NullSoundDevice()
    {
        const char* home = std::getenv("HOME");
        m_home = home != nullptr ? home : "";
        std::ofstream(m_dir.Path() / ".asoundrc") << "pcm.!default { type null }\n";
        setenv("HOME", m_dir.Path().c_str(), 1);
    }
    ~NullSoundDevice() { setenv("HOME", m_home.c_str(), 1); }

private:
    ScopedWorkDir m_dir;
    std::string m_home;
};

} // namespace

TEST(SoundOutput, ADeviceThatHoldsNothingIsWrittenOnTheClockAndTheSoundKeepsItsTime)
{
    NullSoundDevice device;
    SoundMix mix;
    mix.SetGain(0, 1);
    SoundOutput output(mix);
    for (int i = 0; i < 200 && output.DeviceName() != "default"; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(output.DeviceName(), "default");

    // A second of sound, due from now on: after half a second about half
    // of it is still to come. Written as fast as the device takes it, all
    // of it went within milliseconds.
    const std::vector<int16_t> second(SoundQueue::kRate * SoundQueue::kChannels, 1000);
    mix.Deck(0).Play(second.data(), SoundQueue::kRate, MonotonicUs() + 10'000);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_NEAR(mix.Deck(0).QueuedUs(), 500'000, 150'000);
}
