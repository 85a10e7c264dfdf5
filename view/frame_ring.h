#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// One decoded picture, 32-bit pixels in memory order B, G, R, X (what libVLC
// calls RV32 and Qt calls RGB32 on a little-endian machine).
struct VideoFrame {
    VideoFrame(unsigned width, unsigned height, unsigned sarNum, unsigned sarDen);

    unsigned width;
    unsigned height;
    unsigned pitch; // bytes from one line to the next
    unsigned lines; // lines allocated (at least height)
    unsigned sarNum; // shape of one pixel; 1:1 for square pixels
    unsigned sarDen;
    std::unique_ptr<uint8_t[]> storage;
    uint8_t* pixels; // storage, aligned for the decoder's vector code
    // Names the picture in this buffer: new at every display, unique across
    // rings, so a buffer written again is never taken for its old picture.
    uint64_t serial = 0;
    std::chrono::steady_clock::time_point displayedAt; // when libVLC displayed it
    std::chrono::steady_clock::time_point takenAt;     // when libVLC took the buffer to render it
};
// The layout libVLC writes into: bytes per line and lines of a buffer.
unsigned FramePitch(unsigned width);
unsigned FrameLines(unsigned height);

using SharedFrame = std::shared_ptr<const VideoFrame>;

// The buffers of one deck's pictures on their way from libVLC's video thread
// to the screen. libVLC locks a buffer, writes into it, displays it and
// unlocks it; a displayed picture that is the movie's next (MoviePictures
// judges which are) waits until the owner (the GUI thread) takes it as the
// one shown. A buffer that is shown, waiting, kept or locked is never handed
// out for writing, so the picture on screen never changes under the painter.
//
// Every method is safe from any thread; the libVLC side never blocks on the
// owner, it only reports whether the owner must be woken.
class FrameRing {
public:
    // The buffers libVLC may hold locked at once (its picture pool).
    static constexpr unsigned kPicturesInFlight = 3;

    // libVLC's side. None of it throws: it is called from libVLC's C code.
    // False when not even one buffer of the new size could be had.
    bool Configure(unsigned width, unsigned height, unsigned sarNum, unsigned sarDen);
    // A buffer to render into, taken at `now`. When no memory is left for
    // one, a spare whose picture is dropped at its display (and counted).
    VideoFrame* Lock(std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());
    void Unlock(VideoFrame* frame);
    // A display: what the buffers tell of it (see MoviePictures, which
    // judges it). Counts it among the displays.
    struct Sighting {
        bool known;      // a buffer of the current format: not the spare, not an ended format's
        bool sameAsLast; // alike to the byte to the last picture waited or kept (when compared)
        std::chrono::steady_clock::duration sincePrevious; // since the display before
    };
    // compare: tell whether it is alike to the last picture (a still 1080p
    // picture costs a millisecond to compare, so only when it matters).
    Sighting Look(VideoFrame* frame, std::chrono::steady_clock::time_point now, bool compare);
    // The picture is the movie's next: it waits for the owner. True when no
    // wake-up is pending yet: the caller then wakes the owner once.
    // generation names the movie it belongs to (see Present); first marks
    // a held pre-roll's first picture (see NextHeldAfterFirst).
    bool Wait(VideoFrame* frame, std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now(),
              uint64_t generation = 0, bool first = false);
    // The picture is kept behind a held first one, to be presented after
    // the release (PresentNextHeld); up to kMostHeld are kept.
    void Keep(VideoFrame* frame, std::chrono::steady_clock::time_point now);
    static constexpr size_t kMostHeld = 2;
    // The kept pictures go (libVLC's own next picture is behind them).
    void DropKept();
    // The format ends: forget the buffers, keep what is shown or waiting
    // and what libVLC still holds locked (until it unlocks it).
    void Cleanup();

    // The owner's side.
    // The waiting picture becomes the one shown; true when there was one.
    // A picture displayed under another generation than the one asked for
    // (a superseded movie's) is dropped instead. Whatever wake-up brought
    // the owner here, even one about a superseded movie, the picture that
    // waits is judged by its own generation: a late wake-up of the old
    // movie takes the new movie's first picture as the new movie's.
    bool Present(uint64_t generation = 0);
    SharedFrame Shown() const;
    // Pictures kept behind the held first one and not presented yet. They
    // are dropped once libVLC displays a picture after the release.
    size_t HeldCount() const;
    // How long after the first picture libVLC displayed the next one kept;
    // none when none is kept.
    std::optional<std::chrono::steady_clock::duration> NextHeldAfterFirst() const;
    // The next picture kept becomes the one shown; false when none is left.
    bool PresentNextHeld();
    // Nothing shown and nothing waiting: the next movie starts from nothing.
    void Forget();
    // Pictures libVLC has displayed since the ring was made.
    uint64_t DisplayedCount() const;
    // Pictures dropped because no buffer could be had for them.
    uint64_t DroppedCount() const;

private:
    std::shared_ptr<VideoFrame> FreeBuffer(); // under m_mutex; none when out of memory
    // The current format's buffer at this address; none for the spare or an
    // ended format's. Under m_mutex.
    std::shared_ptr<VideoFrame> Known(const VideoFrame* frame) const;
    // The current buffers go; those libVLC holds locked are kept until it
    // unlocks them, since it still writes into them, and those nobody holds
    // are kept unused for the next format of their size. Under m_mutex.
    void RetireBuffers();
    // An unused buffer of the current format, or a new one. Under m_mutex;
    // throws std::bad_alloc.
    std::shared_ptr<VideoFrame> NewBuffer();

    mutable std::mutex m_mutex;
    unsigned m_width = 0;
    unsigned m_height = 0;
    unsigned m_sarNum = 1;
    unsigned m_sarDen = 1;
    std::vector<std::shared_ptr<VideoFrame>> m_buffers;
    std::vector<std::shared_ptr<VideoFrame>> m_retired; // of an ended format, still locked
    // Of an ended format, held by nobody: libVLC makes a new output for every
    // decoder format it tries (three for an H.264 movie) and for every
    // movie, and a new buffer is written for the first time, a page fault
    // every 4 KB (about 10 ms for a 1280x720 one on a virtual machine).
    std::vector<std::shared_ptr<VideoFrame>> m_unused;
    std::shared_ptr<VideoFrame> m_spare;                // written when no buffer can be had; never shown
    std::vector<VideoFrame*> m_locked;
    std::shared_ptr<VideoFrame> m_waiting;
    uint64_t m_waitingGeneration = 0;
    std::shared_ptr<VideoFrame> m_shown;
    std::shared_ptr<VideoFrame> m_last; // the picture waited or kept last, to tell a redisplay
    std::chrono::steady_clock::time_point m_previousAt; // the last display, redisplays included
    std::vector<std::shared_ptr<VideoFrame>> m_held; // kept behind the held first one
    std::chrono::steady_clock::time_point m_firstAt; // when the held first one was displayed
    bool m_wakePending = false;
    uint64_t m_displayed = 0;
    uint64_t m_dropped = 0;
};
