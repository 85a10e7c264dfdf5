/*
 * Turns the words after "send" into a host, a port, a command code and a payload, and builds the
 * help text for those words. One table drives both: ParseSendArguments finds the command there and
 * checks the number of its arguments, and SendCommandsHelp prints its usage lines. Options are
 * taken out first, then host and command are read by place, then the payload is put together and
 * measured. Nothing is sent here. An error comes back as text, and the request may then be partly
 * filled, so callers must look at the result before using it.
 */
#include "tools/axoctl/send_request.h"

#include <cstdlib>

#include "net/command_codes.h"
#include "net/protocol_limits.h"
#include "util/show_timeline.h"
#include "util/system_clock_state.h"

namespace {

// The usage text starts with the command word, because it is shown both as a line of the help and
// after "usage: send HOST ".
struct CommandWord {
    const char* word;
    uint16_t code;
    int fields; // arguments that make the payload; -1 = the rest joined by nothing (raw)
    const char* usage;
};

// Each command by a short word; the protocol's own names work as well.
constexpr CommandWord kCommands[] = {
    {"load", AxoCmd2Player_LoadPlayFile, 1, "load PATH                      stop, load PATH, play (104)"},
    {"mute", AxoCmd2Player_Mute, 1, "mute 1|0                       mute or sound on (105)"},
    {"play", AxoCmd2Player_Play, 0, "play                           play (106)"},
    {"stop", AxoCmd2Player_Stop, 0, "stop                           stop (107)"},
    {"fullscreen", AxoCmd2Player_FullScreen, 0, "fullscreen                     full screen (108)"},
    {"cue-load", AxoCmd2Player_ShowLoadWithTime, 3,
     "cue-load SHOWTIME SOUND PATH   load, sound on unless SOUND is 0, keep the show time (109)"},
    {"cue-play", AxoCmd2Player_ShowPlayWithTime, 1,
     "cue-play SHOWTIME              play if SHOWTIME is 0 or the kept one (110)"},
    {"delay-play", AxoCmd2Player_ShowLoadPlayFileDelay, 3,
     "delay-play MS SOUND PATH       load, set the sound, play after MS milliseconds (111)"},
    {"loop", AxoCmd2Player_Loop, 1, "loop 1|0                       movies start again at their end, or play once (114)"},
    {"cue-follow", AxoCmd2Player_ShowLoadFollow, 3,
     "cue-follow SHOWTIME SOUND PATH load as a cue that starts when the movie on air ends (115)"},
    {"play-at", AxoCmd2Player_PlayAt, 3,
     "play-at T0 SOUND PATH          the movie on a timeline whose first picture is at T0: an ISO 8601\n"
     "                                 time (2026-01-01T00:00:00Z), UTC ms since 1970 or +SECONDS (118)"},
};

bool ReadNumber(const std::string& text, unsigned long limit, unsigned long& value)
{
    // strtoul would accept signs, leading blanks and trailing text, so anything but digits is
    // refused first. Leading zeros pass: "0080" reads as 80. On a number over the limit value is
    // written all the same, so it counts only when the result is true.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 10) {
        return false;
    }
    value = std::strtoul(text.c_str(), nullptr, 10);
    return value <= limit;
}

} // namespace

const char* SendCommandsHelp()
{
    // Built once, on the first call, and static, so the returned pointer stays valid after the
    // function returns.
    static const std::string help = [] {
        std::string text;
        for (const auto& command : kCommands) {
            text += "  ";
            text += command.usage;
            text += "\n";
        }
        text += "  raw CODE [PAYLOAD]             any code 0..65535 with a text payload\n";
        text += "The protocol's names (AxoCmd2Player_Play, ...) work in place of the words.\n";
        return text;
    }();
    return help.c_str();
}

std::string ParseSendArguments(const std::vector<std::string>& arguments, SendRequest& request)
{
    std::vector<std::string> rest;
    for (size_t i = 0; i < arguments.size(); ++i) {
        // Taken wherever it stands, so "hostA --port 5000 play" leaves hostA and play in rest. If
        // it is given twice, the last one holds.
        if (arguments[i] == "--port") {
            unsigned long port = 0;
            // Zero needs its own test, since ReadNumber checks only the upper limit.
            if (i + 1 >= arguments.size() || !ReadNumber(arguments[i + 1], 65535, port) || port == 0) {
                return "--port needs a port number from 1 to 65535";
            }
            request.port = static_cast<uint16_t>(port);
            ++i;
        } else {
            rest.push_back(arguments[i]);
        }
    }
    // Must come before the reads below: rest[1] and begin() + 2 need two entries.
    if (rest.size() < 2) {
        return "send needs a HOST and a COMMAND";
    }
    request.host = rest[0];
    const std::string& word = rest[1];
    const std::vector<std::string> values(rest.begin() + 2, rest.end());

    // Handled ahead of the table, so that codes the table does not list can be sent. The payload
    // is a single argument, passed on unchanged: "raw 106" gives code 106 and an empty payload.
    if (word == "raw") {
        unsigned long code = 0;
        if (values.empty() || !ReadNumber(values[0], 65535, code)) {
            return "raw needs a CODE from 0 to 65535";
        }
        if (values.size() > 2) {
            return "raw takes a CODE and at most one PAYLOAD";
        }
        request.command = static_cast<uint16_t>(code);
        request.payload = values.size() > 1 ? values[1] : std::string();
    } else {
        const CommandWord* found = nullptr;
        for (const auto& command : kCommands) {
            const char* name = CommandName(command.code);
            // A code may have no protocol name; comparing a std::string with a null pointer is
            // undefined, hence the test.
            if (word == command.word || (name != nullptr && word == name)) {
                found = &command;
            }
        }
        if (found == nullptr) {
            return "unknown command '" + word + "'";
        }
        // The count must match exactly, so a PATH with blanks has to arrive as one argument.
        if (static_cast<int>(values.size()) != found->fields) {
            return std::string("usage: send HOST ") + found->usage;
        }
        request.command = found->code;
        request.payload.clear();
        for (size_t i = 0; i < values.size(); ++i) {
            // The fields are joined by commas in the order typed: "cue-load 5 1 a.mpg" gives
            // "5,1,a.mpg".
            if (i > 0) {
                request.payload += ',';
            }
            if (i == 0 && found->code == AxoCmd2Player_PlayAt) {
                // The node takes milliseconds since 1970; people write times.
                const auto t0 = ParseTimelineT0(values[0], WallClockMs());
                if (!t0) {
                    return "play-at needs T0 as an ISO 8601 time with its zone, UTC ms since 1970 or +SECONDS, "
                           "not '" + values[0] + "'";
                }
                request.payload += std::to_string(*t0);
                continue;
            }
            request.payload += values[i];
        }
    }
    // Measured on the finished payload, for raw and table commands alike, because the commas count
    // and a converted T0 can differ in length from what was typed.
    if (request.payload.size() > kMaxPayloadSize) {
        return "payload longer than " + std::to_string(kMaxPayloadSize) + " bytes";
    }
    return {};
}
