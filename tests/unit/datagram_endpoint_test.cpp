// The endpoint on real UDP sockets, inside the test's own network namespace.
#include "net/datagram_endpoint.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "net/command_frame.h"
#include "support/frame_bytes.h"
#include "support/fixed_local_time.h"
#include "support/scoped_work_dir.h"
#include "support/udp_peer.h"

namespace {

constexpr uint16_t kPort = 4311;
// The stamp LogLines expects before each entry. It is m_clock's 2026-12-13 14:07 as the log writes
// it, so the two must be changed together.
const std::string kLinePrefix = "  12/13/26 - 2:07 PM - ";

std::vector<uint8_t> Join(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// What one callback saw, copied out of the endpoint so that whole sequences can be compared with
// ==.
struct Delivered {
    uint16_t command;
    std::string payload;
    std::string source;
    bool operator==(const Delivered&) const = default;
};

// Gives each test a new endpoint whose callback records the frames, a directory for its log, a
// fixed local time and a peer to send from. The log is read by a relative name, so it is looked
// for in the current directory.
class Endpoint : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_endpoint = std::make_unique<DatagramSocketAllRcvAllXmit>();
        m_endpoint->frameCallback = [this] {
            auto& e = *m_endpoint;
            // Copied at once, because a second frame in the same datagram is reported through the
            // same members. The payload's end comes from rxLength, not from a terminator.
            m_delivered.push_back({e.rxCommand, std::string(reinterpret_cast<const char*>(e.rxPayload), e.rxLength),
                                   e.sourceAddress});
            // Adds to the last slot, so the vector must not be empty when a frame arrives. Receive
            // appends a slot for each datagram; tests that feed OnDataIn themselves use the slot
            // made at construction or push one.
            m_deliveredPerEvent.back()++;
        };
    }

    // Sends the datagrams one by one and runs the endpoint's event
    // processing after each, so each arrives as one data-in event.
    void Receive(const std::vector<std::vector<uint8_t>>& datagrams)
    {
        // A failed ASSERT here ends only this helper, not the test that called it.
        ASSERT_EQ(m_endpoint->Open("127.0.0.1", kPort), 0);
        for (const auto& datagram : datagrams) {
            ASSERT_TRUE(m_peer.SendTo("127.0.0.1", kPort, datagram));
            m_deliveredPerEvent.push_back(0);
            m_endpoint->DoEvents();
        }
    }

    // Splits the fault log into its entries, without their stamps. An entry is stamp, text and
    // three line feeds, so the next one begins at end + 3. A malformed entry fails the test but
    // still returns what was read before it; ASSERT cannot be used in a function that returns a
    // value.
    std::vector<std::string> LogLines()
    {
        const std::string content = ReadWholeFile("AXO_ErrorTcpIp_119357.txt");
        std::vector<std::string> lines;
        size_t at = 0;
        while (at < content.size()) {
            if (content.compare(at, kLinePrefix.size(), kLinePrefix) != 0) {
                ADD_FAILURE() << "line without its stamp at " << at << ": " << content.substr(at);
                break;
            }
            at += kLinePrefix.size();
            const size_t end = content.find("\n\n\n", at);
            if (end == std::string::npos) {
                ADD_FAILURE() << "entry without its three line feeds: " << content.substr(at);
                break;
            }
            lines.push_back(content.substr(at, end - at));
            at = end + 3;
        }
        return lines;
    }

    // Declared before the endpoint and so destroyed after it: the directory outlasts the object
    // that logs into it.
    ScopedWorkDir m_dir;
    FixedLocalTime m_clock{2026, 12, 13, 14, 7, 0};
    UdpPeer m_peer;
    std::unique_ptr<DatagramSocketAllRcvAllXmit> m_endpoint;
    std::vector<Delivered> m_delivered;
    std::vector<int> m_deliveredPerEvent{0};
};

struct ReceiveCase {
    const char* name;
    std::vector<std::vector<uint8_t>> datagrams;
    std::vector<Delivered> delivered;
    std::vector<int> perDatagram; // frames delivered by each datagram's event
    std::vector<std::string> log;
    // Bytes the endpoint still holds at the end. A start marker that came as QZ and then S leaves
    // 3, while a finished frame or plain noise leaves 0.
    int rawLeft;
};

