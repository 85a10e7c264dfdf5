#include "view/libvlc_log.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <vlc/vlc.h>

#include "util/event_line.h"

namespace {

std::atomic<bool> g_noSoundDeviceTold{false};

// Without a sound device libVLC tries its audio output again for every
// stretch of sound, five error lines each time: the show is told once.
void TellNoSoundDevice()
{
    if (!g_noSoundDeviceTold.exchange(true)) {
        EventLineText("no sound device: playing without sound");
    }
}

bool IsAudioOutputFailure(const libvlc_log_t* context, const char* text)
{
    const char* objectType = nullptr;
    const char* header = nullptr;
    uintptr_t id = 0;
    libvlc_log_get_object(context, &objectType, &header, &id);
    return (objectType != nullptr && std::strcmp(objectType, "audio output") == 0) ||
           std::strstr(text, "failed to create audio output") != nullptr;
}

// ALSA's library prints its own lines on standard error (eight for each
// failed attempt to open a device); what matters of them libVLC reports.
void IgnoreAlsaLibraryError(const char*, int, const char*, int, const char*, ...) {}

void OnLog(void*, int level, const libvlc_log_t* context, const char* format, va_list arguments)
{
    if (level < LIBVLC_ERROR) {
        return;
    }
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    if (IsHarmlessLibVlcError(text)) {
        return;
    }
    if (IsAudioOutputFailure(context, text)) {
        TellNoSoundDevice();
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
