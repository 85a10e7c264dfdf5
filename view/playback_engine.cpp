#include "view/playback_engine.h"

#include <algorithm>
#include <utility>
#include <cmath>

#include <QMetaObject>
#include <QObject>
#include <QTimer>

#include <vlc/vlc.h>

#include "util/event_line.h"
#include "util/movie_file.h"
#include "util/show_timeline.h"
#include "view/memory_media.h"
#include "view/video_deck.h"
#include "view/warm_up_clip.h"

namespace {

using Clock = std::chrono::steady_clock;
using Action = PassJoin::Action;
using Step = PassJoin::Step;

// How often an opening cue is looked at, how long it may take to show a
// picture or play at all, and how far its sound may run without a picture
// before its video counts as one that cannot be decoded.
constexpr int kCueWatchStepMs = 100;
constexpr int kCueOpenLimitMs = 5000;
constexpr libvlc_time_t kSoundWithoutPictureMs = 1500;
// How long after a movie goes on air the next pass of a loop starts opening.
constexpr int kLoopPrepareDelayMs = 100;
// libVLC's decoders stop when the pre-roll pauses on its first picture, and
// at that moment its sound may be no more than the first block (20 ms):
// the rest comes some 40 ms after the resume, too late for a join without
// a gap. A few milliseconds more bring the next second or so.
constexpr int64_t kPrerollSoundUs = 200'000;
constexpr auto kPrerollSoundWait = std::chrono::milliseconds(50);
constexpr int kPrerollSoundStepMs = 5;
// How much of the pass on air must be left to open its next pass once more
// (opening takes 20 to 350 ms), and how often a start opens again for a
// dropped first picture (a movie that libVLC decodes straight into the
// deck's buffers looks held back at every start).
constexpr auto kRetryTimeLeft = std::chrono::milliseconds(800);
constexpr int kMostRetries = 3;
// How many of a pass's first pictures are read for its pace, and how far
// (of a frame period) a join on the loop's grid may be from that pace.
constexpr int kPacePictures = 5;
// libVLC's length of a pause is looked for this often after a resume, this
// many times (a movie without sound never tells it).
constexpr int kPauseLengthTryMs = 20;
constexpr int kPauseLengthTries = 10;
constexpr double kCatchUp = 0.4;
// Pictures per second above which libVLC shows no repeats between a film's
// pictures (it shows the picture on air again after about 80 ms without a
// new one): only there are pictures counted. And how much longer than a
// period a pass's last picture by count stands before it is taken as the last.
constexpr double kNoRepeatsAbove = 20;
constexpr auto kShortPassMargin = std::chrono::milliseconds(10);
// A timeline's movie that is ready in the middle of a pass waits for the
// next pass's start when that comes within this; otherwise it opens again
// where the film will be once it is ready: at least kSeekLeadLeast ahead,
// or twice its first opening and a little more (opening there decodes from
// the key picture before).
constexpr auto kWaitForPassStart = std::chrono::milliseconds(1500);
constexpr auto kSeekLeadLeast = std::chrono::milliseconds(400);
constexpr auto kSeekLeadMore = std::chrono::milliseconds(150);

// The first video track's rate with a known one, as libVLC has it; 0/0
// when none is known.
struct FrameRate {
    unsigned num = 0;
    unsigned den = 0;
    double PerSecond() const { return den != 0 ? static_cast<double>(num) / den : 0; }
};

FrameRate RateOf(libvlc_media_player_t* player)
{
    FrameRate rate;
    libvlc_media_t* media = libvlc_media_player_get_media(player);
    if (media == nullptr) {
        return rate;
    }
    libvlc_media_track_t** tracks = nullptr;
    const unsigned count = libvlc_media_tracks_get(media, &tracks);
    for (unsigned i = 0; i < count && rate.den == 0; ++i) {
        const libvlc_media_track_t* track = tracks[i];
        if (track->i_type == libvlc_track_video && track->video != nullptr && track->video->i_frame_rate_den != 0 &&
            track->video->i_frame_rate_num != 0) {
            rate = {track->video->i_frame_rate_num, track->video->i_frame_rate_den};
        }
    }
    libvlc_media_tracks_release(tracks, count);
    libvlc_media_release(media);
    return rate;
}

bool HasSoundTrack(libvlc_media_player_t* player)
{
    bool found = false;
    libvlc_track_description_t* tracks = libvlc_audio_get_track_description(player);
    for (const libvlc_track_description_t* track = tracks; track != nullptr; track = track->p_next) {
        found = found || track->i_id >= 0; // -1 is libVLC's "Disable"
    }
    libvlc_track_description_list_release(tracks);
    return found;
}

// The wall clock (UTC nanoseconds since 1970) and the steady clock the
// engine times by, read together: a timeline is in wall-clock time, and is
// brought to the steady clock anew at each use.
int64_t WallNowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

Clock::time_point SteadyAtWall(int64_t wallNs)
{
    const auto now = Clock::now();
    return now + std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(wallNs - WallNowNs()));
}

int64_t WallAtSteady(Clock::time_point at)
{
    const auto now = Clock::now();
    return WallNowNs() + std::chrono::duration_cast<std::chrono::nanoseconds>(at - now).count();
}

// The place of picture `index` in a pass, at den/num seconds a picture.
int64_t PictureAtNs(int64_t index, const FrameRate& rate)
{
    return static_cast<int64_t>(static_cast<__int128>(index) * rate.den * 1'000'000'000 / rate.num);
}

// The first picture at or after `intoNs`.
int64_t PictureFromNs(int64_t intoNs, const FrameRate& rate)
{
    const __int128 scale = static_cast<__int128>(rate.den) * 1'000'000'000;
    return static_cast<int64_t>((static_cast<__int128>(intoNs) * rate.num + scale - 1) / scale);
}

void StartTimer(QTimer& timer, Clock::time_point at)
{
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(at - Clock::now());
    timer.start(std::max<std::chrono::milliseconds>(wait, std::chrono::milliseconds(0)));
}

} // namespace

