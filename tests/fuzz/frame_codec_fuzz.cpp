// The frame codec on arbitrary bytes: a verdict of Ok must mean all five
// validity rules hold, and a frame built again from it must read the same.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "net/command_frame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> bytes(data, size);
    const FrameCheck check = ExamineFrame(bytes);
    if (FindStartMarker(bytes) > size) {
        std::abort();
    }
    if (check.status != FrameStatus::Ok) {
        return 0;
    }
    const size_t a = check.absoluteLength;
    const bool valid = size >= a && data[0] == 'Q' && data[1] == 'Z' && data[2] == 'S' && a >= 12 && a <= 5120 &&
                       data[a - 3] == 'Q' && data[a - 2] == 'Z' && data[a - 1] == 'E' &&
                       check.messageLength <= a - 12 && check.command < 168;
    if (!valid) {
        std::abort();
    }
    const auto payload = FramePayload(bytes, check);
    std::vector<uint8_t> rebuilt(kMaxFrameSize);
    const size_t built = BuildFrame(check.command, payload, rebuilt);
    const FrameCheck again = ExamineFrame(std::span(rebuilt.data(), built));
    if (again.status != FrameStatus::Ok || again.command != check.command || again.messageLength != payload.size()) {
        std::abort();
    }
    return 0;
}
