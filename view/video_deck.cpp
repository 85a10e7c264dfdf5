#include "view/video_deck.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

#include <vlc/vlc.h>

#include "view/picture_fit.h"

namespace {

// The size a video track shows its pictures at, and the shape of its pixels.
struct TrackPicture {
    unsigned width = 0;
    unsigned height = 0;
    unsigned sarNum = 1;
    unsigned sarDen = 1;
};

// libVLC offers the decoder's padded size (640x368 for a 640x360 movie,
// 1920x1088 for 1080p). The track knows the size meant to be seen; of the
// video tracks, the one that fits into the padded size is taken. Reading
// the track list only takes the media's own lock, which nothing holds while
// it waits for the video output, so it is safe on libVLC's video thread.
TrackPicture VisiblePicture(libvlc_media_t* media, unsigned paddedWidth, unsigned paddedHeight)
{
    TrackPicture best{paddedWidth, paddedHeight, 1, 1};
    if (media == nullptr) {
        return best;
    }
    libvlc_media_track_t** tracks = nullptr;
    const unsigned count = libvlc_media_tracks_get(media, &tracks);
    for (unsigned i = 0; i < count; ++i) {
        const libvlc_media_track_t* track = tracks[i];
        if (track->i_type != libvlc_track_video || track->video == nullptr) {
            continue;
        }
        const unsigned w = track->video->i_width;
        const unsigned h = track->video->i_height;
        // Padding adds at most one macroblock row or column of 16 to 64 pixels.
        if (w > 0 && h > 0 && w <= paddedWidth && h <= paddedHeight && paddedWidth - w < 64 &&
            paddedHeight - h < 64) {
            best = {w, h, track->video->i_sar_num, track->video->i_sar_den};
            break;
        }
    }
    libvlc_media_tracks_release(tracks, count);
    return best;
}

std::atomic<int64_t> g_firstPictureStallMs{0}; // see StallAfterNextFirstPicture

// libVLC's clock and the steady clock are both CLOCK_MONOTONIC.
int64_t MonotonicUsOf(std::chrono::steady_clock::time_point at)
{
    return std::chrono::duration_cast<std::chrono::microseconds>(at.time_since_epoch()).count();
}

} // namespace

VideoDeck::VideoDeck(libvlc_instance_t* instance, Notify onPicture, Notify onEnded, Notify onPlaying)
    : m_instance(instance), m_onPicture(std::move(onPicture)), m_onEnded(std::move(onEnded)),
      m_onPlaying(std::move(onPlaying))
{
    if (instance == nullptr) {
        return;
    }
    m_player = libvlc_media_player_new(instance);
    if (m_player == nullptr) {
        return;
    }
    libvlc_video_set_format_callbacks(m_player, &OnFormat, &OnFormatCleanup);
    libvlc_video_set_callbacks(m_player, &OnLock, &OnUnlock, &OnDisplay, this);
    libvlc_event_manager_t* events = libvlc_media_player_event_manager(m_player);
    libvlc_event_attach(events, libvlc_MediaPlayerEndReached, &OnEnded, this);
    libvlc_event_attach(events, libvlc_MediaPlayerEncounteredError, &OnEnded, this);
    libvlc_event_attach(events, libvlc_MediaPlayerPlaying, &OnPlaying, this);
}

VideoDeck::~VideoDeck()
{
    if (m_player != nullptr) {
        // Stopping first ends every callback before the ring goes.
        libvlc_media_player_stop(m_player);
        libvlc_event_manager_t* events = libvlc_media_player_event_manager(m_player);
        libvlc_event_detach(events, libvlc_MediaPlayerEndReached, &OnEnded, this);
        libvlc_event_detach(events, libvlc_MediaPlayerEncounteredError, &OnEnded, this);
        libvlc_event_detach(events, libvlc_MediaPlayerPlaying, &OnPlaying, this);
        libvlc_media_player_release(m_player);
    }
    std::lock_guard lock(m_mediaMutex);
    if (m_media != nullptr) {
        libvlc_media_release(m_media);
    }
}

void VideoDeck::FeedSound(SoundMix& mix, int index)
{
    if (m_player == nullptr) {
        return;
    }
    m_mix = &mix;
    m_mixIndex = index;
    libvlc_audio_set_callbacks(m_player, &OnSoundPlay, &OnSoundPause, &OnSoundResume, &OnSoundFlush, &OnSoundDrain,
                               this);
    libvlc_audio_set_volume_callback(m_player, &OnSoundVolume);
    libvlc_audio_set_format(m_player, "S16N", SoundQueue::kRate, SoundQueue::kChannels);
}

