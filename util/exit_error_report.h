#pragma once

inline constexpr const char* kExitErrorFileName = "Ostrel_Exit_Error.txt";

// Appends a guard-overrun report for a buffer of the given capacity to the
// fatal-exit report file and returns: the program goes on. A file that
// cannot be opened is skipped without notice.
void ReportExitError(int code);
