// Loops (114) and follow-on cues (115) against the whole player, and a node
// that plays on its own from the command line (--loop, --play). Judged
// from the screen and the status reply.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

// The frame codec before X11's headers, which define None.
#include "support/frame_bytes.h"
#include "support/udp_peer.h"

#include "player_process_fixture.h"
#include "support/status_fields.h"
#include "support/xvfb_environment.h"

namespace {

// Drives a separate player process with numbered UDP commands and judges it by its status reply,
// its log and grabs of the screen. A typical test switches looping on with 114, loads a film with
// 104 and waits for a pass count before it acts, so that the action meets a film known to be
// looping. It then lets several passes go by and compares the count with an earlier one, leaving a
// pass spare for timing. The clip's colour tells which film is on screen: red for the first, blue
// for one that takes over. Fixtures that start the player later leave its options to the test.
constexpr const char* kPlayer = "10.77.0.1";
using Clock = std::chrono::steady_clock;

// Counts on the steady clock, so a change of the PC's time cannot stretch or cut a wait; the cast
// drops any part of a millisecond.
int64_t MsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

class Loops : public PlayerProcess {
protected:
    // ASSERT_TRUE needs a function that returns void, and a failure leaves only this helper: the
    // test body goes on to its next step.
    void Send(uint16_t code, const std::string& payload = "")
    {
        ASSERT_TRUE(m_server.SendTo(kPlayer, kCommandPort, Frame(code, payload)));
    }

    // The status reply once it holds text, within the time; the last reply.
    std::string WaitForStatus(const std::string& text, int timeoutMs = 5000)
    {
        // Declared outside the loop so that the last reply is still there to print when the time
        // runs out.
        std::string status;
        // A timeout is no failure here, which is why callers search the returned reply again. The
        // match is on plain text, so quotes and spacing must be exact, and "loops":1 is found in
        // "loops":12 as well.
        for (const auto start = Clock::now(); MsSince(start) < timeoutMs; X11Driver::Pause(50)) {
            status = StatusJson();
            if (status.find(text) != std::string::npos) {
                break;
            }
        }
        return status;
    }

    // One grab with no waiting, for checks of what is on screen at this moment; WaitForPicture is
    // for a picture still to come.
    X11Driver::Picture Look() { return m_x.Grab(m_frame); }

