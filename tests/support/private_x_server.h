#pragma once
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// A private Xvfb for one process and its children, with DISPLAY pointed at
// it, and a HOME whose ALSA default is a null device, so libVLC plays sound
// into nothing on a machine without a sound card (libVLC keeps its own
// arguments). Stopped and cleaned up at destruction.
class PrivateXServer {
public:
    static constexpr int kScreenWidth = 1280;
    static constexpr int kScreenHeight = 720;

    // Empty when it started; otherwise what went wrong.
    std::string Start(int width = kScreenWidth, int height = kScreenHeight)
    {
        std::string homePattern = (std::filesystem::temp_directory_path() / "axo_home_XXXXXX").string();
        if (mkdtemp(homePattern.data()) == nullptr) {
            return "mkdtemp failed";
        }
        m_home = homePattern;
        std::ofstream(m_home / ".asoundrc") << "pcm.!default { type null }\nctl.!default { type hw card 0 }\n";
        std::filesystem::create_directory(m_home / "runtime");
        std::filesystem::permissions(m_home / "runtime", std::filesystem::perms::owner_all);
        setenv("HOME", m_home.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (m_home / "runtime").c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        unsetenv("WAYLAND_DISPLAY");

        const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        m_hostDisplay = StartServer(m_server, {"Xvfb", "-screen", "0", screen});
        if (m_hostDisplay.empty()) {
            return "Xvfb did not start";
        }
        setenv("DISPLAY", m_hostDisplay.c_str(), 1);
        return {};
    }

    // A second X server shown in a window of the first, whose screen takes
    // the window's size whenever that changes (as a screen does at a change
    // of mode); DISPLAY then names it. Empty when it started.
    std::string StartNested(int width, int height)
    {
        const std::string screen = std::to_string(width) + "x" + std::to_string(height);
        const std::string nested = StartServer(m_nested, {"Xephyr", "-screen", screen, "-resizeable"});
        if (nested.empty()) {
            return "Xephyr did not start";
        }
        setenv("DISPLAY", nested.c_str(), 1);
        return {};
    }

    // The display of the outer server (where a nested one shows its window).
    const std::string& HostDisplay() const { return m_hostDisplay; }

    // The X server dies at once, as a crashed or switched-off display does.
    void Kill()
    {
        if (m_server > 0) {
            kill(m_server, SIGKILL);
            waitpid(m_server, nullptr, 0);
            m_server = -1;
        }
    }

    ~PrivateXServer()
    {
        if (m_nested > 0) {
            kill(m_nested, SIGTERM);
            waitpid(m_nested, nullptr, 0);
        }
        if (m_server > 0) {
            kill(m_server, SIGTERM);
            waitpid(m_server, nullptr, 0);
        }
        if (!m_home.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(m_home, ignored);
        }
        for (const int lock : m_displayLocks) {
            close(lock);
        }
    }

private:
    // Starts an X server on a display number of its own; that display
    // (":N"), or empty when it did not start.
    //
    // The number is not left to the server (-displayfd alone): a server in
    // another network namespace does not see this one's abstract socket, so
    // it would take the same number and replace the socket file in
    // /tmp/.X11-unix, and a player in a third namespace (which reaches the
    // server only through that file) would meet the wrong server. Each
    // number is taken under a lock of ours, held while the server runs; a
    // server that is not ours on that number makes ours end at once (its
    // lock file names a live process), and the next number is tried.
    std::string StartServer(pid_t& pid, const std::vector<std::string>& arguments)
    {
        for (int attempt = 0; attempt < 400; ++attempt) {
            const int number = 200 + static_cast<int>((static_cast<unsigned>(getpid()) * 7u + attempt) % 800u);
            const std::string ours = "/tmp/.axo-test-display-" + std::to_string(number) + ".lock";
            const int lock = open(ours.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
            if (lock < 0) {
                continue;
            }
            if (flock(lock, LOCK_EX | LOCK_NB) != 0) {
                close(lock);
                continue;
            }
            const std::string display = StartServerOn(pid, number, arguments);
            if (display.empty()) {
                close(lock); // taken after all (by a server that is not ours): the next number
                continue;
            }
            m_displayLocks.push_back(lock);
            return display;
        }
        return {};
    }

    // Starts the server on display number; ":number" once it is ready, or
    // empty when it ended instead (the number was taken).
    static std::string StartServerOn(pid_t& pid, int number, std::vector<std::string> arguments)
    {
        int pipeFds[2];
        if (pipe(pipeFds) != 0) {
            return {};
        }
        pid = fork();
        if (pid < 0) {
            return {};
        }
        if (pid == 0) {
            close(pipeFds[0]);
            arguments.insert(arguments.begin() + 1, ":" + std::to_string(number));
            arguments.insert(arguments.end(), {"-displayfd", std::to_string(pipeFds[1]), "-nolisten", "tcp", "-noreset"});
            std::vector<char*> argv;
            for (auto& argument : arguments) {
                argv.push_back(argument.data());
            }
            argv.push_back(nullptr);
            const int devNull = open("/dev/null", O_WRONLY);
            dup2(devNull, STDOUT_FILENO); // nothing of the server's may hold the caller's output open
            dup2(devNull, STDERR_FILENO);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        close(pipeFds[1]);
        std::string display;
        char c = 0;
        while (read(pipeFds[0], &c, 1) == 1 && c != '\n') {
            display += c;
        }
        close(pipeFds[0]);
        if (display.empty()) {
            waitpid(pid, nullptr, 0);
            pid = -1;
            return {};
        }
        return ":" + display;
    }

    pid_t m_server = -1;
    pid_t m_nested = -1;
    std::string m_hostDisplay;
    std::vector<int> m_displayLocks; // held while the servers run
    std::filesystem::path m_home;
};
