/*
 * Sends and receives IPv4 datagrams on one non-blocking socket and turns socket readiness into
 * virtual event calls. Local address, port and options are stored first and take effect when
 * SetActive creates and binds the socket; the options and buffer sizes can also be changed while
 * it is open. DoEvents has to be called repeatedly: it polls, then raises ready-to-send before it
 * reads waiting datagrams. A send that would block sets m_waitingToSend, which makes the next poll
 * watch for room as well.
 */
#include "net/udp_port.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

constexpr int kDatagramsPerEventCall = 64; // bounds one DoEvents under a flood

// Takes the whole text or nothing: "8192" gives 8192, while "8192x", "-1" and an empty text leave
// value untouched. The upper bound keeps the cast to int exact.
bool ReadSettingNumber(const char* text, int& value)
{
    if (text == nullptr || *text == '\0') {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    const long parsed = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || parsed < 0 || parsed > 0x7FFFFFFF) {
        return false;
    }
    value = static_cast<int>(parsed);
    return true;
}

} // namespace

UDPPort::UDPPort()
{
    m_localAddress.s_addr = htonl(INADDR_ANY);
    m_sourceText[0] = '\0';
}

UDPPort::~UDPPort()
{
    if (m_socket >= 0) {
        close(m_socket);
    }
}

int UDPPort::SetLocalHost(const char* address)
{
    in_addr parsed{};
    if (address == nullptr || *address == '\0') {
        parsed.s_addr = htonl(INADDR_ANY);
    } else if (inet_pton(AF_INET, address, &parsed) != 1) {
        return EINVAL;
    }
    // Stored only after the text parsed, so a rejected address leaves the former one in place.
    m_localAddress = parsed;
    return 0;
}

int UDPPort::SetLocalPort(uint16_t port)
{
    m_localPort = port;
    return 0;
}

int UDPPort::SetDontRoute(bool on)
{
    m_dontRoute = on;
    return m_socket >= 0 ? ApplySocketOptions() : 0;
}

int UDPPort::SetAcceptData(bool on)
{
    m_acceptData = on;
    return 0;
}

int UDPPort::ApplySocketOptions()
{
    const int yes = 1;
    const int dontRoute = m_dontRoute ? 1 : 0;
    if (setsockopt(m_socket, SOL_SOCKET, SO_BROADCAST, &yes, sizeof yes) != 0 ||
        setsockopt(m_socket, SOL_SOCKET, SO_DONTROUTE, &dontRoute, sizeof dontRoute) != 0 ||
        setsockopt(m_socket, SOL_SOCKET, SO_SNDBUF, &m_outBufferSize, sizeof m_outBufferSize) != 0) {
        return errno;
    }
    // Beyond net.core.rmem_max only with privilege; otherwise the cap applies.
    if (setsockopt(m_socket, SOL_SOCKET, SO_RCVBUFFORCE, &m_inBufferSize, sizeof m_inBufferSize) != 0 &&
        setsockopt(m_socket, SOL_SOCKET, SO_RCVBUF, &m_inBufferSize, sizeof m_inBufferSize) != 0) {
        return errno;
    }
    return 0;
}

int UDPPort::SetActive(bool on)
{
    if (!on) {
        if (m_socket >= 0) {
            close(m_socket);
            m_socket = -1;
        }
        m_waitingToSend = false;
        return 0;
    }
    if (m_socket >= 0) {
        return 0;
    }
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return errno;
    }
    // ApplySocketOptions works on m_socket, so the member is set before the bind; any failure
    // below resets it to -1 and the port stays inactive.
    m_socket = fd;
    int result = ApplySocketOptions();
    if (result == 0) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr = m_localAddress;
        local.sin_port = htons(m_localPort);
        if (bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
            // Kept before close, which may overwrite errno.
            result = errno;
        }
    }
    if (result != 0) {
        close(fd);
        m_socket = -1;
    }
    return result;
}

int UDPPort::SetRemoteHost(const char* host)
{
    if (host == nullptr || *host == '\0') {
        return EINVAL;
    }
    in_addr parsed{};
    if (inet_pton(AF_INET, host, &parsed) != 1) {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_DGRAM;
        addrinfo* found = nullptr;
        if (getaddrinfo(host, nullptr, &hints, &found) != 0 || found == nullptr) {
            return EHOSTUNREACH;
        }
        // The hints ask for AF_INET only, which makes the cast to sockaddr_in valid. The first
        // address found is used.
        parsed = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
        freeaddrinfo(found);
    }
    m_remoteAddress = parsed;
    m_remoteSet = true;
    return 0;
}

int UDPPort::SetRemotePort(uint16_t port)
{
    m_remotePort = port;
    return 0;
}

