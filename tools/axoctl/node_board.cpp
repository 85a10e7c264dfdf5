#include "tools/axoctl/node_board.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>
#include <set>

#include "net/snapshot_answers.h"
#include "tools/axoctl/status_table.h"
#include "util/jpeg_within.h"

namespace {

// The reply's fields that are texts; the others are numbers or true/false.
const std::set<std::string> kTextFields = {"version", "state", "movie", "cue_movie", "server", "listening"};

// A whole number that fits 64 bits, the whole text and nothing else (a
// sign, leading zeros, 1e999 and 20 digits are no such number).
std::optional<int64_t> WholeNumber(const std::string& text)
{
    const bool leadingZero = text.size() > 1 && text[text.starts_with('-') ? 1 : 0] == '0';
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || leadingZero || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::string JsonValue(const std::string& key, const std::string& value)
{
    if (kTextFields.count(key) != 0) {
        return JsonText(value);
    }
    if (value == "true" || value == "false") {
        return value;
    }
    const auto number = WholeNumber(value);
    return number ? std::to_string(*number) : "null"; // anything else is not known
}

int64_t Field(const std::map<std::string, std::string>& status, const char* key)
{
    const auto found = status.find(key);
    const auto number = found != status.end() ? WholeNumber(found->second) : std::nullopt;
    return number.value_or(-1);
}

bool Playing(const std::map<std::string, std::string>& status)
{
    const auto found = status.find("state");
    return found != status.end() && found->second == "playing";
}

} // namespace

std::string JsonText(const std::string& text)
{
    std::string out = "\"";
    for (const unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

void NodeBoard::SetHosts(const std::vector<std::string>& hosts)
{
    std::lock_guard lock(m_mutex);
    m_order = hosts;
    std::erase_if(m_nodes, [&](const auto& entry) {
        return std::find(hosts.begin(), hosts.end(), entry.first) == hosts.end();
    });
    for (const std::string& host : hosts) {
        m_nodes[host];
    }
}

std::vector<std::string> NodeBoard::Hosts() const
{
    std::lock_guard lock(m_mutex);
    return m_order;
}

void NodeBoard::NoteStatus(const std::string& host, const std::string& reply, int64_t nowMs)
{
    std::lock_guard lock(m_mutex);
    const auto found = m_nodes.find(host);
    if (found == m_nodes.end()) {
        return;
    }
    Node& node = found->second;
    if (node.firstAskedAtMs < 0) {
        node.firstAskedAtMs = nowMs;
    }
    const auto fields = ReadStatusReply(reply);
    if (!fields) {
        return; // no answer, or not a status reply: as if none came
    }
    node.status = *fields;
    node.answered = true;
    node.answeredAtMs = nowMs;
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
            return; // the tile keeps the last good picture and says so
        }
        node.jpeg = jpeg;
        ++node.snapshotSerial;
        node.pictureChangedAtMs = nowMs;
        node.positionAtPictureChange = Field(node.status, "position_ms");
        node.black = AllDark(picture);
    }
}

bool NodeBoard::Frozen(const Node& node, int64_t nowMs) const
{
    if (!node.answered || node.snapshotSerial == 0 || !Playing(node.status) || node.positionAtPictureChange < 0) {
        return false;
    }
    const int64_t position = Field(node.status, "position_ms");
    return nowMs - node.pictureChangedAtMs >= kFrozenMs &&
           position - node.positionAtPictureChange >= kFrozenAdvanceMs;
}

std::string NodeBoard::Json(int64_t nowMs) const
{
    std::lock_guard lock(m_mutex);
    std::string json = "{\"nodes\":[";
    bool first = true;
    for (const std::string& host : m_order) {
        const Node& node = m_nodes.at(host);
        const int64_t ago = node.answered ? nowMs - node.answeredAtMs : -1;
        const bool noAnswer = !node.answered || ago > kNoAnswerMs;
        // How long it has not answered: since its last answer, or since it was first asked.
        const int64_t silentFor = !noAnswer ? 0 : node.answered ? ago : node.firstAskedAtMs >= 0 ? nowMs - node.firstAskedAtMs : 0;
        json += first ? "{" : ",{";
        first = false;
        json += "\"host\":" + JsonText(host);
        json += ",\"answered\":" + std::string(node.answered ? "true" : "false");
        json += ",\"answered_ms_ago\":" + (node.answered ? std::to_string(ago) : std::string("null"));
        json += ",\"no_answer\":" + std::string(noAnswer ? "true" : "false");
        json += ",\"no_answer_ms\":" + std::to_string(silentFor);
        const int64_t statusAge = Field(node.status, "status_age_ms");
        const bool notResponding = !noAnswer && statusAge >= 0 && statusAge + ago > kNotRespondingMs;
        json += ",\"not_responding\":" + std::string(notResponding ? "true" : "false");
        json += ",\"frozen\":" + std::string(!noAnswer && !notResponding && Frozen(node, nowMs) ? "true" : "false");
        json += ",\"black\":" + std::string(!noAnswer && node.black && Playing(node.status) ? "true" : "false");
        json += ",\"bad_picture\":" + std::string(!noAnswer && node.badPicture ? "true" : "false");
        json += ",\"snapshot_serial\":" + std::to_string(node.snapshotSerial);
        json += ",\"status\":{";
        bool firstField = true;
        for (const auto& [key, value] : node.status) {
            json += (firstField ? "" : ",") + JsonText(key) + ":" + JsonValue(key, value);
            firstField = false;
        }
        json += "}}";
    }
    return json + "]}";
}

bool NodeBoard::Snapshot(const std::string& host, std::string& jpeg) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_nodes.find(host);
    if (found == m_nodes.end() || found->second.jpeg.empty()) {
        return false;
    }
    jpeg = found->second.jpeg;
    return true;
}
