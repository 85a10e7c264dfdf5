#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>
#include <string>

#include "view/frame_ring.h"
#include "view/movie_pictures.h"
#include "view/sound_mix.h"

struct libvlc_instance_t;
struct libvlc_media_player_t;
struct libvlc_media_t;

// One libVLC media player that decodes into frames our code owns instead of
// drawing into a window. Its pictures collect in a FrameRing; the view paints
// the shown picture of the deck on air. The other deck opens the next cue off
// screen.
//
// libVLC's video thread calls the callbacks: they fill buffers and call
// onPicture (which may only post to the GUI thread), nothing else.
class VideoDeck {
public:
    // What a deck tells its owner, with the generation of the media it is
    // about (see Generation()).
    using Notify = std::function<void(uint64_t generation)>;

    // onPicture: a new picture waits in Frames(); onEnded: the movie ended or
    // could not be played; onPlaying: libVLC plays the media (its tracks are
    // known by then). All are called on libVLC's threads.
    VideoDeck(libvlc_instance_t* instance, Notify onPicture, Notify onEnded, Notify onPlaying);
    ~VideoDeck();
    VideoDeck(const VideoDeck&) = delete;
    VideoDeck& operator=(const VideoDeck&) = delete;

    // The deck's sound goes to this mix, as its deck `index`, instead of a
    // sound output of libVLC's own: libVLC hands its samples (S16, 48 kHz,
    // stereo) with their times, and its volume and mute become the deck's
    // gain in the mix.
    void FeedSound(SoundMix& mix, int index);
    // Mutes or unmutes the movie's sound, in libVLC and at once in the mix.
    void MuteSound(bool muted);
    // A deck that opens a next pass or a cue keeps its sound back until it
    // goes on air (see SoundQueue::Hold), then releases it against the
    // first picture: shown at `picture` in the pre-roll, on screen again at
    // `at`. Join: it follows the other deck's sound sample for sample.
    void HoldSound();
    int64_t QueuedSoundUs() const;
    void ReleaseSound(std::chrono::steady_clock::time_point at,
                      std::optional<std::chrono::steady_clock::time_point> picture, bool join);
    // The true first frames of the movie's sound (see SoundQueue::LeadIn).
    void SoundLeadIn(std::vector<int16_t> samples);
    // libVLC's pauses of the movie's sound (see SoundQueue::PausesEnded).
    SoundQueue::Pauses SoundPausesEnded() const;
    // When the movie's sound begins on the output (see SoundQueue::StreamStartUs).
    std::optional<std::chrono::steady_clock::time_point> SoundStartsAt() const;
    // The movie's sound lasts this long from its first sample (none: all of it).
    void SoundLasts(std::optional<std::chrono::nanoseconds> length);
    // The volume (0..200) and mute (0/1) libVLC last applied to this deck's
    // sound; -1 before its first sound started.
    int SoundVolume() const { return m_soundVolume.load(); }
    int SoundMuted() const { return m_soundMuted.load(); }

    bool HasPlayer() const { return m_player != nullptr; }
    libvlc_media_player_t* Player() const { return m_player; }
    libvlc_instance_t* Instance() const { return m_instance; }

    // Hands the player a new media made from path (unchanged); the previous
    // media is released. Does not start it. With startNs, it starts there
    // (libVLC decodes from the key picture before and shows from that time).
    void SetMovie(const char* path, std::optional<int64_t> startNs = std::nullopt);
    // The same for a media made elsewhere; the deck takes it over.
    void SetMedia(libvlc_media_t* media);
    const std::string& MoviePath() const { return m_path; } // "" for a media made elsewhere

    // Counts the media this deck was handed and the halts: it moves on each
    // time, once libVLC has let go of what went before, so an event that
    // arrives with an older number is about a movie since superseded (a
    // warm-up clip's late end, a stopped movie's last picture).
    uint64_t Generation() const { return m_generation.load(); }

    // Ends the playback as a stop would, but keeps libVLC's audio and video
    // outputs: a stop tears them down, and a muted deck whose audio output
    // is gone would start its next movie with sound.
    void Halt();

    // Pictures larger than this (the screen) are delivered scaled down to
    // fit it, shape kept: a 4K movie on a 1080p screen costs a quarter of
    // the conversion and painting. 0 by 0: no limit.
    void LimitPictureSize(unsigned width, unsigned height);

    FrameRing& Frames() { return m_frames; }
    const FrameRing& Frames() const { return m_frames; }
    // The movie's own pictures among libVLC's displays (see MoviePictures).
    uint64_t NewPictureCount() const { return m_pictures.NewPictureCount(); }
    // A pre-roll shows its first picture and keeps the next few (see
    // MoviePictures); false releases it.
    void HoldFirstPicture(bool hold);
    // Nothing shown, waiting or kept: the next movie starts from nothing.
    void ForgetPictures();
    // For tests: once, the display of a movie's first picture (on any deck)
    // holds libVLC's picture thread this long, as a start on a loaded
    // machine does: libVLC drops the pictures that fall late meanwhile.
    static void StallAfterNextFirstPicture(std::chrono::milliseconds stall);

private:
    static unsigned OnFormat(void** opaque, char* chroma, unsigned* width, unsigned* height, unsigned* pitches,
                             unsigned* lines);
    static void OnFormatCleanup(void* opaque);
    static void* OnLock(void* opaque, void** planes);
    static void OnUnlock(void* opaque, void* picture, void* const* planes);
    static void OnDisplay(void* opaque, void* picture);
    static void OnEnded(const struct libvlc_event_t* event, void* opaque);
    // libVLC's audio callbacks, on its decoder thread under its output lock.
    static void OnSoundPlay(void* opaque, const void* samples, unsigned count, int64_t pts);
    static void OnSoundPause(void* opaque, int64_t pts);
    static void OnSoundResume(void* opaque, int64_t pts);
    static void OnSoundFlush(void* opaque, int64_t pts);
    static void OnSoundDrain(void* opaque);
    static void OnSoundVolume(void* opaque, float volume, bool mute);
    SoundQueue* Sound() const { return m_mix != nullptr ? &m_mix->Deck(m_mixIndex) : nullptr; }
    static void OnPlaying(const struct libvlc_event_t* event, void* opaque);

    libvlc_media_t* RetainMedia() const;

    libvlc_instance_t* m_instance;
    libvlc_media_player_t* m_player = nullptr;
    mutable std::mutex m_mediaMutex; // the media is swapped on the GUI thread, read at a format change
    libvlc_media_t* m_media = nullptr;
    FrameRing m_frames;
    MoviePictures m_pictures;
    SoundMix* m_mix = nullptr;
    int m_mixIndex = 0;
    std::atomic<int> m_soundVolume{-1};
    std::atomic<int> m_soundMuted{-1};
    std::string m_path;
    std::atomic<unsigned> m_maxWidth{0};
    std::atomic<unsigned> m_maxHeight{0};
    std::atomic<uint64_t> m_generation{0};
    std::atomic<uint64_t> m_displayedGeneration{0}; // of the last picture displayed
    Notify m_onPicture;
    Notify m_onEnded;
    Notify m_onPlaying;
};
