#pragma once
#include <netinet/in.h>

#include <cstddef>
#include <cstdint>

// A UDP component on a POSIX socket, with the operations and events the
// datagram endpoints rely on. One thread owns an instance: the thread that
// activates it also runs its event processing, and the events are raised
// only from inside that processing, on that thread.
//
// Results: 0 for success, kWouldBlock when a send must wait for the
// ready-to-send event, otherwise the POSIX error number of the failure.
class UDPPort {
public:
    static constexpr int kWouldBlock = 10035;
    // Socket buffer sizes until configured. The receive side asks for 4 MiB,
    // so a burst of commands is queued, not dropped, while the listener is
    // busy; Linux grants that much to a privileged process and caps it at
    // net.core.rmem_max otherwise.
    static constexpr int kDefaultOutBufferSize = 8192;
    static constexpr int kDefaultInBufferSize = 4 * 1024 * 1024;
    static constexpr int kDefaultMaxPacketSize = 5120;
    static constexpr int kEventWaitMs = 100; // longest wait of one DoEvents

    UDPPort();
    virtual ~UDPPort();
    UDPPort(const UDPPort&) = delete;
    UDPPort& operator=(const UDPPort&) = delete;

    // Dotted IPv4 text; empty means any local address. Taken at activation.
    int SetLocalHost(const char* address);
    int SetLocalPort(uint16_t port);
    int SetDontRoute(bool on);
    int SetAcceptData(bool on);
    // Activation binds the socket; deactivation closes it. The same instance
    // can be activated again.
    int SetActive(bool on);
    bool Active() const { return m_socket >= 0; }

    // Destination of SetDataToSend: dotted IPv4 text or a host name.
    int SetRemoteHost(const char* host);
    int SetRemotePort(uint16_t port);
    // Sends one datagram to the remote host and port.
    int SetDataToSend(const uint8_t* data, size_t length);

    // "Name=value" sets a configuration value; a bare "Name" asks for it and
    // the value comes back as decimal text in reply. Names: OutBufferSize,
    // InBufferSize, MaxPacketSize, UseConnection (0 only).
    int Config(const char* setting, char* reply, size_t replySize);

    // Waits up to kEventWaitMs for the socket and raises the events that are
    // due: ready to send once a blocked send may go again, data in for each
    // datagram waiting (a bounded number per call), error for a receive
    // failure. Returns once the due events are raised.
    int DoEvents();

    // The events. Datagrams longer than MaxPacketSize arrive cut to it.
    virtual int OnDataIn(const uint8_t* data, size_t length, const char* sourceAddress, uint16_t sourcePort);
    virtual int OnError(int code, const char* description);
    virtual int OnReadyToSend();

private:
    int ApplySocketOptions();
    void ReceiveWaiting();

    int m_socket = -1;
    in_addr m_localAddress{};
    uint16_t m_localPort = 0;
    bool m_dontRoute = false;
    bool m_acceptData = false;
    in_addr m_remoteAddress{};
    bool m_remoteSet = false;
    uint16_t m_remotePort = 0;
    int m_outBufferSize = kDefaultOutBufferSize;
    int m_inBufferSize = kDefaultInBufferSize;
    int m_maxPacketSize = kDefaultMaxPacketSize;
    bool m_waitingToSend = false;

    // Receive storage lives in the instance: receiving allocates nothing.
    uint8_t m_receiveBuffer[65536];
    char m_sourceText[INET_ADDRSTRLEN];
};
