/*
 * Reads the start T0 of a timeline from text, judges whether it may be taken, and converts between
 * wall-clock instants and passes. ParseTimelineT0 picks one of three readers by the form of the
 * text; they move a position through it with Digits and Take and accept it only when that position
 * reaches the end. T0 is in milliseconds but instants and pass lengths are in nanoseconds, so
 * PlaceOnTimeline and PassStartNs scale T0 first.
 */
#include "util/show_timeline.h"

#include <ctime>
#include <limits>

namespace {

constexpr int64_t kNsPerMs = 1'000'000;
// T0 in milliseconds times a million stays within 64 bits: up to the year 2262.
constexpr int64_t kLatestT0Ms = std::numeric_limits<int64_t>::max() / kNsPerMs / 2;

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Digits from `at`, at most `most` of them, as a number; none without any.
std::optional<int64_t> Digits(std::string_view text, size_t& at, size_t most, int64_t limit)
{
    const size_t from = at;
    int64_t value = 0;
    while (at < text.size() && at - from < most && IsDigit(text[at])) {
        value = value * 10 + (text[at] - '0');
        // Testing after each digit keeps value at or below limit before the next multiplication,
        // so it cannot overflow with the limits passed in here.
        if (value > limit) {
            return std::nullopt;
        }
        ++at;
    }
    return at > from ? std::optional(value) : std::nullopt;
}

// Steps past c only when it comes next; otherwise the position stays put, so callers can try
// alternatives in turn.
bool Take(std::string_view text, size_t& at, char c)
{
    if (at < text.size() && text[at] == c) {
        ++at;
        return true;
    }
    return false;
}

// Rounds towards minus infinity, where C++ division rounds towards zero: -1 / 10 is 0, but
// FloorDiv(-1, 10) is -1. PlaceOnTimeline needs this for instants before T0.
int64_t FloorDiv(int64_t a, int64_t b)
{
    const int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// "+SECONDS" with up to three decimals.
std::optional<int64_t> SecondsFromNow(std::string_view text, int64_t nowMs)
{
    // Index 0 holds the '+' that ParseTimelineT0 has already seen.
    size_t at = 1;
    const auto whole = Digits(text, at, 9, 999'999'999);
    if (!whole) {
        return std::nullopt;
    }
    int64_t ms = *whole * 1000;
    if (Take(text, at, '.')) {
        int64_t scale = 100;
        const size_t from = at;
        // A fourth decimal stays unread and fails the end test below: "+1.5" adds 1500 ms,
        // "+1.2345" is refused.
        while (at < text.size() && IsDigit(text[at]) && at - from < 3) {
            ms += (text[at] - '0') * scale;
            scale /= 10;
            ++at;
        }
        if (at == from) {
            return std::nullopt;
        }
    }
    if (at != text.size()) {
        return std::nullopt;
    }
    return nowMs + ms;
}

std::optional<int64_t> IsoTime(std::string_view text)
{
    size_t at = 0;
    std::tm fields{};
    const auto year = Digits(text, at, 4, 9999);
    if (!year || at != 4 || !Take(text, at, '-')) {
        return std::nullopt;
    }
    const auto month = Digits(text, at, 2, 12);
    const auto day = (month && Take(text, at, '-')) ? Digits(text, at, 2, 31) : std::nullopt;
    if (!day || !(Take(text, at, 'T') || Take(text, at, 't') || Take(text, at, ' '))) {
        return std::nullopt;
    }
    const auto hour = Digits(text, at, 2, 23);
    const auto minute = (hour && Take(text, at, ':')) ? Digits(text, at, 2, 59) : std::nullopt;
    const auto second = (minute && Take(text, at, ':')) ? Digits(text, at, 2, 60) : std::nullopt;
    if (!second || *month < 1 || *day < 1) {
        return std::nullopt;
    }
    int64_t ms = 0;
    if (Take(text, at, '.')) {
        int64_t scale = 100;
        const size_t from = at;
        while (at < text.size() && IsDigit(text[at])) {
            ms += (text[at] - '0') * scale; // digits past milliseconds are dropped
            // After the third digit scale becomes 1 / 10 = 0, so further digits add nothing,
            // however many follow.
            scale /= 10;
            ++at;
        }
        if (at == from) {
            return std::nullopt;
        }
    }
    int64_t offsetMin = 0;
    const bool utc = Take(text, at, 'Z') || Take(text, at, 'z');
    if (!utc && at < text.size() && (text[at] == '+' || text[at] == '-')) {
        const bool east = text[at] == '+';
        ++at;
        const auto oh = Digits(text, at, 2, 23);
        const auto om = (oh && Take(text, at, ':')) ? Digits(text, at, 2, 59) : std::nullopt;
        if (!om) {
            return std::nullopt;
        }
        // Zones east of UTC are ahead of it, so their offset is positive here and subtracted
        // below: 20:00+02:00 gives 120 minutes and becomes 18:00 UTC.
        offsetMin = (east ? 1 : -1) * (*oh * 60 + *om);
    } else if (!utc) {
        return std::nullopt; // a time without its zone is no instant
    }
    if (at != text.size()) {
        return std::nullopt;
    }
    fields.tm_year = static_cast<int>(*year) - 1900;
    fields.tm_mon = static_cast<int>(*month) - 1;
    fields.tm_mday = static_cast<int>(*day);
    fields.tm_hour = static_cast<int>(*hour);
    fields.tm_min = static_cast<int>(*minute);
    fields.tm_sec = static_cast<int>(*second);
    // timegm takes the fields as UTC whatever the machine's time zone, and normalises them in
    // place: 31 February 2026 comes back as 3 March, which the comparison of tm_mday then catches.
    const time_t seconds = timegm(&fields);
    if (fields.tm_mday != *day) {
        return std::nullopt; // 31 February
    }
    const int64_t t0 = (static_cast<int64_t>(seconds) - offsetMin * 60) * 1000 + ms;
    if (t0 < 0 || t0 > kLatestT0Ms) {
        return std::nullopt; // before 1970, or beyond what a timeline reckons in
    }
    return t0;
}

} // namespace

std::optional<int64_t> ReadTimelineT0(std::string_view text)
{
    size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) {
        ++at;
    }
    // At most 19 digits are read, leading zeros counted; a sign, a 20th digit or trailing white
    // space fails the end test.
    const auto value = Digits(text, at, 19, kLatestT0Ms);
    if (!value || at != text.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::string> TimelineRefusal(int64_t t0Ms, int64_t nowMs)
{
    // The difference is negative for a T0 in the past, so a timeline that has already begun is not
    // refused, however old it is.
    if (t0Ms - nowMs > kTimelineMostAheadMs) {
        return "its start is more than a day ahead";
    }
    return std::nullopt;
}

TimelinePlace PlaceOnTimeline(int64_t t0Ms, int64_t instantNs, int64_t passNs)
{
    const int64_t since = instantNs - t0Ms * kNsPerMs;
    // Without a pass length nothing loops: the instant is in pass 0 from T0 on and in pass -1
    // before it, and the second value is the plain distance from T0, negative before it.
    if (passNs <= 0) {
        return {since < 0 ? -1 : 0, since};
    }
    const int64_t pass = FloorDiv(since, passNs);
    // The floored pass keeps the remainder between 0 and passNs - 1: with passes of 10 ns, 3 ns
    // before T0 is pass -1, and -3 + 10 = 7 ns into it.
    return {pass, since - pass * passNs};
}

int64_t PassStartNs(int64_t t0Ms, int64_t pass, int64_t passNs)
{
    return t0Ms * kNsPerMs + pass * passNs;
}

std::optional<int64_t> ParseTimelineT0(std::string_view text, int64_t nowMs)
{
    if (text.empty()) {
        return std::nullopt;
    }
    if (text[0] == '+') {
        return SecondsFromNow(text, nowMs);
    }
    // Plain milliseconds contain none of these characters. A negative number such as "-5" also
    // goes to IsoTime, which refuses it for want of a year.
    if (text.find_first_of("-:T") != std::string_view::npos) {
        return IsoTime(text);
    }
    return ReadTimelineT0(text);
}
