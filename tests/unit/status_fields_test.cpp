// A node's status reply read back by axoctl: every byte of a path survives
// the trip, and a field is taken only as what it must be.
#include <gtest/gtest.h>

#include <string>

#include "net/status_reply.h"
#include "tools/axoctl/status_fields.h"

TEST(StatusFields, EveryByteOfAPathSurvivesTheTripAsAsciiOnTheWire)
{
    std::string path = "/";
    // The bytes run from 1 to 255, so the path holds quotes, the backslash, control bytes and the
    // whole upper half; byte 0 is left out.
    for (int byte = 1; byte < 256; ++byte) {
        path += static_cast<char>(byte);
    }
    PlayerStatus status;
    status.movie = path;
    const std::string reply = BuildStatusReply(status);
    for (const char c : reply) {
        ASSERT_LT(static_cast<unsigned char>(c), 0x80u) << "the wire text is ASCII only";
    }
    // Byte 0xe9 is escaped by its own value, one escape for one byte, and is not decoded as part
    // of a UTF-8 sequence.
    EXPECT_NE(reply.find("\\u00e9"), std::string::npos) << "a byte that is no ASCII is \\u00XX, as before";
    const auto read = ReadStatusReply(reply);
    ASSERT_TRUE(read);
    EXPECT_EQ(TextField(*read, "movie"), path);
    // Neither field was set above, so these two lines read back the defaults of PlayerStatus.
    EXPECT_EQ(WholeField(*read, "position_ms"), -1);
    EXPECT_EQ(FlagField(*read, "muted"), false);
}

TEST(StatusFields, AFieldIsTakenOnlyAsWhatItMustBe)
{
    const struct {
        const char* reply;
        std::optional<int64_t> whole;
        std::optional<bool> flag;
        std::optional<std::string> text;
    } rows[] = {
        {R"({"f":42})", 42, std::nullopt, std::nullopt},
        {R"({"f":-9223372036854775808})", INT64_MIN, std::nullopt, std::nullopt},
        {R"({"f":9223372036854775808})", std::nullopt, std::nullopt, std::nullopt},
        {R"({"f":1.0})", std::nullopt, std::nullopt, std::nullopt},
        {R"({"f":true})", std::nullopt, true, std::nullopt},
        {R"({"f":"12"})", std::nullopt, std::nullopt, "12"},
        {R"({"f":null})", std::nullopt, std::nullopt, std::nullopt},
        {R"({"g":1})", std::nullopt, std::nullopt, std::nullopt},
        {R"({"f":"\u20ac"})", std::nullopt, std::nullopt, "\xe2\x82\xac"},
    };
    for (const auto& row : rows) {
        const auto read = ReadStatusReply(row.reply);
        ASSERT_TRUE(read) << row.reply;
        EXPECT_EQ(WholeField(*read, "f"), row.whole) << row.reply;
        EXPECT_EQ(FlagField(*read, "f"), row.flag) << row.reply;
        EXPECT_EQ(TextField(*read, "f"), row.text) << row.reply;
    }
    // Text after a complete object is refused too, as "{} {}" shows.
    for (const char* notAnObject : {"", "[1]", "\"x\"", "{\"f\":1", "{\"f\":01}", "{} {}"}) {
        EXPECT_FALSE(ReadStatusReply(notAnObject)) << notAnObject;
    }
}
