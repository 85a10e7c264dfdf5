// axoctl: a show technician's companion to the player. Sends commands to a
// player's port 4311, and stands in for the show server's discovery: it hears
// node announcements on port 4357 and answers them.
#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "net/command_codes.h"
#include "net/command_frame.h"
#include "net/protocol_limits.h"
#include "tools/axoctl/node_text.h"
#include "tools/axoctl/send_request.h"
#include "tools/axoctl/dashboard_action.h"
#include "tools/axoctl/snapshot_action.h"
#include "tools/axoctl/status_query.h"
#include "tools/axoctl/status_fields.h"
#include "tools/axoctl/status_table.h"

namespace {

// The exit status for a wrong command line; 1 is for an action that was understood but failed.
constexpr int kUsageError = 2;

// The text is a printf format with one %s, filled by SendCommandsHelp, so a literal percent sign
// added here has to be doubled.
void PrintHelp()
{
    std::printf(
        "usage: axoctl send HOST COMMAND [ARGS] [--port PORT]\n"
        "       axoctl serve [--count N] [--seconds S] [--delay MS] [--port PORT]\n"
        "       axoctl status [--json] [--announced] HOST...\n"
        "       axoctl watch [--announced] HOST...\n"
        "       axoctl snapshot HOST [-o FILE] [--width W]\n"
        "       axoctl dashboard [--listen ADDR:PORT] [--announced] HOST...\n"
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
        "raw replies, one per line. --announced adds the nodes that announced\n"
        "themselves to a running axoctl serve (it keeps them in\n"
        "${XDG_STATE_HOME:-~/.local/state}/axoctl/announced).\n"
        "watch: the status table again every second, until Ctrl+C.\n"
        "snapshot: asks HOST for a picture of its screen (code 116), W pixels wide\n"
        "(32 to 320, default 160), and writes the JPEG to FILE (default node<N>.jpg,\n"
        "N the node's number). Exit 1 when no picture comes within 500 ms.\n"
        "dashboard: a web page with a tile per node (live picture, state, movie,\n"
        "position, cue, loop, sound, faults) at http://ADDR:PORT/ (default\n"
        "127.0.0.1:8043; --listen 0.0.0.0:8043 opens it to the network). It only\n"
        "asks nodes for status and pictures; it sends no commands. For other tools:\n"
        "GET /api/nodes (JSON) and /api/nodes/HOST/snapshot.jpg.\n"
        "send ... --check: after the command, a status query; exit 1 without an answer.\n",
        SendCommandsHelp());
}

// Sends one datagram and waits for nothing, so 0 means that this machine sent it, not that the
// player received it. With --check, a status query afterwards has to be answered as well.
int Send(const std::vector<std::string>& allArguments)
{
    // --check: afterwards, the node must answer a status query.
    std::vector<std::string> arguments;
    // Taken out of the list here, wherever it stands, so that ParseSendArguments sees only the
    // command's own arguments.
    bool check = false;
    for (const auto& argument : allArguments) {
        if (argument == "--check") {
            check = true;
        } else {
            arguments.push_back(argument);
        }
    }
    SendRequest request;
    // An empty text means the request is complete; otherwise it is the message for the user.
    if (const std::string problem = ParseSendArguments(arguments, request); !problem.empty()) {
        std::fprintf(stderr, "axoctl: %s\n(axoctl --help lists the commands)\n", problem.c_str());
        return kUsageError;
    }
    sockaddr_in destination{};
    if (!ResolveHost(request.host, destination)) {
        std::fprintf(stderr, "axoctl: cannot resolve host '%s'\n", request.host.c_str());
        return 1;
    }
    destination.sin_port = htons(request.port);

    uint8_t frame[kMaxFrameSize];
    // The payload goes in as raw bytes with its length, without a terminating zero.
    const size_t size = BuildFrame(
        request.command,
        std::span(reinterpret_cast<const uint8_t*>(request.payload.data()), request.payload.size()), frame);
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        std::perror("axoctl: socket");
        return 1;
    }
    const ssize_t sent = sendto(fd, frame, size, 0, reinterpret_cast<const sockaddr*>(&destination), sizeof destination);
    // Saved at once, because close may overwrite errno before the message is printed.
    const int sendError = errno;
    close(fd);
    if (sent != static_cast<ssize_t>(size)) {
        std::fprintf(stderr, "axoctl: sending to %s failed: %s\n", request.host.c_str(), std::strerror(sendError));
        return 1;
    }
    // One host asked gives one reply, and an empty one means that no answer came in time.
    if (check && QueryStatuses({request.host}).front().empty()) {
        std::fprintf(stderr, "axoctl: %s did not answer a status query after the command\n", request.host.c_str());
        return 1;
    }
    return 0;
}

