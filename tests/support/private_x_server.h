#pragma once
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

// A private Xvfb for one process and its children, with DISPLAY pointed at
// it, and a HOME whose ALSA default is a null device, so libVLC plays sound
// into nothing on a machine without a sound card (libVLC keeps its own
// arguments). Stopped and cleaned up at destruction.
class PrivateXServer {
public:
    static constexpr int kScreenWidth = 1280;
    static constexpr int kScreenHeight = 720;

    // Empty when it started; otherwise what went wrong.
    std::string Start()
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

        int pipeFds[2];
        if (pipe(pipeFds) != 0) {
            return "pipe failed";
        }
        m_server = fork();
        if (m_server < 0) {
            return "fork failed";
        }
        if (m_server == 0) {
            close(pipeFds[0]);
            const std::string fd = std::to_string(pipeFds[1]);
            const std::string screen = std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24";
            const int devNull = open("/dev/null", O_WRONLY);
            dup2(devNull, STDOUT_FILENO); // nothing of the server's may hold the caller's output open
            dup2(devNull, STDERR_FILENO);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                   "-noreset", static_cast<char*>(nullptr));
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
            return "Xvfb did not start";
        }
        setenv("DISPLAY", (":" + display).c_str(), 1);
        return {};
    }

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
        if (m_server > 0) {
            kill(m_server, SIGTERM);
            waitpid(m_server, nullptr, 0);
        }
        if (!m_home.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(m_home, ignored);
        }
    }

private:
    pid_t m_server = -1;
    std::filesystem::path m_home;
};
