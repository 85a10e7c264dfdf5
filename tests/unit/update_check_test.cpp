// The update check against a real FTP server on 127.0.0.1, inside the
// test's own network namespace (which also gives an address that never
// answers).
#include "update/release_check.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "support/fixed_local_time.h"
#include "support/ftp_server.h"
#include "support/scoped_work_dir.h"
#include "update/ftp_socket.h"
#include "update/update_settings.h"

namespace {

// The tests compare with this address twice: inside the offer text and as the page opened after a
// yes.
constexpr const char* kPage = "https://www.example.com/AXO";

// What the user would have seen, as the hooks set in SetUp recorded it, plus the answer to give.
// The hooks capture nothing, so they reach it through g_seen.
struct Seen {
    std::vector<std::string> errors;
    std::vector<std::string> offers;
    std::vector<std::string> pages;
    int ends = 0;
    // Stays false unless a test sets it, so an offer is answered with no.
    bool answerYes = false;
};
Seen g_seen;

class UpdateCheck : public ::testing::Test {
protected:
    // Runs before each test. g_seen outlives the fixture, so without the reset the boxes of one
    // test would be counted in the next.
    void SetUp() override
    {
        g_seen = {};
        g_updateCheckUi.showError = [](const char* text) { g_seen.errors.push_back(text); };
        g_updateCheckUi.offer = [](const char* text) {
            g_seen.offers.push_back(text);
            // Read at the moment of the offer, so a test has to set the answer before it calls
            // CheckForUpdatedVersion.
            return g_seen.answerYes;
        };
        g_updateCheckUi.openPage = [](const char* address) { g_seen.pages.push_back(address); };
        // Only counts, so the test process lives on to check the result.
        g_updateCheckUi.endProcess = [] { ++g_seen.ends; };
    }
    // Puts the hooks back to their default state, so the recorders do not stay installed after the
    // test.
    void TearDown() override { g_updateCheckUi = {}; }

    // Writes the settings under a relative name, so into the current directory. The stream is a
    // temporary that is closed at the end of its statement, so the file is complete before its
    // mode changes.
    static void Configure(const std::string& host, const std::string& password = "pw")
    {
        std::ofstream(kUpdateSettingsFileName) << "host = " << host << "\nlogon = player\npassword = " << password
                                               << "\nrelease_page = " << kPage << "\n";
        // A password file that others can read is refused, as WithoutSettingsNothingIsDoneOrShown
        // checks, so the mode must be tight for the check to run.
        chmod(kUpdateSettingsFileName, 0600);
    }

