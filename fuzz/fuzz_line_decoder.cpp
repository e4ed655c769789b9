// libFuzzer harness for the line decoder: any bytes, fed in slices chosen by the input itself,
// must give exactly the events of the same bytes fed whole, and those events must cover the
// stream without gaps or overlaps.
//
// Input layout: the first byte says how many slice sizes follow (0..15), each one byte (a size
// of 0 counts as 1); the rest is the stream.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "protocol/line_decoder.h"

using namespace orven;

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

struct Seen {
    LineEvent::Kind kind;
    std::uint64_t offset;
    std::uint64_t length;
    DecodeError error;
    bool operator==(const Seen&) const = default;
};

std::vector<Seen> decode(std::span<const std::uint8_t> stream, std::span<const std::uint8_t> slices) {
    std::vector<Seen> seen;
    std::uint64_t covered = 0;
    LineDecoder decoder;
    const LineDecoder::Emit record = [&](const LineEvent& e) {
        check(e.offset == covered);  // no gap, no overlap
        check(e.length > 0);
        check(e.kind == LineEvent::Kind::skipped || e.bytes.size() == e.length);
        check(e.kind != LineEvent::Kind::frame || e.length == SEND_SIZE);
        covered += e.length;
        seen.push_back({e.kind, e.offset, e.length, e.error});
    };
    std::size_t at = 0;
    for (std::size_t i = 0; at < stream.size(); ++i) {
        std::size_t n = slices.empty() ? stream.size() : slices[i % slices.size()];
        if (n == 0) n = 1;
        n = std::min(n, stream.size() - at);
        decoder.feed(stream.subspan(at, n), record);
        at += n;
    }
    decoder.finish(record);
    check(covered == stream.size());
    return seen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t count = std::min<std::size_t>(data[0] & 0x0F, size - 1);
    const std::span<const std::uint8_t> slices(data + 1, count);
    const std::span<const std::uint8_t> stream(data + 1 + count, size - 1 - count);
    check(decode(stream, {}) == decode(stream, slices));
    return 0;
}
