#include "view/playback_engine.h"

#include <sys/stat.h>

#include <QMetaObject>
#include <QObject>
#include <QTimer>

#include <vlc/vlc.h>

#include "util/event_line.h"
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

} // namespace

PlaybackEngine::PlaybackEngine(libvlc_instance_t* instance)
    : m_context(std::make_unique<QObject>()), m_cueWatch(std::make_unique<QTimer>(m_context.get()))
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
    VideoDeck& cue = CueDeck();
    m_playWhenReady = false;
    // A cue still opening or waiting is superseded: the new media ends it,
    // its pictures are forgotten, and whatever it posted meanwhile finds
    // nothing to show.
    cue.SetMovie(path);
    cue.Frames().Forget();
    cue.Frames().HoldFirstPicture(true);
    m_cueMuted = m_muted; // unless the cue asks otherwise, sound stays as it is
    libvlc_audio_set_mute(cue.Player(), 1);
    OpenCue(true);
}

namespace {

// Only a regular file is handed to libVLC: a FIFO would hold its input
// thread until a writer came (and the next movie would wait for that thread),
// a device such as /dev/zero would be read for ever, and a folder or a
// missing file cannot play anyway. stat() itself never blocks on these.
bool IsRegularFile(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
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
    if (IsRegularFile(CueDeck().MoviePath()) && libvlc_media_player_play(CueDeck().Player()) == 0) {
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
}

void PlaybackEngine::Play()
{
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
        CueDeck().Frames().Forget();
        CueDeck().Frames().HoldFirstPicture(true);
        libvlc_audio_set_mute(CueDeck().Player(), 1);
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
    return m_cue == CueState::None ? kNone : CueDeck().MoviePath();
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
        Tell(PictureChange::NewPicture);
        return;
    }
    if (m_cue != CueState::Opening) {
        return;
    }
    CueIsReady();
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
    m_cue = CueState::Ready;
    if (m_playWhenReady) {
        GoOnAir();
    } else {
        libvlc_media_player_set_pause(CueDeck().Player(), 1);
        Tell(PictureChange::CueReady);
    }
}

void PlaybackEngine::OnEnded(int index, uint64_t generation)
{
    VideoDeck& deck = *m_decks[index];
    if (generation != deck.Generation()) {
        return; // the end of a movie since superseded (a warm-up clip's, a stopped movie's)
    }
    if (index == m_onAir) {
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

void PlaybackEngine::GoOnAir()
{
    VideoDeck& previous = OnAir();
    VideoDeck& next = CueDeck();
    m_onAir = 1 - m_onAir;
    m_cue = CueState::None;
    m_playWhenReady = false;
    next.Frames().HoldFirstPicture(false);
    // The picture first: the cue's first picture is on screen before any
    // call into libVLC can hold the GUI thread.
    Tell(PictureChange::CueTookOver);
    EventLine("movie on screen: %s", next.MoviePath().c_str());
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

void SetMovieVolume(int volume)
{
    if (!CanOperate()) {
        return;
    }
    BusyScope busy;
    g_playbackEngine->SetVolume(volume);
}
