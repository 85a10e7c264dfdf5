/*
 * Checks how a movie's start is judged by its first picture, in three steps that build on each
 * other. FirstPictureCheck compares a start's value with the one agreed so far, PictureSignature
 * turns a frame into a comparable value, and HeldBackForItsTime judges a shown frame by its times.
 * The last needs a frame that went through a FrameRing, where those times are recorded.
 */
#include "view/first_picture_check.h"

#include "view/frame_ring.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace {

using Verdict = FirstPictureCheck::Verdict;

// Starts of one movie, by the first picture each showed (0 the movie's
// first, 1 its second), and what the check says of each.
TEST(FirstPictureCheck, AStartThatDiffersFromTheAgreedFirstPictureIsSuspect)
{
    struct Case {
        const char* what;
        std::vector<uint64_t> starts;
        std::vector<Verdict> verdicts;
    };
    const Case cases[] = {
        {"every start alike", {0, 0, 0}, {Verdict::Agrees, Verdict::Agrees, Verdict::Agrees}},
        {"one start skipped the first picture", {0, 1, 0, 0}, {Verdict::Agrees, Verdict::Differs, Verdict::Agrees, Verdict::Agrees}},
        {"the skipped start is retried and the retry shows the first", {0, 1, 0}, {Verdict::Agrees, Verdict::Differs, Verdict::Agrees}},
        {"the first start was the odd one: the next two agree and win",
         {1, 0, 0, 0, 1},
         {Verdict::Agrees, Verdict::Differs, Verdict::Agrees, Verdict::Agrees, Verdict::Differs}},
        {"two different odd starts do not overturn what was agreed",
         {0, 1, 2, 0},
         {Verdict::Agrees, Verdict::Differs, Verdict::Differs, Verdict::Agrees}},
    };
    for (const Case& c : cases) {
        // The check remembers between calls, so each case needs a new one.
        FirstPictureCheck check;
        for (size_t i = 0; i < c.starts.size(); ++i) {
            EXPECT_EQ(check.Check(c.starts[i]), c.verdicts[i]) << c.what << ", start " << i;
        }
    }
}

TEST(FirstPictureCheck, AnotherMovieStartsWithNothingAgreed)
{
    FirstPictureCheck check;
    check.Check(5);
    check.Reset();
    // Without the reset this 6 would be measured against 5 and differ.
    EXPECT_EQ(check.Check(6), Verdict::Agrees);
    EXPECT_EQ(check.Check(6), Verdict::Agrees);
}

VideoFrame Picture(unsigned width, unsigned height, uint8_t shade)
{
    VideoFrame frame(width, height, 1, 1);
    // Fills whole lines, padding included, so equal sizes and shades give equal bytes.
    std::memset(frame.pixels, shade, static_cast<size_t>(frame.pitch) * frame.lines);
    return frame;
}

TEST(PictureSignature, AlikePicturesMatchAndADifferenceOrAnotherSizeDoesNot)
{
    VideoFrame a = Picture(64, 36, 10);
    const VideoFrame b = Picture(64, 36, 10);
    EXPECT_EQ(PictureSignature(a), PictureSignature(b));
    EXPECT_NE(PictureSignature(a), PictureSignature(Picture(64, 36, 11)));
    // Both frames have the same number of pixels and one shade, so the size itself has to count.
    EXPECT_NE(PictureSignature(a), PictureSignature(Picture(36, 64, 10)));
    a.pixels[static_cast<size_t>(a.pitch) * 8 + 40] ^= 1; // one byte of a line it reads
    EXPECT_NE(PictureSignature(a), PictureSignature(b));
}

// A start's first picture through the deck's buffers: libVLC takes a
// buffer, renders into it and displays it `after` later. Shown at once it is
// the movie's first; held back for its time, the first was dropped.
TEST(HeldBackForItsTime, AFirstPictureShownWellAfterItWasRenderedWasTheSecond)
{
    using std::chrono::microseconds;
    struct Case {
        const char* what;
        microseconds after;
        bool heldBack;
    };
    const Case cases[] = {
        {"shown as it was rendered (an idle machine)", microseconds(200), false},
        {"a busy machine's delay before the display", microseconds(5'000), false},
        {"held back a little (the output woke late)", microseconds(8'000), true},
        {"the second picture waited for its time at 25 fps", microseconds(44'000), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FrameRing ring;
        ring.Configure(64, 36, 1, 1);
        const auto taken = std::chrono::steady_clock::now();
        // Time is passed in and not waited for, which keeps the result independent of the
        // machine's load. The table places the limit between 5 and 8 ms.
        VideoFrame* frame = ring.Lock(taken);
        ring.Look(frame, taken + c.after, false);
        ring.Wait(frame, taken + c.after, 0, true);
        ring.Unlock(frame);
        // A picture must be presented before Shown() has a frame to dereference.
        ASSERT_TRUE(ring.Present());
        EXPECT_EQ(HeldBackForItsTime(*ring.Shown()), c.heldBack);
    }
}

} // namespace
