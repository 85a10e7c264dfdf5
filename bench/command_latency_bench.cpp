// From a datagram leaving a show server to the view handling its command:
// the real player (frame, view, listener thread) on a private Xvfb, a burst
// of 110 cues sent to port 4311, each stamped with its send time. Reports
// median and 99th percentile and how many of the burst never arrived.
//
// usage: command_latency_bench [FRAMES] [PAUSE_US]   (inside a network namespace)
#include <QCoreApplication>
#include <QEvent>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "bench_stats.h"
#include "app/axo_video_player_app.h"
#include "app/player_wiring.h"
#include "net/command_frame.h"
#include "net/datagram_endpoint.h"
#include "support/private_x_server.h"
#include "support/scoped_work_dir.h"
#include "support/udp_peer.h"
#include "view/child_view.h"
#include "view/view_events.h"

namespace {

double NowUs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1e6 + now.tv_nsec / 1e3;
}

// Notes when each command reaches the view, just before the view handles it.
class HandledRecorder : public QObject {
public:
    explicit HandledRecorder(size_t frames) : handledAt(frames, 0) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == WM_VIEW_COMMAND && watched == g_childView.load()) {
            auto* command = static_cast<ViewCommandEvent*>(event);
            const std::string& payload = command->Payload();
            const size_t comma = payload.find(',');
            if (comma != std::string::npos) {
                const size_t index = std::strtoul(payload.c_str() + comma + 1, nullptr, 10);
                if (index < handledAt.size()) {
                    handledAt[index] = NowUs();
                    ++handled;
                }
            }
        }
        return false;
    }
    std::vector<double> handledAt;
    size_t handled = 0;
};

} // namespace

int main(int argc, char** argv)
{
    const size_t frames = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 5000;
    const long pauseUs = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 0;
    if (frames == 0) {
        std::fprintf(stderr, "usage: %s [FRAMES] [PAUSE_US]\n", argv[0]);
        return 2;
    }
    PrivateXServer xServer;
    if (const std::string failure = xServer.Start(); !failure.empty()) {
        std::fprintf(stderr, "%s\n", failure.c_str());
        return 1;
    }
    ScopedWorkDir workDir; // the player's files go to a folder removed at the end
    if (std::FILE* node = std::fopen("AXO_NodeAddress.txt", "w")) { // no warning box at start-up
        std::fputs("3\n", node);
        std::fclose(node);
    }

    PrepareWindowSystem();
    InstallPlayerHooks();
    int appArgc = 1;
    char name[] = "AXO_VideoPlayer";
    char* appArgv[] = {name, nullptr};
    CAXO_VideoPlayerApp app(appArgc, appArgv);
    app.InitInstance();
    while (g_commandPort.isOpen == 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    HandledRecorder recorder(frames);
    app.installEventFilter(&recorder);

    // The show server: another thread, one datagram per cue.
    std::vector<double> sentAt(frames, 0);
    std::thread server([&] {
        UdpPeer peer;
        for (size_t i = 0; i < frames; ++i) {
            const std::string payload = "999999," + std::to_string(i); // a cue nothing waits for
            uint8_t frame[kMaxFrameSize];
            const size_t size =
                BuildFrame(110, std::span(reinterpret_cast<const uint8_t*>(payload.data()), payload.size()), frame);
            sentAt[i] = NowUs();
            peer.SendTo(g_commandPort.localHost, kCommandPort, std::vector<uint8_t>(frame, frame + size));
            if (pauseUs > 0) {
                std::this_thread::sleep_for(std::chrono::microseconds(pauseUs));
            }
        }
    });
    const double deadline = NowUs() + 10e6 + static_cast<double>(frames) * static_cast<double>(pauseUs);
    while (recorder.handled < frames && NowUs() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    server.join();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    app.removeEventFilter(&recorder);

    std::vector<double> latencies;
    for (size_t i = 0; i < frames; ++i) {
        if (recorder.handledAt[i] > 0) {
            latencies.push_back(recorder.handledAt[i] - sentAt[i]);
        }
    }
    std::printf("burst of %zu cues (pause %ld us between sends)\n", frames, pauseUs);
    std::printf("lost:   %zu\n", frames - latencies.size());
    if (!latencies.empty()) {
        std::printf("datagram sent to view handling: median %.0f us, p99 %.0f us, max %.0f us\n",
                    Percentile(latencies, 0.5), Percentile(latencies, 0.99),
                    *std::max_element(latencies.begin(), latencies.end()));
    }
    app.ExitInstance(0);
    return latencies.size() == frames ? 0 : 3;
}