PlaybackEngine::PlaybackEngine(libvlc_instance_t* instance)
    : m_context(std::make_unique<QObject>()), m_cueWatch(std::make_unique<QTimer>(m_context.get())),
      m_joinTimer(std::make_unique<QTimer>(m_context.get())), m_heldTimer(std::make_unique<QTimer>(m_context.get())),
      m_shortPassTimer(std::make_unique<QTimer>(m_context.get())),
      m_prerollSoundTimer(std::make_unique<QTimer>(m_context.get())), m_soundOutput(std::make_unique<SoundOutput>(m_sound))
{
    for (int index = 0; index < kDecks; ++index) {
        // Called on libVLC's threads: post, nothing more. A post still queued
        // when the engine goes is dropped with m_context. Each post names its
        // deck and the deck's generation, so the handler can tell one about
        // a superseded media.
        QObject* context = m_context.get();
        auto post = [this, context, index](void (PlaybackEngine::*handler)(int, uint64_t)) {
            return [this, context, index, handler](uint64_t generation) {
                QMetaObject::invokeMethod(
                    context, [this, index, handler, generation] { (this->*handler)(index, generation); },
                    Qt::QueuedConnection);
            };
        };
        m_decks[index] = std::make_unique<VideoDeck>(instance, post(&PlaybackEngine::OnPicture),
                                                     post(&PlaybackEngine::OnEnded), post(&PlaybackEngine::OnPlaying));
        m_decks[index]->FeedSound(m_sound, index);
    }
    m_cueWatch->setInterval(kCueWatchStepMs);
    QObject::connect(m_cueWatch.get(), &QTimer::timeout, m_context.get(), [this] { WatchOpeningCue(); });
    m_joinTimer->setSingleShot(true);
    m_joinTimer->setTimerType(Qt::PreciseTimer);
    QObject::connect(m_joinTimer.get(), &QTimer::timeout, m_context.get(),
                     [this] { Carry(m_join.Due(Clock::now())); });
    m_heldTimer->setSingleShot(true);
    m_heldTimer->setTimerType(Qt::PreciseTimer);
    m_shortPassTimer->setSingleShot(true);
    m_shortPassTimer->setTimerType(Qt::PreciseTimer);
    QObject::connect(m_shortPassTimer.get(), &QTimer::timeout, m_context.get(), [this] {
        if (OnAir().NewPictureCount() == m_shortPassCount) {
            m_join.PassShort(Clock::now());
            ArmJoinTimer();
        }
    });
    QObject::connect(m_heldTimer.get(), &QTimer::timeout, m_context.get(), [this] { PresentHeldPicture(); });
    m_prerollSoundTimer->setInterval(kPrerollSoundStepMs);
    QObject::connect(m_prerollSoundTimer.get(), &QTimer::timeout, m_context.get(), [this] { TryPausingCue(); });
}

PlaybackEngine::~PlaybackEngine() = default;

bool PlaybackEngine::HasPlayers() const
{
    return std::all_of(m_decks.begin(), m_decks.end(), [](const auto& deck) { return deck->HasPlayer(); });
}

void PlaybackEngine::LimitPictureSize(unsigned width, unsigned height)
{
    for (auto& deck : m_decks) {
        deck->LimitPictureSize(width, height);
    }
}

void PlaybackEngine::WarmUp()
{
    if (m_join.Holds() != Kind::Nothing) {
        return;
    }
    VideoDeck& deck = CueDeck();
    deck.SetMedia(NewMemoryMedia(deck.Instance(), kWarmUpClip));
    deck.ForgetPictures();
    deck.MuteSound(true);
    libvlc_media_player_play(deck.Player());
    // Its pictures and its end are those of a deck without a cue: ignored.
}

void PlaybackEngine::Load(const char* path)
{
    OpenOnCueDeck(path, Kind::Cue);
}

void PlaybackEngine::LoadFollow(const char* path)
{
    OpenOnCueDeck(path, Kind::Follow);
    if (m_join.Now() == Step::Opening && OnAirHasEnded()) {
        m_join.PlayWhenReady(); // nothing to follow: it starts once it is ready
    }
}

void PlaybackEngine::LoadAt(const char* path, int64_t t0Ms)
{
    OpenOnCueDeck(path, Kind::AtInstant);
    m_cueTimelineT0 = t0Ms;
}

PlaybackEngine::TimelineState PlaybackEngine::Timeline() const
{
    TimelineState state;
    state.t0Ms = m_timelineT0;
    if (m_onAirFps > 0 && !OnAir().MoviePath().empty()) {
        state.framePeriodMs = 1000 / m_onAirFps;
    }
    if (m_join.PassOnAir() && m_passShownAt) {
        state.passStartedMs = WallAtSteady(*m_passShownAt) / 1'000'000;
        if (m_timelineT0 && m_passBelongsAt) {
            state.errorMs = std::chrono::duration<double, std::milli>(*m_passShownAt - *m_passBelongsAt).count();
        }
    }
    return state;
}

void PlaybackEngine::OpenOnCueDeck(const char* path, Kind kind)
{
    VideoDeck& cue = CueDeck();
    m_cueSeeked = false;
    m_cueOffset = std::chrono::nanoseconds(0);
    m_cueRetries = 0;
    if (kind != Kind::NextPass) {
        DropParkedCue();
        m_failedCue.clear(); // the show's new cue is what the status tells of
        m_cueMuted = m_muted; // unless the cue asks otherwise, sound stays as it is
    }
    // A cue still opening or waiting (or a loop's next pass) is superseded:
    // the new media ends it, its pictures are forgotten, and whatever it
    // posted meanwhile finds nothing to show.
    cue.SetMovie(path);
    if (MovieFileProblem(path).empty()) {
        m_soundLeadIns.For(path); // decoded meanwhile
    }
    StartCueFromNothing();
    OpenCue(kind, true);
}

