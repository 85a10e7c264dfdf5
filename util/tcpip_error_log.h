#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

// Room for the file name and then for one finished log line, NUL included.
inline constexpr std::size_t kTcpIpLogLineArea = 400;

// Appends "  <date> - <time> - <message>\n" to today's "AXO_ErrorTcpIp_<serial>.txt"
// in the working directory, opening and closing the file for the line.
// Serialised by g_tcpIpLogLock. A line longer than the area is cut to
// kTcpIpLogLineArea - 2 bytes and closed with a line feed, so the file keeps
// whole lines, also on a full disk (the entry is dropped whole). A file that
// cannot be opened or written drops the entry without notice. The journal
// hears of the entry too unless toJournal is false (a caller that reports a
// flood of them in summary).
void LogTcpIpError(const char* message, bool toJournal = true);

// Entries written to the log since the start (for the status reply).
extern std::atomic<uint64_t> g_faultsLogged;