int UDPPort::SetDataToSend(const uint8_t* data, size_t length)
{
    if (m_socket < 0) {
        return ENOTCONN;
    }
    if (!m_remoteSet || m_remotePort == 0) {
        return EDESTADDRREQ;
    }
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_addr = m_remoteAddress;
    remote.sin_port = htons(m_remotePort);
    const ssize_t sent =
        sendto(m_socket, data, length, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&remote), sizeof remote);
    if (sent >= 0) {
        return 0;
    }
    // The datagram is not queued here: the caller has to send it again, for instance from
    // OnReadyToSend.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS) {
        m_waitingToSend = true;
        return kWouldBlock;
    }
    return errno;
}

int UDPPort::Config(const char* setting, char* reply, size_t replySize)
{
    // Emptied first, so a caller that ignores an error result still reads a terminated string.
    if (reply != nullptr && replySize > 0) {
        reply[0] = '\0';
    }
    if (setting == nullptr) {
        return EINVAL;
    }
    const std::string_view text(setting);
    const size_t equals = text.find('=');
    const std::string_view name = text.substr(0, equals);

    int* target = nullptr;
    if (name == "OutBufferSize") {
        target = &m_outBufferSize;
    } else if (name == "InBufferSize") {
        target = &m_inBufferSize;
    } else if (name == "MaxPacketSize") {
        target = &m_maxPacketSize;
    }

    // Without '=', substr above took the whole text as the name, and the call is a query.
    // UseConnection has no field behind it and reads as 0.
    if (equals == std::string_view::npos) {
        int value = 0;
        if (target != nullptr) {
            value = *target;
        } else if (name != "UseConnection") {
            return EINVAL;
        }
        if (reply != nullptr && replySize > 0) {
            std::snprintf(reply, replySize, "%d", value);
        }
        return 0;
    }

    int value = 0;
    if (!ReadSettingNumber(setting + equals + 1, value)) {
        return EINVAL;
    }
    if (name == "UseConnection") {
        return value == 0 ? 0 : EINVAL; // every datagram names its destination
    }
    if (target == nullptr) {
        return EINVAL;
    }
    // The upper bound is the receive buffer's size, 65536.
    if (target == &m_maxPacketSize && (value < 1 || value > static_cast<int>(sizeof m_receiveBuffer))) {
        return EINVAL;
    }
    *target = value;
    // New buffer sizes reach an open socket at once. MaxPacketSize needs no socket call, as
    // ReceiveWaiting reads it for each datagram.
    return m_socket >= 0 && target != &m_maxPacketSize ? ApplySocketOptions() : 0;
}

void UDPPort::ReceiveWaiting()
{
    for (int i = 0; i < kDatagramsPerEventCall; ++i) {
        sockaddr_in source{};
        socklen_t sourceLength = sizeof source;
        const ssize_t got = recvfrom(m_socket, m_receiveBuffer, sizeof m_receiveBuffer, 0,
                                     reinterpret_cast<sockaddr*>(&source), &sourceLength);
        if (got < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
                return;
            }
            // Saved before strerror and the handler run, since either may change errno.
            const int code = errno;
            OnError(code, std::strerror(code));
            return;
        }
        if (!m_acceptData) {
            continue; // not accepting: the datagram is read and dropped
        }
        inet_ntop(AF_INET, &source.sin_addr, m_sourceText, sizeof m_sourceText);
        // A 6000-byte datagram is read whole, but with the default limit of 5120 the handler gets
        // its first 5120 bytes.
        const size_t length = std::min(static_cast<size_t>(got), static_cast<size_t>(m_maxPacketSize));
        OnDataIn(m_receiveBuffer, length, m_sourceText, ntohs(source.sin_port));
        if (m_socket < 0) {
            return; // a handler closed the component
        }
    }
}

int UDPPort::DoEvents()
{
    if (m_socket < 0) {
        return 0;
    }
    pollfd watch{};
    watch.fd = m_socket;
    // A UDP socket is writable nearly all the time, so watching POLLOUT without a blocked send
    // would end each wait at once and keep the thread spinning.
    watch.events = static_cast<short>(POLLIN | (m_waitingToSend ? POLLOUT : 0));
    const int ready = poll(&watch, 1, kEventWaitMs);
    if (ready <= 0) {
        return 0;
    }
    if ((watch.revents & POLLOUT) != 0 && m_waitingToSend) {
        // Cleared before the event, so that a send blocking again inside the handler can set it
        // anew.
        m_waitingToSend = false;
        OnReadyToSend();
    }
    // OnReadyToSend may have closed the socket. POLLERR goes the same way because recvfrom fetches
    // the pending error, which is then passed to OnError.
    if (m_socket >= 0 && (watch.revents & (POLLIN | POLLERR)) != 0) {
        ReceiveWaiting();
    }
    return 0;
}

// The default handlers ignore their event, so a derived class overrides just those it needs. The
// calls above do not look at the returned value.
int UDPPort::OnDataIn(const uint8_t*, size_t, const char*, uint16_t)
{
    return 0;
}

int UDPPort::OnError(int, const char*)
{
    return 0;
}

int UDPPort::OnReadyToSend()
{
    return 0;
}