// Each row gives the datagrams to send and what must follow: frames, frames per event, log entries
// and bytes left. After a bad frame the search goes on just behind its start marker, so the next
// complaint names the frame's own bytes 3 to 5: for the bad end marker these are 12, 0 and 106,
// the length and the command. When no further marker is found, the buffer is emptied and the NULL
// entry follows.
TEST_F(Endpoint, ReceivedDatagramSequences)
{
    const auto play = Frame(106, "");
    const auto load = Frame(104, "/shows/a,b.mp4");
    std::vector<uint8_t> endBad = Frame(106, "");
    // Replaces the E of the closing QZE, so the length is right but the frame does not end where
    // it says.
    endBad.back() = 'X';
    // The lowest code refused in this table; 167, one below, is delivered.
    std::vector<uint8_t> cmd168 = Frame(168, "x");
    std::vector<uint8_t> qys = Frame(106, "");
    qys[1] = 'Y';
    std::vector<uint8_t> beyond = Frame(105, "1");
    // Byte 7 is the low byte of the message length. The frame is 12 + 1 = 13 bytes long, so 14 is
    // more than the whole frame.
    beyond[7] = 14;
    std::vector<uint8_t> absBad = Frame(105, "1");
    // Byte 3 is the low byte of the absolute length. An empty frame already takes 12 bytes, so 11
    // cannot be a frame.
    absBad[3] = 11;
    std::vector<uint8_t> intoMarkers = Frame(105, "1");
    // A length of 2 is below the frame's 13 bytes, but only 13 - 12 = 1 byte is payload: the
    // second would be the Q of the end marker. This needs a check of its own beside the one for
    // 14.
    intoMarkers[7] = 2;

    const std::string src = "127.0.0.1";
    const std::vector<ReceiveCase> cases = {
        {"two frames in one datagram", {Join(play, load)}, {{106, "", src}, {104, "/shows/a,b.mp4", src}}, {2}, {}, 0},
        {"a frame split over two datagrams",
         {std::vector<uint8_t>(load.begin(), load.begin() + 10), std::vector<uint8_t>(load.begin() + 10, load.end())},
         {{104, "/shows/a,b.mp4", src}},
         {0, 1},
         {},
         0},
        {"split before six bytes",
         {std::vector<uint8_t>(load.begin(), load.begin() + 4), std::vector<uint8_t>(load.begin() + 4, load.end())},
         {{104, "/shows/a,b.mp4", src}},
         {0, 1},
         {},
         0},
        {"five bytes of noise before a frame", {Join(Bytes("abcde"), play)}, {{106, "", src}}, {1},
         {"All DataGram Header Bad 97, 98, 99"}, 0},
        {"no start marker at all", {Bytes("hello world")}, {}, {0},
         {"All DataGram Header Bad 104, 101, 108", "NULL DataGram Buffer"}, 0},
        {"end marker Q Z X", {endBad}, {}, {0},
         {"All DataGram End Header Bad 81, 90, 88, Abs Size 12, Cmd 106", "All DataGram Header Bad 12, 0, 106",
          "NULL DataGram Buffer"},
         0},
        {"command 168", {cmd168}, {}, {0},
         {"All DataGram Cmd Bad 168", "All DataGram Header Bad 13, 0, 168", "NULL DataGram Buffer"}, 0},
        {"start marker Q Y S", {qys}, {}, {0}, {"All DataGram Header Bad 81, 89, 83", "NULL DataGram Buffer"}, 0},
        {"message length beyond the frame", {beyond}, {}, {0},
         {"All DataGram Msg Len 14 > Abs Len 13", "All DataGram Header Bad 13, 0, 105", "NULL DataGram Buffer"}, 0},
        {"absolute length below 12", {absBad}, {}, {0},
         {"All DataGram Abs Len Bad 11", "All DataGram Header Bad 11, 0, 105", "NULL DataGram Buffer"}, 0},
        {"message length into the end marker", {intoMarkers}, {}, {0},
         {"All DataGram Msg Len 2 > Abs Len 13 - 12", "All DataGram Header Bad 13, 0, 105", "NULL DataGram Buffer"},
         0},
        {"bad frame then good frame in one datagram", {Join(cmd168, play)}, {{106, "", src}}, {1},
         {"All DataGram Cmd Bad 168", "All DataGram Header Bad 13, 0, 168"}, 0},
        {"a marker split over two datagrams is found", {Bytes("xxxQZ"), Bytes("S")}, {}, {0, 0},
         {"All DataGram Header Bad 120, 120, 120"}, 3},
        {"code 167 passes the framing", {Frame(167, "x")}, {{167, "x", src}}, {1}, {}, 0},
        {"largest frame", {Frame(104, std::string(kMaxPayloadSize, 'p'))},
         {{104, std::string(kMaxPayloadSize, 'p'), src}}, {1}, {}, 0},
    };
    for (const auto& c : cases) {
        ScopedWorkDir dir; // a log of its own
        // Replaces the endpoint, so no bytes or settings carry over from the row before.
        SetUp();
        // Drops the slot made at construction; otherwise the counts would start with an extra 0
        // and not match perDatagram.
        m_deliveredPerEvent.clear();
        Receive(c.datagrams);
        EXPECT_EQ(m_delivered, c.delivered) << c.name;
        EXPECT_EQ(m_deliveredPerEvent, c.perDatagram) << c.name;
        EXPECT_EQ(LogLines(), c.log) << c.name;
        EXPECT_EQ(m_endpoint->rawLength, c.rawLeft) << c.name;
        // Lets go of the port, which the next row's endpoint opens again.
        m_endpoint->Close();
        m_delivered.clear();
    }
}

