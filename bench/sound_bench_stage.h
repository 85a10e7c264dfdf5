#pragma once
// Where the sound benchmarks play and listen: a private X server and a
// private null sink, whose monitor is recorded (PulseNullSink::RecordTimed)
// as the benchmark hears what a player plays.
#include <string>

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
        return failure.empty() ? sink.Start(false) : failure;
    }
};