void PlaybackEngine::StartCueFromNothing()
{
    VideoDeck& cue = CueDeck();
    cue.ForgetPictures();
    cue.HoldFirstPicture(true);
    m_cueFirstDisplay = cue.NewPictureCount();
}

void PlaybackEngine::OpenCue(Kind kind, bool reportFailure)
{
    m_join.Open(kind);
    // Unheard until it goes on air (its sound is held), and then at once as
    // it will sound: the sound output writes some 60 ms ahead, sooner than a
    // mute set at the swap would reach it.
    VideoDeck& cue = CueDeck();
    cue.HoldSound();
    cue.MuteSound(kind == Kind::NextPass ? m_muted : m_cueMuted);
    if (m_volume >= 0) {
        libvlc_audio_set_volume(cue.Player(), m_volume);
    }
    if (MovieFileProblem(CueDeck().MoviePath()).empty() && libvlc_media_player_play(CueDeck().Player()) == 0) {
        m_cueOpenedAt = Clock::now();
        m_cueWatch->start();
    } else if (reportFailure) {
        CueFailed();
    } else {
        m_join.Failed();
    }
    ArmJoinTimer();
}

void PlaybackEngine::CueFailed()
{
    EventLine("cannot play %s", CueDeck().MoviePath().c_str());
    m_cueWatch->stop();
    if (m_join.Failed()) {
        OnAir().Halt(); // a play waited for it: what was on air stops, as for a bad movie
        m_join.ForgetPass();
    }
    if (m_join.Holds() == Kind::Cue && m_loop) {
        // Set aside, as a cue that waits is: the loop's next pass needs the deck.
        QTimer::singleShot(0, m_context.get(), [this] { PrepareLoop(); });
    }
    if (m_join.Holds() == Kind::Follow && m_loop) {
        // A follow-on movie that cannot play gives way to the loop (once
        // this call, which may come from inside an open, is through); the
        // status still tells of it.
        m_failedCue = CueDeck().MoviePath();
        m_join.Reset();
        QTimer::singleShot(0, m_context.get(), [this] { PrepareLoop(); });
    }
    ArmJoinTimer();
}

PlaybackEngine::CueState PlaybackEngine::Cue() const
{
    if (m_parked) {
        return m_parkedFailed ? CueState::Failed : CueState::Ready;
    }
    const Kind kind = m_join.Holds();
    if (kind == Kind::Nothing || kind == Kind::NextPass) {
        // The engine's own next pass is no cue, until it fails: a movie that
        // cannot start again is a bad movie.
        const bool failed = !m_failedCue.empty() || (kind == Kind::NextPass && m_join.Now() == Step::Failed);
        return failed ? CueState::Failed : CueState::None;
    }
    switch (m_join.Now()) {
    case Step::Opening:
        return CueState::Opening;
    case Step::Ready:
    case Step::Timed:
    case Step::Running:
        return CueState::Ready;
    case Step::Failed:
        return CueState::Failed;
    case Step::Idle:
        break;
    }
    return CueState::None;
}

bool PlaybackEngine::FollowWaits() const
{
    const Step step = m_join.Now();
    return m_join.Holds() == Kind::Follow && step != Step::Idle && step != Step::Failed;
}

bool PlaybackEngine::OnAirHasEnded() const
{
    if (OnAir().MoviePath().empty()) {
        return true;
    }
    const libvlc_state_t state = libvlc_media_player_get_state(OnAir().Player());
    return state == libvlc_Ended || state == libvlc_Error || state == libvlc_Stopped ||
           state == libvlc_NothingSpecial;
}

void PlaybackEngine::SetLoop(bool on)
{
    m_loop = on;
    m_join.SetLoop(on);
    EndOnAirSoundWithItsPass();
    if (on) {
        PrepareLoop();
    } else {
        CancelLoop(); // what plays now ends at its end
        UnparkCue();
    }
    ArmJoinTimer();
}

void PlaybackEngine::PrepareLoop()
{
    ParkWaitingCue();
    // Only behind a pass that plays: not after a stop, nor once a movie has
    // ended with nothing after it.
    if (!m_loop || m_join.Holds() != Kind::Nothing || OnAir().MoviePath().empty() || !m_join.PassOnAir()) {
        return;
    }
    const std::string path = OnAir().MoviePath(); // the deck's own string changes with the cue deck's media
    OpenOnCueDeck(path.c_str(), Kind::NextPass);
}

void PlaybackEngine::ParkWaitingCue()
{
    if (m_parked || !m_loop || m_join.Holds() != Kind::Cue || !m_join.PassOnAir()) {
        return;
    }
    const bool failed = m_join.Now() == Step::Failed;
    if (!failed && (m_join.Now() != Step::Ready || m_join.PlayPending() || m_prerollSoundTimer->isActive())) {
        return; // not yet paused with its sound in
    }
    m_parked = m_cue;
    m_parkedFailed = failed; // its play still stops the film and tries the file again
    m_parkedFirstDisplay = m_cueFirstDisplay;
    m_cue = kDecks - m_onAir - m_cue; // the deck neither on air nor parked
    m_join.Reset();
}

void PlaybackEngine::UnparkCue()
{
    if (!m_parked) {
        return;
    }
    CancelLoop();
    m_cue = *m_parked;
    m_parked.reset();
    m_cueFirstDisplay = m_parkedFirstDisplay;
    m_join.Open(Kind::Cue);
    if (m_parkedFailed) {
        m_join.Failed();
    } else {
        m_join.Ready();
    }
    ArmJoinTimer();
}

void PlaybackEngine::DropParkedCue()
{
    if (!m_parked) {
        return;
    }
    VideoDeck& parked = *m_decks[*m_parked];
    m_parked.reset();
    parked.Halt();
    parked.ForgetPictures();
}

