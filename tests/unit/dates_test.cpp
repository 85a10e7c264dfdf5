/*
 * Checks the conversions between calendar dates, day serials and their texts, first on plain
 * values and then on a local time the tests set themselves. IsLeap and DaysIn work out the
 * calendar apart from the code under test, which gives the round-trip loops something independent
 * to compare with. The ClockTest cases share the fixed local time and the global g_hourOffset, so
 * they set the time before they read a result, and the offset is put back after each of them. The
 * last test reads the machine's own clock.
 */
#include "util/dates.h"

#include <gtest/gtest.h>

#include <string>

#include "support/fixed_local_time.h"

namespace {

// The Gregorian rule: 1900 divides by 100 but not by 400 and is a common year, while 2000 divides
// by 400 and is a leap year.
bool IsLeap(int year)
{
    return year % 4 == 0 && (year % 400 == 0 || year % 100 != 0);
}

// The month must be 1 to 12, since month - 1 indexes the table. February's entry is 28, so
// DaysIn(2, 1900) reads the table and DaysIn(2, 2000) gets its 29 from the leap rule.
int DaysIn(int month, int year)
{
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

// The text becomes a std::string before the local buffer goes out of scope, so callers can keep
// and compare it.
std::string SerialText(int32_t serial)
{
    char buffer[kDaySerialTextSize];
    return DaySerialText(serial, buffer);
}

std::string TimeText(uint32_t seconds, uint32_t selector)
{
    char buffer[kTimeOfDayTextSize];
    return TimeOfDayText(seconds, buffer, selector);
}

struct SerialCase {
    const char* name;
    // Month, year, day is the argument order of DateToDaySerial: 13 December 2026 is written 12,
    // 2026, 13.
    int16_t month, year, day;
    int32_t serial;
};

// A date that does not exist gives 0, which is also the serial of 2 March 1700, so the number
// alone cannot tell the two apart. Around February 1900 the serials run 73047, then 73049: the
// number between them belongs to no real date.
TEST(DateToDaySerial, ReferenceDatesAndInvalidDates)
{
    const SerialCase cases[] = {
        {"1 Jan 1990", 1, 1990, 1, 105862},
        {"1 Jan 2000", 1, 2000, 1, 109514},
        {"1 Jan 2050", 1, 2050, 1, 127777},
        {"1 Mar 1900", 3, 1900, 1, 73049},
        {"28 Feb 1900", 2, 1900, 28, 73047},
        {"29 Feb 2000 (leap)", 2, 2000, 29, 109573},
        {"13 Dec 2026", 12, 2026, 13, 119357},
        {"2 Mar 1700 is serial 0", 3, 1700, 2, 0},
        {"29 Feb 1900 (century, not leap)", 2, 1900, 29, 0},
        {"29 Feb 2100 (century, not leap)", 2, 2100, 29, 0},
        {"29 Feb 2023 (common year)", 2, 2023, 29, 0},
        {"30 Feb 2000", 2, 2000, 30, 0},
        {"month 13", 13, 2000, 1, 0},
        {"month 0", 0, 2000, 1, 0},
        {"month -1", -1, 2000, 1, 0},
        {"31 April", 4, 2000, 31, 0},
        {"32 January", 1, 2000, 32, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DateToDaySerial(c.month, c.year, c.day), c.serial) << c.name;
    }
}

TEST(DaySerialToDate, ReferenceSerials)
{
    const CalendarDate newYear2000 = DaySerialToDate(109514);
    EXPECT_EQ(newYear2000.month, 1);
    EXPECT_EQ(newYear2000.day, 1);
    EXPECT_EQ(newYear2000.year, 2000);
    // The weekday is the serial modulo 7 with Sunday as 0: 109514 = 7 * 15644 + 6.
    EXPECT_EQ(newYear2000.dayOfWeek, 6); // Saturday

    const CalendarDate skipped = DaySerialToDate(73048);
    EXPECT_EQ(skipped.month, 2);
    EXPECT_EQ(skipped.day, 29);
    EXPECT_EQ(skipped.year, 1900);

    EXPECT_EQ(DaySerialToDate(-1).dayOfWeek, -1); // remainder keeps the serial's sign
}

// Every date from 1 January 1800 to 31 December 2200 goes to a serial and
// back unchanged, and serials are consecutive except where one is skipped.
TEST(DaySerialToDate, EveryDateFrom1800To2200RoundTrips)
{
    // Starting from the day before the range lets the first pass compare 1 January 1800 with a
    // real predecessor.
    int32_t previous = DateToDaySerial(12, 1799, 31);
    int skippedCount = 0;
    for (int year = 1800; year <= 2200; ++year) {
        for (int month = 1; month <= 12; ++month) {
            for (int day = 1; day <= DaysIn(month, year); ++day) {
                const int32_t serial = DateToDaySerial(static_cast<int16_t>(month), static_cast<int16_t>(year),
                                                       static_cast<int16_t>(day));
                // 0 would mean a rejected date here, as the whole range lies after 2 March 1700.
                ASSERT_NE(serial, 0) << year << "-" << month << "-" << day;
                const CalendarDate back = DaySerialToDate(serial);
                ASSERT_EQ(back.year, year) << "serial " << serial;
                ASSERT_EQ(back.month, month) << "serial " << serial;
                ASSERT_EQ(back.day, day) << "serial " << serial;
                // A step of 2 occurs at 1 March of a century year that is not leap, such as 73047
                // to 73049 in 1900. A gap elsewhere would still be counted here, and the total
                // after the loops would then be wrong.
                if (serial - previous == 2) {
                    ++skippedCount;
                } else {
                    ASSERT_EQ(serial - previous, 1) << year << "-" << month << "-" << day;
                }
                previous = serial;
            }
        }
    }
    EXPECT_EQ(skippedCount, 4); // 1800, 1900, 2100, 2200
}

// The two directions are not symmetric: 73048 decodes to 29 February 1900, but that date encodes
// to 0. A serial read from elsewhere can therefore decode to a day that cannot be turned back.
TEST(DaySerialToDate, TheFourSkippedSerialsDecodeToFebruary29)
{
    const struct {
        int32_t serial;
        int16_t year;
    } skipped[] = {{36523, 1800}, {73048, 1900}, {146098, 2100}, {182623, 2200}};
    for (const auto& s : skipped) {
        const CalendarDate date = DaySerialToDate(s.serial);
        EXPECT_EQ(date.month, 2) << s.serial;
        EXPECT_EQ(date.day, 29) << s.serial;
        EXPECT_EQ(date.year, s.year) << s.serial;
        // Neither neighbour maps onto the skipped serial.
        EXPECT_EQ(DateToDaySerial(2, s.year, 28), s.serial - 1);
        EXPECT_EQ(DateToDaySerial(3, s.year, 1), s.serial + 1);
    }
}

TEST(DaySerialToDate, EverySerialUpTo199999DecodesToARealDate)
{
    // The last serial falls in 2247, before the next century year, so no skipped leap day beyond
    // the four known ones turns up.
    for (int32_t serial = 0; serial <= 199999; ++serial) {
        const CalendarDate date = DaySerialToDate(serial);
        ASSERT_GE(date.month, 1) << serial;
        ASSERT_LE(date.month, 12) << serial;
        ASSERT_GE(date.day, 1) << serial;
        // Such a day must be left out of both checks below: DaysIn allows only 28 for it, and
        // DateToDaySerial would return 0 instead of the serial.
        const bool skippedLeapDay = date.month == 2 && date.day == 29 && !IsLeap(date.year);
        if (!skippedLeapDay) {
            ASSERT_LE(date.day, DaysIn(date.month, date.year)) << serial;
            ASSERT_EQ(DateToDaySerial(date.month, date.year, date.day), serial);
        }
    }
}

TEST(DaySerialToDate, WildSerialsDoNotFault)
{
    // Serials far outside the calendar give nonsense dates, but never read
    // outside the month table or overflow (the sanitizer build checks this).
    for (int32_t serial : {INT32_MIN, INT32_MIN + 1, -621049, -621050, -1000000, INT32_MAX, INT32_MAX - 1}) {
        const CalendarDate date = DaySerialToDate(serial);
        // C++ division truncates toward zero, so a negative serial has a remainder from -6 to 0;
        // INT32_MIN gives -2.
        EXPECT_EQ(date.dayOfWeek, serial % 7);
    }
}

// Serials 105862 to 127777, 1 January 1990 to 1 January 2050, read as month/day/year. Values just
// outside come out in lower-case hex, padded to at least four digits, and a negative one as its
// unsigned 32-bit pattern; 0 has a blank form of its own.
TEST(DaySerialText, Table)
{
    const struct {
        int32_t serial;
        const char* text;
    } cases[] = {
        {0, "__/__/__"},      {1, "0001"},          {105861, "19d85"},   {105862, "01/01/90"},
        {109514, "01/01/00"}, {119357, "12/13/26"}, {127777, "01/01/50"}, {127778, "1f322"},
        {-1, "ffffffff"},     {109573, "02/29/00"}, {73049, "11d59"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SerialText(c.serial), c.text) << c.serial;
    }
}

// Second 0 and anything from 86400 up give a single space, so midnight has no text of its own. The
// 12-hour forms write the hour after midnight as 0 but noon as 12. In the table 3723 is 1 h 2 min
// 3 s and 47109 is 13 h 5 min 9 s.
TEST(TimeOfDayText, Table)
{
    const struct {
        uint32_t seconds;
        uint32_t selector;
        const char* text;
    } cases[] = {
        {0, kTime12Hour, " "},
        {0, kTimeHoursMinutesSeconds, " "},
        {86400, kTime12Hour, " "},
        {4000000000u, kTime12HourWithSeconds, " "},
        {1, kTime12Hour, "0:00 AM"},
        {1, kTime12HourWithSeconds, "0:00:01 AM"},
        {1800, kTime12Hour, "0:30 AM"},
        {43199, kTime12Hour, "11:59 AM"},
        {43200, kTime12Hour, "12:00 PM"},
        {86399, kTime12HourWithSeconds, "11:59:59 PM"},
        {3723, kTimeHoursMinutes, "01:02"},
        {3723, kTimeHoursMinutesSeconds, "01:02:03"},
        {3723, kTimeHoursMinutesPacked, "0102"},
        {47109, kTimeHoursMinutes, "13:05"},
        {47109, kTimeHoursMinutesSeconds, "13:05:09"},
        {47109, kTimeHoursMinutesPacked, "1305"},
        {47109, kTime12HourWithSeconds, "1:05:09 PM"},
        {47109, kTime12Hour, "1:05 PM"},
        // The selector is compared as a whole value: a mix of bits is "any other".
        {47109, kTimeHoursMinutes | kTime12HourWithSeconds, "1:05 PM"},
        {47109, 0x4000000, "1:05 PM"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TimeText(c.seconds, c.selector), c.text) << c.seconds << " selector " << std::hex << c.selector;
    }
}

class ClockTest : public ::testing::Test {
protected:
    // The offset is a global that outlives the fixture; left at 2 or -2 it would shift the times
    // of whichever test runs next.
    void TearDown() override { g_hourOffset = 0; }
    FixedLocalTime m_clock{2026, 12, 13, 0, 0, 0};
};

TEST_F(ClockTest, TodayDaySerialReadsTheLocalDate)
{
    FixedLocalTime::Set(2026, 12, 13, 23, 59, 59);
    EXPECT_EQ(TodayDaySerial(), 119357);
    FixedLocalTime::Set(2000, 1, 1, 0, 0, 0);
    EXPECT_EQ(TodayDaySerial(), 109514);
}

TEST_F(ClockTest, TodayDaySerialTakesYearFields0To39As2000To2039)
{
    std::tm raw{};
    // The tm_year field counts from 1900 and tm_mon from 0, hence 26 and 11 for December 2026.
    raw.tm_year = 26; // 1926 as a year field: taken as 2026
    raw.tm_mon = 11;
    raw.tm_mday = 13;
    FixedLocalTime::SetRaw(raw);
    EXPECT_EQ(TodayDaySerial(), 119357);
    raw.tm_year = 40; // 1940 stays 1940
    raw.tm_mon = 0;
    raw.tm_mday = 1;
    FixedLocalTime::SetRaw(raw);
    EXPECT_EQ(TodayDaySerial(), DateToDaySerial(1, 1940, 1));
}

// Two hours after 23:30 is already 14 December, yet the serial stays that of the 13th: the offset
// applies to the time of day alone.
TEST_F(ClockTest, HourOffsetDoesNotMoveTheDate)
{
    g_hourOffset = 2;
    FixedLocalTime::Set(2026, 12, 13, 23, 30, 0);
    EXPECT_EQ(TodayDaySerial(), 119357);
}

// The offset is added in seconds and the sum brought back into one day. For 23:30 that is 84600 +
// 7200 = 91800, less 86400 = 5400; for 01:00 it is 3600 - 7200 = -3600, plus 86400 = 82800.
TEST_F(ClockTest, SecondsSinceMidnightWithHourOffsetAcrossMidnight)
{
    const struct {
        const char* name;
        int offset, hour, minute, second;
        uint32_t seconds;
    } cases[] = {
        {"no offset", 0, 13, 5, 9, 47109},
        {"exactly midnight", 0, 0, 0, 0, 0},
        {"+2 at 23:30 wraps past midnight", 2, 23, 30, 0, 5400},
        {"+2 at 21:59:59 stays before", 2, 21, 59, 59, 86399},
        {"-2 at 01:00 wraps back", -2, 1, 0, 0, 82800},
        {"-2 at 02:00 lands on midnight", -2, 2, 0, 0, 0},
        {"-2 at 03:00 stays after", -2, 3, 0, 0, 3600},
    };
    for (const auto& c : cases) {
        g_hourOffset = c.offset;
        FixedLocalTime::Set(2026, 12, 13, c.hour, c.minute, c.second);
        EXPECT_EQ(SecondsSinceMidnight(), c.seconds) << c.name;
    }
}

TEST_F(ClockTest, CurrentTimeTextFollowsTheClockAndTheOffset)
{
    FixedLocalTime::Set(2026, 12, 13, 9, 5, 30);
    EXPECT_STREQ(CurrentTimeText(), "9:05 AM");
    FixedLocalTime::Set(2026, 12, 13, 0, 0, 0);
    // Midnight is second 0, which has no text, so the current time is blank for that one second.
    EXPECT_STREQ(CurrentTimeText(), " ");
    g_hourOffset = 2;
    FixedLocalTime::Set(2026, 12, 13, 23, 30, 0);
    EXPECT_STREQ(CurrentTimeText(), "1:30 AM");
    g_hourOffset = -2;
    FixedLocalTime::Set(2026, 12, 13, 1, 0, 0);
    EXPECT_STREQ(CurrentTimeText(), "11:00 PM");
}

// Each field has to be in range by itself. A check of the total would miss 10:60:00, which adds up
// to a plausible 39600. The resulting 0 reads the same as midnight, and so its text is blank too.
TEST_F(ClockTest, UnusableLocalTimeGivesNoTime)
{
    const struct {
        const char* name;
        int hour, minute, second;
    } cases[] = {
        {"hour 24", 24, 0, 0}, {"minute 60", 10, 60, 0}, {"leap second", 23, 59, 60}, {"negative hour", -1, 0, 0}};
    for (const auto& c : cases) {
        FixedLocalTime::Set(2026, 12, 13, c.hour, c.minute, c.second);
        EXPECT_EQ(SecondsSinceMidnight(), 0u) << c.name;
        EXPECT_STREQ(CurrentTimeText(), " ") << c.name;
    }
}

TEST(SystemClock, TodayIsARealDate)
{
    // Without a fixed source the machine's clock is read: today lies in the
    // range the log names show as dates.
    const int32_t today = TodayDaySerial();
    // The bounds are 1 January 1990 and the skipped leap day of 2200, so the test holds on a
    // machine whose date lies between them.
    EXPECT_GE(today, 105862);
    EXPECT_LE(today, 182623);
    EXPECT_LT(SecondsSinceMidnight(), 86400u);
}

} // namespace
