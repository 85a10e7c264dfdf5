#include "net/status_reply.h"

#include <cstdio>

#include "net/protocol_limits.h"
#include "util/player_release.h"

namespace {

// A JSON string of the bytes, quotes included, ASCII only.
std::string Quoted(const std::string& bytes)
{
    std::string out = "\"";
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '"' || byte == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte >= 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string Number(int64_t value)
{
    return std::to_string(value);
}

std::string Flag(bool value)
{
    return value ? "true" : "false";
}

std::string Build(const PlayerStatus& s, const std::string& movie, const std::string& cueMovie, bool truncated)
{
    std::string json = "{";
    json += "\"node\":" + Number(s.node);
    json += ",\"version\":" + Quoted(kPlayerRelease);
    json += ",\"state\":" + Quoted(s.state);
    json += ",\"movie\":" + Quoted(movie);
    json += ",\"position_ms\":" + Number(s.positionMs);
    json += ",\"length_ms\":" + Number(s.lengthMs);
    json += ",\"show_time\":" + Number(s.showTime);
    json += ",\"cue_ready\":" + Flag(s.cueReady);
    json += ",\"cue_movie\":" + Quoted(cueMovie);
    json += ",\"cue_failed\":" + Flag(s.cueFailed);
    json += ",\"muted\":" + Flag(s.muted);
    json += ",\"volume\":" + Number(s.volume);
    json += ",\"fullscreen\":" + Flag(s.fullScreen);
    json += ",\"server\":" + Quoted(s.server);
    json += ",\"listening\":" + Quoted(s.listening);
    json += ",\"uptime_s\":" + Number(static_cast<int64_t>(s.uptimeS));
    json += ",\"commands\":" + Number(static_cast<int64_t>(s.commands));
    json += ",\"faults\":" + Number(static_cast<int64_t>(s.faults));
    json += ",\"refused\":" + Number(static_cast<int64_t>(s.refused));
    json += ",\"dropped\":" + Number(static_cast<int64_t>(s.dropped));
    json += ",\"last_command_ago_ms\":" + Number(s.lastCommandAgoMs);
    json += ",\"delay_pending_ms\":" + Number(s.delayPendingMs);
    json += ",\"loop\":" + Flag(s.loop);
    json += ",\"loops\":" + Number(static_cast<int64_t>(s.loops));
    json += ",\"follow\":" + Flag(s.follow);
    json += ",\"status_age_ms\":" + Number(s.statusAgeMs);
    if (truncated) {
        json += ",\"movie_truncated\":true";
    }
    return json + "}";
}

// The path cut to at most keep bytes of its end (the file name matters most).
std::string Tail(const std::string& path, size_t keep)
{
    return path.size() <= keep ? path : path.substr(path.size() - keep);
}

} // namespace

std::string BuildStatusReply(const PlayerStatus& status)
{
    std::string reply = Build(status, status.movie, status.cueMovie, false);
    if (reply.size() <= kMaxPayloadSize) {
        return reply;
    }
    // Shorten both paths until it fits; an escaped byte takes up to six, so
    // halve what is kept until it does. The other fields are small.
    size_t keep = std::max(status.movie.size(), status.cueMovie.size());
    while (keep > 0) {
        keep /= 2;
        reply = Build(status, Tail(status.movie, keep), Tail(status.cueMovie, keep), true);
        if (reply.size() <= kMaxPayloadSize) {
            // Grow back in steps while it still fits, for as much of the paths as possible.
            size_t step = keep / 2;
            while (step > 0) {
                const std::string longer =
                    Build(status, Tail(status.movie, keep + step), Tail(status.cueMovie, keep + step), true);
                if (longer.size() <= kMaxPayloadSize) {
                    reply = longer;
                    keep += step;
                } else {
                    step /= 2;
                }
            }
            return reply;
        }
    }
    return Build(status, "", "", true);
}
