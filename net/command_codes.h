#pragma once
#include <cstdint>

// Command codes of the show protocol. Codes that pass the framing layer but
// are not listed here are ignored by the receivers.
enum AxoCommand : uint16_t {
    AxoCmd2Server_NodeHello = 102,
    AxoCmd2Player_ServerHello = 103,
    AxoCmd2Player_LoadPlayFile = 104,
    AxoCmd2Player_Mute = 105,
    AxoCmd2Player_Play = 106,
    AxoCmd2Player_Stop = 107,
    AxoCmd2Player_FullScreen = 108,
    AxoCmd2Player_ShowLoadWithTime = 109,
    AxoCmd2Player_ShowPlayWithTime = 110,
    AxoCmd2Player_ShowLoadPlayFileDelay = 111,
    AxoCmd2Player_StatusQuery = 112, // a show server asks; answered from port 4311
    AxoCmd2Server_StatusReply = 113, // one line of JSON to the asker's address and port
    AxoCmd2Player_Loop = 114,        // 1: movies start again at their end, without a seam; 0: they play once
    AxoCmd2Player_ShowLoadFollow = 115, // a cue like 109 that starts by itself at the end of the movie on air
    AxoCmd2Player_SnapshotQuery = 116,  // a width (32..320, default 160); answered from port 4311
    AxoCmd2Server_SnapshotReply = 117,  // a JPEG of what the view shows, to the asker's address and port
    AxoCmd2Player_PlayAt = 118,         // t0,sound,path: the movie on a timeline whose start is wall-clock t0
};

// The codes the player carries out (status and snapshot queries are answered apart).
inline bool IsPlayerCommand(uint16_t code)
{
    return (code >= AxoCmd2Player_LoadPlayFile && code <= AxoCmd2Player_ShowLoadPlayFileDelay) ||
           code == AxoCmd2Player_Loop || code == AxoCmd2Player_ShowLoadFollow || code == AxoCmd2Player_PlayAt;
}

// The command's name as the system writes it ("AxoCmd2Player_Play"), or
// nullptr for a code that is not in use.
const char* CommandName(uint16_t code);
