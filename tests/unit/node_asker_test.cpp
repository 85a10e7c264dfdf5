// The dashboard's asker against stand-in nodes on real sockets (loopback
// addresses 127.0.0.2 and up, in the test's own network namespace).
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/command_codes.h"
#include "net/protocol_limits.h"
#include "support/frame_bytes.h"
#include "support/udp_peer.h"
#include "tools/axoctl/node_asker.h"
#include "tools/axoctl/status_query.h"

namespace {

const std::string kPicture(5000, 'j');

std::string Address(int i)
{
    return "127.0.0." + std::to_string(2 + i);
}

// Stand-in nodes on ports 4311 of their own addresses.
std::vector<std::unique_ptr<UdpPeer>> Nodes(int count)
{
    std::vector<std::unique_ptr<UdpPeer>> nodes;
    for (int i = 0; i < count; ++i) {
        nodes.push_back(std::make_unique<UdpPeer>(Address(i).c_str(), kCommandPort));
        EXPECT_TRUE(nodes.back()->Bound()) << Address(i);
    }
    return nodes;
}

std::vector<std::string> Hosts(int count)
{
    std::vector<std::string> hosts;
    for (int i = 0; i < count; ++i) {
        hosts.push_back(Address(i));
    }
    return hosts;
}

const std::initializer_list<NodeQuery> kStatusAndPicture = {
    {AxoCmd2Player_StatusQuery, "", AxoCmd2Server_StatusReply},
    {AxoCmd2Player_SnapshotQuery, "320", AxoCmd2Server_SnapshotReply}};

} // namespace

// 64 nodes answer a round at once, after every question has gone out: the
// replies (over 300 KB) wait in the socket until the asker reads them.
TEST(NodeAsker, ARoundsRepliesOfSixtyFourNodesAllArrive)
{
    constexpr int kNodes = 64;
    auto nodes = Nodes(kNodes);
    NodeAsker asker;
    std::thread answering([&] {
        std::vector<UdpPeer::Datagram> questions[kNodes];
        for (int i = 0; i < kNodes; ++i) {
            for (int q = 0; q < 2; ++q) {
                if (auto question = nodes[i]->Receive(2000)) {
                    questions[i].push_back(*question);
                }
            }
        }
        for (int i = 0; i < kNodes; ++i) {
            for (const auto& question : questions[i]) {
                const bool status = question.bytes == Frame(AxoCmd2Player_StatusQuery, "");
                nodes[i]->SendTo(question.sender.c_str(), question.senderPort,
                                 status ? Frame(AxoCmd2Server_StatusReply, "{\"node\":" + std::to_string(i) + "}")
                                        : Frame(AxoCmd2Server_SnapshotReply, kPicture));
            }
        }
    });
    const auto replies = asker.Ask(Hosts(kNodes), kStatusAndPicture, 3000);
    answering.join();
    for (int i = 0; i < kNodes; ++i) {
        EXPECT_EQ(replies[0][i], "{\"node\":" + std::to_string(i) + "}") << Address(i);
        EXPECT_EQ(replies[1][i], kPicture) << Address(i);
    }
    EXPECT_GE(asker.ReceiveBuffer(), kNodes * 2 * static_cast<int>(kMaxFrameSize));
}

// A reply that comes after its round is over is not the next round's answer.
TEST(NodeAsker, AReplyAfterItsRoundIsNotTakenForTheNext)
{
    auto nodes = Nodes(1);
    NodeAsker asker;
    const std::initializer_list<NodeQuery> status = {{AxoCmd2Player_StatusQuery, "", AxoCmd2Server_StatusReply}};
    std::thread late([&] {
        if (auto question = nodes[0]->Receive(2000)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            nodes[0]->SendTo(question->sender.c_str(), question->senderPort,
                             Frame(AxoCmd2Server_StatusReply, "{\"round\":1}"));
        }
    });
    EXPECT_EQ(asker.Ask(Hosts(1), status, 100)[0][0], "");
    late.join();
    EXPECT_EQ(asker.Ask(Hosts(1), status, 200)[0][0], "") << "the first round's late reply was taken";
    ASSERT_TRUE(nodes[0]->Receive(500)) << "the second round asked";
}

// A name that does not resolve is said once, not every round.
TEST(NodeAsker, AnUnresolvedNameIsSaidOnceAMinute)
{
    NodeAsker asker;
    const std::initializer_list<NodeQuery> status = {{AxoCmd2Player_StatusQuery, "", AxoCmd2Server_StatusReply}};
    testing::internal::CaptureStderr();
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(asker.Ask({"no-such-node.invalid"}, status, 10)[0][0], "");
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "axoctl: cannot resolve host 'no-such-node.invalid'\n");
}
