#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// What the dashboard knows of each node: its last status reply and picture,
// when they came, and what it makes of them. The poller writes, the web
// server reads; every call takes the board's lock. Times are milliseconds
// of a monotonic clock.
class NodeBoard {
public:
    static constexpr int64_t kNoAnswerMs = 1200;    // a node whose last answer is older: "no answer"
    static constexpr int64_t kFrozenMs = 3000;      // a picture unchanged this long while playing: frozen
    static constexpr int64_t kFrozenAdvanceMs = 2000; // ... while the position moved on at least this much
    // A node that answers from a status its GUI thread published longer ago
    // than this: its GUI thread hangs ("not responding").
    static constexpr int64_t kNotRespondingMs = 2000;
    // A movie with a soundtrack that plays, neither muted nor at volume 0,
    // and sounds under this level (or not at all) this long: "silent".
    static constexpr int64_t kSilentMs = 3000;
    static constexpr double kSilentBelowDb = -60;
    // A node's clock further than this from the dashboard's (after half the
    // round trip), or one its kernel calls unsynchronised: "clock off".
    static constexpr double kClockOffMs = 20;
    // A node on a timeline whose pass started further than a frame period
    // from its place (on the dashboard's clock): "out of step". The period
    // when the node does not say it.
    static constexpr double kStepFallbackMs = 40;

    // The hosts shown, in order; those already known keep what they had.
    void SetHosts(const std::vector<std::string>& hosts);
    std::vector<std::string> Hosts() const;

    // A status reply (the 113 payload) or a picture (the 117 JPEG) from host.
    // askedAtWallMs: the dashboard's wall clock (UTC ms) half-way between
    // the query and the reply, to tell how far the node's clock is off.
    void NoteStatus(const std::string& host, const std::string& reply, int64_t nowMs,
                    std::optional<double> askedAtWallMs = std::nullopt);
    void NoteSnapshot(const std::string& host, const std::string& jpeg, int64_t nowMs);

    // GET /api/nodes: {"nodes":[{"host":..., "answered":..., "answered_ms_ago":...,
    // "no_answer_ms":..., "not_responding":..., "frozen":..., "black":..., "bad_picture":..., "silent":...,
    // "snapshot_serial":..., "clock_off_ms":..., "clock_off":..., "step_error_ms":..., "out_of_step":...,
    // "status":{...}}], "timelines":[{"t0_ms":..., "hosts":[...], "spread_ms":...}]}.
    // Nodes on the same timeline are grouped; the spread is that of their
    // passes' starts, each against its place, on the dashboard's clock. The status is written anew from the fields read (never
    // the node's text as it came), so a node cannot break the JSON or the page:
    // a number field holds a whole number in 64 bits, written as such, or null
    // (see CheckedStatus).
    std::string Json(int64_t nowMs) const;

    // The last picture of host; false for a host not on the board or without one.
    bool Snapshot(const std::string& host, std::string& jpeg) const;

private:
    struct Node {
        nlohmann::json status; // the last reply, as read
        bool answered = false;
        int64_t answeredAtMs = 0;
        int64_t firstAskedAtMs = -1; // since when the board waits for it
        std::string jpeg;
        uint64_t snapshotSerial = 0; // one more each time the picture changes
        int64_t pictureChangedAtMs = 0;
        int64_t positionAtPictureChange = -1;
        bool black = false;
        bool badPicture = false; // the last one claimed more than a snapshot can be, or was no JPEG
        int64_t quietSinceMs = -1; // since when it should sound and does not; -1 while it sounds or need not
        std::optional<double> clockOffsetMs; // its clock less the dashboard's, from its last reply
    };
    // Its last pass's start less its place on its timeline, on the
    // dashboard's clock; none off a timeline or with its clock unknown.
    static std::optional<double> StepError(const Node& node);
    bool Frozen(const Node& node, int64_t nowMs) const;

    mutable std::mutex m_mutex;
    std::vector<std::string> m_order;
    std::map<std::string, Node> m_nodes;
};

