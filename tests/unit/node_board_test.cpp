// What the dashboard makes of its nodes' answers: no answer, a frozen
// picture, a black screen, and JSON that a node's text cannot break.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/axoctl/node_board.h"
#include "util/jpeg_within.h"

namespace {

std::string Status(const std::string& state, int positionMs, const std::string& movie = "/show/film.mp4")
{
    return "{\"node\":7,\"state\":\"" + state + "\",\"movie\":\"" + movie + "\",\"position_ms\":" +
           std::to_string(positionMs) + ",\"length_ms\":60000,\"muted\":false,\"volume\":80}";
}

std::string Picture(uint8_t r, uint8_t g, uint8_t b)
{
    RgbImage image{32, 18, {}};
    for (int i = 0; i < 32 * 18; ++i) {
        image.rgb.insert(image.rgb.end(), {r, g, b});
    }
    const std::vector<uint8_t> jpeg = EncodeJpegWithin(image, 5108);
    return std::string(jpeg.begin(), jpeg.end());
}

// Whether Python's JSON reader takes the text whole.
bool JsonIsValid(const std::string& json)
{
    char path[] = "/tmp/node_board_json_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) {
        return false;
    }
    FILE* file = fdopen(fd, "w");
    std::fputs(json.c_str(), file);
    std::fclose(file);
    const int status = std::system(("/usr/bin/python3 -c 'import json,sys; json.load(open(sys.argv[1]))' " + std::string(path) +
                                    " 2>/dev/null").c_str());
    std::remove(path);
    return status == 0;
}

bool Has(const std::string& json, const std::string& text)
{
    return json.find(text) != std::string::npos;
}

TEST(NodeBoard, ANodeThatStopsAnsweringIsNoAnswerAfterItsLimit)
{
    NodeBoard board;
    board.SetHosts({"10.0.0.7", "10.0.0.99"});
    board.NoteStatus("10.0.0.7", Status("playing", 1000), 1000);
    board.NoteStatus("10.0.0.99", "", 1000);
    std::string json = board.Json(1100);
    EXPECT_TRUE(Has(json, "\"host\":\"10.0.0.7\",\"answered\":true,\"answered_ms_ago\":100,\"no_answer\":false")) << json;
    EXPECT_TRUE(Has(json, "\"host\":\"10.0.0.99\",\"answered\":false,\"answered_ms_ago\":null,\"no_answer\":true"))
        << json;
    board.NoteStatus("10.0.0.7", "", 1500); // silent from here
    board.NoteStatus("10.0.0.99", "", 1500);
    json = board.Json(1000 + NodeBoard::kNoAnswerMs);
    EXPECT_TRUE(Has(json, "\"answered_ms_ago\":1200,\"no_answer\":false")) << json;
    json = board.Json(1000 + NodeBoard::kNoAnswerMs + 1);
    EXPECT_TRUE(Has(json, "\"answered_ms_ago\":1201,\"no_answer\":true,\"no_answer_ms\":1201")) << json;
    EXPECT_TRUE(Has(json, "\"host\":\"10.0.0.99\",\"answered\":false,\"answered_ms_ago\":null,\"no_answer\":true,"
                          "\"no_answer_ms\":1201"))
        << json;
    EXPECT_TRUE(JsonIsValid(json)) << json;
}

