/*
 * Runs typed texts through ParseNodeAddressEntry, which accepts a leading number from 1 to 10 and
 * tells text without a number from a number out of range.
 */
#include "dialogs/node_address_entry.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ParseNodeAddressEntry, Table)
{
    using V = NodeAddressEntry::Verdict;
    const struct {
        std::string text;
        V verdict;
        // Holds the low 32 bits of the number: "-1" gives 4294967295 and "4294967297" gives 1, yet
        // stays OutOfRange, so this value alone cannot decide the verdict.
        uint32_t value;
    } cases[] = {
        {"1", V::Ok, 1},           {"10", V::Ok, 10},          {" 7", V::Ok, 7},
        {"7 hall", V::Ok, 7},      {"+3", V::Ok, 3},           {"", V::NotANumber, 0},
        {"abc", V::NotANumber, 0}, {"   ", V::NotANumber, 0},  {"-", V::NotANumber, 0},
        {"0", V::OutOfRange, 0},   {"11", V::OutOfRange, 11},  {"-1", V::OutOfRange, 4294967295u},
        {"-0", V::OutOfRange, 0},  {"4294967297", V::OutOfRange, 1},
        {std::string(63, ' ') + "5", V::NotANumber, 0}, // only 63 characters are read
    };
    for (const auto& c : cases) {
        const NodeAddressEntry entry = ParseNodeAddressEntry(c.text);
        EXPECT_EQ(entry.verdict, c.verdict) << '"' << c.text << '"';
        if (c.verdict != V::NotANumber) {
            EXPECT_EQ(entry.value, c.value) << '"' << c.text << '"';
        }
    }
}

} // namespace