void PlaybackEngine::CancelLoop()
{
    if (m_join.Holds() != Kind::NextPass) {
        return;
    }
    m_cueWatch->stop();
    m_join.Reset();
    CueDeck().Halt();
    CueDeck().ForgetPictures();
}

void PlaybackEngine::Play()
{
    const auto now = Clock::now();
    m_join.Untime(); // a play of a timeline's movie plays it now, off the timeline
    UnparkCue();
    const Kind kind = m_join.Holds();
    if (kind == Kind::Nothing || kind == Kind::NextPass) {
        // The next pass of a loop is no cue: play acts on the movie on air.
        // One that was stopped or has ended starts again from its beginning.
        if (!m_join.PausedOnAir() && OnAirHasEnded() && !OnAir().MoviePath().empty()) {
            CancelLoop();
            m_join.ForgetPass();
            m_awaitingFirstPicture = true;
            m_onAirFirstDisplay = OnAir().NewPictureCount();
        }
        libvlc_media_player_play(OnAir().Player());
        if (m_join.PausedOnAir()) {
            m_join.Resumed(now);
            TakeLibVlcsPause(0);
        }
        ArmJoinTimer();
        return;
    }
    switch (m_join.Now()) {
    case Step::Idle:
        break;
    case Step::Opening:
    case Step::Ready:
    case Step::Timed:
    case Step::Running:
        if (m_join.PlayWhenReady() == Action::Swap) {
            GoOnAir(now);
        }
        break;
    case Step::Failed:
        // Nothing to show: what was on air stops, as it would for a movie that
        // cannot be played, and the cue tries again in case the file is there now.
        OnAir().Halt();
        m_join.ForgetPass();
        CueDeck().Halt();
        StartCueFromNothing();
        OpenCue(kind, false); // its failure was told when it was loaded
        m_join.PlayWhenReady();
        break;
    }
    ArmJoinTimer();
}

void PlaybackEngine::Pause()
{
    libvlc_media_player_t* player = OnAir().Player();
    const bool pausing = libvlc_media_player_get_state(player) == libvlc_Playing;
    libvlc_media_player_pause(player); // toggles: pauses what plays, resumes what does not
    const auto now = Clock::now();
    if (pausing) {
        m_pauseDeck = m_onAir;
        m_soundPausesBefore = OnAir().SoundPausesEnded().ended;
        Carry(m_join.Paused(now));
    } else if (m_join.PausedOnAir()) {
        m_join.Resumed(now);
        TakeLibVlcsPause(0);
        ArmJoinTimer();
    }
}

void PlaybackEngine::TakeLibVlcsPause(int tries)
{
    // libVLC's sound tells how long libVLC paused once its decoder has
    // resumed, a few milliseconds after the resume was asked.
    if (m_pauseDeck != m_onAir || m_join.PausedOnAir()) {
        return;
    }
    const SoundQueue::Pauses pauses = OnAir().SoundPausesEnded();
    if (pauses.ended == m_soundPausesBefore + 1) {
        m_join.LastPauseLasted(std::chrono::microseconds(pauses.lastUs));
        ArmJoinTimer();
    } else if (pauses.ended == m_soundPausesBefore && tries < kPauseLengthTries) {
        QTimer::singleShot(kPauseLengthTryMs, m_context.get(), [this, tries] { TakeLibVlcsPause(tries + 1); });
    }
}

void PlaybackEngine::Stop()
{
    m_timelineT0.reset(); // a play starts the movie from its beginning, off the timeline
    m_heldTimer->stop();
    m_awaitingFirstPicture = false;
    m_pacePicturesLeft = 0;
    m_shortPassTimer->stop();
    const bool nextPass = m_join.Holds() == Kind::NextPass;
    if (m_join.Stopped() == Action::HoldBack && !nextPass) {
        HoldJoinBack(); // the follow-on cue waits again, unseen and unheard
    }
    if (nextPass) {
        // A stop ends this pass's next one; a play starts the loop again.
        m_cueWatch->stop();
        CueDeck().Halt();
        CueDeck().ForgetPictures();
    }
    OnAir().Halt();
    ArmJoinTimer();
}

void PlaybackEngine::SetMute(int on)
{
    m_muted = on;
    OnAir().MuteSound(on);
    if (m_join.Holds() == Kind::NextPass) {
        CueDeck().MuteSound(on); // the next pass sounds as this one
    }
}

void PlaybackEngine::SetCueMute(int on)
{
    if (Cue() == CueState::None) {
        SetMute(on);
        return;
    }
    m_cueMuted = on;
    ShowCueDeck().MuteSound(on); // its sound is held until it goes on air
}

int PlaybackEngine::Volume() const
{
    // A movie without sound still has the volume it was given (libVLC's 100 by default).
    const int applied = OnAir().SoundVolume();
    return applied >= 0 ? applied : m_volume >= 0 ? m_volume : 100;
}

int PlaybackEngine::SoundMuted() const
{
    const int applied = OnAir().SoundMuted();
    return applied >= 0 ? applied : m_muted;
}

void PlaybackEngine::SetVolume(int volume)
{
    m_volume = volume;
    libvlc_audio_set_volume(OnAir().Player(), volume);
    if (m_join.Holds() != Kind::Nothing) {
        libvlc_audio_set_volume(CueDeck().Player(), volume); // held: what goes on air keeps the volume
    }
    if (m_parked) {
        libvlc_audio_set_volume(ShowCueDeck().Player(), volume);
    }
}

SharedFrame PlaybackEngine::ShownFrame() const
{
    return OnAir().Frames().Shown();
}

SharedFrame PlaybackEngine::CuePicture() const
{
    return Cue() == CueState::Ready ? ShowCueDeck().Frames().Shown() : nullptr;
}

bool PlaybackEngine::OnAirHasSoundTrack()
{
    const uint64_t generation = OnAir().Generation();
    if (m_soundTrackDeck != m_onAir || m_soundTrackGeneration != generation) {
        // libVLC knows the tracks once the movie plays; until then, asked again.
        const bool playing = libvlc_media_player_get_state(OnAir().Player()) == libvlc_Playing;
        m_soundTrack = HasSoundTrack(OnAir().Player());
        if (playing) {
            m_soundTrackDeck = m_onAir;
            m_soundTrackGeneration = generation;
        }
    }
    return m_soundTrack;
}

