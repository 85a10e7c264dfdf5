/*
 * Keeps the last status and picture of each host and works out from them what a dashboard tile
 * shows, such as no answer, frozen, silent or out of step. SetHosts has to name a host first,
 * because notes for a host off the board are dropped. NoteStatus and NoteSnapshot store values and
 * the times at which a condition began; Json measures those against its own nowMs, so a tile can
 * change although nothing new came in. Every nowMs must therefore come from the same clock. The
 * public methods hold m_mutex for their whole run, while Frozen and StepError take no lock and
 * rely on the caller's.
 */
#include "tools/axoctl/node_board.h"

#include <algorithm>
#include <cmath>

#include "net/snapshot_answers.h"
#include "tools/axoctl/status_fields.h"
#include "util/json_bytes.h"
#include "util/jpeg_within.h"

namespace {

// -1 stands for a field that is missing or not a whole number. Callers test for it by sign, so a
// real -1 cannot be told from an absent field.
int64_t Field(const nlohmann::json& status, const char* key)
{
    return WholeField(status, key).value_or(-1);
}

bool Playing(const nlohmann::json& status)
{
    return TextField(status, "state") == "playing";
}

std::optional<double> NumberField(const nlohmann::json& status, const char* key)
{
    // A node that has not answered yet has a null status, not an object; find then gives end(), so
    // the result is none.
    const auto found = status.find(key);
    if (found == status.end() || !found->is_number()) {
        return std::nullopt;
    }
    const double value = found->get<double>();
    // The bound also keeps the later times-ten rounding and the subtractions far from overflow.
    // NaN, infinity and anything from 1e12 up count as absent.
    return std::isfinite(value) && std::abs(value) < 1e12 ? std::optional(value) : std::nullopt;
}

nlohmann::ordered_json OrNull(std::optional<double> value)
{
    // One decimal is kept: 12.34 becomes 123.4, rounds to 123 and is written as 12.3.
    return value ? nlohmann::ordered_json(std::round(*value * 10) / 10) : nlohmann::ordered_json(nullptr);
}

} // namespace

void NodeBoard::SetHosts(const std::vector<std::string>& hosts)
{
    std::lock_guard lock(m_mutex);
    m_order = hosts;
    // Dropping the hosts no longer listed and adding the new ones below keeps the rule that every
    // name in m_order has an entry in m_nodes. Json looks names up with at(), which would throw if
    // that were broken.
    std::erase_if(m_nodes, [&](const auto& entry) {
        return std::find(hosts.begin(), hosts.end(), entry.first) == hosts.end();
    });
    for (const std::string& host : hosts) {
        // Creates an empty node for a new host and leaves a known one as it is.
        m_nodes[host];
    }
}

std::vector<std::string> NodeBoard::Hosts() const
{
    std::lock_guard lock(m_mutex);
    return m_order;
}

void NodeBoard::NoteStatus(const std::string& host, const std::string& reply, int64_t nowMs,
                           std::optional<double> askedAtWallMs)
{
    std::lock_guard lock(m_mutex);
    const auto found = m_nodes.find(host);
    // A reply can still arrive for a host that SetHosts has taken off since it was asked.
    if (found == m_nodes.end()) {
        return;
    }
    Node& node = found->second;
    // Set before the reply is read, so that an empty reply starts the count of no_answer_ms too.
    if (node.firstAskedAtMs < 0) {
        node.firstAskedAtMs = nowMs;
    }
    auto fields = ReadStatusReply(reply);
    if (!fields) {
        return; // no answer, or not a status reply: as if none came
    }
    node.status = std::move(*fields);
    node.answered = true;
    node.answeredAtMs = nowMs;
    const auto nodeNow = WholeField(node.status, "now_ms");
    // Cleared first, so a reply without now_ms, or without a midpoint, leaves the offset unknown
    // instead of keeping that of an earlier reply.
    node.clockOffsetMs.reset();
    if (nodeNow && askedAtWallMs) {
        // Positive when the node's clock is ahead: now_ms 1000050 against a midpoint of 1000020.5
        // gives 29.5.
        node.clockOffsetMs = static_cast<double>(*nodeNow) - *askedAtWallMs;
    }
    const auto level = node.status.find("sound_level_db");
    const bool quiet = level == node.status.end() || !level->is_number() || level->get<double>() < kSilentBelowDb;
    // Missing fields lean differently: without sound_track or muted the node need not sound, but a
    // missing volume reads as -1, which is not 0 and so counts as turned up.
    const bool shouldSound = Playing(node.status) && FlagField(node.status, "sound_track").value_or(false) &&
                             !FlagField(node.status, "muted").value_or(true) && Field(node.status, "volume") != 0;
    if (!shouldSound || !quiet) {
        // Only the first quiet reply sets the time; later ones leave it, so the silence adds up
        // until a reply with sound, or one that need not sound, resets it.
        node.quietSinceMs = -1;
    } else if (node.quietSinceMs < 0) {
        node.quietSinceMs = nowMs;
    }
    if (Playing(node.status) && node.snapshotSerial > 0 && node.positionAtPictureChange < 0) {
        // The picture came while it did not play: the watch for a frozen
        // picture starts with the playing.
        node.positionAtPictureChange = Field(node.status, "position_ms");
        node.pictureChangedAtMs = nowMs;
    }
}

