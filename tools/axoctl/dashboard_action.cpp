/*
 * Serves a web page with the state and picture of each node, and asks the nodes for both in rounds
 * of half a second. DashboardAction reads the arguments, binds the address, starts the web server
 * on a second thread and then polls on its own thread until a signal sets g_stop. The two sides
 * meet in the NodeBoard: each round writes the replies into it, and the HTTP handlers answer from
 * it, so a browser's request never waits for a node. At the end the server is stopped before its
 * thread is joined.
 */
#include "tools/axoctl/dashboard_action.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

#include <httplib.h>

#include "net/command_codes.h"
#include "net/snapshot_answers.h"
#include "tools/axoctl/node_asker.h"
#include "tools/axoctl/node_board.h"
#include "tools/axoctl/status_query.h"

namespace {

constexpr int kUsageError = 2;
constexpr const char* kDefaultListen = "127.0.0.1:8043";
constexpr auto kRound = std::chrono::milliseconds(500); // twice a second: "no answer" within 2 s
// Shorter than kRound, so a round with a silent node still has about 100 ms left for everything
// else.
constexpr int kAnswerWaitMs = 400;
// The tiles' pictures: as wide as a node makes them.
const std::string kTileWidth = std::to_string(kSnapshotMaxWidth);

// Written by the signal handlers and polled by the loops. This is the type the language lets a
// handler write.
volatile std::sig_atomic_t g_stop = 0;

// Steady time, good for ages but not as a time of day. The handlers and the polling loop both use
// it, so the board compares like with like.
int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The address and port here repeat kDefaultListen, which serves only the usage text, so the two
// must change together.
struct Options {
    std::string address = "127.0.0.1";
    int port = 8043;
    bool announced = false;
    std::vector<std::string> hosts;
};

// Splits at the last colon and touches options only once both parts have passed.
bool ReadListen(const std::string& text, Options& options)
{
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size() || text.size() - colon > 6) {
        return false;
    }
    const std::string port = text.substr(colon + 1);
    if (port.find_first_not_of("0123456789") != std::string::npos || std::stoi(port) < 1 || std::stoi(port) > 65535) {
        return false;
    }
    options.address = text.substr(0, colon);
    options.port = std::stoi(port);
    return true;
}

int Usage(const std::string& why)
{
    std::fprintf(stderr, "axoctl: %s\nusage: axoctl dashboard [--listen ADDR:PORT] [--announced] HOST...\n",
                 why.c_str());
    return kUsageError;
}

// Reads the announced nodes afresh at each call, so a node that announces itself later joins a
// running dashboard. Named hosts come first, and an announced one with the same text is not added
// again.
std::vector<std::string> CurrentHosts(const Options& options)
{
    std::vector<std::string> hosts = options.hosts;
    if (options.announced) {
        for (const std::string& host : AnnouncedHosts()) {
            if (std::find(hosts.begin(), hosts.end(), host) == hosts.end()) {
                hosts.push_back(host);
            }
        }
    }
    return hosts;
}

// Only registers the handlers. They hold the board by reference, so it has to outlive the server;
// DashboardAction declares it first for that.
void Serve(httplib::Server& server, NodeBoard& board)
{
    server.Get("/", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(kDashboardPage, "text/html; charset=utf-8");
    });
    server.Get("/api/nodes", [&board](const httplib::Request&, httplib::Response& response) {
        response.set_header("Cache-Control", "no-store");
        // With its charset named, cpp-httplib leaves the reply uncompressed:
        // brotli at its best, four times a second, was most of the
        // dashboard's CPU, for a few kilobytes on the control room's network.
        response.set_content(board.Json(NowMs()), "application/json; charset=utf-8");
    });
    // The host is a single path segment, without a slash.
    server.Get(R"(/api/nodes/([^/]+)/snapshot\.jpg)", [&board](const httplib::Request& request,
                                                                httplib::Response& response) {
        std::string jpeg;
        if (!board.Snapshot(request.matches[1].str(), jpeg)) {
            response.status = 404;
            response.set_content("no picture of that node\n", "text/plain");
            return;
        }
        response.set_header("Cache-Control", "no-store");
        response.set_content(jpeg, "image/jpeg");
    });
}

} // namespace

// Returns 2 for a wrong command line, 1 when the address cannot be bound and 0 after a signal.
int DashboardAction(const std::vector<std::string>& arguments)
{
    Options options;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--listen") {
            if (i + 1 >= arguments.size() || !ReadListen(arguments[i + 1], options)) {
                return Usage("--listen takes ADDR:PORT, for example " + std::string(kDefaultListen));
            }
            ++i;
        } else if (argument == "--announced") {
            options.announced = true;
        } else if (argument.starts_with("-")) {
            return Usage("unknown option '" + argument + "'");
        } else {
            options.hosts.push_back(argument);
        }
    }
    // With --announced an empty list is fine, since nodes may still turn up.
    if (options.hosts.empty() && !options.announced) {
        return Usage("dashboard needs a HOST or --announced");
    }
    NodeBoard board;
    board.SetHosts(CurrentHosts(options));
    httplib::Server server;
    Serve(server, board);
    // Bound before the thread starts, so a port already in use is reported here and ends the
    // command.
    if (!server.bind_to_port(options.address, options.port)) {
        std::fprintf(stderr, "axoctl: cannot listen on %s:%d\n", options.address.c_str(), options.port);
        return 1;
    }
    std::thread web([&server] { server.listen_after_bind(); });
    std::printf("axoctl dashboard: http://%s:%d/ (Ctrl+C ends it)\n", options.address.c_str(), options.port);
    std::fflush(stdout);
    std::signal(SIGINT, [](int) { g_stop = 1; });
    std::signal(SIGTERM, [](int) { g_stop = 1; });
    NodeAsker asker; // one socket, and names resolved once, for the dashboard's life
    while (g_stop == 0) {
        const auto started = std::chrono::steady_clock::now();
        board.SetHosts(CurrentHosts(options));
        // The replies and midpoints below are matched by position, so one copy of the list serves
        // the whole round.
        const std::vector<std::string> hosts = board.Hosts();
        // Status and picture each round: a node makes a new picture at most
        // twice a second, so a change is on the page within about a second.
        const auto replies = asker.Ask(hosts,
                                      {{AxoCmd2Player_StatusQuery, "", AxoCmd2Server_StatusReply},
                                       {AxoCmd2Player_SnapshotQuery, kTileWidth, AxoCmd2Server_SnapshotReply}},
                                      kAnswerWaitMs);
        const int64_t now = NowMs();
        for (size_t i = 0; i < hosts.size(); ++i) {
            // The first index follows the order of the queries above: 0 is the status, 1 the
            // picture. An empty string stands for no answer.
            board.NoteStatus(hosts[i], replies[0][i], now, asker.FirstAnswerMidpoints()[i]);
            board.NoteSnapshot(hosts[i], replies[1][i], now);
        }
        // Waits out the rest of the round in short steps, so a signal is noticed within about 20
        // ms. Replies that are all in after 60 ms leave some 440 ms to wait.
        while (g_stop == 0 && std::chrono::steady_clock::now() - started < kRound) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    // Makes listen_after_bind return. Without the join after it, destroying the running thread
    // object would end the process abnormally.
    server.stop();
    web.join();
    return 0;
}