TEST(NodeBoard, FrozenOnlyWhilePlayingWithThePositionMovingAndThePictureNot)
{
    // Each row: the state the node says, how far its position moves per
    // second, whether its picture changes each second; frozen after 4 s?
    const struct {
        const char* state;
        int advancePerSecond;
        bool pictureChanges;
        bool frozen;
    } cases[] = {
        {"playing", 1000, false, true},  // the picture stands while the movie runs
        {"playing", 1000, true, false},  // a movie that moves
        {"paused", 0, false, false},     // paused: a still picture is right
        {"playing", 0, false, false},    // position stuck too: not a frozen picture
        {"ended", 0, false, false},
    };
    for (const auto& c : cases) {
        NodeBoard board;
        board.SetHosts({"n"});
        std::string json;
        for (int second = 0; second <= 4; ++second) {
            const int64_t now = 10000 + second * 1000;
            board.NoteStatus("n", Status(c.state, 5000 + second * c.advancePerSecond), now);
            const uint8_t shade = c.pictureChanges ? static_cast<uint8_t>(60 + second * 40) : 120;
            board.NoteSnapshot("n", Picture(shade, shade, 0), now);
            json = board.Json(now);
            if (second < 3) {
                EXPECT_TRUE(Has(json, "\"frozen\":false")) << c.state << " at " << second << " s: " << json;
            }
        }
        EXPECT_EQ(Has(json, "\"frozen\":true"), c.frozen) << c.state << ": " << json;
    }
}

TEST(NodeBoard, BlackWhilePlayingIsSaidAndAPictureOnlyForAHostOnTheBoard)
{
    NodeBoard board;
    board.SetHosts({"a", "b"});
    board.NoteStatus("a", Status("playing", 1000), 0);
    board.NoteSnapshot("a", Picture(0, 0, 0), 0);
    board.NoteStatus("b", Status("stopped", 0), 0);
    board.NoteSnapshot("b", Picture(0, 0, 0), 0);
    const std::string json = board.Json(10);
    EXPECT_TRUE(Has(json, "\"host\":\"a\"")) << json;
    EXPECT_NE(json.find("\"black\":true"), std::string::npos) << json;
    EXPECT_EQ(json.find("\"black\":true"), json.rfind("\"black\":true")) << "a stopped node's black is no fault";
    std::string jpeg;
    EXPECT_TRUE(board.Snapshot("a", jpeg));
    EXPECT_FALSE(jpeg.empty());
    EXPECT_FALSE(board.Snapshot("c", jpeg));
    EXPECT_FALSE(board.Snapshot("../a", jpeg));
}

TEST(NodeBoard, ANodesTextCannotBreakTheJson)
{
    NodeBoard board;
    board.SetHosts({"n"});
    // A movie name with a quote, a backslash, a line break and a byte that is no ASCII, and
    // a number field that is text: all written back as JSON strings.
    board.NoteStatus("n",
                     "{\"node\":3,\"state\":\"playing\",\"movie\":\"/a\\\"},{\\\"x\\\\\\n\\u00e9.mp4\","
                     "\"volume\":\"</script><b>\",\"faults\":12}",
                     0);
    const std::string json = board.Json(0);
    EXPECT_TRUE(JsonIsValid(json)) << json;
    EXPECT_TRUE(Has(json, "\"volume\":null")) << "a number field's text is not known: " << json;
    EXPECT_TRUE(Has(json, "\"faults\":12")) << json;
    EXPECT_TRUE(Has(json, "\"node\":3")) << json;
    EXPECT_TRUE(Has(json, "\\u00e9.mp4")) << "a byte that is no ASCII goes on as \\u00XX: " << json;
}

