#include "view/frame_ring.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <vector>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

// Writes a picture the way libVLC does: lock, fill, display, unlock. The
// pool alone: every display is taken as the movie's next picture.
VideoFrame* Decode(FrameRing& ring, uint8_t shade, bool* wake = nullptr,
                   std::chrono::steady_clock::time_point at = std::chrono::steady_clock::now())
{
    VideoFrame* frame = ring.Lock();
    std::memset(frame->pixels, shade, static_cast<size_t>(frame->pitch) * frame->height);
    ring.Look(frame, at, false);
    const bool woken = ring.Wait(frame, at);
    if (wake != nullptr) {
        *wake = woken;
    }
    ring.Unlock(frame);
    return frame;
}

TEST(FrameRing, NothingIsShownBeforeTheFirstPicture)
{
    FrameRing ring;
    ring.Configure(64, 36, 1, 1);
    EXPECT_FALSE(ring.Present());
    EXPECT_EQ(ring.Shown(), nullptr);
}

TEST(FrameRing, LayoutSuitsTheDecoder)
{
    FrameRing ring;
    ring.Configure(641, 361, 4, 3);
    VideoFrame* frame = ring.Lock();
    EXPECT_EQ(frame->width, 641u);
    EXPECT_EQ(frame->height, 361u);
    EXPECT_GE(frame->pitch, 641u * 4);
    EXPECT_EQ(frame->pitch % 64, 0u);
    EXPECT_GE(frame->lines, 361u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(frame->pixels) % 64, 0u);
    EXPECT_EQ(frame->sarNum, 4u);
    EXPECT_EQ(frame->sarDen, 3u);
    EXPECT_EQ(frame->pitch, FramePitch(641));
    EXPECT_EQ(frame->lines, FrameLines(361));
    ring.Unlock(frame);
}

TEST(FrameRing, TheNewestPictureIsShownAndOneWakeCoversABurst)
{
    FrameRing ring;
    ring.Configure(8, 8, 1, 1);
    bool wake = false;
    Decode(ring, 10, &wake);
    EXPECT_TRUE(wake);
    Decode(ring, 20, &wake);
    EXPECT_FALSE(wake) << "a wake-up is already pending";
    ASSERT_TRUE(ring.Present());
    EXPECT_EQ(ring.Shown()->pixels[0], 20) << "the newest picture, not the first";
    EXPECT_FALSE(ring.Present()) << "nothing new since";
    Decode(ring, 30, &wake);
    EXPECT_TRUE(wake) << "after a present, the next picture wakes again";
    EXPECT_EQ(ring.DisplayedCount(), 3u);
}

TEST(FrameRing, TheShownPictureIsNeverHandedOutForWriting)
{
    FrameRing ring;
    ring.Configure(8, 8, 1, 1);
    Decode(ring, 77);
    ASSERT_TRUE(ring.Present());
    const SharedFrame shown = ring.Shown();
    // Far more pictures than buffers, none presented: the shown one stays.
    for (int i = 0; i < 50; ++i) {
        VideoFrame* frame = ring.Lock();
        EXPECT_NE(frame, shown.get());
        std::memset(frame->pixels, i, 8 * 4);
        ring.Wait(frame);
        ring.Unlock(frame);
    }
    EXPECT_EQ(shown->pixels[0], 77);
    EXPECT_EQ(ring.Shown(), shown);
}

TEST(FrameRing, BuffersLockedAtOnceAreAllDistinct)
{
    FrameRing ring;
    ring.Configure(8, 8, 1, 1);
    Decode(ring, 1);
    ring.Present();
    Decode(ring, 2); // one waiting
    VideoFrame* locked[FrameRing::kPicturesInFlight];
    for (auto& frame : locked) {
        frame = ring.Lock();
        EXPECT_NE(frame, ring.Shown().get());
    }
    for (unsigned a = 0; a < FrameRing::kPicturesInFlight; ++a) {
        for (unsigned b = a + 1; b < FrameRing::kPicturesInFlight; ++b) {
            EXPECT_NE(locked[a], locked[b]);
        }
    }
    ASSERT_TRUE(ring.Present());
    EXPECT_EQ(ring.Shown()->pixels[0], 2) << "the waiting picture was overwritten while locked ones were out";
    for (auto* frame : locked) {
        ring.Unlock(frame);
    }
}

TEST(FrameRing, ForgetLeavesNothingOfTheOldMovie)
{
    FrameRing ring;
    ring.Configure(8, 8, 1, 1);
    Decode(ring, 1);
    ring.Present();
    Decode(ring, 2); // waiting, its wake-up still queued somewhere
    ring.Forget();
    EXPECT_EQ(ring.Shown(), nullptr);
    EXPECT_FALSE(ring.Present()) << "the queued wake-up finds nothing to show";
    bool wake = false;
    Decode(ring, 3, &wake);
    ASSERT_TRUE(ring.Present());
    EXPECT_EQ(ring.Shown()->pixels[0], 3);
}


