/*
 * Looks through a server's FTP directory for a release newer than the running one and offers it to
 * the user. CheckForUpdatedVersion loads the settings, logs on and lists; during the listing the
 * names reach CheckReleaseEntry, which leaves its finding in g_updateVerdict, read once the
 * listing has returned. Messages and actions go through the function pointers in g_updateCheckUi,
 * where a null one is skipped.
 */
#include "update/release_check.h"

#include <cctype>
#include <cstring>

#include "util/decimal_number.h"
#include "update/ftp_socket.h"
#include "update/update_settings.h"
#include "util/guarded_buffer.h"
#include "util/tcpip_error_log.h"

// A plain global without a lock, so two checks must not run at the same time.
int32_t g_updateVerdict = 0;
UpdateCheckUi g_updateCheckUi;

namespace {

constexpr const char* kReleasePrefix = "AXO_PLAYER_";
// Number and letter together name the running release, 1C, that names are compared with; a new
// release has to change them here.
constexpr int kRunningNumber = 1;
constexpr signed char kRunningLetter = 'C';

enum Verdict { kNothingYet = 0, kNewer = 1, kRunning = 2 };

} // namespace

ReleaseName ClassifyReleaseName(const char* entry)
{
    if (entry == nullptr) {
        return ReleaseName::NotARelease;
    }
    std::string upper(entry);
    for (char& c : upper) {
        // The cast is needed because toupper is undefined for negative char values. Upper case
        // makes "axo_player_1d.zip" count like "AXO_PLAYER_1D.ZIP".
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    GuardedBuffer copy;
    Assign(copy, upper.c_str());
    Trim(copy);
    // Copied out before the buffer is released; a null buffer counts as an empty name.
    const std::string text = copy.data != nullptr ? copy.data : "";
    Release(copy);

    const size_t prefixLength = std::strlen(kReleasePrefix);
    if (text.compare(0, prefixLength, kReleasePrefix) != 0) {
        return ReleaseName::NotARelease;
    }
    const size_t dot = text.find('.');
    if (dot == std::string::npos || dot < prefixLength) {
        return ReleaseName::NotARelease;
    }
    // In "AXO_PLAYER_1D.ZIP" the prefix takes 11 characters and the dot is at 13, which leaves
    // "1D". The last character is the letter and the one to three before it are the number, so
    // what follows the first dot plays no part.
    const std::string version = text.substr(prefixLength, dot - prefixLength);
    if (version.size() < 2 || version.size() > 4) {
        return ReleaseName::NotARelease;
    }
    const int32_t number = ReadSignedNumber(version.substr(0, version.size() - 1).c_str());
    // Letters compare as signed bytes: one of 128 or more counts as below C.
    const auto letter = static_cast<signed char>(version.back());
    // The number decides first and the letter only between equal numbers: 2A and 1D are newer than
    // 1C, 1B is older.
    if (number > kRunningNumber || (number == kRunningNumber && letter > kRunningLetter)) {
        return ReleaseName::Newer;
    }
    if (number == kRunningNumber && letter == kRunningLetter) {
        return ReleaseName::Running;
    }
    return ReleaseName::Older;
}

void CheckReleaseEntry(const char* entry, FtpSocket&)
{
    switch (ClassifyReleaseName(entry)) {
    case ReleaseName::Newer:
        g_updateVerdict = kNewer;
        break;
    case ReleaseName::Running:
        g_updateVerdict = kRunning;
        break;
    default:
        break; // not a release, or an older one: the verdict stands
    }
}

std::string UpdateOfferText(const std::string& releasePage)
{
    std::string shown = releasePage;
    for (const char* scheme : {"https://", "http://"}) {
        // rfind with position 0 matches only at the start, so a scheme further inside the text
        // stays.
        if (shown.rfind(scheme, 0) == 0) {
            shown.erase(0, std::strlen(scheme));
            break;
        }
    }
    return "There is Newer Version Available\r\n\r\nVisit " + shown +
           " to acquire it\r\n\r\nMake sure you use CAPS for AXO\r\n\r\n\r\nWould You Like Me To Take You There?";
}

void CheckForUpdatedVersion()
{
    UpdateSettings settings;
    std::string reason;
    switch (LoadUpdateSettings(kUpdateSettingsFileName, settings, reason)) {
    case UpdateSettingsState::NotConfigured:
        return;
    case UpdateSettingsState::Refused:
        // Only refused settings are logged; an update check that was never configured ends
        // silently.
        LogTcpIpError(("Update check not made: " + reason + "\n\n").c_str());
        return;
    case UpdateSettingsState::Ready:
        break;
    }

    FtpSocket socket;
    std::string errorText;
    // Clears what an earlier check found, or its offer could come up again.
    g_updateVerdict = kNothingYet;
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Passive connections come first, active ones only if that listing fails.
        const int passive = attempt == 0 ? 1 : 0;
        socket.SetPassive(passive);
        socket.m_passiveMode = passive;
        socket.m_remoteHost = settings.host;
        socket.m_logonName = settings.logonName;
        socket.m_password = settings.password;
        socket.SetFurtherSwitch(1);
        socket.m_dirEntryHandler = &CheckReleaseEntry;

        if (socket.Logon(errorText) != 0) {
            if (g_updateCheckUi.showError != nullptr) {
                g_updateCheckUi.showError(kUpdateErrorText);
            }
            return; // a failed logon is not retried
        }
        if (const int code = socket.ListDirectory(); code != 0) {
            // The first code is the listing's result; the second code and the text were stored by
            // OnError during that call.
            char text[512];
            std::snprintf(text, sizeof text, "Error %d Getting Directory <%d> - %s", code, socket.m_lastErrorCode,
                          socket.m_lastErrorText.c_str());
            errorText = text;
            socket.LogLastError();
            // Drops the connection and its handle, so the second attempt logs on afresh.
            socket.Logoff();
            continue; // once more with active data connections
        }
        // The tests run from left to right, so the user is asked only about a newer release and
        // only through a pointer that is set. The page is opened before the process is ended, as
        // nothing after that can be relied on to run.
        if (g_updateVerdict == kNewer && g_updateCheckUi.offer != nullptr &&
            g_updateCheckUi.offer(UpdateOfferText(settings.releasePage).c_str())) {
            if (g_updateCheckUi.openPage != nullptr) {
                g_updateCheckUi.openPage(settings.releasePage.c_str());
            }
            if (g_updateCheckUi.endProcess != nullptr) {
                g_updateCheckUi.endProcess();
            }
        }
        // A listing that worked ends the check, whatever names it held.
        return;
    }
    // Reached only when both listings failed, so the user sees one message and not one per
    // attempt.
    if (g_updateCheckUi.showError != nullptr) {
        g_updateCheckUi.showError(kUpdateErrorText);
    }
}
