// What the start-up update check costs: against a local FTP server (median
// of several runs) and against an address that never answers. Run it inside
// tests/support/in_private_network.sh, whose 10.77.0.99 answers nobody.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <vector>

#include "bench_stats.h"
#include "support/ftp_server.h"
#include "support/scoped_work_dir.h"
#include "update/release_check.h"
#include "update/update_settings.h"

namespace {

void Configure(const std::string& host)
{
    // The stream is a temporary, so the file is written and closed when this statement ends,
    // before its mode is changed.
    std::ofstream(kUpdateSettingsFileName) << "host = " << host
                                           << "\nlogon = player\npassword = pw\nrelease_page = https://example.com/AXO\n";
    // The file holds a password, so only its owner may read or write it.
    chmod(kUpdateSettingsFileName, 0600);
}

double TimeCheckMs()
{
    // A steady clock, so a correction of the system time during a check cannot distort the result.
    const auto start = std::chrono::steady_clock::now();
    CheckForUpdatedVersion();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main()
{
    ScopedWorkDir dir;
    // Both callbacks return at once, so no run includes waiting for a person.
    g_updateCheckUi.showError = [](const char*) {};
    g_updateCheckUi.offer = [](const char*) { return false; };

    FtpServerProcess server({"AXO_PLAYER_1C.ZIP", "AXO_PLAYER_1D.ZIP"}, "player", "pw");
    Configure(server.Host());
    std::vector<double> local;
    // Nine runs, an odd number, so one of them is the middle.
    for (int run = 0; run < 9; ++run) {
        local.push_back(TimeCheckMs());
    }
    const auto [fastest, slowest] = std::minmax_element(local.begin(), local.end());
    std::printf("update check against a local FTP server: median %.1f ms (min %.1f, max %.1f)\n", Median(local),
                *fastest, *slowest);

    // Opening the settings file truncates it, so this host replaces the local server's.
    Configure("10.77.0.99");
    std::printf("update check against an address that does not answer: %.0f ms\n", TimeCheckMs());
    return 0;
}
