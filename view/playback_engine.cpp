#include "view/playback_engine.h"

#include <algorithm>

#include <QMetaObject>
#include <QObject>
#include <QTimer>

#include <vlc/vlc.h>

#include "util/event_line.h"
#include "util/movie_file.h"
#include "view/libvlc_log.h"
#include "view/memory_media.h"
#include "view/video_deck.h"
#include "view/warm_up_clip.h"

libvlc_instance_t* g_vlcInstance = nullptr;
PlaybackEngine* g_playbackEngine = nullptr;

namespace {

// How often an opening cue is looked at, how long it may take to show a
// picture or play at all, and how far its sound may run without a picture
// before its video counts as one that cannot be decoded.
constexpr int kCueWatchStepMs = 100;
constexpr int kCueOpenLimitMs = 5000;
constexpr libvlc_time_t kSoundWithoutPictureMs = 1500;
// How long after a movie goes on air the next pass of a loop starts opening.
constexpr int kLoopPrepareDelayMs = 100;
// How much of the pass on air must be left to open its next pass once more
// (opening takes 20 to 350 ms).
constexpr libvlc_time_t kRetryTimeLeftMs = 800;
// How long before a join the next start is resumed (see Join).
constexpr auto kEarlyUnpause = std::chrono::milliseconds(12);
// How far a loop's join may move from its last picture's own time to come
// back to the loop's schedule (of a frame period), and how far off that
// schedule it is given up for a new one (an operator's pause; a loaded
// machine's stall of a few frames is caught up, a few joins later).
constexpr double kCatchUp = 0.4;
constexpr auto kScheduleLost = std::chrono::seconds(1);

} // namespace

PlaybackEngine::PlaybackEngine(libvlc_instance_t* instance)
    : m_context(std::make_unique<QObject>()), m_cueWatch(std::make_unique<QTimer>(m_context.get())),
      m_joinTimer(std::make_unique<QTimer>(m_context.get())), m_heldTimer(std::make_unique<QTimer>(m_context.get()))
{
    for (int index = 0; index < 2; ++index) {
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
    }
    m_cueWatch->setInterval(kCueWatchStepMs);
    QObject::connect(m_cueWatch.get(), &QTimer::timeout, m_context.get(), [this] { WatchOpeningCue(); });
    m_joinTimer->setSingleShot(true);
    m_joinTimer->setTimerType(Qt::PreciseTimer);
    QObject::connect(m_joinTimer.get(), &QTimer::timeout, m_context.get(), [this] { Join(); });
    m_heldTimer->setSingleShot(true);
    m_heldTimer->setTimerType(Qt::PreciseTimer);
    QObject::connect(m_heldTimer.get(), &QTimer::timeout, m_context.get(), [this] { PresentHeldPicture(); });
}

PlaybackEngine::~PlaybackEngine() = default;

bool PlaybackEngine::HasPlayers() const
{
    return m_decks[0]->HasPlayer() && m_decks[1]->HasPlayer();
}

void PlaybackEngine::LimitPictureSize(unsigned width, unsigned height)
{
    for (auto& deck : m_decks) {
        deck->LimitPictureSize(width, height);
    }
}

void PlaybackEngine::WarmUp()
{
    if (m_cue != CueState::None) {
        return;
    }
    VideoDeck& deck = CueDeck();
    deck.SetMedia(NewMemoryMedia(deck.Instance(), kWarmUpClip));
    deck.Frames().Forget();
    libvlc_audio_set_mute(deck.Player(), 1);
    libvlc_media_player_play(deck.Player());
    // Its pictures and its end are those of a deck without a cue: ignored.
}

void PlaybackEngine::Load(const char* path)
{
    OpenOnCueDeck(path, CueKind::Normal);
}

void PlaybackEngine::LoadFollow(const char* path)
{
    OpenOnCueDeck(path, CueKind::Follow);
    if (m_cue == CueState::Opening && OnAirHasEnded()) {
        m_playWhenReady = true; // nothing to follow: it starts once it is ready
    }
}

void PlaybackEngine::OpenOnCueDeck(const char* path, CueKind kind)
{
    VideoDeck& cue = CueDeck();
    m_playWhenReady = false;
    m_joinTimer->stop();
    m_joinUnpaused = false;
    m_cueKind = kind;
    // A cue still opening or waiting is superseded: the new media ends it,
    // its pictures are forgotten, and whatever it posted meanwhile finds
    // nothing to show.
    cue.SetMovie(path);
    m_cueMuted = m_muted; // unless the cue asks otherwise, sound stays as it is
    StartCueFromNothing();
    OpenCue(true);
}

