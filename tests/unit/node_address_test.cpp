/*
 * Checks the file that holds a node's address: reading it sets g_nodeAddress to a number from 1 to
 * 10, or to 0 when there is none, and writing it replaces the content with the number and a line
 * feed. The tests share that global, so each gives it a known value before a read.
 */
#include "net/node_address.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/scoped_work_dir.h"

namespace {

void WriteFile(const std::string& content)
{
    // Binary mode keeps the line ends as given. The temporary stream closes at the end of the
    // statement, so the content is on disk before the read.
    std::ofstream(kNodeAddressFileName, std::ios::binary) << content;
}

TEST(ReadNodeAddressFile, Table)
{
    const struct {
        const char* name;
        std::string content;
        int32_t address;
    } cases[] = {
        {"plain", "7\n", 7},
        {"no line feed", "7", 7},
        {"leading spaces", "   7\n", 7},
        {"words after the digits", "7 is this hall\n", 7},
        {"ten", "10\n", 10},
        {"one", "1\n", 1},
        {"zero", "0\n", 0},
        {"eleven", "11\n", 0},
        {"negative", "-3\n", 0},
        {"sign", "+4\n", 4},
        {"no digits", "hall\n", 0},
        {"empty first line, valid second", "\n5\n", 0},
        {"tab before the digits", "\t6\n", 6},
        {"carriage return line end", "8\r\n", 8},
        {"empty file", "", 0},
        {"98 spaces, then the number on the same line", std::string(98, ' ') + "9\n", 9},
        {"98 spaces and a line feed", std::string(98, ' ') + "\n3\n", 0},
        {"200 spaces, then the number", std::string(200, ' ') + "4\n", 4},
        {"spaces only, then a line", "   ", 0},
        {"huge number", "99999999999\n", 0},
    };
    for (const auto& c : cases) {
        ScopedWorkDir dir;
        WriteFile(c.content);
        // No row expects 99, so even an expected 0 proves that the read stored it.
        g_nodeAddress = 99;
        ReadNodeAddressFile();
        EXPECT_EQ(g_nodeAddress, c.address) << c.name;
    }
}

TEST(ReadNodeAddressFile, MissingOrUnreadableFileLeavesItUnset)
{
    ScopedWorkDir dir;
    g_nodeAddress = 5;
    ReadNodeAddressFile();
    EXPECT_EQ(g_nodeAddress, 0);
    // A directory under the file's name exists but cannot be read as a file.
    std::filesystem::create_directory(kNodeAddressFileName);
    g_nodeAddress = 5;
    ReadNodeAddressFile();
    EXPECT_EQ(g_nodeAddress, 0);
}

TEST(WriteNodeAddressFile, WritesTheNumberAndALineFeedThatReadsBack)
{
    ScopedWorkDir dir;
    // Longer than the new content, so anything not truncated would show up after "10\n".
    WriteFile("old content that is longer\n");
    ASSERT_TRUE(WriteNodeAddressFile(10));
    EXPECT_EQ(ReadWholeFile(kNodeAddressFileName), "10\n");
    g_nodeAddress = 0;
    ReadNodeAddressFile();
    EXPECT_EQ(g_nodeAddress, 10);

    // The file has to go first, or the directory could not take its name and the write would
    // succeed.
    std::filesystem::remove(kNodeAddressFileName);
    std::filesystem::create_directory(kNodeAddressFileName);
    EXPECT_FALSE(WriteNodeAddressFile(3));
}

} // namespace
