/*
 * Checks how command-line words become a request with host, command code, payload and port. The
 * parser returns a problem text, empty on success, and fills the request it is given. Fields are
 * joined with commas in the order the player reads them, and play-at turns its time into
 * milliseconds since 1970, which is why one test works against the running clock.
 */
#include "tools/axoctl/send_request.h"

#include <gtest/gtest.h>

#include "util/system_clock_state.h"

#include <string>
#include <vector>

namespace {

TEST(ParseSendArguments, Table)
{
    // The path goes last in the payload, so its own commas do no harm. Without --port the port is
    // 4311, and 0 is refused. A raw code must fit 16 bits: 65536 is one too many.
    const struct {
        std::vector<std::string> arguments;
        bool ok;
        uint16_t command;
        const char* payload;
        uint16_t port;
    } cases[] = {
        {{"10.0.0.5", "load", "/shows/a,b.mp4"}, true, 104, "/shows/a,b.mp4", 4311},
        {{"10.0.0.5", "mute", "1"}, true, 105, "1", 4311},
        {{"10.0.0.5", "play"}, true, 106, "", 4311},
        {{"10.0.0.5", "stop"}, true, 107, "", 4311},
        {{"10.0.0.5", "fullscreen"}, true, 108, "", 4311},
        {{"10.0.0.5", "cue-load", "7", "0", "/a.mp4"}, true, 109, "7,0,/a.mp4", 4311},
        {{"10.0.0.5", "cue-play", "7"}, true, 110, "7", 4311},
        {{"10.0.0.5", "delay-play", "1500", "1", "/a.mp4"}, true, 111, "1500,1,/a.mp4", 4311},
        {{"10.0.0.5", "AxoCmd2Player_Play"}, true, 106, "", 4311},
        {{"10.0.0.5", "play-at", "2026-01-01T00:00:00Z", "1", "/a,b.mp4"}, true, 118, "1767225600000,1,/a,b.mp4", 4311},
        {{"10.0.0.5", "play-at", "1767225600500", "0", "/a.mp4"}, true, 118, "1767225600500,0,/a.mp4", 4311},
        {{"10.0.0.5", "play-at", "tomorrow", "1", "/a.mp4"}, false, 0, "", 4311},
        {{"10.0.0.5", "play-at", "2026-01-01T00:00:00Z", "1"}, false, 0, "", 4311},
        {{"10.0.0.5", "raw", "168", "x"}, true, 168, "x", 4311},
        {{"10.0.0.5", "raw", "103"}, true, 103, "", 4311},
        {{"10.0.0.5", "play", "--port", "5000"}, true, 106, "", 5000},
        {{"10.0.0.5"}, false, 0, "", 4311},
        {{}, false, 0, "", 4311},
        {{"10.0.0.5", "dance"}, false, 0, "", 4311},
        {{"10.0.0.5", "load"}, false, 0, "", 4311},
        {{"10.0.0.5", "play", "extra"}, false, 0, "", 4311},
        {{"10.0.0.5", "raw"}, false, 0, "", 4311},
        {{"10.0.0.5", "raw", "65536"}, false, 0, "", 4311},
        {{"10.0.0.5", "raw", "-1"}, false, 0, "", 4311},
        {{"10.0.0.5", "play", "--port"}, false, 0, "", 4311},
        {{"10.0.0.5", "play", "--port", "0"}, false, 0, "", 4311},
        {{"10.0.0.5", "load", std::string(5109, 'p')}, false, 0, "", 4311},
    };
    for (const auto& c : cases) {
        // A new request per row keeps a port such as 5000 from carrying over into the next.
        SendRequest request;
        const std::string problem = ParseSendArguments(c.arguments, request);
        // Cut to 20 characters because one row passes an argument of 5109, which would flood the
        // message; back() needs a non-empty list.
        const std::string label = c.arguments.empty() ? "(none)" : c.arguments.back().substr(0, 20);
        EXPECT_EQ(problem.empty(), c.ok) << label << ": " << problem;
        // After a refusal the request is not compared, so the remaining columns of those rows have
        // no effect.
        if (c.ok) {
            EXPECT_EQ(request.command, c.command) << label;
            EXPECT_EQ(request.payload, c.payload) << label;
            EXPECT_EQ(request.port, c.port) << label;
            EXPECT_EQ(request.host, "10.0.0.5");
        }
    }
}

TEST(ParseSendArguments, PlayAtTakesSecondsFromNow)
{
    SendRequest request;
    // The parser reads the clock between these two readings, so the start must lie from before +
    // 2500 to after + 2500 milliseconds; an exact value cannot be foretold.
    const int64_t before = WallClockMs();
    ASSERT_EQ(ParseSendArguments({"10.0.0.5", "play-at", "+2.5", "1", "/a.mp4"}, request), "");
    const int64_t after = WallClockMs();
    const size_t comma = request.payload.find(',');
    ASSERT_NE(comma, std::string::npos);
    const int64_t t0 = std::stoll(request.payload.substr(0, comma));
    EXPECT_GE(t0, before + 2500);
    EXPECT_LE(t0, after + 2500);
    EXPECT_EQ(request.payload.substr(comma), ",1,/a.mp4");
}

} // namespace
