#pragma once
#include <chrono>
#include <cstdint>
#include <optional>

// The timing of a movie's passes and of the join to what follows them: what
// the second deck holds, how far it is, and when the pass on air ends. Plain
// state without libVLC or timers: the engine tells it what happened (the
// pass's first picture, a pause, a resume, the movie's end, the next start
// ready or failed, the show's commands) and carries out what it answers. It
// tells when it wants to be asked again (WakeAt); asked then (Due), it says
// what to do.
//
// A pass ends at the time its first picture went on screen plus the pass
// length, moved on by every pause (kept within a little of libVLC's own
// pace of the pass: see PassPaced). Pictures are not counted for this: libVLC
// shows the picture on air again about every 80 ms when no new one has come
// (a pause, a slow film, a stalled decoder), and such repeats are not told
// from a still film's alike pictures. A pass that joins on time starts where
// the one before was due to end, so a loop keeps the grid of its first start
// and nodes looping the same film stay together all day.
class PassJoin {
public:
    using Clock = std::chrono::steady_clock;
    using Time = Clock::time_point;
    using Nanos = std::chrono::nanoseconds;

    // What the second deck holds.
    enum class Kind {
        Nothing,  // it is free
        NextPass, // the loop's next pass of the movie on air
        Follow,   // a follow-on cue (115): on air at the end of the pass
        Cue,      // a show's cue (104, 109, 111): waits for its play
        AtInstant, // a movie on a timeline (118): on air at the instant its picture belongs there
    };
    // How far it is: one step for the whole join.
    enum class Step {
        Idle,    // nothing waits
        Opening, // opening, decoding its first picture
        Ready,   // its first picture waits, paused and silent
        Timed,   // ready, and joined to the end of the pass on air
        Running, // resumed unseen just before the join (its picture comes a little after a resume)
        Failed,  // it ended or could not be opened before it showed a picture
    };
    enum class Action {
        None,
        Unpause,      // resume the next start, unseen
        Swap,         // the next start goes on air now
        HoldBack,     // the next start waits again, paused and silent
        RestartOnAir, // the pass on air starts again on its own deck: the second one is taken
    };

    // How long before the join the next start is resumed.
    static constexpr auto kEarlyUnpause = std::chrono::milliseconds(12);
    // A join this late still keeps the loop's grid (a timer's jitter, a busy
    // turn of the GUI thread); a later one starts the next pass where it is.
    static constexpr auto kOnTime = std::chrono::milliseconds(20);
    // libVLC's time of a pause and the engine's differ by a few milliseconds
    // (each side's turn to act); further apart, it is not the same pause.
    static constexpr auto kMostPauseMisread = std::chrono::milliseconds(50);

    // Frame count times frame period: round(length x rate) pictures, each
    // den/num seconds, in whole nanoseconds. None when either is not known.
    // (libVLC's length is whole milliseconds: a pass of that length would
    // drift half a millisecond a pass.)
    static std::optional<Nanos> PassLength(int64_t lengthMs, unsigned rateNum, unsigned rateDen);

    // The loop is on: a movie whose pass ends starts again.
    void SetLoop(bool on) { m_loop = on; }

    // The second deck starts opening a movie of this kind; whatever it held
    // is superseded.
    void Open(Kind kind);
    // Its first picture waits (or a sound-only movie is ready). Swap when a
    // play waits for it.
    Action Ready();
    // It cannot be played. True when a play waited for it.
    bool Failed();
    // The second deck goes back to nothing: every cancel goes through here.
    void Reset();
    // A play of what the second deck holds: at once when ready (Swap), else
    // the moment it is.
    Action PlayWhenReady();
    // What the second deck holds (AtInstant) goes on air at `at`, whatever
    // the pass on air does meanwhile. A stop leaves the instant: it is then
    // a cue that waits for a play.
    void StartAt(Time at);
    // An AtInstant leaves its instant: a cue that waits for a play.
    void Untime();

