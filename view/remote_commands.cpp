#include "view/remote_commands.h"

#include "net/command_codes.h"
#include "net/command_payload.h"
#include "util/decimal_number.h"
#include "util/debug_show_log.h"
#include "util/millisecond_clock.h"
#include "view/playback_state.h"

namespace {

char g_emptyText[1] = {'\0'};

// The sound flag says whether sound is on: 0 mutes, anything else unmutes.
int MuteForSoundFlag(const char* field)
{
    return ReadSignedNumber(field) == 0 ? 1 : 0;
}

int Now()
{
    return static_cast<int>(timeGetTime());
}

} // namespace

std::optional<uint32_t> ExecuteViewCommand(uint16_t command, char* payload, const PlaybackOperations& ops)
{
    char* text = payload != nullptr ? payload : g_emptyText;
    switch (command) {
    case AxoCmd2Player_LoadPlayFile:
        WriteDebugShowLog("View Msg CMD AxoCmd2Player_LoadPlayFile Received %d\n", Now());
        if (g_playing == 1) {
            ops.stopMovie();
        }
        WriteDebugShowLog("View Msg CMD AxoCmd2Player_LoadPlayFile After Stop Player %d\n", Now());
        g_moviePath = text;
        g_showTime = 0;
        ops.loadMovie(g_moviePath.c_str());
        WriteDebugShowLog("View Msg CMD AxoCmd2Player_LoadPlayFile Prior to PLAY %d\n", Now());
        ops.playMovie();
        WriteDebugShowLog("View Msg CMD AxoCmd2Player_LoadPlayFile Returned from PLAY %d\n", Now());
        break;
    case AxoCmd2Player_Mute:
        ops.setMovieMute(ReadUnsignedNumber(text) != 0 ? 1 : 0);
        break;
    case AxoCmd2Player_Play:
        ops.playMovie();
        break;
    case AxoCmd2Player_Stop:
        ops.stopMovie();
        break;
    case AxoCmd2Player_ShowLoadWithTime: {
        const PayloadFields fields = SplitPayload(text);
        g_showTime = ReadUnsignedNumber(fields.first);
        g_moviePath = fields.path;
        ops.loadMovie(g_moviePath.c_str());
        ops.setCueMute(MuteForSoundFlag(fields.second));
        break;
    }
    case AxoCmd2Player_ShowPlayWithTime: {
        const PayloadFields fields = SplitPayload(text);
        const uint32_t showTime = ReadUnsignedNumber(fields.first);
        if (showTime == 0 || showTime == g_showTime) {
            ops.playMovie();
        }
        break;
    }
    case AxoCmd2Player_ShowLoadPlayFileDelay: {
        const PayloadFields fields = SplitPayload(text);
        const uint32_t delay = ReadUnsignedNumber(fields.first);
        g_moviePath = fields.path;
        ops.loadMovie(g_moviePath.c_str());
        ops.setCueMute(MuteForSoundFlag(fields.second));
        return delay;
    }
    default:
        break; // 108 arrives as a full-screen request; other codes are not ours
    }
    return std::nullopt;
}