    // A member, so it is set up before SetUp runs and goes only after TearDown.
    ScopedWorkDir m_dir;
};

// 1C alone brings no offer (see OnlyTheRunningReleaseShowsNothing), so 1D is what counts here.
// Three entries still give one offer, and notes.txt does no harm.
TEST_F(UpdateCheck, NewerReleaseIsOfferedAndNoGoesOn)
{
    FtpServerProcess server({"AXO_PLAYER_1C.ZIP", "AXO_PLAYER_1D.ZIP", "notes.txt"}, "player", "pw");
    // Ends the test here when the server has no port, rather than letting the later checks fail
    // for a reason that is hard to see.
    ASSERT_NE(server.Port(), 0);
    Configure(server.Host());
    CheckForUpdatedVersion();
    EXPECT_TRUE(g_seen.errors.empty());
    // An ASSERT, because the next line reads offers[0], which must exist.
    ASSERT_EQ(g_seen.offers.size(), 1u);
    EXPECT_EQ(g_seen.offers[0], UpdateOfferText(kPage));
    EXPECT_TRUE(g_seen.pages.empty());
    EXPECT_EQ(g_seen.ends, 0);
}

TEST_F(UpdateCheck, YesOpensThePageAndEndsTheProcess)
{
    FtpServerProcess server({"AXO_PLAYER_2A.ZIP"}, "player", "pw");
    Configure(server.Host());
    g_seen.answerYes = true;
    CheckForUpdatedVersion();
    // Comparing the whole list also proves that the page was opened just once.
    EXPECT_EQ(g_seen.pages, std::vector<std::string>{kPage});
    EXPECT_EQ(g_seen.ends, 1);
}

// The listing holds 1C and the older 1B, and neither counts as newer. The verdict is checked too,
// since an empty screen alone would not show that the check got that far.
TEST_F(UpdateCheck, OnlyTheRunningReleaseShowsNothing)
{
    FtpServerProcess server({"AXO_PLAYER_1C.ZIP", "AXO_PLAYER_1B.ZIP"}, "player", "pw");
    Configure(server.Host());
    CheckForUpdatedVersion();
    EXPECT_TRUE(g_seen.errors.empty());
    EXPECT_TRUE(g_seen.offers.empty());
    EXPECT_EQ(g_updateVerdict, 2);
}

TEST_F(UpdateCheck, WrongPasswordGivesOneErrorBoxWithoutRetry)
{
    FtpServerProcess server({"AXO_PLAYER_2A.ZIP"}, "player", "pw");
    Configure(server.Host(), "wrong");
    CheckForUpdatedVersion();
    EXPECT_EQ(g_seen.errors, std::vector<std::string>{"An Error Occurred - I can't see if an Updated Version Exists"});
    EXPECT_TRUE(g_seen.offers.empty());
    // One failed logon in the server's own record proves that no second try was made. A refused
    // listing, in the next test, does lead to one.
    EXPECT_EQ(server.Logons("login failed"), 1);
    EXPECT_EQ(server.Logons("login ok"), 0);
}

TEST_F(UpdateCheck, RefusedPassiveListingIsRetriedActive)
{
    FtpServerProcess server({"AXO_PLAYER_1D.ZIP"}, "player", "pw", {"--no-passive"});
    Configure(server.Host());
    CheckForUpdatedVersion();
    EXPECT_TRUE(g_seen.errors.empty());
    EXPECT_EQ(g_seen.offers.size(), 1u);
    // Two logons for one offer: the active try logs on anew instead of going on in the first
    // session.
    EXPECT_EQ(server.Logons("login ok"), 2);
}

TEST_F(UpdateCheck, BothListingsFailingGiveExactlyOneErrorBox)
{
    FtpServerProcess server({"AXO_PLAYER_1D.ZIP"}, "player", "pw", {"--no-passive", "--no-active"});
    Configure(server.Host());
    CheckForUpdatedVersion();
    // Both tries log on and both listings fail, yet the user sees one box, so the first failure
    // has to stay silent.
    EXPECT_EQ(g_seen.errors.size(), 1u);
    EXPECT_TRUE(g_seen.offers.empty());
    EXPECT_EQ(server.Logons("login ok"), 2);
}

TEST_F(UpdateCheck, UnreachableHostEndsWithinTheTimeBound)
{
    // An address on the namespace's stand-in network that nobody answers for.
    Configure("10.77.0.99");
    // The steady clock, so that a change of the system time cannot spoil the measurement.
    const auto started = std::chrono::steady_clock::now();
    CheckForUpdatedVersion();
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(g_seen.errors.size(), 1u);
    // Two seconds of slack on top of the operation timeout, for the work around the wait itself.
    EXPECT_LT(took, std::chrono::seconds(FTP::kOperationTimeoutSeconds + 2));
}

TEST_F(UpdateCheck, WithoutSettingsNothingIsDoneOrShown)
{
    CheckForUpdatedVersion();
    EXPECT_TRUE(g_seen.errors.empty());
    EXPECT_TRUE(g_seen.offers.empty());

    // A password file others can read is refused, with a log line, no box.
    FixedLocalTime clock(2026, 12, 13, 9, 0, 0);
    // Configure leaves the mode at 0600, so the chmod has to come after it.
    Configure("127.0.0.1");
    chmod(kUpdateSettingsFileName, 0644);
    CheckForUpdatedVersion();
    EXPECT_TRUE(g_seen.errors.empty());
    EXPECT_NE(ReadWholeFile("AXO_ErrorTcpIp_119357.txt").find("Update check not made: AXO_UpdateCheck.txt holds a password"),
              std::string::npos);
}

// The protocol log, attached as a test would: the formats, and no password.
TEST_F(UpdateCheck, ProtocolLogShowsTheTrailWithoutThePassword)
{
    // A password this distinctive cannot turn up in the log by chance, so the search for it below
    // means something.
    FtpServerProcess server({"AXO_PLAYER_1D.ZIP"}, "player", "pw-secret-42");
    // An afternoon hour with one digit: 13:05:09 must appear as "1:05:09 PM", which shows both the
    // 12-hour form and the missing leading zero.
    FixedLocalTime clock(2026, 12, 13, 13, 5, 9);
    FtpSocket socket;
    socket.m_protocolLog = std::fopen("protocol.log", "w");
    socket.m_remoteHost = server.Host();
    socket.m_logonName = "player";
    socket.m_password = "pw-secret-42";
    // Filled beforehand to show that a successful Logon empties the text.
    std::string errorText = "stale";
    ASSERT_EQ(socket.Logon(errorText), 0);
    EXPECT_EQ(errorText, "");
    std::vector<std::string> names;
    socket.m_dirEntryHandler = [&](const char* entry, FtpSocket&) { names.push_back(entry); };
    EXPECT_EQ(socket.ListDirectory(), 0);
    EXPECT_EQ(names, std::vector<std::string>{"AXO_PLAYER_1D.ZIP"});
    EXPECT_EQ(socket.m_transferDone, 1);
    socket.Logoff();

    // A failed logon names its step and the error event lands in the log.
    socket.m_password = "wrong";
    EXPECT_NE(socket.Logon(errorText), 0);
    EXPECT_EQ(errorText, "Error 67 Logon");
    EXPECT_EQ(socket.m_lastErrorCode, 67);
    // Closing writes out what is still buffered, so the file can be read below. The socket lives
    // on, so its pointer is cleared and cannot lead to a closed file.
    std::fclose(socket.m_protocolLog);
    socket.m_protocolLog = nullptr;

    const std::string log = ReadWholeFile("protocol.log");
    EXPECT_EQ(log.find("pw-secret-42"), std::string::npos) << log;
    EXPECT_NE(log.find("1:05:09 PM: Client - USER player\n"), std::string::npos) << log;
    EXPECT_NE(log.find("1:05:09 PM: Client - PASS ****\n"), std::string::npos) << log;
    EXPECT_NE(log.find("1:05:09 PM: Server - 220 test server ready\n"), std::string::npos) << log;
    EXPECT_NE(log.find("1:05:09 PM: Info - "), std::string::npos) << log;
    // The two line breaks in front require an empty line before the error entry.
    EXPECT_NE(log.find("\n\n1:05:09 PM: Error - 67 - "), std::string::npos) << log;
    EXPECT_NE(log.find("1:05:09 PM: Vesk Error -  "), std::string::npos) << log;
}

TEST_F(UpdateCheck, LogonStepsStopAtTheFirstRefusal)
{
    FtpSocket socket;
    socket.m_remoteHost = "bad/host";
    std::string errorText;
    // The slash in the host name is refused at the first step. The same number comes back as the
    // result, in the text and in m_lastErrorCode.
    EXPECT_EQ(socket.Logon(errorText), 3);
    EXPECT_EQ(errorText, "Error 3 Setting Remote Host");
    EXPECT_EQ(socket.m_lastErrorCode, 3);
    EXPECT_FALSE(socket.m_lastErrorText.empty());

    // The next attempt starts clean.
    socket.m_remoteHost = "127.0.0.1:1"; // nothing listens there
    // Set by hand to show that Logon clears it even when the attempt fails.
    socket.m_transferDone = 1;
    EXPECT_NE(socket.Logon(errorText), 0);
    EXPECT_EQ(socket.m_transferDone, 0);
    // Searching backwards from position 0 can match only at the start, so this checks the prefix
    // and leaves the rest of the text open.
    EXPECT_EQ(errorText.rfind("Error 7 Logon", 0), 0u) << errorText;
}

} // namespace
