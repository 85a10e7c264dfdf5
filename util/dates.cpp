#include "util/dates.h"

#include <cstdarg>
#include <cstdio>

#include "util/local_clock.h"

int g_hourOffset = 0;

namespace {

constexpr int16_t kMonthLength[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Serial 0 falls on 2 March 1700; this moves the year-from-March count onto it.
constexpr int64_t kSerialBase = 621049;

constexpr int32_t kFirstDateShown = 105862; // 1 January 1990
constexpr int32_t kLastDateShown = 127777;  // 1 January 2050

char g_currentTimeText[kTimeOfDayTextSize] = " ";

bool IsLeapYear(int year)
{
    return year % 4 == 0 && (year % 400 == 0 || year % 100 != 0);
}

// Month lengths for months outside 1..12 cannot come from a valid serial, but
// a wild serial must not read outside the table.
int MonthLength(int month)
{
    return (month >= 1 && month <= 12) ? kMonthLength[month - 1] : 0;
}

bool LocalTimeUsable(const std::tm& local)
{
    return local.tm_hour >= 0 && local.tm_hour < 24 && local.tm_min >= 0 && local.tm_min < 60 &&
           local.tm_sec >= 0 && local.tm_sec < 60;
}

// snprintf into a caller's buffer of a fixed size; the values formatted here
// are in range, so nothing is ever cut, but the buffer size still bounds it.
__attribute__((format(printf, 3, 4))) void FormatText(char* buffer, int size, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(buffer, static_cast<std::size_t>(size), format, arguments);
    va_end(arguments);
}

uint32_t ShiftedSeconds(const std::tm& local)
{
    int64_t hour = local.tm_hour + static_cast<int64_t>(g_hourOffset);
    if (hour >= 24) {
        hour -= 24;
    }
    if (hour < 0) {
        hour += 24;
    }
    return static_cast<uint32_t>((hour * 60 + local.tm_min) * 60 + local.tm_sec);
}

} // namespace

int32_t DateToDaySerial(int16_t month, int16_t year, int16_t day)
{
    if (month < 1 || month > 12) {
        return 0;
    }
    if (day > kMonthLength[month - 1] && !(day == 29 && month == 2 && IsLeapYear(year))) {
        return 0;
    }
    // Count the year from March so that the leap day ends the year.
    const int64_t y = month <= 2 ? year - 1 : year;
    const int64_t m = month <= 2 ? month + 13 : month + 1;
    return static_cast<int32_t>(36525 * y / 100 + 306 * m / 10 + day - kSerialBase);
}

CalendarDate DaySerialToDate(int32_t serial)
{
    CalendarDate date;
    date.dayOfWeek = serial % 7;

    const int64_t n = serial + kSerialBase;
    int64_t year = 100 * n / 36525;
    int64_t rest = n - 36525 * year / 100;
    int64_t m = 10 * rest / 306;
    int64_t day = 0;
    int64_t month = 0;
    if (m >= 4) {
        day = rest - 306 * m / 10;
        month = m - 1;
    } else {
        // The estimate fell before March of that year: count from the year before.
        rest = n - 36525 * (year - 1) / 100;
        m = 10 * rest / 306;
        day = rest - 306 * m / 10;
        month = m - 13;
    }
    if (month < 1) {
        month += 12;
        year -= 1;
    }
    if (day == 0) {
        month -= 1;
        day = MonthLength(static_cast<int>(month));
    }
    date.month = static_cast<int16_t>(month);
    date.day = static_cast<int16_t>(day);
    date.year = static_cast<int16_t>(year);
    return date;
}

int32_t TodayDaySerial()
{
    const std::tm local = ReadLocalTime();
    int yearField = local.tm_year;
    if (yearField < 40) {
        yearField += 100; // a two-digit year of 00..39 means 2000..2039
    }
    return DateToDaySerial(static_cast<int16_t>(local.tm_mon + 1), static_cast<int16_t>(1900 + yearField),
                           static_cast<int16_t>(local.tm_mday));
}

uint32_t SecondsSinceMidnight()
{
    uint32_t seconds = 0;
    return ReadSecondsSinceMidnight(seconds) ? seconds : 0;
}

bool ReadSecondsSinceMidnight(uint32_t& seconds)
{
    const std::tm local = ReadLocalTime();
    if (!LocalTimeUsable(local)) {
        return false;
    }
    seconds = ShiftedSeconds(local);
    return true;
}

char* DaySerialText(int32_t serial, char* buffer)
{
    const auto unsignedSerial = static_cast<uint32_t>(serial);
    if (serial == 0) {
        FormatText(buffer, kDaySerialTextSize, "__/__/__");
    } else if (unsignedSerial < static_cast<uint32_t>(kFirstDateShown) ||
               unsignedSerial > static_cast<uint32_t>(kLastDateShown)) {
        FormatText(buffer, kDaySerialTextSize, "%4.4x", unsignedSerial);
    } else {
        const CalendarDate date = DaySerialToDate(serial);
        const int shortYear = date.year >= 2000 ? date.year - 2000 : date.year - 1900;
        FormatText(buffer, kDaySerialTextSize, "%2.2d/%2.2d/%2.2d", date.month, date.day, shortYear);
    }
    return buffer;
}

char* TimeOfDayText(uint32_t seconds, char* buffer, uint32_t selector)
{
    if (seconds == 0 || seconds >= 86400) {
        FormatText(buffer, kTimeOfDayTextSize, " ");
        return buffer;
    }
    const int hour = static_cast<int>(seconds / 3600);
    const int minute = static_cast<int>((seconds - hour * 3600) / 60);
    const int second = static_cast<int>(seconds - hour * 3600 - minute * 60);
    // Hour 0 stays 0 in the 12-hour form (0:30 AM), noon is 12 PM.
    const int shownHour = hour <= 12 ? hour : hour - 12;
    const char letter = hour >= 12 ? 'P' : 'A';

    // "%2.2d" prints exactly what "%02.2d" would: two digits, zero-padded.
    switch (selector) {
    case kTimeHoursMinutes:
        FormatText(buffer, kTimeOfDayTextSize, "%2.2d:%2.2d", hour, minute);
        break;
    case kTimeHoursMinutesSeconds:
        FormatText(buffer, kTimeOfDayTextSize, "%2.2d:%2.2d:%2.2d", hour, minute, second);
        break;
    case kTimeHoursMinutesPacked:
        FormatText(buffer, kTimeOfDayTextSize, "%2.2d%2.2d", hour, minute);
        break;
    case kTime12HourWithSeconds:
        FormatText(buffer, kTimeOfDayTextSize, "%d:%2.2d:%2.2d %cM", shownHour, minute, second, letter);
        break;
    default:
        FormatText(buffer, kTimeOfDayTextSize, "%d:%2.2d %cM", shownHour, minute, letter);
        break;
    }
    return buffer;
}

const char* CurrentTimeText()
{
    const std::tm local = ReadLocalTime();
    if (!LocalTimeUsable(local)) {
        FormatText(g_currentTimeText, kTimeOfDayTextSize, " ");
        return g_currentTimeText;
    }
    return TimeOfDayText(ShiftedSeconds(local), g_currentTimeText, kTime12Hour);
}
