/*
 * Checks in what order and when a CommandScheduler carries out commands, with a real Qt event loop
 * driving its delays. Each test passes callbacks that note the command codes in a vector, feeds
 * commands in through Take, and turns the loop with Spin until the expected state is reached. The
 * first callback answers a 111 with its delay and other codes with nullopt; that delay is what
 * keeps later commands held. The vector is then compared with the order of arrival.
 */
#include "view/command_scheduler.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <thread>
#include <vector>

namespace {

ShowCommand Command(uint16_t code, uint32_t delayMs = 0)
{
    ShowCommand command;
    command.code = code;
    command.delayMs = delayMs;
    return command;
}

// Built on the first call and shared by the tests, since a process may have only one
// QCoreApplication. The argc and argv are static because Qt keeps referring to them for as long as
// the application lives. Each test calls this first, as timers need it.
QCoreApplication& App()
{
    static int argc = 1;
    static char name[] = "command_scheduler_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Runs the event loop until done() or the time is up.
bool Spin(const std::function<bool()>& done, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The condition is asked before events are processed, so one that already holds returns at
    // once. A predicate that stays false turns this into a plain wait during which timers still
    // fire.
    while (!done() && std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // Asked once more, so a condition met in the last pass counts even when the time is up.
    return done();
}

// After a delayed start, thousands of held commands (each a little work)
// run in arrival order, commands that come meanwhile behind them, and the
// GUI thread gets its turns between slices: a timer of its own keeps firing.
TEST(CommandScheduler, HeldCommandsRunInOrderInSlicesThatLeaveTheGuiThreadItsTurns)
{
    App();
    QObject owner;
    std::vector<uint16_t> carriedOut;
    bool played = false;
    CommandScheduler scheduler(&owner, {[&](const ShowCommand& command) -> std::optional<uint32_t> {
                                            // With 10000 held commands this adds up to at least
                                            // 200 ms of work, enough for a run in a single turn to
                                            // starve the probe timer.
                                            std::this_thread::sleep_for(std::chrono::microseconds(20));
                                            carriedOut.push_back(command.code);
                                            if (command.code == 111) {
                                                return command.delayMs;
                                            }
                                            return std::nullopt;
                                        },
                                        [&] { played = true; }, [] {}, {}});
    // Nothing turns the event loop until Spin below, so the 50 ms delay cannot end while the
    // commands are queued and the held count is exact.
    scheduler.Take(Command(111, 50), false);
    constexpr int kHeld = 10000;
    for (int i = 0; i < kHeld; ++i) {
        // Alternating codes make a swap of two neighbours visible.
        scheduler.Take(Command(i % 2 == 0 ? 105 : 106), true);
    }
    EXPECT_EQ(scheduler.HeldCount(), static_cast<size_t>(kHeld));
    int turnsBetween = 0;
    bool lateOneTaken = false;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, &owner, [&] {
        // Counts only turns after the delay has ended and while commands are still waiting.
        if (played && scheduler.HeldCount() > 0) {
            ++turnsBetween;
            if (!lateOneTaken) {
                scheduler.Take(Command(107), true); // comes while the held ones run
                lateOneTaken = true;
            }
        }
    });
    // An interval of 0 fires whenever the event loop gets a pass.
    probe.start(0);
    ASSERT_TRUE(Spin([&] { return played && scheduler.HeldCount() == 0; }, 20000));
    probe.stop();
    // The 111, the 10000 held ones and the late 107 make 10002.
    ASSERT_EQ(carriedOut.size(), static_cast<size_t>(kHeld + 2));
    EXPECT_EQ(carriedOut.front(), 111);
    for (int i = 0; i < kHeld; ++i) {
        ASSERT_EQ(carriedOut[1 + i], i % 2 == 0 ? 105 : 106) << "out of order at " << i;
    }
    EXPECT_EQ(carriedOut.back(), 107) << "a command that came meanwhile ran before those held";
    EXPECT_GE(turnsBetween, 2) << "the held commands ran in one turn";
    EXPECT_FALSE(scheduler.DelayPending());
}

// A held 111 starts a new delay: the commands behind it wait for it.
TEST(CommandScheduler, AHeldDelayedStartHoldsWhatCameAfterIt)
{
    App();
    QObject owner;
    std::vector<uint16_t> carriedOut;
    int plays = 0;
    CommandScheduler scheduler(&owner, {[&](const ShowCommand& command) -> std::optional<uint32_t> {
                                            carriedOut.push_back(command.code);
                                            if (command.code == 111) {
                                                return command.delayMs;
                                            }
                                            return std::nullopt;
                                        },
                                        [&] { ++plays; }, [] {}, {}});
    scheduler.Take(Command(111, 30), false);
    scheduler.Take(Command(105), false);
    scheduler.Take(Command(111, 200), false);
    scheduler.Take(Command(107), false);
    ASSERT_TRUE(Spin([&] { return plays == 1; }, 2000));
    // Long enough for a 107 let go too early to show, yet well inside the 200 ms delay.
    Spin([] { return false; }, 50);
    EXPECT_EQ(carriedOut, (std::vector<uint16_t>{111, 105, 111})) << "the 107 ran inside the second delay";
    EXPECT_TRUE(scheduler.DelayPending());
    ASSERT_TRUE(Spin([&] { return plays == 2 && scheduler.HeldCount() == 0; }, 2000));
    EXPECT_EQ(carriedOut, (std::vector<uint16_t>{111, 105, 111, 107}));
}

} // namespace

// The start-up holds what the show sends until it is through (its
// announcement holds the GUI thread): then all of it runs, in order, a 108
// and a delayed start among it, and what follows runs at once.
TEST(CommandScheduler, TheStartUpHoldsCommandsUntilItIsThroughThenRunsThemInOrder)
{
    App();
    QObject owner;
    std::vector<uint16_t> carriedOut;
    bool played = false;
    CommandScheduler scheduler(&owner, {[&](const ShowCommand& command) -> std::optional<uint32_t> {
                                            carriedOut.push_back(command.code);
                                            if (command.code == 111) {
                                                return command.delayMs;
                                            }
                                            return std::nullopt;
                                        },
                                        [&] { played = true; }, [&] { carriedOut.push_back(108); }, {}});
    scheduler.HoldForStartUp();
    scheduler.Take(Command(114), true);
    scheduler.Take(Command(104), true);
    // The full-screen request takes its place in the same queue, third of five, and shows up as
    // 108 through the third callback.
    EXPECT_TRUE(scheduler.HoldFullScreen(true));
    scheduler.Take(Command(111, 30), true);
    scheduler.Take(Command(105), true);
    Spin([] { return false; }, 50);
    EXPECT_TRUE(carriedOut.empty()) << "carried out during the start-up";
    EXPECT_EQ(scheduler.HeldCount(), 5u);

    scheduler.StartUpDone();
    // Checked without turning the loop: StartUpDone itself runs the queue up to the 111, whose 30
    // ms delay then holds the 105.
    EXPECT_EQ(carriedOut, (std::vector<uint16_t>{114, 104, 108, 111})) << "the 105 waits for the delayed start";
    ASSERT_TRUE(Spin([&] { return played && scheduler.HeldCount() == 0; }, 2000));
    EXPECT_EQ(carriedOut, (std::vector<uint16_t>{114, 104, 108, 111, 105}));

    scheduler.StartUpDone(); // twice: nothing more
    scheduler.Take(Command(107), true);
    EXPECT_EQ(carriedOut.back(), 107) << "after the start-up a command runs at once";
}