// A movie with a soundtrack that plays, unmuted, and sounds under -60 dBFS
// (or not at all) for 3 s is "silent"; one that need not sound is not.
TEST(NodeBoard, SilentWhenASoundtrackThatShouldBeHeardIsNot)
{
    const struct {
        const char* name;
        std::string fields; // added to a playing node's status
        bool silent;        // after 4 s of it
    } rows[] = {
        {"no level at all", R"("sound_track":true,"muted":false,"volume":100,"sound_level_db":null)", true},
        {"under -60 dBFS", R"("sound_track":true,"muted":false,"volume":100,"sound_level_db":-72.5)", true},
        {"heard", R"("sound_track":true,"muted":false,"volume":100,"sound_level_db":-20.0)", false},
        {"muted", R"("sound_track":true,"muted":true,"volume":100,"sound_level_db":null)", false},
        {"volume 0", R"("sound_track":true,"muted":false,"volume":0,"sound_level_db":null)", false},
        {"a silent film", R"("sound_track":false,"muted":false,"volume":100,"sound_level_db":null)", false},
        {"an older node without the field", R"("muted":false,"volume":100,"sound_level_db":null)", false},
    };
    for (const auto& row : rows) {
        NodeBoard board;
        board.SetHosts({"n"});
        std::string json;
        for (int second = 0; second <= 4; ++second) {
            std::string reply = Status("playing", 5000 + second * 1000);
            reply.insert(reply.size() - 1, "," + row.fields);
            board.NoteStatus("n", reply, 10000 + second * 1000);
            json = board.Json(10000 + second * 1000);
            if (second < 3) {
                EXPECT_TRUE(Has(json, "\"silent\":false")) << row.name << " at " << second << " s: " << json;
            }
        }
        EXPECT_EQ(Has(json, "\"silent\":true"), row.silent) << row.name << ": " << json;
    }
    // Heard again: the flag goes at once.
    NodeBoard board;
    board.SetHosts({"n"});
    for (int second = 0; second <= 4; ++second) {
        std::string reply = Status("playing", 5000 + second * 1000);
        reply.insert(reply.size() - 1, R"(,"sound_track":true,"muted":false,"volume":100,"sound_level_db":null)");
        board.NoteStatus("n", reply, 10000 + second * 1000);
    }
    std::string reply = Status("playing", 10000);
    reply.insert(reply.size() - 1, R"(,"sound_track":true,"muted":false,"volume":100,"sound_level_db":-10.0)");
    board.NoteStatus("n", reply, 15000);
    EXPECT_TRUE(Has(board.Json(15000), "\"silent\":false"));
}

// A node whose GUI thread hangs answers from its last published status:
// its age tells, and the tile is "not responding" beyond 2 s.
TEST(NodeBoard, ANodeAnsweringFromAStaleStatusIsNotResponding)
{
    const struct {
        const char* name;
        int ageMs;
        bool notResponding;
    } rows[] = {{"fresh", 100, false}, {"2 s", 2000, false}, {"2.5 s", 2500, true}, {"an older node without the field", -2, false}};
    for (const auto& row : rows) {
        NodeBoard board;
        board.SetHosts({"n"});
        std::string reply = Status("playing", 1000);
        if (row.ageMs != -2) {
            reply.insert(reply.size() - 1, ",\"status_age_ms\":" + std::to_string(row.ageMs));
        }
        board.NoteStatus("n", reply, 0);
        const std::string json = board.Json(0);
        EXPECT_TRUE(Has(json, std::string("\"not_responding\":") + (row.notResponding ? "true" : "false")))
            << row.name << ": " << json;
    }
}

