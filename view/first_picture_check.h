#pragma once
#include <chrono>
#include <cstdint>
#include <optional>

struct VideoFrame;

// A short name for a picture's content: alike pictures get the same one.
uint64_t PictureSignature(const VideoFrame& frame);

// Whether a start's first picture was one libVLC held back until its time.
// Its video output shows a start's first picture at once, the moment it is
// rendered, and any later one at its time. When the output wakes late to
// the first picture and finds the second already due, it drops the first
// and renders the second, then waits for the second's time (up to a frame
// period): a start one picture into the movie, one frame ahead of where it
// belongs (one start in twelve on an idle machine, one in four under load).
inline constexpr auto kShownAtOnceWithin = std::chrono::milliseconds(6);
bool HeldBackForItsTime(const VideoFrame& first);

// Tells a start of a movie whose first picture is not the movie's first.
// libVLC's video output, when it starts late, drops a movie's first picture
// and shows its second in its place; in a loop that is a picture skipped at
// the join. Every start of the same movie shows the same first picture, so
// one that differs from what the starts before agreed on is suspect. The
// first start is trusted; when two starts in a row agree on another picture
// than the trusted one, the trusted one was the odd start and they win.
class FirstPictureCheck {
public:
    enum class Verdict { Agrees, Differs };
    // Another movie: nothing is agreed.
    void Reset();
    Verdict Check(uint64_t signature);

private:
    std::optional<uint64_t> m_agreed;
    std::optional<uint64_t> m_challenger; // the last start's, when it differed
};
