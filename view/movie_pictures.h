#pragma once
#include <chrono>
#include <cstdint>
#include <mutex>

class FrameRing;
struct VideoFrame;

// Which of libVLC's displays are pictures of the movie. libVLC shows the
// picture on air again about every 80 ms when no new one has come (a paused
// pre-roll, a slow film, a stalled decoder); such a redisplay is the same
// picture to the byte and is neither shown again nor counted. The counted
// pictures are what the loop's schedule checks a pass's pace and its length
// against (see PassJoin), so the rules live here and not in the buffers.
//
// While the first picture is held (a pre-roll paused on its first picture),
// that first one is shown; the few libVLC displays before its pause bites
// are kept for their turn after the release; its redisplays are dropped.
// Safe from any thread: libVLC's video thread judges, the owner holds and
// reads the count.
class MoviePictures {
public:
    using Duration = std::chrono::steady_clock::duration;

    // What one display is.
    enum class Verdict {
        Show,            // the movie's next picture: it waits for the owner
        Keep,            // behind the held first one: kept for its turn after the release
        AlreadyOnScreen, // a still film's next picture, alike to the one shown: counted
        Redisplay,       // libVLC showing the last picture again: dropped, not counted
    };
    struct Judgement {
        Verdict verdict;
        bool dropKept = false; // libVLC's own next picture after a release: those kept are behind it
        bool first = false;    // the held first picture
    };
    // What the buffers tell of a display.
    struct Facts {
        bool known;         // a buffer of the current format (not the spare, not an ended format's)
        bool sameAsLast;    // alike to the byte to the last picture of the movie
        Duration sincePrevious; // since libVLC's display before, redisplays included
    };

    // Whether the next display's likeness to the last picture matters.
    bool Compares() const;
    // libVLC displays a picture: what it is.
    Judgement Judge(const Facts& display);
    // Hold the next picture as the first one (true), or release it. At a
    // release with pictures kept, a display like the last kept one is its
    // redisplay until libVLC shows one of its own.
    void HoldFirstPicture(bool hold);
    // The next movie starts from nothing.
    void Forget();
    // The movie's pictures counted since the deck was made.
    uint64_t NewPictureCount() const;

private:
    mutable std::mutex m_mutex;
    bool m_holdFirst = false;
    bool m_firstTaken = false;
    bool m_redisplaying = false;  // the held pre-roll's pause has bitten
    bool m_keptAny = false;       // since the hold began
    bool m_awaitingOwnNext = false; // released with pictures kept: libVLC's next one not seen yet
    uint64_t m_newPictures = 0;
};

// One display of libVLC's, judged and carried out on the deck's buffers.
// True when the owner must be woken (see FrameRing::Wait).
bool TakeDisplay(FrameRing& frames, MoviePictures& pictures, VideoFrame* frame,
                 std::chrono::steady_clock::time_point now, uint64_t generation);
// A pre-roll holds its first picture (true) or is released: the rules and
// the buffers' kept pictures together.
void HoldFirstPicture(FrameRing& frames, MoviePictures& pictures, bool hold);
