#include "view/first_picture_check.h"

#include "view/frame_ring.h"

#include <cstring>

namespace {

// Every fourth line is enough to tell a movie's first picture from its
// second and keeps a 1080p picture under a millisecond.
constexpr unsigned kLineStep = 4;

} // namespace

uint64_t PictureSignature(const VideoFrame& frame)
{
    uint64_t hash = 14695981039346656037ull; // FNV-1a
    const auto mix = [&hash](uint64_t value) {
        hash ^= value;
        hash *= 1099511628211ull;
    };
    mix(frame.width);
    mix(frame.height);
    const size_t row = static_cast<size_t>(frame.width) * 4;
    for (unsigned y = 0; y < frame.height; y += kLineStep) {
        const uint8_t* line = frame.pixels + static_cast<size_t>(y) * frame.pitch;
        size_t x = 0;
        for (; x + 8 <= row; x += 8) {
            uint64_t word = 0;
            std::memcpy(&word, line + x, sizeof word);
            mix(word);
        }
        for (; x < row; ++x) {
            mix(line[x]);
        }
    }
    return hash;
}

bool HeldBackForItsTime(const VideoFrame& first)
{
    return first.displayedAt - first.takenAt > kShownAtOnceWithin;
}

void FirstPictureCheck::Reset()
{
    m_agreed.reset();
    m_challenger.reset();
}

FirstPictureCheck::Verdict FirstPictureCheck::Check(uint64_t signature)
{
    // The first start, one like those agreed, or the second in a row like
    // a challenger: agreed from now on.
    if (!m_agreed || *m_agreed == signature || m_challenger == signature) {
        m_agreed = signature;
        m_challenger.reset();
        return Verdict::Agrees;
    }
    m_challenger = signature;
    return Verdict::Differs;
}
