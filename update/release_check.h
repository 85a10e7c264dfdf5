#pragma once
#include <cstdint>
#include <string>

class FtpSocket;

// What the listing of the update server told: 0 nothing recognised yet,
// 1 a newer release, 2 the running release. The last recognised name wins.
extern int32_t g_updateVerdict;

// What one directory entry says about releases.
enum class ReleaseName { NotARelease, Newer, Running, Older };

// "AXO_PLAYER_" + a version of 2 to 4 characters (release number, then the
// release letter) + "." + anything, upper-cased and trimmed first; compared
// with the running release 1C.
ReleaseName ClassifyReleaseName(const char* entry);

// The directory-entry handler of the check: updates g_updateVerdict.
void CheckReleaseEntry(const char* entry, FtpSocket& socket);

// How the check talks to the operator; the player shows real boxes and opens
// the browser, tests watch.
struct UpdateCheckUi {
    void (*showError)(const char* text) = nullptr;
    bool (*offer)(const char* text) = nullptr; // true for Yes
    void (*openPage)(const char* address) = nullptr;
    void (*endProcess)() = nullptr;
};
extern UpdateCheckUi g_updateCheckUi;

inline constexpr const char* kUpdateErrorText = "An Error Occurred - I can't see if an Updated Version Exists";

// The offer's text for a release web page.
std::string UpdateOfferText(const std::string& releasePage);

// The start-up check: reads the settings, asks the update server, and
// offers the release page when a newer release is there. Yes opens the page
// and ends the process with status 0. Without a configured host nothing is
// done and nothing is shown.
void CheckForUpdatedVersion();
