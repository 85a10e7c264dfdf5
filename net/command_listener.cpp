#include "net/command_listener.h"

#include <chrono>
#include <cstdlib>
#include <system_error>

#include "net/announcement.h"
#include "net/command_codes.h"
#include "net/command_frame.h"
#include "net/datagram_endpoint.h"
#include "net/sender_filter.h"
#include "net/snapshot_answers.h"
#include "net/status_board.h"
#include "util/debug_show_log.h"
#include "util/event_line.h"
#include "util/millisecond_clock.h"
#include "util/counted_report.h"
#include "util/report_gate.h"

CommandPosters g_commandPosters;
std::unique_ptr<std::thread> g_listenerThread;

namespace {

std::shared_ptr<ListenerRun> g_listenerRun;  // the thread last started
std::shared_ptr<ListenerRun> g_detachedRun;  // a thread that did not stop in time, while it runs

std::string AnyLocalAddress()
{
    return {};
}

constexpr int kStopWaitRounds = 40;
constexpr auto kReopenInterval = std::chrono::milliseconds(2000);
constexpr auto kStopWaitRound = std::chrono::milliseconds(250);

} // namespace

std::string (*g_listenerLocalAddress)() = &AnyLocalAddress;
void (*g_onListening)(const char* localAddress) = nullptr;

namespace {

constexpr uint32_t kReportInterval = 60000; // floods are reported once a minute

// Status and snapshot replies together: at most so many a second.
ReplyRateLimit g_replyLimit;

bool ReplyAllowed(uint32_t receivedAt)
{
    static CountedReport drops(kReportInterval, [](uint64_t count, const char* since, const char* last) {
        EventLine("status and snapshot queries beyond %d a second dropped: %llu since %s, the last from %s",
                  ReplyRateLimit::kRepliesPerSecond, static_cast<unsigned long long>(count), since, last);
    });
    if (g_replyLimit.Allow(receivedAt)) {
        return true;
    }
    drops.Count(receivedAt, g_commandPort.sourceAddress);
    return false;
}

// Only to the asker; a reply that cannot go at once is not retried.
void ReplyTo(const char* address, uint16_t port, std::span<const uint8_t> frame)
{
    g_commandPort.SetRemoteHost(address);
    g_commandPort.SetRemotePort(port);
    g_commandPort.SetDataToSend(frame.data(), frame.size());
}

// Answers a status query from the latest published status: no call into the
// GUI, libVLC or Qt, and no event processing (the reply is one send).
void AnswerStatusQuery(uint32_t receivedAt)
{
    WriteDebugShowLog("Msg %s Received at %d\n", CommandName(AxoCmd2Player_StatusQuery), static_cast<int>(receivedAt));
    if (!ReplyAllowed(receivedAt)) {
        return;
    }
    const std::string reply = BuildStatusReply(CurrentStatus());
    static uint8_t frame[kMaxFrameSize];
    const size_t length = BuildFrame(AxoCmd2Server_StatusReply,
                                     std::span(reinterpret_cast<const uint8_t*>(reply.data()), reply.size()), frame);
    if (length == 0) {
        return;
    }
    ReplyTo(g_commandPort.sourceAddress, g_commandPort.sourcePort, std::span(frame, length));
}

SnapshotAnswers& Snapshots()
{
    static SnapshotAnswers answers([](const SnapshotAnswers::Asker& asker, std::span<const uint8_t> frame) {
        ReplyTo(asker.address.c_str(), asker.port, frame);
    });
    return answers;
}

// A snapshot query: answered from the image the GUI thread made last, or,
// when none is fresh, once it has made one (the listener loop serves it).
void AnswerSnapshotQuery(uint32_t receivedAt, std::string_view payload)
{
    WriteDebugShowLog("Msg %s Received at %d\n", CommandName(AxoCmd2Player_SnapshotQuery), static_cast<int>(receivedAt));
    const std::optional<int> width = SnapshotWidth(payload);
    if (!width) {
        static ReportGate badWidthReport(kReportInterval);
        if (badWidthReport.Due(receivedAt)) {
            EventLine("snapshot query with a width that is not a number, from %s: not answered",
                      g_commandPort.sourceAddress);
        }
        return;
    }
    if (!ReplyAllowed(receivedAt)) {
        return;
    }
    Snapshots().Ask({g_commandPort.sourceAddress, g_commandPort.sourcePort, *width, receivedAt});
}

} // namespace

bool TakeDatagramFrom(const char* sender)
{
    if (g_senderFilter.AcceptsText(sender, g_serverIp.load())) {
        return true;
    }
    static CountedReport refusals(kReportInterval, [](uint64_t count, const char* since, const char* last) {
        EventLine("refused %llu datagram(s) from senders that --accept-from does not take since %s, the last from %s",
                  static_cast<unsigned long long>(count), since, last);
    });
    NoteRefused();
    refusals.Count(timeGetTime(), sender);
    return false;
}

