/*
 * Reports the player's state to the service manager from two threads: the listener thread sends
 * readiness through g_onListening, and a timer in the GUI thread's event loop sends the watchdog
 * pings.
 */
#include "app/service_notifier.h"

#include <systemd/sd-daemon.h>

#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>

#include "net/command_listener.h"
#include "util/event_line.h"

namespace {

void OnListening(const char* localAddress)
{
    // sd_notify only sends a datagram: safe from the listener thread.
    sd_notifyf(0, "READY=1\nSTATUS=listening for commands on %s", localAddress);
}

} // namespace

void StartServiceNotifier()
{
    // Set before the watchdog test, so a unit without a watchdog still reports ready.
    g_onListening = &OnListening;
    uint64_t watchdogUs = 0;
    if (sd_watchdog_enabled(0, &watchdogUs) <= 0 || watchdogUs == 0) {
        return;
    }
    auto* timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, [] { sd_notify(0, "WATCHDOG=1"); });
    // Dividing by 2000 halves the interval and turns microseconds into milliseconds: 10000000 us
    // gives 5000 ms. The minimum of 1 avoids a zero interval, which would fire without pause.
    timer->start(std::chrono::milliseconds(std::max<uint64_t>(watchdogUs / 2000, 1)));
    sd_notify(0, "WATCHDOG=1");
    EventLine("watchdog: a ping every %llu ms", static_cast<unsigned long long>(std::max<uint64_t>(watchdogUs / 2000, 1)));
}

void NotifyServiceStopping()
{
    g_onListening = nullptr;
    sd_notify(0, "STOPPING=1");
}

void ArmTestHang()
{
    const char* after = std::getenv("AXO_TEST_HANG_GUI_AFTER_MS");
    if (after == nullptr) {
        return;
    }
    // The sleep runs inside a timer callback, so it blocks the event loop and the watchdog timer
    // with it.
    QTimer::singleShot(std::atoi(after), [] {
        EventLine("test hang: the GUI thread stops answering");
        if (const char* duration = std::getenv("AXO_TEST_HANG_GUI_FOR_MS")) {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(duration)));
            EventLine("test hang: the GUI thread runs again");
            return;
        }
        for (;;) {
            std::this_thread::sleep_for(std::chrono::hours(1));
        }
    });
}
