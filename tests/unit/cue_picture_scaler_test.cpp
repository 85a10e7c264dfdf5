#include "view/cue_picture_scaler.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

SharedFrame Decoded(FrameRing& ring, uint8_t shade)
{
    VideoFrame* frame = ring.Lock();
    std::memset(frame->pixels, shade, static_cast<size_t>(frame->pitch) * frame->height);
    ring.Wait(frame);
    ring.Unlock(frame);
    ring.Present();
    return ring.Shown();
}

const QSize kArea(1280, 720);

TEST(CuePictureScaler, TheScaledCuePictureOutlivesThePaintsOfTheMovieOnAir)
{
    FrameRing onAir;
    FrameRing cue;
    onAir.Configure(64, 36, 1, 1);
    cue.Configure(64, 36, 1, 1);
    CuePictureScaler scaler;
    const SharedFrame cueFirst = Decoded(cue, 200);
    scaler.Prepare(cueFirst, kArea);
    // The old movie plays on for a while: forty paints of its pictures.
    for (int i = 0; i < 40; ++i) {
        const SharedFrame playing = Decoded(onAir, static_cast<uint8_t>(i));
        scaler.Painted(*playing);
        EXPECT_EQ(scaler.ScaledFor(*playing, kArea), nullptr) << "the movie on air painted the cue's picture";
    }
    // The swap: the cue's first picture is painted from the scaled copy.
    scaler.Painted(*cueFirst);
    const QImage* scaled = scaler.ScaledFor(*cueFirst, kArea);
    ASSERT_NE(scaled, nullptr) << "the scaled picture was thrown away while the cue waited";
    EXPECT_EQ(scaled->size(), kArea);
    EXPECT_EQ(qBlue(scaled->pixel(640, 360)), 200);
    // A repaint of the same picture (an expose) still copies it.
    scaler.Painted(*cueFirst);
    EXPECT_NE(scaler.ScaledFor(*cueFirst, kArea), nullptr);
    // The cue's next picture lets it go.
    scaler.Painted(*Decoded(cue, 201));
    EXPECT_FALSE(scaler.HasPicture());
}

TEST(CuePictureScaler, ABufferWrittenAgainIsNotTakenForTheScaledPicture)
{
    FrameRing cue;
    cue.Configure(64, 36, 1, 1);
    CuePictureScaler scaler;
    const SharedFrame first = Decoded(cue, 10);
    const VideoFrame* buffer = first.get();
    scaler.Prepare(first, kArea);
    // Let go of it, and decode until libVLC writes the same buffer again.
    cue.Forget();
    SharedFrame later;
    for (int i = 0; i < 20 && (!later || later.get() != buffer); ++i) {
        later = Decoded(cue, static_cast<uint8_t>(50 + i));
    }
    ASSERT_EQ(later.get(), buffer) << "the ring never reused the buffer";
    EXPECT_EQ(scaler.ScaledFor(*later, kArea), nullptr) << "a new picture in the old buffer painted the stale copy";
}

TEST(CuePictureScaler, APictureScaledForAnotherSizeIsNotUsed)
{
    FrameRing cue;
    cue.Configure(64, 36, 1, 1);
    CuePictureScaler scaler;
    const SharedFrame first = Decoded(cue, 10);
    scaler.Prepare(first, kArea);
    EXPECT_EQ(scaler.ScaledFor(*first, QSize(1920, 1080)), nullptr);
    scaler.Prepare(nullptr, kArea);
    EXPECT_FALSE(scaler.HasPicture());
}

} // namespace
