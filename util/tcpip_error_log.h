#pragma once
#include <cstddef>

// Room for the file name and then for one finished log line, NUL included.
inline constexpr std::size_t kTcpIpLogLineArea = 400;

// Appends "  <date> - <time> - <message>\n" to today's "AXO_ErrorTcpIp_<serial>.txt"
// in the working directory, opening and closing the file for the line.
// Serialised by g_tcpIpLogLock. A line longer than the area is cut to
// kTcpIpLogLineArea - 2 bytes and closed with a line feed, so the file keeps
// whole lines, also on a full disk (the entry is dropped whole). A file that
// cannot be opened or written drops the entry without notice.
void LogTcpIpError(const char* message);
