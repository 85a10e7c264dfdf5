// The listener thread on the real command port, inside the test's own
// network namespace: what reaches the view, in what order, and how it stops.
#include "net/command_listener.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/command_frame.h"
#include "support/frame_bytes.h"
#include "net/datagram_endpoint.h"
#include "support/fixed_local_time.h"
#include "support/scoped_work_dir.h"
#include "support/udp_peer.h"
#include "util/debug_show_log.h"

namespace {

// One call from the listener to the view. The expected and recorded sequences are compared as
// whole vectors, so order, number and every field count.
struct Posted {
    std::string kind; // "command" or "fullscreen"
    // For "fullscreen" this holds the argument of that call, so 1 means enter.
    uint16_t command = 0;
    // Tells a null payload from an empty one, since payload is "" in both cases.
    bool hasPayload = false;
    std::string payload;
    bool operator==(const Posted&) const = default;
};

// Guards g_posted, which the listener thread fills while the test's thread reads it.
std::mutex g_postedLock;
std::vector<Posted> g_posted;

void RecordCommand(uint16_t command, const char* payload)
{
    std::lock_guard<std::mutex> hold(g_postedLock);
    // Copies the text during the call: the listener reuses its payload buffer for later frames, so
    // a kept pointer would show the wrong text.
    g_posted.push_back({"command", command, payload != nullptr, payload != nullptr ? payload : ""});
}

void RecordFullScreen(int enter)
{
    std::lock_guard<std::mutex> hold(g_postedLock);
    g_posted.push_back({"fullscreen", static_cast<uint16_t>(enter), false, ""});
}

// Each test starts with a listener whose port is already open and ends with it stopped. Tests that
// need other conditions stop it themselves first.
class Listener : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_posted.clear();
        // Set before the thread starts, because the thread reads the posters without a lock.
        g_commandPosters = {&RecordCommand, &RecordFullScreen};
        ASSERT_TRUE(StartCommandListenerThread());
        // The thread opens the port itself; wait until it does.
        for (int i = 0; i < 200 && g_commandPort.isOpen == 0; ++i) {
            // 200 waits of 5 ms give the thread about a second. Without this wait a frame could be
            // sent before anything listens and be lost.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_EQ(g_commandPort.isOpen, 1);
    }
    void TearDown() override
    {
        // The stop comes first, so that no thread is still calling through the posters when they
        // are cleared below.
        StopCommandListenerThread();
        CloseDebugShowLog();
        g_commandPosters = {};
    }

