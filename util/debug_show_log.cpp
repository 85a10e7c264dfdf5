#include "util/debug_show_log.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "util/dates.h"
#include "util/guarded_buffer.h"
#include "util/whole_line_file.h"

namespace {

std::mutex g_debugShowLogLock;
int g_debugShowLog = -1; // guarded by g_debugShowLogLock

// The longest entry: a command line with a payload of 5108 bytes and its text.
constexpr size_t kLongestEntry = 8192;

void CloseLocked()
{
    if (g_debugShowLog >= 0) {
        close(g_debugShowLog);
        g_debugShowLog = -1;
    }
}

// Entries go out unbuffered, one write each: nothing waits in memory for a
// crash to lose, and a full disk drops whole entries only.
void WriteLocked(const char* format, va_list arguments)
{
    char entry[kLongestEntry];
    const int wanted = std::vsnprintf(entry, sizeof entry, format, arguments);
    if (wanted < 0) {
        return;
    }
    size_t length = static_cast<size_t>(wanted);
    if (length >= sizeof entry) {
        length = sizeof entry - 1;
        entry[length - 1] = '\n'; // cut, but still a whole line
    }
    AppendWhole(g_debugShowLog, entry, length);
}

void WriteLocked(const char* format, ...) __attribute__((format(printf, 1, 2)));
void WriteLocked(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    WriteLocked(format, arguments);
    va_end(arguments);
}

} // namespace

void OpenDebugShowLog()
{
    std::lock_guard<std::mutex> hold(g_debugShowLogLock);
    CloseLocked();

    GuardedBuffer fileName = GuardedBuffer::Fixed(100);
    GuardedBuffer dateText = GuardedBuffer::Fixed(20);
    GuardedBuffer timeText = GuardedBuffer::Fixed(20);
    if (fileName.data == nullptr || dateText.data == nullptr || timeText.data == nullptr) {
        return; // no heap for the texts: the log stays closed, as after a failed open
    }

    const int32_t today = TodayDaySerial();
    std::snprintf(fileName.data, fileName.capacity, "DebugAxoVideoPlayer_%d", today);
    g_debugShowLog = OpenForAppending(fileName.data);
    if (g_debugShowLog >= 0) {
        DaySerialText(today, dateText.data);
        TimeOfDayText(SecondsSinceMidnight(), timeText.data, kTime12Hour);
        WriteLocked("\n\n******  Find AXO Show %s  %s  ********\n\n\n\n", dateText.data, timeText.data);
    }
    Release(fileName);
    Release(dateText);
    Release(timeText);
}

void CloseDebugShowLog()
{
    std::lock_guard<std::mutex> hold(g_debugShowLogLock);
    CloseLocked();
}

bool DebugShowLogIsOpen()
{
    std::lock_guard<std::mutex> hold(g_debugShowLogLock);
    return g_debugShowLog >= 0;
}

void WriteDebugShowLog(const char* format, ...)
{
    std::lock_guard<std::mutex> hold(g_debugShowLogLock);
    if (g_debugShowLog < 0) {
        return;
    }
    va_list arguments;
    va_start(arguments, format);
    WriteLocked(format, arguments);
    va_end(arguments);
}
