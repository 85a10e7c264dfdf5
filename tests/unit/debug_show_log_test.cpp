/*
 * Drives the show log through opening, writing and closing, and compares the file it leaves in the
 * working directory byte for byte. The log is one process-wide state without a handle, so the
 * fixture closes it after each test. The fixed clock decides both the file's name and the date and
 * time in its header, and must be set before the log is opened. The last test runs a writer thread
 * against repeated opens and closes.
 */
#include "util/debug_show_log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "support/fixed_local_time.h"
#include "support/scoped_work_dir.h"

namespace {

// The number is the day serial of the date in m_clock; change one and the other must follow.
constexpr const char* kTodaysLog = "DebugAxoVideoPlayer_119357"; // 13 December 2026

const std::string kHeader = "\n\n******  Find AXO Show 12/13/26  9:05 AM  ********\n\n\n\n";

class DebugShowLogTest : public ::testing::Test {
protected:
    // Runs before the members are destroyed, so the log is closed while its directory and the
    // fixed time are still in place.
    void TearDown() override { CloseDebugShowLog(); }
    ScopedWorkDir m_dir;
    FixedLocalTime m_clock{2026, 12, 13, 9, 5, 30};
};

TEST_F(DebugShowLogTest, ClosedLogWritesNothing)
{
    EXPECT_FALSE(DebugShowLogIsOpen());
    WriteDebugShowLog("Msg AxoCmd2Player_Play Received at %d\n", 1);
    EXPECT_FALSE(std::filesystem::exists(kTodaysLog));
}

TEST_F(DebugShowLogTest, OpenWritesHeaderAndLinesReachTheFileAtClose)
{
    OpenDebugShowLog();
    ASSERT_TRUE(DebugShowLogIsOpen());
    WriteDebugShowLog("Msg AxoCmd2Player_LoadPlayFile Received at %d\n", 123456);
    WriteDebugShowLog("View Msg CMD AxoCmd2Player_LoadPlayFile Received %d\n", 123460);
    CloseDebugShowLog();
    EXPECT_FALSE(DebugShowLogIsOpen());
    // The file is read only after the close, since lines may still sit in the stream's buffer
    // until then.
    EXPECT_EQ(ReadWholeFile(kTodaysLog), kHeader +
                                             "Msg AxoCmd2Player_LoadPlayFile Received at 123456\n"
                                             "View Msg CMD AxoCmd2Player_LoadPlayFile Received 123460\n");
    WriteDebugShowLog("after close %d\n", 1);
    CloseDebugShowLog(); // closing twice is harmless
    EXPECT_EQ(ReadWholeFile(kTodaysLog).find("after close"), std::string::npos);
}

TEST_F(DebugShowLogTest, HeaderAtMidnightHasBlankTime)
{
    FixedLocalTime::Set(2026, 12, 13, 0, 0, 0);
    OpenDebugShowLog();
    CloseDebugShowLog();
    // The blank time is one space between the two pairs that surround the time, which makes five
    // in a row.
    EXPECT_EQ(ReadWholeFile(kTodaysLog), "\n\n******  Find AXO Show 12/13/26     ********\n\n\n\n");
}

TEST_F(DebugShowLogTest, SecondSearchAppendsSecondHeaderToTheSameDaysFile)
{
    {
        // Text from before the first open shows that the log appends and does not truncate.
        std::FILE* existing = std::fopen(kTodaysLog, "w");
        std::fputs("earlier run\n", existing);
        std::fclose(existing);
    }
    OpenDebugShowLog();
    WriteDebugShowLog("first %d\n", 1);
    OpenDebugShowLog(); // no server found: a new search closes and reopens
    WriteDebugShowLog("second %d\n", 2);
    CloseDebugShowLog();
    EXPECT_EQ(ReadWholeFile(kTodaysLog), "earlier run\n" + kHeader + "first 1\n" + kHeader + "second 2\n");
}

TEST_F(DebugShowLogTest, LogKeepsTheDayItWasOpenedOn)
{
    FixedLocalTime::Set(2026, 12, 13, 23, 59, 0);
    OpenDebugShowLog();
    FixedLocalTime::Set(2026, 12, 14, 0, 5, 0);
    WriteDebugShowLog("after midnight\n");
    CloseDebugShowLog();
    EXPECT_NE(ReadWholeFile(kTodaysLog).find("after midnight\n"), std::string::npos);
    // The name is chosen at the open, so a line written on the 14th still goes to the file of the
    // 13th.
    EXPECT_FALSE(std::filesystem::exists("DebugAxoVideoPlayer_119358"));
}

TEST_F(DebugShowLogTest, UnopenableFileLeavesTheLogClosed)
{
    // A directory under the log's name makes the open fail, and its emptiness afterwards shows
    // that the write was dropped.
    std::filesystem::create_directory(kTodaysLog);
    OpenDebugShowLog();
    EXPECT_FALSE(DebugShowLogIsOpen());
    WriteDebugShowLog("dropped\n");
    EXPECT_TRUE(std::filesystem::is_empty(kTodaysLog));
}

TEST_F(DebugShowLogTest, WritesFromAnotherThreadNeverMeetAClose)
{
    // The listener thread writes while the GUI thread reopens and closes, as
    // at a new search or at the frame's close. Every line that reaches the
    // file is whole, and nothing touches a closed stream (the sanitizer build
    // would see it).
    std::atomic<bool> stop{false};
    std::thread listener([&] {
        // The bound ends the thread even if the stop flag never came.
        for (int i = 0; i < 10000000 && !stop.load(); ++i) {
            WriteDebugShowLog("Msg AxoCmd2Player_Play Received at %d\n", i);
        }
    });
    for (int round = 0; round < 100; ++round) {
        OpenDebugShowLog();
        // The pause gives the listener time to write while the log is open; without it the final
        // count of lines could be 0.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        CloseDebugShowLog();
    }
    stop.store(true);
    listener.join();

    const std::string content = ReadWholeFile(kTodaysLog);
    size_t at = 0;
    int lines = 0;
    while (at < content.size()) {
        // The header is tried first because it begins with line breaks, which would otherwise be
        // taken for empty, broken lines.
        if (content.compare(at, kHeader.size(), kHeader) == 0) {
            at += kHeader.size();
            continue;
        }
        const size_t end = content.find('\n', at);
        ASSERT_NE(end, std::string::npos) << "unterminated line at byte " << at;
        const std::string line = content.substr(at, end - at);
        ASSERT_EQ(line.rfind("Msg AxoCmd2Player_Play Received at ", 0), 0u) << "broken line: " << line;
        at = end + 1;
        ++lines;
    }
    EXPECT_GT(lines, 0);
}

} // namespace
