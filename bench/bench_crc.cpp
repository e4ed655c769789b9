// Checksum throughput and the cost of building and decoding one configuration frame.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "protocol/crc16.h"
#include "protocol/dmx.h"
#include "protocol/frame_decoder.h"

using namespace orven;

namespace {

// Times the checksum over two block sizes, the building of a restart frame and of a firmware data
// frame, and the decoding of the latter. The input comes from a fixed formula, so each run works
// on the same bytes, and results pass through DoNotOptimize so that the compiler cannot drop the
// work.
std::vector<std::uint8_t> pattern(std::size_t size) {
    std::vector<std::uint8_t> data(size);
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<std::uint8_t>(i * 31 + 7);
    return data;
}

void BM_Crc16(benchmark::State& state) {
    const auto data = pattern(static_cast<std::size_t>(state.range(0)));
    const CRC16 crc;
    for (auto _ : state) {
        benchmark::DoNotOptimize(crc.calculate(std::span<const std::uint8_t>(data)));
    }
    // Bytes per iteration times iterations; the library turns this into the bytes_per_second
    // counter, which the final table looks up for both sizes.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
// One whole frame, and a 64 KiB firmware image.
BENCHMARK(BM_Crc16)->Arg(static_cast<std::int64_t>(FRAME_SIZE))->Arg(64 * 1024);

void BM_BuildRestartFrame(benchmark::State& state) {
    for (auto _ : state) {
        DmxConfigPacket packet(ALL_TUBES);
        packet.restart_tube();
        benchmark::DoNotOptimize(packet.get_message());
    }
}
BENCHMARK(BM_BuildRestartFrame);

void BM_BuildFirmwareDataFrame(benchmark::State& state) {
    const auto chunk = pattern(FW_CHUNK_SIZE);
    for (auto _ : state) {
        DmxConfigPacket packet(ALL_TUBES);
        packet.set_update_data(4096, chunk);
        benchmark::DoNotOptimize(packet.get_message());
    }
}
BENCHMARK(BM_BuildFirmwareDataFrame);

void BM_DecodeFirmwareDataFrame(benchmark::State& state) {
    DmxConfigPacket packet(ALL_TUBES);
    packet.set_update_data(4096, pattern(FW_CHUNK_SIZE));
    // Built once before the timed loop, so that the loop measures decoding alone; value() throws
    // if the packet gave no frame.
    const Frame frame = packet.get_message().value();
    for (auto _ : state) {
        benchmark::DoNotOptimize(decode_frame(frame));
    }
}
BENCHMARK(BM_DecodeFirmwareDataFrame);

}  // namespace
