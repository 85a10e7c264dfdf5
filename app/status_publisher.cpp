/*
 * Collects the player's state into one PlayerStatus and hands it to the status board, at once on
 * request and then every 100 ms by timer. The gathering goes in stages: globals and view, then the
 * engine, then libVLC's state and times. It returns early when a stage has nothing to read, and
 * the later fields keep their initial values.
 */
#include "app/status_publisher.h"

#include <QCoreApplication>
#include <QTimer>

#include <vlc/vlc.h>

#include "net/announcement.h"
#include "net/node_address.h"
#include "net/status_board.h"
#include "view/child_view.h"
#include "view/playback_operations.h"

namespace {

// An error counts as ended, and a state not listed here falls through to stopped.
const char* StateOf(libvlc_state_t state)
{
    switch (state) {
    case libvlc_Opening:
    case libvlc_Buffering:
    case libvlc_Playing:
        return "playing";
    case libvlc_Paused:
        return "paused";
    case libvlc_Ended:
    case libvlc_Error:
        return "ended";
    case libvlc_NothingSpecial:
    case libvlc_Stopped:
        break;
    }
    return "stopped";
}

PlayerStatus GatherStatus()
{
    PlayerStatus status;
    status.node = g_nodeAddress;
    status.showTime = g_showTime;
    status.server = ServerIpText();
    if (CChildView* view = g_childView.load()) {
        status.fullScreen = view->IsFullScreen();
        status.delayPendingMs = view->DelayRemainingMs();
    }
    PlaybackEngine* engine = g_playbackEngine;
    if (engine == nullptr) {
        return status;
    }
    status.cueReady = engine->Cue() == PlaybackEngine::CueState::Ready;
    status.cueFailed = engine->Cue() == PlaybackEngine::CueState::Failed;
    status.cueMovie = engine->CueMovie();
    status.muted = engine->Muted();
    status.loop = engine->Looping();
    status.loops = engine->Loops();
    status.follow = engine->FollowWaits();
    status.movie = engine->OnAirMovie();
    libvlc_media_player_t* player = engine->OnAirPlayer();
    status.volume = engine->Volume();
    status.soundLevelDb = engine->SoundLevelDb();
    status.soundOutput = engine->SoundOutputName();
    status.soundDelayMs = SoundDelayMs();
    status.soundTrack = !status.movie.empty() && engine->OnAirHasSoundTrack();
    const PlaybackEngine::TimelineState timeline = engine->Timeline();
    status.timelineT0Ms = timeline.t0Ms;
    status.passStartedMs = timeline.passStartedMs;
    status.timelineErrorMs = timeline.errorMs;
    status.framePeriodMs = timeline.framePeriodMs;
    // Leaves before libVLC is asked, so the player pointer is used only with a movie on air. A cue
    // that is named but not yet ready, or failed, still gives "loaded"; cueReady and cueFailed
    // tell these apart.
    if (status.movie.empty()) {
        status.state = status.cueMovie.empty() ? "idle" : "loaded";
        return status;
    }
    const libvlc_state_t state = libvlc_media_player_get_state(player);
    // libVLC ends a looping film's input a little before its join: it plays on.
    status.state = state == libvlc_Ended && engine->PassOnAir() ? "playing" : StateOf(state);
    const libvlc_time_t length = libvlc_media_player_get_length(player);
    // A length of 0 counts as unknown and becomes -1, while a position of 0 below is a real one,
    // the film's start.
    status.lengthMs = length > 0 ? length : -1;
    const libvlc_time_t position = libvlc_media_player_get_time(player);
    // The state decides too: at 5000 ms a paused film reports 5000, a stopped one -1.
    status.positionMs = position >= 0 && status.state != "stopped" ? position : -1;
    return status;
}

} // namespace

void PublishStatusNow()
{
    PublishStatus(GatherStatus());
}

void StartStatusPublisher()
{
    // The timer first fires after 100 ms, so this fills the board before then.
    PublishStatusNow();
    auto* timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, [] { PublishStatus(GatherStatus()); });
    timer->start(100);
}
