/*
 * Answers snapshot queries with JPEG frames. Ask replies at once from a recent image, or requests
 * one and queues the asker; ServeWaiting must then be called repeatedly, since nothing here
 * empties the queue by itself. Both end in Answer, which keeps the built frames by width until an
 * image with another serial arrives. The members have no lock, so calls must not overlap.
 */
#include "net/snapshot_answers.h"

#include <algorithm>
#include <cstdlib>
#include <charconv>

#include "net/command_codes.h"
#include "net/command_frame.h"
#include "net/protocol_limits.h"
#include "util/jpeg_within.h"

std::optional<int> SnapshotWidth(std::string_view payload)
{
    if (payload.empty()) {
        return kSnapshotDefaultWidth;
    }
    // Nine digits at most, so the value fits an int.
    if (payload.size() > 9 || !std::all_of(payload.begin(), payload.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    int asked = 0;
    std::from_chars(payload.data(), payload.data() + payload.size(), asked);
    int nearest = kSnapshotWidths[0];
    for (const int width : kSnapshotWidths) {
        // Strictly nearer, so a tie keeps the smaller width: 48 is 16 away from both 32 and 64 and
        // gives 32.
        if (std::abs(width - asked) < std::abs(nearest - asked)) {
            nearest = width;
        }
    }
    return nearest;
}

SnapshotAnswers::SnapshotAnswers(Send send, Latest latest) : m_send(std::move(send)), m_latest(std::move(latest)) {}

void SnapshotAnswers::Ask(Asker asker)
{
    NoteSnapshotAsked(asker.askedAtMs);
    const std::shared_ptr<const SnapshotImage> image = m_latest();
    // For an image made after askedAtMs the difference wraps to a huge age and fails the test; the
    // query then waits, and ServeWaiting takes that image.
    if (image && asker.askedAtMs - image->madeAtMs < kFreshMs) {
        Answer(asker, *image);
        return;
    }
    if (m_waiting.size() >= kMostWaiting) {
        return;
    }
    RequestSnapshotNow(asker.askedAtMs);
    m_waiting.push_back(std::move(asker));
}

void SnapshotAnswers::ServeWaiting(uint32_t nowMs)
{
    if (m_waiting.empty()) {
        return;
    }
    const std::shared_ptr<const SnapshotImage> image = m_latest();
    std::erase_if(m_waiting, [&](const Asker& asker) {
        // An image made since the query (the clock wraps: compare by difference).
        const bool madeSince = image && image->madeAtMs - asker.askedAtMs < 0x80000000u;
        const bool waitOver = nowMs - asker.askedAtMs >= kWaitForImageMs;
        if (!madeSince && !waitOver) {
            return false;
        }
        // Once the wait is over an older image will do; with none at all the asker leaves the
        // queue unanswered.
        if (image) {
            Answer(asker, *image);
        }
        return true;
    });
}

void SnapshotAnswers::Answer(const Asker& asker, const SnapshotImage& image)
{
    if (image.serial != m_encodedSerial) {
        m_encoded.clear();
        m_encodedSerial = image.serial;
    }
    auto found = m_encoded.find(asker.width);
    if (found == m_encoded.end()) {
        const RgbImage sized = image.image.width == asker.width ? image.image : ResizeToWidth(image.image, asker.width);
        const std::vector<uint8_t> jpeg = EncodeJpegWithin(sized, kMaxPayloadSize);
        std::vector<uint8_t> frame(kMaxFrameSize);
        // An empty JPEG is stored as an empty frame, so the encoding is not tried again for this
        // image and width, and nothing is sent.
        frame.resize(jpeg.empty() ? 0 : BuildFrame(AxoCmd2Server_SnapshotReply, jpeg, frame));
        found = m_encoded.emplace(asker.width, std::move(frame)).first;
    }
    if (!found->second.empty()) {
        m_send(asker, found->second);
    }
}
