// Commands 104 to 115 with arbitrary payloads, read into their values and
// carried out against recording playback operations: nothing may read
// outside the text, the value keeps the text up to its first NUL, and the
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
    [](int on) {
        if (on != 0 && on != 1) {
            std::abort();
        }
    },
    [](const char* path) { g_loaded = path; },
    [](const char* path, int64_t t0Ms) {
        if (t0Ms < 0) { // a 118's start is digits only
            std::abort();
        }
        g_loaded = path;
    },
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    // 104 to 115, 112 and 113 (not commands) included.
    const uint16_t command = static_cast<uint16_t>(104 + data[0] % 12);
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string untilNul = text.c_str();

    std::string copy = untilNul;
    const PayloadFields fields = SplitPayload(copy.data());
    ReadUnsignedNumber(fields.first);
    ReadSignedNumber(fields.second);

    g_loaded.clear();
    const std::optional<ShowCommand> parsed = ParseShowCommand(command, text);
    if (parsed.has_value() != (command != 112 && command != 113) || (parsed && parsed->text != untilNul)) {
        std::abort();
    }
    if (parsed) {
        ExecuteViewCommand(*parsed, kRecorder);
    }
    if (!g_loaded.empty() && (g_loaded.size() > untilNul.size() ||
                              untilNul.compare(untilNul.size() - g_loaded.size(), g_loaded.size(), g_loaded) != 0)) {
        std::abort();
    }
    return 0;
}
