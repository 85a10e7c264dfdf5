#include "app/shutdown_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>

#include "app/main_frame.h"
#include "util/event_line.h"

namespace {

int g_pipe[2] = {-1, -1};
std::atomic<int> g_signal{0};

void OnSignal(int number)
{
    const int savedErrno = errno; // the interrupted code may be about to read it
    g_signal = number;
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = write(g_pipe[1], &byte, 1);
    errno = savedErrno;
}

void OnSignalByte()
{
    char bytes[16];
    while (read(g_pipe[0], bytes, sizeof bytes) > 0) {
    }
    EventLine("signal %d: shutting down", g_signal.load());
    if (g_mainFrame != nullptr) {
        g_mainFrame->close(); // as File > Exit
    } else {
        QCoreApplication::quit();
    }
}

} // namespace

void IgnoreBrokenPipes()
{
    // Standard error may be a pipe whose reader has gone (a "| tee" ended, a
    // log collector restarted): a write there fails with EPIPE and the show
    // goes on, rather than the default of ending the process.
    signal(SIGPIPE, SIG_IGN);
}

void InstallShutdownSignals()
{
    if (pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        EventLine("no shutdown on signals: pipe failed");
        return;
    }
    auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, [] { OnSignalByte(); });
    struct sigaction action {};
    action.sa_handler = &OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
        sigaction(number, &action, nullptr);
    }
}

bool ShutdownSignalReceived()
{
    return g_signal.load() != 0;
}
