#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "net/sender_filter.h"

// The player's command line:
//   AXO_VideoPlayer [--work-dir DIR] [--fullscreen] [--unattended] [--node N]
//                   [--accept-from LIST] [--play FILE] [--loop] [--timeline T0]
//                   [--sound-delay MS]
//                   [--version] [--help]
// Without options the player starts as it always has. Plain C++, so it is
// tested and fuzzed without a display.
struct PlayerOptions {
    std::string workDir;     // empty: the folder it was started in
    bool fullScreen = false; // full screen once the start-up has run, as a 108 would
    bool unattended = false; // no modal box ever: each becomes a line on standard error
    int node = 0;            // 1..10 to set the node address as the dialog's OK does; 0 not given
    std::string playFile;    // played once the start-up is through, as a 104 would; empty: none
    bool loop = false;       // movies start again at their end, as after a 114 1
    // With --play: the movie on a timeline that starts at this wall-clock
    // instant (UTC ms since 1970), as a 118 would put it; none: a 104.
    std::optional<int64_t> timelineT0Ms;
    int soundDelayMs = 0;    // the sound comes this much later than the picture (0..1000)
    std::string acceptFrom = "any"; // which senders may steer the player, as given
    SenderFilter senders;           // the same list, read
};

struct CommandLine {
    enum class Action { Run, PrintVersion, PrintHelp, Refuse };
    Action action = Action::Run;
    PlayerOptions options;
    std::string error; // with Refuse: what was wrong, for standard error
};

CommandLine ParseCommandLine(int argc, const char* const* argv);

// The usage text, ending in a line feed.
std::string CommandLineUsage();

inline constexpr int kBadArgumentsExitStatus = 2;
