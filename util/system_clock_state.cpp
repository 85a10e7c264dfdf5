/*
 * Asks the kernel how well the system clock is disciplined, and reads that clock in UTC
 * milliseconds.
 */
#include "util/system_clock_state.h"

#include <sys/timex.h>

#include <chrono>

SystemClockState ReadSystemClockState()
{
    timex kernel{};
    const int state = adjtimex(&kernel); // modes 0: read only
    SystemClockState clock;
    // The return state and the status flag can each deny synchronisation; a failed call counts as
    // unsynchronised too.
    clock.synchronized = state != -1 && state != TIME_ERROR && (kernel.status & STA_UNSYNC) == 0;
    clock.errorMs = state != -1 ? static_cast<double>(kernel.esterror) / 1000.0 : 0; // esterror: microseconds
    return clock;
}

int64_t WallClockMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}
