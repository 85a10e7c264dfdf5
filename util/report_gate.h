#pragma once
#include <cstdint>
#include <utility>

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

// Counts a repeated event and lets a report of it through at most once per
// interval, the first at once: the report says how many came since the last.
class CountedReport {
public:
    explicit CountedReport(uint32_t intervalMs) : m_gate(intervalMs) {}

    // One more; how many to report when a report is due now, else 0.
    uint64_t Count(uint32_t nowMs)
    {
        ++m_count;
        return m_gate.Due(nowMs) ? std::exchange(m_count, 0) : 0;
    }

private:
    ReportGate m_gate;
    uint64_t m_count = 0;
};