TEST_F(Endpoint, OverflowOfTheRawBufferIsCutTo51198Bytes)
{
    // A frame head that announces 5120 bytes waits for its rest; then a
    // datagram too large for the space left arrives. Real datagrams are at
    // most 5120 bytes, so this is fed to the handler directly.
    std::vector<uint8_t> head = {'Q', 'Z', 'S', 0x00, 0x14, 104, 0, 0, 0};
    // Still far short of the 5120 bytes announced, so all 100 stay in the buffer.
    head.resize(100, 'h');
    m_endpoint->OnDataIn(head.data(), head.size(), "10.0.0.9", 4000);
    EXPECT_EQ(m_endpoint->rawLength, 100);
    // 100 + 51150 = 51250 is more than the 51200 of the buffer. What is kept still completes the
    // 5120 announced bytes, and as the end marker's place now holds zeros, the frame is refused
    // with 0, 0, 0. The search then goes on at 0, 20, 104 and finds no other marker.
    const std::vector<uint8_t> flood(51150, 0);
    m_endpoint->OnDataIn(flood.data(), flood.size(), "10.0.0.9", 4000);
    const std::vector<std::string> expected = {
        "All DataGram Raw Buff Size too Small. Current Raw Len = 100, Msg Len = 51150, Buff Size = 51200",
        "All DataGram End Header Bad 0, 0, 0, Abs Size 5120, Cmd 104",
        "All DataGram Header Bad 0, 20, 104",
        "NULL DataGram Buffer",
    };
    EXPECT_EQ(LogLines(), expected);
    EXPECT_EQ(m_endpoint->rawLength, 0);
    EXPECT_TRUE(m_delivered.empty());

    // Full buffer: what does not fit is dropped whole, and the buffer never
    // holds more than 51198 bytes.
    const std::vector<uint8_t> zeros(60000, 'Q');
    m_endpoint->frameCallback = nullptr;
    m_endpoint->OnDataIn(zeros.data(), zeros.size(), "10.0.0.9", 4000);
    EXPECT_EQ(m_endpoint->rawLength, 0);
}

TEST_F(Endpoint, WithoutCallbackFramesAreConsumedButNoSenderIsNoted)
{
    m_endpoint->frameCallback = nullptr;
    // A mark that would be overwritten if the sender were noted without a callback.
    std::snprintf(m_endpoint->sourceAddress, sizeof m_endpoint->sourceAddress, "untouched");
    Receive({Frame(105, "1")});
    // The received fields are filled in all the same, so the frame was read and taken out of the
    // buffer.
    EXPECT_EQ(m_endpoint->rxCommand, 105);
    EXPECT_EQ(m_endpoint->rxLength, 1);
    EXPECT_EQ(m_endpoint->rxPayload[0], '1');
    EXPECT_EQ(m_endpoint->rawLength, 0);
    EXPECT_STREQ(m_endpoint->sourceAddress, "untouched");
}

