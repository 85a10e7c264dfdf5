/*
 * Turns argv into a CommandLine that tells main whether to run, print something or refuse.
 * ParseCommandLine goes through the arguments once from left to right and returns through Refuse
 * at the first bad one, leaving the rest unread. A repeated option overwrites its earlier value,
 * except --accept-from, whose lists are joined. The rule tying --timeline to --play is checked
 * after the loop, so the two may come in either order.
 */
#include "app/command_line.h"

#include <cstring>

#include "util/show_timeline.h"
#include "util/system_clock_state.h"

namespace {

// N of --node: decimal digits only, 1..10.
bool ReadNode(const std::string& text, int& node)
{
    // Two characters are enough for 10, and the limit keeps value at 99 at most, so the sum below
    // cannot overflow.
    if (text.empty() || text.size() > 2) {
        return false;
    }
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    // Turns away 0 and 11 to 99. A leading zero is accepted: "07" gives 7. On any failure node
    // keeps what it had.
    if (value < 1 || value > 10) {
        return false;
    }
    node = value;
    return true;
}

// Starts from a fresh CommandLine, so options read before the error are dropped and the caller
// gets defaults plus the message.
CommandLine Refuse(std::string error)
{
    CommandLine line;
    line.action = CommandLine::Action::Refuse;
    line.error = std::move(error);
    return line;
}

} // namespace

// With no arguments the result is Run with every default. The options are filled in even when the
// action becomes a print, but main returns before it reads them.
CommandLine ParseCommandLine(int argc, const char* const* argv)
{
    CommandLine line;
    bool sendersGiven = false; // the default "any" is not added to
    for (int i = 1; i < argc; ++i) {
        // A null entry becomes an empty string, which matches no option and is refused as unknown.
        const std::string argument = argv[i] != nullptr ? argv[i] : "";
        // --name=value and --name value both work for the two options with a value.
        std::string name = argument;
        std::string value;
        bool hasValue = false;
        // Only the first equals sign splits, so a value may hold more of them: --play=a=b.mp4
        // gives the name --play and the value a=b.mp4. An argument without the leading dashes
        // stays whole.
        if (const size_t equals = argument.find('='); argument.rfind("--", 0) == 0 && equals != std::string::npos) {
            name = argument.substr(0, equals);
            value = argument.substr(equals + 1);
            hasValue = true;
        }
        // Fetches the current option's value. An attached one wins, even when empty, so "--play="
        // is refused rather than taking the next argument. Otherwise the next argument is consumed
        // whatever it looks like; i is captured by reference, so the loop then steps past it.
        auto takeValue = [&]() -> bool {
            if (hasValue) {
                return true;
            }
            if (i + 1 >= argc || argv[i + 1] == nullptr) {
                return false;
            }
            value = argv[++i];
            return true;
        };
        if (name == "--work-dir") {
            if (!takeValue() || value.empty()) {
                return Refuse("--work-dir needs a folder");
            }
            line.options.workDir = value;
        } else if (name == "--node") {
            if (!takeValue()) {
                return Refuse("--node needs a number from 1 to 10");
            }
            if (!ReadNode(value, line.options.node)) {
                return Refuse("--node must be a number from 1 to 10, not \"" + value + "\"");
            }
        } else if (name == "--accept-from") {
            if (!takeValue()) {
                return Refuse("--accept-from needs a list: any, server, or addresses and prefixes");
            }
            // Given again, the lists add up: each entry of each is taken.
            const std::string combined = sendersGiven ? line.options.acceptFrom + "," + value : value;
            std::string error;
            if (!line.options.senders.Parse(combined, error)) {
                return Refuse(error);
            }
            line.options.acceptFrom = combined;
            sendersGiven = true;
        } else if (name == "--play") {
            if (!takeValue() || value.empty()) {
                return Refuse("--play needs a movie file");
            }
            line.options.playFile = value;
        } else if (name == "--timeline") {
            if (!takeValue() || value.empty()) {
                return Refuse("--timeline needs a start: an ISO 8601 time, UTC ms since 1970, or +SECONDS");
            }
            // The clock is read here, so +SECONDS counts from the parsing of the command line, not
            // from the moment the movie is loaded.
            line.options.timelineT0Ms = ParseTimelineT0(value, WallClockMs());
            if (!line.options.timelineT0Ms) {
                return Refuse("--timeline takes an ISO 8601 time with its zone (2026-01-01T00:00:00Z), UTC ms "
                              "since 1970, or +SECONDS, not \"" + value + "\"");
            }
            // A start that reads well can still be turned down against the current time; the
            // reason then follows the value in the message.
            if (const auto refusal = TimelineRefusal(*line.options.timelineT0Ms, WallClockMs())) {
                return Refuse("--timeline " + value + ": " + *refusal);
            }
        } else if (name == "--sound-delay") {
            // The order of the tests matters: length and digits come before std::stoi, which
            // therefore sees 9999 at most and cannot throw. "-5" fails on its sign, "1001" on the
            // range, and "0250" passes as 250.
            if (!takeValue() || value.empty() || value.size() > 4 ||
                value.find_first_not_of("0123456789") != std::string::npos || std::stoi(value) > 1000) {
                return Refuse("--sound-delay needs milliseconds from 0 to 1000");
            }
            line.options.soundDelayMs = std::stoi(value);
        } else if (hasValue && (name == "--fullscreen" || name == "--unattended" || name == "--version" ||
                                name == "--help" || name == "--loop")) {
            // Has to come before the plain switches below: they compare the name alone and would
            // take --loop=0 as --loop.
            return Refuse(name + " takes no value");
        } else if (name == "--fullscreen") {
            line.options.fullScreen = true;
        } else if (name == "--unattended") {
            line.options.unattended = true;
        } else if (name == "--loop") {
            line.options.loop = true;
        } else if (name == "--version") {
            // Parsing goes on, so a bad argument further along still refuses, and of --version and
            // --help the last one given decides.
            line.action = CommandLine::Action::PrintVersion;
        } else if (name == "--help" || name == "-h") {
            line.action = CommandLine::Action::PrintHelp;
        } else {
            return Refuse("unknown argument \"" + argument + "\"");
        }
    }
    // Asked only for a run: --timeline together with --help or --version still prints.
    if (line.options.timelineT0Ms && line.options.playFile.empty() && line.action == CommandLine::Action::Run) {
        return Refuse("--timeline needs --play FILE");
    }
    return line;
}

