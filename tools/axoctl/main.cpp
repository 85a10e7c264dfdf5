// axoctl: a show technician's companion to the player. Sends commands to a
// player's port 4311, and stands in for the show server's discovery: it hears
// node announcements on port 4357 and answers them.
#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "net/command_codes.h"
#include "net/command_frame.h"
#include "net/protocol_limits.h"
#include "tools/axoctl/send_request.h"
#include "tools/axoctl/status_table.h"

namespace {

constexpr int kUsageError = 2;

void PrintHelp()
{
    std::printf(
        "usage: axoctl send HOST COMMAND [ARGS] [--port PORT]\n"
        "       axoctl serve [--count N] [--seconds S] [--delay MS] [--port PORT]\n"
        "       axoctl status [--json] HOST...\n"
        "\n"
        "send: sends one command frame to the player at HOST (port 4311 unless --port).\n"
        "%s"
        "\n"
        "serve: listens for node announcements on port 4357 (unless --port), prints\n"
        "\"node N at ADDRESS port P: <frame bytes>\" for each and answers it with\n"
        "AxoCmd2Player_ServerHello (after MS milliseconds with --delay), so that the\n"
        "player learns this machine as its show server. Ends after N announcements\n"
        "or S seconds (default: 60 seconds), or on Ctrl+C.\n"
        "\n"
        "status: asks each HOST for its status (code 112) and prints one row per\n"
        "node: node, state, movie, position/length, show time and cue, muted, volume,\n"
        "full screen, uptime, commands, faults. A node that does not answer within\n"
        "500 ms shows \"no answer\" and the exit status is then 1. --json prints the\n"
        "raw replies, one per line.\n",
        SendCommandsHelp());
}

bool Resolve(const std::string& host, sockaddr_in& address)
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

int Send(const std::vector<std::string>& arguments)
{
    SendRequest request;
    if (const std::string problem = ParseSendArguments(arguments, request); !problem.empty()) {
        std::fprintf(stderr, "axoctl: %s\n(axoctl --help lists the commands)\n", problem.c_str());
        return kUsageError;
    }
    sockaddr_in destination{};
    if (!Resolve(request.host, destination)) {
        std::fprintf(stderr, "axoctl: cannot resolve host '%s'\n", request.host.c_str());
        return 1;
    }
    destination.sin_port = htons(request.port);

    uint8_t frame[kMaxFrameSize];
    const size_t size = BuildFrame(
        request.command,
        std::span(reinterpret_cast<const uint8_t*>(request.payload.data()), request.payload.size()), frame);
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        std::perror("axoctl: socket");
        return 1;
    }
    const ssize_t sent = sendto(fd, frame, size, 0, reinterpret_cast<const sockaddr*>(&destination), sizeof destination);
    const int sendError = errno;
    close(fd);
    if (sent != static_cast<ssize_t>(size)) {
        std::fprintf(stderr, "axoctl: sending to %s failed: %s\n", request.host.c_str(), std::strerror(sendError));
        return 1;
    }
    return 0;
}

// Asks each host for its status (112) from one socket, and waits at most
// 500 ms in all for the replies (113). One row per host, in the order given;
// with --json the raw replies, one per line. Exit 1 when a host did not answer.
int Status(const std::vector<std::string>& arguments)
{
    bool json = false;
    std::vector<std::string> hosts;
    for (const auto& argument : arguments) {
        if (argument == "--json") {
            json = true;
        } else if (!argument.empty() && argument[0] == '-') {
            std::fprintf(stderr, "axoctl: status: unknown option '%s'\n", argument.c_str());
            return kUsageError;
        } else {
            hosts.push_back(argument);
        }
    }
    if (hosts.empty()) {
        std::fprintf(stderr, "axoctl: status needs at least one HOST\n");
        return kUsageError;
    }
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        std::perror("axoctl: socket");
        return 1;
    }
    uint8_t query[kMinFrameSize];
    const size_t querySize = BuildFrame(AxoCmd2Player_StatusQuery, {}, query);
    std::vector<sockaddr_in> addresses(hosts.size());
    std::vector<std::string> replies(hosts.size());
    std::vector<bool> known(hosts.size(), false);
    for (size_t i = 0; i < hosts.size(); ++i) {
        if (!Resolve(hosts[i], addresses[i])) {
            std::fprintf(stderr, "axoctl: cannot resolve host '%s'\n", hosts[i].c_str());
            continue;
        }
        known[i] = true;
        addresses[i].sin_port = htons(kCommandPort);
        sendto(fd, query, querySize, 0, reinterpret_cast<const sockaddr*>(&addresses[i]), sizeof addresses[i]);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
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
        if (check.status != FrameStatus::Ok || check.command != AxoCmd2Server_StatusReply) {
            continue;
        }
        const std::span<const uint8_t> payload = FramePayload(bytes, check);
        for (size_t i = 0; i < hosts.size(); ++i) {
            if (known[i] && replies[i].empty() && addresses[i].sin_addr.s_addr == from.sin_addr.s_addr) {
                replies[i].assign(reinterpret_cast<const char*>(payload.data()), payload.size());
                break;
            }
        }
    }
    close(fd);
    int status = 0;
    std::string out = json ? "" : StatusTableHeading();
    for (size_t i = 0; i < hosts.size(); ++i) {
        const auto fields = ReadStatusReply(replies[i]);
        if (!fields) {
            status = 1;
            out += json ? "" : StatusTableNoAnswer(hosts[i]);
            if (json) {
                std::fprintf(stderr, "axoctl: %s: no answer\n", hosts[i].c_str());
            }
            continue;
        }
        out += json ? replies[i] + "\n" : StatusTableRow(hosts[i], *fields);
    }
    std::fputs(out.c_str(), stdout);
    return status;
}