void VideoDeck::HoldSound()
{
    if (SoundQueue* sound = Sound()) {
        sound->Hold();
    }
}

void VideoDeck::SoundLeadIn(std::vector<int16_t> samples)
{
    if (SoundQueue* sound = Sound()) {
        sound->LeadIn(std::move(samples));
    }
}

int64_t VideoDeck::QueuedSoundUs() const
{
    const SoundQueue* sound = Sound();
    return sound != nullptr ? sound->QueuedUs() : 0;
}

void VideoDeck::ReleaseSound(std::chrono::steady_clock::time_point at,
                             std::optional<std::chrono::steady_clock::time_point> picture, bool join)
{
    if (SoundQueue* sound = Sound()) {
        sound->ReleaseAt(MonotonicUsOf(at), picture ? std::optional(MonotonicUsOf(*picture)) : std::nullopt, join);
    }
}

void VideoDeck::MuteSound(bool muted)
{
    libvlc_audio_set_mute(m_player, muted ? 1 : 0);
    if (m_mix != nullptr) {
        m_mix->SetMuted(m_mixIndex, muted);
    }
}

SoundQueue::Pauses VideoDeck::SoundPausesEnded() const
{
    const SoundQueue* sound = Sound();
    return sound != nullptr ? sound->PausesEnded() : SoundQueue::Pauses{};
}

std::optional<std::chrono::steady_clock::time_point> VideoDeck::SoundStartsAt() const
{
    const SoundQueue* sound = Sound();
    const std::optional<int64_t> us = sound != nullptr ? sound->StreamStartUs() : std::nullopt;
    if (!us) {
        return std::nullopt;
    }
    return std::chrono::steady_clock::time_point(std::chrono::microseconds(*us));
}

void VideoDeck::SoundLasts(std::optional<std::chrono::nanoseconds> length)
{
    if (SoundQueue* sound = Sound()) {
        sound->LastsFrames(length ? std::optional<int64_t>(length->count() / 1000 * SoundQueue::kRate / 1'000'000)
                                  : std::nullopt);
    }
}

void VideoDeck::OnSoundPlay(void* opaque, const void* samples, unsigned count, int64_t pts)
{
    static_cast<VideoDeck*>(opaque)->Sound()->Play(static_cast<const int16_t*>(samples), count, pts);
}

void VideoDeck::OnSoundPause(void* opaque, int64_t pts)
{
    static_cast<VideoDeck*>(opaque)->Sound()->Pause(pts);
}

void VideoDeck::OnSoundResume(void* opaque, int64_t pts)
{
    static_cast<VideoDeck*>(opaque)->Sound()->Resume(pts);
}

void VideoDeck::OnSoundFlush(void* opaque, int64_t)
{
    static_cast<VideoDeck*>(opaque)->Sound()->Flush();
}

void VideoDeck::OnSoundDrain(void* opaque)
{
    static_cast<VideoDeck*>(opaque)->Sound()->Drain();
}

void VideoDeck::OnSoundVolume(void* opaque, float volume, bool mute)
{
    auto* deck = static_cast<VideoDeck*>(opaque);
    deck->m_soundVolume = static_cast<int>(std::lround(volume * 100));
    deck->m_soundMuted = mute ? 1 : 0;
    deck->m_mix->SetGain(deck->m_mixIndex, mute ? 0.0f : volume);
}

void VideoDeck::LimitPictureSize(unsigned width, unsigned height)
{
    m_maxWidth = width;
    m_maxHeight = height;
}

void VideoDeck::SetMovie(const char* path, std::optional<int64_t> startNs)
{
    if (m_player == nullptr) {
        return;
    }
    libvlc_media_t* media = libvlc_media_new_path(m_instance, path);
    if (media != nullptr && startNs && *startNs > 0) {
        // Written without printf's %f: the locale's decimal comma would not do.
        const int64_t us = *startNs / 1000;
        char option[48];
        std::snprintf(option, sizeof option, ":start-time=%lld.%06lld", static_cast<long long>(us / 1'000'000),
                      static_cast<long long>(us % 1'000'000));
        libvlc_media_add_option(media, option);
    }
    SetMedia(media);
    m_path = path;
}

