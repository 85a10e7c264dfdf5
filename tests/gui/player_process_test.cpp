// The player as a whole process: started from its binary in a working folder
// of its own, closed the ways an operator closes it, and it must end with
// exit code 0, without crash or hang.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <functional>
#include <string>
#include <vector>

#include "support/ftp_server.h"
#include "support/player_process.h"
#include "support/pulse_null_sink.h"
#include "support/status_fields.h"
#include "support/scoped_work_dir.h"
#include "support/udp_ports.h"
#include "support/xvfb_environment.h"
#include "player_process_fixture.h"
#include "x11_driver.h"

#include <X11/extensions/scrnsaver.h>

namespace {

// Runs the player's binary as a separate process and judges it from outside: by its windows and
// pixels, its exit status, its log, the UDP ports it binds and the files it leaves. Input reaches
// it as keys, close requests, signals or axoctl commands. PlayerProcess starts the player in
// SetUp, while a fixture that sets m_startLater leaves that to the test body, since arguments,
// files and environment variables must be ready before the child exists. WaitForExit reaps the
// child and clears m_pid; a player that is still running at the end is killed by TearDown.
TEST_F(PlayerProcess, FileExitEndsWithCodeZero)
{
    // Alt+F opens the File menu, and x is the mnemonic of its Exit item.
    m_x.Key(XK_f, XK_Alt_L);
    m_x.Key(XK_x);
    EXPECT_EQ(WaitForExit(), 0) << Log();
}

TEST_F(PlayerProcess, CloseBoxEndsWithCodeZero)
{
    m_x.RequestClose(m_frame);
    EXPECT_EQ(WaitForExit(), 0) << Log();
}

TEST_F(PlayerProcess, CloseWhileFullScreenRunsTheWholeShutdown)
{
    EnterFullScreenByMenu();
    ASSERT_NE(m_fullScreen, 0u) << "full screen never came up";
    // The close request goes to the frame, which at this moment lies covered behind the
    // full-screen window.
    m_x.RequestClose(m_frame);
    EXPECT_EQ(WaitForExit(), 0) << Log();
}

TEST_F(PlayerProcess, AltF4OnTheFullScreenWindowClosesTheProgram)
{
    EnterFullScreenByMenu();
    ASSERT_NE(m_fullScreen, 0u) << "full screen never came up";
    // No key is pressed: the full-screen window gets the close request itself, and that must end
    // the whole program, not just return the view to the frame.
    m_x.RequestClose(m_fullScreen);
    EXPECT_EQ(WaitForExit(), 0) << Log();
}

TEST_F(PlayerProcess, EscLeavesFullScreenAndTheProgramRunsOn)
{
    EnterFullScreenByMenu();
    ASSERT_NE(m_fullScreen, 0u) << "full screen never came up";
    m_x.Key(XK_Escape);
    for (int waited = 0; waited < 5000 && m_x.FindWindow(kFullScreenTitle) != 0; waited += 50) {
        X11Driver::Pause(50);
    }
    EXPECT_EQ(m_x.FindWindow(kFullScreenTitle), 0u);
    // With WNOHANG, waitpid gives 0 for a child that is still running; one that had ended would
    // give its pid and be reaped here.
    EXPECT_EQ(waitpid(m_pid, nullptr, WNOHANG), 0) << "the player ended";
    m_x.RequestClose(m_frame);
    EXPECT_EQ(WaitForExit(), 0) << Log();
}

TEST_F(PlayerProcess, AxoctlLoadPlaysTheClipInTheView)
{
    // As a show server would: a 104 to the player's command port over the
    // namespace's stand-in adapter.
    const std::string clips = std::getenv("AXO_TEST_CLIPS") != nullptr ? std::getenv("AXO_TEST_CLIPS") : ".";
    const std::string send = std::string(AXOCTL_BINARY) + " send 10.77.0.1 load " + clips + "/red.y4m";
    ASSERT_EQ(std::system(send.c_str()), 0);

    const X11Driver::Picture first = WaitForRed(m_frame);
    EXPECT_GT(first.lit, 0.6);
    EXPECT_GT(first.red, first.blue + 40) << "the red clip is not on screen";
    // A red picture alone could be a frozen one. Grabs 300 ms apart must have different checksums
    // to count as playing.
    X11Driver::Pause(300);
    EXPECT_NE(m_x.Grab(m_frame).checksum, first.checksum) << "the picture does not move";

    // The full-screen command from the network.
    ASSERT_EQ(std::system((std::string(AXOCTL_BINARY) + " send 10.77.0.1 fullscreen").c_str()), 0);
    EXPECT_NE(m_x.WaitForWindow(kFullScreenTitle, 5000), 0u);
    m_x.RequestClose(m_frame);
    EXPECT_EQ(WaitForExit(), 0) << Log();
}

// The command line, as a show PC's start script or a technician uses it.
struct Finished {
    // Stays -1 unless the command ended by a normal exit, so it cannot be mistaken for one of the
    // player's own codes.
    int status = -1;
    std::string out;
    std::string err;
};

Finished RunPlayer(const std::vector<std::string>& arguments)
{
    // Must exist before the command runs: the output goes to relative file names, which are read
    // back from this folder below.
    ScopedWorkDir folder;
    const std::string command = [&] {
        std::string text = std::string(AXO_PLAYER_BINARY);
        for (const auto& argument : arguments) {
            // The quotes keep each argument one word for the shell, so an argument must not
            // contain a single quote itself.
            text += " '" + argument + "'";
        }
        return text + " >out.txt 2>err.txt";
    }();
    Finished finished;
    const int status = std::system(command.c_str());
    finished.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    finished.out = ReadWholeFile(folder.Path() / "out.txt");
    finished.err = ReadWholeFile(folder.Path() / "err.txt");
    return finished;
}

TEST(PlayerCommandLine, BadArgumentsEndWithStatusTwoAndSayWhy)
{
    // Node numbers 0 and 11, a node that is no number, options without their value, an unknown
    // option, a stray word, a folder that cannot be made, and a value given to an option that
    // takes none.
    const std::vector<std::vector<std::string>> rows = {
        {"--node", "0"}, {"--node", "11"}, {"--node", "x"}, {"--node"}, {"--bogus"}, {"movie.mp4"},
        {"--work-dir"},  {"--work-dir", "/proc/no/such/folder"}, {"--fullscreen=1"},
    };
    for (const auto& row : rows) {
        const Finished finished = RunPlayer(row);
        EXPECT_EQ(finished.status, 2) << row[0];
        EXPECT_NE(finished.err.find("AXO_VideoPlayer: "), std::string::npos) << row[0] << ": " << finished.err;
        // Complaints belong on stderr alone, so a script that reads the output gets nothing it
        // could take for an answer.
        EXPECT_EQ(finished.out, "") << row[0];
    }
}

TEST(PlayerCommandLine, VersionAndHelpPrintAndEnd)
{
    const Finished version = RunPlayer({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "1C\n");
    const Finished help = RunPlayer({"--help"});
    EXPECT_EQ(help.status, 0);
    // rfind with position 0 can match only at the very start, so this is a test for a prefix.
    EXPECT_EQ(help.out.rfind("usage: AXO_VideoPlayer", 0), 0u) << help.out;
}

// The X screen saver's state: ScreenSaverDisabled while a client suspends it
// (and with it DPMS).
int ScreenSaverState()
{
    Display* display = XOpenDisplay(nullptr);
    XScreenSaverInfo* info = XScreenSaverAllocInfo();
    // Remains -1 when there is no display or the query fails, which matches none of the states the
    // tests compare with.
    int state = -1;
    // The order matters: DefaultRootWindow reads the display, so the null checks have to come
    // first.
    if (display != nullptr && info != nullptr && XScreenSaverQueryInfo(display, DefaultRootWindow(display), info)) {
        state = info->state;
    }
    XFree(info);
    if (display != nullptr) {
        XCloseDisplay(display);
    }
    return state;
}

// The X server's screen saver set to one second for a while, then as it was.
class ShortScreenSaver {
public:
    ShortScreenSaver() : m_display(XOpenDisplay(nullptr))
    {
        // The timeout is 1 second; the interval of 0 turns off the periodic change of pattern.
        XSetScreenSaver(m_display, 1, 0, PreferBlanking, AllowExposures);
        // Xlib buffers requests. Without the flush the setting could sit unsent while the test
        // sleeps.
        XFlush(m_display);
    }
    ~ShortScreenSaver()
    {
        // -1 asks the server for its default timeout and interval. The reset that follows ends a
        // blanking already under way, so the next test starts with a lit screen.
        XSetScreenSaver(m_display, -1, -1, DefaultBlanking, DefaultExposures);
        XForceScreenSaver(m_display, ScreenSaverReset);
        XCloseDisplay(m_display);
    }
    // A copy would close the same display connection a second time.
    ShortScreenSaver(const ShortScreenSaver&) = delete;
    ShortScreenSaver& operator=(const ShortScreenSaver&) = delete;

private:
    Display* m_display;
};

// A show node at boot: nobody there, a node file that says nothing useful.
class UnattendedPlayer : public PlayerProcess {
protected:
    // The flag stays true when a test calls Start() itself, so Start() returns as soon as the
    // process exists and m_frame stays 0. Such tests look for the windows on their own.
    UnattendedPlayer() { m_startLater = true; }
};

TEST_F(UnattendedPlayer, FullScreenWithoutBoxesListeningFromTheStartAndPlaying)
{
    // Replaces the valid address that SetUp wrote; the player must treat the text as no address at
    // all.
    std::ofstream(m_dir.Path() / "AXO_NodeAddress.txt") << "not a number\n";
    m_arguments = {"--unattended", "--fullscreen"};
    Start();
    Window shown = 0;
    // Polls every 10 ms, much finer than elsewhere, because the one-second limit for the port
    // below is counted from the moment this window is seen.
    for (int waited = 0; waited < 10000 && shown == 0; waited += 10) {
        shown = m_x.AnyWindow();
        X11Driver::Pause(10);
    }
    ASSERT_NE(shown, 0u) << "no window came up\n" << Log();
    bool listening = false;
    for (int waited = 0; waited <= 1000 && !listening; waited += 10) {
        listening = UdpPortBound(4311);
        X11Driver::Pause(10);
    }
    EXPECT_TRUE(listening) << "port 4311 was not bound within a second of the window";
    const Window fullScreen = m_x.WaitForWindow(kFullScreenTitle, 5000);
    ASSERT_NE(fullScreen, 0u) << Log();
    // Only the frame (covered) and the full-screen view: no box waits.
    X11Driver::Pause(3500); // past the announcement's window
    // FirstTopLevel gives 0 when no window matches, so any third window, such as a message box,
    // fails the check.
    EXPECT_EQ(m_x.FirstTopLevel([&](Window window) {
        return window != fullScreen && window != m_x.FindWindow(kFrameTitle);
    }), 0u) << "another window is up";
    // The warning that is a box for an operator becomes a single line in the log here, with the
    // box's line breaks gone.
    EXPECT_NE(Log().find("AXO_VideoPlayer: You Must Set an AXO Node Address Before AXO can Control this Computer"),
              std::string::npos)
        << Log();

    ASSERT_EQ(std::system((std::string(AXOCTL_BINARY) + " send 10.77.0.1 load " + RedClip()).c_str()), 0);
    const X11Driver::Picture playing = WaitForRed(fullScreen);
    EXPECT_GT(playing.lit, 0.6);
    EXPECT_GT(playing.red, playing.blue + 40) << "the movie is not on the full screen";
    {
        // A screen saver that would blank after one idle second.
        ShortScreenSaver saver;
        // Two and a half seconds without input is well past the one-second timeout, so the screen
        // stays lit only if the player holds the saver off.
        X11Driver::Pause(2500);
        EXPECT_NE(ScreenSaverState(), ScreenSaverOn) << "the screen blanked during the show";
        // The player is ended inside this block, while the short timeout still applies.
        kill(m_pid, SIGTERM);
        EXPECT_EQ(WaitForExit(), 0) << Log();
        X11Driver::Pause(2500);
        // The saver must come on once the player is gone. That shows the hold was released, and
        // also that the timeout was really in force during the first check.
        EXPECT_EQ(ScreenSaverState(), ScreenSaverOn) << "the screen saver stays held after the player";
    }
    // The journal's lines: what happened, and none of libVLC's expected noise.
    for (const char* line : {"AXO_VideoPlayer: release 1C starting in ", "AXO_VideoPlayer: listening for commands on ",
                             "AXO_VideoPlayer: command 104 AxoCmd2Player_LoadPlayFile ",
                             "AXO_VideoPlayer: movie on screen: ", "AXO_VideoPlayer: signal 15: shutting down"}) {
        // The log is read afresh for each line, after the player has ended, so the shutdown line
        // is in it as well.
        EXPECT_NE(Log().find(line), std::string::npos) << line << "\n" << Log();
    }
    EXPECT_EQ(Log().find(" error: "), std::string::npos) << "libVLC's own error lines got through\n" << Log();
}

TEST_F(PlayerProcess, SigtermDuringPlaybackRunsTheWholeShutdown)
{
    // Needed for the checks at the end: this search is what starts the debug log that the 104
    // writes to.
    FindServerByControls();
    ASSERT_EQ(std::system((std::string(AXOCTL_BINARY) + " send 10.77.0.1 load " + RedClip()).c_str()), 0);
    EXPECT_GT(WaitForRed(m_frame).lit, 0.6);

    const auto asked = std::chrono::steady_clock::now();
    kill(m_pid, SIGTERM);
    // Two limits: 3 seconds until the player counts as hung, and then under 2 seconds for the
    // shutdown to pass. WaitForExit looks every 50 ms, so the measured time can be that much too
    // long.
    EXPECT_EQ(WaitForExit(3000), 0) << Log();
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(2)) << "the shutdown took too long";
    EXPECT_NE(Log().find("signal 15"), std::string::npos) << Log();

    // Every line the 104 wrote reached the file: the log was flushed and closed.
    std::string debugLog;
    for (const auto& entry : std::filesystem::directory_iterator(m_dir.Path())) {
        // Only the start of the name is fixed, so the file is found by its prefix.
        if (entry.path().filename().string().rfind("DebugAxoVideoPlayer_", 0) == 0) {
            debugLog = ReadWholeFile(entry.path());
        }
    }
    EXPECT_NE(debugLog.find("Msg AxoCmd2Player_LoadPlayFile Received at "), std::string::npos) << debugLog;
    EXPECT_NE(debugLog.find("View Msg CMD AxoCmd2Player_LoadPlayFile Returned from PLAY "), std::string::npos)
        << debugLog;
}

TEST_F(UnattendedPlayer, WorkDirHoldsEveryFileThePlayerWrites)
{
    // Started from m_dir (which holds its output and a node file of 3),
    // working in a folder of its own below it.
    const std::filesystem::path show = m_dir.Path() / "show";
    // Node 4 differs from the 3 in the folder the player is started from, so the checks below can
    // tell which folder was read and written.
    m_arguments = {"--work-dir", show.string(), "--node", "4", "--unattended"};
    // A refused update settings file makes the player write its network log.
    std::filesystem::create_directories(show);
    std::ofstream(show / "AXO_UpdateCheck.txt") << "host = 127.0.0.1\nsurprise = yes\n";
    // Same mode as the settings file in the update test further down, so the line the player does
    // not know is what sets this one apart.
    std::filesystem::permissions(show / "AXO_UpdateCheck.txt", std::filesystem::perms::owner_read |
                                                                   std::filesystem::perms::owner_write);
    Start();
    ASSERT_NE(m_x.WaitForWindow(kFrameTitle, 10000), 0u) << Log();
    // Start() has not waited here, so the test waits for the command port itself before it asks
    // the player to end.
    for (int waited = 0; waited < 5000 && !UdpPortBound(4311); waited += 20) {
        X11Driver::Pause(20);
    }
    kill(m_pid, SIGTERM);
    EXPECT_EQ(WaitForExit(), 0) << Log();
    // The address given on the command line is also saved, and it lands in the working folder.
    EXPECT_EQ(ReadWholeFile(show / "AXO_NodeAddress.txt"), "4\n");
    bool networkLog = false;
    for (const auto& entry : std::filesystem::directory_iterator(show)) {
        networkLog = networkLog || entry.path().filename().string().rfind("AXO_ErrorTcpIp_", 0) == 0;
    }
    EXPECT_TRUE(networkLog) << "the network log is not in the working folder";
    for (const auto& entry : std::filesystem::directory_iterator(m_dir.Path())) {
        const std::string name = entry.path().filename().string();
        // player.log is the captured output and the node file comes from SetUp; together with the
        // show folder they are all that may lie here.
        EXPECT_TRUE(name == "player.log" || name == "AXO_NodeAddress.txt" || name == "show")
            << "the player wrote " << name << " where it was started";
    }
    EXPECT_EQ(ReadWholeFile(m_dir.Path() / "AXO_NodeAddress.txt"), "3\n");
}

// A stand-in service manager: the Unix datagram socket a Type=notify unit's
// process finds in NOTIFY_SOCKET.
class NotifySocket {
public:
    explicit NotifySocket(const std::string& path)
    {
        // A datagram socket keeps messages apart, so one recv is one notification. SOCK_CLOEXEC
        // keeps the descriptor out of the player started later.
        m_fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // sun_path is a small fixed array and a longer path would be cut off, so the socket has to
        // lie at a short path.
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        // Creates the socket file, so a NotifySocket has to be made before the process that will
        // write to it.
        bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    ~NotifySocket() { close(m_fd); }
    // The next message, or "" after the timeout.
    std::string Receive(int timeoutMs)
    {
        pollfd ready{m_fd, POLLIN, 0};
        // Covers the timeout (0) and a failed poll (-1) alike; both read as no message.
        if (poll(&ready, 1, timeoutMs) <= 0) {
            return {};
        }
        char text[512];
        const ssize_t got = recv(m_fd, text, sizeof text - 1, 0);
        return got > 0 ? std::string(text, static_cast<size_t>(got)) : std::string();
    }

private:
    int m_fd = -1;
};

TEST_F(UnattendedPlayer, ReadyOnceListeningAndWatchdogPingsUntilTheGuiThreadHangs)
{
    const std::string socketPath = (m_dir.Path() / "notify").string();
    // Bound before the player starts, so even its first message finds a receiver.
    NotifySocket manager(socketPath);
    setenv("NOTIFY_SOCKET", socketPath.c_str(), 1);
    // The unit is microseconds, so this is 0.4 s. Even one ping per interval would make about 13
    // in the 5.5 s that are counted, so asking for 3 leaves ample room for a slow start.
    setenv("WATCHDOG_USEC", "400000", 1);
    // Late enough that a start slowed by a loaded machine (3 s in CI) still
    // leaves pings to count before the hang.
    setenv("AXO_TEST_HANG_GUI_AFTER_MS", "6000", 1);
    m_arguments = {"--unattended"};
    const auto started = std::chrono::steady_clock::now();
    Start();
    // The child took its copy of the environment when it was started. Removing the variables here
    // keeps them from the players of later tests.
    unsetenv("NOTIFY_SOCKET");
    unsetenv("WATCHDOG_USEC");
    unsetenv("AXO_TEST_HANG_GUI_AFTER_MS");

    bool ready = false;
    bool listeningWhenReady = false;
    int pingsBeforeHang = 0;
    int pingsAfterHang = 0;
    for (;;) {
        const double at =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        if (at > 9000) {
            break;
        }
        const std::string message = manager.Receive(100);
        if (message.find("READY=1") != std::string::npos && !ready) {
            ready = true;
            // The port is looked at on the first READY=1 only, at once, since a later look could
            // not tell which came first.
            listeningWhenReady = UdpPortBound(4311);
        }
        if (message.find("WATCHDOG=1") != std::string::npos) {
            // The hang is set for 6000 ms, on a clock that need not start with this one, so pings
            // between 5500 and 7000 ms count for neither side: one at 5800 ms is ignored. The time
            // is taken before Receive, which can add up to 100 ms.
            if (at < 5500) {
                ++pingsBeforeHang;
            } else if (at > 7000) {
                ++pingsAfterHang;
            }
        }
    }
    EXPECT_TRUE(ready) << Log();
    EXPECT_TRUE(listeningWhenReady) << "READY=1 came before port 4311 was open";
    EXPECT_GE(pingsBeforeHang, 3) << Log();
    EXPECT_EQ(pingsAfterHang, 0) << "the watchdog is still pinged with the GUI thread hung";
    // The hung player is not asked to end. m_pid is still set, so TearDown kills it.
    EXPECT_NE(Log().find("test hang"), std::string::npos) << Log();
}

// A node whose sound device comes after it (an HDMI screen switched on after
// the PC, a sound server that starts late): it says so once, plays its
// picture on silent, and takes the device within 15 s of its coming.
TEST_F(UnattendedPlayer, WithoutASoundDevicePlaysOnSilentAndTakesOneThatComesLater)
{
    PulseNullSink sink;
    // Comes before the start because the player inherits PULSE_SERVER, and with that name set the
    // fixture does not put one of its own in place.
    ASSERT_EQ(sink.Reserve(), ""); // PULSE_SERVER names a server that is not there yet
    StartWithoutASoundDevice({"--unattended", "--loop", "--play", Clip("tone.mp4")});
    auto statusSays = [](const std::string& text) { return StatusJson().find(text) != std::string::npos; };
    bool silent = false;
    for (int waited = 0; waited < 10000 && !silent; waited += 200) {
        X11Driver::Pause(200);
        // Each call runs axoctl again, so the two answers come from two separate replies.
        silent = statusSays("\"state\":\"playing\"") && statusSays("\"sound_output\":\"none\"");
    }
    ASSERT_TRUE(silent) << StatusJson() << "\n" << Log();
    const Window frame = m_x.WaitForWindow(kFrameTitle, 5000);
    // Asks only for a lit picture, not for red, as this is a different clip.
    EXPECT_GT(WaitForPicture(frame, [](const X11Driver::Picture& p) { return p.lit > 0.3; }).lit, 0.3)
        << "no picture without a sound device";

    ASSERT_EQ(sink.Start(), "");
    const auto switchedOn = std::chrono::steady_clock::now();
    bool found = false;
    // Measured by the clock and not by adding up the pauses, because every status request takes
    // time of its own.
    while (!found && std::chrono::steady_clock::now() < switchedOn + std::chrono::seconds(15)) {
        X11Driver::Pause(250);
        found = statusSays("\"sound_output\":\"default\"");
    }
    EXPECT_TRUE(found) << "the sound device was not taken within 15 s\n" << Log();
    EXPECT_GT(sink.LoudestOver(2000, [] {}), 1000) << "the movie is not heard at the new device";
    // Starts far below the -40 that ends the loop, so at least one status is read. A reply without
    // a level gives the same -1000 and the wait goes on.
    double level = -1000;
    for (int waited = 0; waited < 3000 && level < -40; waited += 250) {
        X11Driver::Pause(250);
        level = StatusNumber(StatusJson(), "sound_level_db").value_or(-1000); // null: nothing sounds
    }
    EXPECT_GT(level, -40) << "the status does not show the level that plays: " << StatusJson();

    const std::string log = Log();
    const std::string noDevice = "AXO_VideoPlayer: no sound device: playing without sound";
    EXPECT_NE(log.find(noDevice), std::string::npos) << log;
    // First and last find at the same place means one occurrence. It would also hold for none at
    // all, which is why the line's presence is checked before.
    EXPECT_EQ(log.find(noDevice), log.rfind(noDevice)) << "said more than once\n" << log;
    EXPECT_NE(log.find("AXO_VideoPlayer: sound output: default"), std::string::npos) << log;
}

// An update server with a newer release, and a browser stand-in that notes
// the page it was asked to open.
class PlayerProcessWithUpdate : public PlayerProcess {
protected:
    PlayerProcessWithUpdate() { m_startLater = true; }
};

TEST_F(PlayerProcessWithUpdate, YesToTheOfferOpensThePageAndEndsBeforeLibVlc)
{
    FtpServerProcess server({"AXO_PLAYER_2A.ZIP"}, "player", "pw");
    ASSERT_NE(server.Port(), 0);
    {
        // The inner block closes the stream, so the settings are on disk before the mode is
        // changed and the player reads them.
        std::ofstream settings(m_dir.Path() / "AXO_UpdateCheck.txt");
        settings << "host = " << server.Host() << "\nlogon = player\npassword = pw\n"
                 << "release_page = https://www.example.com/AXO\n";
    }
    chmod((m_dir.Path() / "AXO_UpdateCheck.txt").c_str(), 0600);
    const auto bin = m_dir.Path() / "bin";
    std::filesystem::create_directory(bin);
    {
        std::ofstream browser(bin / "xdg-open");
        // The script appends its first argument as a line, so a page opened twice would show up as
        // two lines.
        browser << "#!/bin/sh\necho \"$1\" >> " << (m_dir.Path() / "opened.txt").string() << "\n";
    }
    chmod((bin / "xdg-open").c_str(), 0755);
    // The folder goes in front of the old PATH so that this xdg-open is found before one installed
    // on the machine.
    setenv("PATH", (bin.string() + ":" + std::getenv("PATH")).c_str(), 1);

    Start();
    Window box = 0;
    for (int waited = 0; waited < 10000 && box == 0; waited += 50) {
        // Takes whatever window comes first: the offer must be up before the player's frame.
        box = m_x.AnyWindow();
        X11Driver::Pause(50);
    }
    ASSERT_NE(box, 0u) << "the offer never appeared\n" << Log();
    X11Driver::Pause(300);
    m_x.Focus(box);
    m_x.Key(XK_Return); // Yes is the default button
    EXPECT_EQ(WaitForExit(), 0) << Log();
    for (int waited = 0; waited < 3000 && ReadWholeFile(m_dir.Path() / "opened.txt").empty(); waited += 50) {
        X11Driver::Pause(50);
    }
    EXPECT_EQ(ReadWholeFile(m_dir.Path() / "opened.txt"), "https://www.example.com/AXO\n");
    EXPECT_EQ(Log().find("plugin-path"), std::string::npos) << "libVLC was started:\n" << Log();
    EXPECT_EQ(m_x.FindWindow(kFrameTitle), 0u);
}

} // namespace

// The X server is set up once, before the first test, and serves every test in this program.
// googletest takes ownership of the environment, so it is not deleted here.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);
    return RUN_ALL_TESTS();
}
