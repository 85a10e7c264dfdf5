#include "net/status_reply.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "net/protocol_limits.h"
#include "util/json_bytes.h"
#include "util/player_release.h"

namespace {

std::string Build(const PlayerStatus& s, const std::string& movie, const std::string& cueMovie, bool truncated)
{
    // Field order as older tools print it; paths as \u00XX per byte that is
    // not printable ASCII (see BytesAsUnicode).
    nlohmann::ordered_json json;
    json["node"] = s.node;
    json["version"] = kPlayerRelease;
    json["state"] = s.state;
    json["movie"] = BytesAsUnicode(movie);
    json["position_ms"] = s.positionMs;
    json["length_ms"] = s.lengthMs;
    json["show_time"] = s.showTime;
    json["cue_ready"] = s.cueReady;
    json["cue_movie"] = BytesAsUnicode(cueMovie);
    json["cue_failed"] = s.cueFailed;
    json["muted"] = s.muted;
    json["volume"] = s.volume;
    json["fullscreen"] = s.fullScreen;
    json["server"] = BytesAsUnicode(s.server);
    json["listening"] = BytesAsUnicode(s.listening);
    json["uptime_s"] = s.uptimeS;
    json["commands"] = s.commands;
    json["faults"] = s.faults;
    json["refused"] = s.refused;
    json["dropped"] = s.dropped;
    json["last_command_ago_ms"] = s.lastCommandAgoMs;
    json["delay_pending_ms"] = s.delayPendingMs;
    json["loop"] = s.loop;
    json["loops"] = s.loops;
    json["follow"] = s.follow;
    json["status_age_ms"] = s.statusAgeMs;
    // One decimal: the level is for eyes and a threshold, not for sums.
    json["sound_level_db"] = s.soundLevelDb ? nlohmann::ordered_json(std::round(*s.soundLevelDb * 10) / 10)
                                            : nlohmann::ordered_json(nullptr);
    json["sound_output"] = BytesAsUnicode(s.soundOutput);
    json["sound_delay_ms"] = s.soundDelayMs;
    json["sound_track"] = s.soundTrack;
    const auto orNull = [](const auto& value) {
        return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
    };
    json["timeline_t0_ms"] = orNull(s.timelineT0Ms);
    json["pass_started_ms"] = orNull(s.passStartedMs);
    json["timeline_error_ms"] =
        orNull(s.timelineErrorMs ? std::optional(std::round(*s.timelineErrorMs * 10) / 10) : std::nullopt);
    json["frame_period_ms"] =
        orNull(s.framePeriodMs ? std::optional(std::round(*s.framePeriodMs * 10) / 10) : std::nullopt);
    json["clock_synchronized"] = s.clockSynchronized;
    json["clock_error_ms"] = std::round(s.clockErrorMs * 10) / 10;
    json["now_ms"] = s.nowMs;
    if (truncated) {
        json["movie_truncated"] = true;
    }
    return json.dump(-1, ' ', true);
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
