#include "view/movie_pictures.h"

#include "view/frame_ring.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace {

using std::chrono::milliseconds;
using Verdict = MoviePictures::Verdict;

// The rules alone, display by display.
struct Step {
    bool sameAsLast;
    int sinceMs;
    Verdict verdict;
    bool dropKept = false;
};
struct RulesCase {
    const char* what;
    bool hold;                 // a held pre-roll, released after `releaseAfter` steps
    size_t releaseAfter;
    std::vector<Step> steps;
    uint64_t counted;
};

TEST(MoviePictures, JudgesEveryDisplayByTheRules)
{
    const RulesCase cases[] = {
        {"on air every display is a picture, alike or not", false, 0,
         {{false, 40, Verdict::Show}, {true, 40, Verdict::Show}, {true, 80, Verdict::Show}}, 3},
        {"a held pre-roll: first shown, next kept, redisplays dropped", true, 99,
         {{false, 40, Verdict::Show}, {false, 40, Verdict::Keep}, {true, 75, Verdict::Redisplay},
          {true, 70, Verdict::Redisplay}}, 2},
        {"a still film's next picture a frame period later counts, once paused it does not", true, 99,
         {{false, 40, Verdict::Show}, {true, 40, Verdict::AlreadyOnScreen}, {true, 75, Verdict::Redisplay},
          {true, 20, Verdict::Redisplay}}, 2},
        {"after a release with pictures kept: the resume's redisplay is none, libVLC's own next drops the kept", true, 2,
         {{false, 40, Verdict::Show}, {false, 40, Verdict::Keep}, {true, 60, Verdict::Redisplay},
          {false, 40, Verdict::Show, true}, {true, 40, Verdict::Show}}, 4},
        {"after a release with nothing kept (a still film) alike pictures count", true, 2,
         {{false, 40, Verdict::Show}, {true, 40, Verdict::AlreadyOnScreen}, {true, 40, Verdict::Show}}, 3},
    };
    for (const RulesCase& c : cases) {
        MoviePictures pictures;
        pictures.HoldFirstPicture(c.hold);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            if (c.hold && i == c.releaseAfter) {
                pictures.HoldFirstPicture(false);
            }
            const Step& step = c.steps[i];
            const auto judged = pictures.Judge({true, step.sameAsLast, milliseconds(step.sinceMs)});
            EXPECT_EQ(judged.verdict, step.verdict) << c.what << ", display " << i;
            EXPECT_EQ(judged.dropKept, step.dropKept) << c.what << ", display " << i;
        }
        EXPECT_EQ(pictures.NewPictureCount(), c.counted) << c.what;
    }
}

TEST(MoviePictures, ADisplayOutsideTheBuffersCountsButIsNotShown)
{
    MoviePictures pictures;
    EXPECT_EQ(pictures.Judge({false, false, milliseconds(40)}).verdict, Verdict::AlreadyOnScreen);
    EXPECT_EQ(pictures.NewPictureCount(), 1u);
}

// The ring as a deck drives it: each display judged, then carried out on
// the buffers.
struct Deck {
    Deck() { ring.Configure(8, 8, 1, 1); }
    FrameRing ring;
    MoviePictures pictures;
    void HoldFirstPicture(bool hold) { ::HoldFirstPicture(ring, pictures, hold); }
};

VideoFrame* Decode(Deck& deck, uint8_t shade, bool* wake = nullptr,
                   std::chrono::steady_clock::time_point at = std::chrono::steady_clock::now())
{
    VideoFrame* frame = deck.ring.Lock();
    std::memset(frame->pixels, shade, static_cast<size_t>(frame->pitch) * frame->height);
    const bool woken = TakeDisplay(deck.ring, deck.pictures, frame, at, 0);
    if (wake != nullptr) {
        *wake = woken;
    }
    deck.ring.Unlock(frame);
    return frame;
}

} // namespace

TEST(MoviePictures, HoldKeepsTheFirstPictureUntilReleased)
{
    Deck deck;
    deck.HoldFirstPicture(true);
    bool wake = false;
    Decode(deck, 1, &wake);
    EXPECT_TRUE(wake);
    Decode(deck, 2, &wake);
    Decode(deck, 3, &wake);
    EXPECT_FALSE(wake);
    ASSERT_TRUE(deck.ring.Present());
    EXPECT_EQ(deck.ring.Shown()->pixels[0], 1) << "a held pre-roll shows its first picture";
    Decode(deck, 4, &wake);
    EXPECT_FALSE(deck.ring.Present()) << "still held";
    deck.HoldFirstPicture(false);
    Decode(deck, 5, &wake);
    EXPECT_TRUE(wake);
    ASSERT_TRUE(deck.ring.Present());
    EXPECT_EQ(deck.ring.Shown()->pixels[0], 5);
}


