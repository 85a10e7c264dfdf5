/*
 * Creates a temporary folder with one small file per given name, then forks and execs a Python
 * script that serves it. The constructor blocks until the child writes its first output line,
 * which becomes the port, so Port() and Host() are ready once it returns. Logons() searches the
 * log file whose path was passed to the script. The destructor ends the child before deleting the
 * folder and log.
 */
#pragma once
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/scoped_work_dir.h"

// A real FTP server (pyftpdlib, tests/support/ftp_server.py) on 127.0.0.1
// for one test, serving a folder of given file names.
class FtpServerProcess {
public:
    FtpServerProcess(const std::vector<std::string>& files, const std::string& user, const std::string& password,
                     const std::vector<std::string>& flags = {})
    {
        // Process id plus object address keeps servers alive at the same time, in one test process
        // or several, out of each other's folders.
        m_root = std::filesystem::temp_directory_path() / ("axo_ftp_" + std::to_string(getpid()) + "_" +
                                                           std::to_string(reinterpret_cast<uintptr_t>(this)));
        std::filesystem::create_directories(m_root);
        for (const auto& name : files) {
            std::ofstream(m_root / name) << "release\n";
        }
        // The log sits beside the served folder, not in it, so the destructor removes it
        // separately.
        m_log = (m_root.string() + ".log");
        int toServer[2];
        int fromServer[2];
        if (pipe(toServer) != 0 || pipe(fromServer) != 0) {
            return;
        }
        m_pid = fork();
        if (m_pid == 0) {
            dup2(toServer[0], STDIN_FILENO);
            // The child drops its copy of the write end, or its standard input would never reach
            // end-of-file when the parent closes m_stdin.
            dup2(fromServer[1], STDOUT_FILENO);
            close(toServer[1]);
            close(fromServer[0]);
            std::vector<std::string> arguments = {"/usr/bin/python3", FTP_SERVER_SCRIPT, m_root.string(), user,
                                                  password, m_log};
            arguments.insert(arguments.end(), flags.begin(), flags.end());
            std::vector<char*> argv;
            // These pointers refer into the strings of arguments, which must not change from here
            // to execv.
            for (auto& a : arguments) {
                argv.push_back(a.data());
            }
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(toServer[0]);
        // With this copy left open, the read below would hang if the child died without printing a
        // line.
        close(fromServer[1]);
        m_stdin = toServer[1];
        std::string line;
        char c = 0;
        while (read(fromServer[0], &c, 1) == 1 && c != '\n') {
            line += c;
        }
        close(fromServer[0]);
        // A first line of "2121" gives port 2121; a child that ends silently gives 0.
        m_port = line.empty() ? 0 : std::stoi(line);
    }

    ~FtpServerProcess()
    {
        if (m_stdin >= 0) {
            close(m_stdin);
        }
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
        std::filesystem::remove(m_log, ignored);
    }
    FtpServerProcess(const FtpServerProcess&) = delete;
    FtpServerProcess& operator=(const FtpServerProcess&) = delete;

    int Port() const { return m_port; }
    std::string Host() const { return "127.0.0.1:" + std::to_string(m_port); }

    // How many logon attempts the server saw, and how many failed.
    int Logons(const char* outcome) const
    {
        const std::string log = ReadWholeFile(m_log);
        int count = 0;
        // Counts occurrences, not lines: two on one line count as 2.
        for (size_t at = log.find(outcome); at != std::string::npos; at = log.find(outcome, at + 1)) {
            ++count;
        }
        return count;
    }

private:
    std::filesystem::path m_root;
    std::string m_log;
    // Stays -1 when nothing was forked; the destructor's check matters, as kill(-1) signals every
    // process it may.
    pid_t m_pid = -1;
    int m_stdin = -1;
    int m_port = 0;
};