bool ReadCount(const std::string& text, long& value)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 9) {
        return false;
    }
    value = std::stol(text);
    return value > 0;
}

int Serve(const std::vector<std::string>& arguments)
{
    long count = 0;       // 0: no limit by count
    long seconds = 60;
    long delayMs = 0;
    long port = kServerAnnouncePort;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        long* target = option == "--count"     ? &count
                       : option == "--seconds" ? &seconds
                       : option == "--delay"   ? &delayMs
                       : option == "--port"    ? &port
                                               : nullptr;
        if (target == nullptr || i + 1 >= arguments.size() || !ReadCount(arguments[i + 1], *target) ||
            (target == &port && port > 65535)) {
            std::fprintf(stderr,
                         "axoctl: serve takes --count N, --seconds S, --delay MS and --port PORT with positive numbers\n");
            return kUsageError;
        }
        ++i;
    }

    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(static_cast<uint16_t>(port));
    if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        std::fprintf(stderr, "axoctl: cannot listen on port %ld: %s\n", port, std::strerror(errno));
        return 1;
    }
    std::printf("listening for announcements on port %ld\n", port);
    std::fflush(stdout);

    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    long answered = 0;
    uint8_t datagram[65536];
    while (count == 0 || answered < count) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        pollfd watch{fd, POLLIN, 0};
        if (poll(&watch, 1, static_cast<int>(left.count())) <= 0) {
            continue;
        }
        sockaddr_in sender{};
        socklen_t senderLength = sizeof sender;
        const ssize_t got = recvfrom(fd, datagram, sizeof datagram, 0, reinterpret_cast<sockaddr*>(&sender), &senderLength);
        if (got <= 0) {
            continue;
        }
        const std::span<const uint8_t> bytes(datagram, static_cast<size_t>(got));
        const FrameCheck check = ExamineFrame(bytes);
        if (check.status != FrameStatus::Ok || check.command != AxoCmd2Server_NodeHello) {
            continue;
        }
        const auto payload = FramePayload(bytes, check);
        const std::string text(payload.begin(), payload.end());
        char address[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &sender.sin_addr, address, sizeof address);
        const std::string node = !text.empty() && text[0] == '>' ? text.substr(1) : text;
        std::printf("node %s at %s port %u:", node.c_str(), address, ntohs(sender.sin_port));
        for (const uint8_t byte : bytes.first(check.absoluteLength)) {
            std::printf(" %02X", byte);
        }
        std::printf("\n");
        std::fflush(stdout);

        if (delayMs > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        }
        uint8_t answer[kMinFrameSize];
        const size_t size = BuildFrame(AxoCmd2Player_ServerHello, {}, answer);
        sendto(fd, answer, size, 0, reinterpret_cast<const sockaddr*>(&sender), sizeof sender);
        ++answered;
    }
    close(fd);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.empty()) {
        PrintHelp();
        return kUsageError;
    }
    for (const auto& argument : arguments) {
        if (argument == "--help" || argument == "-h") {
            PrintHelp();
            return 0;
        }
    }
    const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
    if (arguments[0] == "send") {
        return Send(rest);
    }
    if (arguments[0] == "serve") {
        return Serve(rest);
    }
    if (arguments[0] == "status") {
        return Status(rest);
    }
    std::fprintf(stderr, "axoctl: unknown action '%s' (send, serve or status; axoctl --help)\n", arguments[0].c_str());
    return kUsageError;
}