void DispatchCommandFrame()
{
    const uint32_t receivedAtMs = timeGetTime();
    const int receivedAt = static_cast<int>(receivedAtMs);
    const uint16_t command = g_commandPort.rxCommand;
    if (command == AxoCmd2Player_StatusQuery) {
        AnswerStatusQuery(receivedAtMs);
        return;
    }
    if (command == AxoCmd2Player_SnapshotQuery) {
        AnswerSnapshotQuery(receivedAtMs, std::string_view(reinterpret_cast<const char*>(g_commandPort.rxPayload),
                                                           g_commandPort.rxLength));
        return;
    }
    if (!IsPlayerCommand(command)) {
        return; // not a command for the player: dropped without a line
    }
    NoteCommandHandled();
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

namespace {

// Waits up to the given time, in short steps so a stop request is seen.
void WaitUnlessStopped(std::chrono::milliseconds time, const ListenerRun& run)
{
    constexpr auto kStep = std::chrono::milliseconds(50);
    for (auto waited = std::chrono::milliseconds(0); waited < time && run.stopRequested.load() == 0;
         waited += kStep) {
        std::this_thread::sleep_for(kStep);
    }
}

const char* Shown(const std::string& address)
{
    return address.empty() ? "any address" : address.c_str();
}

} // namespace

bool CommandListenerFinished()
{
    return !g_listenerRun || g_listenerRun->finished.load() != 0;
}

void CommandListenerThread(std::string localAddress, std::shared_ptr<ListenerRun> run)
{
    g_commandPort.frameCallback = &DispatchCommandFrame;
    g_commandPort.senderCheck = &TakeDatagramFrom;
    bool toldFailure = false;
    do {
        if (g_commandPort.isOpen.load() == 0) {
            // The port may be taken, or the address not there yet: try again
            // every two seconds instead of spinning, and say so once.
            if (g_commandPort.Open(localAddress.c_str(), kCommandPort) != 0) {
                if (!toldFailure) {
                    EventLine("cannot listen on %s port %u; trying again every 2 s", Shown(localAddress),
                              kCommandPort);
                    toldFailure = true;
                }
                WaitUnlessStopped(kReopenInterval, *run);
                continue;
            }
            EventLine("listening for commands on %s port %u", Shown(localAddress), kCommandPort);
            NoteListening((localAddress.empty() ? std::string("0.0.0.0") : localAddress) + ":" +
                          std::to_string(kCommandPort));
            if (g_onListening != nullptr) {
                g_onListening(Shown(localAddress));
            }
        }
        g_commandPort.DoEvents();
        Snapshots().ServeWaiting(timeGetTime());
        FlushCountedReports(timeGetTime()); // a minute's count is told even when nothing more comes
    } while (run->stopRequested.load() == 0);
    g_commandPort.Close();
    run->finished = 1;
}

namespace {

// The process may end through exit() without the view's shutdown (Qt ends it
// so when the X server goes away): the listener is stopped and joined first,
// or the still-running thread object would abort the exit.
void StopListenerAtExit()
{
    if (g_listenerThread) {
        StopCommandListenerThread();
    }
}

} // namespace

bool StartCommandListenerThread()
{
    static const bool stopAtExit = std::atexit(&StopListenerAtExit) == 0;
    (void)stopAtExit;
    if (g_detachedRun) {
        if (g_detachedRun->finished.load() == 0) {
            // Two threads on one port would share its endpoint.
            EventLine("%s", "the command listener stopped earlier has not ended yet: not started again");
            return false;
        }
        g_detachedRun.reset();
    }
    // The address is chosen here, on the caller's thread: the listener never
    // reads the adapter list, which the GUI thread may read anew.
    std::string localAddress = g_listenerLocalAddress != nullptr ? g_listenerLocalAddress() : std::string();
    auto run = std::make_shared<ListenerRun>();
    try {
        g_listenerThread = std::make_unique<std::thread>(&CommandListenerThread, std::move(localAddress), run);
    } catch (const std::system_error&) {
        g_listenerRun.reset();
        return false;
    }
    g_listenerRun = std::move(run);
    return true;
}

void StopCommandListenerThread()
{
    if (!g_listenerThread) {
        return;
    }
    g_listenerRun->stopRequested = 1;
    for (int round = 0; round < kStopWaitRounds && g_listenerRun->finished.load() == 0; ++round) {
        std::this_thread::sleep_for(kStopWaitRound);
    }
    if (g_listenerRun->finished.load() != 0) {
        g_listenerThread->join();
    } else {
        g_listenerThread->detach(); // stuck: the process's end takes it down
        g_detachedRun = g_listenerRun;
    }
    g_listenerThread.reset();
}