void NodeBoard::NoteSnapshot(const std::string& host, const std::string& jpeg, int64_t nowMs)
{
    std::lock_guard lock(m_mutex);
    const auto found = m_nodes.find(host);
    if (found == m_nodes.end() || jpeg.empty()) {
        return;
    }
    Node& node = found->second;
    // The node encodes the same picture to the same bytes: other bytes, another picture.
    if (jpeg != node.jpeg) {
        // Checked before it is kept or decoded in full: the dark test needs
        // only an eighth of its size.
        const RgbImage picture = DecodeJpegWithin(std::vector<uint8_t>(jpeg.begin(), jpeg.end()), kSnapshotMaxWidth,
                                                  2 * kSnapshotMaxWidth, 8);
        node.badPicture = !picture.Valid();
        if (node.badPicture) {
            // Leaving here keeps the serial, the change time and the position as they were, so an
            // unusable picture does not restart the watch for a frozen one.
            return; // the tile keeps the last good picture and says so
        }
        node.jpeg = jpeg;
        ++node.snapshotSerial;
        node.pictureChangedAtMs = nowMs;
        // Position and time are taken together as the starting point for Frozen. The position is
        // that of the last status, and -1 if it gave none, in which case NoteStatus sets both anew
        // once the node plays.
        node.positionAtPictureChange = Field(node.status, "position_ms");
        node.black = AllDark(picture);
    }
}

std::optional<double> NodeBoard::StepError(const Node& node)
{
    const auto error = NumberField(node.status, "timeline_error_ms");
    if (!error || !node.clockOffsetMs || !WholeField(node.status, "timeline_t0_ms")) {
        return std::nullopt;
    }
    // The node placed its pass by its own clock: a clock ahead puts the
    // pass early on the dashboard's.
    return *error - *node.clockOffsetMs;
}

bool NodeBoard::Frozen(const Node& node, int64_t nowMs) const
{
    if (!node.answered || node.snapshotSerial == 0 || !Playing(node.status) || node.positionAtPictureChange < 0) {
        return false;
    }
    const int64_t position = Field(node.status, "position_ms");
    // Both must hold: a picture from 10000 at position 5000 is frozen at 13000 if the position has
    // reached 7000. A stalled position does not count, nor does one that jumped back, as the
    // difference is then negative.
    return nowMs - node.pictureChangedAtMs >= kFrozenMs &&
           position - node.positionAtPictureChange >= kFrozenAdvanceMs;
}

