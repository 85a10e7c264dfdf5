/*
 * Gathers status from several sources into one copy for a reply. The published fields and the
 * listening address sit behind one mutex; the counters are atomics, so counting never waits for a
 * publisher. CurrentStatus copies the published part under the lock and reads the counters after
 * it, so they may be slightly newer.
 */
#include "net/status_board.h"

#include <mutex>

#include "util/millisecond_clock.h"
#include "util/system_clock_state.h"
#include "util/tcpip_error_log.h"

namespace {

std::mutex g_boardLock;
PlayerStatus g_published; // under g_boardLock
std::string g_listening;  // under g_boardLock
uint64_t g_publishedAt = 0; // under g_boardLock
bool g_everPublished = false; // under g_boardLock
std::atomic<uint64_t> g_commands{0};
std::atomic<uint64_t> g_refused{0};
std::atomic<uint64_t> g_dropped{0};
std::atomic<bool> g_anyCommand{false};
std::atomic<uint64_t> g_lastCommandAt{0};
const uint64_t g_startedAt = MonotonicMs(); // 64 bits: a node may run for longer than 49.7 days

} // namespace

void PublishStatus(const PlayerStatus& status)
{
    std::lock_guard hold(g_boardLock);
    g_published = status;
    g_publishedAt = MonotonicMs();
    g_everPublished = true;
}

void NoteCommandHandled()
{
    g_lastCommandAt = MonotonicMs();
    g_anyCommand = true;
    g_commands.fetch_add(1);
}

void NoteRefused()
{
    g_refused.fetch_add(1);
}

void NoteCommandDropped()
{
    g_dropped.fetch_add(1);
}

void NoteListening(const std::string& where)
{
    std::lock_guard hold(g_boardLock);
    g_listening = where;
}

PlayerStatus CurrentStatus()
{
    PlayerStatus status;
    const uint64_t now = MonotonicMs();
    {
        std::lock_guard hold(g_boardLock);
        // This overwrites the whole struct, so the board's own fields have to be set after it;
        // values the publisher put in them are replaced.
        status = g_published;
        status.listening = g_listening;
        status.statusAgeMs = g_everPublished ? static_cast<int64_t>(now - g_publishedAt) : -1;
    }
    status.uptimeS = (now - g_startedAt) / 1000;
    status.commands = g_commands.load();
    status.faults = g_faultsLogged.load();
    status.refused = g_refused.load();
    status.dropped = g_dropped.load();
    status.lastCommandAgoMs = g_anyCommand.load() ? static_cast<int64_t>(now - g_lastCommandAt.load()) : -1;
    const SystemClockState clock = ReadSystemClockState();
    status.clockSynchronized = clock.synchronized;
    status.clockErrorMs = clock.errorMs;
    status.nowMs = WallClockMs(); // last of all: as near the reply's sending as can be
    return status;
}

bool ReplyRateLimit::Allow(uint32_t nowMs)
{
    // A new window opens with the first query that comes 1000 ms or more after the previous
    // window's start; the unsigned difference stays right when the clock wraps.
    if (!m_started || nowMs - m_windowStart >= 1000) {
        m_started = true;
        m_windowStart = nowMs;
        m_inWindow = 0;
    }
    // Refusals neither count nor move the window: with 50 replies gone 400 ms into it, queries are
    // refused until 1000 ms, however many come.
    if (m_inWindow >= kRepliesPerSecond) {
        return false;
    }
    ++m_inWindow;
    return true;
}
