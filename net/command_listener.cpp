#include "net/command_listener.h"

#include <chrono>
#include <system_error>

#include "net/command_codes.h"
#include "net/datagram_endpoint.h"
#include "util/debug_show_log.h"
#include "util/millisecond_clock.h"

CommandPosters g_commandPosters;
std::unique_ptr<std::thread> g_listenerThread;
std::atomic<int> g_listenerStopRequested{0};
std::atomic<int> g_listenerFinished{0};

namespace {

std::string AnyLocalAddress()
{
    return {};
}

constexpr int kStopWaitRounds = 40;
constexpr auto kStopWaitRound = std::chrono::milliseconds(250);

} // namespace

std::string (*g_listenerLocalAddress)() = &AnyLocalAddress;

void DispatchCommandFrame()
{
    const int receivedAt = static_cast<int>(timeGetTime());
    const uint16_t command = g_commandPort.rxCommand;
    if (command < AxoCmd2Player_LoadPlayFile || command > AxoCmd2Player_ShowLoadPlayFileDelay) {
        return; // not a command for the player: dropped without a line
    }
    WriteDebugShowLog("Msg %s Received at %d\n", CommandName(command), receivedAt);

    // The payload ends right after its last byte on the wire.
    g_commandPort.rxPayload[g_commandPort.rxLength] = '\0';
    const char* text = reinterpret_cast<const char*>(g_commandPort.rxPayload);
    switch (command) {
    case AxoCmd2Player_FullScreen:
        if (g_commandPosters.postFullScreen != nullptr) {
            g_commandPosters.postFullScreen(1);
        }
        break;
    case AxoCmd2Player_Play:
    case AxoCmd2Player_Stop:
        if (g_commandPosters.postCommand != nullptr) {
            g_commandPosters.postCommand(command, nullptr);
        }
        break;
    default:
        if (g_commandPosters.postCommand != nullptr) {
            g_commandPosters.postCommand(command, text);
        }
        break;
    }
}

void CommandListenerThread()
{
    g_commandPort.frameCallback = &DispatchCommandFrame;
    const std::string localAddress = g_listenerLocalAddress != nullptr ? g_listenerLocalAddress() : std::string();
    g_commandPort.Open(localAddress.c_str(), kCommandPort); // a failed open just hears nothing
    do {
        g_commandPort.DoEvents();
    } while (g_listenerStopRequested.load() == 0);
    g_commandPort.Close();
    g_listenerFinished = 1;
}

bool StartCommandListenerThread()
{
    g_listenerStopRequested = 0;
    g_listenerFinished = 0;
    try {
        g_listenerThread = std::make_unique<std::thread>(&CommandListenerThread);
    } catch (const std::system_error&) {
        g_listenerFinished = 1;
        return false;
    }
    return true;
}

void StopCommandListenerThread()
{
    if (!g_listenerThread) {
        return;
    }
    g_listenerStopRequested = 1;
    for (int round = 0; round < kStopWaitRounds && g_listenerFinished.load() == 0; ++round) {
        std::this_thread::sleep_for(kStopWaitRound);
        g_listenerStopRequested = 1;
    }
    if (g_listenerFinished.load() != 0) {
        g_listenerThread->join();
    } else {
        g_listenerThread->detach(); // stuck: the process's end takes it down
    }
    g_listenerThread.reset();
}
