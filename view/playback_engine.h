#pragma once
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "view/first_picture_check.h"
#include "view/frame_ring.h"
#include "view/pass_join.h"
#include "view/playback_state.h"
#include "view/sound_lead_ins.h"
#include "view/sound_mix.h"
#include "view/sound_output.h"

struct libvlc_instance_t;
struct libvlc_media_player_t;
class QObject;
class QTimer;
class VideoDeck;

// The player's video engine: one libVLC instance and three decks. One deck
// is on air (the view paints its pictures); the cue deck opens the next
// movie off screen, muted, and holds it paused on its first picture until it
// is played. Playing a cue is then a swap of decks: its first picture is on
// screen at the next repaint. With the loop on, a show's cue that waits for
// its play is parked on the third deck, so that the cue deck opens the
// loop's next passes meanwhile and the film joins without a seam; its play
// brings it back.
//
// Runs on the GUI thread. libVLC's threads only post to it.
class PlaybackEngine {
public:
    enum class CueState {
        None,    // nothing waits: play acts on the deck on air
        Opening, // the cue deck opens the movie and decodes its first picture
        Ready,   // the cue's first picture (or a sound-only cue) waits, paused and silent
        Failed,  // the cue ended or failed before it showed a picture or played
    };

    explicit PlaybackEngine(libvlc_instance_t* instance);
    ~PlaybackEngine();
    PlaybackEngine(const PlaybackEngine&) = delete;
    PlaybackEngine& operator=(const PlaybackEngine&) = delete;

    bool HasPlayers() const;

    // Before the first movie: plays a tiny built-in movie on the cue deck,
    // muted and off screen, so that libVLC loads its demultiplexer, decoders
    // and converter now rather than at the first cue (about a hundred
    // milliseconds). A load supersedes it like any cue.
    void WarmUp();

    // The largest picture worth delivering (the screen's size); see
    // VideoDeck::LimitPictureSize.
    void LimitPictureSize(unsigned width, unsigned height);

    // Opens path on the cue deck, superseding a cue that was there. What is
    // on air plays on, seen and heard, until the cue is played.
    void Load(const char* path);
    // The same for a follow-on cue: it goes on air by itself, without a
    // seam, when the movie on air reaches its end (at once when nothing
    // plays). A play starts it earlier, as any cue.
    void LoadFollow(const char* path);
    // Puts path on a timeline: its first picture belongs on screen at
    // wall-clock t0Ms (UTC ms since 1970), its passes (with the loop on) at
    // t0Ms + k x its pass length. Before t0 it waits, ready, and goes on air
    // at t0; after t0 it goes on air as soon as it can, at the picture that
    // belongs on screen then (or at its next pass's start when that comes
    // soon). A play, a stop or another movie leaves the timeline.
    void LoadAt(const char* path, int64_t t0Ms);
    // The movie on air's timeline: its t0, when its current pass's first
    // picture reached the screen (UTC ms), and how far that was from its
    // place on the grid (ms, late positive).
    struct TimelineState {
        std::optional<int64_t> t0Ms;
        std::optional<int64_t> passStartedMs;
        std::optional<double> errorMs;
        std::optional<double> framePeriodMs; // of the movie on air, when its rate is known
    };
    TimelineState Timeline() const;
    // Loop on: a movie on air that reaches its end starts again from its
    // first picture, without a seam, until loop off or another movie; it
    // holds for every movie after, and a stop and a play start it again.
    // Off: movies play once; one that plays now ends at its end.
    void SetLoop(bool on);
    bool Looping() const { return m_loop; }
    // How often the movie on air has started again (0 for a new movie).
    uint64_t Loops() const { return m_loops; }
    // The pass on air plays on, whatever libVLC says of its input: after
    // libVLC's end its last picture stands its period, and with the loop on
    // (or a follow-on cue) what follows joins it then.
    bool PassOnAir() const { return m_join.PassOnAir(); }
    // A follow-on cue waits for the end of the movie on air.
    bool FollowWaits() const;
    // With a cue: it goes on air (now when ready, else the moment its first
    // picture is there). Without: the deck on air plays (resumes, restarts).
    void Play();
    void Pause(); // toggles pause of the deck on air
    // Stops the deck on air (its last picture stays) and cancels a cue's
    // pending play; the cue itself stays loaded. A loop's next pass goes:
    // a play starts the movie again from its beginning, looping.
    void Stop();
    void SetMute(int on);    // the deck on air
    void SetCueMute(int on); // the sound the cue goes on air with
    int Volume() const;      // the deck on air's, as applied to its sound (the one set while it has none)
    std::optional<double> SoundLevelDb() const { return m_sound.LevelDb(); } // the last second's peak, dBFS
    std::string SoundOutputName() const { return m_soundOutput->DeviceName(); }
    // The movie on air has a soundtrack (asked of libVLC once a movie).
    bool OnAirHasSoundTrack();
    int SoundMuted() const;  // 1 when the deck on air's sound is muted as applied (as set while it has none)
    void SetVolume(int volume);

