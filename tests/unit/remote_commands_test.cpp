/*
 * Drives the view's command handling from raw code and payload to the playback calls it makes,
 * with a recorder in place of a real player. A payload is parsed, the command is carried out, and
 * the test compares the recorded calls and the globals left behind. The kept show time links
 * commands: a cue stores it and a later 110 is measured against it. Because the calls, playing
 * flag, show time and movie path are global, they have to be reset between cases.
 */
#include "view/remote_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fixed_local_time.h"
#include "support/scoped_work_dir.h"
#include "util/debug_show_log.h"
#include "util/show_timeline.h"
#include "util/system_clock_state.h"
#include "view/playback_state.h"

namespace {

// Records the playback operations a command calls, in order.
std::vector<std::string> g_calls;

// The lambdas fill PlaybackOperations by position, so their order must follow its members. They
// capture nothing and append to the global g_calls. A path must not be null here, since it is
// joined to a string; a command without one passes "", recorded as "load ".
const PlaybackOperations kRecorder{
    [](const char* path) { g_calls.push_back(std::string("load ") + path); },
    [] { g_calls.push_back("play"); },
    [] { g_calls.push_back("stop"); },
    [](int on) { g_calls.push_back("mute " + std::to_string(on)); },
    [](int on) { g_calls.push_back("cue sound muted " + std::to_string(on)); },
    [](int on) { g_calls.push_back("loop " + std::to_string(on)); },
    [](const char* path) { g_calls.push_back(std::string("follow ") + path); },
    [](const char* path, int64_t t0Ms) { g_calls.push_back("at " + std::to_string(t0Ms) + " " + path); },
};

class RemoteCommands : public ::testing::Test {
protected:
    // Besides the framework's call before a test, the table loops call this by hand for a fresh
    // start per row.
    void SetUp() override
    {
        g_calls.clear();
        g_playing = 0;
        g_showTime = 0;
        g_moviePath.clear();
    }
    // Reads the command from its frame's code and payload and carries it
    // out, as the view does; a code the player does not take does nothing.
    std::optional<uint32_t> Run(uint16_t code, const char* payload)
    {
        const std::optional<ShowCommand> command = ParseShowCommand(code, payload != nullptr ? payload : "");
        // An empty result has two causes: the code was not taken, or the command ran and has no
        // delay to report.
        return command ? ExecuteViewCommand(*command, kRecorder) : std::nullopt;
    }
};

TEST_F(RemoteCommands, EachCommandCallsItsOperations)
{
    // The payload's sound flag is the reverse of the recorded mute value: sound 1 gives "cue sound
    // muted 0". A 109 or 111 loads without playing, whereas 104 plays at once. A 118 whose start
    // is unreadable or too far ahead makes no call and leaves the movie path untouched, so the
    // current movie is not disturbed.
    const struct {
        const char* name;
        uint16_t code;
        const char* payload;
        std::vector<std::string> calls;
        const char* moviePath;
        uint32_t showTime;
    } cases[] = {
        {"104 loads and plays", 104, "/m/a.mp4", {"load /m/a.mp4", "play"}, "/m/a.mp4", 0},
        {"104 path with commas is whole", 104, "/m/a,b.mp4", {"load /m/a,b.mp4", "play"}, "/m/a,b.mp4", 0},
        {"105 1 mutes", 105, "1", {"mute 1"}, "", 0},
        {"105 0 unmutes", 105, "0", {"mute 0"}, "", 0},
        {"105 empty unmutes", 105, "", {"mute 0"}, "", 0},
        {"105 42 mutes", 105, " 42", {"mute 1"}, "", 0},
        {"106 plays", 106, nullptr, {"play"}, "", 0},
        {"107 stops", 107, nullptr, {"stop"}, "", 0},
        {"108 does nothing here", 108, "", {}, "", 0},
        {"109 sound 0 mutes", 109, "7,0,/m/a,b.mp4", {"load /m/a,b.mp4", "cue sound muted 1"}, "/m/a,b.mp4", 7},
        {"109 sound 1 unmutes", 109, "7,1,/m/b.mp4", {"load /m/b.mp4", "cue sound muted 0"}, "/m/b.mp4", 7},
        {"109 sound -1 unmutes", 109, "9,-1,/m/b.mp4", {"load /m/b.mp4", "cue sound muted 0"}, "/m/b.mp4", 9},
        {"109 without commas", 109, "1200", {"load ", "cue sound muted 1"}, "", 1200},
        {"110 with 0 plays", 110, "0", {"play"}, "", 0},
        {"110 other time does nothing", 110, "8", {}, "", 0},
        {"111 loads and sets sound", 111, "1500,1,/m/c.mp4", {"load /m/c.mp4", "cue sound muted 0"}, "/m/c.mp4", 0},
        {"114 1 loops", 114, "1", {"loop 1"}, "", 0},
        {"114 0 plays once", 114, "0", {"loop 0"}, "", 0},
        {"114 empty plays once", 114, "", {"loop 0"}, "", 0},
        {"115 follows with sound", 115, "3,1,/m/d,e.mp4", {"follow /m/d,e.mp4", "cue sound muted 0"}, "/m/d,e.mp4", 3},
        {"115 sound 0 mutes", 115, "5,0,/m/d.mp4", {"follow /m/d.mp4", "cue sound muted 1"}, "/m/d.mp4", 5},
        {"118 puts it on a timeline", 118, "1767225600000,1,/m/a,b.mp4",
         {"at 1767225600000 /m/a,b.mp4", "cue sound muted 0"}, "/m/a,b.mp4", 0},
        {"118 long past, sound 0", 118, "5,0,/m/a.mp4", {"at 5 /m/a.mp4", "cue sound muted 1"}, "/m/a.mp4", 0},
        {"118 start no number", 118, "soon,1,/m/a.mp4", {}, "", 0},
        {"118 start in the year 5138", 118, "99999999999999,1,/m/a.mp4", {}, "", 0},
        {"code 116 does nothing", 116, "x", {}, "", 0},
        {"code 103 does nothing", 103, "x", {}, "", 0},
        {"code 112 does nothing", 112, "x", {}, "", 0},
        {"code 167 does nothing", 167, "x", {}, "", 0},
    };
    for (const auto& c : cases) {
        // The framework runs SetUp once per test, not per row; without this call the rows would
        // see their predecessors' calls and show time.
        SetUp();
        Run(c.code, c.payload);
        EXPECT_EQ(g_calls, c.calls) << c.name;
        EXPECT_EQ(g_moviePath, c.moviePath) << c.name;
        EXPECT_EQ(g_showTime, c.showTime) << c.name;
    }
}

TEST_F(RemoteCommands, ShowTimeDecidesWhether110Plays)
{
    // A 110 plays when its time equals the kept one or is 0. With 7 kept, "7" and "0" play and "8"
    // does not; "abc" reads as 0 and therefore plays. A 104 drops the kept time, so the earlier 7
    // no longer matches, while a 111 leaves it in place.
    const struct {
        const char* name;
        std::vector<std::pair<uint16_t, const char*>> before;
        const char* showTime;
        bool plays;
    } cases[] = {
        {"matching the last 109", {{109, "7,1,/a"}}, "7", true},
        {"matching, with more after a comma", {{109, "7,1,/a"}}, "7,junk", true},
        {"not matching", {{109, "7,1,/a"}}, "8", false},
        {"0 plays whatever is kept", {{109, "7,1,/a"}}, "0", true},
        {"after a 104 only 0 plays", {{109, "7,1,/a"}, {104, "/b"}}, "7", false},
        {"after a 104, 0 plays", {{109, "7,1,/a"}, {104, "/b"}}, "0", true},
        {"matching the last 115", {{109, "7,1,/a"}, {115, "8,1,/b"}}, "8", true},
        {"111 keeps the show time", {{109, "7,1,/a"}, {111, "10,1,/c"}}, "7", true},
        {"no digits read as 0", {{109, "7,1,/a"}}, "abc", true},
        {"largest tag", {{109, "4294967295,1,/a"}}, "4294967295", true},
    };
    for (const auto& c : cases) {
        SetUp();
        for (const auto& [code, payload] : c.before) {
            Run(code, payload);
        }
        // Drops the calls made by the preparing commands, so that only those of the 110 are
        // judged.
        g_calls.clear();
        Run(110, c.showTime);
        EXPECT_EQ(g_calls == std::vector<std::string>{"play"}, c.plays) << c.name;
    }
}

TEST_F(RemoteCommands, LoadPlayStopsOnlyWhatPlays)
{
    // The recorder's stop and play do not touch the playing flag, so the test sets it by hand.
    g_playing = 1;
    Run(104, "/m/a.mp4");
    // The stop has to come before the load, so the running movie ends before its successor is
    // opened.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"stop", "load /m/a.mp4", "play"}));
    g_calls.clear();
    g_playing = 0;
    Run(104, "/m/b.mp4");
    EXPECT_EQ(g_calls, (std::vector<std::string>{"load /m/b.mp4", "play"}));
}

TEST_F(RemoteCommands, ATimelineMoreThanADayAheadIsRefused)
{
    // The command reads the clock itself, a little later than this. One case lies a minute inside
    // the limit and the other a whole limit beyond it, so the time passing in between cannot
    // change the outcome.
    const int64_t now = WallClockMs();
    const std::string inADay = std::to_string(now + kTimelineMostAheadMs - 60'000) + ",1,/m/a.mp4";
    Run(118, inADay.c_str());
    // The two calls are the timeline start and the cue sound setting.
    EXPECT_EQ(g_calls.size(), 2u);
    g_calls.clear();
    const std::string inTwoDays = std::to_string(now + 2 * kTimelineMostAheadMs) + ",1,/m/a.mp4";
    Run(118, inTwoDays.c_str());
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(RemoteCommands, DelayedPlayHandsBackTheDelay)
{
    EXPECT_EQ(Run(111, "1500,1,/m/c.mp4"), 1500u);
    // An unreadable delay still hands back a value, 0, which differs from the empty result of
    // commands that have no delay.
    EXPECT_EQ(Run(111, "x,1,/m/c.mp4"), 0u);
    EXPECT_EQ(Run(111, "4294967295,0,/m/c.mp4"), 4294967295u);
    EXPECT_EQ(Run(104, "/m/c.mp4"), std::nullopt);
    EXPECT_EQ(Run(109, "1,1,/m/c.mp4"), std::nullopt);
}

TEST_F(RemoteCommands, LoadPlayWritesItsFourLinesToTheDebugShowLog)
{
    // The log is opened under a relative name, so a separate working directory keeps it apart from
    // other runs.
    ScopedWorkDir dir;
    FixedLocalTime clock(2026, 12, 13, 9, 5, 0);
    Run(104, "/m/closed.mp4"); // log closed: nothing written
    OpenDebugShowLog();
    // With nothing playing, no stop is called, yet the "After Stop Player" line is still expected:
    // it marks the step and not the call.
    g_playing = 0;
    Run(104, "/m/a.mp4");
    Run(106, nullptr); // only 104 writes here
    // Closed before reading, so that buffered text cannot be missing from the file.
    CloseDebugShowLog();

    const std::string content = ReadWholeFile("DebugAxoVideoPlayer_119357");
    const std::string header = "\n\n******  Find AXO Show 12/13/26  9:05 AM  ********\n\n\n\n";
    ASSERT_EQ(content.substr(0, header.size()), header);
    const char* expected[] = {"View Msg CMD AxoCmd2Player_LoadPlayFile Received ",
                              "View Msg CMD AxoCmd2Player_LoadPlayFile After Stop Player ",
                              "View Msg CMD AxoCmd2Player_LoadPlayFile Prior to PLAY ",
                              "View Msg CMD AxoCmd2Player_LoadPlayFile Returned from PLAY "};
    // Walks the file line by line from the end of the header; a missing line ends the test at the
    // first ASSERT.
    size_t at = header.size();
    for (const char* prefix : expected) {
        const size_t end = content.find('\n', at);
        ASSERT_NE(end, std::string::npos) << prefix;
        const std::string line = content.substr(at, end - at);
        // Searching backwards from position 0 can match only at the start, which makes this a
        // starts-with test.
        EXPECT_EQ(line.rfind(prefix, 0), 0u) << line;
        const std::string number = line.substr(std::string(prefix).size());
        EXPECT_FALSE(number.empty());
        // Only the form of the number is checked, a sign and digits, not its value.
        EXPECT_EQ(number.find_first_not_of("-0123456789"), std::string::npos) << line;
        at = end + 1;
    }
    // Nothing may follow the fourth line, which also proves that the 104 before opening and the
    // 106 wrote nothing.
    EXPECT_EQ(at, content.size());
}

} // namespace
