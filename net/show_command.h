#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// A show command as the player carries it out, read once from its frame's
// payload. Which fields a code uses:
//   104 path                       109, 115 showTime, sound, path
//   105 on (mute)                  110 showTime
//   106, 107, 108 none             111 delayMs, sound, path
//   114 on (loop)                  118 t0Ms, sound, path
struct ShowCommand {
    uint16_t code = 0;
    std::string text;      // the payload as it came, for the logs
    uint32_t showTime = 0;
    uint32_t delayMs = 0;
    bool sound = true;     // the sound a cue goes on air with: off when its flag is 0
    bool on = false;
    std::string path;
    std::optional<int64_t> t0Ms; // a 118's timeline start (UTC ms since 1970); none when it is no number
};

// The command of a frame with this code and payload (read up to its first
// NUL, by the payload rules of net/command_payload.h); none for a code the
// player does not carry out.
std::optional<ShowCommand> ParseShowCommand(uint16_t code, std::string_view payload);