// Serves both --help, on standard output, and a refusal, where main prints it after the reason on
// standard error. The limits quoted here repeat those tested in ReadNode and ParseCommandLine, so
// they have to change together.
std::string CommandLineUsage()
{
    return "usage: AXO_VideoPlayer [--work-dir DIR] [--fullscreen] [--unattended] [--node N]\n"
           "                       [--accept-from LIST] [--play FILE] [--loop] [--timeline T0]\n"
           "                       [--sound-delay MS] [--version] [--help]\n"
           "\n"
           "A display node of an AXO show: plays the movies the show server sends to UDP port 4311.\n"
           "\n"
           "  --work-dir DIR  the folder for every file the player reads and writes\n"
           "                  (node address, update settings, logs); default: the current folder\n"
           "  --fullscreen    full screen as soon as the start-up has run\n"
           "  --unattended    never wait on a message box: each start-up message goes to\n"
           "                  standard error instead, and an update offer is only logged\n"
           "  --node N        set this machine's node address (1 to 10) and keep it\n"
           "  --accept-from LIST\n"
           "                  take commands only from these senders, comma-separated:\n"
           "                  any (the default), server (the show server that answered\n"
           "                  the announcement; none before), addresses and prefixes\n"
           "                  such as 10.0.0.5,10.0.1.0/24; the rest is dropped and counted;\n"
           "                  given more than once, the lists add up\n"
           "  --play FILE     play FILE once the start-up is through, as a load (104) would\n"
           "  --loop          movies start again at their end, without a seam (as 114 1)\n"
           "  --timeline T0   with --play: the movie's first picture belongs on screen at T0, and\n"
           "                  at every moment after it the picture of that moment (as 118): screens\n"
           "                  that run the same film on the same T0 stay in step, and one that\n"
           "                  starts again rejoins them. T0 as 2026-01-01T00:00:00Z, UTC ms since\n"
           "                  1970, or +SECONDS from now\n"
           "  --sound-delay MS\n"
           "                  the sound comes MS milliseconds (0 to 1000) later than the picture,\n"
           "                  for a projector that shows its picture late\n"
           "  --version       print the release and exit\n"
           "  --help          print this text and exit\n"
           "\n"
           "Bad arguments end the player with exit status 2.\n";
}
