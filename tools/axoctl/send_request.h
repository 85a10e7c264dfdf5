#pragma once
#include <cstdint>
#include <string>
#include <vector>

// What "axoctl send HOST COMMAND [ARGS]" asks for, read from its arguments.
struct SendRequest {
    std::string host;
    uint16_t port = 4311;
    uint16_t command = 0;
    std::string payload;
};

// Reads the arguments after "send". Returns an empty text on success,
// otherwise the message to show.
std::string ParseSendArguments(const std::vector<std::string>& arguments, SendRequest& request);

// The command words axoctl knows, for --help.
const char* SendCommandsHelp();
