#include "view/playback_engine.h"

#include <sys/stat.h>

#include <QMetaObject>
#include <QObject>

#include <vlc/vlc.h>

#include "util/event_line.h"
#include "view/libvlc_log.h"
#include "view/memory_media.h"
#include "view/video_deck.h"
#include "view/warm_up_clip.h"

libvlc_instance_t* g_vlcInstance = nullptr;
PlaybackEngine* g_playbackEngine = nullptr;

PlaybackEngine::PlaybackEngine(libvlc_instance_t* instance) : m_context(std::make_unique<QObject>())
{
    for (int index = 0; index < 2; ++index) {
        // Called on libVLC's threads: post, nothing more. A post still queued
        // when the engine goes is dropped with m_context.
        QObject* context = m_context.get();
        m_decks[index] = std::make_unique<VideoDeck>(
            instance,
            [this, context, index] {
                QMetaObject::invokeMethod(context, [this, index] { OnPicture(index); }, Qt::QueuedConnection);
            },
            [this, context, index] {
                QMetaObject::invokeMethod(context, [this, index] { OnEnded(index); }, Qt::QueuedConnection);
            });
    }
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

} // namespace

void PlaybackEngine::OpenCue(bool reportFailure)
{
    m_cue = CueState::Opening;
    if (IsRegularFile(CueDeck().MoviePath())) {
        libvlc_media_player_play(CueDeck().Player());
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

void PlaybackEngine::OnPicture(int index)
{
    VideoDeck& deck = *m_decks[index];
    if (!deck.Frames().Present()) {
        return; // a picture of a movie since superseded, or already taken
    }
    if (index == m_onAir) {
        Tell(PictureChange::NewPicture);
        return;
    }
    if (m_cue != CueState::Opening) {
        return;
    }
    m_cue = CueState::Ready;
    if (m_playWhenReady) {
        GoOnAir();
    } else {
        libvlc_media_player_set_pause(deck.Player(), 1);
        Tell(PictureChange::CueReady);
    }
}

void PlaybackEngine::OnEnded(int index)
{
    VideoDeck& deck = *m_decks[index];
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
