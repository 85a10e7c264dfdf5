#pragma once
#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

#include "net/show_command.h"

// Hands the remote commands to the engine on the GUI thread, in arrival
// order. A delayed start (111) holds every command that arrives during its
// delay; once the start has played they run, in order, until one starts a
// new delay. The window stays responsive meanwhile: a timer, not a wait.
// What was held runs in slices of kSlice, each its own turn of the GUI
// thread, so thousands of held commands never stop the repaint, the status
// or the watchdog's ping; commands that come meanwhile queue behind them.
class CommandScheduler {
public:
    struct Actions {
        // Carries a command out (logs it, calls the engine); a 111 hands
        // back its delay.
        std::function<std::optional<uint32_t>(const ShowCommand&)> run;
        std::function<void()> playDelayed; // the delayed start itself
        std::function<void()> fullScreen;  // a 108 that was held
        // A command that came by a posted event has been carried out (it no
        // longer counts as waiting).
        std::function<void()> carriedOut;
    };

    CommandScheduler(QObject* owner, Actions actions);

    // A command (a 108 when fullScreen); posted: it came by a posted event.
    void Take(ShowCommand command, bool posted);
    // Whether a 108 must wait (a delayed start is pending); it is then held.
    bool HoldFullScreen(bool posted);

    // The start-up holds every command until it is through: its announcement
    // holds the GUI thread for 2 to 3 s, and a movie started before it would
    // play on behind a screen that shows nothing and end unseen (a loop's
    // next pass never prepared). Released, the commands run in arrival order.
    void HoldForStartUp() { m_startUpHold = true; }
    void StartUpDone();

    bool DelayPending() const { return m_delayPending; }
    // Commands held and not carried out yet (during a delay, or after it
    // while they run slice by slice).
    size_t HeldCount() const { return m_held.size(); }

    // How long one turn may carry out held commands; one always runs.
    static constexpr std::chrono::milliseconds kSlice{20};
    // Milliseconds left of the delay, -1 when none is pending.
    int64_t DelayRemainingMs() const;

private:
    struct Held {
        bool fullScreen = false;
        bool posted = false;
        ShowCommand command;
    };
    void Run(const ShowCommand& command, bool posted);
    void ArmTimer();
    void OnTimer();
    // Carries out held commands for one slice; sets the next slice when
    // some are left.
    void RunHeld();

    Actions m_actions;
    bool m_delayPending = false;
    bool m_startUpHold = false;
    std::chrono::steady_clock::time_point m_playAt;
    QTimer m_timer;
    QTimer m_nextSlice;
    std::deque<Held> m_held;
};
