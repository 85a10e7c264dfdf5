// The player's command line with arbitrary arguments (the input split at NUL
// bytes): every outcome is one of the four actions, a run has sound options,
// and a refusal says why.
#include <arpa/inet.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "net/sender_filter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> arguments = {"AXO_VideoPlayer"};
    std::string current;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            arguments.push_back(current);
            current.clear();
        } else {
            current.push_back(static_cast<char>(data[i]));
        }
    }
    arguments.push_back(current);
    std::vector<const char*> argv;
    for (const auto& argument : arguments) {
        argv.push_back(argument.c_str());
    }
    argv.push_back(nullptr);

    const CommandLine line = ParseCommandLine(static_cast<int>(arguments.size()), argv.data());
    switch (line.action) {
    case CommandLine::Action::Refuse:
        if (line.error.empty()) {
            std::abort();
        }
        break;
    case CommandLine::Action::Run: {
        SenderFilter filter;
        std::string error;
        if (line.options.node < 0 || line.options.node > 10 || !filter.Parse(line.options.acceptFrom, error)) {
            std::abort();
        }
        break;
    }
    case CommandLine::Action::PrintVersion:
    case CommandLine::Action::PrintHelp:
        break;
    }

    // The last argument as a sender list on its own: a list that parses
    // takes or refuses any sender without trouble, and "any" takes all.
    SenderFilter filter;
    std::string error;
    if (filter.Parse(arguments.back(), error)) {
        const bool takenAny = filter.Accepts(inet_addr("10.1.2.3"), inet_addr("10.0.0.2"));
        if (filter.TakesAny() && !takenAny) {
            std::abort();
        }
    } else if (error.empty()) {
        std::abort();
    }
    return 0;
}
