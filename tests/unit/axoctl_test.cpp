// The axoctl tool as a show technician runs it, inside the test's own
// network namespace.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>

#include "net/command_frame.h"
#include "net/protocol_limits.h"
#include "support/udp_peer.h"

namespace {

// An exitCode of -1 stands for two outcomes: the pipe could not be opened, or the tool ended
// without a normal exit, such as by a signal. Neither can match an expected code of 0, 1 or 2.
struct ToolRun {
    int exitCode = -1;
    std::string output; // stdout and stderr together
};

// Runs the tool to its end and only then returns, so whatever it sent or printed is already there
// when the caller looks.
ToolRun Axoctl(const std::string& arguments)
{
    ToolRun run;
    // The line goes through a shell, so quotes in the arguments work as they would when typed:
    // '/shows/intro, part 1.mp4' reaches the tool as one argument, spaces included.
    FILE* pipe = popen((std::string(AXOCTL_BINARY) + " " + arguments + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    char buffer[256];
    // Reading to the end before pclose keeps the tool from blocking on a full pipe. A line longer
    // than 255 characters comes in pieces that join up again in output.
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        run.output += buffer;
    }
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(Axoctl, SendPutsOneFrameOnTheWire)
{
    // Bound before the tool runs: the frame then waits in this socket until Receive, although the
    // tool has already exited.
    UdpPeer player("127.0.0.1", kCommandPort);
    ASSERT_TRUE(player.Bound());
    const struct {
        std::string arguments;
        uint16_t command;
        std::string payload;
    } cases[] = {
        {"load '/shows/intro, part 1.mp4'", 104, "/shows/intro, part 1.mp4"},
        {"delay-play 1500 1 /shows/b.mp4", 111, "1500,1,/shows/b.mp4"},
        {"AxoCmd2Player_Stop", 107, ""},
        {"raw 168 junk", 168, "junk"},
    };
    for (const auto& c : cases) {
        const ToolRun run = Axoctl("send 127.0.0.1 " + c.arguments);
        EXPECT_EQ(run.exitCode, 0) << c.arguments << ": " << run.output;
        const auto got = player.Receive(2000);
        ASSERT_TRUE(got.has_value()) << c.arguments;
        const FrameCheck check = ExamineFrame(got->bytes);
        EXPECT_EQ(check.command, c.command) << c.arguments;
        // Code 168 goes out through raw, but ExamineFrame calls such a frame Bad while still
        // filling in its command. The payload is therefore compared only for frames that are Ok.
        if (check.status == FrameStatus::Ok) {
            const auto payload = FramePayload(got->bytes, check);
            EXPECT_EQ(std::string(payload.begin(), payload.end()), c.payload) << c.arguments;
        }
    }
}

TEST(Axoctl, BadRequestsFailWithAMessage)
{
    const struct {
        std::string arguments;
        int exitCode;
        std::string message;
    } cases[] = {
        {"", 2, "usage: axoctl"},
        {"dance", 2, "unknown action 'dance'"},
        {"send 127.0.0.1 juggle", 2, "unknown command 'juggle'"},
        {"send 127.0.0.1", 2, "needs a HOST and a COMMAND"},
        {"send 127.0.0.1 load", 2, "usage: send HOST load PATH"},
        {"send no.such.host.invalid play", 1, "cannot resolve host 'no.such.host.invalid'"},
        {"serve --count", 2, "serve takes"},
        {"serve --seconds -3", 2, "serve takes"},
        {"--help", 0, "axoctl serve"},
        {"send --help", 0, "delay-play MS SOUND PATH"},
    };
    for (const auto& c : cases) {
        const ToolRun run = Axoctl(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments << ": " << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.arguments << ": " << run.output;
    }
}

// The player's side of an announcement: broadcasts this payload from the
// announce port, as the player does, until axoctl serve answers. The answer
// and what axoctl printed.
std::optional<UdpPeer::Datagram> Announce(const std::string& payload, ToolRun& run)
{
    // The thread writes run, so nobody may read it before the join below.
    std::thread server([&] { run = Axoctl("serve --count 1 --seconds 10"); });
    UdpPeer player("10.77.0.1", kPlayerAnnouncePort);
    std::vector<uint8_t> hello(kMaxFrameSize);
    hello.resize(BuildFrame(102, std::span(reinterpret_cast<const uint8_t*>(payload.data()), payload.size()), hello));
    std::optional<UdpPeer::Datagram> answer;
    // The tool may not be listening yet when the first broadcast goes out, hence the repeats: 20
    // tries of 250 ms make about 5 s, well inside the tool's own 10 s.
    for (int attempt = 0; attempt < 20 && !answer && player.Bound(); ++attempt) {
        player.SendTo(kBroadcastAddress, kServerAnnouncePort, hello);
        answer = player.Receive(250);
    }
    // Needed with or without an answer: destroying a thread that was not joined would end the
    // whole test program.
    server.join();
    return answer;
}

TEST(Axoctl, ServeShowsANodeTextThatIsNotANumberEscaped)
{
    ToolRun run;
    ASSERT_TRUE(Announce(">\x1b]0;owned\x07\x1b[2J7\\\n", run).has_value());
    EXPECT_EQ(run.output.find('\x1b'), std::string::npos) << "an escape sequence reached the terminal";
    // Each control byte appears as a backslash, x and two hex digits. The backslash itself becomes
    // \x5C, so a real one in the text can't be mistaken for the start of an escape.
    EXPECT_NE(run.output.find("node \\x1B]0;owned\\x07\\x1B[2J7\\x5C\\x0A at 10.77.0.1"), std::string::npos)
        << run.output;
}

TEST(Axoctl, ServeAnswersAnAnnouncement)
{
    ToolRun run;
    const std::optional<UdpPeer::Datagram> answer = Announce(">3", run);
    ASSERT_TRUE(answer.has_value());
    const FrameCheck check = ExamineFrame(answer->bytes);
    EXPECT_EQ(check.status, FrameStatus::Ok);
    EXPECT_EQ(check.command, 103);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.output.find("node 3 at 10.77.0.1 port 4359: 51 5A 53 0E 00 66 00 02 00 3E 33 51 5A 45\n"),
              std::string::npos)
        << run.output;
}

} // namespace
