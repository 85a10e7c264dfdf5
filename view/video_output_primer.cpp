#include "view/video_output_primer.h"

#include <vlc/vlc.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "view/playback_engine.h"

namespace {

// One black 64x36 picture as a YUV4MPEG2 stream: video-range black luma and
// neutral chroma.
const std::string& BlackFrameClip()
{
    static const std::string clip = [] {
        constexpr size_t kWidth = 64;
        constexpr size_t kHeight = 36;
        std::string data = "YUV4MPEG2 W64 H36 F25:1 Ip A1:1 C420jpeg\nFRAME\n";
        data.append(kWidth * kHeight, '\x10');
        data.append(2 * (kWidth / 2) * (kHeight / 2), '\x80');
        return data;
    }();
    return clip;
}

// libVLC may open the clip more than once while it probes; each opening reads
// from its own position.
struct ClipReader {
    size_t position = 0;
};

int OpenClip(void*, void** reader, uint64_t* size)
{
    *reader = new ClipReader;
    *size = BlackFrameClip().size();
    return 0;
}

ssize_t ReadClip(void* reader, unsigned char* buffer, size_t length)
{
    auto* state = static_cast<ClipReader*>(reader);
    const std::string& clip = BlackFrameClip();
    const size_t count = std::min(length, clip.size() - state->position);
    std::memcpy(buffer, clip.data() + state->position, count);
    state->position += count;
    return static_cast<ssize_t>(count);
}

int SeekClip(void* reader, uint64_t offset)
{
    if (offset > BlackFrameClip().size()) {
        return -1;
    }
    static_cast<ClipReader*>(reader)->position = static_cast<size_t>(offset);
    return 0;
}

void CloseClip(void* reader)
{
    delete static_cast<ClipReader*>(reader);
}

} // namespace

void PrimeVideoOutput()
{
    if (g_mediaPlayer == nullptr || g_mediaLoaded != 0 || g_playerBusy != 0) {
        return;
    }
    libvlc_media_t* media = libvlc_media_new_callbacks(g_vlcInstance, &OpenClip, &ReadClip, &SeekClip, &CloseClip,
                                                       nullptr);
    if (media == nullptr) {
        return;
    }
    libvlc_media_add_option(media, ":no-audio");
    libvlc_media_player_set_media(g_mediaPlayer, media);
    libvlc_media_release(media); // the player holds its own
    // The clip ends after its one picture; libVLC keeps the output for the
    // next media. The flags stay as they are: no movie is loaded or playing.
    libvlc_media_player_play(g_mediaPlayer);
}