void PlaybackEngine::SetPictureListener(std::function<void(PictureChange)> listener)
{
    m_pictureListener = std::move(listener);
}

void PlaybackEngine::Tell(PictureChange change) const
{
    if (m_pictureListener) {
        m_pictureListener(change);
    }
}

libvlc_media_player_t* PlaybackEngine::OnAirPlayer() const
{
    return OnAir().Player();
}

libvlc_media_player_t* PlaybackEngine::CuePlayer() const
{
    return ShowCueDeck().Player();
}

const std::string& PlaybackEngine::OnAirMovie() const
{
    return OnAir().MoviePath();
}

const std::string& PlaybackEngine::CueMovie() const
{
    static const std::string kNone;
    if (Cue() == CueState::None) {
        return kNone;
    }
    return m_failedCue.empty() ? ShowCueDeck().MoviePath() : m_failedCue;
}

const FrameRing& PlaybackEngine::CueFrames() const
{
    return ShowCueDeck().Frames();
}

void PlaybackEngine::OnPicture(int index, uint64_t)
{
    VideoDeck& deck = *m_decks[index];
    // Whatever movie the notice was posted for, the picture that waits is
    // judged by its own: a superseded movie's is dropped, and a notice of
    // the old movie that finds the new one's first picture takes it.
    if (!deck.Frames().Present(deck.Generation())) {
        return;
    }
    if (index == m_onAir) {
        m_heldTimer->stop(); // libVLC's own next picture: what the pre-roll kept is behind it
        Tell(PictureChange::NewPicture);
        if (m_pacePicturesLeft > 0) {
            CheckPace(deck);
        }
        WatchForAShortPass(deck);
        if (m_awaitingFirstPicture) {
            // The movie on air started again from its beginning: a new pass.
            m_awaitingFirstPicture = false;
            const SharedFrame first = deck.Frames().Shown();
            StartPass(first ? first->displayedAt : Clock::now());
            m_pacePicturesLeft = m_timelineT0 ? 0 : kPacePictures; // a timeline's grid is the wall clock's
            m_paceOnGrid = false;
            m_soundOnLibVlcsTime = true;
            if (m_loop) {
                QTimer::singleShot(kLoopPrepareDelayMs, m_context.get(), [this] { PrepareLoop(); });
            }
            ArmJoinTimer();
        }
        return;
    }
    if (index != m_cue || m_join.Now() != Step::Opening) {
        return; // a parked cue's, or a deck's since let go
    }
    CueIsReady();
}

void PlaybackEngine::StartPass(Clock::time_point start, std::chrono::nanoseconds offset)
{
    libvlc_media_player_t* player = OnAir().Player();
    const FrameRate rate = RateOf(player);
    const auto length = PassJoin::PassLength(libvlc_media_player_get_length(player), rate.num, rate.den);
    m_onAirFps = rate.PerSecond();
    m_onAirFrames = length ? static_cast<uint64_t>(std::llround(static_cast<double>(length->count()) * m_onAirFps / 1e9))
                           : 0;
    Clock::time_point passStart = start - offset;
    if (m_timelineT0 && length) {
        // The pass of the grid nearest to where this one started.
        const int64_t pass = length->count();
        const TimelinePlace place = PlaceOnTimeline(*m_timelineT0, WallAtSteady(passStart) + pass / 2, pass);
        passStart = SteadyAtWall(PassStartNs(*m_timelineT0, place.pass, pass));
    }
    m_passShownAt = start;
    m_passBelongsAt = passStart + offset;
    m_join.PassStarted(passStart, length);
    m_onAirSoundLength.reset();
    if (length && m_onAirFps > 0 && *length > offset) {
        m_onAirSoundLength = *length - offset;
    }
    EndOnAirSoundWithItsPass();
}

void PlaybackEngine::EndOnAirSoundWithItsPass()
{
    OnAir().SoundLasts(m_loop ? m_onAirSoundLength : std::nullopt);
}

void PlaybackEngine::CheckPace(const VideoDeck& deck)
{
    --m_pacePicturesLeft;
    const SharedFrame shown = deck.Frames().Shown();
    const double fps = m_onAirFps;
    // A slow film's picture is shown again between two of its own (every
    // 80 ms), and a repeat cannot be told from its next picture by count.
    if (!shown || fps <= kNoRepeatsAbove) {
        m_pacePicturesLeft = 0;
        return;
    }
    const uint64_t counted = deck.NewPictureCount() - m_onAirFirstDisplay;
    if (counted == 0) {
        return;
    }
    const auto period = std::chrono::duration<double>(1 / fps);
    const auto paced = shown->displayedAt - std::chrono::duration_cast<Clock::duration>(
                                                period * static_cast<double>(counted - 1));
    // Three periods off at most: more is no pace but a count gone wrong (a
    // stall). Off the grid the pace is the pass's start; on it, the join
    // keeps within kCatchUp of a period of the pace, so no picture stands
    // over 1.4 periods or under 0.6 at a join.
    const auto periods = [&](double n) { return std::chrono::duration_cast<PassJoin::Nanos>(period * n); };
    m_join.PassPaced({paced, periods(3), m_paceOnGrid ? periods(kCatchUp) : PassJoin::Nanos(0), !m_paceOnGrid,
                      m_soundOnLibVlcsTime ? deck.SoundStartsAt() : std::nullopt, periods(1)});
    ArmJoinTimer();
}

