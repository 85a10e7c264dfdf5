/*
 * Captures stderr around each event and checks that it comes out as exactly one prefixed line.
 */
#include "util/event_line.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A run of line breaks, with any space before it, shrinks to one space, and a trailing break
// leaves none.
TEST(EventLine, OneLinePerEventWithItsText)
{
    const struct {
        const char* text;
        const char* line;
    } cases[] = {
        {"listening", "AXO_VideoPlayer: listening\n"},
        {"You Must Set an AXO Node Address \r\n\r\nBefore AXO can Control this Computer",
         "AXO_VideoPlayer: You Must Set an AXO Node Address Before AXO can Control this Computer\n"},
        {"a\nb\r\nc", "AXO_VideoPlayer: a b c\n"},
        {"trailing break\n", "AXO_VideoPlayer: trailing break\n"},
    };
    for (const auto& c : cases) {
        // Each capture is ended by its own read, so one event's output cannot run into the next.
        testing::internal::CaptureStderr();
        EventLineText(c.text);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
    }
    testing::internal::CaptureStderr();
    EventLine("command %d: %s", 104, "/m/a.mp4");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "AXO_VideoPlayer: command 104: /m/a.mp4\n");
}

} // namespace
