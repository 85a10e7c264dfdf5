#include "view/libvlc_log.h"

#include <alsa/asoundlib.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <vlc/vlc.h>

#include "util/event_line.h"
#include "util/millisecond_clock.h"
#include "view/sound_output_watch.h"

namespace {

SoundOutputWatch g_soundOutput;

// How libVLC 3's audio output prints a format it set up.
constexpr const char* kOutputFormatLine = "%s '%4.4s' %d Hz %s frame=%d samples/%d bytes";

bool FromAudioOutput(const libvlc_log_t* context)
{
    const char* objectType = nullptr;
    const char* header = nullptr;
    uintptr_t id = 0;
    libvlc_log_get_object(context, &objectType, &header, &id);
    return objectType != nullptr && std::strcmp(objectType, "audio output") == 0;
}

bool IsAudioOutputFailure(const libvlc_log_t* context, const char* text)
{
    return FromAudioOutput(context) || std::strstr(text, "failed to create audio output") != nullptr;
}

void TellSoundOutputFailure(const char* reason)
{
    if (const auto line = g_soundOutput.Failed(reason, timeGetTime())) {
        EventLineText(line->c_str());
    }
}

// ALSA's library prints its own lines on standard error (eight for each
// failed attempt to open a device); what matters of them libVLC reports.
void IgnoreAlsaLibraryError(const char*, int, const char*, int, const char*, ...) {}

void OnLog(void*, int level, const libvlc_log_t* context, const char* format, va_list arguments)
{
    if (level < LIBVLC_ERROR) {
        // An audio output whose device started prints its format ("output
        // 's16l' 48000 Hz Stereo ..."); one that failed never does.
        if (level == LIBVLC_DEBUG && std::strcmp(format, kOutputFormatLine) == 0 && FromAudioOutput(context)) {
            char text[128];
            std::vsnprintf(text, sizeof text, format, arguments);
            if (std::strncmp(text, "output ", 7) == 0) {
                g_soundOutput.Opened();
            }
        }
        return;
    }
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    if (IsHarmlessLibVlcError(text)) {
        return;
    }
    if (IsAudioOutputFailure(context, text)) {
        TellSoundOutputFailure(text);
        return;
    }
    const char* module = nullptr;
    const char* file = nullptr;
    unsigned line = 0;
    libvlc_log_get_context(context, &module, &file, &line);
    EventLine("libVLC %s: %s", module != nullptr ? module : "?", text);
}

} // namespace

bool IsHarmlessLibVlcError(const char* text)
{
    static const char* const kExpected[] = {
        "PulseAudio server connection failure",  // no sound server: libVLC plays through ALSA
        "Invalid get/release function pointers", // the warm-up clip's memory input, probed as imem first
        "Failed to create video converter",      // a hardware decoder tried before the software one
        "invalid or no framerate specified",     // a raw clip without its rate plays at 25 fps
    };
    for (const char* expected : kExpected) {
        if (std::strstr(text, expected) != nullptr) {
            return true;
        }
    }
    return false;
}

void RouteLibVlcLog(libvlc_instance_t* instance)
{
    if (instance != nullptr) {
        snd_lib_error_set_handler(&IgnoreAlsaLibraryError);
        libvlc_log_set(instance, &OnLog, nullptr);
    }
}
