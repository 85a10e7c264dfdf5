// Throughput of the endpoint's receive path: datagrams in, frames delivered,
// with a plain memcpy of the same bytes as the yardstick.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "net/command_frame.h"
#include "net/datagram_endpoint.h"

namespace {

// A datagram holding framesPerDatagram frames of a 104 with a movie path.
std::vector<uint8_t> Datagram(int framesPerDatagram)
{
    const std::string path = "/shows/exhibition/hall_3/intro_loop_1080p.mp4";
    std::vector<uint8_t> datagram;
    for (int i = 0; i < framesPerDatagram; ++i) {
        uint8_t frame[kMaxFrameSize];
        const size_t size = BuildFrame(104, std::span(reinterpret_cast<const uint8_t*>(path.data()), path.size()), frame);
        datagram.insert(datagram.end(), frame, frame + size);
    }
    return datagram;
}

void BM_Reassembly(benchmark::State& state)
{
    const auto endpoint = std::make_unique<DatagramSocketAllRcvAllXmit>();
    int64_t delivered = 0;
    endpoint->frameCallback = [&delivered] { ++delivered; };
    const std::vector<uint8_t> datagram = Datagram(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        endpoint->OnDataIn(datagram.data(), datagram.size(), "10.77.0.2", 40000);
    }
    state.SetItemsProcessed(delivered);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(datagram.size()));
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(delivered), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Reassembly)->Arg(1)->Arg(20)->Arg(90);

// A frame split over two datagrams: the held-back path.
void BM_ReassemblySplit(benchmark::State& state)
{
    const auto endpoint = std::make_unique<DatagramSocketAllRcvAllXmit>();
    int64_t delivered = 0;
    endpoint->frameCallback = [&delivered] { ++delivered; };
    const std::vector<uint8_t> frame = Datagram(1);
    const size_t half = frame.size() / 2;
    for (auto _ : state) {
        endpoint->OnDataIn(frame.data(), half, "10.77.0.2", 40000);
        endpoint->OnDataIn(frame.data() + half, frame.size() - half, "10.77.0.2", 40000);
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(delivered), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReassemblySplit);

// The same bytes copied once into a buffer of the same size: the floor.
void BM_MemcpySameBytes(benchmark::State& state)
{
    const std::vector<uint8_t> datagram = Datagram(static_cast<int>(state.range(0)));
    const auto buffer = std::make_unique<uint8_t[]>(kRawBufferSize);
    for (auto _ : state) {
        std::memcpy(buffer.get(), datagram.data(), datagram.size());
        benchmark::DoNotOptimize(buffer.get());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(datagram.size()));
}
BENCHMARK(BM_MemcpySameBytes)->Arg(1)->Arg(20)->Arg(90);

} // namespace

BENCHMARK_MAIN();
