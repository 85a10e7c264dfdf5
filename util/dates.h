#pragma once
#include <cstdint>

// Day serial numbers count days consecutively from 1 March 1900 to
// 28 February 2100 (1 January 2000 = 109514); 0 means "no date".
// Times of day are seconds after local midnight; 0 means "no time".
// Everything here is integer arithmetic.

// Hours added to the local hour before a time of day is formed. The date is
// never shifted by it. Zero for the whole run unless a test sets it.
extern int g_hourOffset;

// Size of the caller's buffers for the two text operations, NUL included.
inline constexpr int kDaySerialTextSize = 9;
inline constexpr int kTimeOfDayTextSize = 12;

// Selectors of TimeOfDayText; any other value gives the 12-hour form without seconds.
inline constexpr uint32_t kTimeHoursMinutes = 0x4100000;        // 13:05
inline constexpr uint32_t kTimeHoursMinutesSeconds = 0x4200000; // 13:05:09
inline constexpr uint32_t kTimeHoursMinutesPacked = 0x4400000;  // 1305
inline constexpr uint32_t kTime12HourWithSeconds = 0x8000000;   // 1:05:09 PM
inline constexpr uint32_t kTime12Hour = 0;                      // 1:05 PM

struct CalendarDate {
    int16_t month = 0;
    int16_t day = 0;
    int16_t year = 0;
    int dayOfWeek = 0; // serial mod 7: 0 Sunday .. 6 Saturday (1900..2100)
};

// Day serial of a date, or 0 when the month or day is not a real one.
int32_t DateToDaySerial(int16_t month, int16_t year, int16_t day);

CalendarDate DaySerialToDate(int32_t serial);

// Today's local date; the hour offset does not apply.
int32_t TodayDaySerial();

// Seconds since local midnight after the hour offset; 0 when the clock is unusable.
uint32_t SecondsSinceMidnight();

// The same, but says whether the local time could be read at all, for a
// caller that must tell an unusable clock from exactly midnight.
bool ReadSecondsSinceMidnight(uint32_t& seconds);

// "__/__/__" for 0, MM/DD/YY from 1 January 1990 to 1 January 2050,
// lower-case hexadecimal otherwise. buffer holds kDaySerialTextSize chars.
char* DaySerialText(int32_t serial, char* buffer);

// " " for 0 and for 86400 and more, else the form the selector names.
// buffer holds kTimeOfDayTextSize chars.
char* TimeOfDayText(uint32_t seconds, char* buffer, uint32_t selector);

// The current time as "9:05 AM" in one process-wide area that the next call
// overwrites; " " at exactly midnight or when the clock is unusable.
const char* CurrentTimeText();
