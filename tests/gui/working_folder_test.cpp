// The working folder turns hostile during a show: a small tmpfs that fills
// up, or a folder mounted read-only. The player keeps playing and taking
// commands, its logs hold whole lines only, and logging resumes once the
// folder takes writes again. The test runs in a mount namespace of its own
// (made in main), so its mounts vanish with it.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

// Before X11's headers, whose macros clash with the frame codec's names.
#include "support/frame_bytes.h"

#include "player_process_fixture.h"
#include "support/status_fields.h"
#include "support/xvfb_environment.h"

namespace {

bool g_privateMounts = false;

// Every line of the network log is one whole entry, "  date - time - what"
// (or a blank line between entries). What the player says of a damaged frame
// holds no '/', so an entry torn off and followed by the next one shows as a
// line with a second date.
const std::regex kNetworkLogLine(R"(^(  [0-9a-f/]+ - [0-9: APM]+ - [A-Za-z][^/]*|)$)");
// Every line of the debug show log is one of the player's own entries.
const std::regex kDebugLogLine(
    R"(^(Msg AxoCmd2Player_\w+ Received at -?\d+|View Msg CMD AxoCmd2Player_LoadPlayFile )"
    R"((Received|After Stop Player|Prior to PLAY|Returned from PLAY) -?\d+|\*{6}  Find AXO Show .*  \*{8}|)$)");

void SendToPlayer(const std::vector<uint8_t>& bytes)
{
    const int sock = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(4311);
    inet_pton(AF_INET, "10.77.0.1", &to.sin_addr);
    sendto(sock, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    close(sock);
}

void SendCommand(uint16_t code, const std::string& payload = "")
{
    SendToPlayer(Frame(code, payload));
}

// A frame with a damaged end marker: the player drops it and logs a line.
void SendDamagedFrame()
{
    SendToPlayer({'Q', 'Z', 'S', 12, 0, 106, 0, 0, 0, 'Q', 'Z', 'X'});
}

// The file named by its prefix in the folder; empty path when there is none.
std::filesystem::path LogFile(const std::filesystem::path& folder, const std::string& prefix)
{
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().filename().string().rfind(prefix, 0) == 0) {
            return entry.path();
        }
    }
    return {};
}

// Whether the file holds only whole lines of the given form; says which not.
::testing::AssertionResult WholeLines(const std::filesystem::path& file, const std::regex& form)
{
    const std::string text = ReadWholeFile(file);
    if (!text.empty() && text.back() != '\n') {
        return ::testing::AssertionFailure() << file << " ends mid-line: ..." << text.substr(text.size() - 60);
    }
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (!std::regex_match(line, form)) {
            return ::testing::AssertionFailure() << file << " holds a torn line: \"" << line << "\"";
        }
    }
    return ::testing::AssertionSuccess();
}

class WorkingFolder : public PlayerProcess {
protected:
    WorkingFolder() { m_startLater = true; }

    void SetUp() override
    {
        if (!g_privateMounts) {
            GTEST_SKIP() << "needs root for a mount namespace of its own";
        }
        PlayerProcess::SetUp();
        std::filesystem::create_directories(Show());
        ASSERT_EQ(mount("tmpfs", Show().c_str(), "tmpfs", 0, "size=256k"), 0) << std::strerror(errno);
        m_mounted = true;
        std::ofstream(Show() / "AXO_NodeAddress.txt") << "3\n";
        m_arguments = {"--work-dir", Show().string()};
        m_startLater = false; // the folder is ready: Start() waits for the window and the start-up
    }

    void TearDown() override
    {
        PlayerProcess::TearDown();
        if (m_mounted) {
            umount2(Show().c_str(), MNT_DETACH);
        }
    }

    std::filesystem::path Show() const { return m_dir.Path() / "show"; }

    void Remount(unsigned long flags)
    {
        ASSERT_EQ(mount("tmpfs", Show().c_str(), nullptr, MS_REMOUNT | flags, "size=256k"), 0) << std::strerror(errno);
    }

    // Waits until the status reply has counted this many commands and the
    // view, which publishes its part ten times a second, shows them done.
    std::string WaitForCommands(long count, const std::string& state = "")
    {
        std::string status;
        for (int i = 0; i < 50; ++i) {
            status = StatusJson();
            if (StatusCounter(status, "commands") >= count &&
                (state.empty() || status.find("\"state\":\"" + state + "\"") != std::string::npos)) {
                break;
            }
            X11Driver::Pause(100);
        }
        return status;
    }

    // A 104 of the clip and a stream of stops, plays and damaged frames;
    // the number of commands sent.
    long BusyShow(const std::string& clip)
    {
        long sent = 0;
        SendCommand(104, clip);
        ++sent;
        for (int i = 0; i < 100; ++i) {
            X11Driver::Pause(5);
            SendCommand(107);
            SendCommand(106);
            sent += 2;
            SendDamagedFrame();
        }
        return sent;
    }

