#include "view/playback_engine.h"

#include <vlc/vlc.h>

libvlc_instance_t* g_vlcInstance = nullptr;
libvlc_media_player_t* g_mediaPlayer = nullptr;
libvlc_media_t* g_currentMedia = nullptr;

namespace {

// Holds g_playerBusy for the duration of one operation's libVLC calls.
class BusyScope {
public:
    BusyScope() { g_playerBusy = 1; }
    ~BusyScope() { g_playerBusy = 0; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;
};

bool CanOperate()
{
    return g_mediaPlayer != nullptr && g_mediaLoaded == 1 && g_playerBusy == 0;
}

} // namespace

void CreatePlaybackEngine()
{
    // No interface, no configuration file, plug-ins below the working
    // directory (libVLC 3 ignores that option and uses its own folder), no OSD.
    const char* const arguments[] = {"-I", "dummy", "--ignore-config", "--plugin-path=./plugins", "--no-osd"};
    g_vlcInstance = libvlc_new(static_cast<int>(std::size(arguments)), arguments);
    if (g_vlcInstance != nullptr) {
        g_mediaPlayer = libvlc_media_player_new(g_vlcInstance);
    }
}

void ReleasePlaybackEngine()
{
    if (g_mediaPlayer != nullptr) {
        libvlc_media_player_release(g_mediaPlayer);
        g_mediaPlayer = nullptr;
    }
    if (g_currentMedia != nullptr) {
        libvlc_media_release(g_currentMedia);
        g_currentMedia = nullptr;
    }
    if (g_vlcInstance != nullptr) {
        libvlc_release(g_vlcInstance);
        g_vlcInstance = nullptr;
    }
}

void BindPlayerToWindow(unsigned long xWindow)
{
    if (g_mediaPlayer != nullptr) {
        libvlc_media_player_set_xwindow(g_mediaPlayer, static_cast<uint32_t>(xWindow));
    }
}

void LoadMovie(const char* path)
{
    if (g_mediaPlayer == nullptr || g_playerBusy != 0 || path == nullptr) {
        return;
    }
    BusyScope busy;
    g_mediaLoaded = 1;
    libvlc_media_t* media = libvlc_media_new_path(g_vlcInstance, path);
    libvlc_media_player_set_media(g_mediaPlayer, media);
    // The player holds its own reference to the media it plays; ours to the
    // previous one would only pile up over a long show.
    if (g_currentMedia != nullptr) {
        libvlc_media_release(g_currentMedia);
    }
    g_currentMedia = media;
}

void PlayMovie()
{
    if (!CanOperate()) {
        return;
    }
    BusyScope busy;
    g_playing = 1;
    libvlc_media_player_play(g_mediaPlayer);
}

void PauseMovie()
{
    if (!CanOperate()) {
        return;
    }
    BusyScope busy;
    g_playing = 0;
    libvlc_media_player_pause(g_mediaPlayer);
}

void StopMovie()
{
    if (!CanOperate()) {
        return;
    }
    BusyScope busy;
    g_playing = 0;
    // Handing the player its own media again ends the playback just as a stop
    // does, but leaves libVLC's video output (its window and display) standing
    // for the next play: a stop tears it down, and the next cue would wait
    // about a hundred milliseconds for a new one. The screen keeps the last
    // picture either way.
    libvlc_media_t* media = libvlc_media_player_get_media(g_mediaPlayer);
    libvlc_media_player_set_media(g_mediaPlayer, media);
    if (media != nullptr) {
        libvlc_media_release(media);
    }
}

void SetMovieMute(int on)
{
    if (!CanOperate()) {
        return;
    }
    BusyScope busy;
    libvlc_audio_set_mute(g_mediaPlayer, on);
}

int GetMovieVolume()
{
    if (!CanOperate()) {
        return 100;
    }
    BusyScope busy;
    return libvlc_audio_get_volume(g_mediaPlayer);
}

void SetMovieVolume(int volume)
{
    if (!CanOperate()) {
        return;
    }
    BusyScope busy;
    libvlc_audio_set_volume(g_mediaPlayer, volume);
}

void SetPlayerFullScreen(int on)
{
    if (g_mediaPlayer != nullptr) {
        libvlc_set_fullscreen(g_mediaPlayer, on);
    }
}
