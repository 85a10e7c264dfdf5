/*
 * Appends one line per fault to a text file named after the current day and keeps a running count
 * of faults. LogTcpIpError builds the file name and the line and appends it while holding
 * g_tcpIpLogLock; the event line, the count and the date block are dealt with outside the lock.
 */
#include "util/tcpip_error_log.h"

#include <cstdio>
#include <cstring>

#include "util/dates.h"
#include "util/event_line.h"
#include "util/guarded_buffer.h"
#include "util/log_lock.h"
#include "util/whole_line_file.h"

std::atomic<uint64_t> g_faultsLogged{0};

namespace {

constexpr uint32_t kDateBlockSize = 30;

// Formats the line into the area; when it does not fit, the cut text still
// ends with the line feed that closes every entry.
void FormatLine(char (&area)[kTcpIpLogLineArea], const char* date, const char* time, const char* message)
{
    const int wanted = std::snprintf(area, sizeof area, "  %s - %s - %s\n", date, time, message);
    if (wanted < 0) {
        area[0] = '\0';
    } else if (static_cast<std::size_t>(wanted) >= sizeof area) {
        // snprintf has filled the area up to its closing NUL, so the line feed replaces the last
        // character kept.
        area[sizeof area - 2] = '\n';
        area[sizeof area - 1] = '\0';
    }
}

} // namespace

void LogTcpIpError(const char* message, bool toJournal)
{
    if (message == nullptr) {
        message = "";
    }
    if (toJournal) {
        EventLineText(message);
    }
    // Counted before the file is touched, so a fault whose line cannot be written still counts.
    g_faultsLogged.fetch_add(1);
    char* dateText = NewGuardedBlock(kDateBlockSize);
    {
        LogLockHolder hold(g_tcpIpLogLock);
        char area[kTcpIpLogLineArea];
        // Read once, so the file name and the date in the line agree even if midnight passes in
        // between.
        const int32_t today = TodayDaySerial();
        std::snprintf(area, sizeof area, "AXO_ErrorTcpIp_%d.txt", today);

        char fallbackDate[kDaySerialTextSize];
        // Without a heap block the date is written to the stack, and the line still gets logged.
        const char* date = DaySerialText(today, dateText != nullptr ? dateText : fallbackDate);

        char line[kTcpIpLogLineArea];
        FormatLine(line, date, CurrentTimeText(), message);
        AppendWholeToFile(area, line, std::strlen(line));
    }
    ReleaseGuardedBlock(dateText, kDateBlockSize);
}