// The hosts of a status or watch: those named, or with --announced the
// nodes that announced themselves to "axoctl serve". False on a usage error.
bool StatusHosts(const std::vector<std::string>& arguments, const char* action, bool& json,
                 std::vector<std::string>& hosts)
{
    bool announced = false;
    for (const auto& argument : arguments) {
        // Only status takes --json. With watch it falls through to the unknown options below.
        if (argument == "--json" && std::string(action) == "status") {
            json = true;
        } else if (argument == "--announced") {
            announced = true;
        } else if (!argument.empty() && argument[0] == '-') {
            std::fprintf(stderr, "axoctl: %s: unknown option '%s'\n", action, argument.c_str());
            return false;
        } else {
            hosts.push_back(argument);
        }
    }
    if (announced) {
        const std::vector<std::string> known = AnnouncedHosts();
        hosts.insert(hosts.end(), known.begin(), known.end());
        // Only a note: with hosts also named on the command line the action goes on, and the test
        // below decides whether there is anything to ask.
        if (known.empty()) {
            std::fprintf(stderr, "axoctl: no node has announced itself to axoctl serve (%s)\n",
                         AnnouncedNodesFile().c_str());
        }
    }
    if (hosts.empty()) {
        std::fprintf(stderr, "axoctl: %s needs a HOST or --announced\n", action);
        return false;
    }
    return true;
}

// The table (or the raw replies); false when a node did not answer.
bool PrintStatuses(const std::vector<std::string>& hosts, bool json, std::string& out)
{
    // One reply per host in the same order, so the loop pairs them by index.
    const std::vector<std::string> replies = QueryStatuses(hosts);
    bool all = true;
    // JSON output has no heading, so each line on stdout is one reply.
    out = json ? "" : StatusTableHeading();
    for (size_t i = 0; i < hosts.size(); ++i) {
        // A reply that cannot be read is treated just like a missing one.
        const auto fields = ReadStatusReply(replies[i]);
        if (!fields) {
            all = false;
            if (json) {
                // Goes to stderr, so a program reading the JSON from stdout meets nothing but
                // replies.
                std::fprintf(stderr, "axoctl: %s: no answer\n", hosts[i].c_str());
            } else {
                out += StatusTableNoAnswer(hosts[i]);
            }
            continue;
        }
        out += json ? replies[i] + "\n" : StatusTableRow(hosts[i], *fields);
    }
    return all;
}

// Prints what it got even when some nodes are silent; the exit status 1 then tells a script that
// the list has gaps.
int Status(const std::vector<std::string>& arguments)
{
    bool json = false;
    std::vector<std::string> hosts;
    if (!StatusHosts(arguments, "status", json, hosts)) {
        return kUsageError;
    }
    std::string out;
    const bool all = PrintStatuses(hosts, json, out);
    std::fputs(out.c_str(), stdout);
    return all ? 0 : 1;
}

// Set by the signal handlers in Watch and polled by both of its loops.
volatile std::sig_atomic_t g_watchStop = 0;

// The table again every second, like top, until Ctrl+C.
int Watch(const std::vector<std::string>& arguments)
{
    // Needed only as an argument: StatusHosts never sets it for watch.
    bool json = false;
    std::vector<std::string> hosts;
    if (!StatusHosts(arguments, "watch", json, hosts)) {
        return kUsageError;
    }
    // The hosts were read once, above, so a node that announces itself later appears only after a
    // restart. The handlers just set the flag, and the loop ends by itself.
    std::signal(SIGINT, [](int) { g_watchStop = 1; });
    std::signal(SIGTERM, [](int) { g_watchStop = 1; });
    while (g_watchStop == 0) {
        const auto started = std::chrono::steady_clock::now();
        std::string out;
        // The result is not needed: a silent node has its own row, and watching goes on.
        PrintStatuses(hosts, false, out);
        // The table is complete before the screen is cleared, so the old one stays visible while
        // the nodes are being asked.
        std::printf("\033[H\033[2J%s", out.c_str()); // home, clear, then the table
        std::fflush(stdout);
        // Counted from the start of the query, so its time is part of the second: 300 ms of asking
        // leaves about 700 ms of waiting. The short steps let Ctrl+C take effect quickly.
        while (g_watchStop == 0 && std::chrono::steady_clock::now() - started < std::chrono::seconds(1)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    return 0;
}

// Accepts digits only, so no sign and no blanks, and refuses zero. At most nine digits, up to
// 999999999, fit even a 32-bit long, so std::stol cannot throw.
bool ReadCount(const std::string& text, long& value)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 9) {
        return false;
    }
    value = std::stol(text);
    return value > 0;
}