    // The picture the view paints: the on-air deck's, none before the first.
    SharedFrame ShownFrame() const;
    // The cue's first picture while it waits, none otherwise.
    SharedFrame CuePicture() const;

    enum class PictureChange {
        NewPicture,  // the movie on air has its next picture
        CueTookOver, // a cue just went on air: paint at once
        CueReady,    // a cue's first picture waits off screen
    };
    // Called on the GUI thread.
    void SetPictureListener(std::function<void(PictureChange)> listener);

    // The cue a show loaded; the engine's own next pass of a loop is not one
    // (until it fails: a movie that cannot start again is a bad movie).
    CueState Cue() const;
    const std::string& OnAirMovie() const; // "" before the first movie
    const std::string& CueMovie() const;   // "" without a cue
    bool Muted() const { return m_muted != 0; }
    bool PlayPending() const { return m_join.PlayPending(); }
    libvlc_media_player_t* OnAirPlayer() const;
    libvlc_media_player_t* CuePlayer() const;
    const FrameRing& CueFrames() const;

private:
    using Kind = PassJoin::Kind;
    VideoDeck& OnAir() const { return *m_decks[m_onAir]; }
    VideoDeck& CueDeck() const { return *m_decks[m_cue]; }
    // The show's cue: the parked one, else what the cue deck holds.
    VideoDeck& ShowCueDeck() const { return *m_decks[m_parked.value_or(m_cue)]; }
    // A show's cue, ready and waiting for its play (or failed, its play still
    // to come) while the film loops, moves to the third deck and the cue
    // deck is free for the next pass.
    void ParkWaitingCue();
    // The parked cue (if any) back on the cue deck, ready, the loop's next
    // pass gone.
    void UnparkCue();
    // A show's new cue supersedes the parked one.
    void DropParkedCue();
    // libVLC's news of a deck, posted to the GUI thread with the deck's
    // generation at the time.
    void OnPicture(int deck, uint64_t generation);
    void OnEnded(int deck, uint64_t generation);
    void OnPlaying(int deck, uint64_t generation);
    // Every step while a cue opens: its video cannot be decoded (sound
    // without a picture), or nothing came in time (it fails).
    void WatchOpeningCue();
    void CueIsReady();
    bool RetryASkippedStart();
    // Whether the cue deck's movie can open once more before it is due.
    bool TimeForAnotherOpening(PassJoin::Kind kind) const;
    // Opens path on the cue deck, as a cue of this kind.
    void OpenOnCueDeck(const char* path, Kind kind);
    // The cue deck's pictures start from nothing (its first one held) and it
    // is silent: before each open of its movie.
    void StartCueFromNothing();
    // The next pass of the movie on air waits on the cue deck, when the loop
    // is on and nothing else is cued.
    void PrepareLoop();
    void CancelLoop();
    // Starts opening the cue deck's movie; a path that is not a regular file
    // fails at once (told in the journal when reportFailure).
    void OpenCue(Kind kind, bool reportFailure);
    // The cue cannot be played: told, and a play waiting for it stops what is on air.
    void CueFailed();
    // The cue deck goes on air; its first picture belongs on screen at start.
    void GoOnAir(std::chrono::steady_clock::time_point start);
    // A timeline's movie is ready on the cue deck (from its first picture,
    // or from where it was opened to start): when it goes on air, or that
    // it opens again further in. False when it does not go on air now
    // (opened again, or its timeline is over).
    bool PlaceCueOnTimeline();
    // What the join decided, carried out; then its timer is set anew.
    void Carry(PassJoin::Action action);
    void ArmJoinTimer();
    // The pass on air ends by its last pause as libVLC timed it, once told.
    void TakeLibVlcsPause(int tries);
    void TimeCueSound();
    std::optional<std::chrono::steady_clock::time_point> CuePictureShownAt() const; // the pre-roll's first picture
    // The next start waits again, paused and silent.
    void HoldJoinBack();
    // A pre-roll ready on its first picture pauses once its first sound is
    // in too (see kPrerollSound in the engine), or at once without sound.
    void PauseCueWhenItsSoundIsIn();
    void TryPausingCue();
    // After a swap: the next picture the pre-roll kept goes on screen in its
    // turn (see FrameRing::HoldFirstPicture).
    void ScheduleHeldPicture();
    void PresentHeldPicture();
    // The movie on air starts again on its own deck (the other holds a
    // show's cue); false when it cannot.
    bool StartOnAirAgain();
    bool OnAirHasEnded() const;
    void Tell(PictureChange change) const;