// The old movie's wake-up is still queued when the new movie's first picture
// comes: that picture raises no wake-up of its own (one is pending), so the
// old wake-up must present it as the new movie's, and a picture of the old
// movie that waits must not be taken for the new one's.
TEST(FrameRing, ALateWakeUpOfASupersededMovieJudgesThePictureByItsOwnGeneration)
{
    const auto now = std::chrono::steady_clock::now();
    FrameRing ring;
    ring.Configure(8, 8, 1, 1);
    VideoFrame* old = ring.Lock();
    std::memset(old->pixels, 1, 8 * 4);
    ASSERT_TRUE(ring.Wait(old, now, 1)) << "the old movie's wake-up is posted";
    ring.Unlock(old);
    ring.Forget(); // a new movie (generation 2) is handed to the deck
    VideoFrame* first = ring.Lock();
    std::memset(first->pixels, 2, 8 * 4);
    EXPECT_FALSE(ring.Wait(first, now, 2)) << "a wake-up is pending already";
    ring.Unlock(first);
    ASSERT_TRUE(ring.Present(2)) << "the new movie's first picture is lost";
    EXPECT_EQ(ring.Shown()->pixels[0], 2);

    VideoFrame* stale = ring.Lock();
    std::memset(stale->pixels, 3, 8 * 4);
    ASSERT_TRUE(ring.Wait(stale, now, 2));
    ring.Unlock(stale);
    EXPECT_FALSE(ring.Present(3)) << "a picture of generation 2 is no picture of generation 3";
    EXPECT_EQ(ring.Shown()->pixels[0], 2) << "the dropped picture was not shown";
    bool wake = false;
    Decode(ring, 4, &wake);
    EXPECT_TRUE(wake) << "the drop ended the pending wake-up";
}
TEST(FrameRing, ANewFormatKeepsThePictureOnScreenUntilItsFirstPicture)
{
    FrameRing ring;
    ring.Configure(8, 8, 1, 1);
    Decode(ring, 9);
    ring.Present();
    const SharedFrame old = ring.Shown();
    ring.Cleanup();
    ring.Configure(16, 4, 1, 1);
    EXPECT_EQ(ring.Shown(), old) << "never black between two formats";
    EXPECT_EQ(old->pixels[0], 9);
    Decode(ring, 4);
    ASSERT_TRUE(ring.Present());
    EXPECT_EQ(ring.Shown()->width, 16u);
    EXPECT_EQ(old->pixels[0], 9) << "the old picture stays whole while someone still paints it";
}

// libVLC makes a new output for every decoder format it tries (three for an
// H.264 movie) and for every movie: one of the same format writes again into
// the buffers nobody holds, never into one still locked or on screen.
TEST(FrameRing, ANewOutputOfTheSameFormatTakesTheBuffersNobodyHolds)
{
    for (const unsigned newWidth : {8u, 16u}) {
        FrameRing ring;
        ring.Configure(8, 8, 1, 1);
        VideoFrame* held = ring.Lock();
        std::vector<VideoFrame*> idle = {ring.Lock(), ring.Lock()};
        Decode(ring, 7);
        ASSERT_TRUE(ring.Present());
        const SharedFrame painted = ring.Shown();
        for (VideoFrame* frame : idle) {
            std::memset(frame->pixels, 0x5A, static_cast<size_t>(frame->pitch) * frame->lines);
            ring.Unlock(frame); // written, never displayed (libVLC's test picture)
        }
        ring.Cleanup();
        ASSERT_TRUE(ring.Configure(newWidth, 8, 1, 1));
        int reused = 0;
        for (unsigned i = 0; i < FrameRing::kPicturesInFlight; ++i) {
            VideoFrame* frame = ring.Lock();
            EXPECT_NE(frame, held);
            EXPECT_NE(frame, painted.get());
            EXPECT_EQ(frame->width, newWidth);
            reused += frame->pixels[0] == 0x5A ? 1 : 0; // a new buffer starts black
            std::memset(frame->pixels, 0xEE, static_cast<size_t>(frame->pitch) * frame->lines);
        }
        EXPECT_EQ(reused, newWidth == 8 ? 2 : 0) << "new output " << newWidth << " wide";
        EXPECT_EQ(painted->pixels[0], 7) << "the picture on screen stays whole";
        EXPECT_EQ(painted->pixels[static_cast<size_t>(painted->pitch) * painted->height - 1], 7);
        ring.Unlock(held);
    }
}

TEST(FrameRing, ADisplayOfABufferFromAnEndedFormatIsIgnored)
{
    FrameRing ring;
    ring.Configure(8, 8, 1, 1);
    VideoFrame* stale = ring.Lock();
    ring.Cleanup();
    ring.Configure(8, 8, 1, 1);
    EXPECT_FALSE(ring.Wait(stale));
    EXPECT_FALSE(ring.Present());
}