void PlaybackEngine::WatchForAShortPass(const VideoDeck& deck)
{
    const SharedFrame shown = deck.Frames().Shown();
    const double fps = m_onAirFps;
    // On a timeline the join keeps the wall clock's grid, a picture short or not.
    if (!shown || fps <= kNoRepeatsAbove || !m_join.PassOnAir() || m_awaitingFirstPicture || m_timelineT0) {
        return;
    }
    const uint64_t count = deck.NewPictureCount();
    if (m_onAirFrames < 2 || count - m_onAirFirstDisplay != m_onAirFrames - 1) {
        return;
    }
    m_shortPassCount = count;
    const auto period = std::chrono::duration<double>(1 / fps);
    StartTimer(*m_shortPassTimer, shown->displayedAt +
                                      std::chrono::duration_cast<Clock::duration>(period) + kShortPassMargin);
}

void PlaybackEngine::ArmJoinTimer()
{
    if (const auto at = m_join.WakeAt()) {
        StartTimer(*m_joinTimer, *at);
    } else {
        m_joinTimer->stop();
    }
    TimeCueSound();
}

void PlaybackEngine::TimeCueSound()
{
    // A join's sound is released as soon as its time is known: the output
    // writes ahead of the clock, and the next pass's first sample must be
    // there when the output reaches the end of the pass on air.
    const Kind kind = m_join.Holds();
    if (kind == Kind::Nothing) {
        return;
    }
    const Step step = m_join.Now();
    const auto end = m_join.JoinGridInstant();
    if ((step == Step::Timed || step == Step::Running) && end) {
        CueDeck().ReleaseSound(*end, CuePictureShownAt(), m_join.JoinsAtEnd());
    } else if (step != Step::Running) {
        CueDeck().HoldSound(); // not timed (yet, or again: a pause of the pass on air)
    }
}

std::optional<Clock::time_point> PlaybackEngine::CuePictureShownAt() const
{
    const SharedFrame first = CueDeck().Frames().Shown();
    return first ? std::optional(first->displayedAt) : std::nullopt;
}

void PlaybackEngine::Carry(Action action)
{
    switch (action) {
    case Action::None:
        break;
    case Action::Unpause: {
        // A resumed output shows its next picture some 50 ms after the
        // resume: the next start runs, unseen, a little before its first
        // picture goes on screen, so that its second comes one frame
        // period after it. Its sound was released for the join already,
        // for the join's instant.
        libvlc_media_player_set_pause(CueDeck().Player(), 0);
        break;
    }
    case Action::Swap:
        GoOnAir(m_join.SwapInstant(Clock::now()));
        return; // it sets the timer
    case Action::HoldBack:
        HoldJoinBack();
        break;
    case Action::RestartOnAir:
        if (!StartOnAirAgain()) {
            // Nothing follows: the end is told once, here when libVLC's end
            // came already, else by it.
            m_join.ForgetPass();
            if (OnAirHasEnded() && !OnAir().MoviePath().empty()) {
                EventLine("movie ended: %s", OnAir().MoviePath().c_str()); // its last picture stays
            }
        }
        break;
    }
    ArmJoinTimer();
}

void PlaybackEngine::HoldJoinBack()
{
    CueDeck().HoldSound();
    libvlc_media_player_set_pause(CueDeck().Player(), 1);
}

void PlaybackEngine::ScheduleHeldPicture()
{
    // The pictures libVLC showed before the pre-roll's pause took hold
    // follow the first one a frame period apart (as far apart as libVLC
    // showed them when the rate is not known); its own next picture, timed
    // by the resume, follows them.
    const auto after = OnAir().Frames().NextHeldAfterFirst();
    if (!after) {
        return;
    }
    const double fps = m_onAirFps;
    const auto at = fps > 0 ? m_swappedAt + std::chrono::duration_cast<Clock::duration>(
                                                std::chrono::duration<double>((m_heldShown + 1) / fps))
                            : m_swappedAt + *after;
    StartTimer(*m_heldTimer, at);
}

void PlaybackEngine::PresentHeldPicture()
{
    if (!OnAir().Frames().PresentNextHeld()) {
        return;
    }
    ++m_heldShown;
    Tell(PictureChange::NewPicture);
    ScheduleHeldPicture();
}

void PlaybackEngine::OnPlaying(int index, uint64_t generation)
{
    if (generation != m_decks[index]->Generation() || index != m_cue || m_join.Now() != Step::Opening) {
        return;
    }
    // libVLC knows the tracks by now: a movie with sound but no picture (a
    // soundtrack, an announcement) is ready as it is, and plays its sound
    // over a black screen. With neither (a text file named .mp4), it waits
    // for its end or its time limit and fails.
    libvlc_media_player_t* player = CueDeck().Player();
    if (libvlc_video_get_track_count(player) <= 0 && HasSoundTrack(player)) {
        CueIsReady();
    }
}

void PlaybackEngine::WatchOpeningCue()
{
    if (m_join.Now() != Step::Opening) {
        m_cueWatch->stop();
        return;
    }
    libvlc_media_player_t* player = CueDeck().Player();
    if (libvlc_media_player_get_time(player) >= kSoundWithoutPictureMs && HasSoundTrack(player)) {
        // Its sound runs but no picture comes: a video track that cannot be
        // decoded. The sound plays from its start, over black.
        libvlc_media_player_set_time(player, 0);
        CueIsReady();
        return;
    }
    if (Clock::now() - m_cueOpenedAt >= std::chrono::milliseconds(kCueOpenLimitMs)) {
        CueDeck().Halt(); // neither a picture nor sound: a bad movie
        CueFailed();
    }
}

