#include "dialogs/node_address_entry.h"

#include <algorithm>

#include "net/node_address.h"

namespace {

// The box's text is read up to this many characters.
constexpr size_t kEntryLimit = 63;

} // namespace

NodeAddressEntry ParseNodeAddressEntry(const std::string& text)
{
    const std::string entry = text.substr(0, kEntryLimit);
    NodeAddressEntry result;
    size_t at = entry.find_first_not_of(" \t\n\r\v\f");
    if (at == std::string::npos) {
        return result;
    }
    const bool negative = entry[at] == '-';
    if (entry[at] == '+' || entry[at] == '-') {
        ++at;
    }
    if (at >= entry.size() || entry[at] < '0' || entry[at] > '9') {
        return result; // no number at all
    }
    // Read as an unsigned number: a minus sign wraps around, so it never
    // gives a value in range (and neither does anything beyond 32 bits).
    uint64_t magnitude = 0;
    for (; at < entry.size() && entry[at] >= '0' && entry[at] <= '9'; ++at) {
        magnitude = std::min<uint64_t>(magnitude * 10 + static_cast<uint64_t>(entry[at] - '0'), UINT64_C(1) << 33);
    }
    const auto value = static_cast<uint32_t>(magnitude);
    result.value = negative ? 0u - value : value;
    result.verdict = magnitude <= UINT32_MAX && IsNodeAddress(result.value) ? NodeAddressEntry::Verdict::Ok
                                                                      : NodeAddressEntry::Verdict::OutOfRange;
    return result;
}
