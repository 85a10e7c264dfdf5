#include "net/announcement.h"

#include <arpa/inet.h>

#include <cstdio>

#include "net/adapter_list.h"
#include "net/command_codes.h"
#include "net/datagram_endpoint.h"
#include "net/node_address.h"
#include "util/dates.h"
#include "util/event_line.h"
#include "util/millisecond_clock.h"

std::atomic<uint32_t> g_serverIp{0};

namespace {

constexpr uint32_t kSecondsPerDay = 86400;
constexpr uint32_t kListenSeconds = 2; // the clock must move on by more than this
// Should the local clock stay unreadable, the listening still ends: 3 s of
// the clock plus the last event-processing wait fit well inside this.
constexpr uint32_t kListenLimitMs = 4000;

} // namespace

void OnServerHello()
{
    if (g_announcePort.rxCommand == AxoCmd2Player_ServerHello) {
        g_serverIp = inet_addr(g_announcePort.sourceAddress);
        EventLine("show server found at %s", g_announcePort.sourceAddress);
    }
}

void AnnounceNode()
{
    if (g_nodeAddress == 0) {
        return;
    }
    ReadAdapterList();
    char payload[8];
    const int length = std::snprintf(payload, sizeof payload, ">%d", g_nodeAddress);

    g_announcePort.frameCallback = &OnServerHello;
    g_announcePort.Open(AnnounceLocalAddress().c_str(), kPlayerAnnouncePort);
    g_announcePort.XmitAll(reinterpret_cast<const uint8_t*>(payload), static_cast<uint16_t>(length));
    EventLine("announced node %d from %s", g_nodeAddress, g_announcePort.localHost);

    const uint32_t start = SecondsSinceMidnight();
    const uint32_t startedAt = timeGetTime();
    while (timeGetTime() - startedAt < kListenLimitMs) {
        // Seconds of the day, counted on across midnight. A pass in which
        // the local time cannot be read only listens.
        uint32_t now = 0;
        if (ReadSecondsSinceMidnight(now)) {
            const uint32_t moved = (now + kSecondsPerDay - start % kSecondsPerDay) % kSecondsPerDay;
            if (moved > kListenSeconds) {
                break;
            }
        }
        g_announcePort.DoEvents();
    }
    g_announcePort.Close();
}

std::string ServerIpText()
{
    const uint32_t server = g_serverIp.load();
    if (server == 0) {
        return {};
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(&server);
    char text[16];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", bytes[0], bytes[1], bytes[2], bytes[3]);
    return text;
}
