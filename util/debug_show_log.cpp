#include "util/debug_show_log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "util/dates.h"
#include "util/guarded_buffer.h"

namespace {

std::mutex g_debugShowLogLock;
std::FILE* g_debugShowLog = nullptr; // guarded by g_debugShowLogLock

void CloseLocked()
{
    if (g_debugShowLog != nullptr) {
        std::fclose(g_debugShowLog);
        g_debugShowLog = nullptr;
    }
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
    g_debugShowLog = std::fopen(fileName.data, "a");
    if (g_debugShowLog != nullptr) {
        DaySerialText(today, dateText.data);
        TimeOfDayText(SecondsSinceMidnight(), timeText.data, kTime12Hour);
        std::fprintf(g_debugShowLog, "\n\n******  Find AXO Show %s  %s  ********\n\n\n\n", dateText.data,
                     timeText.data);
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
    return g_debugShowLog != nullptr;
}

void WriteDebugShowLog(const char* format, ...)
{
    std::lock_guard<std::mutex> hold(g_debugShowLogLock);
    if (g_debugShowLog == nullptr) {
        return;
    }
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(g_debugShowLog, format, arguments);
    va_end(arguments);
}
