#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <functional>

class QWidget;

// The steps of start-up, shutdown and the menu that the node address, the
// command network, Player Controls and the update check carry out. The shell
// calls each one at its place in the order; a step that is not installed is
// skipped.
struct PlayerHooks {
    // While the view is created, before libVLC starts. May end the process.
    std::function<void()> checkForUpdatedVersion;

    // First paint, in this order after the player is bound to the view.
    std::function<int()> readNodeAddress;      // the node address, 0 when unset (warning box)
    std::function<void()> readAdapterList;
    std::function<bool()> startCommandListener; // false: not started (message box)
    std::function<void()> announceNode;

    // Shutdown, after libVLC is released: ask the listener to stop and wait.
    std::function<void()> stopCommandListener;

    // Menu and keys.
    std::function<void(QWidget* owner)> openPlayerControls;
    std::function<void(QWidget* owner)> openNodeAddress;
};

extern PlayerHooks g_playerHooks;

// How the player was started (its command line); the defaults are its
// behaviour without options.
struct StartupOptions {
    bool unattended = false; // no modal box: messages become lines on standard error
    bool fullScreen = false; // full screen once the start-up's messages are through
    bool loop = false;       // movies start again at their end, as after a 114 1
    std::string playFile;    // played once the start-up is through, as a 104 would; empty: none
    std::optional<int64_t> timelineT0Ms; // with playFile: on this timeline, as a 118 would put it
};
extern StartupOptions g_startupOptions;

// Set by a start-up step that ends the program (Yes to the update offer):
// the view then starts no libVLC, and the program ends through its normal
// shutdown without entering the event loop.
extern bool g_endRequested;

// A start-up message: a box for the operator (OK), or with --unattended a
// line on standard error, after which the start-up goes on at once.
void ShowStartupMessage(QWidget* owner, const char* text);

inline constexpr const char* kNodeAddressUnsetText =
    "You Must Set an AXO Node Address \r\n\r\nBefore AXO can Control this Computer";
inline constexpr const char* kListenerNotStartedText = "Unable to Allocate TcpIp Thread";
