/*
 * Wraps one IPv4 UDP socket with which a test plays the far end of a conversation. The constructor
 * opens and binds it and keeps the outcome for Bound(), which a test checks before it relies on
 * the rest. Receive hands back the payload with the sender's address and port, and these can go
 * straight into SendTo as an answer.
 */
#pragma once
#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A plain UDP socket for tests: the other end of the player's endpoints.
class UdpPeer {
public:
    // Binds to address:port (port 0 = any free one).
    explicit UdpPeer(const char* address = "127.0.0.1", uint16_t port = 0)
    {
        m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const int yes = 1;
        // Without this option the kernel refuses a send to a broadcast address.
        setsockopt(m_fd, SOL_SOCKET, SO_BROADCAST, &yes, sizeof yes);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_port = htons(port);
        inet_pton(AF_INET, address, &local.sin_addr);
        m_bound = bind(m_fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
    }
    ~UdpPeer() { close(m_fd); }
    // A copy would close the same descriptor a second time.
    UdpPeer(const UdpPeer&) = delete;
    UdpPeer& operator=(const UdpPeer&) = delete;

    bool Bound() const { return m_bound; }

    // True means the kernel took the whole datagram, not that it arrived.
    bool SendTo(const char* address, uint16_t port, const std::vector<uint8_t>& bytes)
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        inet_pton(AF_INET, address, &to.sin_addr);
        return sendto(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) ==
               static_cast<ssize_t>(bytes.size());
    }

    struct Datagram {
        std::vector<uint8_t> bytes;
        std::string sender;
        uint16_t senderPort = 0;
    };

    // A negative timeout waits without limit. An empty datagram still counts as received and comes
    // back with no bytes.
    std::optional<Datagram> Receive(int timeoutMs)
    {
        pollfd watch{m_fd, POLLIN, 0};
        if (poll(&watch, 1, timeoutMs) <= 0) {
            return std::nullopt;
        }
        Datagram datagram;
        // Larger than the biggest UDP payload over IPv4 (65507 bytes), so nothing is cut off.
        datagram.bytes.resize(65536);
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t got = recvfrom(m_fd, datagram.bytes.data(), datagram.bytes.size(), 0,
                                     reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (got < 0) {
            return std::nullopt;
        }
        datagram.bytes.resize(static_cast<size_t>(got));
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
        datagram.sender = text;
        datagram.senderPort = ntohs(from.sin_port);
        return datagram;
    }

private:
    int m_fd = -1;
    bool m_bound = false;
};

inline std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}
