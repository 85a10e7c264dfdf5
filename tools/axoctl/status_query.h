#pragma once
#include <netinet/in.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

// HOST (dotted IPv4 or a name) as an IPv4 address; false when unknown.
bool ResolveHost(const std::string& host, sockaddr_in& address);

// Asks each host's port 4311 for its status (112) from one socket and waits
// at most timeoutMs in all for the replies (113). The replies' JSON texts, in
// the order of the hosts; "" for a host that did not answer (or that could
// not be resolved, which is also said on standard error).
std::vector<std::string> QueryStatuses(const std::vector<std::string>& hosts, int timeoutMs = 500);

// One kind of question to a node's port 4311 and the code of its answer.
struct NodeQuery {
    uint16_t code;
    std::string payload;
    uint16_t replyCode;
};
// Asks each host every query from one socket, waiting at most timeoutMs in
// all (less when all have answered): per query, the answers' payloads in the
// order of the hosts, "" where none came.
std::vector<std::vector<std::string>> QueryNodes(const std::vector<std::string>& hosts,
                                                 std::initializer_list<NodeQuery> queries, int timeoutMs = 500);

// The nodes that announced themselves to "axoctl serve": one line per
// address, "ADDRESS NODE", in the file
// ${XDG_STATE_HOME:-~/.local/state}/axoctl/announced (replaced whole on each
// announcement, so a reader never sees half of it).
std::string AnnouncedNodesFile();
void RecordAnnouncedNode(const std::string& address, const std::string& node);
std::vector<std::string> AnnouncedHosts();
