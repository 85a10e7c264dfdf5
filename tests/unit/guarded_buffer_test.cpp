/*
 * Exercises character buffers whose storage is followed by two guard bytes, 'Q' and 'Z', from
 * filling through Assign and Trim to release. The plain tests read the guard directly, just past
 * the capacity. The GuardTest cases overwrite it and then look for a report in the exit error
 * file, each in its own ScopedWorkDir. Storage counts as damaged when both guard bytes have
 * changed; release then reports it and leaves it allocated, so those tests hold the pointer and
 * free it themselves.
 */
#include "util/guarded_buffer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "support/scoped_work_dir.h"
#include "util/exit_error_report.h"

namespace {

// Takes an explicit count so that a comparison runs past NULs and into the guard. The count may be
// at most the capacity plus 2, since the storage ends there.
std::string Bytes(const GuardedBuffer& buffer, size_t count)
{
    return std::string(buffer.data, count);
}

TEST(GuardedBuffer, FixedBufferHasZeroStorageAndGuard)
{
    GuardedBuffer buffer = GuardedBuffer::Fixed(20);
    ASSERT_NE(buffer.data, nullptr);
    EXPECT_EQ(buffer.capacity, 20u);
    EXPECT_EQ(buffer.kind, GuardedBuffer::kFixed);
    EXPECT_EQ(buffer.reserved, 0u);
    EXPECT_EQ(Bytes(buffer, 22), std::string(20, '\0') + "QZ");
}

TEST(GuardedBuffer, AssignToFixedBufferCutsAndKeepsGuard)
{
    GuardedBuffer buffer = GuardedBuffer::Fixed(4);
    // Set to a nonzero value so that the check for 0 below proves Assign resets it.
    buffer.reserved = 7;
    Assign(buffer, "abcdef");
    // The capacity of 4 includes the terminator, so three characters of "abcdef" fit. The expected
    // string needs its length of 6 spelled out, or it would end at the inner NUL.
    EXPECT_EQ(Bytes(buffer, 6), std::string("abc\0QZ", 6));
    EXPECT_EQ(buffer.reserved, 0u);

    Assign(buffer, "x");
    EXPECT_EQ(Bytes(buffer, 6), std::string("x\0\0\0QZ", 6)); // rest NUL-filled

    Assign(buffer, nullptr);
    EXPECT_EQ(buffer.data[0], '\0');
    EXPECT_EQ(buffer.capacity, 4u);
}

TEST(GuardedBuffer, AssignToFixedBufferWithoutStorageDoesNothing)
{
    GuardedBuffer buffer;
    // A default buffer is growable. Changing only the kind gives a fixed buffer with no storage,
    // which Assign must not allocate for.
    buffer.kind = GuardedBuffer::kFixed;
    Assign(buffer, "text");
    Assign(buffer, nullptr);
    EXPECT_EQ(buffer.data, nullptr);
    EXPECT_EQ(buffer.capacity, 0u);
}

TEST(GuardedBuffer, GrowableBufferGrowsAndNeverShrinks)
{
    GuardedBuffer buffer;
    Assign(buffer, "abcde");
    // Five characters and the terminator make 6, so the guard sits at offsets 6 and 7 and 8 bytes
    // are compared.
    EXPECT_EQ(buffer.capacity, 6u);
    EXPECT_EQ(Bytes(buffer, 8), std::string("abcde\0QZ", 8));

    // Shorter text leaves the guard where it was, at the unchanged capacity, and NULs fill the
    // gap.
    Assign(buffer, "xyz");
    EXPECT_EQ(buffer.capacity, 6u);
    EXPECT_EQ(Bytes(buffer, 8), std::string("xyz\0\0\0QZ", 8));

    Assign(buffer, "123456789");
    EXPECT_EQ(buffer.capacity, 10u);
    EXPECT_EQ(Bytes(buffer, 12), std::string("123456789\0QZ", 12));

    Assign(buffer, nullptr);
    EXPECT_EQ(buffer.capacity, 10u);
    EXPECT_STREQ(buffer.data, "");
}

TEST(GuardedBuffer, AssignNoneToEmptyGrowableGivesEmptyText)
{
    GuardedBuffer buffer;
    Assign(buffer, nullptr);
    // One byte is allocated for the terminator, so data becomes a readable empty string instead of
    // staying null.
    EXPECT_EQ(buffer.capacity, 1u);
    EXPECT_EQ(Bytes(buffer, 3), std::string("\0QZ", 3));
}

TEST(GuardedBuffer, Trim)
{
    const struct {
        const char* name;
        const char* before;
        const char* after;
    } cases[] = {
        {"blanks, tabs inside and around", "  \tA\tB  ", "A B"},
        {"two tabs alone", "\t\t", ""},
        {"nothing to trim", "abc", "abc"},
        {"trailing tab becomes blank and goes", "abc\t", "abc"},
        {"empty", "", ""},
        {"inner blanks stay", "a  b", "a  b"},
    };
    for (const auto& c : cases) {
        GuardedBuffer buffer;
        Assign(buffer, c.before);
        // Tabs turn into blanks and then both ends are cut, in place: the first row loses three
        // leading and two trailing blanks and keeps the one between A and B. The capacity still
        // locates the guard afterwards.
        Trim(buffer);
        EXPECT_STREQ(buffer.data, c.after) << c.name;
        EXPECT_TRUE(GuardIntact(buffer.data, buffer.capacity)) << c.name;
    }
    GuardedBuffer none;
    Trim(none); // no storage: nothing happens
    EXPECT_EQ(none.data, nullptr);
}

class GuardTest : public ::testing::Test {
protected:
    ScopedWorkDir m_dir;
    std::string Reports() { return ReadWholeFile(kExitErrorFileName); }
};

TEST_F(GuardTest, ReleaseWithOneGuardByteChangedFreesWithoutReport)
{
    // Offsets 8 and 9 hold the guard of an 8-byte buffer; each is damaged alone, in a fresh
    // buffer.
    for (int changed : {0, 1}) {
        GuardedBuffer buffer = GuardedBuffer::Fixed(8);
        buffer.data[8 + changed] = '!';
        Release(buffer);
        EXPECT_EQ(buffer.data, nullptr);
        EXPECT_EQ(buffer.capacity, 0u);
    }
    EXPECT_EQ(Reports(), "");
}

TEST_F(GuardTest, ReleaseWithBothGuardBytesChangedReportsAndKeepsStorage)
{
    GuardedBuffer buffer;
    Assign(buffer, "abcde");
    // Release sets data to null even when it keeps the storage, so this copy is the only way left
    // to free it.
    char* storage = buffer.data;
    std::memcpy(storage, "abcdefgh", 8); // overruns into both guard bytes
    Release(buffer);
    EXPECT_EQ(buffer.data, nullptr);
    EXPECT_EQ(buffer.capacity, 0u);

    const std::string reports = Reports();
    EXPECT_NE(reports.find("\n\r6   0           Hex:  6   0\n\r"), std::string::npos) << reports;
    // The storage was kept, so it can still be read and freed here.
    EXPECT_EQ(std::string(storage, 8), "abcdefgh");
    std::free(storage);
}

TEST_F(GuardTest, ReleaseOfEmptyRecordsIsHarmless)
{
    GuardedBuffer buffer;
    Release(buffer);
    Release(buffer);
    EXPECT_EQ(buffer.data, nullptr);
    EXPECT_EQ(Reports(), "");
}

TEST_F(GuardTest, DestructorReleasesWithTheGuardTest)
{
    char* storage = nullptr;
    {
        GuardedBuffer buffer = GuardedBuffer::Fixed(4);
        // Saved because the buffer is gone after the inner scope, while its damaged storage
        // outlives it.
        storage = buffer.data;
        buffer.data[4] = 'x';
        buffer.data[5] = 'y';
    }
    EXPECT_NE(Reports().find("4   0           Hex:  4   0"), std::string::npos);
    std::free(storage);
}

TEST_F(GuardTest, GuardedBlockKeepsTheSameRule)
{
    char* intact = NewGuardedBlock(30);
    ASSERT_NE(intact, nullptr);
    EXPECT_EQ(std::string(intact + 30, 2), "QZ");
    intact[30] = 0; // one byte changed: still intact
    ReleaseGuardedBlock(intact, 30);
    EXPECT_EQ(Reports(), "");

    char* damaged = NewGuardedBlock(30);
    // 30 bytes of content plus the 2 guard bytes.
    std::memset(damaged, 'x', 32);
    // The block is a bare pointer, so the caller passes the size it asked for, which tells where
    // the guard lies. The report gives it in decimal and hex, 30 and 1E.
    ReleaseGuardedBlock(damaged, 30);
    EXPECT_NE(Reports().find("30   0           Hex:  1E   0"), std::string::npos);
    std::free(damaged);

    ReleaseGuardedBlock(nullptr, 30); // a block the heap never gave
}

} // namespace