TEST_F(Endpoint, OpenAndClose)
{
    EXPECT_EQ(m_endpoint->Open("127.0.0.1", kPort), 0);
    EXPECT_EQ(m_endpoint->isOpen, 1);
    EXPECT_STREQ(m_endpoint->localHost, "127.0.0.1");
    EXPECT_EQ(m_endpoint->Open("127.0.0.1", kPort), 0); // already open: nothing else

    DatagramSocketAllRcvAllXmit second;
    // A second endpoint is needed here: on the first one, Open would return 0 because it is
    // already open.
    EXPECT_EQ(second.Open("127.0.0.1", kPort), 1); // port taken: refused, silently
    EXPECT_EQ(second.isOpen, 0);
    EXPECT_TRUE(LogLines().empty());

    // Bytes held back survive a close and join the next datagram.
    const auto frame = Frame(107, "");
    // 7 of the frame's 12 bytes; the other 5 come after the endpoint is opened again.
    m_peer.SendTo("127.0.0.1", kPort, std::vector<uint8_t>(frame.begin(), frame.begin() + 7));
    m_endpoint->DoEvents();
    m_endpoint->Close();
    EXPECT_EQ(m_endpoint->isOpen, 0);
    EXPECT_EQ(m_endpoint->rawLength, 7);
    // Starts the counts afresh. Receive then opens the closed endpoint again before it sends the
    // rest.
    m_deliveredPerEvent = {0};
    Receive({std::vector<uint8_t>(frame.begin() + 7, frame.end())});
    EXPECT_EQ(m_delivered, (std::vector<Delivered>{{107, "", "127.0.0.1"}}));
}

TEST_F(Endpoint, UnusableLocalAddressIsLoggedAndOpeningGoesOn)
{
    // The bad address costs one log entry, not the opening: the result is 0 and the endpoint
    // counts as open.
    EXPECT_EQ(m_endpoint->Open("not-an-address", kPort), 0);
    EXPECT_EQ(m_endpoint->isOpen, 1);
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"22 Error - DataGram SetLocalHost"}));
}

TEST_F(Endpoint, XmitAllRefusals)
{
    const std::string payload = ">3";
    // The endpoint was never opened, so even a payload that fits is refused, with an entry in the
    // log.
    EXPECT_EQ(m_endpoint->XmitAll(reinterpret_cast<const uint8_t*>(payload.data()), 2), 1);
    const std::string tooLong(5109, 'p');
    // 5109 + 12 = 5121, one byte over the 5120 of a frame. The endpoint is closed here too, yet
    // the entry is about the size, so the size is checked before the connection.
    EXPECT_EQ(m_endpoint->XmitAll(reinterpret_cast<const uint8_t*>(tooLong.data()), 5109), 1);
    m_endpoint->isOpen = 1; // a frame length beyond the buffer is refused before any send
    EXPECT_EQ(m_endpoint->XmitFrame(5121), 1);
    // Set back because no socket was opened behind the flag.
    m_endpoint->isOpen = 0;
    const std::vector<std::string> expected = {
        "All DataGram Xmit and NO Connection",
        "Xmit All Datagram Size 5121 Larger Than Buffer 5120",
        "Xmit All Datagram Size1 5121 Langer Than Buffer 5120",
    };
    EXPECT_EQ(LogLines(), expected);
}

