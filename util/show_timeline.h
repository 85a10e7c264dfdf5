#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// A movie on a timeline of wall-clock time: its first picture belongs on
// screen at T0 (UTC milliseconds since 1970), and at every instant t after
// it the picture at t - T0 (looping: at (t - T0) mod D, each pass starting
// at T0 + k·D). Nodes that run the same line show the same instant of the
// work, however late each learned of it, as long as their clocks agree.

// How far ahead a timeline may start: a T0 beyond it is a mistake (seconds
// taken for milliseconds, a wrong year), not a show that waits a week.
constexpr int64_t kTimelineMostAheadMs = 24LL * 60 * 60 * 1000;

// A T0 in the payload of a 118: decimal digits only, after optional white
// space; none when it is no number or out of range.
std::optional<int64_t> ReadTimelineT0(std::string_view text);

// Why a timeline cannot be taken now (none: it can).
std::optional<std::string> TimelineRefusal(int64_t t0Ms, int64_t nowMs);

// Where a wall-clock instant (nanoseconds since 1970) falls on the timeline
// of passes of passNs: the pass it is in (negative before T0) and how far
// into it.
struct TimelinePlace {
    int64_t pass = 0;
    int64_t intoPassNs = 0;
};
TimelinePlace PlaceOnTimeline(int64_t t0Ms, int64_t instantNs, int64_t passNs);
// The wall-clock instant (nanoseconds since 1970) that pass k starts.
int64_t PassStartNs(int64_t t0Ms, int64_t pass, int64_t passNs);

// A T0 as a person writes it: UTC milliseconds since 1970, an ISO 8601 time
// ("2026-01-01T00:00:00Z", "2026-06-01T20:00:00.500+02:00"), or "+SECONDS"
// from nowMs ("+1.5"). None when it is none of these.
std::optional<int64_t> ParseTimelineT0(std::string_view text, int64_t nowMs);
