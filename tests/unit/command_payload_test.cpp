/*
 * Checks, from a table of payload texts, that SplitPayload cuts at the first two commas only and
 * gives empty strings, not nulls, for fields that are absent.
 */
#include "net/command_payload.h"

#include <gtest/gtest.h>

#include <string>

namespace {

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
        // A writable copy for each case, kept alive while its fields are read, since they may
        // point into it.
        std::string text = c.payload;
        const PayloadFields fields = SplitPayload(text.data());
        EXPECT_STREQ(fields.first, c.first) << c.name;
        EXPECT_STREQ(fields.second, c.second) << c.name;
        EXPECT_STREQ(fields.path, c.path) << c.name;
    }
    // A null payload must still give a path that can be read.
    const PayloadFields none = SplitPayload(nullptr);
    EXPECT_STREQ(none.path, "");
}

} // namespace
