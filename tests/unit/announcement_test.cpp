// The announcement and the server's answer across a small show network of
// the test's own: the player host (this namespace) and one or two server
// hosts, each in a namespace of its own, cabled by veth pairs.
#include "net/announcement.h"

#include <arpa/inet.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

#include "net/adapter_list.h"
#include "net/datagram_endpoint.h"
#include "net/node_address.h"
#include "support/fixed_local_time.h"
#include "support/scoped_work_dir.h"
#include "support/test_network.h"
#include "util/local_clock.h"

namespace {

// m_dir comes before m_network, so the process is already in its temporary folder when servers
// write their output there, and the network is taken down before that folder is removed.
class Announcement : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetAdapterList();
        // Starts without a server, so an address found later came from an answer in this test.
        g_serverIp = 0;
        g_nodeAddress = 3;
    }
    void TearDown() override { ResetAdapterList(); }

    ScopedWorkDir m_dir;
    TestNetwork m_network;
};

TEST_F(Announcement, ExactBytesReachTheServerFromPort4359)
{
    // The bridge has to exist first, because AddServerHost cables each host to br0.
    ASSERT_TRUE(m_network.AddPlayerAdapter());
    ASSERT_EQ(m_network.AddServerHost(1), "10.79.0.11");
    ASSERT_TRUE(m_network.StartServer(1, "--count 2 --seconds 15"));

    AnnounceNode();
    // A two-digit node address makes the message one byte longer, 15 instead of 14, so a length
    // fixed for one digit would show.
    g_nodeAddress = 10;
    AnnounceNode();
    // Once the second announcement is printed the first is in the file too, so one read serves
    // both checks.
    ASSERT_TRUE(TestNetwork::WaitFor(1, "node 10", 3000));
    const std::string output = ReadWholeFile(TestNetwork::ServerOutput(1));
    EXPECT_NE(output.find("node 3 at 10.79.0.1 port 4359: 51 5A 53 0E 00 66 00 02 00 3E 33 51 5A 45\n"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("node 10 at 10.79.0.1 port 4359: 51 5A 53 0F 00 66 00 03 00 3E 31 30 51 5A 45\n"),
              std::string::npos)
        << output;
    EXPECT_EQ(ServerIpText(), "10.79.0.11");
    EXPECT_EQ(g_announcePort.isOpen, 0) << "the announce endpoint is open only while announcing";
}

TEST_F(Announcement, TheLaterOfTwoAnswersWins)
{
    ASSERT_TRUE(m_network.AddPlayerAdapter());
    ASSERT_EQ(m_network.AddServerHost(1), "10.79.0.11");
    ASSERT_EQ(m_network.AddServerHost(2), "10.79.0.12");
    ASSERT_TRUE(m_network.StartServer(1, "--count 1 --seconds 15"));
    // The delay makes server 2 answer after server 1. If the first answer were kept, the result
    // would be 10.79.0.11.
    ASSERT_TRUE(m_network.StartServer(2, "--count 1 --seconds 15 --delay 700"));

    AnnounceNode();
    // A short wait is enough, as AnnounceNode returns after its listening time and both servers
    // have printed by then.
    EXPECT_TRUE(TestNetwork::WaitFor(1, "node 3", 100));
    EXPECT_TRUE(TestNetwork::WaitFor(2, "node 3", 100));
    EXPECT_EQ(ServerIpText(), "10.79.0.12");
}

TEST_F(Announcement, NoNodeAddressSendsNothing)
{
    ASSERT_TRUE(m_network.AddPlayerAdapter());
    ASSERT_EQ(m_network.AddServerHost(1), "10.79.0.11");
    ASSERT_TRUE(m_network.StartServer(1, "--seconds 3"));
    g_nodeAddress = 0;
    const auto started = std::chrono::steady_clock::now();
    AnnounceNode();
    // Listening takes about two seconds or more, so a return within half a second shows that it
    // was skipped.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(500)) << "it listened";
    // Gives the server time to print a datagram, had one been sent; without the pause its absence
    // would prove little.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(ReadWholeFile(TestNetwork::ServerOutput(1)).find("node"), std::string::npos);
    EXPECT_EQ(g_serverIp.load(), 0u);
    EXPECT_FALSE(g_adapterList.has_value()) << "nothing is read either";
}

TEST_F(Announcement, AdapterWithoutIPv4FirstUsesLoopbackForTheAnnouncement)
{
    ASSERT_TRUE(m_network.AddAdapterWithoutAddress());
    ASSERT_TRUE(m_network.AddPlayerAdapter());
    AnnounceNode();
    EXPECT_STREQ(g_announcePort.localHost, "127.0.0.1");
    EXPECT_EQ(ListenerLocalAddress(), "10.79.0.1");
    ASSERT_TRUE(g_adapterList.has_value());
    EXPECT_EQ(*g_adapterList, (std::vector<std::string>{"0.0.0.0", "0.0.0.0", "10.79.0.1"}));
}

// A clock that moves one second on at every reading, starting a second
// before midnight, so the listening window spans midnight.
std::tm SteppingClock()
{
    static int readings = 0;
    std::tm t{};
    t.tm_year = 126;
    t.tm_mon = 11;
    // The first reading gives 86399, which is 23:59:59 on day 13; the second gives 86400, which is
    // 00:00:00 on day 14. The count is kept for the whole process, so midnight is crossed once.
    const int seconds = 86399 + readings++;
    t.tm_mday = 13 + seconds / 86400;
    t.tm_hour = seconds % 86400 / 3600;
    t.tm_min = seconds % 3600 / 60;
    t.tm_sec = seconds % 60;
    return t;
}

TEST_F(Announcement, ListeningAcrossMidnightStillEnds)
{
    ASSERT_TRUE(m_network.AddPlayerAdapter());
    SetLocalTimeSource(&SteppingClock);
    // Runs on another thread so that the wait below can give up after ten seconds and report it.
    auto done = std::async(std::launch::async, [] { AnnounceNode(); });
    const bool ended = done.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    // Done before the assertion, because a failed one leaves the test at once and the stepping
    // clock would stay set for later tests.
    SetLocalTimeSource(nullptr);
    ASSERT_TRUE(ended) << "the listening never ended";
    EXPECT_EQ(g_announcePort.isOpen, 0);
}

TEST_F(Announcement, ListeningLastsTwoToThreeSecondsOfTheClock)
{
    // With no server on the network, nothing but the clock can end the listening.
    ASSERT_TRUE(m_network.AddPlayerAdapter());
    const auto started = std::chrono::steady_clock::now();
    AnnounceNode();
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_GT(took, std::chrono::milliseconds(1900)); // whole seconds: more than 2 of them passed
    // At most 3 seconds of the clock, plus the send's and the last pass's
    // event processing (100 ms each) and room for a busy machine.
    EXPECT_LT(took, std::chrono::milliseconds(3600));
}

TEST(ServerIpText, DottedFromNetworkOrder)
{
    // inet_addr already returns network byte order, the order g_serverIp holds, so no conversion
    // is needed.
    g_serverIp = inet_addr("192.168.10.254");
    EXPECT_EQ(ServerIpText(), "192.168.10.254");
    // Zero stands for no server and gives an empty text, not 0.0.0.0.
    g_serverIp = 0;
    EXPECT_EQ(ServerIpText(), "");
}

} // namespace
