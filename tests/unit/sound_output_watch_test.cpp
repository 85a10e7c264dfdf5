// What the journal says of the sound output: no device at all is said once;
// an output that fails after one had opened is said with its reason, at
// most once a minute.
#include "view/sound_output_watch.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

TEST(SoundOutputWatch, NoDeviceIsSaidOnceAndALossAfterItWorkedOnceAMinute)
{
    const struct {
        const char* event; // "open", or a failure's reason
        uint32_t atMs;
        std::optional<std::string> line;
    } steps[] = {
        {"cannot open ALSA device", 0, "no sound device: playing without sound"},
        {"cannot open ALSA device", 5000, std::nullopt},
        {"open", 9000, std::nullopt},
        {"cannot open ALSA device \"hdmi\": No such device", 10000,
         "sound output failed after it had worked: cannot open ALSA device \"hdmi\": No such device"},
        {"module not functional", 10001, std::nullopt},
        {"module not functional", 69999, std::nullopt},
        {"Audio output failed", 70000, "sound output failed after it had worked: Audio output failed"},
    };
    SoundOutputWatch watch;
    for (const auto& step : steps) {
        if (std::string(step.event) == "open") {
            watch.Opened();
            continue;
        }
        EXPECT_EQ(watch.Failed(step.event, step.atMs), step.line) << step.event << " at " << step.atMs;
    }
}
