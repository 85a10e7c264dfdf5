/*
 * Asks many nodes several questions at once over one UDP socket and collects what comes back
 * before a common deadline. Ask does a whole round: it makes room for the replies, throws away old
 * ones, resolves and sends, then assigns each reply by its sender's address and its code. The
 * socket, the resolved addresses and the buffer size last from round to round, so one asker should
 * be kept for repeated use. A host that stays silent is marked, and the next round looks its name
 * up again.
 */
#include "tools/axoctl/node_asker.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "net/command_codes.h"
#include "net/command_frame.h"
#include "net/protocol_limits.h"
#include "tools/axoctl/status_query.h"

namespace {

// UTC milliseconds since 1970, to the microsecond.
double WallMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// What the kernel charges for one reply of up to a frame (the datagram in
// its buffer), with room for a status and a picture per host.
constexpr size_t kChargePerReply = 2 * kMaxFrameSize;
// One status and one picture; a third kind of query in a round would need a larger number.
constexpr size_t kRepliesPerHost = 2;

// Cut to 32 bits, so it wraps after about 49.7 days. It serves only to pace the message about an
// unresolved name.
uint32_t NowMs()
{
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

} // namespace

// A failure is only reported here. m_fd then stays negative, and Ask returns empty replies.
NodeAsker::NodeAsker() : m_fd(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0))
{
    if (m_fd < 0) {
        std::perror("axoctl: socket");
    }
}

NodeAsker::~NodeAsker()
{
    if (m_fd >= 0) {
        close(m_fd);
    }
}

// The size the kernel really uses, or 0 when it cannot be read, which the caller takes as too
// small.
int NodeAsker::ReceiveBuffer() const
{
    int size = 0;
    socklen_t length = sizeof size;
    return m_fd >= 0 && getsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &size, &length) == 0 ? size : 0;
}

// Only ever grows. m_bufferFor keeps the largest number of hosts tried, so a refusal by the system
// is reported once for that number and not in every round.
void NodeAsker::EnsureReceiveBuffer(size_t hosts)
{
    if (hosts <= m_bufferFor) {
        return;
    }
    m_bufferFor = hosts;
    // Capped at 64 MB, which also keeps the value within an int.
    const int wanted = static_cast<int>(std::min<size_t>(hosts * kRepliesPerHost * kChargePerReply, 64u << 20));
    if (wanted <= ReceiveBuffer()) {
        return;
    }
    // Beyond net.core.rmem_max only with CAP_NET_ADMIN; otherwise as much as
    // the system allows.
    const int half = wanted / 2; // the kernel doubles what it is asked for
    if (setsockopt(m_fd, SOL_SOCKET, SO_RCVBUFFORCE, &half, sizeof half) != 0) {
        setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &half, sizeof half);
    }
    // Read back, because setsockopt succeeds even when the kernel grants less than was asked.
    if (ReceiveBuffer() < wanted) {
        std::fprintf(stderr,
                     "axoctl: a receive buffer of %d KB holds the replies of about %d nodes at once, not %zu "
                     "(net.core.rmem_max sets the most)\n",
                     ReceiveBuffer() / 1024,
                     static_cast<int>(ReceiveBuffer() / static_cast<int>(kRepliesPerHost * kChargePerReply)), hosts);
    }
}

// True when there is an address to send to, even an old one. The name service is asked only while
// resolveAgain is set, so a host that answers costs no lookup.
bool NodeAsker::Resolve(const std::string& name, Host& host)
{
    if (!host.resolveAgain) {
        return host.resolved;
    }
    sockaddr_in address{};
    if (ResolveHost(name, address)) {
        address.sin_port = htons(kCommandPort);
        host.address = address;
        host.resolved = true;
        host.resolveAgain = false;
        return true;
    }
    // A name that resolved before keeps its address until it resolves again.
    if (!host.resolved && host.unresolved.Due(NowMs())) {
        std::fprintf(stderr, "axoctl: cannot resolve host '%s'\n", name.c_str());
    }
    return host.resolved;
}

// Replies are matched by address and code alone, so one left over from the last round would pass
// for an answer to this one. MSG_DONTWAIT makes recv fail once the socket is empty, which ends the
// loop.
void NodeAsker::DropLateReplies()
{
    uint8_t datagram[kMaxFrameSize];
    while (recv(m_fd, datagram, sizeof datagram, MSG_DONTWAIT) >= 0) {
    }
}

