#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "net/snapshot_board.h"

inline constexpr int kSnapshotMinWidth = 32;
inline constexpr int kSnapshotMaxWidth = kSnapshotImageWidth; // the images made are this wide
inline constexpr int kSnapshotDefaultWidth = 160;

// The widths a snapshot is made at: a flood of odd widths costs no more
// encodings than these.
inline constexpr int kSnapshotWidths[] = {32, 64, 96, 128, 160, 192, 256, 320};

// The width a snapshot query is answered at: empty is the default, a whole
// number takes the nearest of kSnapshotWidths (the smaller of two as near);
// anything else is no width (the query is not answered). The JPEG's header
// says the size it has.
std::optional<int> SnapshotWidth(std::string_view payload);

// The listener's side of snapshot queries (116). A query is answered at once
// from an image made in the last second; otherwise the GUI thread is asked
// for one and the query waits for it (at most kWaitForImageMs, then the
// latest image there is answers it). Replies are frames of code 117 whose
// payload is a JPEG of at most one frame's payload.
class SnapshotAnswers {
public:
    static constexpr uint32_t kFreshMs = 1000;
    static constexpr uint32_t kWaitForImageMs = 400;
    static constexpr size_t kMostWaiting = 32; // askers beyond it are not answered

    struct Asker {
        std::string address;
        uint16_t port = 0;
        int width = kSnapshotDefaultWidth;
        uint32_t askedAtMs = 0;
    };
    using Send = std::function<void(const Asker& asker, std::span<const uint8_t> frame)>;
    using Latest = std::function<std::shared_ptr<const SnapshotImage>()>;

    explicit SnapshotAnswers(Send send, Latest latest = &LatestSnapshot);

    void Ask(Asker asker);
    // Answers the queries whose image has come or whose wait is over.
    void ServeWaiting(uint32_t nowMs);
    bool Waiting() const { return !m_waiting.empty(); }

private:
    void Answer(const Asker& asker, const SnapshotImage& image);

    Send m_send;
    Latest m_latest;
    std::vector<Asker> m_waiting;
    // The replies made from the latest image, by width: a flood of queries
    // costs one encoding per image and width.
    uint64_t m_encodedSerial = 0;
    std::map<int, std::vector<uint8_t>> m_encoded;
};
