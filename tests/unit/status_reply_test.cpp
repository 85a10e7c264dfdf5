/*
 * Checks the text BuildStatusReply makes from a PlayerStatus. One test compares a filled status
 * with the exact reply, so key order, rounding and the null of an unset value are all fixed there.
 * The others feed it awkward or overlong paths and check that the reply stays valid JSON, stays
 * within kMaxPayloadSize and keeps the end of a shortened path.
 */
#include "net/status_reply.h"

#include <gtest/gtest.h>

#include <string>

#include "net/protocol_limits.h"
#include "support/json_check.h"

namespace {

// The reply is compared as one string, so adding, renaming or moving a field means changing the
// expected text as well. Fields not set here, such as cue_failed and follow, show their defaults.
TEST(StatusReply, HoldsEveryFieldInOneLine)
{
    PlayerStatus status;
    status.node = 7;
    status.state = "playing";
    status.movie = "/show/a.mp4";
    status.positionMs = 1200;
    status.lengthMs = 10000;
    status.showTime = 42;
    status.cueReady = true;
    status.cueMovie = "/show/b.mp4";
    status.muted = true;
    status.volume = 80;
    status.fullScreen = true;
    status.server = "10.0.0.2";
    status.listening = "10.0.0.7:4311";
    status.uptimeS = 3600;
    status.commands = 12;
    status.faults = 1;
    status.refused = 4;
    status.dropped = 2;
    status.lastCommandAgoMs = 250;
    // 49 days are 4,233,600,000 ms, beyond a signed 32-bit int; the LL suffix keeps the product in
    // 64 bits.
    status.delayPendingMs = 86'400'000LL * 49 + 5;
    status.loop = true;
    status.loops = 17;
    status.statusAgeMs = 42;
    status.soundLevelDb = -12.34;
    status.soundOutput = "default";
    status.soundDelayMs = 40;
    status.soundTrack = true;
    status.timelineT0Ms = 1'767'225'600'000;
    status.passStartedMs = 1'767'225'610'004;
    status.timelineErrorMs = 4.06;
    // 1001 / 24 is 41.708..., written with one decimal as 41.7.
    status.framePeriodMs = 1001.0 / 24;
    status.clockSynchronized = true;
    // Rounded in one step to 0.4; going through 0.45 first could have given 0.5.
    status.clockErrorMs = 0.449;
    status.nowMs = 1'767'225'600'123;
    const std::string reply = BuildStatusReply(status);
    EXPECT_EQ(reply,
              R"({"node":7,"version":"1C","state":"playing","movie":"/show/a.mp4","position_ms":1200,)"
              R"("length_ms":10000,"show_time":42,"cue_ready":true,"cue_movie":"/show/b.mp4","cue_failed":false,"muted":true,)"
              R"("volume":80,"fullscreen":true,"server":"10.0.0.2","listening":"10.0.0.7:4311","uptime_s":3600,)"
              R"("commands":12,"faults":1,"refused":4,"dropped":2,"last_command_ago_ms":250,)"
              R"("delay_pending_ms":4233600005,"loop":true,"loops":17,"follow":false,"status_age_ms":42,)"
              R"("sound_level_db":-12.3,"sound_output":"default","sound_delay_ms":40,"sound_track":true,)"
              R"("timeline_t0_ms":1767225600000,"pass_started_ms":1767225610004,"timeline_error_ms":4.1,"frame_period_ms":41.7,)"
              R"("clock_synchronized":true,"clock_error_ms":0.4,"now_ms":1767225600123})");
    // An untouched status tells unknown from zero: the sound level and the timeline values are
    // null, while the sound delay is a plain 0.
    PlayerStatus silent;
    EXPECT_NE(BuildStatusReply(silent).find(R"("sound_level_db":null,"sound_output":"none","sound_delay_ms":0,)"),
              std::string::npos);
    EXPECT_NE(BuildStatusReply(silent).find(R"("timeline_t0_ms":null,"pass_started_ms":null,"timeline_error_ms":null,"frame_period_ms":null,)"),
              std::string::npos);
    EXPECT_TRUE(FlatJsonCheck::Valid(reply));
    EXPECT_EQ(reply.find('\n'), std::string::npos);
}

TEST(StatusReply, OddPathsStayValidJsonWithinTheLimit)
{
    // The explicit lengths keep NUL bytes in the strings: 4 takes "/a", a NUL and "b", and 8 takes
    // the control bytes row's seven bytes plus the literal's own ending NUL. In the row of escaped
    // bytes 0x01 takes six characters in JSON, so 5000 of them would need 30,000.
    const struct {
        const char* name;
        std::string path;
        bool truncated;
    } cases[] = {
        {"quotes and backslashes", "/a \"b\" \\c", false},
        {"control bytes", std::string("/a\nb\tc\x01", 8), false},
        {"bytes that are not UTF-8", "/fil\xe9\xff.mp4", false},
        {"a NUL inside", std::string("/a\0b", 4), false},
        {"5000 bytes", "/" + std::string(4999, 'x'), true},
        {"5000 bytes all escaped", std::string(5000, '\x01'), true},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        PlayerStatus status;
        status.movie = c.path;
        // Both paths are long at once, so they have to share the room of one payload.
        status.cueMovie = c.path;
        const std::string reply = BuildStatusReply(status);
        EXPECT_TRUE(FlatJsonCheck::Valid(reply)) << c.name << ": " << reply.substr(0, 200);
        EXPECT_LE(reply.size(), kMaxPayloadSize) << c.name;
        EXPECT_EQ(reply.find("\"movie_truncated\":true") != std::string::npos, c.truncated) << c.name;
    }
}

TEST(StatusReply, AShortenedPathKeepsItsEndAndFillsTheRoom)
{
    PlayerStatus status;
    // The path is 6014 bytes and needs no escapes, so one byte dropped from it shortens the reply
    // by one. That lets the check below ask for fewer than 64 unused bytes.
    status.movie = std::string(6000, 'd') + "/final_cue.mp4";
    const std::string reply = BuildStatusReply(status);
    EXPECT_NE(reply.find("final_cue.mp4\""), std::string::npos);
    EXPECT_GT(reply.size(), kMaxPayloadSize - 64) << "much more of the path would have fitted";
}

} // namespace
