/*
 * Checks the lines LogTcpIpError appends to the day's log file: the stamp, the file chosen, the
 * cut of long messages, and the lock around the writing. The fixture fixes the local time at 2:07
 * PM on 13 December 2026, so whole files can be compared with literal text. Tests that need
 * another moment move the clock before they log.
 */
#include "util/tcpip_error_log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/fixed_local_time.h"
#include "support/scoped_work_dir.h"
#include "util/exit_error_report.h"
#include "util/log_lock.h"

namespace {

constexpr const char* kTodaysLog = "AXO_ErrorTcpIp_119357.txt"; // 13 December 2026

// GoogleTest builds a new fixture for each test, so a time set by one test is back at 14:07:45 for
// the next.
class TcpIpErrorLogTest : public ::testing::Test {
protected:
    ScopedWorkDir m_dir;
    FixedLocalTime m_clock{2026, 12, 13, 14, 7, 45};
};

TEST_F(TcpIpErrorLogTest, AppendsStampedLinesToTodaysFile)
{
    // The message's own two line feeds stay and the logger adds a third, hence the two blank lines
    // after an entry.
    LogTcpIpError("10035 Error - XmitMsg\n\n");
    LogTcpIpError("NULL DataGram Buffer\n\n");
    EXPECT_EQ(ReadWholeFile(kTodaysLog),
              "  12/13/26 - 2:07 PM - 10035 Error - XmitMsg\n\n\n"
              "  12/13/26 - 2:07 PM - NULL DataGram Buffer\n\n\n");
    EXPECT_EQ(ReadWholeFile(kExitErrorFileName), ""); // the date block's guard held
}

TEST_F(TcpIpErrorLogTest, NewDayStartsNewFile)
{
    FixedLocalTime::Set(2026, 12, 13, 23, 59, 0);
    LogTcpIpError("late\n\n");
    // Two minutes later the date has changed, and the number in the file name goes up by one, from
    // 119357 to 119358. The name therefore has to be worked out at the time of the call. The hour
    // after midnight is written as 0, not 12.
    FixedLocalTime::Set(2026, 12, 14, 0, 1, 0);
    LogTcpIpError("early\n\n");
    EXPECT_EQ(ReadWholeFile(kTodaysLog), "  12/13/26 - 11:59 PM - late\n\n\n");
    EXPECT_EQ(ReadWholeFile("AXO_ErrorTcpIp_119358.txt"), "  12/14/26 - 0:01 AM - early\n\n\n");
}

TEST_F(TcpIpErrorLogTest, MidnightShowsBlankTime)
{
    // At exactly 0:00 the time is left blank but its separators stay; one minute past, as in the
    // test above, it is written as 0:01 AM.
    FixedLocalTime::Set(2026, 12, 13, 0, 0, 0);
    LogTcpIpError("x");
    EXPECT_EQ(ReadWholeFile(kTodaysLog), "  12/13/26 -   - x\n");
}

TEST_F(TcpIpErrorLogTest, LongLineIsCutInsideTheAreaAndEndsWithLineFeed)
{
    const std::string longMessage = "12345 " + std::string(1000, 'e') + "\n\n";
    LogTcpIpError(longMessage.c_str());
    LogTcpIpError("after\n\n");
    const std::string content = ReadWholeFile(kTodaysLog);
    // Without a line feed, find gives npos, and npos + 1 wraps to 0: the first line is then empty
    // and the size check fails.
    const std::string first = content.substr(0, content.find('\n') + 1);
    // The cut takes the message's own line feeds away, so the one at the end of this line is the
    // logger's.
    EXPECT_EQ(first.size(), kTcpIpLogLineArea - 1);
    EXPECT_EQ(first.substr(0, 29), "  12/13/26 - 2:07 PM - 12345 ");
    EXPECT_EQ(first.back(), '\n');
    // The next entry starts on a line of its own.
    EXPECT_EQ(content.substr(first.size()), "  12/13/26 - 2:07 PM - after\n\n\n");
}

TEST_F(TcpIpErrorLogTest, LineThatJustFitsIsNotCut)
{
    const std::string prefix = "  12/13/26 - 2:07 PM - ";
    // The prefix is 23 bytes, which leaves 375 for the message: 23 + 375 + 1 line feed = 399.
    const std::string message(kTcpIpLogLineArea - 2 - prefix.size(), 'm'); // line of 399 with its LF
    LogTcpIpError(message.c_str());
    EXPECT_EQ(ReadWholeFile(kTodaysLog), prefix + message + "\n");
}

TEST_F(TcpIpErrorLogTest, UnopenableFileDropsTheEntryAndReleasesTheLock)
{
    // A directory under the log's name cannot be opened for writing, not even by root, whom file
    // permissions would not stop.
    std::filesystem::create_directory(kTodaysLog);
    LogTcpIpError("lost\n\n");
    EXPECT_TRUE(std::filesystem::is_directory(kTodaysLog));
    EXPECT_EQ(ReadWholeFile(kExitErrorFileName), "");

    // Another thread can take the lock at once: it was not left held.
    std::filesystem::remove(kTodaysLog);
    // The lock lets its owner in again, so a second call from this thread would pass even with the
    // lock still held. It takes another thread to show the release.
    auto other = std::async(std::launch::async, [] { LogTcpIpError("kept\n\n"); });
    ASSERT_EQ(other.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "log lock left held";
    EXPECT_EQ(ReadWholeFile(kTodaysLog), "  12/13/26 - 2:07 PM - kept\n\n\n");
}

TEST_F(TcpIpErrorLogTest, NullMessageIsLoggedEmpty)
{
    LogTcpIpError(nullptr);
    EXPECT_EQ(ReadWholeFile(kTodaysLog), "  12/13/26 - 2:07 PM - \n");
}

TEST_F(TcpIpErrorLogTest, LockIsRecursiveForItsOwner)
{
    // With a lock that is not recursive, the call below would wait for its own thread for ever.
    g_tcpIpLogLock.Acquire();
    LogTcpIpError("inside\n\n"); // the owner may take it again
    g_tcpIpLogLock.Release();
    EXPECT_EQ(ReadWholeFile(kTodaysLog), "  12/13/26 - 2:07 PM - inside\n\n\n");
}

TEST_F(TcpIpErrorLogTest, TwoThreadsGiveOnlyWholeLines)
{
    constexpr int kLinesPerThread = 2000;
    const std::string textA = "All DataGram Header Bad 1, 2, 3 from the listener thread\n\n";
    // The two texts differ from their first byte on, so a piece of one inside the other cannot
    // pass for a whole entry.
    const std::string textB = "Xmit All DataGram TimeOut of 1 sec from the GUI thread\n\n";
    auto writer = [](const std::string& text) {
        for (int i = 0; i < kLinesPerThread; ++i) {
            LogTcpIpError(text.c_str());
        }
    };
    std::thread a(writer, textA);
    std::thread b(writer, textB);
    // Both writers must be done before the file is read, or the counts would fall short.
    a.join();
    b.join();

    const std::string content = ReadWholeFile(kTodaysLog);
    const std::string entryA = "  12/13/26 - 2:07 PM - " + textA + "\n";
    const std::string entryB = "  12/13/26 - 2:07 PM - " + textB + "\n";
    int countA = 0;
    int countB = 0;
    size_t at = 0;
    // Steps through the file one whole entry at a time, in whatever order the threads wrote. Bytes
    // that start neither entry fail the test at once, and the counts afterwards show that none of
    // the 4000 entries was lost.
    while (at < content.size()) {
        if (content.compare(at, entryA.size(), entryA) == 0) {
            ++countA;
            at += entryA.size();
        } else if (content.compare(at, entryB.size(), entryB) == 0) {
            ++countB;
            at += entryB.size();
        } else {
            FAIL() << "mixed or broken entry at byte " << at;
        }
    }
    EXPECT_EQ(countA, kLinesPerThread);
    EXPECT_EQ(countB, kLinesPerThread);
}

} // namespace
