#pragma once

// One line on standard error for the journal (systemd keeps a service's
// standard error): "AXO_VideoPlayer: " and the text, printf-style, ending in
// a line feed. Safe from any thread; a line is written in one piece.
void EventLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The text on one line: each run of line breaks becomes one space.
void EventLineText(const char* text);
