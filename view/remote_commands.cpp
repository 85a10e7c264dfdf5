/*
 * Turns one remote command into calls on the operations it is handed, keeping the shared movie
 * path and show-time tag that later commands rely on. Loads store the path in g_moviePath first
 * and pass its characters on. Only the delayed load returns a value; the others finish here or
 * leave the start to a later play or to the engine.
 */
#include "view/remote_commands.h"

#include "net/command_codes.h"
#include "util/debug_show_log.h"
#include "util/event_line.h"
#include "util/millisecond_clock.h"
#include "util/show_timeline.h"
#include "util/system_clock_state.h"
#include "view/playback_state.h"

namespace {

int Now()
{
    return static_cast<int>(timeGetTime());
}

} // namespace

std::optional<uint32_t> ExecuteViewCommand(const ShowCommand& command, const PlaybackOperations& ops)
{
    switch (command.code) {
    case AxoCmd2Player_LoadPlayFile:
        WriteDebugShowLog("View Msg CMD AxoCmd2Player_LoadPlayFile Received %d\n", Now());
        // A load alone leaves the movie on air running, so one that was asked to play is stopped
        // first.
        if (g_playing == 1) {
            ops.stopMovie();
        }
        WriteDebugShowLog("View Msg CMD AxoCmd2Player_LoadPlayFile After Stop Player %d\n", Now());
        g_moviePath = command.path;
        // Clears the tag of an earlier show load: a play tagged 500 for that load no longer
        // matches, while an untagged one still runs.
        g_showTime = 0;
        ops.loadMovie(g_moviePath.c_str());
        WriteDebugShowLog("View Msg CMD AxoCmd2Player_LoadPlayFile Prior to PLAY %d\n", Now());
        ops.playMovie();
        WriteDebugShowLog("View Msg CMD AxoCmd2Player_LoadPlayFile Returned from PLAY %d\n", Now());
        break;
    case AxoCmd2Player_Mute:
        ops.setMovieMute(command.on ? 1 : 0);
        break;
    case AxoCmd2Player_Play:
        ops.playMovie();
        break;
    case AxoCmd2Player_Stop:
        ops.stopMovie();
        break;
    case AxoCmd2Player_ShowLoadWithTime:
    case AxoCmd2Player_ShowLoadFollow:
        g_showTime = command.showTime;
        g_moviePath = command.path;
        if (command.code == AxoCmd2Player_ShowLoadFollow) {
            WriteDebugShowLog("View Msg CMD AxoCmd2Player_ShowLoadFollow Received %d\n", Now());
            ops.loadFollowMovie(g_moviePath.c_str());
        } else {
            ops.loadMovie(g_moviePath.c_str());
        }
        // Comes after the load because setting the cue's mute does nothing until a movie was
        // loaded; sound on means mute 0.
        ops.setCueMute(command.sound ? 0 : 1);
        break;
    case AxoCmd2Player_ShowPlayWithTime:
        // With tag 700 loaded, a play tagged 700 or 0 starts it and one tagged 699 is ignored.
        if (command.showTime == 0 || command.showTime == g_showTime) {
            ops.playMovie();
        }
        break;
    case AxoCmd2Player_ShowLoadPlayFileDelay:
        g_moviePath = command.path;
        ops.loadMovie(g_moviePath.c_str());
        ops.setCueMute(command.sound ? 0 : 1);
        // A delay of 0 is still a value, distinct from the empty result of the other commands.
        return command.delayMs;
    case AxoCmd2Player_PlayAt: {
        WriteDebugShowLog("View Msg CMD AxoCmd2Player_PlayAt Received %d\n", Now());
        if (!command.t0Ms) {
            EventLine("118 refused: its start is no number of milliseconds since 1970");
            break;
        }
        // Both refusals come before anything is stored or loaded, so the path, the cue and the
        // movie on air stay as they were.
        if (const auto refusal = TimelineRefusal(*command.t0Ms, WallClockMs())) {
            EventLine("118 refused: %s", refusal->c_str());
            break;
        }
        g_moviePath = command.path;
        ops.loadMovieAt(g_moviePath.c_str(), *command.t0Ms);
        ops.setCueMute(command.sound ? 0 : 1);
        break;
    }
    case AxoCmd2Player_Loop:
        WriteDebugShowLog("View Msg CMD AxoCmd2Player_Loop %d Received %d\n", command.on ? 1 : 0, Now());
        ops.setLoop(command.on ? 1 : 0);
        break;
    default:
        break; // 108 arrives as a full-screen request
    }
    return std::nullopt;
}
