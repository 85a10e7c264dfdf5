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
    EXPECT_TRUE(Has(json, "\"volume\":\"</script><b>\"")) << json;
    EXPECT_TRUE(Has(json, "\"faults\":12")) << json;
    EXPECT_TRUE(Has(json, "\"node\":3")) << json;
    EXPECT_EQ(JsonText("a\"b\\c\n\xff"), "\"a\\\"b\\\\c\\u000a\\u00ff\"");
}

} // namespace