// A node that answers oddly costs at most its own fields: the board lives,
// its JSON parses, and an odd number is written as unknown (null).
TEST(NodeBoard, OddNumbersAreUnknownAndNeverBreakTheBoard)
{
    struct Row {
        const char* name;
        std::string reply;
        std::string expected; // in the board's JSON
    };
    const Row rows[] = {
        {"20 digits", "{\"node\":7,\"state\":\"playing\",\"position_ms\":99999999999999999999}", "\"position_ms\":null"},
        {"leading zeros: no JSON, no status reply at all", "{\"node\":7,\"volume\":007}", "\"answered\":false"},
        {"beyond 64 bits signed", "{\"node\":7,\"length_ms\":18446744073709551615}", "\"length_ms\":null"},
        {"a fraction", "{\"node\":7,\"volume\":50.5}", "\"volume\":null"},
        {"an object for a number", "{\"node\":7,\"volume\":{\"a\":[1,2]}}", "\"volume\":null"},
        {"a byte that is no UTF-8: no JSON", "{\"node\":7,\"state\":\"\xff\"}", "\"answered\":false"},
        {"deep nesting", "{\"node\":7,\"x\":" + std::string(4000, '[') + std::string(4000, ']') + "}", "\"x\":null"},
        {"a plus sign: no status reply at all", "{\"node\":7,\"volume\":+5}", "\"answered\":false"},
        {"a minus sign", "{\"node\":7,\"volume\":-5}", "\"volume\":-5"},
        {"1e999: no JSON number, no status reply at all", "{\"node\":7,\"length_ms\":1e999}", "\"answered\":false"},
        {"1e300", "{\"node\":7,\"length_ms\":1e300}", "\"length_ms\":null"},
        {"a number for a text", "{\"node\":7,\"state\":5}", "\"state\":null"},
        {"a sound level", "{\"node\":7,\"sound_level_db\":-12.5}", "\"sound_level_db\":-12.5"},
        {"a sound level out of range", "{\"node\":7,\"sound_level_db\":1e300}", "\"sound_level_db\":null"},
        {"the largest 64-bit number", "{\"node\":7,\"length_ms\":9223372036854775807}",
         "\"length_ms\":9223372036854775807"},
        {"an empty field: no status reply at all", "{\"node\":7,\"volume\":}", "\"answered\":false"},
        {"no node number", "{\"state\":\"playing\",\"volume\":50}", "\"volume\":50"},
    };
    for (const Row& row : rows) {
        NodeBoard board;
        board.SetHosts({"n"});
        board.NoteStatus("n", row.reply, 0);
        board.NoteSnapshot("n", Picture(200, 0, 0), 0);
        board.NoteStatus("n", row.reply, 1000);
        const std::string json = board.Json(1000);
        EXPECT_TRUE(JsonIsValid(json)) << row.name << ": " << json;
        EXPECT_TRUE(Has(json, row.expected)) << row.name << ": " << json;
        EXPECT_FALSE(Has(json, "\"frozen\":true")) << row.name << ": " << json;
    }
}

// A picture is checked before it is decoded: one whose header claims more
// than a snapshot can be, or bytes that are no JPEG, are refused; the tile
// keeps its last good picture and says "bad picture" until a good one comes.
TEST(NodeBoard, APictureThatClaimsTooMuchOrIsNoJpegIsRefusedBeforeDecoding)
{
    // A real 32x18 JPEG whose frame header (SOF0) is made to claim 30000 x 30000.
    std::string huge = Picture(0, 0, 200);
    const size_t sof = huge.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    for (const size_t at : {sof + 5, sof + 7}) {
        huge[at] = static_cast<char>(30000 >> 8);
        huge[at + 1] = static_cast<char>(30000 & 0xFF);
    }
    const struct {
        const char* name;
        std::string jpeg;
    } rows[] = {{"claims 30000 x 30000", huge}, {"no JPEG", "GIF89a not a jpeg at all"}};
    for (const auto& row : rows) {
        NodeBoard board;
        board.SetHosts({"n"});
        board.NoteStatus("n", Status("playing", 1000), 0);
        const std::string good = Picture(200, 0, 0);
        board.NoteSnapshot("n", good, 0);
        board.NoteSnapshot("n", row.jpeg, 500);
        const std::string json = board.Json(500);
        EXPECT_TRUE(Has(json, "\"bad_picture\":true")) << row.name << ": " << json;
        EXPECT_TRUE(Has(json, "\"snapshot_serial\":1")) << row.name << ": the bad picture was taken";
        std::string kept;
        ASSERT_TRUE(board.Snapshot("n", kept));
        EXPECT_EQ(kept, good) << row.name;
        board.NoteSnapshot("n", Picture(0, 200, 0), 1000);
        EXPECT_TRUE(Has(board.Json(1000), "\"bad_picture\":false")) << row.name << ": a good picture clears it";
    }
}

} // namespace

