#include "view/pass_join.h"

#include <algorithm>

std::optional<PassJoin::Nanos> PassJoin::PassLength(int64_t lengthMs, unsigned rateNum, unsigned rateDen)
{
    if (lengthMs <= 0 || rateNum == 0 || rateDen == 0) {
        return std::nullopt;
    }
    // Pictures: round(lengthMs / 1000 x num / den), in integers.
    const int64_t num = rateNum;
    const int64_t den = rateDen;
    const int64_t frames = (lengthMs * num + den * 500) / (den * 1000);
    if (frames <= 0) {
        return std::nullopt;
    }
    // frames x den / num seconds, without overflow for a pass of days: the
    // whole nanoseconds of a period, then what its remainder adds up to.
    const int64_t periodScaled = den * 1'000'000'000;
    const int64_t whole = periodScaled / num;
    const int64_t rest = periodScaled % num;
    return Nanos(frames * whole + frames * rest / num);
}

void PassJoin::Open(Kind kind)
{
    m_kind = kind;
    m_step = Step::Opening;
    m_playWhenReady = false;
    m_startAt.reset();
}

void PassJoin::StartAt(Time at)
{
    if (m_kind != Kind::AtInstant) {
        return;
    }
    m_startAt = at;
    Arm();
}

PassJoin::Action PassJoin::Ready()
{
    if (m_step != Step::Opening) {
        return Action::None;
    }
    m_step = Step::Ready;
    if (m_playWhenReady) {
        m_playWhenReady = false;
        return Action::Swap;
    }
    Arm();
    return Action::None;
}

bool PassJoin::Failed()
{
    m_step = Step::Failed;
    const bool waited = m_playWhenReady;
    m_playWhenReady = false;
    return waited;
}

void PassJoin::Untime()
{
    if (m_kind != Kind::AtInstant) {
        return;
    }
    m_kind = Kind::Cue;
    m_startAt.reset();
    if (m_step == Step::Timed) {
        m_step = Step::Ready;
    }
}

void PassJoin::Reset()
{
    m_kind = Kind::Nothing;
    m_step = Step::Idle;
    m_playWhenReady = false;
    m_startAt.reset();
}

PassJoin::Action PassJoin::PlayWhenReady()
{
    switch (m_step) {
    case Step::Ready:
    case Step::Timed:
    case Step::Running:
        return Action::Swap;
    case Step::Opening:
        m_playWhenReady = true;
        break;
    case Step::Idle:
    case Step::Failed:
        break;
    }
    return Action::None;
}

void PassJoin::PassStarted(Time start, std::optional<Nanos> length)
{
    m_pass = Pass{};
    m_pass.start = start;
    m_pass.length = length;
    Arm();
}

PassJoin::Time PassJoin::LessPicturesDropped(const Pace& pace)
{
    if (!pace.sound || pace.period <= Nanos(0) || pace.start <= *pace.sound) {
        return pace.start;
    }
    // Only a whole number of periods: a pace off its sound by anything else
    // is a movie whose sound begins apart from its pictures.
    const Nanos after = pace.start - *pace.sound;
    const int64_t periods = (after + pace.period / 2) / pace.period;
    const Nanos rest = after - periods * pace.period;
    if (periods == 0 || rest > pace.period / 4 || rest < -pace.period / 4) {
        return pace.start;
    }
    return pace.start - periods * pace.period;
}

void PassJoin::PassPaced(const Pace& pace)
{
    if (!m_pass.start || m_pass.pausedAt || m_pass.paused != Nanos(0)) {
        return; // a pause moved libVLC's pace: the pass keeps its time
    }
    const Time start = pace.rebase ? LessPicturesDropped(pace) : pace.start;
    const Nanos off = start > *m_pass.start ? start - *m_pass.start : *m_pass.start - start;
    if (off > pace.mostOff) {
        return;
    }
    m_pass.pacedStart = m_pass.pacedStart ? std::min(*m_pass.pacedStart, start) : start;
    m_pass.catchUp = pace.catchUp;
    if (pace.rebase) {
        m_pass.start = m_pass.pacedStart;
    }
    Arm();
}

void PassJoin::PassShort(Time end)
{
    if (m_pass.start && !m_pass.pausedAt) {
        m_pass.shortAt = end;
        Arm();
    }
}

void PassJoin::ForgetPass()
{
    m_pass = Pass{};
    if (m_step == Step::Timed && JoinsAtEnd()) { // an instant of its own stays
        m_step = Step::Ready;
    }
}

PassJoin::Time PassJoin::SwapInstant(Time now) const
{
    if (m_kind == Kind::AtInstant) {
        return m_startAt && now >= *m_startAt && now - *m_startAt <= kOnTime ? *m_startAt : now;
    }
    const std::optional<Time> end = PassEnd();
    if (end && now >= *end && now - *end <= kOnTime) {
        return *GridEnd();
    }
    return now;
}

bool PassJoin::SwapsOnGrid(Time start) const
{
    return m_step == Step::Running && JoinGridInstant() == start;
}