    UdpPeer m_server;
};

TEST_F(Loops, AOneSecondClipLoopsWithoutABlackPicture)
{
    // Looping goes on before the load, because a one-second clip leaves little time to switch it
    // on before the first pass ends.
    Send(114, "1");
    Send(104, Clip("one_second_red.y4m"));
    ASSERT_TRUE(LitRed(WaitForPicture(m_frame, &LitRed, 5000))) << Log();
    int samples = 0;
    int dark = 0;
    // A grab about every 10 ms for 5 s takes in some five joins, so even a short gap between
    // passes has many chances to be caught.
    for (const auto start = Clock::now(); MsSince(start) < 5000; X11Driver::Pause(10)) {
        const X11Driver::Picture picture = Look();
        ++samples;
        // A picture less than half lit counts as dark. Dark grabs are counted rather than asserted
        // one by one, so that the failure message can give their share.
        dark += picture.lit < 0.5 ? 1 : 0;
    }
    EXPECT_EQ(dark, 0) << "of " << samples << " samples of the screen";
    const std::string status = StatusJson();
    EXPECT_NE(status.find("\"state\":\"playing\""), std::string::npos) << status;
    EXPECT_NE(status.find("\"loop\":true"), std::string::npos) << status;
    // Five seconds of one-second passes make about five joins; asking for four allows for a late
    // start or a slow reply.
    EXPECT_GE(StatusCounter(status, "loops"), 4) << status;
    EXPECT_EQ(Log().find("movie ended"), std::string::npos) << "a pass ended instead of joining\n" << Log();
}

// A node started without a sound device.
class LoopsWithoutSound : public Loops {
protected:
    // GoogleTest runs the constructor before SetUp, so the flag is already set there; the test
    // then starts the player itself with its own options.
    LoopsWithoutSound() { m_startLater = true; }
};

// A control room watches the state: a looping film is "playing" at every
// moment. Caught in about half the runs of this test: libVLC ends a pass's input a
// little before its join, and the status said "ended" then: on a node
// without sound, 5 of 150 replies.
TEST_F(LoopsWithoutSound, ALoopingFilmIsPlayingInTheStatusAtEveryMoment)
{
    StartWithoutASoundDevice({"--unattended", "--loop", "--play", Clip("tone_loop.mkv")}); // 2 s, a picture and sound
    ASSERT_NE(WaitForStatus("\"loops\":1").find("\"loops\":1"), std::string::npos);
    int answered = 0;
    std::string other;
    for (const auto start = Clock::now(); MsSince(start) < 10500;) {
        const std::string status = StatusJson();
        if (status.empty()) {
            continue; // beyond the node's replies a second: dropped, as designed
        }
        ++answered;
        if (status.find("\"state\":\"playing\"") == std::string::npos && other.empty()) {
            other = status;
        }
    }
    EXPECT_GT(answered, 100);
    EXPECT_EQ(other, "") << "of " << answered << " replies";
    // A second of its own: the asking above may have used up this one's replies.
    X11Driver::Pause(1100);
    EXPECT_GE(StatusCounter(StatusJson(), "loops"), 6) << "the film stopped looping"; // 11.6 s of 2 s passes
}

// A show server that sends its loop and film the instant the node listens:
// the start-up's announcement then holds the GUI thread for 2 to 3 s. The
// film ran on behind it unseen and ended, its next pass never prepared.
class LoopsFromTheFirstInstant : public Loops {
protected:
    LoopsFromTheFirstInstant() { m_startLater = true; }
};

TEST_F(LoopsFromTheFirstInstant, ALoopSentTheInstantTheNodeListensLoops)
{
    m_arguments = {"--unattended"};
    Start();
    for (const auto start = Clock::now();
         MsSince(start) < 10000 && Log().find("listening for commands") == std::string::npos;) {
        X11Driver::Pause(2);
    }
    Send(114, "1");
    Send(104, Clip("tone_loop.mkv")); // 2 s, shorter than the start-up's announcement window
    const std::string looping = WaitForStatus("\"loops\":2", 12000);
    EXPECT_NE(looping.find("\"loops\":2"), std::string::npos) << looping << "\n" << Log();
    EXPECT_EQ(Log().find("movie ended"), std::string::npos) << Log();
}

TEST_F(Loops, LoopOffEndsTheMovieAfterThePassThatPlays)
{
    Send(114, "1");
    Send(104, Clip("one_second_red.y4m"));
    // Waits for the second join, so that the loop is known to repeat before it is switched off.
    ASSERT_NE(WaitForStatus("\"loops\":2").find("\"loops\":2"), std::string::npos);
    Send(114, "0");
    // At most the rest of a one-second pass is left to play, so 3 s is ample.
    const std::string ended = WaitForStatus("\"state\":\"ended\"", 3000);
    EXPECT_NE(ended.find("\"state\":\"ended\""), std::string::npos) << ended;
    EXPECT_NE(ended.find("\"loop\":false"), std::string::npos) << ended;
    const long loops = StatusCounter(ended, "loops");
    // The count was 2 when seen, but a poll can see it late and one more join may come before the
    // 114 takes effect, which makes 3. A fourth would mean the command was ignored.
    EXPECT_LE(loops, 3) << "it went on looping";
    // Longer than a pass: a loop still alive would raise the count before the next reply.
    X11Driver::Pause(1500);
    EXPECT_EQ(StatusCounter(StatusJson(), "loops"), loops);
    EXPECT_TRUE(LitRed(Look())) << "the last picture is gone";
}

TEST_F(Loops, ALoadDuringALoopReplacesItAndTheLoopHoldsForIt)
{
    Send(114, "1");
    Send(104, Clip("one_second_red.y4m"));
    // Makes sure the old film is truly looping; otherwise its failure to come back would show
    // nothing.
    ASSERT_NE(WaitForStatus("\"loops\":1").find("\"loops\":1"), std::string::npos);
    Send(104, Clip("blue.y4m"));
    ASSERT_TRUE(LitBlue(WaitForPicture(m_frame, &LitBlue, 5000)));
    X11Driver::Pause(2500); // longer than a pass of the old movie
    EXPECT_TRUE(LitBlue(Look())) << "the old loop came back";
    const std::string status = StatusJson();
    EXPECT_NE(status.find("\"movie\":\"" + Clip("blue.y4m") + "\""), std::string::npos) << status;
    // The count belongs to the film on air, so the joins of the red clip must not be carried over.
    // The blue clip has to outlast the waits above for this to be 0.
    EXPECT_EQ(StatusCounter(status, "loops"), 0) << status;
    EXPECT_NE(status.find("\"loop\":true"), std::string::npos) << status;
}

TEST_F(Loops, AFollowOnCueComesOnAtTheEndOfTheMovieNotBefore)
{
    Send(104, Clip("short_red.y4m")); // two seconds
    ASSERT_TRUE(LitRed(WaitForPicture(m_frame, &LitRed, 5000)));
    // Taken when red is first seen, a little after the true start, so the film's end comes
    // somewhat under 2000 ms on this clock.
    const auto started = Clock::now();
    Send(115, "4,1," + Clip("blue.y4m"));
    ASSERT_NE(WaitForStatus("\"follow\":true", 1000).find("\"follow\":true"), std::string::npos);
    // Stops 700 ms short of the film's nominal length, so that a late first sighting or a slow
    // grab does not run into the proper change to blue.
    while (MsSince(started) < 1300) {
        ASSERT_FALSE(LitBlue(Look())) << "the follow-on cue came on " << MsSince(started) << " ms into a 2 s movie";
        X11Driver::Pause(20);
    }
    EXPECT_TRUE(LitBlue(WaitForPicture(m_frame, &LitBlue, 2000))) << "it never came on";
    // "follow" goes back to false once the cue has come on; that reply is the one to check for the
    // new film.
    const std::string status = WaitForStatus("\"follow\":false");
    EXPECT_NE(status.find("\"movie\":\"" + Clip("blue.y4m") + "\""), std::string::npos) << status;
    EXPECT_NE(status.find("\"state\":\"playing\""), std::string::npos) << status;
    EXPECT_EQ(Log().find("movie ended"), std::string::npos) << "the movie ended instead of joining\n" << Log();
}

TEST_F(Loops, AFollowOnCueStartsAtOnceOnItsCuePlayOrWithNothingOnAir)
{
    // Nothing on air: it starts as soon as it is ready.
    Send(115, "4,1," + Clip("blue.y4m"));
    ASSERT_TRUE(LitBlue(WaitForPicture(m_frame, &LitBlue, 5000))) << Log();
    // A 20 s movie, a follow-on cue, and its 110: on at once.
    Send(104, Clip("red.y4m"));
    // Blue is still on air from the first half, so red must be seen before the next 115, or the
    // cue would have the wrong film to follow.
    ASSERT_TRUE(LitRed(WaitForPicture(m_frame, &LitRed, 5000)));
    Send(115, "6,1," + Clip("blue.y4m"));
    // "follow" is true from the 115 on; "cue_ready" once its first picture waits.
    const std::string waiting = WaitForStatus("\"cue_ready\":true");
    ASSERT_NE(waiting.find("\"cue_ready\":true"), std::string::npos) << waiting;
    ASSERT_NE(waiting.find("\"follow\":true"), std::string::npos) << waiting;
    const auto sent = Clock::now();
    // The 110 names its cue by the number that opened the 115, here 6.
    Send(110, "6");
    EXPECT_TRUE(LitBlue(WaitForPicture(m_frame, &LitBlue, 2000)));
    // The red film has many seconds left, so a change within one second can only come from the 110
    // and not from the film's end.
    EXPECT_LT(MsSince(sent), 1000);
}

TEST_F(Loops, AMovieThatCannotStartAgainStopsOnItsLastPictureAsABadMovie)
{
    // The test deletes its film, so it works on a copy in its own folder and leaves the shared
    // clip for the other tests.
    const std::filesystem::path copy = m_dir.Path() / "gone.y4m";
    std::filesystem::copy_file(Clip("one_second_red.y4m"), copy);
    Send(114, "1");
    Send(104, copy.string());
    // One join with the file still in place shows that the film can loop, and that the later
    // failure comes from the removal.
    ASSERT_NE(WaitForStatus("\"loops\":1").find("\"loops\":1"), std::string::npos);
    std::filesystem::remove(copy); // the pass that plays has the file open; the next cannot
    const std::string status = WaitForStatus("\"state\":\"ended\"", 4000);
    EXPECT_NE(status.find("\"state\":\"ended\""), std::string::npos) << status;
    // A film that cannot be opened again for its next pass is told like a bad cue: by this flag
    // and by a log line with its path.
    EXPECT_NE(status.find("\"cue_failed\":true"), std::string::npos) << status;
    EXPECT_NE(Log().find("cannot play " + copy.string()), std::string::npos) << Log();
    EXPECT_TRUE(LitRed(Look())) << "the last picture is gone";
}

TEST_F(Loops, ACueThatCannotPlayDoesNotEndTheLoop)
{
    Send(114, "1");
    Send(104, Clip("one_second_red.y4m"));
    ASSERT_NE(WaitForStatus("\"loops\":1").find("\"loops\":1"), std::string::npos);
    // A cue (109) and a follow-on cue (115) of files that are not there:
    // each is told, and the loop goes on through both.
    for (const char* code : {"109", "115"}) {
        // The code is part of the file name, as in missing_109.mp4, so the log search below cannot
        // be satisfied by the other round's message.
        const std::string missing = (m_dir.Path() / (std::string("missing_") + code + ".mp4")).string();
        Send(static_cast<uint16_t>(std::stoi(code)), "8,1," + missing);
        const long before = StatusCounter(StatusJson(), "loops");
        // Room for about three one-second passes, of which two are asked for below.
        X11Driver::Pause(3200);
        const std::string status = StatusJson();
        EXPECT_NE(Log().find("cannot play " + missing), std::string::npos) << code << "\n" << Log();
        EXPECT_NE(status.find("\"state\":\"playing\""), std::string::npos) << code << ": " << status;
        EXPECT_GE(StatusCounter(status, "loops"), before + 2) << code << ": " << status;
        EXPECT_TRUE(LitRed(Look())) << code;
    }
    EXPECT_EQ(Log().find("movie ended"), std::string::npos) << Log();
}

// What a show does to a looping node: each leaves the loop looping.
TEST_F(Loops, AMuteHoldsOverEveryJoinUntilItIsTakenBack)
{
    Send(114, "1");
    Send(104, Clip("one_second_red.y4m"));
    ASSERT_NE(WaitForStatus("\"loops\":1").find("\"loops\":1"), std::string::npos);
    Send(105, "1");
    // The count is read from the very reply that reports the mute, so joins made before it are not
    // counted as muted ones.
    const long before = StatusCounter(WaitForStatus("\"muted\":true"), "loops");
    X11Driver::Pause(3500); // three joins
    const std::string muted = StatusJson();
    EXPECT_NE(muted.find("\"muted\":true"), std::string::npos) << "the sound came back at a join: " << muted;
    EXPECT_GE(StatusCounter(muted, "loops"), before + 2) << muted;
    Send(105, "0");
    // Long enough for a join to pass, so the sound must also stay on across it and not just return
    // for the current pass.
    X11Driver::Pause(1500);
    const std::string heard = StatusJson();
    EXPECT_NE(heard.find("\"muted\":false"), std::string::npos) << heard;
}

TEST_F(Loops, ACueLoadedForLaterWaitsReadyWhileTheFilmLoopsOn)
{
    Send(114, "1");
    Send(104, Clip("one_second_red.y4m"));
    ASSERT_NE(WaitForStatus("\"loops\":1").find("\"loops\":1"), std::string::npos);
    Send(109, "42,1," + Clip("blue.y4m"));
    const std::string ready = WaitForStatus("\"cue_ready\":true");
    ASSERT_NE(ready.find("\"cue_ready\":true"), std::string::npos) << ready;
    const long before = StatusCounter(ready, "loops");
    // Watches the screen across about three joins, the moments at which a waiting cue could
    // wrongly be taken for the next pass.
    for (const auto start = Clock::now(); MsSince(start) < 3200; X11Driver::Pause(20)) {
        ASSERT_TRUE(LitRed(Look())) << "the screen left the film " << MsSince(start) << " ms after the cue was ready";
    }
    const std::string waiting = StatusJson();
    EXPECT_NE(waiting.find("\"state\":\"playing\""), std::string::npos) << waiting;
    EXPECT_NE(waiting.find("\"cue_ready\":true"), std::string::npos) << waiting;
    EXPECT_GE(StatusCounter(waiting, "loops"), before + 2) << "the film stopped looping: " << waiting;
    // Read before the command goes out, so the time measured includes its way to the player.
    const auto sent = Clock::now();
    Send(110, "42");
    EXPECT_TRUE(LitBlue(WaitForPicture(m_frame, &LitBlue, 2000)));
    EXPECT_LT(MsSince(sent), 1000);
    EXPECT_EQ(Log().find("movie ended"), std::string::npos) << Log();
}

TEST_F(Loops, ADelayedStartLongerThanThePassLoopsOnUntilItFires)
{
    Send(114, "1");
    Send(104, Clip("one_second_red.y4m"));
    ASSERT_NE(WaitForStatus("\"loops\":1").find("\"loops\":1"), std::string::npos);
    const auto sent = Clock::now();
    // The first field is the delay in milliseconds, several times the length of the pass on air.
    Send(111, "4000,1," + Clip("blue.y4m"));
    const long before = StatusCounter(StatusJson(), "loops");
    // Ends 400 ms before the start is due, so a slow last grab does not meet the blue film and
    // fail the test.
    while (MsSince(sent) < 3600) {
        ASSERT_TRUE(LitRed(Look())) << "the film left the screen " << MsSince(sent) << " ms into a 4 s delay";
        X11Driver::Pause(20);
    }
    const std::string looping = StatusJson();
    EXPECT_NE(looping.find("\"state\":\"playing\""), std::string::npos) << looping;
    EXPECT_GE(StatusCounter(looping, "loops"), before + 2) << looping;
    EXPECT_TRUE(LitBlue(WaitForPicture(m_frame, &LitBlue, 2000))) << "the delayed start never came";
    // Blue must not come early either; 100 ms are allowed below the 4000 asked for.
    EXPECT_GE(MsSince(sent), 3900);
}

TEST_F(Loops, StopThenPlayFromTheShowLoopsAgain)
{
    Send(114, "1");
    Send(104, Clip("one_second_red.y4m"));
    ASSERT_NE(WaitForStatus("\"loops\":1").find("\"loops\":1"), std::string::npos);
    Send(107);
    // This reply is kept for its count, so that only joins made after the stop are credited to the
    // second play.
    const std::string stopped = WaitForStatus("\"state\":\"stopped\"");
    ASSERT_NE(stopped.find("\"state\":\"stopped\""), std::string::npos) << stopped;
    Send(106);
    // A single pass would be over after one second, so by now a film that had lost its loop would
    // no longer be "playing".
    X11Driver::Pause(3500);
    const std::string status = StatusJson();
    EXPECT_NE(status.find("\"state\":\"playing\""), std::string::npos) << "it played once and ended: " << status;
    EXPECT_GE(StatusCounter(status, "loops"), StatusCounter(stopped, "loops") + 2) << status;
    EXPECT_TRUE(LitRed(Look()));
}

TEST_F(Loops, LoopOffAndOnWithinOnePassKeepsLooping)
{
    Send(114, "1");
    // The two-second clip is used so that both commands fit easily into the pass that has just
    // begun.
    Send(104, Clip("short_red.y4m"));
    ASSERT_NE(WaitForStatus("\"loops\":1").find("\"loops\":1"), std::string::npos);
    Send(114, "0");
    Send(114, "1");
    X11Driver::Pause(4500);
    const std::string status = StatusJson();
    EXPECT_NE(status.find("\"state\":\"playing\""), std::string::npos) << status;
    // From 1 at the start, joins after about 2 s and 4 s bring the count to 3 within the 4.5 s
    // pause.
    EXPECT_GE(StatusCounter(status, "loops"), 3) << status;
    EXPECT_EQ(Log().find("movie ended"), std::string::npos) << Log();
}

TEST_F(Loops, AFollowOnCueThatFailsAfterThePassEndedGivesWayToTheLoop)
{
    // Neither picture nor sound: it fails only at the 5 s limit, long after
    // the 1 s pass it was to follow has ended.
    const std::filesystem::path text = m_dir.Path() / "notes.mp4";
    {
        std::FILE* file = std::fopen(text.c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fputs("not a movie\n", file);
        // Closing writes the text out, so the player finds a complete file when the cue is sent.
        std::fclose(file);
    }
    Send(114, "1");
    Send(104, Clip("one_second_red.y4m"));
    ASSERT_NE(WaitForStatus("\"loops\":1").find("\"loops\":1"), std::string::npos);
    Send(115, "7,1," + text.string());
    // The limit must exceed the 5 s the player itself takes to give the cue up.
    const std::string failed = WaitForStatus("\"cue_failed\":true", 8000);
    ASSERT_NE(failed.find("\"cue_failed\":true"), std::string::npos) << failed;
    const long loops = StatusCounter(failed, "loops");
    X11Driver::Pause(2500);
    const std::string status = StatusJson();
    EXPECT_NE(status.find("\"state\":\"playing\""), std::string::npos) << status;
    EXPECT_GE(StatusCounter(status, "loops"), loops + 2) << "the loop did not go on: " << status;
    // The failure stays readable while the loop goes on, so a control room that asks late still
    // learns of it.
    EXPECT_NE(status.find("\"cue_failed\":true"), std::string::npos) << status;
    EXPECT_NE(Log().find("cannot play " + text.string()), std::string::npos) << Log();
}

// The player started with options of the test's: the fixture waits for its
// window and its announcement as for any other.
class StandaloneNode : public PlayerProcess {
protected:
    // Set before SetUp runs, so that the options given to StartWith are those of the player's one
    // start.
    StandaloneNode() { m_startLater = true; }
};

TEST_F(StandaloneNode, PlayAndLoopFromTheCommandLine)
{
    StartWith({"--unattended", "--loop", "--play", Clip("one_second_red.y4m")});
    ASSERT_TRUE(LitRed(WaitForPicture(m_frame, &LitRed, 8000))) << Log();
    X11Driver::Pause(2500);
    const std::string status = StatusJson();
    EXPECT_NE(status.find("\"state\":\"playing\""), std::string::npos) << status;
    // Two joins fall within the 2.5 s after red was first seen, at about 1 s and 2 s.
    EXPECT_GE(StatusCounter(status, "loops"), 2) << status;
}

TEST_F(StandaloneNode, ABadPlayPathIsToldAndTheNodeStillTakesCommands)
{
    StartWith({"--unattended", "--play", "/no/such/film.mp4"});
    // The end of the message is the system's own wording for a missing file, so the check relies
    // on English messages.
    EXPECT_NE(Log().find("--play /no/such/film.mp4: No such file or directory"), std::string::npos) << Log();
    // This fixture does not derive from Loops and so has no sending peer of its own.
    UdpPeer server;
    ASSERT_TRUE(server.SendTo(kPlayer, kCommandPort, Frame(104, Clip("red.y4m"))));
    EXPECT_TRUE(LitRed(WaitForPicture(m_frame, &LitRed, 5000))) << Log();
}

} // namespace

// GoogleTest takes ownership of the environment object, so nothing here deletes it; it must be
// added before the tests run.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);
    // The environment is set up before the first test and taken down after the last; the value
    // returned tells the caller whether a test failed.
    return RUN_ALL_TESTS();
}