namespace {

// A node on the timeline t0 whose pass started errorMs off its place by its
// own clock, which read nowMs when it replied.
std::string TimelineStatus(int64_t t0, const char* errorMs, int64_t nowMs, bool synchronized = true)
{
    return "{\"node\":7,\"state\":\"playing\",\"movie\":\"/show/a.mp4\",\"timeline_t0_ms\":" + std::to_string(t0) +
           ",\"pass_started_ms\":1767225610004,\"timeline_error_ms\":" + errorMs +
           ",\"frame_period_ms\":40.0,\"clock_synchronized\":" + (synchronized ? "true" : "false") +
           ",\"now_ms\":" + std::to_string(nowMs) + "}";
}

TEST(NodeBoard, NodesOnATimelineAreGroupedAndOneOffTheOthersIsFlagged)
{
    constexpr int64_t kT0 = 1767225600000;
    constexpr double kAskedAt = 1767225700000.5; // the dashboard's clock half-way through the query
    const struct {
        const char* host;
        std::string reply;
        const char* clockOff;    // "clock_off" and "clock_off_ms"
        const char* step;        // "step_error_ms" and "out_of_step"
    } nodes[] = {
        {"a", TimelineStatus(kT0, "1.5", 1767225700001), R"("clock_off_ms":0.5,"clock_off":false)",
         R"("step_error_ms":1.0,"out_of_step":false)"},
        {"b", TimelineStatus(kT0, "-3.0", 1767225700002), R"("clock_off_ms":1.5,"clock_off":false)",
         R"("step_error_ms":-4.5,"out_of_step":false)"},
        // Its time service failed: 200 ms ahead, so its passes start 200 ms early.
        {"c", TimelineStatus(kT0, "0.5", 1767225700200), R"("clock_off_ms":199.5,"clock_off":true)",
         R"("step_error_ms":-199.0,"out_of_step":true)"},
        // Its clock agrees but its kernel calls it unsynchronised.
        {"d", TimelineStatus(kT0, "2.0", 1767225700000, false), R"("clock_off_ms":-0.5,"clock_off":true)",
         R"("step_error_ms":2.5,"out_of_step":false)"},
        // Another timeline; its pass 60 ms late on a film of 40 ms frames.
        {"e", TimelineStatus(kT0 + 1, "60.0", 1767225700000), R"("clock_off_ms":-0.5,"clock_off":false)",
         R"("step_error_ms":60.5,"out_of_step":true)"},
    };
    NodeBoard board;
    board.SetHosts({"a", "b", "c", "d", "e", "f"});
    for (const auto& node : nodes) {
        board.NoteStatus(node.host, node.reply, 1000, kAskedAt);
    }
    board.NoteStatus("f", Status("playing", 500), 1000, kAskedAt); // no timeline, no clock told
    const std::string json = board.Json(1100);
    for (const auto& node : nodes) {
        SCOPED_TRACE(node.host);
        const size_t tile = json.find(std::string("\"host\":\"") + node.host + "\"");
        ASSERT_NE(tile, std::string::npos) << json;
        const std::string text = json.substr(tile, json.find("\"status\"", tile) - tile);
        EXPECT_TRUE(Has(text, node.clockOff)) << text;
        EXPECT_TRUE(Has(text, node.step)) << text;
    }
    const std::string plain = json.substr(json.find("\"host\":\"f\""));
    EXPECT_TRUE(Has(plain, R"("clock_off_ms":null,"clock_off":false,"step_error_ms":null,"out_of_step":false)"))
        << plain;
    EXPECT_TRUE(Has(json, R"("timelines":[{"t0_ms":1767225600000,"hosts":["a","b","c","d"],"spread_ms":201.5},)"
                          R"({"t0_ms":1767225600001,"hosts":["e"],"spread_ms":0.0}])"))
        << json;
    EXPECT_TRUE(JsonIsValid(json));
    // Once they stop answering, they leave their timeline and lose their flags.
    const std::string later = board.Json(1000 + NodeBoard::kNoAnswerMs + 1);
    EXPECT_TRUE(Has(later, R"("timelines":[])")) << later;
    EXPECT_FALSE(Has(later, R"("clock_off":true)")) << later;
}

} // namespace
