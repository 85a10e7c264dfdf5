#include "tools/axoctl/status_table.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace {

class Reader {
public:
    explicit Reader(const std::string& text) : m_text(text) {}

    bool Take(char c)
    {
        if (m_at < m_text.size() && m_text[m_at] == c) {
            ++m_at;
            return true;
        }
        return false;
    }
    bool AtEnd() const { return m_at == m_text.size(); }

    std::optional<std::string> String()
    {
        if (!Take('"')) {
            return std::nullopt;
        }
        std::string out;
        while (m_at < m_text.size()) {
            const char c = m_text[m_at++];
            if (c == '"') {
                return out;
            }
            if (c != '\\') {
                out += c;
                continue;
            }
            if (m_at >= m_text.size()) {
                return std::nullopt;
            }
            const char e = m_text[m_at++];
            if (e == 'u') {
                if (m_at + 4 > m_text.size()) {
                    return std::nullopt;
                }
                const std::string hex = m_text.substr(m_at, 4);
                m_at += 4;
                char* end = nullptr;
                const long code = std::strtol(hex.c_str(), &end, 16);
                if (end != hex.c_str() + 4 || code > 0xFF) {
                    return std::nullopt; // the player escapes single bytes only
                }
                out += static_cast<char>(code);
            } else if (e == 'n') {
                out += '\n';
            } else if (e == 't') {
                out += '\t';
            } else {
                out += e;
            }
        }
        return std::nullopt;
    }

    std::optional<std::string> Value()
    {
        if (m_at < m_text.size() && m_text[m_at] == '"') {
            return String();
        }
        const size_t start = m_at;
        while (m_at < m_text.size() && (std::isalnum(static_cast<unsigned char>(m_text[m_at])) || m_text[m_at] == '-')) {
            ++m_at;
        }
        if (m_at == start) {
            return std::nullopt;
        }
        return m_text.substr(start, m_at - start);
    }

private:
    const std::string& m_text;
    size_t m_at = 0;
};

std::string Field(const std::map<std::string, std::string>& reply, const char* name)
{
    const auto found = reply.find(name);
    return found != reply.end() ? found->second : "?";
}

std::string BaseName(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Seconds(const std::string& milliseconds)
{
    const long long value = std::atoll(milliseconds.c_str());
    if (milliseconds.empty() || value < 0) {
        return "-";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld", value / 60000, value / 1000 % 60);
    return text;
}

std::string YesNo(const std::string& flag)
{
    return flag == "true" ? "yes" : "no";
}

} // namespace

std::optional<std::map<std::string, std::string>> ReadStatusReply(const std::string& json)
{
    Reader reader(json);
    std::map<std::string, std::string> fields;
    if (!reader.Take('{')) {
        return std::nullopt;
    }
    if (!reader.Take('}')) {
        do {
            const auto name = reader.String();
            if (!name || !reader.Take(':')) {
                return std::nullopt;
            }
            const auto value = reader.Value();
            if (!value) {
                return std::nullopt;
            }
            fields[*name] = *value;
        } while (reader.Take(','));
        if (!reader.Take('}')) {
            return std::nullopt;
        }
    }
    if (!reader.AtEnd()) {
        return std::nullopt;
    }
    return fields;
}

std::string StatusTableHeading()
{
    char line[256];
    std::snprintf(line, sizeof line, "%-16s %4s %-8s %-24s %-11s %-9s %-5s %-4s %-4s %-8s %8s %6s %7s %7s\n", "HOST",
                  "NODE", "STATE", "MOVIE", "POS/LEN", "CUE", "MUTED", "VOL", "FULL", "UPTIME", "COMMANDS", "FAULTS",
                  "REFUSED", "AGE_MS");
    return line;
}

std::string StatusTableRow(const std::string& host, const std::map<std::string, std::string>& reply)
{
    const std::string movie = BaseName(Field(reply, "movie"));
    const std::string position = Seconds(Field(reply, "position_ms")) + "/" + Seconds(Field(reply, "length_ms"));
    const std::string cue = Field(reply, "show_time") + (Field(reply, "cue_ready") == "true"    ? " ready"
                                                         : Field(reply, "cue_failed") == "true" ? " failed"
                                                                                                 : "");
    const long long uptime = std::atoll(Field(reply, "uptime_s").c_str());
    char uptimeText[32];
    std::snprintf(uptimeText, sizeof uptimeText, "%lld:%02lld:%02lld", uptime / 3600, uptime / 60 % 60, uptime % 60);
    char line[512];
    std::snprintf(line, sizeof line, "%-16s %4s %-8s %-24.24s %-11s %-9s %-5s %-4s %-4s %-8s %8s %6s %7s %7s\n",
                  host.c_str(), Field(reply, "node").c_str(), Field(reply, "state").c_str(),
                  movie.empty() ? "-" : movie.c_str(), position.c_str(), cue.c_str(), YesNo(Field(reply, "muted")).c_str(),
                  Field(reply, "volume").c_str(), YesNo(Field(reply, "fullscreen")).c_str(), uptimeText,
                  Field(reply, "commands").c_str(), Field(reply, "faults").c_str(), Field(reply, "refused").c_str(),
                  Field(reply, "status_age_ms").c_str());
    return line;
}

std::string StatusTableNoAnswer(const std::string& host)
{
    char line[256];
    std::snprintf(line, sizeof line, "%-16s no answer\n", host.c_str());
    return line;
}
