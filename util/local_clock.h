#pragma once
#include <ctime>

// Where the program reads the local date and time. Production uses the
// machine's time zone; tests put a fixed broken-down time in its place so that
// dates, times and daily file names can be checked at any moment of any day.
using LocalTimeSource = std::tm (*)();

// Installs a source of local time; nullptr restores the system clock.
void SetLocalTimeSource(LocalTimeSource source);

// The current local time, broken down as std::localtime gives it
// (tm_year counts from 1900, tm_mon from 0).
std::tm ReadLocalTime();