    bool m_mounted = false;
};

TEST_F(WorkingFolder, AFullDiskDropsWholeLinesAndLoggingResumesWithRoom)
{
    Start();
    FindServerByControls();
    const std::filesystem::path debugLog = LogFile(Show(), "DebugAxoVideoPlayer_");
    ASSERT_FALSE(debugLog.empty()) << "Find did not start the debug show log\n" << Log();
    SendDamagedFrame();
    for (int waited = 0; waited < 5000 && LogFile(Show(), "AXO_ErrorTcpIp_").empty(); waited += 50) {
        X11Driver::Pause(50);
    }

    // Fill the folder to the last byte.
    {
        const int filler = open((Show() / "filler").c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(filler, 0);
        static const char block[4096] = {};
        while (write(filler, block, sizeof block) > 0) {
        }
        while (write(filler, block, 1) > 0) {
        }
        close(filler);
    }
    const auto networkLog = LogFile(Show(), "AXO_ErrorTcpIp_");
    ASSERT_FALSE(networkLog.empty());

    long sent = BusyShow(RedClip()) + BusyShow(Clip("blue.y4m"));
    const std::string status = WaitForCommands(sent, "playing");
    EXPECT_EQ(StatusCounter(status, "commands"), sent) << "commands were lost on the full disk: " << status;
    EXPECT_NE(status.find("\"state\":\"playing\""), std::string::npos) << status;
    const X11Driver::Picture picture = WaitForPicture(
        m_frame, [](const X11Driver::Picture& p) { return p.blue > p.red + 40; }, 5000);
    EXPECT_GT(picture.blue, picture.red + 40) << "the last movie is not on screen";
    EXPECT_TRUE(WholeLines(debugLog, kDebugLogLine));
    EXPECT_TRUE(WholeLines(networkLog, kNetworkLogLine));

    // Room again: both logs take entries again.
    const auto debugSize = std::filesystem::file_size(debugLog);
    const auto networkSize = std::filesystem::file_size(networkLog);
    std::filesystem::remove(Show() / "filler");
    SendDamagedFrame();
    ASSERT_EQ(Axoctl("send 10.77.0.1 stop"), 0);
    WaitForCommands(++sent);
    X11Driver::Pause(300);
    EXPECT_GT(std::filesystem::file_size(debugLog), debugSize) << "the debug show log did not resume";
    EXPECT_GT(std::filesystem::file_size(networkLog), networkSize) << "the network log did not resume";
    EXPECT_TRUE(WholeLines(debugLog, kDebugLogLine));
    EXPECT_TRUE(WholeLines(networkLog, kNetworkLogLine));
    EXPECT_NE(ReadWholeFile(debugLog).rfind("Msg AxoCmd2Player_Stop Received at "), std::string::npos);

    kill(m_pid, SIGTERM);
    EXPECT_EQ(WaitForExit(), 0) << Log();
}

TEST_F(WorkingFolder, AReadOnlyFolderLosesOnlyTheLogs)
{
    Remount(MS_RDONLY);
    Start();
    FindServerByControls(); // the debug show log cannot be opened
    const long sent = BusyShow(RedClip());
    const std::string status = WaitForCommands(sent, "playing");
    EXPECT_EQ(StatusCounter(status, "commands"), sent) << status;
    EXPECT_NE(status.find("\"state\":\"playing\""), std::string::npos) << status;
    const X11Driver::Picture picture = WaitForRed(m_frame);
    EXPECT_GT(picture.red, picture.blue + 40) << "the movie is not on screen";
    EXPECT_TRUE(LogFile(Show(), "AXO_ErrorTcpIp_").empty());
    EXPECT_TRUE(LogFile(Show(), "DebugAxoVideoPlayer_").empty());

    // Writable again: the network log comes with the next fault, the debug
    // show log with the next Find.
    Remount(0);
    SendDamagedFrame();
    X11Driver::Pause(300);
    const auto networkLog = LogFile(Show(), "AXO_ErrorTcpIp_");
    ASSERT_FALSE(networkLog.empty()) << "the network log did not resume";
    EXPECT_TRUE(WholeLines(networkLog, kNetworkLogLine));
    FindServerByControls();
    ASSERT_EQ(Axoctl("send 10.77.0.1 stop"), 0);
    WaitForCommands(sent + 1);
    const auto debugLog = LogFile(Show(), "DebugAxoVideoPlayer_");
    ASSERT_FALSE(debugLog.empty()) << "Find did not start the debug show log";
    EXPECT_NE(ReadWholeFile(debugLog).find("Msg AxoCmd2Player_Stop Received at "), std::string::npos);

    kill(m_pid, SIGTERM);
    EXPECT_EQ(WaitForExit(), 0) << Log();
}

} // namespace

int main(int argc, char** argv)
{
    // Mounts made here stay here: a mount namespace of the test's own.
    g_privateMounts = unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);
    return RUN_ALL_TESTS();
}