TEST_F(Endpoint, XmitAllBroadcastsTheAnnouncementFrame)
{
    // The namespace's stand-in adapter is 10.77.0.1; a server listens on any
    // address, port 4357, as the show server does.
    UdpPeer server("0.0.0.0", kServerAnnouncePort);
    ASSERT_TRUE(server.Bound());
    ASSERT_EQ(m_endpoint->Open("10.77.0.1", kPlayerAnnouncePort), 0);
    const std::string payload = ">3";
    EXPECT_EQ(m_endpoint->XmitAll(reinterpret_cast<const uint8_t*>(payload.data()), 2), 0);
    const auto got = server.Receive(2000);
    ASSERT_TRUE(got.has_value());
    // The whole frame, byte by byte: QZS, the absolute length 14 with its low byte first, command
    // 102, a zero, the payload length 2 with its low byte first, the payload >3, and QZE. That is
    // 12 bytes around a payload of 2.
    const std::vector<uint8_t> expected{0x51, 0x5A, 0x53, 0x0E, 0x00, 0x66, 0x00, 0x02, 0x00, 0x3E, 0x33, 0x51, 0x5A, 0x45};
    EXPECT_EQ(got->bytes, expected);
    EXPECT_EQ(got->sender, "10.77.0.1");
    EXPECT_EQ(got->senderPort, kPlayerAnnouncePort);
    // Nothing is left over to send again, while lastXmitLength keeps the 14 bytes for a repeat
    // after an error.
    EXPECT_EQ(m_endpoint->resendLength, 0);
    EXPECT_EQ(m_endpoint->lastXmitLength, 14);
    EXPECT_TRUE(LogLines().empty());

    // An error event logs and sends the last frame once more.
    m_endpoint->OnError(111, "Connection refused");
    const auto again = server.Receive(2000);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->bytes, expected);
    // The repeat uses up the remembered length, unlike a normal send, which leaves it at 14.
    EXPECT_EQ(m_endpoint->lastXmitLength, 0);
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"111 Connection refused"}));

    // The answer comes back to the announce port and is delivered with its sender.
    const auto hello = Frame(103, "server");
    server.SendTo("10.77.0.1", kPlayerAnnouncePort, hello);
    m_endpoint->DoEvents();
    ASSERT_EQ(m_delivered.size(), 1u);
    EXPECT_EQ(m_delivered[0].command, 103);
    EXPECT_EQ(m_delivered[0].source, "10.77.0.1");
}

TEST_F(Endpoint, SendThatKeepsBlockingGivesUpAfterOneSecond)
{
    // A link so slow that the send buffer stays full for longer than a second.
    ASSERT_EQ(std::system("tc qdisc replace dev axo0 root tbf rate 8kbit burst 10000 limit 1000000"), 0)
        << "needs the test's network namespace (tests/support/in_private_network.sh)";
    ASSERT_EQ(m_endpoint->Open("10.77.0.1", kPlayerAnnouncePort), 0);
    const std::string payload(5000, 'p');
    int sends = 0;
    // How many sends fill the buffer depends on the system, so this goes on until the first log
    // entry appears, at most 20 times. The send that gives up still returns 0.
    for (; sends < 20 && LogLines().empty(); ++sends) {
        EXPECT_EQ(m_endpoint->XmitAll(reinterpret_cast<const uint8_t*>(payload.data()), 5000), 0);
    }
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"Xmit All DataGram TimeOut of 1 sec"})) << sends << " sends";
    EXPECT_EQ(m_endpoint->resendLength, 5012); // a later ready-to-send sends it again
    // The slow queue belongs to the adapter, not to this test, and would slow whatever is sent
    // through it later.
    std::system("tc qdisc del dev axo0 root");
}

TEST_F(Endpoint, LongErrorDescriptionIsCutNotOverrun)
{
    // Far longer than the 399 bytes allowed for the whole entry, stamp included.
    const std::string description(5000, 'd');
    m_endpoint->OnError(5, description.c_str());
    const std::string content = ReadWholeFile("AXO_ErrorTcpIp_119357.txt");
    EXPECT_LE(content.size(), 399u);
    // rfind from position 0 is a test for the beginning: the stamp, the number and the start of
    // the text survive the cut, and so does a line feed at the end.
    EXPECT_EQ(content.rfind(kLinePrefix + "5 ddd", 0), 0u);
    EXPECT_EQ(content.back(), '\n');
}

} // namespace

