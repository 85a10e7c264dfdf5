#pragma once
// The player as a whole process under test: started from its binary in a
// working folder of its own (in the test's network namespace, on the test's
// Xvfb), with helpers to drive it as an operator does and to wait for its end.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/player_process.h"
#include "support/scoped_work_dir.h"
#include "support/udp_ports.h"
#include "x11_driver.h"

constexpr const char* kFrameTitle = "AXO_VideoPlayer";
constexpr const char* kFullScreenTitle = "AXO_VideoPlayer Full Screen";

class PlayerProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_x.Connected());
        // A node address, so the start-up announces instead of warning.
        std::ofstream(m_dir.Path() / "AXO_NodeAddress.txt") << "3\n";
        if (m_startLater) {
            return;
        }
        Start();
    }

    // For a fixture made with m_startLater: the player started now with
    // these options, waited for as any other.
    void StartWith(std::vector<std::string> arguments)
    {
        m_arguments = std::move(arguments);
        m_startLater = false;
        Start();
    }

    // For a fixture made with m_startLater: the player started as on a
    // machine without a sound device, whatever this one has: ALSA's default
    // is the sound server's plugin, and PULSE_SERVER names a server (none
    // runs there unless the test starts one, see PulseNullSink::Reserve).
    void StartWithoutASoundDevice(std::vector<std::string> arguments)
    {
        std::ofstream(m_dir.Path() / ".asoundrc") << "pcm.!default { type pulse }\nctl.!default { type pulse }\n";
        const std::string home = std::getenv("HOME");
        const bool serverNamed = std::getenv("PULSE_SERVER") != nullptr;
        setenv("HOME", m_dir.Path().c_str(), 1);
        if (!serverNamed) {
            setenv("PULSE_SERVER", ("unix:" + (m_dir.Path() / "no_server").string()).c_str(), 1);
        }
        StartWith(std::move(arguments));
        setenv("HOME", home.c_str(), 1);
        if (!serverNamed) {
            unsetenv("PULSE_SERVER");
        }
    }

    void Start()
    {
        m_pid = StartPlayerProcess(m_arguments);
        ASSERT_GE(m_pid, 0);
        if (m_startLater) {
            return;
        }
        m_frame = m_x.WaitForWindow(kFrameTitle, 10000);
        ASSERT_NE(m_frame, 0u) << "the player's window never appeared";
        // The start-up ends with the announcement, which holds the window for
        // 2 to 3 seconds while its endpoint (port 4359) is open.
        for (int waited = 0; waited < 5000 && !UdpPortBound(4359); waited += 20) {
            X11Driver::Pause(20);
        }
        for (int waited = 0; waited < 5000 && UdpPortBound(4359); waited += 20) {
            X11Driver::Pause(20);
        }
        m_x.Focus(m_frame);
    }

    void TearDown() override
    {
        if (m_pid > 0 && waitpid(m_pid, nullptr, WNOHANG) == 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }

    // Waits for the player to end; its exit code, or -1 for a hang or a crash.
    int WaitForExit(int timeoutMs = 15000)
    {
        for (int waited = 0; waited < timeoutMs; waited += 50) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                if (WIFSIGNALED(status)) {
                    ADD_FAILURE() << "player died of signal " << WTERMSIG(status) << "\n" << Log();
                    return -1;
                }
                return WEXITSTATUS(status);
            }
            X11Driver::Pause(50);
        }
        ADD_FAILURE() << "player did not end within " << timeoutMs << " ms\n" << Log();
        return -1;
    }

    std::string Log() { return ReadWholeFile(m_dir.Path() / "player.log"); }

    void EnterFullScreenByMenu()
    {
        // File, then three to the right is "Full Screen"; Enter takes "Activate".
        m_x.Key(XK_f, XK_Alt_L);
        m_x.Key(XK_Right);
        m_x.Key(XK_Right);
        m_x.Key(XK_Right);
        m_x.Key(XK_Return);
        m_fullScreen = m_x.WaitForWindow(kFullScreenTitle, 5000);
    }

    // Waits until the window shows what the test wants; what it showed last.
    X11Driver::Picture WaitForPicture(Window window, const std::function<bool(const X11Driver::Picture&)>& wanted,
                                      int timeoutMs = 10000)
    {
        X11Driver::Picture picture;
        for (int waited = 0; waited < timeoutMs; waited += 100) {
            picture = m_x.Grab(window);
            if (wanted(picture)) {
                break;
            }
            X11Driver::Pause(100);
        }
        return picture;
    }

    static bool LitRed(const X11Driver::Picture& p) { return p.lit > 0.6 && p.red > p.blue + 40; }
    static bool LitBlue(const X11Driver::Picture& p) { return p.lit > 0.6 && p.blue > p.red + 40; }

    // Waits until the named window shows red, lit video; what it showed last.
    X11Driver::Picture WaitForRed(Window window) { return WaitForPicture(window, &LitRed); }

    // Player Controls' Find AXO Server, as an operator does: it starts the
    // day's debug show log. Waits out the search's answer window.
    void FindServerByControls()
    {
        m_x.Focus(m_frame);
        m_x.Key(XK_c, XK_Control_L);
        const Window controls = m_x.WaitForWindow("Player Controls", 5000);
        ASSERT_NE(controls, 0u);
        m_x.Focus(controls);
        for (int i = 0; i < 6; ++i) {
            m_x.Key(XK_Tab);
        }
        m_x.Key(XK_space);
        X11Driver::Pause(4000);
        m_x.Focus(controls);
        m_x.Key(XK_Escape);
        X11Driver::Pause(300);
    }

    // axoctl with these arguments against the player (10.77.0.1); its exit status.
    static int Axoctl(const std::string& arguments)
    {
        return std::system((std::string(AXOCTL_BINARY) + " " + arguments + " >/dev/null 2>&1").c_str());
    }

    // The player's status reply as one line of JSON; empty without an answer.
    static std::string StatusJson()
    {
        std::string reply;
        if (FILE* pipe = popen((std::string(AXOCTL_BINARY) + " status --json 10.77.0.1 2>/dev/null").c_str(), "r")) {
            char buffer[8192];
            while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
                reply += buffer;
            }
            pclose(pipe);
        }
        return reply;
    }

    static std::string Clip(const std::string& name)
    {
        const char* clips = std::getenv("AXO_TEST_CLIPS");
        return std::string(clips != nullptr ? clips : ".") + "/" + name;
    }

    static std::string RedClip()
    {
        const char* clips = std::getenv("AXO_TEST_CLIPS");
        return std::string(clips != nullptr ? clips : ".") + "/red.y4m";
    }

    bool m_startLater = false;
    std::vector<std::string> m_arguments;
    ScopedWorkDir m_dir;
    X11Driver m_x;
    pid_t m_pid = -1;
    Window m_frame = 0;
    Window m_fullScreen = 0;
};