    // The pass on air showed its first picture at `start`; it lasts
    // `length` (none: not known, its join waits for its end).
    void PassStarted(Time start, std::optional<Nanos> length);
    // Where a pass that goes on air now starts on the clock: the join's due
    // time when it is on time (the loop's grid), else now.
    Time SwapInstant(Time now) const;
    // Whether a pass that starts at `start` (from SwapInstant) keeps the
    // grid: its next pass is then timed on the grid, not on libVLC's pace.
    // The swap itself may have come a little off the grid's instant (the
    // pace's catch-up, a short pass): the grid holds all the same.
    bool SwapsOnGrid(Time start) const;
    // Where libVLC's own pictures of the pass on air say its first picture
    // belonged: a picture's display time less its place in the pass. A
    // picture is shown late, never early, so the earliest of them is the
    // pace. The join keeps within catchUp of that pace, so the last picture
    // stands its period give or take catchUp, and as near the grid as that
    // allows; a pass that went on air off the grid (rebase: a play of a
    // waiting cue, painted at once while libVLC resumes on its own time, or
    // a first picture libVLC rendered late) takes the pace as its start.
    // An estimate over mostOff from the pass's start is a count gone wrong.
    // Rebasing, pictures libVLC dropped as late before the count began (a
    // start under load) put the pace whole periods after the pass's true
    // start; its sound, timed by the same clock, tells how many (given:
    // sound, when the movie's sound begins, and the picture period).
    struct Pace {
        Time start;
        Nanos mostOff;
        Nanos catchUp;
        bool rebase;
        std::optional<Time> sound = std::nullopt;
        Nanos period{0};
    };
    void PassPaced(const Pace& pace);
    // The movie on air paused (HoldBack when the next start already ran)
    // and resumed: the pass ends later by the pause's length.
    Action Paused(Time now);
    void Resumed(Time now);
    // The last pause of the pass on air lasted this long as libVLC timed it
    // (its pictures and sound move by that, not by the few milliseconds
    // more or less the engine saw): the pass ends by that instead. Ignored
    // while paused again, and where it is further off than a misread can be.
    void LastPauseLasted(Nanos length);
    // The movie on air was stopped: its schedule is gone, a next pass with
    // it; a follow-on cue waits again.
    Action Stopped();
    // libVLC's end of the movie on air. A pass of known length ends on the
    // clock whatever libVLC says; one of unknown length ends here.
    void Ended(Time now);
    // The pass on air is a picture short (libVLC dropped its first picture
    // and there was no time to open it once more): its last picture has
    // stood its period at `end`, and the join comes then, not a period
    // later on the clock. The next pass keeps the grid.
    void PassShort(Time end);
    // The pass on air is over with nothing after it, or it starts again
    // from its beginning (its next first picture starts the schedule anew).
    void ForgetPass();
    bool PassOnAir() const { return m_pass.start.has_value(); }

    // When to be asked again; none: nothing is timed.
    std::optional<Time> WakeAt() const;
    Action Due(Time now);

    Kind Holds() const { return m_kind; }
    Step Now() const { return m_step; }
    bool PlayPending() const { return m_playWhenReady; }
    bool PausedOnAir() const { return m_pass.pausedAt.has_value(); }
    // The end of the pass on air; none while paused or unknown.
    std::optional<Time> PassEnd() const;
    // The same on the loop's grid, before the pace is heeded: a pass's
    // sound lasts exactly its length, and the next one's joins it there
    // while the picture's swap may be a little off it.
    std::optional<Time> GridEnd() const;
    // The kind joins by itself at the end of the pass on air.
    bool JoinsAtEnd() const { return m_kind == Kind::NextPass || m_kind == Kind::Follow; }
    // When what the second deck holds goes on air by itself: the end of the
    // pass on air on the grid for a join, the instant of an AtInstant; none
    // when it waits for a play or the end is not known.
    std::optional<Time> JoinGridInstant() const;

private:
    // Ready becomes Timed once the end is known and nothing holds it.
    void Arm();
    // The join's instant as the timer keeps it (the pace heeded).
    std::optional<Time> JoinInstant() const;
    // The pace's start, less the periods of pictures dropped before its count.
    static Time LessPicturesDropped(const Pace& pace);

    Kind m_kind = Kind::Nothing;
    Step m_step = Step::Idle;
    bool m_playWhenReady = false;
    bool m_loop = false;
    std::optional<Time> m_startAt; // an AtInstant's

    // The pass on air: all of it goes at once when another starts or it is
    // forgotten.
    struct Pass {
        std::optional<Time> start;
        std::optional<Nanos> length;
        std::optional<Time> pacedStart; // see PassPaced
        Nanos catchUp{0};
        Nanos paused{0};              // pauses since its first picture
        std::optional<Time> pausedAt; // paused now, since
        std::optional<Nanos> lastPause; // the last one's length, as counted in paused
        std::optional<Time> endedAt;  // libVLC's end of a pass of unknown length
        std::optional<Time> shortAt;  // the end of a pass a picture short
        bool restartAsked = false;    // its RestartOnAir was answered
    };
    Pass m_pass;
};
