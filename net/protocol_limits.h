#pragma once
#include <cstddef>
#include <cstdint>

// Limits and ports of the command datagram protocol, in one place.

inline constexpr std::size_t kFrameOverhead = 12;   // QZS, three 16-bit fields, QZE
inline constexpr std::size_t kPayloadOffset = 9;    // payload starts after QZS and the three fields
inline constexpr std::size_t kMinFrameSize = 12;    // empty payload
inline constexpr std::size_t kMaxFrameSize = 5120;  // also the largest datagram
inline constexpr std::size_t kMaxPayloadSize = kMaxFrameSize - kFrameOverhead; // 5108
inline constexpr std::size_t kMinExaminableBytes = 6; // a receiver looks at the front once it holds this many

inline constexpr uint16_t kFirstRejectedCommand = 168; // codes 0..167 pass the framing layer

inline constexpr std::size_t kRawBufferSize = 51200;  // a receiver's reassembly buffer
inline constexpr std::size_t kRawBufferLimit = 51198; // what an overflowing datagram is cut to fill

inline constexpr uint16_t kCommandPort = 4311;         // the player hears 104..111 here
inline constexpr uint16_t kServerAnnouncePort = 4357;  // the show server hears 102 here
inline constexpr uint16_t kPlayerAnnouncePort = 4359;  // the player sends 102 and hears 103 here
inline constexpr const char* kBroadcastAddress = "255.255.255.255";
