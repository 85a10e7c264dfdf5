#pragma once

// The debug show log: "DebugAxoVideoPlayer_<serial>" in the working
// directory, opened at each server search from Player Controls and kept open
// until the main frame closes it. Every write and the close take one lock, so
// a line from the listener thread never meets a close on the GUI thread.

// Closes a log left open by an earlier search, opens today's file for
// appending and writes the search header. A file that cannot be opened
// leaves the log closed.
void OpenDebugShowLog();

// Closes the log if it is open.
void CloseDebugShowLog();

bool DebugShowLogIsOpen();

// Writes one formatted entry with a single write, only while the log is
// open; an entry the disk cannot take whole is dropped whole.
void WriteDebugShowLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
