/*
 * Checks the report that is appended to a file in the working directory, byte for byte and when
 * the file cannot be opened.
 */
#include "util/exit_error_report.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/scoped_work_dir.h"

namespace {

// The code stands in decimal and in upper-case hex: 25 is 19, and 30 below is 1E. The breaks are
// \n\r, not \r\n, and must stay so.
const std::string kReport25 =
    "ERROR -->  Exit Program\n\r\n\rSTRING DESTRUCTOR NOT QZ\n\r\n\r\n\r\n\r"
    "25   0           Hex:  19   0\n\r\n";

TEST(ReportExitError, AppendsOneReportPerCallByteForByte)
{
    ScopedWorkDir dir;
    ReportExitError(25);
    EXPECT_EQ(ReadWholeFile(kExitErrorFileName), kReport25);

    ReportExitError(30);
    const std::string both = ReadWholeFile(kExitErrorFileName);
    EXPECT_EQ(both.substr(0, kReport25.size()), kReport25);
    EXPECT_EQ(both.substr(kReport25.size()),
              "ERROR -->  Exit Program\n\r\n\rSTRING DESTRUCTOR NOT QZ\n\r\n\r\n\r\n\r"
              "30   0           Hex:  1E   0\n\r\n");
}

// The lowest int is the longest in both forms, 11 characters and 8 digits. Matching through the
// closing breaks shows nothing was cut off.
TEST(ReportExitError, LargestCodeStillFits)
{
    ScopedWorkDir dir;
    ReportExitError(-2147483647 - 1);
    EXPECT_NE(ReadWholeFile(kExitErrorFileName).find("-2147483648   0           Hex:  80000000   0\n\r\n"),
              std::string::npos);
}

TEST(ReportExitError, UnwritableFileWritesNothingAndReturns)
{
    ScopedWorkDir dir;
    // A directory in the file's place cannot be opened for appending, even by root.
    std::filesystem::create_directory(kExitErrorFileName);
    ReportExitError(25);
    EXPECT_TRUE(std::filesystem::is_directory(kExitErrorFileName));
    EXPECT_TRUE(std::filesystem::is_empty(kExitErrorFileName));
}

} // namespace
