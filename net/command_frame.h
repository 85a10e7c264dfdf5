#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "net/protocol_limits.h"

// The command frame, on the wire (16-bit fields little-endian, unaligned):
//   0  'Q' 'Z' 'S'        start marker
//   3  absolute length    whole frame, markers included: M + 12
//   5  command code
//   7  message length     M
//   9  payload            M bytes of 8-bit text, no NUL
//   9+M 'Q' 'Z' 'E'       end marker, the last three bytes of the frame
//
// Pure functions: no socket, clock or log. The receiver owns its buffer and
// decides what to log from the verdict.

inline constexpr std::size_t kMarkerSize = 3;
inline constexpr std::array<uint8_t, kMarkerSize> kStartMarker{'Q', 'Z', 'S'};
inline constexpr std::array<uint8_t, kMarkerSize> kEndMarker{'Q', 'Z', 'E'};

enum class FrameStatus {
    Incomplete, // fewer than 6 bytes, or the frame's absolute length runs past them
    Bad,        // the bytes at the front are no frame; see the fault
    Ok,         // a valid frame of absoluteLength bytes stands at the front
};

// Which validity rule a bad frame breaks, in the order they are checked.
enum class FrameFault {
    None,
    StartMarker,               // first three bytes are not Q Z S
    AbsoluteLength,            // below 12 or above 5120
    EndMarker,                 // last three bytes of the frame are not Q Z E
    MessageLengthBeyondFrame,  // message length above the absolute length
    MessageLengthIntoMarkers,  // message length above absolute length - 12, up to it
    Command,                   // code 168 or above
};

struct FrameCheck {
    FrameStatus status = FrameStatus::Incomplete;
    FrameFault fault = FrameFault::None;
    uint16_t absoluteLength = 0; // read once the start marker is good
    uint16_t command = 0;        // read once the absolute length is in range and present
    uint16_t messageLength = 0;  // read with the command
    // The offending marker for StartMarker and EndMarker faults.
    std::array<uint8_t, kMarkerSize> marker{};
};

// Examines the frame at the front of bytes.
FrameCheck ExamineFrame(std::span<const uint8_t> bytes);

// Offset of the first complete Q Z S in bytes, or bytes.size() when none.
std::size_t FindStartMarker(std::span<const uint8_t> bytes);

// The payload of a frame ExamineFrame found Ok at the front of bytes.
std::span<const uint8_t> FramePayload(std::span<const uint8_t> bytes, const FrameCheck& check);

// Writes a frame with the given command and payload to the front of out and
// returns its size; returns 0 and writes nothing when the payload is above
// 5108 bytes or out cannot hold the frame. Any code is built, so that test
// peers can send the codes a receiver must reject.
std::size_t BuildFrame(uint16_t command, std::span<const uint8_t> payload, std::span<uint8_t> out);
