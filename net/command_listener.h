#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

// The command listener: a worker thread that owns g_commandPort on port 4311,
// runs its event processing until asked to stop, and hands every command
// frame to the GUI thread. It never calls a playback operation itself.

// How the listener reaches the view: posting only, each post carrying its
// own copy of the payload. Installed by the player before the thread starts.
struct CommandPosters {
    void (*postCommand)(uint16_t command, const char* payloadOrNull) = nullptr;
    void (*postFullScreen)(int enter) = nullptr;
};
extern CommandPosters g_commandPosters;

// The local address the listener binds to; empty for any. Read once, on the
// thread that starts the listener.
extern std::string (*g_listenerLocalAddress)();

// Called on the listener thread each time it has opened its port (the
// service manager hears that the player is ready); none in tests.
extern void (*g_onListening)(const char* localAddress);

extern std::unique_ptr<std::thread> g_listenerThread; // present when the thread was started

// One listener thread's own stop request and end, shared by the thread and
// whoever started it: a thread left running after a stop that timed out
// keeps its request, whatever a later thread is told.
struct ListenerRun {
    std::atomic<int> stopRequested{0};
    std::atomic<int> finished{0};
};

// Whether the listener last started has ended (true when none was started).
bool CommandListenerFinished();

// The thread's procedure. A port it cannot open (taken, or its address not
// there yet) is tried again every two seconds, with one line on standard
// error.
void CommandListenerThread(std::string localAddress, std::shared_ptr<ListenerRun> run);

// g_commandPort's sender check: whether g_senderFilter takes the sender; a
// refused datagram is counted for the status reply and reported on standard
// error at most once a minute, with the last sender.
bool TakeDatagramFrom(const char* sender);

// g_commandPort's frame callback: logs the command's arrival in the debug
// show log and posts it to the view.
void DispatchCommandFrame();

// Starts the thread; false when no thread could be made, or while a thread
// left running by an earlier stop still has the port.
bool StartCommandListenerThread();

// Asks the thread to stop and waits for it at most 40 x 250 ms. A thread that
// does not end in that time is left to the process's end; until it ends, no
// new listener is started.
void StopCommandListenerThread();
