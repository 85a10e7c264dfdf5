/*
 * Resolves host names, puts questions to nodes through a NodeAsker, and keeps a small text file of
 * the addresses that announced themselves. QueryStatuses is QueryNodes with a single question.
 * Recording a node reads the file into a map, sets one entry and writes everything out again, so
 * an address appears once and the hosts come back sorted as text.
 */
#include "tools/axoctl/status_query.h"

#include <arpa/inet.h>
#include <netdb.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "net/command_codes.h"
#include "tools/axoctl/node_asker.h"

bool ResolveHost(const std::string& host, sockaddr_in& address)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
        return false;
    }
    // The hints ask for AF_INET alone, which makes this cast valid. The first address found is
    // copied before the list is freed; no service was named, so the caller still has to set the
    // port.
    address = *reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    freeaddrinfo(found);
    return true;
}

namespace {

std::map<std::string, std::string> ReadAnnounced()
{
    std::map<std::string, std::string> nodes;
    std::ifstream file(AnnouncedNodesFile());
    std::string address;
    std::string node;
    // A missing file ends the loop at once and gives an empty map; for a repeated address the
    // later line wins.
    while (file >> address >> node) {
        nodes[address] = node;
    }
    return nodes;
}

} // namespace

std::vector<std::string> QueryStatuses(const std::vector<std::string>& hosts, int timeoutMs)
{
    // The outer list has one entry per question, here just one, hence [0].
    return QueryNodes(hosts, {{AxoCmd2Player_StatusQuery, "", AxoCmd2Server_StatusReply}}, timeoutMs)[0];
}

std::vector<std::vector<std::string>> QueryNodes(const std::vector<std::string>& hosts,
                                                 std::initializer_list<NodeQuery> queries, int timeoutMs)
{
    NodeAsker asker;
    return asker.Ask(hosts, queries, timeoutMs);
}

std::string AnnouncedNodesFile()
{
    const char* state = std::getenv("XDG_STATE_HOME");
    const char* home = std::getenv("HOME");
    // A variable that is set but empty counts as unset, or the path would become relative to the
    // working directory.
    std::filesystem::path base = state != nullptr && *state != '\0' ? std::filesystem::path(state)
                                 : home != nullptr && *home != '\0' ? std::filesystem::path(home) / ".local" / "state"
                                                                     : std::filesystem::temp_directory_path();
    return (base / "axoctl" / "announced").string();
}

void RecordAnnouncedNode(const std::string& address, const std::string& node)
{
    std::map<std::string, std::string> nodes = ReadAnnounced();
    nodes[address] = node;
    const std::filesystem::path file = AnnouncedNodesFile();
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    // The new file lies beside the old one because a rename replaces its target in one step only
    // within a file system.
    const std::filesystem::path fresh = file.string() + ".new";
    {
        // The inner block closes the stream, and so flushes it, before the rename.
        std::ofstream out(fresh, std::ios::trunc);
        for (const auto& [where, number] : nodes) {
            out << where << ' ' << number << '\n';
        }
        if (!out) {
            std::fprintf(stderr, "axoctl: cannot write %s\n", fresh.c_str());
            return;
        }
    }
    std::filesystem::rename(fresh, file, error);
}

std::vector<std::string> AnnouncedHosts()
{
    std::vector<std::string> hosts;
    for (const auto& [address, node] : ReadAnnounced()) {
        hosts.push_back(address);
    }
    return hosts;
}
