#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

// Starts the player binary with the given options in the current folder, its
// standard output and error going to the file named; the child's pid (or -1).
inline pid_t StartPlayerProcess(const std::vector<std::string>& options, const std::string& logFile = "player.log")
{
    const pid_t pid = fork();
    if (pid == 0) {
        const int log = open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(log, STDOUT_FILENO);
        dup2(log, STDERR_FILENO);
        std::vector<std::string> words = options;
        std::vector<char*> argv{const_cast<char*>(AXO_PLAYER_BINARY)};
        for (auto& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        execv(AXO_PLAYER_BINARY, argv.data());
        _exit(127);
    }
    return pid;
}