// A pre-roll paused on its first picture: libVLC may display one or two more
// before the pause bites, then displays the last one again every 80 ms or
// so. The ones behind the first are kept for their turn after the release;
// the redisplays are neither kept nor counted as the movie's pictures.
TEST(MoviePictures, PreRollKeepsThePicturesBehindItsFirstAndLeavesOutRedisplays)
{
    Deck deck;
    auto at = std::chrono::steady_clock::now();
    Decode(deck, 9, nullptr, at); // the movie before
    deck.ring.Present();
    deck.HoldFirstPicture(true);
    const uint64_t before = deck.pictures.NewPictureCount();
    Decode(deck, 9, nullptr, at += milliseconds(40)); // the next start's first, like the last one shown: still its own
    Decode(deck, 2, nullptr, at += milliseconds(40));
    Decode(deck, 2, nullptr, at += milliseconds(70)); // redisplays of the paused output
    Decode(deck, 2, nullptr, at += milliseconds(70));
    EXPECT_EQ(deck.pictures.NewPictureCount() - before, 2u);
    EXPECT_EQ(deck.ring.HeldCount(), 1u);
    ASSERT_TRUE(deck.ring.Present());
    EXPECT_EQ(deck.ring.Shown()->pixels[0], 9);

    deck.HoldFirstPicture(false);
    bool wake = true;
    Decode(deck, 2, &wake, at += milliseconds(5)); // redisplayed once more as it resumes
    EXPECT_FALSE(wake) << "the kept picture comes in its turn, not through a redisplay";
    EXPECT_FALSE(deck.ring.Present());
    EXPECT_EQ(deck.ring.HeldCount(), 1u);
    ASSERT_TRUE(deck.ring.PresentNextHeld());
    EXPECT_EQ(deck.ring.Shown()->pixels[0], 2);
    EXPECT_FALSE(deck.ring.PresentNextHeld());
    Decode(deck, 3, &wake, at += milliseconds(40));
    EXPECT_TRUE(wake);
    ASSERT_TRUE(deck.ring.Present());
    EXPECT_EQ(deck.ring.Shown()->pixels[0], 3);
    EXPECT_EQ(deck.pictures.NewPictureCount() - before, 3u);
}

// The kept picture is often on screen (by the owner's timer) before the
// resumed output redisplays it: that redisplay is still no picture of the
// movie's, or the count runs one ahead and the movie's last picture is cut.
TEST(MoviePictures, AResumeRedisplayAfterTheKeptPictureWasShownIsNotCounted)
{
    Deck deck;
    deck.HoldFirstPicture(true);
    auto at = std::chrono::steady_clock::now();
    Decode(deck, 1, nullptr, at);
    Decode(deck, 2, nullptr, at += milliseconds(50));
    Decode(deck, 2, nullptr, at += milliseconds(70));
    deck.ring.Present();
    deck.HoldFirstPicture(false);
    ASSERT_TRUE(deck.ring.PresentNextHeld());
    bool wake = true;
    Decode(deck, 2, &wake, at += milliseconds(60)); // the resume's redisplay
    EXPECT_FALSE(wake);
    EXPECT_EQ(deck.pictures.NewPictureCount(), 2u);
    Decode(deck, 3, &wake, at += milliseconds(40));
    Decode(deck, 3, &wake, at += milliseconds(40)); // on air now: alike pictures are the movie's (a still stretch)
    EXPECT_EQ(deck.pictures.NewPictureCount(), 4u);
    ASSERT_TRUE(deck.ring.Present());
    EXPECT_EQ(deck.ring.Shown()->pixels[0], 3);
}

// A still film (a cover picture under music): its pictures are alike to the
// byte. Those that come a frame period apart before the pause bites are its
// own and counted; the redisplays after it are not.
TEST(MoviePictures, AStillFilmsPicturesCountUntilThePauseBites)
{
    struct Case {
        const char* what;
        std::vector<int> gapsMs; // between the displays after the held first one
        uint64_t counted;        // the first one included
    };
    const Case cases[] = {
        {"paused at once: only redisplays", {75, 70, 70}, 1},
        {"one more picture before the pause", {40, 75, 70}, 2},
        {"two more", {40, 40, 75, 70}, 3},
        {"a quick display after a redisplay is a redisplay too", {75, 20, 40}, 1},
    };
    for (const Case& c : cases) {
        Deck deck;
        deck.HoldFirstPicture(true);
        auto at = std::chrono::steady_clock::now();
        Decode(deck, 5, nullptr, at);
        for (int gap : c.gapsMs) {
            Decode(deck, 5, nullptr, at += milliseconds(gap));
        }
        EXPECT_EQ(deck.pictures.NewPictureCount(), c.counted) << c.what;
        EXPECT_EQ(deck.ring.HeldCount(), 0u) << c.what << ": alike pictures are on screen already";
    }
}

TEST(MoviePictures, LibVlcsNextPictureSupersedesTheKeptOnes)
{
    Deck deck;
    deck.HoldFirstPicture(true);
    Decode(deck, 1);
    Decode(deck, 2);
    Decode(deck, 3);
    Decode(deck, 4); // beyond what is kept: counted, dropped
    EXPECT_EQ(deck.ring.HeldCount(), FrameRing::kMostHeld);
    deck.ring.Present();
    deck.HoldFirstPicture(false);
    bool wake = false;
    Decode(deck, 5, &wake);
    EXPECT_TRUE(wake);
    EXPECT_EQ(deck.ring.HeldCount(), 0u);
    EXPECT_FALSE(deck.ring.PresentNextHeld());
    ASSERT_TRUE(deck.ring.Present());
    EXPECT_EQ(deck.ring.Shown()->pixels[0], 5);
    EXPECT_EQ(deck.pictures.NewPictureCount(), 5u);
}

// On air, every display is the movie's: a still film's alike pictures count
// as its pictures, so its last one is found by count.
TEST(MoviePictures, OnAirEveryPictureCounts)
{
    Deck deck;
    bool wake = false;
    Decode(deck, 7, &wake);
    deck.ring.Present();
    Decode(deck, 7, &wake);
    EXPECT_TRUE(wake);
    EXPECT_TRUE(deck.ring.Present());
    Decode(deck, 8);
    EXPECT_EQ(deck.ring.DisplayedCount(), 3u);
    EXPECT_EQ(deck.pictures.NewPictureCount(), 3u);
}
