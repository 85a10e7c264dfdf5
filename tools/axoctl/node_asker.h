#pragma once
#include <netinet/in.h>

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "util/report_gate.h"

struct NodeQuery;

// Asks nodes' port 4311 round after round from one socket. Made for the
// dashboard, which asks every node twice a second for hours:
// - the socket's receive buffer holds every reply of a round (64 nodes send
//   over 300 KB of pictures at once);
// - a host name is resolved once, and again only after a round that host
//   left unanswered (a name server asked 128 times a second is a load, and
//   a slow one stalls every round);
// - a name that does not resolve is said on standard error once a minute,
//   not every round;
// - replies that come after their round are dropped before the next, never
//   taken for its answers.
class NodeAsker {
public:
    NodeAsker();
    ~NodeAsker();
    NodeAsker(const NodeAsker&) = delete;
    NodeAsker& operator=(const NodeAsker&) = delete;

    // Every query to every host, waiting at most timeoutMs in all (less when
    // all have answered): per query, the answers' payloads in the order of
    // the hosts, "" where none came.
    std::vector<std::vector<std::string>> Ask(const std::vector<std::string>& hosts,
                                              std::initializer_list<NodeQuery> queries, int timeoutMs);

    // The receive buffer the kernel granted, in bytes.
    int ReceiveBuffer() const;

    // The last Ask's first query, per host in its order: the wall clock
    // (UTC ms since 1970) half-way between sending it and its answer,
    // which is when the node read its clock for the reply give or take
    // half the round trip; none where no answer came.
    const std::vector<std::optional<double>>& FirstAnswerMidpoints() const { return m_midpoints; }

private:
    struct Host {
        sockaddr_in address{};
        bool resolved = false;
        bool resolveAgain = true;
        ReportGate unresolved{60000};
    };
    bool Resolve(const std::string& name, Host& host);
    void EnsureReceiveBuffer(size_t hosts);
    void DropLateReplies();

    std::vector<std::optional<double>> m_midpoints;
    int m_fd = -1;
    size_t m_bufferFor = 0; // hosts the receive buffer was sized for
    std::map<std::string, Host> m_hosts;
};
