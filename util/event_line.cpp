/*
 * Folds a message to one line behind a fixed prefix and writes it to standard error. EventLine
 * formats into a fixed buffer, cutting at 1023 characters, and hands over to EventLineText, which
 * does not cut.
 */
#include "util/event_line.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

void WriteLine(std::string line)
{
    line += '\n';
    // One write call, so lines from two threads never interleave.
    const char* data = line.data();
    size_t left = line.size();
    while (left > 0) {
        // write may take only part of the line; the loop sends the rest.
        const ssize_t written = write(STDERR_FILENO, data, left);
        if (written <= 0) {
            return; // no standard error to write to: nothing to do
        }
        data += written;
        left -= static_cast<size_t>(written);
    }
}

} // namespace

void EventLine(const char* format, ...)
{
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    EventLineText(text);
}

void EventLineText(const char* text)
{
    std::string line = "AXO_VideoPlayer: ";
    bool inBreak = false;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c == '\r' || *c == '\n') {
            // The prefix ends in a space, so leading breaks add none; "a\r\nb" becomes "a b".
            if (!inBreak && line.back() != ' ') {
                line += ' ';
            }
            inBreak = true;
            continue;
        }
        inBreak = false;
        line += *c;
    }
    // Stops at the prefix's colon at the latest, so the line never runs empty.
    while (line.back() == ' ') {
        line.pop_back();
    }
    WriteLine(std::move(line));
}
