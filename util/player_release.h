#pragma once

// The release this player is: printed by --version, written at the start and
// reported in the status reply.
inline constexpr const char* kPlayerRelease = "1C";
