#include "view/playback_operations.h"

#include <iterator>
#include <memory>

#include <vlc/vlc.h>

#include "util/event_line.h"
#include "view/libvlc_log.h"

libvlc_instance_t* g_vlcInstance = nullptr;
PlaybackEngine* g_playbackEngine = nullptr;

namespace {

// Holds g_playerBusy for the duration of one operation's libVLC calls.
class BusyScope {
public:
    BusyScope() { g_playerBusy = 1; }
    ~BusyScope() { g_playerBusy = 0; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;
};

bool HaveEngine()
{
    return g_playbackEngine != nullptr;
}

bool CanOperate()
{
    return HaveEngine() && g_mediaLoaded == 1 && g_playerBusy == 0;
}

} // namespace

void CreatePlaybackEngine()
{
    // No interface, no configuration file, plug-ins below the working
    // directory (libVLC 3 ignores that option and uses its own folder), no OSD.
    // libavcodec's decoders first: libVLC would decode AAC with libfaad,
    // whose output is a frame behind its input (a show's AAC sound 21 ms
    // late against the picture) and which never gives up the last frame
    // (each loop pass 16-21 ms of sound short: a hole at every join).
    const char* const arguments[] = {"-I",    "dummy",    "--ignore-config", "--plugin-path=./plugins",
                                     "--no-osd", "--codec=avcodec,any"};
    g_vlcInstance = libvlc_new(static_cast<int>(std::size(arguments)), arguments);
    if (g_vlcInstance == nullptr) {
        EventLine("libVLC did not start: no video");
        return;
    }
    RouteLibVlcLog(g_vlcInstance);
    auto engine = std::make_unique<PlaybackEngine>(g_vlcInstance);
    if (engine->HasPlayers()) {
        g_playbackEngine = engine.release();
    }
}

void ReleasePlaybackEngine()
{
    delete g_playbackEngine;
    g_playbackEngine = nullptr;
    if (g_vlcInstance != nullptr) {
        libvlc_release(g_vlcInstance);
        g_vlcInstance = nullptr;
    }
}

void LoadMovie(const char* path)
{
    if (!HaveEngine() || g_playerBusy != 0 || path == nullptr) {
        return;
    }
    BusyScope busy;
    g_mediaLoaded = 1;
    g_playbackEngine->Load(path);
}

void PlayMovie()
{
    if (!CanOperate()) {
        return;
    }
    BusyScope busy;
    g_playing = 1;
    g_playbackEngine->Play();
}

void PauseMovie()
{
    if (!CanOperate()) {
        return;
    }
    BusyScope busy;
    g_playing = 0;
    g_playbackEngine->Pause();
}

void StopMovie()
{
    if (!CanOperate()) {
        return;
    }
    BusyScope busy;
    g_playing = 0;
    g_playbackEngine->Stop();
}

void SetMovieMute(int on)
{
    if (!CanOperate()) {
        return;
    }
    BusyScope busy;
    g_playbackEngine->SetMute(on);
}

void SetCueMute(int on)
{
    if (!CanOperate()) {
        return;
    }
    BusyScope busy;
    g_playbackEngine->SetCueMute(on);
}

int GetMovieVolume()
{
    if (!CanOperate()) {
        return 100;
    }
    BusyScope busy;
    return g_playbackEngine->Volume();
}

void LoadFollowMovie(const char* path)
{
    if (!HaveEngine() || g_playerBusy != 0 || path == nullptr) {
        return;
    }
    BusyScope busy;
    g_mediaLoaded = 1;
    g_playing = 1; // it plays by itself once what is on air ends
    g_playbackEngine->LoadFollow(path);
}

void LoadMovieAt(const char* path, int64_t t0Ms)
{
    if (!HaveEngine() || g_playerBusy != 0 || path == nullptr) {
        return;
    }
    BusyScope busy;
    g_mediaLoaded = 1;
    g_playing = 1; // it plays by itself at its instant
    g_playbackEngine->LoadAt(path, t0Ms);
}

void SetMovieLoop(int on)
{
    if (!HaveEngine() || g_playerBusy != 0) {
        return;
    }
    BusyScope busy;
    g_playbackEngine->SetLoop(on != 0);
}

void SetMovieVolume(int volume)
{
    if (!CanOperate()) {
        return;
    }
    BusyScope busy;
    g_playbackEngine->SetVolume(volume);
}
