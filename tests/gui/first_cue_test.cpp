// The first seconds of a node: a show server answers the announcement and
// sends its first cue right away, and cues that follow each other within
// milliseconds. Judged from the screen, the status reply and the journal.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

// The frame codec before X11's headers, which define None.
#include "support/frame_bytes.h"
#include "support/udp_peer.h"

#include "player_process_fixture.h"
#include "support/xvfb_environment.h"

namespace {

constexpr const char* kPlayer = "10.77.0.1";

enum class Colour { Red, Green, Blue };

const char* ClipName(Colour colour)
{
    switch (colour) {
    case Colour::Red:
        return "red.y4m";
    case Colour::Green:
        return "green.y4m";
    case Colour::Blue:
        break;
    }
    return "blue.y4m";
}

// Which of the three clips the picture shows, if clearly one of them.
bool Shows(const X11Driver::Picture& p, Colour colour)
{
    if (p.lit < 0.6) {
        return false;
    }
    switch (colour) {
    case Colour::Red:
        return p.red > p.blue + 40 && p.red > p.green + 40;
    case Colour::Green:
        return p.green > p.red + 40 && p.green > p.blue + 40;
    case Colour::Blue:
        break;
    }
    return p.blue > p.red + 40 && p.blue > p.green + 40;
}

// The cue sent after the server's answer: a load (104) or a cue-load and its
// cue-play (109, 110), and how many milliseconds after the answer.
using FirstCue = std::tuple<bool, int>;

class FirstCueAfterStart : public PlayerProcess, public ::testing::WithParamInterface<FirstCue> {
protected:
    FirstCueAfterStart() { m_startLater = true; }
};

TEST_P(FirstCueAfterStart, PlaysWhenSentRightAfterTheServersAnswer)
{
    const auto [asCue, delayMs] = GetParam();
    UdpPeer server("0.0.0.0", kServerAnnouncePort); // hears the player's broadcast
    ASSERT_TRUE(server.Bound());
    m_arguments = {"--unattended"};
    Start();
    std::optional<UdpPeer::Datagram> announcement;
    for (int i = 0; i < 20 && !announcement; ++i) { // a busy machine may take a while to start the player
        announcement = server.Receive(1000);
    }
    ASSERT_TRUE(announcement) << "the player never announced itself\n" << Log();
    ASSERT_TRUE(server.SendTo(announcement->sender.c_str(), kPlayerAnnouncePort, Frame(103, "")));
    X11Driver::Pause(delayMs);
    const std::string movie = Clip("red.y4m");
    if (asCue) {
        ASSERT_TRUE(server.SendTo(kPlayer, kCommandPort, Frame(109, "4,1," + movie)));
        X11Driver::Pause(10);
        ASSERT_TRUE(server.SendTo(kPlayer, kCommandPort, Frame(110, "4")));
    } else {
        ASSERT_TRUE(server.SendTo(kPlayer, kCommandPort, Frame(104, movie)));
    }

    m_frame = m_x.WaitForWindow(kFrameTitle, 10000);
    ASSERT_NE(m_frame, 0u);
    EXPECT_TRUE(LitRed(WaitForPicture(m_frame, &LitRed, 10000))) << "the first cue never reached the screen\n"
                                                                  << Log();
    std::string status;
    for (int waited = 0; waited < 5000; waited += 100) {
        status = StatusJson();
        if (status.find("\"state\":\"playing\"") != std::string::npos) {
            break;
        }
        X11Driver::Pause(100);
    }
    EXPECT_NE(status.find("\"state\":\"playing\""), std::string::npos) << status;
    EXPECT_NE(status.find("\"movie\":\"" + movie + "\""), std::string::npos) << status;
    EXPECT_EQ(Log().find("cannot play"), std::string::npos) << Log();
}

INSTANTIATE_TEST_SUITE_P(LoadOrCue, FirstCueAfterStart,
                         ::testing::Combine(::testing::Values(false, true), ::testing::Values(0, 20, 50, 200)),
                         [](const ::testing::TestParamInfo<FirstCue>& info) {
                             return std::string(std::get<0>(info.param) ? "CueLoadAndPlay" : "Load") + "After" +
                                    std::to_string(std::get<1>(info.param)) + "ms";
                         });

// A load superseded by the next within 10 ms: the second movie ends up on
// screen, the first never comes back once the second was seen (a picture or
// an end of the superseded movie arriving late), and the screen never goes
// black meanwhile. The first may show for a frame or two when its first
// picture was ready before the second load arrived, as a show would expect.
TEST_F(PlayerProcess, ALoadReplacedWithinTenMillisecondsEndsOnTheSecondMovie)
{
    UdpPeer server;
    ASSERT_TRUE(server.Bound());
    Colour onScreen = Colour::Red;
    ASSERT_TRUE(server.SendTo(kPlayer, kCommandPort, Frame(104, Clip(ClipName(onScreen)))));
    ASSERT_TRUE(Shows(WaitForPicture(m_frame, [](const auto& p) { return Shows(p, Colour::Red); }), Colour::Red))
        << Log();
    const Colour colours[] = {Colour::Red, Colour::Green, Colour::Blue};
    for (int round = 0; round < 50; ++round) {
        // The two colours that are not on screen: first the one to be superseded.
        const Colour first = colours[(static_cast<int>(onScreen) + 1 + round % 2) % 3];
        const Colour second = colours[(static_cast<int>(onScreen) + 2 - round % 2) % 3];
        ASSERT_TRUE(server.SendTo(kPlayer, kCommandPort, Frame(104, Clip(ClipName(first)))));
        X11Driver::Pause(round % 10); // 0 to 9 ms apart
        ASSERT_TRUE(server.SendTo(kPlayer, kCommandPort, Frame(104, Clip(ClipName(second)))));
        int secondSeen = 0;
        bool anySecond = false;
        for (int look = 0; look < 400 && secondSeen < 10; ++look) {
            const X11Driver::Picture picture = m_x.Grab(m_frame);
            ASSERT_FALSE(anySecond && Shows(picture, first))
                << "round " << round << ": the superseded movie came back after the second";
            ASSERT_GT(picture.lit, 0.5) << "round " << round << ": the screen went black";
            secondSeen = Shows(picture, second) ? secondSeen + 1 : 0;
            anySecond = anySecond || secondSeen > 0;
            X11Driver::Pause(5);
        }
        ASSERT_EQ(secondSeen, 10) << "round " << round << ": the second movie never stayed on screen\n" << Log();
        onScreen = second;
    }
    EXPECT_EQ(Log().find("cannot play"), std::string::npos) << Log();
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);
    return RUN_ALL_TESTS();
}
