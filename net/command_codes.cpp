/*
 * Turns a command code into the spelling of its enumerator, for use as text.
 */
#include "net/command_codes.h"

// The names are string literals, so they stay valid for the whole run and the caller must not free
// them. A code without a case gives nullptr, which has to be checked before the result is printed
// as a string.
const char* CommandName(uint16_t code)
{
    // A code added to the enumeration needs its own case here, or it counts as unknown.
    switch (code) {
    case AxoCmd2Server_NodeHello: return "AxoCmd2Server_NodeHello";
    case AxoCmd2Player_ServerHello: return "AxoCmd2Player_ServerHello";
    case AxoCmd2Player_LoadPlayFile: return "AxoCmd2Player_LoadPlayFile";
    case AxoCmd2Player_Mute: return "AxoCmd2Player_Mute";
    case AxoCmd2Player_Play: return "AxoCmd2Player_Play";
    case AxoCmd2Player_Stop: return "AxoCmd2Player_Stop";
    case AxoCmd2Player_FullScreen: return "AxoCmd2Player_FullScreen";
    case AxoCmd2Player_ShowLoadWithTime: return "AxoCmd2Player_ShowLoadWithTime";
    case AxoCmd2Player_ShowPlayWithTime: return "AxoCmd2Player_ShowPlayWithTime";
    case AxoCmd2Player_ShowLoadPlayFileDelay: return "AxoCmd2Player_ShowLoadPlayFileDelay";
    case AxoCmd2Player_StatusQuery: return "AxoCmd2Player_StatusQuery";
    case AxoCmd2Server_StatusReply: return "AxoCmd2Server_StatusReply";
    case AxoCmd2Player_Loop: return "AxoCmd2Player_Loop";
    case AxoCmd2Player_ShowLoadFollow: return "AxoCmd2Player_ShowLoadFollow";
    case AxoCmd2Player_SnapshotQuery: return "AxoCmd2Player_SnapshotQuery";
    case AxoCmd2Server_SnapshotReply: return "AxoCmd2Server_SnapshotReply";
    case AxoCmd2Player_PlayAt: return "AxoCmd2Player_PlayAt";
    default: return nullptr;
    }
}