PassJoin::Action PassJoin::Paused(Time now)
{
    if (!m_pass.pausedAt) {
        m_pass.pausedAt = now;
    }
    if (m_kind == Kind::AtInstant) {
        return Action::None; // its instant is its own, not the pass's end
    }
    if (m_step == Step::Timed) {
        m_step = Step::Ready;
    } else if (m_step == Step::Running) {
        m_step = Step::Ready;
        return Action::HoldBack;
    }
    return Action::None;
}

void PassJoin::Resumed(Time now)
{
    if (m_pass.pausedAt) {
        m_pass.lastPause = now - *m_pass.pausedAt;
        m_pass.paused += *m_pass.lastPause;
        m_pass.pausedAt.reset();
    }
    Arm();
}

void PassJoin::LastPauseLasted(Nanos length)
{
    if (!m_pass.lastPause || m_pass.pausedAt) {
        return;
    }
    const Nanos off = length > *m_pass.lastPause ? length - *m_pass.lastPause : *m_pass.lastPause - length;
    if (off > kMostPauseMisread) {
        return;
    }
    m_pass.paused += length - *m_pass.lastPause;
    m_pass.lastPause = length;
    Arm();
}

PassJoin::Action PassJoin::Stopped()
{
    const Action action = m_step == Step::Running ? Action::HoldBack : Action::None;
    ForgetPass();
    m_playWhenReady = false;
    if (m_step == Step::Running) {
        m_step = Step::Ready;
    }
    if (m_kind == Kind::NextPass) {
        Reset(); // a next pass belongs to the pass that was stopped
    }
    Untime(); // a stop leaves the timeline: the movie stays loaded, for a play
    return action;
}

void PassJoin::Ended(Time now)
{
    if (!m_pass.length && !m_pass.endedAt) {
        m_pass.endedAt = now;
    }
    Arm();
}

std::optional<PassJoin::Time> PassJoin::GridEnd() const
{
    if (m_pass.pausedAt) {
        return std::nullopt;
    }
    if (m_pass.start && m_pass.length) {
        return *m_pass.start + *m_pass.length + m_pass.paused;
    }
    return m_pass.endedAt;
}

std::optional<PassJoin::Time> PassJoin::PassEnd() const
{
    std::optional<Time> end = GridEnd();
    if (end && m_pass.pacedStart && m_pass.length) {
        const Time paced = *m_pass.pacedStart + *m_pass.length + m_pass.paused;
        const Time grid = *end;
        // Toward the pace, but never further from the grid than the
        // catch-up: the next pass, unpaused just before the join, runs as
        // far off as the join, and its own pace would draw the join after it
        // further still, pass after pass, away from the grid its sound keeps.
        end = std::clamp(*end, paced - m_pass.catchUp, paced + m_pass.catchUp);
        end = std::clamp(*end, grid - m_pass.catchUp, grid + m_pass.catchUp);
    }
    if (end && m_pass.shortAt) {
        end = std::min(*end, *m_pass.shortAt);
    }
    return end;
}

void PassJoin::Arm()
{
    if (m_step == Step::Ready && JoinInstant()) {
        m_step = Step::Timed;
    }
}

std::optional<PassJoin::Time> PassJoin::JoinInstant() const
{
    if (m_kind == Kind::AtInstant) {
        return m_startAt;
    }
    return JoinsAtEnd() ? PassEnd() : std::nullopt;
}

std::optional<PassJoin::Time> PassJoin::JoinGridInstant() const
{
    if (m_kind == Kind::AtInstant) {
        return m_startAt;
    }
    return JoinsAtEnd() ? GridEnd() : std::nullopt;
}

namespace {

// With the loop on, a pass whose second deck holds a show's cue, or a next
// start that failed, starts again on its own deck at its end.
bool RestartsAtEnd(PassJoin::Kind kind, PassJoin::Step step)
{
    return kind == PassJoin::Kind::Cue || kind == PassJoin::Kind::AtInstant || step == PassJoin::Step::Failed;
}

} // namespace

std::optional<PassJoin::Time> PassJoin::WakeAt() const
{
    std::optional<Time> wake;
    const auto earliest = [&wake](Time at) { wake = wake ? std::min(*wake, at) : at; };
    if (const std::optional<Time> join = JoinInstant()) {
        if (m_step == Step::Timed) {
            earliest(*join - kEarlyUnpause);
        } else if (m_step == Step::Running) {
            earliest(*join);
        }
    }
    const std::optional<Time> end = PassEnd();
    if (end && m_loop && !m_pass.restartAsked && RestartsAtEnd(m_kind, m_step) && m_step != Step::Running) {
        earliest(*end);
    }
    return wake;
}

PassJoin::Action PassJoin::Due(Time now)
{
    if (const std::optional<Time> join = JoinInstant()) {
        if (m_step == Step::Timed && now >= *join - kEarlyUnpause) {
            m_step = Step::Running;
            return Action::Unpause;
        }
        if (m_step == Step::Running && now >= *join) {
            return Action::Swap;
        }
    }
    const std::optional<Time> end = PassEnd();
    if (end && m_loop && !m_pass.restartAsked && RestartsAtEnd(m_kind, m_step) && m_step != Step::Running &&
        now >= *end) {
        m_pass.restartAsked = true;
        return Action::RestartOnAir;
    }
    return Action::None;
}
