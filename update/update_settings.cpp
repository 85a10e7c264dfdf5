/*
 * Reads a key = value settings file into an UpdateSettings and decides whether an update check may
 * run. Faulty lines are refused while reading; a missing host, the file's permissions and the page
 * address are judged afterwards, in that order. The reason is written only with Refused, and
 * settings may then be partly filled, so they are meant for use only after Ready.
 */
#include "update/update_settings.h"

#include <sys/stat.h>

#include <fstream>

namespace {

std::string Trimmed(const std::string& text)
{
    // Carriage return counts as blank, so a file with CR LF line ends reads the same.
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
        return {};
    }
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

bool IsWebAddress(const std::string& address)
{
    return address.rfind("http://", 0) == 0 || address.rfind("https://", 0) == 0;
}

} // namespace

UpdateSettingsState LoadUpdateSettings(const std::string& path, UpdateSettings& settings, std::string& reason)
{
    settings = {};
    std::ifstream file(path);
    if (!file) {
        return UpdateSettingsState::NotConfigured;
    }
    std::string line;
    int number = 0;
    while (std::getline(file, line)) {
        ++number;
        const std::string text = Trimmed(line);
        if (text.empty() || text[0] == '#') {
            continue;
        }
        // The first '=' splits the line, so a value may hold more of them: "password = a=b" gives
        // a=b. A repeated key keeps its last value.
        const size_t equals = text.find('=');
        if (equals == std::string::npos) {
            reason = path + " line " + std::to_string(number) + ": not key = value";
            return UpdateSettingsState::Refused;
        }
        const std::string key = Trimmed(text.substr(0, equals));
        const std::string value = Trimmed(text.substr(equals + 1));
        if (key == "host") {
            settings.host = value;
        } else if (key == "logon") {
            settings.logonName = value;
        } else if (key == "password") {
            settings.password = value;
        } else if (key == "release_page") {
            settings.releasePage = value;
        } else {
            reason = path + " line " + std::to_string(number) + ": unknown key '" + key + "'";
            return UpdateSettingsState::Refused;
        }
    }
    if (settings.host.empty()) {
        return UpdateSettingsState::NotConfigured;
    }
    struct stat status {};
    // Any group or other permission bit refuses the file: mode 640 leaves 040 after the mask, 600
    // leaves 0.
    if (!settings.password.empty() && stat(path.c_str(), &status) == 0 && (status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        reason = path + " holds a password but other users may read it (chmod 600 it)";
        return UpdateSettingsState::Refused;
    }
    if (!IsWebAddress(settings.releasePage)) {
        reason = path + ": release_page must be an http:// or https:// address";
        return UpdateSettingsState::Refused;
    }
    return UpdateSettingsState::Ready;
}
