#pragma once
#include <string>

// Where the player finds its update server: the file "AXO_UpdateCheck.txt"
// in its working directory, one "key = value" per line, '#' starting a
// comment line:
//   host = updates.example.com        (optionally host:port)
//   logon = player
//   password = secret
//   release_page = https://www.example.com/AXO
// There are no built-in values. Without a host the check is not made. The
// file holds a password, so it must not be readable by other users.
struct UpdateSettings {
    std::string host;
    std::string logonName;
    std::string password;
    std::string releasePage;
};

inline constexpr const char* kUpdateSettingsFileName = "AXO_UpdateCheck.txt";

enum class UpdateSettingsState {
    NotConfigured, // no file, or no host: no check
    Ready,
    Refused,       // unusable; the reason says why, and no check is made
};

UpdateSettingsState LoadUpdateSettings(const std::string& path, UpdateSettings& settings, std::string& reason);
