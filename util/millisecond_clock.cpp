/*
 * Reads CLOCK_MONOTONIC, which setting the wall clock does not move; the 32-bit value is the low
 * half of the 64-bit one.
 */
#include "util/millisecond_clock.h"

#include <ctime>

uint64_t MonotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

uint32_t timeGetTime()
{
    return static_cast<uint32_t>(MonotonicMs());
}
