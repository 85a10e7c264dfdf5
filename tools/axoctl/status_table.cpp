/*
 * Formats status replies as fixed-width text lines for a terminal. The small helpers turn one
 * field each into text and put a mark in place of a value that is missing or of the wrong kind;
 * StatusTableRow gathers their results and prints them with one format. The heading and the row
 * hold their widths in separate format strings, so a column added or resized in one must be
 * changed in the other as well.
 */
#include "tools/axoctl/status_table.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "tools/axoctl/status_fields.h"

namespace {

std::string Text(const nlohmann::json& reply, const char* name)
{
    // Only a missing field or one of another kind gives "?"; an empty text stays empty.
    return TextField(reply, name).value_or("?");
}

std::string Number(const nlohmann::json& reply, const char* name)
{
    const auto number = WholeField(reply, name);
    return number ? std::to_string(*number) : "?";
}

std::string BaseName(const std::string& path)
{
    // A path that ends in a slash gives an empty name, which the row then shows as "-".
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Seconds(const std::optional<int64_t>& milliseconds)
{
    // 125000 ms gives "2:05". Minutes are not carried into hours, so 3600000 ms gives "60:00".
    if (!milliseconds || *milliseconds < 0) {
        return "-";
    }
    char text[48];
    std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(*milliseconds / 60000),
                  static_cast<long long>(*milliseconds / 1000 % 60));
    return text;
}

// UTC ms since 1970 as "2026-01-01T00:00:00.000Z" (withDate) or
// "20:15:02.347"; "-" for none.
std::string UtcTime(std::optional<int64_t> ms, bool withDate)
{
    // Negative times are refused too, as their remainder by 1000 would print with a minus sign;
    // the upper limit keeps the year at four digits, which the date buffer has room for.
    if (!ms || *ms < 0 || *ms > 253'402'300'799'999) { // up to the year 9999
        return "-";
    }
    // gmtime_r knows whole seconds only, so the milliseconds are added by hand: 72902347 splits
    // into 72902 s, which is 20:15:02, and .347.
    const time_t seconds = static_cast<time_t>(*ms / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[48];
    char clock[16];
    std::strftime(clock, sizeof clock, "%H:%M:%S", &utc);
    if (withDate) {
        char date[16];
        std::strftime(date, sizeof date, "%Y-%m-%d", &utc);
        std::snprintf(text, sizeof text, "%sT%s.%03dZ", date, clock, static_cast<int>(*ms % 1000));
    } else {
        std::snprintf(text, sizeof text, "%s.%03d", clock, static_cast<int>(*ms % 1000));
    }
    return text;
}

std::string YesNo(const nlohmann::json& reply, const char* name)
{
    const auto flag = FlagField(reply, name);
    return !flag ? "?" : *flag ? "yes" : "no";
}

} // namespace

std::string StatusTableHeading()
{
    // The 21 columns take 194 characters, and with 20 spaces and the line feed 215, which fits the
    // buffer.
    char line[320];
    std::snprintf(line, sizeof line,
                  "%-16s %4s %-8s %-24s %-11s %-9s %-5s %-4s %-4s %-8s %8s %6s %7s %7s %6s %-8s %5s %-11s %-24s %-12s "
                  "%7s\n",
                  "HOST", "NODE", "STATE", "MOVIE", "POS/LEN", "CUE", "MUTED", "VOL", "FULL", "UPTIME", "COMMANDS",
                  "FAULTS", "REFUSED", "AGE_MS", "LEVEL", "SOUND", "DELAY", "CLOCK", "TIMELINE", "PASS_AT", "OFF_MS");
    return line;
}

std::string StatusTableRow(const std::string& host, const nlohmann::json& reply)
{
    // An unknown movie shows as "?", while an empty text, from a node that names none, shows as
    // "-" further down.
    const std::string movie = BaseName(Text(reply, "movie"));
    const std::string position =
        Seconds(WholeField(reply, "position_ms")) + "/" + Seconds(WholeField(reply, "length_ms"));
    // A show_time of 7 with cue_ready true gives "7 ready"; ready wins when both flags are set,
    // and a flag that is missing counts as false. The parentheses are needed because + binds
    // tighter than ?:.
    const std::string cue = Number(reply, "show_time") + (FlagField(reply, "cue_ready").value_or(false)    ? " ready"
                                                          : FlagField(reply, "cue_failed").value_or(false) ? " failed"
                                                                                                            : "");
    const auto uptime = WholeField(reply, "uptime_s");
    char uptimeText[64] = "?";
    if (uptime && *uptime >= 0) {
        // 93784 s gives "26:03:04": hours run on past 24, there is no column for days.
        std::snprintf(uptimeText, sizeof uptimeText, "%lld:%02lld:%02lld", static_cast<long long>(*uptime / 3600),
                      static_cast<long long>(*uptime / 60 % 60), static_cast<long long>(*uptime % 60));
    }
    // The sound's peak of the last second in dBFS; "-" while nothing sounds.
    std::string level = "-";
    if (const auto found = reply.find("sound_level_db"); found != reply.end() && found->is_number()) {
        char text[32];
        // The clamp bounds the length of the text, since %.1f would write a value like 1e300 with
        // all its digits; -999.0 just fills the column's six characters.
        std::snprintf(text, sizeof text, "%.1f", std::clamp(found->get<double>(), -999.0, 999.0));
        level = text;
    }
    // The node's clock as its kernel sees it: synchronised, with the
    // estimated error in ms, or not.
    std::string clock = "?";
    if (const auto synchronized = FlagField(reply, "clock_synchronized")) {
        clock = *synchronized ? "sync" : "UNSYNC";
        // The error is added only to a synchronised clock, as in "sync 0.8". Without the flag the
        // column stays "?", even if an error was sent.
        if (const auto error = reply.find("clock_error_ms"); *synchronized && error != reply.end() && error->is_number()) {
            char text[32];
            std::snprintf(text, sizeof text, " %.1f", std::clamp(error->get<double>(), 0.0, 99999.0));
            clock += text;
        }
    }
    // The timeline: its start, when the pass on air began (UTC), and how far
    // that was from its place on the timeline.
    const std::string t0 = UtcTime(WholeField(reply, "timeline_t0_ms"), true);
    const std::string passAt = UtcTime(WholeField(reply, "pass_started_ms"), false);
    std::string off = "-";
    if (const auto found = reply.find("timeline_error_ms"); found != reply.end() && found->is_number()) {
        char text[32];
        // The plus sign is printed as well, so 12.5 shows as "+12.5" and cannot be taken for a
        // bare amount.
        std::snprintf(text, sizeof text, "%+.1f", std::clamp(found->get<double>(), -99999.0, 99999.0));
        off = text;
    }
    char line[768];
    // A width alone only pads; the precisions .24 and .8 also cut, so a long movie or sound output
    // name does not push the later columns aside. The temporary strings behind the c_str() calls
    // live until this statement ends.
    std::snprintf(line, sizeof line,
                  "%-16s %4s %-8s %-24.24s %-11s %-9s %-5s %-4s %-4s %-8s %8s %6s %7s %7s %6s %-8.8s %5s %-11s %-24s "
                  "%-12s %7s\n",
                  host.c_str(), Number(reply, "node").c_str(), Text(reply, "state").c_str(),
                  movie.empty() ? "-" : movie.c_str(), position.c_str(), cue.c_str(), YesNo(reply, "muted").c_str(),
                  Number(reply, "volume").c_str(), YesNo(reply, "fullscreen").c_str(), uptimeText,
                  Number(reply, "commands").c_str(), Number(reply, "faults").c_str(), Number(reply, "refused").c_str(),
                  Number(reply, "status_age_ms").c_str(), level.c_str(), Text(reply, "sound_output").c_str(),
                  Number(reply, "sound_delay_ms").c_str(), clock.c_str(), t0.c_str(), passAt.c_str(), off.c_str());
    return line;
}

std::string StatusTableNoAnswer(const std::string& host)
{
    // The host is padded to 16 characters as in the rows, so the names line up.
    char line[256];
    std::snprintf(line, sizeof line, "%-16s no answer\n", host.c_str());
    return line;
}
