#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "app/axo_video_player_app.h"
#include "app/command_line.h"
#include "app/player_wiring.h"
#include "app/screen_keeper.h"
#include "app/service_notifier.h"
#include "app/shutdown_signals.h"
#include "app/snapshot_publisher.h"
#include "app/status_publisher.h"
#include "net/node_address.h"
#include "util/event_line.h"
#include "util/movie_file.h"
#include "util/player_release.h"
#include "util/resident_memory.h"
#include "view/player_hooks.h"
#include "view/sound_output.h"

namespace {

// Makes DIR the working folder (creating it when missing); false with a
// message when that cannot be done.
bool EnterWorkingFolder(const std::string& folder)
{
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (chdir(folder.c_str()) != 0) {
        std::fprintf(stderr, "AXO_VideoPlayer: cannot use \"%s\" as the working folder: %s\n", folder.c_str(),
                     std::strerror(errno));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    KeepFreedMemoryResident(); // before any thread: every arena follows it
    IgnoreBrokenPipes();
    const CommandLine line = ParseCommandLine(argc, argv);
    switch (line.action) {
    case CommandLine::Action::PrintVersion:
        std::printf("%s\n", kPlayerRelease);
        return 0;
    case CommandLine::Action::PrintHelp:
        std::fputs(CommandLineUsage().c_str(), stdout);
        return 0;
    case CommandLine::Action::Refuse:
        std::fprintf(stderr, "AXO_VideoPlayer: %s\n%s", line.error.c_str(), CommandLineUsage().c_str());
        return kBadArgumentsExitStatus;
    case CommandLine::Action::Run:
        break;
    }
    std::string playFile = line.options.playFile;
    if (!playFile.empty()) {
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(playFile, error);
        if (!error) {
            playFile = absolute.string(); // as given, before --work-dir moves the working folder
        }
    }
    if (!line.options.workDir.empty() && !EnterWorkingFolder(line.options.workDir)) {
        return kBadArgumentsExitStatus;
    }
    if (line.options.node != 0 && !WriteNodeAddressFile(line.options.node)) {
        EventLine("cannot write %s in the working folder", kNodeAddressFileName);
    }
    g_startupOptions.unattended = line.options.unattended;
    g_startupOptions.fullScreen = line.options.fullScreen;
    g_startupOptions.loop = line.options.loop;
    SetSoundDelayMs(line.options.soundDelayMs);
    g_startupOptions.playFile = playFile;
    g_startupOptions.timelineT0Ms = line.options.timelineT0Ms;
    g_senderFilter = line.options.senders;
    const std::string folder = std::filesystem::current_path().string();
    EventLine("release %s starting in %s", kPlayerRelease, folder.c_str());
    if (!g_senderFilter.TakesAny()) {
        EventLine("taking commands only from %s", line.options.acceptFrom.c_str());
    }
    if (!playFile.empty()) {
        // Said now, before anything else: the node starts all the same and
        // takes commands, and the load itself will fail as any bad movie.
        if (const std::string problem = MovieFileProblem(playFile); !problem.empty()) {
            EventLine("--play %s: %s", playFile.c_str(), problem.c_str());
        }
    }

    PrepareWindowSystem();
    InstallPlayerHooks();
    int qtArgc = 1; // the options are ours; Qt gets none of them
    CAXO_VideoPlayerApp app(qtArgc, argv);
    InstallShutdownSignals();
    StartServiceNotifier();
    KeepScreenAwake();
    ArmTestHang();
    StartStatusPublisher();
    StartSnapshotPublisher();
    if (!app.InitInstance() || ShutdownSignalReceived()) {
        // The update offer's Yes, or a signal during the start-up: the
        // same shutdown, without entering the event loop.
        return app.ExitInstance(0);
    }
    const int loopResult = app.exec();
    NotifyServiceStopping();
    const int status = app.ExitInstance(loopResult);
    LetScreenSleep();
    return status;
}