    std::unique_ptr<QObject> m_context; // where libVLC's threads post; outlives the decks
    std::unique_ptr<QTimer> m_cueWatch;
    std::unique_ptr<QTimer> m_joinTimer; // wakes the join when it asked to be
    // Shows the pictures a pre-roll displayed behind its first, one by one.
    std::unique_ptr<QTimer> m_heldTimer;
    std::chrono::steady_clock::time_point m_swappedAt; // when the movie's first picture went on screen
    int m_heldShown = 0;                               // of the pictures kept behind it, those shown since
    // What the cue deck holds, how far it is, and when the pass on air ends.
    PassJoin m_join;
    // The movie on air starts again from its beginning: its next picture
    // is a pass's first.
    bool m_awaitingFirstPicture = false;
    // A pass that went on air off the loop's grid: its first few pictures
    // from libVLC tell its pace (see PassJoin::PassPaced). The ring's
    // picture count before the pass's first picture, for each deck's movie.
    int m_pacePicturesLeft = 0;
    bool m_paceOnGrid = false; // the pass joined on the grid: the pace only bounds its join
    // The pass on air runs from its first picture with its sound at libVLC's
    // own times (a play, not a cue's swap): its sound tells its pace's periods.
    bool m_soundOnLibVlcsTime = false;
    uint64_t m_onAirFirstDisplay = 0;
    double m_onAirFps = 0;       // the pass on air's pictures a second, 0 when not known
    uint64_t m_onAirFrames = 0;  // and how many it has, 0 when not known
    // How long the sound of the pass on air lasts from its first sample (the
    // pass's length less where it started in), when its pictures tell it.
    std::optional<std::chrono::nanoseconds> m_onAirSoundLength;
    uint64_t m_cueFirstDisplay = 0;
    // The movie on air's pass starts on the clock at `start`; its rate and
    // picture count are read once here, not at every picture.
    // A pass whose first picture is `offset` into it (a timeline's movie
    // that went on air mid-pass). On a timeline the pass takes its place on
    // the grid, read from the wall clock anew at every pass, so a slewed
    // or corrected clock is followed at the next pass's start.
    void StartPass(std::chrono::steady_clock::time_point start,
                   std::chrono::nanoseconds offset = std::chrono::nanoseconds(0));
    void CheckPace(const VideoDeck& deck);
    // With the loop on, the sound of the pass on air ends with its last
    // picture: a codec's padding beyond it (AAC's last frame) would be a
    // hole at the join. With the loop off, all of it plays.
    void EndOnAirSoundWithItsPass();
    // A pass whose first picture libVLC dropped is a picture short: once
    // its second-last picture by count has stood a period and a little with
    // nothing after it, it was the last (a film fast enough that libVLC
    // shows no repeats between its pictures).
    void WatchForAShortPass(const VideoDeck& deck);
    std::unique_ptr<QTimer> m_shortPassTimer;
    uint64_t m_shortPassCount = 0; // the count the timer expects to be unchanged
    std::unique_ptr<QTimer> m_prerollSoundTimer; // see PauseCueWhenItsSoundIsIn
    std::chrono::steady_clock::time_point m_prerollSoundBy;
    uint64_t m_prerollGeneration = 0;
    FirstPictureCheck m_firstPictures; // of the loop's passes
    SoundLeadIns m_soundLeadIns;       // the true first frames of the movies' sound
    int m_cueRetries = 0;              // times this cue opened once more for a dropped first picture
    // A follow-on cue failed and gave way to the loop: told as a failed cue
    // until the show loads another.
    std::string m_failedCue;
    bool m_loop = false;
    uint64_t m_loops = 0;
    // The deck an operator paused, and its sound's count of libVLC's pauses
    // before (see TakeLibVlcsPause).
    int m_pauseDeck = -1;
    uint64_t m_soundPausesBefore = 0;
    std::chrono::steady_clock::time_point m_cueOpenedAt;
    // OnAirHasSoundTrack's answer, for this deck and generation.
    int m_soundTrackDeck = -1;
    uint64_t m_soundTrackGeneration = 0;
    bool m_soundTrack = false;
    // The node's sound: both decks mixed into one output for the engine's
    // life (before the decks, so that they go first and stop feeding it).
    SoundMix m_sound;
    std::unique_ptr<SoundOutput> m_soundOutput;
    static constexpr int kDecks = SoundMix::kDecks;
    std::array<std::unique_ptr<VideoDeck>, kDecks> m_decks;
    int m_onAir = 0;
    int m_cue = 1;
    std::optional<int> m_parked; // the deck of a parked show's cue
    bool m_parkedFailed = false; // it could not be played (its play tries again)
    uint64_t m_parkedFirstDisplay = 0; // its m_cueFirstDisplay
    int m_cueMuted = 0; // the sound a show's cue goes on air with
    int m_muted = 0;    // the sound on air, carried over to its next pass
    int m_volume = -1;  // -1: never set, libVLC's own

    // The timeline of the movie on air and of the one the cue deck opens
    // (see LoadAt); the cue's first picture is m_cueOffset into its pass,
    // and belongs on screen at wall-clock m_cueBelongsNs once it opened
    // again further in (m_cueSeeked).
    std::optional<int64_t> m_timelineT0;
    std::optional<int64_t> m_cueTimelineT0;
    std::chrono::nanoseconds m_cueOffset{0};
    bool m_cueSeeked = false;
    int64_t m_cueBelongsNs = 0;
    // The pass on air's first picture: when it reached the screen, and
    // when it belonged there.
    std::optional<std::chrono::steady_clock::time_point> m_passShownAt;
    std::optional<std::chrono::steady_clock::time_point> m_passBelongsAt;

    std::function<void(PictureChange)> m_pictureListener;
};

// The instance (none when libVLC failed to start) and the engine (none when
// the instance or its players failed); made and released in
// view/playback_operations.cpp.
extern libvlc_instance_t* g_vlcInstance;
extern PlaybackEngine* g_playbackEngine;
