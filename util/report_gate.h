#pragma once
#include <cstdint>

// Lets a repeated report through at most once per interval, the first one at
// once, so a flood from the network costs one line a minute and not a line
// a frame. Times in milliseconds of a monotonic clock (wrap-around safe).
class ReportGate {
public:
    explicit ReportGate(uint32_t intervalMs) : m_interval(intervalMs) {}

    bool Due(uint32_t nowMs)
    {
        if (m_started && nowMs - m_last < m_interval) {
            return false;
        }
        m_started = true;
        m_last = nowMs;
        return true;
    }

private:
    uint32_t m_interval;
    uint32_t m_last = 0;
    bool m_started = false;
};
