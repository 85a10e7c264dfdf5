#include "view/movie_pictures.h"

#include "view/frame_ring.h"

namespace {

// libVLC 3 redisplays a paused picture 80 ms after the last display, less
// its rendering time; a movie's next picture comes within a frame period.
constexpr auto kRedisplayAfter = std::chrono::milliseconds(50);

} // namespace

MoviePictures::Judgement MoviePictures::Judge(const Facts& display)
{
    std::lock_guard lock(m_mutex);
    if (!display.known) {
        ++m_newPictures; // the spare, or a buffer of a format that has ended: not shown, still the movie's
        return {Verdict::AlreadyOnScreen};
    }
    if (m_holdFirst && m_firstTaken) {
        // Behind a held first picture: libVLC's next pictures until the
        // pause bites, then its redisplays. A picture like the one before
        // is a redisplay once one was seen or when it comes later than a
        // movie's next picture would (a still film's pictures are alike).
        m_redisplaying = m_redisplaying || (display.sameAsLast && display.sincePrevious >= kRedisplayAfter);
        if (display.sameAsLast && m_redisplaying) {
            return {Verdict::Redisplay};
        }
        ++m_newPictures;
        if (display.sameAsLast) {
            return {Verdict::AlreadyOnScreen};
        }
        m_keptAny = true;
        return {Verdict::Keep};
    }
    Judgement judgement{Verdict::Show};
    if (m_awaitingOwnNext) {
        if (display.sameAsLast) {
            // The last one kept, redisplayed as libVLC resumes: shown in its
            // turn (or already, by the owner's timer), and no new picture.
            return {Verdict::Redisplay};
        }
        m_awaitingOwnNext = false;
        judgement.dropKept = true;
    }
    ++m_newPictures;
    judgement.first = m_holdFirst;
    m_firstTaken = true;
    return judgement;
}

bool MoviePictures::Compares() const
{
    std::lock_guard lock(m_mutex);
    return (m_holdFirst && m_firstTaken) || m_awaitingOwnNext;
}

void MoviePictures::HoldFirstPicture(bool hold)
{
    std::lock_guard lock(m_mutex);
    m_holdFirst = hold;
    m_firstTaken = false;
    // A still film keeps none (its alike pictures are on screen already), so
    // its pictures after the release all count.
    m_awaitingOwnNext = !hold && m_keptAny;
    if (hold) {
        m_keptAny = false;
        m_redisplaying = false;
    }
}

void MoviePictures::Forget()
{
    std::lock_guard lock(m_mutex);
    m_keptAny = false;
    m_awaitingOwnNext = false;
    m_firstTaken = false;
}

uint64_t MoviePictures::NewPictureCount() const
{
    std::lock_guard lock(m_mutex);
    return m_newPictures;
}

bool TakeDisplay(FrameRing& frames, MoviePictures& pictures, VideoFrame* frame,
                 std::chrono::steady_clock::time_point now, uint64_t generation)
{
    const FrameRing::Sighting seen = frames.Look(frame, now, pictures.Compares());
    const MoviePictures::Judgement judgement = pictures.Judge({seen.known, seen.sameAsLast, seen.sincePrevious});
    switch (judgement.verdict) {
    case MoviePictures::Verdict::Show:
        if (judgement.dropKept) {
            frames.DropKept();
        }
        return frames.Wait(frame, now, generation, judgement.first);
    case MoviePictures::Verdict::Keep:
        frames.Keep(frame, now);
        return false;
    case MoviePictures::Verdict::AlreadyOnScreen:
    case MoviePictures::Verdict::Redisplay:
        return false;
    }
    return false;
}

void HoldFirstPicture(FrameRing& frames, MoviePictures& pictures, bool hold)
{
    if (hold) {
        frames.DropKept();
    }
    pictures.HoldFirstPicture(hold);
}
