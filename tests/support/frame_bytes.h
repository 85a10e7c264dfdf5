#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "net/command_frame.h"
#include "net/protocol_limits.h"

// One whole command frame with a text payload, as a show server sends it.
inline std::vector<uint8_t> Frame(uint16_t command, const std::string& payload)
{
    std::vector<uint8_t> out(kMaxFrameSize);
    out.resize(BuildFrame(command, std::span(reinterpret_cast<const uint8_t*>(payload.data()), payload.size()), out));
    return out;
}
