/*
 * Turns a comma-separated list into two flags and a set of masked prefixes, then matches senders
 * against them. Prefixes are kept in host byte order because their masks are built by shifting,
 * while Accepts gets addresses in network order and converts the sender before its loop. The flags
 * are tested first; the prefixes are walked only when neither lets the sender in.
 */
#include "net/sender_filter.h"

#include <arpa/inet.h>

#include <algorithm>

SenderFilter g_senderFilter;

namespace {

std::string Trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Dotted quad only (inet_pton refuses "10.1", hex and octal forms).
bool ReadAddress(const std::string& text, uint32_t& hostOrder)
{
    in_addr address{};
    if (inet_pton(AF_INET, text.c_str(), &address) != 1) {
        return false;
    }
    hostOrder = ntohl(address.s_addr);
    return true;
}

bool ReadPrefixLength(const std::string& text, int& bits)
{
    // At most two digits reach stoi, so it can neither throw nor overflow; 33 to 99 then fail the
    // range test.
    if (text.empty() || text.size() > 2 || text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    bits = std::stoi(text);
    return bits <= 32;
}

} // namespace

bool SenderFilter::Parse(const std::string& list, std::string& error)
{
    if (Trimmed(list).empty()) {
        error = "--accept-from needs a list";
        return false;
    }
    SenderFilter parsed;
    // A new filter takes any sender by default, which would make the listed entries meaningless.
    parsed.m_any = false;
    size_t start = 0;
    // The <= gives a trailing comma one more, empty entry: after "any," start is 4, the list's
    // size, and the list is refused.
    while (start <= list.size()) {
        const size_t comma = std::min(list.find(',', start), list.size());
        const std::string entry = Trimmed(list.substr(start, comma - start));
        start = comma + 1;
        if (entry.empty()) {
            error = "--accept-from has an empty entry in \"" + list + "\"";
            return false;
        }
        if (entry == "any") {
            parsed.m_any = true;
            continue;
        }
        if (entry == "server") {
            parsed.m_server = true;
            continue;
        }
        const size_t slash = entry.find('/');
        Prefix prefix;
        int bits = 32;
        uint32_t address = 0;
        if (!ReadAddress(entry.substr(0, slash), address) ||
            (slash != std::string::npos && !ReadPrefixLength(entry.substr(slash + 1), bits))) {
            error = "--accept-from takes any, server, or addresses and prefixes such as 10.0.0.5,10.0.1.0/24; "
                    "not \"" + entry + "\"";
            return false;
        }
        prefix.mask = bits == 0 ? 0u : ~0u << (32 - bits);
        prefix.network = address & prefix.mask;
        parsed.m_prefixes.push_back(prefix);
    }
    *this = std::move(parsed);
    return true;
}

bool SenderFilter::Accepts(uint32_t sender, uint32_t server) const
{
    if (m_any || (m_server && server != 0 && sender == server)) {
        return true;
    }
    const uint32_t hostOrder = ntohl(sender);
    for (const Prefix& prefix : m_prefixes) {
        if ((hostOrder & prefix.mask) == prefix.network) {
            return true;
        }
    }
    return false;
}

bool SenderFilter::AcceptsText(const char* sender, uint32_t server) const
{
    if (m_any) {
        return true;
    }
    in_addr address{};
    return sender != nullptr && inet_pton(AF_INET, sender, &address) == 1 && Accepts(address.s_addr, server);
}
