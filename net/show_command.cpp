/*
 * Decodes a frame's code and payload into one ShowCommand. The payload is cut at its first NUL and
 * split at its commas, then the code picks which fields are read and as what; members a code does
 * not use keep their defaults.
 */
#include "net/show_command.h"

#include "net/command_codes.h"
#include "net/command_payload.h"
#include "util/decimal_number.h"
#include "util/show_timeline.h"

std::optional<ShowCommand> ParseShowCommand(uint16_t code, std::string_view payload)
{
    if (!IsPlayerCommand(code)) {
        return std::nullopt;
    }
    ShowCommand command;
    command.code = code;
    command.text = std::string(payload.substr(0, payload.find('\0')));
    // Splitting writes into the buffer, so it gets a copy and command.text keeps its commas. The
    // copy has to last as long as the fields are read.
    std::string split = command.text; // split in place at its commas
    const PayloadFields fields = SplitPayload(split.data());
    switch (code) {
    case AxoCmd2Player_LoadPlayFile:
        command.path = command.text;
        break;
    case AxoCmd2Player_Mute:
    case AxoCmd2Player_Loop:
        // The whole text is read as one number here, not the split fields; any nonzero value means
        // on.
        command.on = ReadUnsignedNumber(command.text.c_str()) != 0;
        break;
    case AxoCmd2Player_ShowLoadWithTime:
    case AxoCmd2Player_ShowLoadFollow:
        command.showTime = ReadUnsignedNumber(fields.first);
        command.sound = ReadSignedNumber(fields.second) != 0;
        command.path = fields.path;
        break;
    case AxoCmd2Player_ShowPlayWithTime:
        command.showTime = ReadUnsignedNumber(fields.first);
        break;
    case AxoCmd2Player_ShowLoadPlayFileDelay:
        command.delayMs = ReadUnsignedNumber(fields.first);
        command.sound = ReadSignedNumber(fields.second) != 0;
        command.path = fields.path;
        break;
    case AxoCmd2Player_PlayAt:
        command.t0Ms = ReadTimelineT0(fields.first);
        command.sound = ReadSignedNumber(fields.second) != 0;
        command.path = fields.path;
        break;
    default:
        break; // 106, 107, 108: nothing to read
    }
    return command;
}
