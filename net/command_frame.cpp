/*
 * Checks and builds command frames in memory and keeps no state between calls. ExamineFrame judges
 * the frame at the front of a buffer, and its verdict then lets FramePayload cut out the message.
 * FindStartMarker gives a receiver the place to resume after bad bytes. BuildFrame writes the same
 * layout in the other direction, but takes command codes that ExamineFrame turns down.
 */
#include "net/command_frame.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::size_t kAbsoluteLengthOffset = 3;
constexpr std::size_t kCommandOffset = 5;
constexpr std::size_t kMessageLengthOffset = 7;

// Reads byte by byte, so neither alignment nor the host's byte order matters: 0x00 0x14 gives
// 5120. The caller makes sure that offset + 1 is inside bytes.
uint16_t ReadField(std::span<const uint8_t> bytes, std::size_t offset)
{
    return static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

void WriteField(std::span<uint8_t> bytes, std::size_t offset, std::size_t value)
{
    bytes[offset] = static_cast<uint8_t>(value & 0xFF);
    bytes[offset + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

bool MarkerAt(std::span<const uint8_t> bytes, std::size_t offset, const std::array<uint8_t, kMarkerSize>& marker)
{
    return std::equal(marker.begin(), marker.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
}

// Takes the check by value, so the fields read before the fault stay filled in for the caller's
// log.
FrameCheck Bad(FrameCheck check, FrameFault fault)
{
    check.status = FrameStatus::Bad;
    check.fault = fault;
    return check;
}

} // namespace

FrameCheck ExamineFrame(std::span<const uint8_t> bytes)
{
    FrameCheck check;
    if (bytes.size() < kMinExaminableBytes) {
        return check;
    }

    if (!MarkerAt(bytes, 0, kStartMarker)) {
        std::copy_n(bytes.begin(), kMarkerSize, check.marker.begin());
        return Bad(check, FrameFault::StartMarker);
    }

    check.absoluteLength = ReadField(bytes, kAbsoluteLengthOffset);
    const std::size_t absolute = check.absoluteLength;
    // The lower bound also keeps the subtractions below from wrapping around.
    if (absolute < kMinFrameSize || absolute > kMaxFrameSize) {
        return Bad(check, FrameFault::AbsoluteLength);
    }
    if (absolute > bytes.size()) {
        return check; // the rest of the frame comes later
    }

    // At least 12 bytes are known to be present here, so both fields can be read.
    check.command = ReadField(bytes, kCommandOffset);
    check.messageLength = ReadField(bytes, kMessageLengthOffset);

    if (!MarkerAt(bytes, absolute - kMarkerSize, kEndMarker)) {
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(absolute - kMarkerSize), kMarkerSize,
                    check.marker.begin());
        return Bad(check, FrameFault::EndMarker);
    }
    if (check.messageLength > absolute) {
        return Bad(check, FrameFault::MessageLengthBeyondFrame);
    }
    // With an absolute length of 20, a message length up to 8 passes, 9 to 20 ends here and 21 was
    // caught above.
    if (check.messageLength > absolute - kFrameOverhead) {
        return Bad(check, FrameFault::MessageLengthIntoMarkers);
    }
    if (check.command >= kFirstRejectedCommand) {
        return Bad(check, FrameFault::Command);
    }
    check.status = FrameStatus::Ok;
    return check;
}

std::size_t FindStartMarker(std::span<const uint8_t> bytes)
{
    const auto found = std::search(bytes.begin(), bytes.end(), kStartMarker.begin(), kStartMarker.end());
    return static_cast<std::size_t>(found - bytes.begin());
}

std::span<const uint8_t> FramePayload(std::span<const uint8_t> bytes, const FrameCheck& check)
{
    // Without an Ok verdict messageLength may exceed the bytes present, and subspan does not check
    // its range.
    if (check.status != FrameStatus::Ok) {
        return {};
    }
    return bytes.subspan(kPayloadOffset, check.messageLength);
}

std::size_t BuildFrame(uint16_t command, std::span<const uint8_t> payload, std::span<uint8_t> out)
{
    if (payload.size() > kMaxPayloadSize) {
        return 0;
    }
    const std::size_t size = payload.size() + kFrameOverhead;
    if (out.size() < size) {
        return 0;
    }
    std::copy(kStartMarker.begin(), kStartMarker.end(), out.begin());
    WriteField(out, kAbsoluteLengthOffset, size);
    WriteField(out, kCommandOffset, command);
    WriteField(out, kMessageLengthOffset, payload.size());
    // An empty span may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!payload.empty()) {
        std::memcpy(out.data() + kPayloadOffset, payload.data(), payload.size());
    }
    std::copy(kEndMarker.begin(), kEndMarker.end(), out.begin() + static_cast<std::ptrdiff_t>(size - kMarkerSize));
    return size;
}