void PlaybackEngine::StartCueFromNothing()
{
    VideoDeck& cue = CueDeck();
    cue.Frames().Forget();
    cue.Frames().HoldFirstPicture(true);
    m_cueFirstDisplay = cue.Frames().NewPictureCount();
    libvlc_audio_set_mute(cue.Player(), 1); // silent until it goes on air
}

namespace {

// Pictures per second of the media's first video track with a known rate;
// 0 when none is known.
double FrameRate(libvlc_media_player_t* player)
{
    libvlc_media_t* media = libvlc_media_player_get_media(player);
    if (media == nullptr) {
        return 0;
    }
    double rate = 0;
    libvlc_media_track_t** tracks = nullptr;
    const unsigned count = libvlc_media_tracks_get(media, &tracks);
    for (unsigned i = 0; i < count && rate == 0; ++i) {
        const libvlc_media_track_t* track = tracks[i];
        if (track->i_type == libvlc_track_video && track->video != nullptr && track->video->i_frame_rate_den != 0) {
            rate = static_cast<double>(track->video->i_frame_rate_num) / track->video->i_frame_rate_den;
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

} // namespace

void PlaybackEngine::OpenCue(bool reportFailure)
{
    m_cue = CueState::Opening;
    if (MovieFileProblem(CueDeck().MoviePath()).empty() && libvlc_media_player_play(CueDeck().Player()) == 0) {
        m_cueOpenedAt = std::chrono::steady_clock::now();
        m_cueWatch->start();
    } else if (reportFailure) {
        CueFailed();
    } else {
        m_cue = CueState::Failed;
        m_playWhenReady = false;
    }
}

void PlaybackEngine::CueFailed()
{
    EventLine("cannot play %s", CueDeck().MoviePath().c_str());
    m_cue = CueState::Failed;
    m_cueWatch->stop();
    if (m_playWhenReady) {
        m_playWhenReady = false;
        OnAir().Halt();
    }
    if (m_cueKind == CueKind::Follow && m_loop) {
        // A follow-on movie that cannot play gives way to the loop (once
        // this call, which may come from inside an open, is through).
        m_cue = CueState::None;
        m_cueKind = CueKind::Normal;
        QTimer::singleShot(0, m_context.get(), [this] { PrepareLoop(); });
    }
}

PlaybackEngine::CueState PlaybackEngine::Cue() const
{
    if (m_cueKind == CueKind::Loop && m_cue != CueState::Failed) {
        return CueState::None;
    }
    return m_cue;
}

bool PlaybackEngine::FollowWaits() const
{
    return m_cueKind == CueKind::Follow && (m_cue == CueState::Opening || m_cue == CueState::Ready);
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
    if (on) {
        PrepareLoop();
    } else {
        CancelLoop(); // what plays now ends at its end
    }
}

void PlaybackEngine::PrepareLoop()
{
    if (!m_loop || m_cue != CueState::None || OnAir().MoviePath().empty() || OnAirHasEnded()) {
        return;
    }
    const std::string path = OnAir().MoviePath(); // the deck's own string changes with the cue deck's media
    m_cueRetried = false;
    OpenOnCueDeck(path.c_str(), CueKind::Loop);
}

void PlaybackEngine::CancelLoop()
{
    if (m_cueKind != CueKind::Loop || m_cue == CueState::None) {
        return;
    }
    m_joinTimer->stop();
    m_cueWatch->stop();
    m_cue = CueState::None;
    m_playWhenReady = false;
    CueDeck().Halt();
    CueDeck().Frames().Forget();
}

void PlaybackEngine::Play()
{
    if (m_cueKind == CueKind::Loop) {
        // The next pass of a loop is no cue: play acts on the movie on air.
        libvlc_media_player_play(OnAir().Player());
        return;
    }
    switch (m_cue) {
    case CueState::None:
        libvlc_media_player_play(OnAir().Player());
        break;
    case CueState::Opening:
        m_playWhenReady = true;
        break;
    case CueState::Ready:
        GoOnAir();
        break;
    case CueState::Failed:
        // Nothing to show: what was on air stops, as it would for a movie that
        // cannot be played, and the cue tries again in case the file is there now.
        OnAir().Halt();
        CueDeck().Halt();
        StartCueFromNothing();
        m_playWhenReady = true;
        OpenCue(false); // its failure was told when it was loaded
        break;
    }
}

void PlaybackEngine::Pause()
{
    libvlc_media_player_pause(OnAir().Player());
}

void PlaybackEngine::Stop()
{
    m_playWhenReady = false;
    m_joinTimer->stop();
    if (m_cue == CueState::Ready) {
        HoldJoinBack(); // the follow-on cue waits again, unseen and unheard
    }
    m_joinUnpaused = false;
    m_heldTimer->stop();
    CancelLoop(); // a stop ends the loop of this pass; a play starts it again
    OnAir().Halt();
}

void PlaybackEngine::SetMute(int on)
{
    m_muted = on;
    libvlc_audio_set_mute(OnAir().Player(), on);
}

void PlaybackEngine::SetCueMute(int on)
{
    if (m_cue == CueState::None) {
        SetMute(on);
        return;
    }
    m_cueMuted = on; // the cue deck itself stays silent until it goes on air
}

int PlaybackEngine::Volume() const
{
    return libvlc_audio_get_volume(OnAir().Player());
}

void PlaybackEngine::SetVolume(int volume)
{
    m_volume = volume;
    libvlc_audio_set_volume(OnAir().Player(), volume);
}

SharedFrame PlaybackEngine::ShownFrame() const
{
    return OnAir().Frames().Shown();
}

SharedFrame PlaybackEngine::CuePicture() const
{
    return m_cue == CueState::Ready ? CueDeck().Frames().Shown() : nullptr;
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
    return CueDeck().Player();
}

const std::string& PlaybackEngine::OnAirMovie() const
{
    return OnAir().MoviePath();
}

const std::string& PlaybackEngine::CueMovie() const
{
    static const std::string kNone;
    return Cue() == CueState::None ? kNone : CueDeck().MoviePath();
}

const FrameRing& PlaybackEngine::CueFrames() const
{
    return CueDeck().Frames();
}

void PlaybackEngine::OnPicture(int index, uint64_t generation)
{
    VideoDeck& deck = *m_decks[index];
    // Taken whatever its generation, so the ring wakes the GUI thread for
    // the next one; a superseded movie's picture was forgotten already.
    if (!deck.Frames().Present() || generation != deck.Generation()) {
        return;
    }
    if (index == m_onAir) {
        m_heldTimer->stop(); // libVLC's own next picture: what the pre-roll kept is behind it
        Tell(PictureChange::NewPicture);
        WatchForLastPicture();
        return;
    }
    if (m_cue != CueState::Opening) {
        return;
    }
    CueIsReady();
}

void PlaybackEngine::WatchForLastPicture(bool ended)
{
    if (!CueJoinsAtEnd() || m_cue != CueState::Ready || m_joinUnpaused || m_joinTimer->isActive()) {
        return;
    }
    libvlc_media_player_t* player = OnAir().Player();
    const libvlc_time_t lengthMs = libvlc_media_player_get_length(player);
    const double fps = FrameRate(player);
    if (lengthMs <= 0 || fps <= 0) {
        return; // not known: the join waits for the end itself
    }
    // The last picture by count: the movie's pictures displayed so far (a
    // paused pre-roll's redisplays are not among them), less those kept
    // from its pre-roll that are still to be shown.
    const auto frames = static_cast<uint64_t>(static_cast<double>(lengthMs) * fps / 1000.0 + 0.5);
    const FrameRing& ring = OnAir().Frames();
    const uint64_t shown = ring.NewPictureCount() - ring.HeldCount() - m_onAirFirstDisplay;
    // A pass may be a picture short (libVLC dropped its first picture and
    // there was no time to open it once more): its end, right after the
    // last picture counted, times the join as for the last one, and the
    // join still keeps time.
    const bool lastLost = ended && frames > 0 && shown + 1 == frames;
    if (frames == 0 || (shown < frames && !lastLost)) {
        return;
    }
    // The last picture stands for its own frame period, then the next pass
    // (or the follow-on movie) shows its first.
    const SharedFrame last = OnAir().Frames().Shown();
    const auto period = std::chrono::microseconds(static_cast<int64_t>(1e6 / fps));
    const auto natural = (last ? last->displayedAt : std::chrono::steady_clock::now()) + period;
    // A loop keeps the time of its first start: pass n joins n pass lengths
    // after it, so the few milliseconds a join may be late or early do not
    // add up over a day (nodes looping the same movie stay together). A
    // pass that is off by more (a pass a picture short, the machine
    // stalled) comes back to time by at most kCatchUp of a period a join,
    // so no picture stands over 1.4 periods or under 0.6; one that is off
    // by more than kScheduleLost (a pause) starts the schedule anew.
    const auto passLength = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(static_cast<double>(frames) / fps));
    const auto passes = static_cast<int64_t>(m_loops) + 1;
    const auto catchUp = std::chrono::duration_cast<std::chrono::steady_clock::duration>(period * kCatchUp);
    auto due = natural;
    if (m_passAnchor) {
        const auto off = *m_passAnchor + passLength * passes - natural;
        if (off <= kScheduleLost && off >= -kScheduleLost) {
            due = natural + std::clamp(off, -catchUp, catchUp);
        } else {
            m_passAnchor.reset();
        }
    }
    if (!m_passAnchor) {
        m_passAnchor = due + (lastLost ? period : std::chrono::microseconds(0)) - passLength * passes;
    }
    m_joinAt = due;
    StartJoinTimer(due - kEarlyUnpause);
}

void PlaybackEngine::StartJoinTimer(std::chrono::steady_clock::time_point at)
{
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(at - std::chrono::steady_clock::now());
    m_joinTimer->start(std::max<std::chrono::milliseconds>(wait, std::chrono::milliseconds(0)));
}

void PlaybackEngine::Join()
{
    if (!CueJoinsAtEnd() || m_cue != CueState::Ready) {
        return;
    }
    libvlc_media_player_t* next = CueDeck().Player();
    if (libvlc_media_player_get_state(OnAir().Player()) == libvlc_Paused) {
        // Paused on its last picture, the movie waits: its end joins later.
        HoldJoinBack();
        return;
    }
    if (!m_joinUnpaused) {
        // A resumed output shows its next picture some 50 ms after the
        // resume: the next start runs (unseen, and heard already, since its
        // sound takes longer still to come) a little before its first
        // picture goes on screen, so that its second comes one frame
        // period after it.
        libvlc_audio_set_mute(next, m_cueMuted);
        libvlc_media_player_set_pause(next, 0);
        m_joinUnpaused = true;
        StartJoinTimer(m_joinAt);
        return;
    }
    GoOnAir();
}

void PlaybackEngine::HoldJoinBack()
{
    if (!m_joinUnpaused) {
        return;
    }
    libvlc_audio_set_mute(CueDeck().Player(), 1);
    libvlc_media_player_set_pause(CueDeck().Player(), 1);
    m_joinUnpaused = false;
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
    const double fps = FrameRate(OnAir().Player());
    const auto at = fps > 0 ? m_swappedAt + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                std::chrono::duration<double>((m_heldShown + 1) / fps))
                            : m_swappedAt + *after;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(at - std::chrono::steady_clock::now());
    m_heldTimer->start(std::max<std::chrono::milliseconds>(wait, std::chrono::milliseconds(0)));
}

void PlaybackEngine::PresentHeldPicture()
{
    if (!OnAir().Frames().PresentNextHeld()) {
        return;
    }
    ++m_heldShown;
    Tell(PictureChange::NewPicture);
    WatchForLastPicture();
    ScheduleHeldPicture();
}

void PlaybackEngine::OnPlaying(int index, uint64_t generation)
{
    if (generation != m_decks[index]->Generation() || index == m_onAir || m_cue != CueState::Opening) {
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
    if (m_cue != CueState::Opening) {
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
    if (std::chrono::steady_clock::now() - m_cueOpenedAt >= std::chrono::milliseconds(kCueOpenLimitMs)) {
        CueDeck().Halt(); // neither a picture nor sound: a bad movie
        CueFailed();
    }
}

void PlaybackEngine::CueIsReady()
{
    m_cueWatch->stop();
    if (RetryASkippedStart()) {
        return;
    }
    m_cue = CueState::Ready;
    if (m_playWhenReady) {
        GoOnAir();
    } else {
        libvlc_media_player_set_pause(CueDeck().Player(), 1);
        Tell(PictureChange::CueReady);
    }
}

bool PlaybackEngine::RetryASkippedStart()
{
    // libVLC's video output, when it starts late, drops a movie's first
    // picture and shows the second in its place: a skip at the join. A
    // pass that starts on another picture than the passes before opens once
    // more, while the pass on air leaves time for it.
    const SharedFrame first = CueDeck().Frames().Shown();
    if (m_cueKind != CueKind::Loop || !first) {
        return false; // a sound-only movie has no picture to compare
    }
    if (m_firstPictures.Check(PictureSignature(*first)) == FirstPictureCheck::Verdict::Agrees || m_cueRetried ||
        m_playWhenReady) {
        return false;
    }
    libvlc_media_player_t* onAir = OnAir().Player();
    if (libvlc_media_player_get_length(onAir) - libvlc_media_player_get_time(onAir) < kRetryTimeLeftMs) {
        return false;
    }
    m_cueRetried = true;
    const std::string path = CueDeck().MoviePath(); // the deck's own string goes with its media
    OpenOnCueDeck(path.c_str(), CueKind::Loop);
    return true;
}

void PlaybackEngine::OnEnded(int index, uint64_t generation)
{
    VideoDeck& deck = *m_decks[index];
    if (generation != deck.Generation()) {
        return; // the end of a movie since superseded (a warm-up clip's, a stopped movie's)
    }
    if (index == m_onAir) {
        if (CueJoinsAtEnd()) {
            if (!m_joinTimer->isActive() && m_cue == CueState::Ready) {
                WatchForLastPicture(true);
            }
            if (m_joinTimer->isActive()) {
                return; // timed by its last picture: that picture stands its period
            }
            // The end came before the join could be timed (a movie whose
            // pictures could not be counted): the next one goes on air now,
            // or the moment it is ready.
            if (m_cue == CueState::Ready) {
                GoOnAir();
                return;
            }
            if (m_cue == CueState::Opening) {
                m_playWhenReady = true;
                return;
            }
        }
        if (m_loop && m_cue == CueState::Failed && m_cueKind != CueKind::Loop && StartOnAirAgain()) {
            return; // a cue that failed holds the other deck: the loop goes on here, with a seam
        }
        if (!deck.MoviePath().empty()) {
            EventLine("movie ended: %s", deck.MoviePath().c_str()); // its last picture stays
        }
        return;
    }
    if (m_cue != CueState::Opening) {
        return;
    }
    CueFailed();
}

bool PlaybackEngine::StartOnAirAgain()
{
    VideoDeck& deck = OnAir();
    if (deck.MoviePath().empty() || !MovieFileProblem(deck.MoviePath()).empty()) {
        return false;
    }
    deck.Halt(); // its input has ended: quick
    m_onAirFirstDisplay = deck.Frames().NewPictureCount();
    if (libvlc_media_player_play(deck.Player()) != 0) {
        return false;
    }
    ++m_loops; // its last picture stays until the first of the new pass
    m_passAnchor.reset();
    return true;
}

void PlaybackEngine::GoOnAir()
{
    VideoDeck& previous = OnAir();
    VideoDeck& next = CueDeck();
    const bool loopPass = m_cueKind == CueKind::Loop;
    m_onAir = 1 - m_onAir;
    m_cue = CueState::None;
    m_cueKind = CueKind::Normal;
    m_playWhenReady = false;
    m_joinTimer->stop();
    m_joinUnpaused = false;
    m_onAirFirstDisplay = m_cueFirstDisplay;
    next.Frames().HoldFirstPicture(false);
    m_swappedAt = std::chrono::steady_clock::now();
    m_heldShown = 0;
    if (!loopPass) {
        m_passAnchor.reset(); // timed from its first join
        m_firstPictures.Reset();
    }
    m_heldTimer->stop();
    ScheduleHeldPicture();
    // The picture first: the cue's first picture is on screen before any
    // call into libVLC can hold the GUI thread.
    Tell(PictureChange::CueTookOver);
    if (loopPass) {
        ++m_loops; // the same movie again: no line, a show loops all day
    } else {
        m_loops = 0;
        EventLine("movie on screen: %s", next.MoviePath().c_str());
    }
    libvlc_audio_set_mute(previous.Player(), 1); // no sound of the old movie over the new one
    m_muted = m_cueMuted;
    libvlc_audio_set_mute(next.Player(), m_muted);
    if (m_volume >= 0) {
        libvlc_audio_set_volume(next.Player(), m_volume);
    }
    libvlc_media_player_set_pause(next.Player(), 0);
    // Ending a movie joins libVLC's threads: last of all.
    previous.Halt();
    previous.Frames().Forget();
    if (m_loop) {
        // The next pass opens on the deck just freed, once this one's first
        // pictures are out (opening takes 20 to 350 ms).
        QTimer::singleShot(kLoopPrepareDelayMs, m_context.get(), [this] { PrepareLoop(); });
    }
}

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
    const char* const arguments[] = {"-I", "dummy", "--ignore-config", "--plugin-path=./plugins", "--no-osd"};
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
