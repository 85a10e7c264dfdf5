// The UDP component on real sockets, inside the test's own network namespace.
#include "net/udp_port.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/udp_peer.h"

namespace {

// Records the events the component raises.
class RecordingPort : public UDPPort {
public:
    struct DataIn {
        std::string bytes;
        std::string source;
        uint16_t port;
    };
    int OnDataIn(const uint8_t* data, size_t length, const char* source, uint16_t port) override
    {
        // The bytes are copied by length, so a NUL inside a datagram is kept and the record
        // outlives the callback.
        dataIn.push_back({std::string(reinterpret_cast<const char*>(data), length), source, port});
        return 0;
    }
    int OnError(int code, const char* description) override
    {
        errors.push_back(std::to_string(code) + " " + description);
        return 0;
    }
    int OnReadyToSend() override
    {
        ++readyToSend;
        return 0;
    }
    std::vector<DataIn> dataIn;
    std::vector<std::string> errors;
    int readyToSend = 0;
};

// Reads one setting: a bare name asks Config to write the value into the buffer, whereas
// "name=value" sets it and is passed no buffer.
std::string Config(UDPPort& port, const char* name)
{
    char reply[32];
    EXPECT_EQ(port.Config(name, reply, sizeof reply), 0) << name;
    return reply;
}

TEST(UDPPort, ConfigurationValues)
{
    RecordingPort port;
    EXPECT_EQ(Config(port, "OutBufferSize"), "8192");
    EXPECT_EQ(Config(port, "InBufferSize"), "4194304");
    EXPECT_EQ(Config(port, "MaxPacketSize"), "5120");
    EXPECT_EQ(Config(port, "UseConnection"), "0");

    // The cases run in order on one port. 70000 is more than a UDP datagram can hold, since its
    // length field has 16 bits.
    const struct {
        const char* setting;
        int result;
    } cases[] = {
        {"OutBufferSize=10240", 0}, {"InBufferSize=10240", 0}, {"MaxPacketSize=5120", 0}, {"UseConnection=0", 0},
        {"UseConnection=1", EINVAL}, {"MaxPacketSize=0", EINVAL}, {"MaxPacketSize=70000", EINVAL},
        {"OutBufferSize=abc", EINVAL}, {"OutBufferSize=", EINVAL}, {"Colour=blue", EINVAL}, {"Colour", EINVAL},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(port.Config(c.setting, nullptr, 0), c.result) << c.setting;
    }
    // The refused "abc" and empty values came after the 10240, so this also shows that a refused
    // setting leaves the old value in place.
    EXPECT_EQ(Config(port, "OutBufferSize"), "10240");
    EXPECT_EQ(Config(port, "InBufferSize"), "10240");
}

TEST(UDPPort, ReceivesWithSenderAndCutsToMaxPacketSize)
{
    RecordingPort port;
    ASSERT_EQ(port.SetLocalHost("127.0.0.1"), 0);
    ASSERT_EQ(port.SetLocalPort(4311), 0);
    ASSERT_EQ(port.SetAcceptData(true), 0);
    // Set below the length of the second datagram: "hello" passes whole, while "0123456789" is cut
    // to its first 8 bytes.
    ASSERT_EQ(port.Config("MaxPacketSize=8", nullptr, 0), 0);
    ASSERT_EQ(port.SetActive(true), 0);

    UdpPeer peer("127.0.0.1", 5555);
    peer.SendTo("127.0.0.1", 4311, Bytes("hello"));
    peer.SendTo("127.0.0.1", 4311, Bytes("0123456789"));
    // One call need not deliver both datagrams, so up to ten rounds are given and the loop ends as
    // soon as two have come in.
    for (int i = 0; i < 10 && port.dataIn.size() < 2; ++i) {
        port.DoEvents();
    }
    ASSERT_EQ(port.dataIn.size(), 2u);
    EXPECT_EQ(port.dataIn[0].bytes, "hello");
    EXPECT_EQ(port.dataIn[0].source, "127.0.0.1");
    EXPECT_EQ(port.dataIn[0].port, 5555);
    EXPECT_EQ(port.dataIn[1].bytes, "01234567");
    // A datagram that was cut raises no error event.
    EXPECT_TRUE(port.errors.empty());
}

TEST(UDPPort, DataIsDroppedUnlessAccepted)
{
    RecordingPort port;
    port.SetLocalHost("127.0.0.1");
    port.SetLocalPort(4311);
    // SetAcceptData is never called here, so the port is active with its default, which is not to
    // pass data on.
    ASSERT_EQ(port.SetActive(true), 0);
    UdpPeer peer;
    peer.SendTo("127.0.0.1", 4311, Bytes("x"));
    // Two rounds, so that a datagram missed by the first would still show up in the second.
    port.DoEvents();
    port.DoEvents();
    EXPECT_TRUE(port.dataIn.empty());
}

TEST(UDPPort, ActivationAndSendFailures)
{
    RecordingPort first;
    first.SetLocalHost("127.0.0.1");
    first.SetLocalPort(4311);
    ASSERT_EQ(first.SetActive(true), 0);
    EXPECT_EQ(first.SetActive(true), 0); // already active

    // The second port asks for the address and port the first one holds. Its activation must fail
    // with the system's code and leave it inactive, which the send check further down relies on.
    RecordingPort second;
    second.SetLocalHost("127.0.0.1");
    second.SetLocalPort(4311);
    EXPECT_EQ(second.SetActive(true), EADDRINUSE);
    EXPECT_FALSE(second.Active());

    EXPECT_EQ(second.SetLocalHost("300.1.2.3"), EINVAL);
    EXPECT_EQ(second.SetRemoteHost(""), EINVAL);
    // The top-level domain "invalid" is reserved and has no hosts, so the lookup fails on any
    // network.
    EXPECT_EQ(second.SetRemoteHost("no.such.host.invalid"), EHOSTUNREACH);

    const uint8_t byte = 1;
    // The two codes tell the causes apart: the second port is not active, while the first is
    // active but has no remote host.
    EXPECT_EQ(second.SetDataToSend(&byte, 1), ENOTCONN);
    EXPECT_EQ(first.SetDataToSend(&byte, 1), EDESTADDRREQ);

    // Deactivating has to close the socket, or the second port could not bind below.
    first.SetActive(false);
    EXPECT_FALSE(first.Active());
    ASSERT_EQ(second.SetLocalHost("127.0.0.1"), 0);
    EXPECT_EQ(second.SetActive(true), 0); // the port is free again
}

TEST(UDPPort, SendsToTheRemoteHostAndPort)
{
    UdpPeer receiver("127.0.0.1", 4357);
    RecordingPort port;
    port.SetLocalHost("127.0.0.1");
    port.SetLocalPort(4359);
    ASSERT_EQ(port.SetActive(true), 0);
    // The destination is given after activation, so it can be set on a port that is already open.
    ASSERT_EQ(port.SetRemoteHost("127.0.0.1"), 0);
    ASSERT_EQ(port.SetRemotePort(4357), 0);
    const std::string text = "frame";
    EXPECT_EQ(port.SetDataToSend(reinterpret_cast<const uint8_t*>(text.data()), text.size()), 0);
    const auto got = receiver.Receive(2000);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(std::string(got->bytes.begin(), got->bytes.end()), "frame");
    // The datagram leaves from the port's own local port, so a receiver can tell the sender by it.
    EXPECT_EQ(got->senderPort, 4359);
}

TEST(UDPPort, WouldBlockIsReportedAndReadyToSendFollows)
{
    // A slow link: broadcasts out of the namespace's stand-in adapter wait in
    // a rate-limited queue and hold the small send buffer, so sends refuse.
    ASSERT_EQ(std::system("tc qdisc replace dev axo0 root tbf rate 400kbit burst 1600 limit 1000000"), 0)
        << "needs the test's network namespace (tests/support/in_private_network.sh)";
    RecordingPort port;
    port.SetLocalHost("10.77.0.1");
    port.SetLocalPort(4359);
    ASSERT_EQ(port.Config("OutBufferSize=4096", nullptr, 0), 0);
    ASSERT_EQ(port.SetActive(true), 0);
    port.SetRemoteHost("255.255.255.255");
    port.SetRemotePort(4357);
    // 100 frames of 1000 bytes far exceed the 4096-byte send buffer, and at 400 kbit/s one frame
    // takes about 20 ms to leave. The sends therefore outrun the link well before the loop ends,
    // while the queue's limit of 1,000,000 bytes is not reached.
    const std::vector<uint8_t> frame(1000, 'b');
    int result = 0;
    int sent = 0;
    // Stops at the first result that is not 0; the refused send is counted in sent too.
    for (; sent < 100 && result == 0; ++sent) {
        result = port.SetDataToSend(frame.data(), frame.size());
    }
    EXPECT_EQ(result, UDPPort::kWouldBlock) << "after " << sent << " sends";
    // Once the queue drains, the component raises ready to send, once.
    for (int i = 0; i < 50 && port.readyToSend == 0; ++i) {
        port.DoEvents();
    }
    EXPECT_EQ(port.readyToSend, 1);
    // After the event a send has to go through again, which shows that the refusal did not stick.
    EXPECT_EQ(port.SetDataToSend(frame.data(), frame.size()), 0);
    // Takes the slow queue off the adapter again, so that later tests in the same namespace are
    // not held up.
    std::system("tc qdisc del dev axo0 root");
}

TEST(UDPPort, EventProcessingReturnsWhenIdle)
{
    RecordingPort port;
    port.SetLocalHost("127.0.0.1");
    port.SetLocalPort(4311);
    ASSERT_EQ(port.SetActive(true), 0);
    const auto start = std::chrono::steady_clock::now();
    port.DoEvents();
    // A hang check, not a timing figure: the stop request must get a look in.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    // On a port that was never activated the call must simply return; there is no value to
    // compare.
    RecordingPort inactive;
    inactive.DoEvents();
}

} // namespace
