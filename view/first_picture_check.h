#pragma once
#include <cstdint>
#include <optional>

struct VideoFrame;

// A short name for a picture's content: alike pictures get the same one.
uint64_t PictureSignature(const VideoFrame& frame);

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
