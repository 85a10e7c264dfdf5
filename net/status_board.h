#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "net/status_reply.h"

// Where the player's status waits for a status query: the GUI thread
// publishes what it knows (what plays, the cue, sound, full screen), the
// listener counts commands and answers queries from the latest copy, so a
// query never calls into libVLC or Qt and never waits for the GUI thread.

// GUI thread: the fields the GUI thread knows; the counters are the board's.
void PublishStatus(const PlayerStatus& status);

// Listener thread.
void NoteCommandHandled();                    // a command frame (104..111) arrived
void NoteRefused();                           // a frame from a sender --accept-from does not take
void NoteCommandDropped();                    // a command dropped: kMostWaitingCommands waited already
void NoteListening(const std::string& where); // address:port the listener opened
// The latest status with uptime, counters and the listening address filled in.
PlayerStatus CurrentStatus();

// Commands posted to the GUI thread or held during a delayed start and not
// yet carried out: beyond this many, a command is dropped and counted.
inline constexpr int kMostWaitingCommands = 10000;

// At most this many replies in any one second, all askers together; queries
// beyond that are dropped.
class ReplyRateLimit {
public:
    static constexpr int kRepliesPerSecond = 50;
    // Whether a reply may go now (times in milliseconds of a monotonic clock).
    bool Allow(uint32_t nowMs);

private:
    uint32_t m_windowStart = 0;
    int m_inWindow = 0;
    bool m_started = false;
};

