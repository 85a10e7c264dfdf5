#pragma once
// Where the sound benchmarks play and listen: a private X server and a
// private null sink, whose monitor ("show.monitor", mono, 48 kHz) is
// recorded as the benchmark hears what a player plays.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "support/private_x_server.h"
#include "support/pulse_null_sink.h"

// The screen and the sink, for the life of the benchmark.
struct SoundBenchStage {
    PrivateXServer xServer;
    PulseNullSink sink;
    // Empty when both started; otherwise what went wrong.
    std::string Start()
    {
        std::string failure = xServer.Start();
        return failure.empty() ? sink.Start() : failure;
    }
};

struct MonitorRecording {
    std::vector<int16_t> samples;
    // When the first sample was heard (ms of CLOCK_MONOTONIC): the earliest
    // "read time less what was read so far", the read that came soonest
    // after its samples.
    double startMs = 0;
};

inline MonitorRecording RecordMonitor(double seconds, int latencyMs)
{
    using Clock = std::chrono::steady_clock;
    MonitorRecording recording;
    int fds[2];
    if (pipe(fds) != 0) {
        return recording;
    }
    const std::string latency = "--latency-msec=" + std::to_string(latencyMs);
    const pid_t recorder = fork();
    if (recorder == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        execlp("parec", "parec", "--device=show.monitor", "--raw", "--format=s16le", "--rate=48000", "--channels=1",
               latency.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    recording.startMs = 1e300;
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
        pollfd ready{fds[0], POLLIN, 0};
        if (poll(&ready, 1, 20) <= 0) {
            continue;
        }
        int16_t block[1024];
        const ssize_t got = read(fds[0], block, sizeof block);
        const double readMs = std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count();
        recording.samples.insert(recording.samples.end(), block, block + std::max<ssize_t>(got, 0) / 2);
        recording.startMs =
            std::min(recording.startMs, readMs - static_cast<double>(recording.samples.size()) * 1000 / 48000);
    }
    kill(recorder, SIGTERM);
    waitpid(recorder, nullptr, 0);
    close(fds[0]);
    return recording;
}