namespace {

bool OnlyFromTen(const char* sender)
{
    return std::string(sender) == "10.0.0.9";
}

// The first 5 bytes and the last 7 of one frame come from the accepted sender, with a stranger's
// datagrams in between. The sender must be checked before anything touches the buffer: garbage
// added there would break the frame, and a whole frame by itself would make the endpoint drop the
// waiting half. Refused datagrams leave no log entry either.
TEST_F(Endpoint, ARefusedSenderNeitherSendsAFrameNorDamagesOneInTheMaking)
{
    m_endpoint->senderCheck = &OnlyFromTen;
    m_deliveredPerEvent.push_back(0); // fed to the handler directly: one count for all
    const std::vector<uint8_t> frame = Frame(106, "");
    const std::vector<uint8_t> head(frame.begin(), frame.begin() + 5);
    const std::vector<uint8_t> rest(frame.begin() + 5, frame.end());
    m_endpoint->OnDataIn(head.data(), head.size(), "10.0.0.9", 4000);
    // A stranger's whole frame and garbage between the two halves.
    const std::vector<uint8_t> stop = Frame(107, "");
    m_endpoint->OnDataIn(stop.data(), stop.size(), "10.0.0.66", 4000);
    m_endpoint->OnDataIn(reinterpret_cast<const uint8_t*>("xx"), 2, "10.0.0.66", 4000);
    m_endpoint->OnDataIn(rest.data(), rest.size(), "10.0.0.9", 4000);
    ASSERT_EQ(m_delivered.size(), 1u);
    EXPECT_EQ(m_delivered[0].command, 106);
    EXPECT_EQ(m_delivered[0].source, "10.0.0.9");
    EXPECT_TRUE(LogLines().empty());
}

// An unfinished frame never holds the stream: a datagram that is a whole
// frame by itself, or one that comes after the unfinished frame waited
// 500 ms, is read from its own start. Times are the endpoint's clock.
struct Step {
    // Time since the step before, added to the clock before the bytes are fed.
    uint32_t afterMs;
    std::vector<uint8_t> bytes;
};

struct PartialFrameCase {
    const char* name;
    std::vector<Step> steps;
    std::vector<uint16_t> delivered; // commands, in order
    // Only entries about a dropped frame are counted; others, such as those for garbage, are not
    // compared.
    size_t dropLines;
};

// The endpoint's clock in the tests below, so that waiting costs no real time. It is at namespace
// scope for the clock lambda, which captures nothing, and it only moves forward, from case to case
// and from test to test.
uint32_t g_endpointNow = 0;

// Copies the bytes from from up to, but not including, to; neither may be beyond the frame's size.
std::vector<uint8_t> Part(const std::vector<uint8_t>& frame, size_t from, size_t to)
{
    return std::vector<uint8_t>(frame.begin() + static_cast<long>(from), frame.begin() + static_cast<long>(to));
}

TEST_F(Endpoint, AnUnfinishedFrameNeverHoldsTheStream)
{
    const std::vector<uint8_t> stray = {'Q', 'Z', 'S', 0x00, 0x14, 104, 0, 0, 0}; // 5120 bytes announced
    const std::vector<uint8_t> load = Frame(104, "/srv/show/a.mp4");
    const std::vector<uint8_t> first = Part(load, 0, 10);
    const std::vector<uint8_t> rest = Part(load, 10, load.size());
    const std::vector<uint8_t> garbage(200, 'g');
    // The header and six times 200 bytes make 1209 bytes, well short of the 5120 announced, so the
    // garbage cannot complete the frame by its amount. The good frame comes 610 ms after the
    // header.
    std::vector<Step> garbageFor600Ms = {{0, stray}};
    for (int i = 0; i < 6; ++i) {
        garbageFor600Ms.push_back({100, garbage});
    }
    garbageFor600Ms.push_back({10, load});
    // The rows take the two rules apart. After 10 ms only the whole-frame rule can free the
    // stream; after 600 ms a mere first half is enough, because the wait is over 500 ms. Halves 5
    // or 400 ms apart are still within the limit and must join without a drop.
    const PartialFrameCase cases[] = {
        {"stray header, whole frame 10 ms later", {{0, stray}, {10, load}}, {104}, 1},
        {"stray header, split frame 600 ms later", {{0, stray}, {600, first}, {5, rest}}, {104}, 1},
        {"halves 5 ms apart", {{0, first}, {5, rest}}, {104}, 0},
        {"halves 400 ms apart", {{0, first}, {400, rest}}, {104}, 0},
        {"stray header, garbage for 600 ms, whole frame", garbageFor600Ms, {104}, 1},
        {"halves, then a stop by itself", {{0, first}, {5, rest}, {5, Frame(107, "")}}, {104, 107}, 0},
    };
    m_endpoint->clock = [] { return g_endpointNow; };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The endpoint is kept from case to case, so its log, held bytes and recorded frames are
        // cleared by hand.
        std::filesystem::remove("AXO_ErrorTcpIp_119357.txt");
        m_endpoint->rawLength = 0;
        m_delivered.clear();
        for (const auto& step : c.steps) {
            g_endpointNow += step.afterMs;
            m_endpoint->OnDataIn(step.bytes.data(), step.bytes.size(), "10.0.0.9", 4000);
        }
        std::vector<uint16_t> commands;
        for (const auto& d : m_delivered) {
            commands.push_back(d.command);
        }
        EXPECT_EQ(commands, c.delivered);
        size_t drops = 0;
        for (const auto& line : LogLines()) {
            drops += line.rfind("DataGram Frame Dropped, Abs Size ", 0) == 0 ? 1 : 0;
        }
        EXPECT_EQ(drops, c.dropLines);
    }
    // The drop line names what waited: its announced size and what had come.
    std::filesystem::remove("AXO_ErrorTcpIp_119357.txt");
    m_endpoint->OnDataIn(stray.data(), stray.size(), "10.0.0.9", 4000);
    // The clock has not moved since the stray header, so it is the whole frame, not the waiting
    // time, that causes the drop. Have 9 is the length of the stray header.
    m_endpoint->OnDataIn(load.data(), load.size(), "10.0.0.9", 4000);
    EXPECT_EQ(LogLines(), std::vector<std::string>{"DataGram Frame Dropped, Abs Size 5120, Have 9"});
}

