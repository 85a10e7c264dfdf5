#include "tools/axoctl/status_table.h"

#include <algorithm>
#include <cstdio>

#include "tools/axoctl/status_fields.h"

namespace {

std::string Text(const nlohmann::json& reply, const char* name)
{
    return TextField(reply, name).value_or("?");
}

std::string Number(const nlohmann::json& reply, const char* name)
{
    const auto number = WholeField(reply, name);
    return number ? std::to_string(*number) : "?";
}

std::string BaseName(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Seconds(const std::optional<int64_t>& milliseconds)
{
    if (!milliseconds || *milliseconds < 0) {
        return "-";
    }
    char text[48];
    std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(*milliseconds / 60000),
                  static_cast<long long>(*milliseconds / 1000 % 60));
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
    char line[256];
    std::snprintf(line, sizeof line,
                  "%-16s %4s %-8s %-24s %-11s %-9s %-5s %-4s %-4s %-8s %8s %6s %7s %7s %6s %-8s %5s %-11s\n", "HOST",
                  "NODE", "STATE", "MOVIE", "POS/LEN", "CUE", "MUTED", "VOL", "FULL", "UPTIME", "COMMANDS", "FAULTS",
                  "REFUSED", "AGE_MS", "LEVEL", "SOUND", "DELAY", "CLOCK");
    return line;
}

std::string StatusTableRow(const std::string& host, const nlohmann::json& reply)
{
    const std::string movie = BaseName(Text(reply, "movie"));
    const std::string position =
        Seconds(WholeField(reply, "position_ms")) + "/" + Seconds(WholeField(reply, "length_ms"));
    const std::string cue = Number(reply, "show_time") + (FlagField(reply, "cue_ready").value_or(false)    ? " ready"
                                                          : FlagField(reply, "cue_failed").value_or(false) ? " failed"
                                                                                                            : "");
    const auto uptime = WholeField(reply, "uptime_s");
    char uptimeText[64] = "?";
    if (uptime && *uptime >= 0) {
        std::snprintf(uptimeText, sizeof uptimeText, "%lld:%02lld:%02lld", static_cast<long long>(*uptime / 3600),
                      static_cast<long long>(*uptime / 60 % 60), static_cast<long long>(*uptime % 60));
    }
    // The sound's peak of the last second in dBFS; "-" while nothing sounds.
    std::string level = "-";
    if (const auto found = reply.find("sound_level_db"); found != reply.end() && found->is_number()) {
        char text[32];
        std::snprintf(text, sizeof text, "%.1f", std::clamp(found->get<double>(), -999.0, 999.0));
        level = text;
    }
    // The node's clock as its kernel sees it: synchronised, with the
    // estimated error in ms, or not.
    std::string clock = "?";
    if (const auto synchronized = FlagField(reply, "clock_synchronized")) {
        clock = *synchronized ? "sync" : "UNSYNC";
        if (const auto error = reply.find("clock_error_ms"); *synchronized && error != reply.end() && error->is_number()) {
            char text[32];
            std::snprintf(text, sizeof text, " %.1f", std::clamp(error->get<double>(), 0.0, 99999.0));
            clock += text;
        }
    }
    char line[640];
    std::snprintf(line, sizeof line,
                  "%-16s %4s %-8s %-24.24s %-11s %-9s %-5s %-4s %-4s %-8s %8s %6s %7s %7s %6s %-8.8s %5s %-11s\n",
                  host.c_str(), Number(reply, "node").c_str(), Text(reply, "state").c_str(),
                  movie.empty() ? "-" : movie.c_str(), position.c_str(), cue.c_str(), YesNo(reply, "muted").c_str(),
                  Number(reply, "volume").c_str(), YesNo(reply, "fullscreen").c_str(), uptimeText,
                  Number(reply, "commands").c_str(), Number(reply, "faults").c_str(), Number(reply, "refused").c_str(),
                  Number(reply, "status_age_ms").c_str(), level.c_str(), Text(reply, "sound_output").c_str(),
                  Number(reply, "sound_delay_ms").c_str(), clock.c_str());
    return line;
}

std::string StatusTableNoAnswer(const std::string& host)
{
    char line[256];
    std::snprintf(line, sizeof line, "%-16s no answer\n", host.c_str());
    return line;
}
