/*
 * Checks the arithmetic of a shared timeline: reading a start time T0, refusing one too far ahead,
 * and finding where an instant falls in the repeating passes counted from T0. The current time is
 * passed in, so results are exact. T0 is in milliseconds, while instants and pass lengths are in
 * nanoseconds.
 */
#include "util/show_timeline.h"

#include <gtest/gtest.h>

namespace {

constexpr int64_t kNewYear2026 = 1767225600000; // 2026-01-01T00:00:00Z

TEST(ShowTimeline, AT0IsReadAsPeopleWriteIt)
{
    // Five seconds past the new year, so a start relative to now cannot be confused with the
    // absolute one: "+0" gives now. An offset is subtracted, making 01:00+01:00 midnight UTC.
    const int64_t now = kNewYear2026 + 5000;
    const struct {
        const char* text;
        std::optional<int64_t> t0;
    } cases[] = {
        {"1767225600000", kNewYear2026},
        {"2026-01-01T00:00:00Z", kNewYear2026},
        {"2026-01-01T00:00:00.250Z", kNewYear2026 + 250},
        {"2026-01-01T01:00:00+01:00", kNewYear2026},
        {"2025-12-31T19:00:00-05:00", kNewYear2026},
        {"2024-02-29T00:00:00Z", 1709164800000},
        {"+1.5", now + 1500},
        {"+0", now},
        {"+2", now + 2000},
        {"2026-01-01T00:00:00", std::nullopt}, // no zone: no instant
        {"2026-02-31T00:00:00Z", std::nullopt},
        {"2026-13-01T00:00:00Z", std::nullopt},
        {"2026-01-01T24:00:00Z", std::nullopt},
        {"2026-01-01T00:00:00Zjunk", std::nullopt},
        {"1969-12-31T23:59:59Z", std::nullopt},
        {"9999-12-31T23:59:59Z", std::nullopt},
        {"+", std::nullopt},
        {"+1.", std::nullopt},
        {"-5", std::nullopt},
        {"soon", std::nullopt},
        {"", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseTimelineT0(c.text, now), c.t0);
    }
}

TEST(ShowTimeline, AStartMoreThanADayAheadIsRefused)
{
    const int64_t now = kNewYear2026;
    // A false result means accepted. The limit itself still passes and one millisecond more does
    // not.
    EXPECT_FALSE(TimelineRefusal(now - 7LL * 24 * 3600 * 1000, now)); // a week ago: a loop joins its grid
    EXPECT_FALSE(TimelineRefusal(now + 1000, now));
    EXPECT_FALSE(TimelineRefusal(now + kTimelineMostAheadMs, now));
    EXPECT_TRUE(TimelineRefusal(now + kTimelineMostAheadMs + 1, now));
    EXPECT_TRUE(TimelineRefusal(now * 1000, now)); // microseconds taken for milliseconds
}

TEST(ShowTimeline, AnInstantFallsInItsPassOfTheGrid)
{
    const int64_t pass = 2'000'000'000; // 2 s
    // About 1.77e18, which still fits a signed 64-bit integer.
    const int64_t t0ns = kNewYear2026 * 1'000'000;
    // Division must round down, not towards zero. One nanosecond before T0 belongs to pass -1, at
    // its last nanosecond; truncation would give pass 0 and a negative position. A day later is
    // 86400 s / 2 s = pass 43200.
    const struct {
        const char* name;
        int64_t instant;
        int64_t pass;
        int64_t into;
    } cases[] = {
        {"at T0", t0ns, 0, 0},
        {"inside the first pass", t0ns + 500'000'000, 0, 500'000'000},
        {"the first pass's last nanosecond", t0ns + pass - 1, 0, pass - 1},
        {"the second pass's start", t0ns + pass, 1, 0},
        {"a day later", t0ns + 86'400'000'000'000 + 3, 43'200, 3},
        {"a little before T0", t0ns - 1, -1, pass - 1},
        {"three passes before", t0ns - 3 * pass, -3, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TimelinePlace place = PlaceOnTimeline(kNewYear2026, c.instant, pass);
        EXPECT_EQ(place.pass, c.pass);
        EXPECT_EQ(place.intoPassNs, c.into);
        // Going back from pass and position must return the very same instant, also before T0.
        EXPECT_EQ(PassStartNs(kNewYear2026, place.pass, pass) + place.intoPassNs, c.instant);
    }
}

} // namespace
