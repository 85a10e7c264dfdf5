// A counted report's lines: the first at once, then at most one a minute,
// written when the minute is up even if nothing more comes, each with the
// span it covers and the last one's detail.
#include "util/counted_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fixed_local_time.h"

namespace {

std::vector<std::string> g_lines;

void Write(uint64_t count, const char* since, const char* last)
{
    g_lines.push_back(std::to_string(count) + " since " + since + ", the last " + last);
}

} // namespace

TEST(CountedReport, EachLineTellsItsSpanAndComesWhenItsMinuteIsUp)
{
    g_lines.clear();
    FixedLocalTime clock(2026, 12, 13, 14, 2, 11);
    CountedReport report(60000, &Write);
    report.Count(1000, "a");              // at once
    FixedLocalTime::Set(2026, 12, 13, 14, 2, 40);
    report.Count(30000, "b");             // the span's first: since 14:02:40
    FixedLocalTime::Set(2026, 12, 13, 14, 2, 50);
    report.Count(40000, "c");
    FlushCountedReports(60999);           // not yet a minute
    EXPECT_EQ(g_lines.size(), 1u);
    FlushCountedReports(61000);           // the minute is up: written without a further count
    FlushCountedReports(500000);          // nothing counted since: nothing
    FixedLocalTime::Set(2026, 12, 13, 14, 20, 0);
    report.Count(600000, "d");            // over a minute since the last line: at once
    EXPECT_EQ(g_lines, (std::vector<std::string>{"1 since 14:02:11, the last a", "2 since 14:02:40, the last c",
                                                 "1 since 14:20:00, the last d"}));
}

TEST(CountedReport, AReportThatEndedIsNoLongerFlushed)
{
    g_lines.clear();
    {
        CountedReport report(60000, &Write);
        report.Count(0, "a");
        report.Count(10, "b");
    }
    FlushCountedReports(120000);
    EXPECT_EQ(g_lines.size(), 1u) << "a report that is gone was flushed";
}