// libVLC's video thread and the GUI thread at full speed: every picture the
// painter holds stays whole (one shade throughout) while it is looked at.
TEST(FrameRing, ThePainterNeverSeesAPictureChangeUnderIt)
{
    FrameRing ring;
    ring.Configure(64, 16, 1, 1);
    std::atomic<bool> done{false};
    std::atomic<int> looked{0};
    std::thread decoder([&] {
        // Until the painter has looked often enough, within a bound.
        for (int i = 0; i < 5'000'000 && looked < 2000; ++i) {
            Decode(ring, static_cast<uint8_t>(i));
        }
        done = true;
    });
    int torn = 0;
    while (!done) {
        ring.Present();
        const SharedFrame frame = ring.Shown();
        if (!frame) {
            continue;
        }
        ++looked;
        const uint8_t first = frame->pixels[0];
        const size_t bytes = static_cast<size_t>(frame->pitch) * frame->height;
        for (size_t b = 0; b < bytes; b += 61) {
            if (frame->pixels[b] != first) {
                ++torn;
                break;
            }
        }
        if (frame->pixels[bytes - 1] != first) {
            ++torn;
        }
    }
    decoder.join();
    EXPECT_GE(looked, 2000);
    EXPECT_EQ(torn, 0);
}

// libVLC may still hold buffers locked when the format changes or ends
// (a hardware decoder tried first, then the software one): they stay
// writable until unlocked, and what they then hold is never shown.
TEST(FrameRing, BuffersLockedAcrossAFormatChangeStayUntilUnlocked)
{
    for (const bool cleanupFirst : {false, true}) {
        FrameRing ring;
        ring.Configure(320, 180, 1, 1);
        VideoFrame* held = ring.Lock();
        const size_t oldBytes = static_cast<size_t>(held->pitch) * held->lines;
        if (cleanupFirst) {
            ring.Cleanup();
        }
        ring.Configure(64, 36, 1, 1);
        // Writing the whole old buffer is sound (AddressSanitizer would see
        // a freed one), and it is not handed out again meanwhile.
        std::memset(held->pixels, 0xAB, oldBytes);
        for (unsigned i = 0; i < FrameRing::kPicturesInFlight; ++i) {
            EXPECT_NE(ring.Lock(), held);
        }
        EXPECT_FALSE(ring.Wait(held)) << "a picture of the ended format was shown";
        ring.Unlock(held);
        EXPECT_FALSE(ring.Present());
        Decode(ring, 9);
        ASSERT_TRUE(ring.Present());
        EXPECT_EQ(ring.Shown()->width, 64u);
    }
}

TEST(FrameRing, EveryDisplayNamesItsPictureAfresh)
{
    FrameRing first;
    FrameRing second;
    first.Configure(8, 8, 1, 1);
    second.Configure(8, 8, 1, 1);
    Decode(first, 1);
    ASSERT_TRUE(first.Present());
    const SharedFrame a = first.Shown();
    const uint64_t serialA = a->serial;
    Decode(second, 1);
    ASSERT_TRUE(second.Present());
    EXPECT_NE(second.Shown()->serial, serialA) << "two rings gave the same name";
    // The same buffer comes round again with a new picture, and a new name.
    uint64_t last = serialA;
    for (int i = 0; i < 10; ++i) {
        Decode(first, static_cast<uint8_t>(i));
        ASSERT_TRUE(first.Present());
        EXPECT_GT(first.Shown()->serial, last);
        last = first.Shown()->serial;
    }
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// With the address space capped (a sanitizer's shadow memory would not fit),
// a buffer that cannot be had costs its picture, not the process.
// Run in a child: caps its own address space, then decodes. Its exit
// status: 0 when every picture without memory was dropped and counted.
[[noreturn]] void DecodeWithoutMemory()
{
    FrameRing ring;
    ring.Configure(2048, 2048, 1, 1); // 16 MiB a buffer
    Decode(ring, 1);
    ring.Present();
    long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld", &pages) != 1) {
            pages = 0;
        }
        std::fclose(statm);
    }
    const rlim_t now = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
    const rlimit cap{now + (4u << 20), now + (4u << 20)};
    if (pages == 0 || setrlimit(RLIMIT_AS, &cap) != 0) {
        _exit(2);
    }
    VideoFrame* frames[FrameRing::kPicturesInFlight];
    for (auto& frame : frames) {
        frame = ring.Lock();
        frame->pixels[0] = 5; // writable, whatever it is
    }
    bool anyShown = false;
    for (auto* frame : frames) {
        anyShown = ring.Wait(frame) || anyShown;
        ring.Unlock(frame);
    }
    _exit(ring.DroppedCount() == FrameRing::kPicturesInFlight && !anyShown ? 0 : 1);
}

TEST(FrameRingDeathTest, APictureWithoutMemoryIsDroppedAndCounted)
{
    EXPECT_EXIT(DecodeWithoutMemory(),
        ::testing::ExitedWithCode(0), "");
}
#endif

} // namespace
