// Snapshots (116/117) against the whole player: black before the first
// movie, the movie's colour after it, the widths asked, and the limit of 50
// replies a second under a flood of status and snapshot queries, while
// commands in the same flood are carried out in order.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

// The frame codec before X11's headers, which define None.
#include "support/frame_bytes.h"
#include "support/udp_peer.h"

#include "net/command_codes.h"
#include "player_process_fixture.h"
#include "support/status_fields.h"
#include "support/xvfb_environment.h"
#include "util/jpeg_within.h"

namespace {

constexpr const char* kPlayer = "10.77.0.1";
using Clock = std::chrono::steady_clock;

struct Colour {
    double r = 0, g = 0, b = 0;
};

Colour Mean(const RgbImage& image)
{
    Colour mean;
    const double pixels = static_cast<double>(image.width) * image.height;
    for (size_t i = 0; i + 2 < image.rgb.size(); i += 3) {
        mean.r += image.rgb[i] / pixels;
        mean.g += image.rgb[i + 1] / pixels;
        mean.b += image.rgb[i + 2] / pixels;
    }
    return mean;
}

class Snapshots : public PlayerProcess {
protected:
    // The node's picture at this width ("" for the default), decoded; checks
    // that the reply is one whole 117 frame.
    RgbImage Snapshot(const std::string& width, int timeoutMs = 1000)
    {
        EXPECT_TRUE(m_peer.SendTo(kPlayer, kCommandPort, Frame(AxoCmd2Player_SnapshotQuery, width)));
        for (const auto start = Clock::now(); Clock::now() - start < std::chrono::milliseconds(timeoutMs);) {
            const auto datagram = m_peer.Receive(100);
            if (!datagram) {
                continue;
            }
            const FrameCheck check = ExamineFrame(datagram->bytes);
            if (check.status != FrameStatus::Ok || check.command != AxoCmd2Server_SnapshotReply) {
                continue;
            }
            EXPECT_LE(datagram->bytes.size(), kMaxFrameSize);
            const std::span<const uint8_t> payload = FramePayload(datagram->bytes, check);
            return DecodeJpeg(std::vector<uint8_t>(payload.begin(), payload.end()));
        }
        return {};
    }

    // Asks until the picture is as wanted (the node makes a new one at most
    // twice a second); the last one.
    RgbImage WaitForSnapshot(bool (*wanted)(const Colour&), int timeoutMs = 5000)
    {
        RgbImage picture;
        for (const auto start = Clock::now(); Clock::now() - start < std::chrono::milliseconds(timeoutMs);) {
            picture = Snapshot("");
            if (picture.Valid() && wanted(Mean(picture))) {
                break;
            }
            X11Driver::Pause(200);
        }
        return picture;
    }

    UdpPeer m_peer;
};

bool MostlyRed(const Colour& c)
{
    return c.r > 150 && c.g < 80 && c.b < 80;
}

TEST_F(Snapshots, BlackBeforeTheFirstMovieThenTheMoviesColourAtEachWidth)
{
    const RgbImage before = Snapshot("");
    ASSERT_TRUE(before.Valid()) << "no snapshot within 1 s\n" << Log();
    EXPECT_EQ(before.width, 160);
    EXPECT_TRUE(AllDark(before)) << "mean red " << Mean(before).r;
    // The view's shape (a window here, wider than high), the same at every width.
    const double shape = static_cast<double>(before.height) / before.width;
    EXPECT_GT(shape, 0.3);
    EXPECT_LT(shape, 1.0);

    ASSERT_TRUE(m_peer.SendTo(kPlayer, kCommandPort, Frame(AxoCmd2Player_LoadPlayFile, Clip("red.y4m"))));
    const RgbImage red = WaitForSnapshot(&MostlyRed);
    const Colour mean = Mean(red);
    EXPECT_TRUE(MostlyRed(mean)) << "mean " << mean.r << "/" << mean.g << "/" << mean.b << "\n" << Log();

    for (const int width : {32, 320}) {
        const RgbImage sized = Snapshot(std::to_string(width));
        ASSERT_TRUE(sized.Valid()) << width;
        EXPECT_EQ(sized.width, width);
        EXPECT_NEAR(sized.height, width * shape, 1.5) << width;
        EXPECT_GT(Mean(sized).r, 120) << width;
    }
}

TEST_F(Snapshots, FiftyRepliesASecondUnderAFloodAndTheCommandsInItInOrder)
{
    ASSERT_TRUE(m_peer.SendTo(kPlayer, kCommandPort, Frame(AxoCmd2Player_ShowLoadWithTime, "7,1," + Clip("red.y4m"))));
    X11Driver::Pause(1500);
    // Two seconds of queries, one every 2 ms (1000 in all), half status and
    // half snapshot; the 110 for the red cue after a quarter, a 104 of blue
    // after half: red goes on screen, then blue (in the other order the 104
    // would have replaced the cue and red would never show).
    int sent = 0;
    int replies = 0;
    int pictures = 0;
    const auto start = Clock::now();
    for (int i = 0; i < 1000; ++i) {
        if (i == 250) {
            m_peer.SendTo(kPlayer, kCommandPort, Frame(AxoCmd2Player_ShowPlayWithTime, "7"));
        }
        if (i == 500) {
            m_peer.SendTo(kPlayer, kCommandPort, Frame(AxoCmd2Player_LoadPlayFile, Clip("blue.y4m")));
        }
        const uint16_t code = i % 2 == 0 ? AxoCmd2Player_StatusQuery : AxoCmd2Player_SnapshotQuery;
        sent += m_peer.SendTo(kPlayer, kCommandPort, Frame(code, "")) ? 1 : 0;
        while (const auto datagram = m_peer.Receive(0)) {
            const FrameCheck check = ExamineFrame(datagram->bytes);
            replies += check.status == FrameStatus::Ok ? 1 : 0;
            pictures += check.command == AxoCmd2Server_SnapshotReply ? 1 : 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    while (const auto datagram = m_peer.Receive(600)) {
        const FrameCheck check = ExamineFrame(datagram->bytes);
        replies += check.status == FrameStatus::Ok ? 1 : 0;
        pictures += check.command == AxoCmd2Server_SnapshotReply ? 1 : 0;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_EQ(sent, 1000);
    // The limit counts whole seconds of the node's clock: a flood of S
    // seconds spans at most S + 1 of them.
    EXPECT_LE(replies, 50 * (static_cast<int>(seconds) + 1)) << "in " << seconds << " s";
    EXPECT_GE(replies, 50) << "the limit took more than it should";
    EXPECT_GT(pictures, 0);
    X11Driver::Pause(1100); // the second the flood filled is over: the status query is answered
    const std::string status = StatusJson();
    EXPECT_NE(status.find("\"movie\":\"" + Clip("blue.y4m") + "\""), std::string::npos) << status;
    const std::string log = Log();
    EXPECT_TRUE(LitBlue(WaitForPicture(m_frame, &LitBlue, 3000))) << log;
    const size_t red = log.find("movie on screen: " + Clip("red.y4m"));
    const size_t blue = log.find("movie on screen: " + Clip("blue.y4m"));
    ASSERT_NE(red, std::string::npos) << log;
    ASSERT_NE(blue, std::string::npos) << log;
    EXPECT_LT(red, blue) << log;
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);
    return RUN_ALL_TESTS();
}
