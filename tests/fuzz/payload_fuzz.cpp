// Commands 104 to 111 with arbitrary payloads, carried out against
// recording playback operations: nothing may read outside the text, and the
// path handed to a load must be a tail of the payload.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "net/command_payload.h"
#include "util/decimal_number.h"
#include "view/playback_state.h"
#include "view/remote_commands.h"

namespace {

std::string g_loaded;

const PlaybackOperations kRecorder{
    [](const char* path) { g_loaded = path; },
    [] {},
    [] {},
    [](int on) {
        if (on != 0 && on != 1) {
            std::abort();
        }
    },
    [](int on) {
        if (on != 0 && on != 1) {
            std::abort();
        }
    },
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    const uint16_t command = static_cast<uint16_t>(104 + data[0] % 8);
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string untilNul = text.c_str();

    std::string copy = untilNul;
    const PayloadFields fields = SplitPayload(copy.data());
    ReadUnsignedNumber(fields.first);
    ReadSignedNumber(fields.second);

    g_loaded.clear();
    copy = untilNul;
    ExecuteViewCommand(command, copy.data(), kRecorder);
    if (!g_loaded.empty() && (g_loaded.size() > untilNul.size() ||
                              untilNul.compare(untilNul.size() - g_loaded.size(), g_loaded.size(), g_loaded) != 0)) {
        std::abort();
    }
    return 0;
}
