// The GUI thread while commands held behind a delayed start (111) are
// carried out: the real player (frame, view, engine, libVLC) on a private
// Xvfb plays a clip; a 111 and then COMMANDS mutes and unmutes arrive by the
// view's posted events, as the listener posts them, and are held for the
// delay. Once it is over, a timer of the GUI thread's own, due at once every
// turn, tells how long each turn took. Reports the longest turn and how long
// the held commands took in all.
//
// usage: held_commands_bench CLIP [COMMANDS]   (inside a network namespace)
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "in_process_player.h"
#include "net/command_codes.h"
#include "view/view_events.h"
// X11's headers after the player's: they define None.
#include "support/private_x_server.h"

namespace {

using Clock = std::chrono::steady_clock;

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s CLIP [COMMANDS]\n", argv[0]);
        return 2;
    }
    char clip[PATH_MAX];
    if (realpath(argv[1], clip) == nullptr) {
        std::fprintf(stderr, "no clip at %s\n", argv[1]);
        return 2;
    }
    // The view takes at most 10000 waiting commands: the 111, these and the last one.
    const int commands = argc > 2 ? std::clamp(std::atoi(argv[2]), 1, 9998) : 9998;
    PrivateXServer xServer;
    if (const std::string failure = xServer.Start(); !failure.empty()) {
        std::fprintf(stderr, "%s\n", failure.c_str());
        return 1;
    }
    InProcessPlayer player;
    CChildView* view = g_childView.load();
    if (!player.Started()) {
        std::fprintf(stderr, "the player did not start\n");
        return 1;
    }
    LoadMovie(clip);
    PlayMovie();
    RunEventsFor(1.5);
    PostViewCommand(AxoCmd2Player_ShowLoadPlayFileDelay, (std::string("300,1,") + clip).c_str());
    for (int i = 0; i < commands; ++i) {
        PostViewCommand(AxoCmd2Player_Mute, i % 2 == 0 ? "1" : "0");
    }
    PostViewCommand(AxoCmd2Player_Loop, "1"); // the last one held: the loop is on once all ran
    // Every turn of the GUI thread fires this timer once: the time between
    // two firings is how long the turn between them took.
    QElapsedTimer sincePrevious;
    qint64 longestUs = 0;
    bool draining = false;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 turn = sincePrevious.nsecsElapsed() / 1000;
        sincePrevious.restart();
        if (draining) {
            longestUs = std::max(longestUs, turn);
        }
    });
    sincePrevious.start();
    probe.start(0);
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    // The posted commands are taken (and held) first; the turns are counted
    // from the end of the delay, whose turn runs the first slice.
    while (!view->DelayedPlayPending() && Clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    while (view->DelayedPlayPending() && Clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        draining = true; // from the turn after this one, which may be the delay's end
    }
    const auto drainStart = Clock::now();
    while (!g_playbackEngine->Looping() && Clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    const double drainMs = std::chrono::duration<double, std::milli>(Clock::now() - drainStart).count();
    draining = false;
    probe.stop();
    const bool allRan = g_playbackEngine->Looping();
    std::printf("| %d commands held behind a 111, carried out after its delay: longest turn of the GUI thread / all "
                "of them | %.1f ms / %.0f ms | %s | target 50 ms |\n",
                commands + 1, static_cast<double>(longestUs) / 1000.0, drainMs, allRan ? "all ran" : "NOT ALL RAN");
    return allRan ? 0 : 1;
}
