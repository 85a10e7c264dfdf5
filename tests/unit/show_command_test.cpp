/*
 * Checks how a command code and its payload are split into typed fields, without carrying anything
 * out. The code decides which fields are read; the others keep their defaults. A code that is no
 * player command gives no value at all, while a known code with a poor payload still parses, and
 * judging it is left to whoever carries the command out.
 */
#include "net/show_command.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

TEST(ParseShowCommand, EachCodeReadsItsFields)
{
    const struct {
        const char* name;
        uint16_t code;
        // A std::string and not a char pointer, because one row holds a zero byte in the middle;
        // its "s" literal keeps the full length.
        std::string payload;
        bool parsed;
        // Filled by position: code, text, showTime, delayMs, sound, on, path, t0Ms. Sound defaults
        // to true where a command has no such field, but a 109 or 118 that lacks it reads 0 and so
        // gives false. An unreadable, negative or overflowing t0 leaves t0Ms empty and the other
        // fields intact.
        ShowCommand value; // code and text are checked apart
    } cases[] = {
        {"104 path whole, commas and all", 104, "/m/a,b.mp4", true, {0, "", 0, 0, true, false, "/m/a,b.mp4", std::nullopt}},
        {"104 empty path", 104, "", true, {0, "", 0, 0, true, false, "", std::nullopt}},
        {"105 1 mutes", 105, "1", true, {0, "", 0, 0, true, true, "", std::nullopt}},
        {"105 0 sounds", 105, "0", true, {0, "", 0, 0, true, false, "", std::nullopt}},
        {"105 leading blanks", 105, "  7", true, {0, "", 0, 0, true, true, "", std::nullopt}},
        {"106 nothing to read", 106, "junk", true, {0, "", 0, 0, true, false, "", std::nullopt}},
        {"108 nothing to read", 108, "", true, {0, "", 0, 0, true, false, "", std::nullopt}},
        {"109 time, sound, path", 109, "7,1,/m/a,b.mp4", true, {0, "", 7, 0, true, false, "/m/a,b.mp4", std::nullopt}},
        {"109 sound 0", 109, "7,0,/m/a.mp4", true, {0, "", 7, 0, false, false, "/m/a.mp4", std::nullopt}},
        {"109 sound -1 is on", 109, "7,-1,/m/a.mp4", true, {0, "", 7, 0, true, false, "/m/a.mp4", std::nullopt}},
        {"109 without commas", 109, "1200", true, {0, "", 1200, 0, false, false, "", std::nullopt}},
        {"110 time, rest ignored", 110, "7,junk", true, {0, "", 7, 0, true, false, "", std::nullopt}},
        {"111 delay, sound, path", 111, "1500,1,/m/c.mp4", true, {0, "", 0, 1500, true, false, "/m/c.mp4", std::nullopt}},
        {"111 largest delay", 111, "4294967295,0,/m", true, {0, "", 0, 4294967295u, false, false, "/m", std::nullopt}},
        {"114 1 loops", 114, "1", true, {0, "", 0, 0, true, true, "", std::nullopt}},
        {"114 0 plays once", 114, "0", true, {0, "", 0, 0, true, false, "", std::nullopt}},
        {"115 as a 109", 115, "3,1,/m/d.mp4", true, {0, "", 3, 0, true, false, "/m/d.mp4", std::nullopt}},
        {"118 t0, sound, path", 118, "1767225600000,1,/m/a,b.mp4", true,
         {0, "", 0, 0, true, false, "/m/a,b.mp4", 1767225600000}},
        {"118 sound 0", 118, "5,0,/m/a.mp4", true, {0, "", 0, 0, false, false, "/m/a.mp4", 5}},
        {"118 t0 no number", 118, "soon,1,/m/a.mp4", true, {0, "", 0, 0, true, false, "/m/a.mp4", std::nullopt}},
        {"118 t0 negative", 118, "-5,1,/m/a.mp4", true, {0, "", 0, 0, true, false, "/m/a.mp4", std::nullopt}},
        {"118 t0 with a tail", 118, "12x,1,/m/a.mp4", true, {0, "", 0, 0, true, false, "/m/a.mp4", std::nullopt}},
        {"118 t0 beyond 64 bits", 118, "99999999999999999999,1,/m", true,
         {0, "", 0, 0, true, false, "/m", std::nullopt}},
        {"118 empty", 118, "", true, {0, "", 0, 0, false, false, "", std::nullopt}},
        {"payload ends at its NUL", 104, "/m/a.mp4\0/m/b.mp4"s, true, {0, "", 0, 0, true, false, "/m/a.mp4", std::nullopt}},
        {"102 is not a player command", 102, ">3", false, {}},
        {"112 is answered apart", 112, "", false, {}},
        {"113 is a reply", 113, "{}", false, {}},
        {"116 is not in use", 116, "1", false, {}},
        {"0 is not in use", 0, "", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<ShowCommand> command = ParseShowCommand(c.code, c.payload);
        // ASSERT leaves the whole test on a mismatch, so the fields below are not read from an
        // empty result.
        ASSERT_EQ(command.has_value(), c.parsed);
        if (!command) {
            continue;
        }
        EXPECT_EQ(command->code, c.code);
        // The text ends at the first zero byte. Without one, find returns npos and substr yields
        // the whole payload.
        EXPECT_EQ(command->text, c.payload.substr(0, c.payload.find('\0')));
        EXPECT_EQ(command->showTime, c.value.showTime);
        EXPECT_EQ(command->delayMs, c.value.delayMs);
        EXPECT_EQ(command->sound, c.value.sound);
        EXPECT_EQ(command->on, c.value.on);
        EXPECT_EQ(command->path, c.value.path);
        EXPECT_EQ(command->t0Ms, c.value.t0Ms);
    }
}

} // namespace
