#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// Which senders the command listener takes frames from (--accept-from).
// The protocol has no authentication: this is the player's only say in who
// may steer it. LIST is comma-separated; each entry is one of
//   any          every sender (the default)
//   server       the show server, once it has answered the announcement
//   A.B.C.D      one address
//   A.B.C.D/N    a prefix, N from 0 to 32
// A frame is taken when any entry matches its sender.
class SenderFilter {
public:
    // Replaces the filter with LIST; false with a message (and the filter
    // unchanged) when an entry is not one of the above.
    bool Parse(const std::string& list, std::string& error);

    // sender and server in network byte order (as inet_addr gives them);
    // server 0 while no show server is known.
    bool Accepts(uint32_t sender, uint32_t server) const;
    // The same for a sender given as dotted text; text that is not an IPv4
    // address is refused unless the filter takes any sender.
    bool AcceptsText(const char* sender, uint32_t server) const;

    bool TakesAny() const { return m_any; }

private:
    struct Prefix {
        uint32_t network = 0; // host byte order, bits below the prefix cleared
        uint32_t mask = 0;    // host byte order
    };
    bool m_any = true;
    bool m_server = false;
    std::vector<Prefix> m_prefixes;
};

// The filter the listener applies; set before the listener starts.
extern SenderFilter g_senderFilter;