    // Waits about 5 s at most for count posts, then returns whatever has arrived, be it fewer or
    // more. It does not fail by itself; callers check the size or the contents.
    std::vector<Posted> WaitForPosts(size_t count)
    {
        for (int i = 0; i < 500; ++i) {
            {
                std::lock_guard<std::mutex> hold(g_postedLock);
                if (g_posted.size() >= count) {
                    break;
                }
            }
            // Sleeps after the inner block has released the lock, otherwise the listener could not
            // record its posts in the meantime.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100)); // anything extra would show now
        std::lock_guard<std::mutex> hold(g_postedLock);
        return g_posted;
    }

    ScopedWorkDir m_dir;
    // Fixes the local time, so the log header can be compared letter for letter: 12/13/26 9:05 AM.
    FixedLocalTime m_clock{2026, 12, 13, 9, 5, 0};
    UdpPeer m_server;
};

TEST_F(Listener, EachCodeReachesTheViewAsItShould)
{
    // Of these 13 frames 8 reach the view. 106 and 107 arrive with a null payload even if one was
    // sent, 108 becomes a full-screen call, and 102, 103, 112, 167 and 0 post nothing.
    const struct {
        uint16_t code;
        std::string payload;
    } sent[] = {
        {104, "/shows/a,b.mp4"}, {105, "1"}, {106, "ignored"}, {107, ""}, {108, "ignored"}, {109, "7,0,/c.mp4"},
        {110, "7"}, {111, "1500,1,/d.mp4"}, {102, ">3"}, {103, "x"}, {112, "x"}, {167, "x"}, {0, ""},
    };
    for (const auto& s : sent) {
        ASSERT_TRUE(m_server.SendTo("127.0.0.1", kCommandPort, Frame(s.code, s.payload)));
    }
    const std::vector<Posted> expected = {
        {"command", 104, true, "/shows/a,b.mp4"}, {"command", 105, true, "1"}, {"command", 106, false, ""},
        {"command", 107, false, ""},              {"fullscreen", 1, false, ""}, {"command", 109, true, "7,0,/c.mp4"},
        {"command", 110, true, "7"},              {"command", 111, true, "1500,1,/d.mp4"},
    };
    EXPECT_EQ(WaitForPosts(expected.size()), expected);
}

TEST_F(Listener, PayloadEndsRightAfterItsLastByte)
{
    // A long frame first leaves bytes behind in the payload buffer.
    ASSERT_TRUE(m_server.SendTo("127.0.0.1", kCommandPort, Frame(104, std::string(100, 'z'))));
    ASSERT_TRUE(m_server.SendTo("127.0.0.1", kCommandPort, Frame(104, "0123456789")));
    const auto posted = WaitForPosts(2);
    ASSERT_EQ(posted.size(), 2u);
    // Had the end not been set after the tenth byte, the text would run on into the z's of the
    // frame before.
    EXPECT_EQ(posted[1].payload, "0123456789");
}

TEST_F(Listener, BurstArrivesWholeAndInOrder)
{
    constexpr int kFrames = 2000;
    for (int i = 0; i < kFrames; ++i) {
        // Takes 104, 110 and 105 in turn. All three pass their payload on to the view, so the
        // number in each name shows whether a frame was lost or moved.
        const uint16_t code = i % 3 == 0 ? 104 : (i % 3 == 1 ? 110 : 105);
        ASSERT_TRUE(m_server.SendTo("127.0.0.1", kCommandPort, Frame(code, "/movies/clip_" + std::to_string(i))));
    }
    const auto posted = WaitForPosts(kFrames);
    ASSERT_EQ(posted.size(), static_cast<size_t>(kFrames));
    for (int i = 0; i < kFrames; ++i) {
        ASSERT_EQ(posted[i].payload, "/movies/clip_" + std::to_string(i)) << i;
    }
}

TEST_F(Listener, ArrivalLinesGoToTheDebugShowLogWhenOpen)
{
    ASSERT_TRUE(m_server.SendTo("127.0.0.1", kCommandPort, Frame(106, "")));
    // Makes sure the first frame is fully handled while the log is still closed. Otherwise its
    // line could end up in the log and upset the count below.
    WaitForPosts(1);
    OpenDebugShowLog();
    ASSERT_TRUE(m_server.SendTo("127.0.0.1", kCommandPort, Frame(108, "")));
    ASSERT_TRUE(m_server.SendTo("127.0.0.1", kCommandPort, Frame(111, "5,1,/a")));
    ASSERT_TRUE(m_server.SendTo("127.0.0.1", kCommandPort, Frame(103, "")));
    // The three are 106 from before the log was opened, then 108 and 111. 103 is not posted.
    EXPECT_EQ(WaitForPosts(3).size(), 3u); // posted whether or not the log is open
    CloseDebugShowLog();

    const std::string content = ReadWholeFile("DebugAxoVideoPlayer_119357");
    const std::string header = "\n\n******  Find AXO Show 12/13/26  9:05 AM  ********\n\n\n\n";
    // Searching backwards from position 0 can only match at the very front, so this tests that the
    // content starts with the header.
    ASSERT_EQ(content.rfind(header, 0), 0u);
    const std::string lines = content.substr(header.size());
    const size_t second = lines.find('\n') + 1;
    EXPECT_EQ(lines.rfind("Msg AxoCmd2Player_FullScreen Received at ", 0), 0u) << lines;
    // 49 is the length of the expected text, so only the start of the second line is compared and
    // the time after it is left out.
    EXPECT_EQ(lines.compare(second, 49, "Msg AxoCmd2Player_ShowLoadPlayFileDelay Received "), 0) << lines;
    // Two lines, for 108 and 111: neither the frame sent before opening nor 103 leaves one.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 2);
}

TEST_F(Listener, AStatusQueryIsAnsweredToItsSenderAndLogged)
{
    OpenDebugShowLog();
    ASSERT_TRUE(m_server.SendTo("127.0.0.1", kCommandPort, Frame(112, "ignored")));
    const auto reply = m_server.Receive(2000);
    CloseDebugShowLog();
    ASSERT_TRUE(reply.has_value()) << "no reply";
    // The answer leaves from the command port itself, not from a socket opened for the reply.
    EXPECT_EQ(reply->senderPort, kCommandPort);
    const std::span<const uint8_t> bytes(reply->bytes);
    const FrameCheck check = ExamineFrame(bytes);
    ASSERT_EQ(check.status, FrameStatus::Ok);
    EXPECT_EQ(check.command, 113);
    const auto payload = FramePayload(bytes, check);
    EXPECT_EQ(std::string(payload.begin(), payload.end()).rfind("{\"node\":", 0), 0u);
    EXPECT_TRUE(g_posted.empty()) << "a query reached the view";
    const std::string log = ReadWholeFile("DebugAxoVideoPlayer_119357");
    EXPECT_NE(log.find("Msg AxoCmd2Player_StatusQuery Received at "), std::string::npos) << log;
}

TEST_F(Listener, APortThatIsTakenIsTriedAgainWithoutSpinning)
{
    // The listener started by SetUp holds the port and must let go before the blocker can take it.
    StopCommandListenerThread();
    {
        UdpPeer blocker("0.0.0.0", kCommandPort); // someone else holds port 4311
        ASSERT_TRUE(StartCommandListenerThread());
        rusage before{};
        // Counts the processor time of the whole process, but this thread sleeps meanwhile, so
        // nearly all of it would be the listener's.
        getrusage(RUSAGE_SELF, &before);
        std::this_thread::sleep_for(std::chrono::seconds(1));
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        const auto cpuUs = [](const rusage& r) {
            return (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1000000L + r.ru_utime.tv_usec + r.ru_stime.tv_usec;
        };
        EXPECT_EQ(g_commandPort.isOpen, 0);
        // The limit is 300 ms of processor time in one second of waiting. A thread trying without
        // a pause would use close to the full 1000 ms. The blocker ends with this block and frees
        // the port.
        EXPECT_LT(cpuUs(after) - cpuUs(before), 300000) << "the listener spins while the port is taken";
    }
    // Freed: the listener gets it at its next try.
    for (int i = 0; i < 100 && g_commandPort.isOpen == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(g_commandPort.isOpen, 1);
}

TEST_F(Listener, StopsWithinASecondOfTheRequest)
{
    // A steady clock is not moved by changes to the system time, so the difference is the real
    // waiting time.
    const auto asked = std::chrono::steady_clock::now();
    StopCommandListenerThread();
    const auto took = std::chrono::steady_clock::now() - asked;
    EXPECT_TRUE(CommandListenerFinished());
    EXPECT_EQ(g_listenerThread, nullptr);
    EXPECT_EQ(g_commandPort.isOpen, 0);
    EXPECT_LT(took, std::chrono::seconds(1));

    // The port is free again: a new start opens it.
    ASSERT_TRUE(StartCommandListenerThread());
    for (int i = 0; i < 200 && g_commandPort.isOpen == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(g_commandPort.isOpen, 1);
}

// Atomic because the test's thread changes it while the listener thread is looping on it.
std::atomic<bool> g_holdPosts{false};

void HoldingPost(uint16_t, const char*)
{
    while (g_holdPosts.load()) { // bounded by the test, which lets go
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// A listener stuck in a post past the stop's patience is left running; no
// second listener may start on the same port until it has ended, and the
// stop request it was given still holds for it.
TEST_F(Listener, AListenerLeftRunningKeepsANewOneFromStartingUntilItEnds)
{
    // The posters are read by the listener thread: they change only while
    // none runs.
    StopCommandListenerThread();
    // Raised before the listener starts, so that its very first post is sure to hang.
    g_holdPosts = true;
    g_commandPosters = {&HoldingPost, &RecordFullScreen};
    ASSERT_TRUE(StartCommandListenerThread());
    for (int i = 0; i < 200 && g_commandPort.isOpen.load() == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    UdpPeer server;
    ASSERT_TRUE(server.SendTo("127.0.0.1", kCommandPort, Frame(106, "")));
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the thread is in the post now
    StopCommandListenerThread(); // gives up after its 10 s
    // This is how a caller tells a stop that gave up from one that finished, and it must be
    // checked before anything the thread uses is changed.
    EXPECT_FALSE(CommandListenerFinished());
    EXPECT_FALSE(StartCommandListenerThread()) << "a second listener started beside the stuck one";
    g_holdPosts = false;
    // Let go, it sees its own stop request and ends; then a new one starts.
    for (int i = 0; i < 100 && g_commandPort.isOpen.load() != 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(g_commandPort.isOpen.load(), 0) << "the left thread did not end at its stop request";
    // The port closes shortly before the thread itself has ended. This pause covers the gap, since
    // the posters may not change and a new start is refused until then.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    g_commandPosters = {&RecordCommand, &RecordFullScreen};
    ASSERT_TRUE(StartCommandListenerThread());
    for (int i = 0; i < 200 && g_commandPort.isOpen.load() == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(g_commandPort.isOpen.load(), 1);
    ASSERT_TRUE(server.SendTo("127.0.0.1", kCommandPort, Frame(107, "")));
    // Only the new listener's frame is here: HoldingPost records nothing, so the 106 that got
    // stuck leaves no trace.
    EXPECT_EQ(WaitForPosts(1), (std::vector<Posted>{{"command", 107, false, ""}}));
}

} // namespace