// The result is indexed by query first and then by host, in the order given; an empty string means
// no answer.
std::vector<std::vector<std::string>> NodeAsker::Ask(const std::vector<std::string>& hosts,
                                                     std::initializer_list<NodeQuery> queries, int timeoutMs)
{
    std::vector<std::vector<std::string>> replies(queries.size(), std::vector<std::string>(hosts.size()));
    if (m_fd < 0) {
        return replies;
    }
    std::vector<std::vector<bool>> answered(queries.size(), std::vector<bool>(hosts.size(), false));
    std::vector<double> sentAt(hosts.size(), 0);
    m_midpoints.assign(hosts.size(), std::nullopt);
    std::vector<bool> asked(hosts.size(), false);
    std::vector<Host*> targets(hosts.size(), nullptr);
    EnsureReceiveBuffer(hosts.size());
    DropLateReplies();
    // Forgets hosts that are no longer asked. This comes before the loop below stores pointers to
    // the entries.
    std::erase_if(m_hosts, [&](const auto& entry) {
        return std::find(hosts.begin(), hosts.end(), entry.first) == hosts.end();
    });
    for (size_t i = 0; i < hosts.size(); ++i) {
        Host& host = m_hosts[hosts[i]];
        targets[i] = &host;
        if (!Resolve(hosts[i], host)) {
            // asked stays false, so the wait below does not hold out for a host that was sent
            // nothing.
            continue;
        }
        asked[i] = true;
        sentAt[i] = WallMs();
        for (const NodeQuery& query : queries) {
            uint8_t frame[kMaxFrameSize];
            const size_t size = BuildFrame(
                query.code, std::span(reinterpret_cast<const uint8_t*>(query.payload.data()), query.payload.size()),
                frame);
            // After one failed send the host's remaining queries are skipped, and it is not waited
            // for.
            asked[i] = asked[i] && size > 0 &&
                       sendto(m_fd, frame, size, 0, reinterpret_cast<const sockaddr*>(&host.address),
                              sizeof host.address) == static_cast<ssize_t>(size);
        }
    }
    // Starts after the last send and is shared by all hosts, so many silent nodes take no longer
    // than one.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Finished when each query's row of answers equals asked. With hosts 0 and 2 asked, both rows
    // must read yes, no, yes; with none asked the loop ends at once.
    while (!std::all_of(answered.begin(), answered.end(), [&](const std::vector<bool>& a) { return a == asked; })) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd ready{m_fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
            break;
        }
        uint8_t datagram[kMaxFrameSize];
        sockaddr_in from{};
        socklen_t fromSize = sizeof from;
        const ssize_t got =
            recvfrom(m_fd, datagram, sizeof datagram, 0, reinterpret_cast<sockaddr*>(&from), &fromSize);
        if (got <= 0) {
            continue;
        }
        const std::span<const uint8_t> bytes(datagram, static_cast<size_t>(got));
        const FrameCheck check = ExamineFrame(bytes);
        if (check.status != FrameStatus::Ok) {
            continue;
        }
        const std::span<const uint8_t> payload = FramePayload(bytes, check);
        size_t kind = 0;
        for (const NodeQuery& query : queries) {
            if (query.replyCode == check.command) {
                for (size_t i = 0; i < hosts.size(); ++i) {
                    // The first host with this address that still lacks this reply gets it. Two
                    // names for one node are each sent the queries, so its second reply goes to
                    // the second name, and a further copy is dropped.
                    if (asked[i] && !answered[kind][i] &&
                        targets[i]->address.sin_addr.s_addr == from.sin_addr.s_addr) {
                        replies[kind][i].assign(reinterpret_cast<const char*>(payload.data()), payload.size());
                        answered[kind][i] = true;
                        if (kind == 0) {
                            // Taken for the first query only: sent at 1000 ms and received at 1040
                            // ms gives 1020, the best guess on this machine's clock for when the
                            // node answered.
                            m_midpoints[i] = (sentAt[i] + WallMs()) / 2;
                        }
                        break;
                    }
                }
            }
            ++kind;
        }
    }
    // A host silent for a whole round may have moved: its name is looked up again.
    for (size_t i = 0; i < hosts.size(); ++i) {
        // One reply of either kind is enough to keep the address. Otherwise the next round
        // resolves the name again, and the old address stays in use if that fails.
        const bool any = std::any_of(answered.begin(), answered.end(), [i](const std::vector<bool>& a) { return a[i]; });
        if (!any) {
            targets[i]->resolveAgain = true;
        }
    }
    return replies;
}
