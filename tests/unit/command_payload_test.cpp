#include "net/command_payload.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ReadUnsignedNumber, Table)
{
    const struct {
        const char* text;
        uint32_t value;
    } cases[] = {
        {"0", 0},
        {"7", 7},
        {"  \t42", 42},
        {"+15", 15},
        {"12abc", 12},
        {"1500,1,/a.mp4", 1500},
        {"", 0},
        {"abc", 0},
        {" ", 0},
        {"-1", 4294967295u},
        {"-2", 4294967294u},
        {"4294967295", 4294967295u},
        {"4294967296", 4294967295u},
        {"99999999999999999999999", 4294967295u},
        {"-99999999999", 4294967295u},
        {"00012", 12},
        {"1 2", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReadUnsignedNumber(c.text), c.value) << '"' << c.text << '"';
    }
    EXPECT_EQ(ReadUnsignedNumber(nullptr), 0u);
}

TEST(ReadSignedNumber, Table)
{
    const struct {
        const char* text;
        int32_t value;
    } cases[] = {
        {"0", 0},          {"1", 1},           {"-1", -1},         {" +3", 3},
        {"", 0},           {"x", 0},           {"12x", 12},        {"2147483647", 2147483647},
        {"2147483648", 2147483647}, {"-2147483648", -2147483647 - 1}, {"-99999999999", -2147483647 - 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReadSignedNumber(c.text), c.value) << '"' << c.text << '"';
    }
}

TEST(SplitPayload, Table)
{
    const struct {
        const char* name;
        const char* payload;
        const char* first;
        const char* second;
        const char* path;
    } cases[] = {
        {"three fields", "7,1,/shows/a.mp4", "7", "1", "/shows/a.mp4"},
        {"path with commas", "7,0,/shows/a,b,c.mp4", "7", "0", "/shows/a,b,c.mp4"},
        {"no comma", "1200", "1200", "", ""},
        {"one comma", "1200,1", "1200", "1", ""},
        {"empty fields", ",,", "", "", ""},
        {"empty", "", "", "", ""},
        {"trailing comma", "5,1,", "5", "1", ""},
    };
    for (const auto& c : cases) {
        std::string text = c.payload;
        const PayloadFields fields = SplitPayload(text.data());
        EXPECT_STREQ(fields.first, c.first) << c.name;
        EXPECT_STREQ(fields.second, c.second) << c.name;
        EXPECT_STREQ(fields.path, c.path) << c.name;
    }
    const PayloadFields none = SplitPayload(nullptr);
    EXPECT_STREQ(none.path, "");
}

} // namespace
