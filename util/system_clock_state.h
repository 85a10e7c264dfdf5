#pragma once
#include <cstdint>

// The node's wall clock as the kernel sees it. chrony (or any NTP service)
// disciplines the system clock and tells the kernel how well; several
// screens of one work keep together only when every node's clock does.
struct SystemClockState {
    bool synchronized = false; // the kernel calls the clock synchronised
    double errorMs = 0;        // the kernel's estimated error of it
};

// Read with adjtimex, changing nothing (no privilege needed).
SystemClockState ReadSystemClockState();

// UTC milliseconds since 1970.
int64_t WallClockMs();