std::string NodeBoard::Json(int64_t nowMs) const
{
    std::lock_guard lock(m_mutex);
    nlohmann::ordered_json nodes = nlohmann::ordered_json::array();
    for (const std::string& host : m_order) {
        const Node& node = m_nodes.at(host);
        const int64_t ago = node.answered ? nowMs - node.answeredAtMs : -1;
        const bool noAnswer = !node.answered || ago > kNoAnswerMs;
        // How long it has not answered: since its last answer, or since it was first asked.
        const int64_t silentFor = !noAnswer ? 0 : node.answered ? ago : node.firstAskedAtMs >= 0 ? nowMs - node.firstAskedAtMs : 0;
        const int64_t statusAge = Field(node.status, "status_age_ms");
        // The status was already statusAge old when it was sent and has aged by ago since: 1500 +
        // 600 = 2100 is over the 2000 limit. A status without the field gives -1 and no verdict.
        const bool notResponding = !noAnswer && statusAge >= 0 && statusAge + ago > kNotRespondingMs;
        nlohmann::ordered_json tile;
        tile["host"] = BytesAsUnicode(host);
        tile["answered"] = node.answered;
        tile["answered_ms_ago"] = node.answered ? nlohmann::ordered_json(ago) : nlohmann::ordered_json(nullptr);
        tile["no_answer"] = noAnswer;
        tile["no_answer_ms"] = silentFor;
        tile["not_responding"] = notResponding;
        // A node that hangs repeats old values, so the tile says not_responding and leaves out
        // frozen and silent, which would rest on them.
        tile["frozen"] = !noAnswer && !notResponding && Frozen(node, nowMs);
        tile["black"] = !noAnswer && node.black && Playing(node.status);
        tile["bad_picture"] = !noAnswer && node.badPicture;
        tile["silent"] = !noAnswer && !notResponding && node.quietSinceMs >= 0 && nowMs - node.quietSinceMs >= kSilentMs;
        tile["snapshot_serial"] = node.snapshotSerial;
        // A node that does not say whether its clock is synchronized counts as synchronized.
        const bool unsynchronized = !FlagField(node.status, "clock_synchronized").value_or(true);
        tile["clock_off_ms"] = noAnswer ? nlohmann::ordered_json(nullptr) : OrNull(node.clockOffsetMs);
        tile["clock_off"] = !noAnswer && node.clockOffsetMs &&
                            (unsynchronized || std::abs(*node.clockOffsetMs) > kClockOffMs);
        const auto step = noAnswer ? std::nullopt : StepError(node);
        const double period = NumberField(node.status, "frame_period_ms").value_or(kStepFallbackMs);
        tile["step_error_ms"] = OrNull(step);
        tile["out_of_step"] = step && std::abs(*step) > period;
        // Written anew from what was read, never the node's text as it came.
        tile["status"] = CheckedStatus(node.status);
        nodes.push_back(std::move(tile));
    }
    // The timelines: each T0's nodes (those answering), and how far apart
    // their passes' starts are.
    std::map<int64_t, std::vector<std::pair<std::string, std::optional<double>>>> groups;
    for (const std::string& host : m_order) {
        const Node& node = m_nodes.at(host);
        const auto t0 = WholeField(node.status, "timeline_t0_ms");
        // The same limit as noAnswer above, so a node shown as not answering is in no timeline.
        if (node.answered && nowMs - node.answeredAtMs <= kNoAnswerMs && t0) {
            groups[*t0].emplace_back(host, StepError(node));
        }
    }
    nlohmann::ordered_json timelines = nlohmann::ordered_json::array();
    for (const auto& [t0, members] : groups) {
        nlohmann::ordered_json group;
        group["t0_ms"] = t0;
        group["hosts"] = nlohmann::ordered_json::array();
        std::optional<double> least, most;
        for (const auto& [host, step] : members) {
            group["hosts"].push_back(BytesAsUnicode(host));
            if (step) {
                // Both are set by the first known step, so most has a value whenever least does.
                // Steps of -18 and 7 give a spread of 25, a single one gives 0; hosts without a
                // step are listed but not measured.
                least = least ? std::min(*least, *step) : *step;
                most = most ? std::max(*most, *step) : *step;
            }
        }
        group["spread_ms"] = least ? OrNull(*most - *least) : nlohmann::ordered_json(nullptr);
        timelines.push_back(std::move(group));
    }
    nlohmann::ordered_json page;
    page["nodes"] = std::move(nodes);
    page["timelines"] = std::move(timelines);
    // Output is one line of pure ASCII. With the replace handler, invalid UTF-8 becomes a
    // replacement character, where the default handler would throw.
    return page.dump(-1, ' ', true, nlohmann::ordered_json::error_handler_t::replace);
}

bool NodeBoard::Snapshot(const std::string& host, std::string& jpeg) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_nodes.find(host);
    if (found == m_nodes.end() || found->second.jpeg.empty()) {
        return false;
    }
    // Copied under the lock, so a picture noted later does not change what the caller holds.
    jpeg = found->second.jpeg;
    return true;
}
