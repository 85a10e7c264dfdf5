#pragma once
#include <cstdint>

// Milliseconds of the monotonic clock as an unsigned 32-bit value. It wraps
// after about 49.7 days, so callers compare differences, not absolute values.
uint32_t timeGetTime();
