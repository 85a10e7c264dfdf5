/*
 * Counts repeated events per report object and passes the count to its writer when the object's
 * gate allows it. Each report enters a shared registry on construction and leaves it on
 * destruction, so one flush call reaches them all. That call locks the registry first, then each
 * report.
 */
#include "util/counted_report.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "util/local_clock.h"

namespace {

// Made during the first report's constructor at the latest, so it outlives reports with static
// storage.
std::mutex& RegistryMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::vector<CountedReport*>& Registry()
{
    static std::vector<CountedReport*> reports;
    return reports;
}

std::string ClockTime()
{
    const std::tm now = ReadLocalTime();
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", now.tm_hour % 100, now.tm_min % 100, now.tm_sec % 100);
    return text;
}

} // namespace

CountedReport::CountedReport(uint32_t intervalMs, Writer write) : m_gate(intervalMs), m_write(write)
{
    std::lock_guard lock(RegistryMutex());
    Registry().push_back(this);
}

CountedReport::~CountedReport()
{
    std::lock_guard lock(RegistryMutex());
    std::erase(Registry(), this);
}

void CountedReport::Count(uint32_t nowMs, const char* last)
{
    std::lock_guard lock(m_mutex);
    if (m_count++ == 0) {
        m_since = ClockTime();
    }
    m_last = last != nullptr ? last : "";
    if (m_gate.Due(nowMs)) {
        WriteLocked();
    }
}

void CountedReport::Flush(uint32_t nowMs)
{
    std::lock_guard lock(m_mutex);
    if (m_count > 0 && m_gate.Due(nowMs)) {
        WriteLocked();
    }
}

void CountedReport::WriteLocked()
{
    // Runs with m_mutex held, so the writer must not count or flush this same report: the mutex is
    // not recursive.
    m_write(m_count, m_since.c_str(), m_last.c_str());
    m_count = 0;
}

void FlushCountedReports(uint32_t nowMs)
{
    std::lock_guard lock(RegistryMutex());
    for (CountedReport* report : Registry()) {
        report->Flush(nowMs);
    }
}