void PlaybackEngine::CueIsReady()
{
    m_cueWatch->stop();
    // Held since it opened: libVLC's cold first frames of an AAC sound are
    // still queued, to be put right.
    if (std::vector<int16_t> leadIn = m_soundLeadIns.For(CueDeck().MoviePath()); !leadIn.empty()) {
        CueDeck().SoundLeadIn(std::move(leadIn));
    }
    if (RetryASkippedStart()) {
        return;
    }
    if (m_join.Holds() == Kind::AtInstant && !PlaceCueOnTimeline()) {
        return;
    }
    const auto now = Clock::now();
    if (m_join.Ready() == Action::Swap) {
        // A play waited: the deck runs on from its first picture, at
        // libVLC's own pace, which the pass is timed by.
        const SharedFrame first = CueDeck().Frames().Shown();
        GoOnAir(first ? std::min(first->displayedAt, now) : now);
        m_soundOnLibVlcsTime = first != nullptr; // released against its own first picture
        return;
    }
    PauseCueWhenItsSoundIsIn();
    Tell(PictureChange::CueReady);
    ArmJoinTimer();
}

void PlaybackEngine::PauseCueWhenItsSoundIsIn()
{
    // Meanwhile libVLC shows its next pictures, which the deck keeps for
    // after the swap (FrameRing::kMostHeld of them): no longer than that.
    auto wait = std::chrono::duration_cast<Clock::duration>(kPrerollSoundWait);
    if (const double fps = RateOf(CueDeck().Player()).PerSecond(); fps > 0) {
        wait = std::min(wait, std::chrono::duration_cast<Clock::duration>(
                                  std::chrono::duration<double>(FrameRing::kMostHeld / fps)));
    }
    m_prerollSoundBy = Clock::now() + wait;
    m_prerollGeneration = CueDeck().Generation();
    TryPausingCue();
}

void PlaybackEngine::TryPausingCue()
{
    const Step step = m_join.Now();
    if (CueDeck().Generation() != m_prerollGeneration || (step != Step::Ready && step != Step::Timed)) {
        m_prerollSoundTimer->stop(); // gone on air, resumed for its join, or superseded meanwhile
        return;
    }
    if (CueDeck().QueuedSoundUs() < kPrerollSoundUs && Clock::now() < m_prerollSoundBy &&
        HasSoundTrack(CueDeck().Player())) {
        m_prerollSoundTimer->start();
        return;
    }
    m_prerollSoundTimer->stop();
    libvlc_media_player_set_pause(CueDeck().Player(), 1);
    if (m_join.Holds() == Kind::Cue) {
        PrepareLoop(); // a looping film's next pass, the cue parked
    }
}

bool PlaybackEngine::PlaceCueOnTimeline()
{
    const int64_t t0 = m_cueTimelineT0.value_or(0);
    const auto now = Clock::now();
    const int64_t nowNs = WallNowNs();
    if (m_cueSeeked) {
        // Opened again further in: on air when its first picture belongs
        // there, at once when that has passed (the next pass's start puts
        // it right).
        m_join.StartAt(std::max(SteadyAtWall(m_cueBelongsNs), now));
        return true;
    }
    libvlc_media_player_t* player = CueDeck().Player();
    const FrameRate rate = RateOf(player);
    const auto length = PassJoin::PassLength(libvlc_media_player_get_length(player), rate.num, rate.den);
    const auto startPass = [&](int64_t pass) {
        m_join.StartAt(std::max(SteadyAtWall(PassStartNs(t0, pass, length ? length->count() : 0)), now));
        return true;
    };
    const auto over = [&] {
        EventLine("movie ended: %s (its time on the timeline is over)", CueDeck().MoviePath().c_str());
        m_join.Reset();
        CueDeck().Halt();
        CueDeck().ForgetPictures();
        ArmJoinTimer();
        return false;
    };
    if (!length) {
        return startPass(0); // no pass to place it in: at its start, or now
    }
    const int64_t passNs = length->count();
    const TimelinePlace here = PlaceOnTimeline(t0, nowNs, passNs);
    if (here.pass < 0) {
        return startPass(0);
    }
    if (!m_loop && here.pass >= 1) {
        return over();
    }
    if (m_loop && passNs - here.intoPassNs <= std::chrono::nanoseconds(kWaitForPassStart).count()) {
        return startPass(here.pass + 1);
    }
    // Mid-pass: open again where the film will be once it is ready.
    const auto lead = std::max<Clock::duration>(kSeekLeadLeast, 2 * (now - m_cueOpenedAt) + kSeekLeadMore);
    const TimelinePlace there =
        PlaceOnTimeline(t0, nowNs + std::chrono::duration_cast<std::chrono::nanoseconds>(lead).count(), passNs);
    const int64_t picture = PictureFromNs(there.intoPassNs, rate);
    const int64_t offsetNs = PictureAtNs(picture, rate);
    if (!m_loop && (there.pass >= 1 || offsetNs >= passNs)) {
        return over();
    }
    if (picture == 0 || offsetNs >= passNs) {
        return startPass(offsetNs >= passNs ? there.pass + 1 : there.pass); // its first picture is there already
    }
    m_cueSeeked = true;
    m_cueOffset = std::chrono::nanoseconds(offsetNs);
    m_cueBelongsNs = PassStartNs(t0, there.pass, passNs) + offsetNs;
    // Half a picture before its time, so that the picture itself is the first shown.
    const std::string path = CueDeck().MoviePath(); // the deck's own string goes with its media
    CueDeck().SetMovie(path.c_str(), offsetNs - PictureAtNs(1, rate) / 2);
    StartCueFromNothing();
    OpenCue(Kind::AtInstant, true);
    return false;
}

bool PlaybackEngine::RetryASkippedStart()
{
    // libVLC's video output, waking late to a start, drops the movie's
    // first picture and shows the second in its place: a skip at a loop's
    // join, a screen a frame ahead of the others on a timeline, a cue that
    // starts a picture in. Such a start opens once more while there is time
    // for it; so does a loop's pass whose first picture differs from what
    // the passes before agreed on.
    const SharedFrame first = CueDeck().Frames().Shown();
    if (!first || m_cueSeeked) {
        return false; // a sound-only movie has no picture; one opened further in is put right at its next pass
    }
    const Kind kind = m_join.Holds();
    const bool heldBack = HeldBackForItsTime(*first);
    const bool differs = !heldBack && kind == Kind::NextPass &&
                         m_firstPictures.Check(PictureSignature(*first)) == FirstPictureCheck::Verdict::Differs;
    if ((!heldBack && !differs) || m_cueRetries >= kMostRetries || !TimeForAnotherOpening(kind)) {
        return false;
    }
    ++m_cueRetries;
    const std::string path = CueDeck().MoviePath(); // the deck's own string goes with its media
    CueDeck().SetMovie(path.c_str());
    StartCueFromNothing();
    OpenCue(kind, true);
    return true;
}