// A flood of bad datagrams: the fault log has every line, the journal one
// line for the first and then a count at most once a minute, written when
// its minute is up even if nothing more comes, with the span it covers.
TEST_F(Endpoint, AFloodOfBadDatagramsCostsTheJournalOneLineAMinute)
{
    m_endpoint->clock = [] { return g_endpointNow; };
    // A frame of the right length whose first byte is X instead of Q. Each one gives two fault-log
    // entries, one for the header and one for the emptied buffer.
    const std::vector<uint8_t> bad = {'X', 'Z', 'S', 12, 0, 104, 0, 0, 0, 'Q', 'Z', 'E'};
    testing::internal::CaptureStderr();
    for (int i = 0; i < 2000; ++i) {
        g_endpointNow += 10; // 20 s of flood
        m_endpoint->OnDataIn(bad.data(), bad.size(), "10.0.0.66", 4000);
    }
    // Only 20 s have passed. The first datagram was written at once, and the other 1999 wait.
    FlushCountedReports(g_endpointNow); // not yet a minute since the first line
    g_endpointNow += 60000;
    FlushCountedReports(g_endpointNow);
    // Comes at the very moment the 1999 were written, so it is within the new minute and must wait
    // for the next flush.
    m_endpoint->OnDataIn(bad.data(), bad.size(), "10.0.0.67", 4000);
    g_endpointNow += 60000;
    FlushCountedReports(g_endpointNow);
    FlushCountedReports(g_endpointNow + 120000); // nothing counted since: no line
    const std::string journal = testing::internal::GetCapturedStderr();
    // The minutes are measured on g_endpointNow, but the times in the text come from the fixed
    // local time, so all three lines say 14:07:00.
    EXPECT_EQ(journal,
              "AXO_VideoPlayer: 1 datagram(s) with framing faults (see AXO_ErrorTcpIp) since 14:07:00, the last from "
              "10.0.0.66\n"
              "AXO_VideoPlayer: 1999 datagram(s) with framing faults (see AXO_ErrorTcpIp) since 14:07:00, the last "
              "from 10.0.0.66\n"
              "AXO_VideoPlayer: 1 datagram(s) with framing faults (see AXO_ErrorTcpIp) since 14:07:00, the last from "
              "10.0.0.67\n");
    EXPECT_EQ(LogLines().size(), 2001u * 2) << "every bad datagram has its two fault-log lines";
}

} // namespace
