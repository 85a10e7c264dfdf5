// The player's real start-up, joined as the program joins it: node address,
// adapters, the command listener and the announcement, in the test's own
// network namespace (adapters axo0 10.77.0.1 and axo1 10.77.0.2).
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <fstream>
#include <string>
#include <vector>

#include "app/player_wiring.h"
#include "net/adapter_list.h"
#include "net/announcement.h"
#include "net/command_frame.h"
#include "net/command_listener.h"
#include "net/datagram_endpoint.h"
#include "net/node_address.h"
#include "player_fixture.h"
#include "support/udp_peer.h"
#include "support/xvfb_environment.h"

namespace {

// Runs the player's start-up in this process and checks it from outside through UDP sockets. The
// base set-up is told to leave the start to the test, so each test first prepares the node
// address, sockets or timer and then calls StartPlayer itself. The hooks and adapter state are
// globals that outlast a test, so they are reset around each one.
class StartUp : public PlayerFixture {
protected:
    StartUp() { m_startLater = true; }
    void SetUp() override
    {
        PlayerFixture::SetUp();
        ResetAdapterList();
        g_serverIp = 0;
        InstallPlayerHooks();
    }
    void TearDown() override
    {
        PlayerFixture::TearDown(); // stops the listener through its hook
        g_commandPosters = {};
        g_listenerLocalAddress = nullptr;
        g_adapterMessage = nullptr;
    }
};

TEST_F(StartUp, WithANodeAddressTheNodeIsAnnouncedAndCommandsAreHeard)
{
    // The temporary stream closes at the end of this statement, so the number is on disk before
    // StartPlayer runs.
    std::ofstream(kNodeAddressFileName) << "3\n";
    // Bound before the start, because UDP does not keep a datagram for a socket opened later.
    UdpPeer server("0.0.0.0", kServerAnnouncePort);
    ASSERT_TRUE(server.Bound());
    StartPlayer();

    const auto hello = server.Receive(5000);
    ASSERT_TRUE(hello.has_value()) << "no announcement";
    EXPECT_EQ(hello->sender, "10.77.0.1");
    EXPECT_EQ(hello->senderPort, kPlayerAnnouncePort);
    // Cuts 9 bytes in front of the payload and 3 behind it: a 14-byte datagram leaves the two
    // characters >3.
    EXPECT_EQ(std::string(hello->bytes.begin() + 9, hello->bytes.end() - 3), ">3");
    EXPECT_EQ(g_nodeAddress, 3);
    ASSERT_TRUE(WaitUntil([] { return g_announcePort.isOpen == 0; }, 5000));

    // The listener is on the first adapter's address.
    EXPECT_STREQ(g_commandPort.localHost, "10.77.0.1");
    std::vector<uint8_t> frame(kMaxFrameSize);
    const std::string path = Clip("red");
    // BuildFrame writes into the full-size buffer and returns the length used, to which the buffer
    // then shrinks.
    frame.resize(BuildFrame(104, std::span(reinterpret_cast<const uint8_t*>(path.data()), path.size()), frame));
    UdpPeer showServer("10.77.0.2");
    ASSERT_TRUE(showServer.SendTo("10.77.0.1", kCommandPort, frame));
    EXPECT_TRUE(WaitUntil(MovieOnAirPlays, 10000));
    EXPECT_EQ(g_moviePath, path);
}

TEST_F(StartUp, WithoutANodeAddressTheOperatorIsWarnedAndNothingIsAnnounced)
{
    UdpPeer server("0.0.0.0", kServerAnnouncePort);
    std::vector<std::string> boxes;
    QTimer closer;
    // A modal box holds up its caller, but its own event loop still fires this timer, which notes
    // the text and closes the box.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            boxes.push_back(box->text().toStdString());
            box->accept();
        }
    });
    closer.start(50);
    StartPlayer();
    ASSERT_TRUE(WaitUntil([] { return g_commandPort.isOpen == 1; }, 5000)) << "the listener still starts";
    // Comparing the whole list also fails on a second box.
    EXPECT_EQ(boxes, (std::vector<std::string>{
                         "You Must Set an AXO Node Address \r\n\r\nBefore AXO can Control this Computer"}));
    // An announcement sent earlier would still be queued in this socket, so the check covers the
    // whole start.
    EXPECT_FALSE(server.Receive(500).has_value()) << "nothing may be announced";
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);
    return RUN_ALL_TESTS();
}
