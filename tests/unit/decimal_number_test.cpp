/*
 * Runs the two text-to-number readers over tables of blanks, signs, trailing text and values
 * beyond 32 bits.
 */
#include "util/decimal_number.h"

#include <gtest/gtest.h>

namespace {

// Reading stops at the first character that is no digit, so "1500,1,/a.mp4" yields its first
// field. A minus sign wraps, making "-1" 2^32 - 1, but a magnitude that does not fit gives the
// maximum with either sign.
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

// Out-of-range values stop at the nearest limit. The lowest is written -2147483647 - 1 because
// 2147483648 does not fit an int.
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

} // namespace
