#pragma once
#include <cstdint>

// Milliseconds of the monotonic clock as an unsigned 32-bit value. It wraps
// after about 49.7 days, so callers compare differences, not absolute values.
uint32_t timeGetTime();

// Milliseconds of the same clock, 64 bits wide: for spans that may outlast
// the 32-bit wrap (a node's uptime).
uint64_t MonotonicMs();
