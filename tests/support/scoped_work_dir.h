#pragma once
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

// Moves the process into a fresh temporary directory for one test, because
// the program writes its logs into the working directory, and removes it after.
class ScopedWorkDir {
public:
    ScopedWorkDir()
    {
        char previous[PATH_MAX];
        if (getcwd(previous, sizeof previous) == nullptr) {
            throw std::runtime_error("getcwd failed");
        }
        m_previous = previous;
        std::string pattern = (std::filesystem::temp_directory_path() / "axo_test_XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        m_path = pattern;
        std::filesystem::current_path(m_path);
    }
    ~ScopedWorkDir()
    {
        std::error_code ignored;
        std::filesystem::current_path(m_previous, ignored);
        std::filesystem::remove_all(m_path, ignored);
    }
    ScopedWorkDir(const ScopedWorkDir&) = delete;
    ScopedWorkDir& operator=(const ScopedWorkDir&) = delete;

    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_previous;
    std::filesystem::path m_path;
};

// The whole content of a file, byte for byte; empty when it does not exist.
inline std::string ReadWholeFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}
