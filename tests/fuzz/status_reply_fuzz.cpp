// The status reply with arbitrary paths: always one valid JSON object within
// the payload limit.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "net/protocol_limits.h"
#include "net/status_reply.h"
#include "support/json_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const size_t split = size / 2;
    PlayerStatus status;
    status.movie = bytes.substr(0, split);
    status.cueMovie = bytes.substr(split);
    status.positionMs = static_cast<int64_t>(size) - 1;
    const std::string reply = BuildStatusReply(status);
    if (reply.size() > kMaxPayloadSize || !FlatJsonCheck::Valid(reply)) {
        std::abort();
    }
    return 0;
}
