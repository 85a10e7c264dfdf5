#pragma once
#include <ctime>

#include "util/local_clock.h"

// Puts a fixed local date and time in place of the system clock for one
// test and restores the system clock after.
class FixedLocalTime {
public:
    FixedLocalTime(int year, int month, int day, int hour, int minute, int second)
    {
        Set(year, month, day, hour, minute, second);
        SetLocalTimeSource(&Now);
    }
    ~FixedLocalTime() { SetLocalTimeSource(nullptr); }
    FixedLocalTime(const FixedLocalTime&) = delete;
    FixedLocalTime& operator=(const FixedLocalTime&) = delete;

    static void Set(int year, int month, int day, int hour, int minute, int second)
    {
        std::tm value{};
        value.tm_year = year - 1900;
        value.tm_mon = month - 1;
        value.tm_mday = day;
        value.tm_hour = hour;
        value.tm_min = minute;
        value.tm_sec = second;
        Stored() = value;
    }

    // Sets the broken-down fields as given, for out-of-range cases.
    static void SetRaw(const std::tm& value) { Stored() = value; }

private:
    static std::tm& Stored()
    {
        static std::tm stored{};
        return stored;
    }
    static std::tm Now() { return Stored(); }
};
