/*
 * Checks the way from a server's file listing to the offer of an update: comparing a file name
 * with the running release, settling one verdict for a listing, wording the offer, and reading the
 * settings file. The verdict lives in the global g_updateVerdict, which outlasts a listing and has
 * to be cleared before the next. The settings cases write real files with real permission bits, so
 * they run in a working directory of their own.
 */
#include "update/release_check.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/scoped_work_dir.h"
#include "update/ftp_socket.h"
#include "update/update_settings.h"

namespace {

TEST(ClassifyReleaseName, Table)
{
    using R = ReleaseName;
    // The last character before the dot is the release letter and what precedes it is the number.
    // So 100A is number 100 and newer than 1C, while 10 is number 1 with '0' as its letter, which
    // sorts below C and is older. A number without digits reads as 0, as in XY. The dot is
    // required, but what follows it does not matter.
    const struct {
        const char* entry;
        R verdict;
    } cases[] = {
        {"AXO_PLAYER_1C.ZIP", R::Running},
        {"AXO_PLAYER_1D.ZIP", R::Newer},
        {"AXO_PLAYER_2A.ZIP", R::Newer},
        {"axo_player_2a.zip", R::Newer},
        {"  AXO_PLAYER_2A.ZIP", R::Newer},
        {"\t\tAXO_PLAYER_2A.ZIP", R::Newer},
        {"AXO_PLAYER_2A.ZIP  ", R::Newer},
        {"AXO_PLAYER_1D", R::NotARelease},
        {"AXO_PLAYER_1D.TAR.GZ", R::Newer},
        {"AXO_PLAYER_1D.", R::Newer},
        {"AXO_PLAYER_1.ZIP", R::NotARelease},
        {"AXO_PLAYER_1000A.ZIP", R::NotARelease},
        {"AXO_PLAYER_100A.ZIP", R::Newer},
        {"AXO_PLAYER_10.ZIP", R::Older},
        {"AXO_PLAYER_0Z.ZIP", R::Older},
        {"AXO_PLAYER_-2A.ZIP", R::Older},
        {"AXO_PLAYER_XY.ZIP", R::Older},
        {"AXO_PLAYER_1B.ZIP", R::Older},
        {"AXO_PLAYER_1\xC4.ZIP", R::Older}, // a byte of 128 or more counts as below C
        {"AXO_PLAYER_.ZIP", R::NotARelease},
        {"AXO_PLAYER_1C", R::NotARelease},
        {"XAXO_PLAYER_2A.ZIP", R::NotARelease},
        {"AXO_PLAYER2A.ZIP", R::NotARelease},
        {"readme.txt", R::NotARelease},
        {"", R::NotARelease},
        {nullptr, R::NotARelease},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ClassifyReleaseName(c.entry), c.verdict) << (c.entry != nullptr ? c.entry : "(none)");
    }
}

TEST(CheckReleaseEntry, TheLastRecognisedNameInListingOrderDecides)
{
    // A newer name sets 1 and the running one sets 2, each overwriting what was there. Older names
    // and unrelated files leave the verdict alone: 1C, 1B, notes.txt stays at 2.
    const struct {
        std::vector<const char*> listing;
        int32_t verdict;
    } cases[] = {
        {{"AXO_PLAYER_10A.ZIP", "AXO_PLAYER_1C.ZIP"}, 2},
        {{"AXO_PLAYER_1C.ZIP", "AXO_PLAYER_10A.ZIP"}, 1},
        {{"AXO_PLAYER_1C.ZIP", "AXO_PLAYER_1B.ZIP", "notes.txt"}, 2},
        {{"AXO_PLAYER_1B.ZIP", "index.html"}, 0},
        {{}, 0},
    };
    FtpSocket socket;
    for (const auto& c : cases) {
        g_updateVerdict = 0;
        for (const char* entry : c.listing) {
            CheckReleaseEntry(entry, socket);
        }
        // Calling front() on an empty vector is undefined, so the empty listing gets a label
        // instead.
        EXPECT_EQ(g_updateVerdict, c.verdict) << (c.listing.empty() ? "(empty)" : c.listing.front());
    }
}