bool PlaybackEngine::TimeForAnotherOpening(Kind kind) const
{
    if (m_join.PlayPending()) {
        return false; // a play waits for it: starting now matters more than its first picture
    }
    const auto now = Clock::now();
    switch (kind) {
    case Kind::Cue:
        return true; // it waits for its play
    case Kind::NextPass:
    case Kind::Follow: {
        const auto end = m_join.PassEnd();
        return end && *end - now >= kRetryTimeLeft;
    }
    case Kind::AtInstant: {
        // Only ahead of the timeline's start, with room for an opening as
        // long as the last one and as much again.
        const auto left = SteadyAtWall(m_cueTimelineT0.value_or(0) * 1'000'000) - now;
        return left >= 2 * (now - m_cueOpenedAt) + kSeekLeadMore;
    }
    default:
        return false;
    }
}

void PlaybackEngine::OnEnded(int index, uint64_t generation)
{
    VideoDeck& deck = *m_decks[index];
    if (generation != deck.Generation()) {
        return; // the end of a movie since superseded (a warm-up clip's, a stopped movie's)
    }
    if (index != m_onAir) {
        if (index == m_cue && m_join.Now() == Step::Opening) {
            CueFailed();
        }
        return;
    }
    // A pass of known length ends on the clock (its last picture stands its
    // period); one of unknown length ends here. Either way what follows it
    // (its next pass, a follow-on cue, a start again of its own) takes over.
    m_join.Ended(Clock::now());
    const bool followed =
        (m_join.JoinsAtEnd() && m_join.Now() != Step::Failed) || (m_loop && m_join.WakeAt().has_value());
    if (!followed) {
        m_join.ForgetPass();
        if (!deck.MoviePath().empty()) {
            EventLine("movie ended: %s", deck.MoviePath().c_str()); // its last picture stays
        }
    }
    ArmJoinTimer();
}

bool PlaybackEngine::StartOnAirAgain()
{
    VideoDeck& deck = OnAir();
    if (deck.MoviePath().empty() || !MovieFileProblem(deck.MoviePath()).empty()) {
        return false;
    }
    deck.Halt(); // its input has ended, or is at its end: quick
    m_join.ForgetPass();
    m_onAirFirstDisplay = deck.NewPictureCount();
    if (libvlc_media_player_play(deck.Player()) != 0) {
        return false;
    }
    m_awaitingFirstPicture = true;
    m_pacePicturesLeft = 0;
    m_shortPassTimer->stop();
    ++m_loops; // its last picture stays until the first of the new pass
    return true;
}

void PlaybackEngine::GoOnAir(Clock::time_point start)
{
    VideoDeck& previous = OnAir();
    VideoDeck& next = CueDeck();
    next.ReleaseSound(start, CuePictureShownAt(), m_join.JoinsAtEnd()); // if not released for the join already
    const bool loopPass = m_join.Holds() == Kind::NextPass;
    const bool timelineStart = m_join.Holds() == Kind::AtInstant;
    const bool onGrid = m_join.SwapsOnGrid(start);
    const auto offset = timelineStart ? m_cueOffset : std::chrono::nanoseconds(0);
    if (timelineStart) {
        m_timelineT0 = m_cueTimelineT0;
    } else if (!loopPass) {
        m_timelineT0.reset(); // a show's cue leaves the timeline
    }
    std::swap(m_onAir, m_cue);
    m_join.Reset();
    StartPass(start, offset);
    m_awaitingFirstPicture = false;
    // libVLC's next pictures tell where the first one belonged; not on a
    // timeline, whose grid is the wall clock's: every screen of the work
    // joins on it, whatever the pace of its own decoder (a picture that
    // stands a little longer or shorter at a join, never a screen off the
    // others).
    m_onAirFirstDisplay = m_cueFirstDisplay;
    m_pacePicturesLeft = m_timelineT0 ? 0 : kPacePictures;
    m_paceOnGrid = onGrid;
    m_soundOnLibVlcsTime = false; // a cue's is placed against its first picture
    next.HoldFirstPicture(false);
    m_swappedAt = Clock::now();
    m_passShownAt = m_swappedAt;
    m_heldShown = 0;
    if (!loopPass) {
        m_firstPictures.Reset();
    }
    m_heldTimer->stop();
    m_shortPassTimer->stop();
    ScheduleHeldPicture();
    // The picture first: the cue's first picture is on screen before any
    // call into libVLC can hold the GUI thread.
    Tell(PictureChange::CueTookOver);
    if (loopPass) {
        ++m_loops; // the same movie again: no line, a show loops all day
    } else {
        m_loops = 0;
        m_muted = m_cueMuted; // a show's cue brings its own sound; a pass keeps the one on air
        EventLine("movie on screen: %s", next.MoviePath().c_str());
    }
    previous.MuteSound(true); // no sound of the old movie over the new one
    next.MuteSound(m_muted);
    if (m_volume >= 0) {
        libvlc_audio_set_volume(next.Player(), m_volume);
    }
    libvlc_media_player_set_pause(next.Player(), 0);
    ArmJoinTimer();
    // Ending a movie joins libVLC's threads: last of all.
    previous.Halt();
    previous.ForgetPictures();
    if (m_loop) {
        // The next pass opens on the deck just freed, once this one's first
        // pictures are out (opening takes 20 to 350 ms).
        QTimer::singleShot(kLoopPrepareDelayMs, m_context.get(), [this] { PrepareLoop(); });
    }
}
