#pragma once

// Talks to the service manager (systemd) when the player runs as a unit of
// Type=notify; without NOTIFY_SOCKET every call does nothing.
//   READY=1     once the command port is open (from the listener thread);
//   WATCHDOG=1  from a timer on the GUI thread at half the unit's WatchdogSec,
//               so a GUI thread that hangs stops the pings and systemd
//               restarts the player;
//   STOPPING=1  when the shutdown begins.
void StartServiceNotifier();
void NotifyServiceStopping();

// For tests only: with AXO_TEST_HANG_GUI_AFTER_MS=N in the environment, the
// GUI thread stops answering N milliseconds after the start, for good or,
// with AXO_TEST_HANG_GUI_FOR_MS=M, for M milliseconds.
void ArmTestHang();