TEST(UpdateOfferText, EightLinesWithTheAddressWithoutItsScheme)
{
    EXPECT_EQ(UpdateOfferText("https://www.example.com/AXO"),
              "There is Newer Version Available\r\n\r\nVisit www.example.com/AXO to acquire it\r\n\r\n"
              "Make sure you use CAPS for AXO\r\n\r\n\r\nWould You Like Me To Take You There?");
    // The trailing " to" pins the end of the address, and the http case shows that both schemes
    // are cut.
    EXPECT_NE(UpdateOfferText("http://example.org/AXO").find("Visit example.org/AXO to"), std::string::npos);
}

void WriteSettings(const std::string& text, mode_t mode = 0600)
{
    // The stream is a temporary that closes at the end of this statement, so the text is on file
    // before the mode changes.
    std::ofstream(kUpdateSettingsFileName) << text;
    // Set explicitly because the mode of a newly created file depends on the umask, and the 0644
    // rows need the exact bits.
    chmod(kUpdateSettingsFileName, mode);
}

TEST(LoadUpdateSettings, Table)
{
    using S = UpdateSettingsState;
    // Without a host the state is NotConfigured, whatever else is set. Once a host is given, a
    // missing release page is refused. Mode 0644 matters only together with a password.
    const struct {
        const char* name;
        const char* text;
        mode_t mode;
        S state;
    } cases[] = {
        {"complete", "host = ftp.example.com\nlogon = player\npassword = s3cret\nrelease_page = https://example.com/AXO\n",
         0600, S::Ready},
        {"comments and blank lines", "# update server\n\nhost=ftp.example.com:2121\nrelease_page=http://x/AXO\n", 0644,
         S::Ready},
        {"no host", "logon = player\n", 0600, S::NotConfigured},
        {"empty", "", 0600, S::NotConfigured},
        {"password readable by others", "host = h\npassword = s3cret\nrelease_page = https://x/AXO\n", 0644,
         S::Refused},
        {"release page not a web address", "host = h\nrelease_page = file:///etc/passwd\n", 0600, S::Refused},
        {"no release page", "host = h\n", 0600, S::Refused},
        {"unknown key", "host = h\ncolour = blue\n", 0600, S::Refused},
        {"not key = value", "host h\n", 0600, S::Refused},
    };
    for (const auto& c : cases) {
        ScopedWorkDir dir;
        WriteSettings(c.text, c.mode);
        UpdateSettings settings;
        std::string reason;
        EXPECT_EQ(LoadUpdateSettings(kUpdateSettingsFileName, settings, reason), c.state) << c.name << ": " << reason;
        // A reason is given exactly when the file is refused; an unconfigured player stays silent.
        EXPECT_EQ(reason.empty(), c.state != S::Refused) << c.name;
    }
    ScopedWorkDir dir;
    UpdateSettings settings;
    std::string reason;
    EXPECT_EQ(LoadUpdateSettings(kUpdateSettingsFileName, settings, reason), S::NotConfigured); // no file
    // Only the first '=' separates key from value, so the password keeps its own and reads "pw =
    // x".
    WriteSettings("host = ftp.example.com\nlogon = player\npassword = pw = x\nrelease_page = https://example.com/AXO\n");
    ASSERT_EQ(LoadUpdateSettings(kUpdateSettingsFileName, settings, reason), S::Ready);
    EXPECT_EQ(settings.host, "ftp.example.com");
    EXPECT_EQ(settings.logonName, "player");
    EXPECT_EQ(settings.password, "pw = x");
    EXPECT_EQ(settings.releasePage, "https://example.com/AXO");
}

} // namespace
