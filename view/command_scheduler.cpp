#include "view/command_scheduler.h"

#include <algorithm>

CommandScheduler::CommandScheduler(QObject* owner, Actions actions) : m_actions(std::move(actions))
{
    m_timer.setSingleShot(true);
    // Qt's default timer may fire up to 5 % late: 0.5 s on a 10 s cue.
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, owner, [this] { OnTimer(); });
    m_nextSlice.setSingleShot(true);
    QObject::connect(&m_nextSlice, &QTimer::timeout, owner, [this] { RunHeld(); });
}

void CommandScheduler::Take(ShowCommand command, bool posted)
{
    if (m_startUpHold || m_delayPending || !m_held.empty()) {
        m_held.push_back({false, posted, std::move(command)});
        return;
    }
    Run(command, posted);
}

bool CommandScheduler::HoldFullScreen(bool posted)
{
    if (!m_startUpHold && !m_delayPending && m_held.empty()) {
        return false;
    }
    m_held.push_back({true, posted, {}});
    return true;
}

void CommandScheduler::Run(const ShowCommand& command, bool posted)
{
    const auto received = std::chrono::steady_clock::now(); // a delay counts from here, not from the load
    const std::optional<uint32_t> delay = m_actions.run(command);
    if (posted && m_actions.carriedOut) {
        m_actions.carriedOut();
    }
    if (delay) {
        m_delayPending = true;
        m_playAt = received + std::chrono::milliseconds(*delay);
        ArmTimer();
    }
}

void CommandScheduler::StartUpDone()
{
    if (m_startUpHold) {
        m_startUpHold = false;
        RunHeld();
    }
}

int64_t CommandScheduler::DelayRemainingMs() const
{
    if (!m_delayPending) {
        return -1;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(m_playAt - std::chrono::steady_clock::now());
    return std::max<int64_t>(0, left.count());
}

void CommandScheduler::ArmTimer()
{
    // A delay can be up to 49 days; the timer is re-armed in steps it can hold.
    constexpr std::chrono::milliseconds kLongestStep(24 * 60 * 60 * 1000);
    const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(m_playAt - std::chrono::steady_clock::now());
    m_timer.start(std::clamp(remaining, std::chrono::milliseconds(0), kLongestStep));
}

void CommandScheduler::OnTimer()
{
    if (std::chrono::steady_clock::now() < m_playAt) {
        ArmTimer();
        return;
    }
    m_delayPending = false;
    m_actions.playDelayed();
    RunHeld();
}

void CommandScheduler::RunHeld()
{
    // What arrived meanwhile, in arrival order, until one starts a new delay.
    const auto sliceEnd = std::chrono::steady_clock::now() + kSlice;
    for (bool first = true; !m_held.empty() && !m_delayPending; first = false) {
        if (!first && std::chrono::steady_clock::now() >= sliceEnd) {
            m_nextSlice.start(0); // the rest in the next turn, after what waits (a repaint, the status)
            return;
        }
        Held held = std::move(m_held.front());
        m_held.pop_front();
        if (held.fullScreen) {
            m_actions.fullScreen();
            if (held.posted && m_actions.carriedOut) {
                m_actions.carriedOut();
            }
        } else {
            Run(held.command, held.posted);
        }
    }
}