void VideoDeck::SetMedia(libvlc_media_t* media)
{
    if (m_player == nullptr) {
        if (media != nullptr) {
            libvlc_media_release(media);
        }
        return;
    }
    m_path.clear();
    libvlc_media_player_set_media(m_player, media); // a media that failed leaves the player none
    ++m_generation; // the old input has ended: whatever it still raises is stale
    if (SoundQueue* sound = Sound()) {
        sound->Clear(); // the old input's sound goes with it
    }
    // libVLC reports a volume only while a sound plays: what the last movie
    // reported is not what a movie without sound has.
    m_soundVolume = -1;
    m_soundMuted = -1;
    libvlc_media_t* previous = nullptr;
    {
        std::lock_guard lock(m_mediaMutex);
        previous = m_media;
        m_media = media;
    }
    // The player holds its own reference to what it plays.
    if (previous != nullptr) {
        libvlc_media_release(previous);
    }
}

void VideoDeck::Halt()
{
    if (m_player == nullptr) {
        return;
    }
    libvlc_media_t* media = libvlc_media_player_get_media(m_player);
    libvlc_media_player_set_media(m_player, media);
    ++m_generation;
    if (SoundQueue* sound = Sound()) {
        sound->Clear();
    }
    if (media != nullptr) {
        libvlc_media_release(media);
    }
}

libvlc_media_t* VideoDeck::RetainMedia() const
{
    std::lock_guard lock(m_mediaMutex);
    if (m_media != nullptr) {
        libvlc_media_retain(m_media);
    }
    return m_media;
}

unsigned VideoDeck::OnFormat(void** opaque, char* chroma, unsigned* width, unsigned* height, unsigned* pitches,
                             unsigned* lines)
{
    auto* deck = static_cast<VideoDeck*>(*opaque);
    libvlc_media_t* media = deck->RetainMedia();
    TrackPicture picture = VisiblePicture(media, *width, *height);
    const PictureSize limited =
        ::LimitPictureSize(picture.width, picture.height, deck->m_maxWidth.load(), deck->m_maxHeight.load());
    picture.width = limited.width;
    picture.height = limited.height;
    if (media != nullptr) {
        libvlc_media_release(media);
    }
    // RV32 at the track's own size: libVLC converts into it, the view scales
    // it to the screen, so a later resize stays sharp.
    std::memcpy(chroma, "RV32", 4);
    *width = picture.width;
    *height = picture.height;
    if (!deck->m_frames.Configure(picture.width, picture.height, picture.sarNum, picture.sarDen)) {
        return 0; // no memory for the pictures: libVLC gives up this video output
    }
    pitches[0] = FramePitch(picture.width);
    lines[0] = FrameLines(picture.height);
    return FrameRing::kPicturesInFlight;
}

void VideoDeck::OnFormatCleanup(void* opaque)
{
    static_cast<VideoDeck*>(opaque)->m_frames.Cleanup();
}

void* VideoDeck::OnLock(void* opaque, void** planes)
{
    VideoFrame* frame = static_cast<VideoDeck*>(opaque)->m_frames.Lock();
    planes[0] = frame->pixels;
    return frame;
}

void VideoDeck::OnUnlock(void* opaque, void* picture, void* const*)
{
    static_cast<VideoDeck*>(opaque)->m_frames.Unlock(static_cast<VideoFrame*>(picture));
}

void VideoDeck::StallAfterNextFirstPicture(std::chrono::milliseconds stall)
{
    g_firstPictureStallMs = stall.count();
}

void VideoDeck::OnDisplay(void* opaque, void* picture)
{
    auto* deck = static_cast<VideoDeck*>(opaque);
    const uint64_t generation = deck->Generation();
    if (TakeDisplay(deck->m_frames, deck->m_pictures, static_cast<VideoFrame*>(picture),
                    std::chrono::steady_clock::now(), generation) &&
        deck->m_onPicture) {
        deck->m_onPicture(generation);
    }
    if (deck->m_displayedGeneration.exchange(generation) != generation) {
        if (const int64_t stallMs = g_firstPictureStallMs.exchange(0); stallMs > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(stallMs));
        }
    }
}

void VideoDeck::HoldFirstPicture(bool hold)
{
    ::HoldFirstPicture(m_frames, m_pictures, hold);
}

void VideoDeck::ForgetPictures()
{
    m_frames.Forget();
    m_pictures.Forget();
}

void VideoDeck::OnEnded(const libvlc_event_t*, void* opaque)
{
    auto* deck = static_cast<VideoDeck*>(opaque);
    if (deck->m_onEnded) {
        deck->m_onEnded(deck->Generation());
    }
}

void VideoDeck::OnPlaying(const libvlc_event_t*, void* opaque)
{
    auto* deck = static_cast<VideoDeck*>(opaque);
    if (deck->m_onPlaying) {
        deck->m_onPlaying(deck->Generation());
    }
}
