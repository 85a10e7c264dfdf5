#include "tools/axoctl/status_query.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "net/command_codes.h"
#include "net/command_frame.h"
#include "net/protocol_limits.h"

bool ResolveHost(const std::string& host, sockaddr_in& address)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
        return false;
    }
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
    while (file >> address >> node) {
        nodes[address] = node;
    }
    return nodes;
}

} // namespace

std::vector<std::string> QueryStatuses(const std::vector<std::string>& hosts, int timeoutMs)
{
    return QueryNodes(hosts, {{AxoCmd2Player_StatusQuery, "", AxoCmd2Server_StatusReply}}, timeoutMs)[0];
}

std::vector<std::vector<std::string>> QueryNodes(const std::vector<std::string>& hosts,
                                                 std::initializer_list<NodeQuery> queries, int timeoutMs)
{
    std::vector<std::vector<std::string>> replies(queries.size(), std::vector<std::string>(hosts.size()));
    std::vector<std::vector<bool>> answered(queries.size(), std::vector<bool>(hosts.size(), false));
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        std::perror("axoctl: socket");
        return replies;
    }
    std::vector<sockaddr_in> addresses(hosts.size());
    std::vector<bool> asked(hosts.size(), false);
    for (size_t i = 0; i < hosts.size(); ++i) {
        if (!ResolveHost(hosts[i], addresses[i])) {
            std::fprintf(stderr, "axoctl: cannot resolve host '%s'\n", hosts[i].c_str());
            continue;
        }
        addresses[i].sin_port = htons(kCommandPort);
        asked[i] = true;
        for (const NodeQuery& query : queries) {
            uint8_t frame[kMaxFrameSize];
            const size_t size = BuildFrame(
                query.code, std::span(reinterpret_cast<const uint8_t*>(query.payload.data()), query.payload.size()),
                frame);
            asked[i] = asked[i] && size > 0 &&
                       sendto(fd, frame, size, 0, reinterpret_cast<const sockaddr*>(&addresses[i]),
                              sizeof addresses[i]) == static_cast<ssize_t>(size);
        }
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd ready{fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
            break;
        }
        uint8_t datagram[kMaxFrameSize];
        sockaddr_in from{};
        socklen_t fromSize = sizeof from;
        const ssize_t got = recvfrom(fd, datagram, sizeof datagram, 0, reinterpret_cast<sockaddr*>(&from), &fromSize);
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
                    if (asked[i] && !answered[kind][i] && addresses[i].sin_addr.s_addr == from.sin_addr.s_addr) {
                        replies[kind][i].assign(reinterpret_cast<const char*>(payload.data()), payload.size());
                        answered[kind][i] = true;
                        break;
                    }
                }
            }
            ++kind;
        }
        if (std::all_of(answered.begin(), answered.end(), [&](const std::vector<bool>& a) { return a == asked; })) {
            break; // every asked node answered every query
        }
    }
    close(fd);
    return replies;
}

std::string AnnouncedNodesFile()
{
    const char* state = std::getenv("XDG_STATE_HOME");
    const char* home = std::getenv("HOME");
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
    const std::filesystem::path fresh = file.string() + ".new";
    {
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
