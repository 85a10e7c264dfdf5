#pragma once
#include <cstdint>
#include <mutex>
#include <string>

#include "util/report_gate.h"

// Counts a repeated event (a refused sender, a dropped command, a faulty
// datagram) and reports it at most once per interval: the first at once,
// the rest when the interval is up, at the next count or at a flush,
// whichever comes first, so a count is never held back until the next
// event that may not come. A report tells how many came in its span, since
// when (local time of the span's first, hh:mm:ss) and the last one's
// detail (its sender, its code).
class CountedReport {
public:
    using Writer = void (*)(uint64_t count, const char* since, const char* last);

    CountedReport(uint32_t intervalMs, Writer write);
    ~CountedReport();
    CountedReport(const CountedReport&) = delete;
    CountedReport& operator=(const CountedReport&) = delete;

    // One more; times in milliseconds of a monotonic clock.
    void Count(uint32_t nowMs, const char* last = "");
    // Writes what was counted when its interval is up.
    void Flush(uint32_t nowMs);

private:
    void WriteLocked(); // under m_mutex

    std::mutex m_mutex;
    ReportGate m_gate;
    Writer m_write;
    uint64_t m_count = 0;
    std::string m_since;
    std::string m_last;
};

// Flushes every counted report there is (the listener does so as it runs).
void FlushCountedReports(uint32_t nowMs);