// Plays the show server for a limited time: each valid announcement is printed, recorded and
// answered. It ends with 0 at whichever limit comes first, even if no node was heard.
int Serve(const std::vector<std::string>& arguments)
{
    // Zero can only be this default, because ReadCount refuses it as an argument.
    long count = 0;       // 0: no limit by count
    long seconds = 60;
    long delayMs = 0;
    long port = kServerAnnouncePort;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        // Picks the variable that the option's value goes into; null marks an unknown option.
        long* target = option == "--count"     ? &count
                       : option == "--seconds" ? &seconds
                       : option == "--delay"   ? &delayMs
                       : option == "--port"    ? &port
                                               : nullptr;
        // The order matters: the null test and the test for a missing value come before ReadCount
        // uses either. The upper limit applies to the port alone, as the other numbers may be
        // larger.
        if (target == nullptr || i + 1 >= arguments.size() || !ReadCount(arguments[i + 1], *target) ||
            (target == &port && port > 65535)) {
            std::fprintf(stderr,
                         "axoctl: serve takes --count N, --seconds S, --delay MS and --port PORT with positive numbers\n");
            return kUsageError;
        }
        // Steps over the value just read, so the loop continues at the next option.
        ++i;
    }

    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(static_cast<uint16_t>(port));
    // A failed socket call skips bind, so errno still belongs to the call that failed.
    if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        std::fprintf(stderr, "axoctl: cannot listen on port %ld: %s\n", port, std::strerror(errno));
        return 1;
    }
    std::printf("listening for announcements on port %ld\n", port);
    // Flushed so that a script reading through a pipe learns at once that the port is open.
    std::fflush(stdout);

    // A fixed end on the steady clock, which a change of the system time does not move.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    long answered = 0;
    // Larger than a UDP datagram can be, so none arrives cut short.
    uint8_t datagram[65536];
    while (count == 0 || answered < count) {
        // Worked out afresh each time, so datagrams that are ignored cannot prolong the run.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        pollfd watch{fd, POLLIN, 0};
        // Nothing arrived, or a signal interrupted the wait; the test of the remaining time above
        // then decides.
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
        // Anything but a sound node announcement is passed over: not printed, not answered and not
        // counted.
        if (check.status != FrameStatus::Ok || check.command != AxoCmd2Server_NodeHello) {
            continue;
        }
        const auto payload = FramePayload(bytes, check);
        const std::string text(payload.begin(), payload.end());
        char address[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &sender.sin_addr, address, sizeof address);
        const NodeText node = ReadNodeText(text);
        std::printf("node %s at %s port %u:", node.shown.c_str(), address, ntohs(sender.sin_port));
        // Only the bytes of the frame itself; whatever follows it in the datagram is not shown.
        for (const uint8_t byte : bytes.first(check.absoluteLength)) {
            std::printf(" %02X", byte);
        }
        std::printf("\n");
        std::fflush(stdout);
        // Recorded before the delay and the answer, so "--announced" can find the node while it is
        // still waiting. Text that is not valid is printed above but recorded as "?".
        RecordAnnouncedNode(address, node.valid ? node.shown : "?");

        if (delayMs > 0) {
            // Holds up the whole loop: other announcements wait in the socket meanwhile, and the
            // time counts towards --seconds.
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        }
        // The answer carries no payload, so the smallest frame size is enough room.
        uint8_t answer[kMinFrameSize];
        const size_t size = BuildFrame(AxoCmd2Player_ServerHello, {}, answer);
        // Goes back to the address and port the announcement came from, through the same socket,
        // so it leaves from the port the node wrote to.
        sendto(fd, answer, size, 0, reinterpret_cast<const sockaddr*>(&sender), sizeof sender);
        ++answered;
    }
    close(fd);
    return 0;
}

} // namespace

// The first word picks the action, and the rest goes to it unread. Each action's result becomes
// the exit status.
int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    // Help that nobody asked for counts as a usage error, while --help below ends with 0.
    if (arguments.empty()) {
        PrintHelp();
        return kUsageError;
    }
    // Looks at all arguments before any action starts, so "send HOST --help" prints the help and
    // sends nothing.
    for (const auto& argument : arguments) {
        if (argument == "--help" || argument == "-h") {
            PrintHelp();
            return 0;
        }
    }
    // There is at least one argument here, so stepping past the first is valid.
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
    if (arguments[0] == "watch") {
        return Watch(rest);
    }
    if (arguments[0] == "snapshot") {
        return SnapshotAction(rest);
    }
    if (arguments[0] == "dashboard") {
        return DashboardAction(rest);
    }
    std::fprintf(stderr, "axoctl: unknown action '%s' (send, serve, status, watch, snapshot or dashboard; axoctl --help)\n", arguments[0].c_str());
    return kUsageError;
}
