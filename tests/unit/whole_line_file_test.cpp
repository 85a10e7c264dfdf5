#include "util/whole_line_file.h"

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "support/scoped_work_dir.h"

namespace {

// A file size limit stands in for a full disk: the write that crosses it is
// taken in part, the ones after it not at all.
class SizeLimit {
public:
    explicit SizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_savedHandler = signal(SIGXFSZ, SIG_IGN); // else the write kills the process
        rlimit limited = m_saved;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~SizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        signal(SIGXFSZ, m_savedHandler);
    }

private:
    rlimit m_saved{};
    sighandler_t m_savedHandler = SIG_DFL;
};

const std::string kEntry = "  46000 - 10:00:00 - a fault line\n"; // 34 bytes

TEST(WholeLineFile, AnEntryTheDiskTakesOnlyInPartIsTakenBackAndLoggingResumes)
{
    ScopedWorkDir dir;
    const int fd = OpenForAppending("log.txt");
    ASSERT_GE(fd, 0);
    {
        const SizeLimit full(100); // room for two entries and a part of the third
        EXPECT_TRUE(AppendWhole(fd, kEntry.data(), kEntry.size()));
        EXPECT_TRUE(AppendWhole(fd, kEntry.data(), kEntry.size()));
        EXPECT_FALSE(AppendWhole(fd, kEntry.data(), kEntry.size()));
        EXPECT_FALSE(AppendWhole(fd, kEntry.data(), kEntry.size()));
        EXPECT_EQ(ReadWholeFile("log.txt"), kEntry + kEntry) << "a torn entry stayed in the file";
    }
    // Room again: the same descriptor writes on.
    EXPECT_TRUE(AppendWhole(fd, kEntry.data(), kEntry.size()));
    EXPECT_EQ(ReadWholeFile("log.txt"), kEntry + kEntry + kEntry);
    close(fd);
}

TEST(WholeLineFile, OpenAppendCloseKeepsWholeLinesToo)
{
    ScopedWorkDir dir;
    {
        const SizeLimit full(50);
        EXPECT_TRUE(AppendWholeToFile("log.txt", kEntry.data(), kEntry.size()));
        EXPECT_FALSE(AppendWholeToFile("log.txt", kEntry.data(), kEntry.size()));
    }
    EXPECT_TRUE(AppendWholeToFile("log.txt", kEntry.data(), kEntry.size()));
    EXPECT_EQ(ReadWholeFile("log.txt"), kEntry + kEntry);
}

TEST(WholeLineFile, AFileThatCannotBeOpenedDropsTheEntry)
{
    ScopedWorkDir dir;
    EXPECT_EQ(OpenForAppending("no/such/folder/log.txt"), -1);
    EXPECT_FALSE(AppendWholeToFile("no/such/folder/log.txt", kEntry.data(), kEntry.size()));
    EXPECT_FALSE(AppendWhole(-1, kEntry.data(), kEntry.size()));
}

} // namespace
