// libFuzzer harness for the companion's decode input: "orven-dmx decode" reading raw line bytes
// (each send is the break byte 0x00, then a 513-byte frame) from standard input.
//
// Any bytes must decode without crashing, hanging or leaking. The outcome must also agree with
// the input: exit status 0 (every send a valid frame, nothing else) or 1 (something malformed),
// nothing on standard error, and a clean run prints, for each 514-byte send in turn, the line
// the frame decoder gives for its frame.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <sstream>
#include <string>

#include "cli/companion.h"
#include "protocol/dmx.h"
#include "protocol/frame_decoder.h"

using namespace orven;

namespace {

constexpr std::size_t SEND_SIZE = 514;

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::ostringstream out;
    std::ostringstream err;

    CompanionEnv env;
    // decode never opens a port: make any attempt to do so fail loudly.
    env.make_enumerator = []() -> std::unique_ptr<PortEnumerator> { std::abort(); };
    env.make_port = []() -> std::unique_ptr<SerialPort> { std::abort(); };
    env.in = &in;
    env.out = &out;
    env.err = &err;

    const char* const argv[] = {"orven-dmx", "decode"};
    const int status = run_companion(2, argv, env);

    const std::string printed = out.str();
    check(status == 0 || status == 1);
    check(err.str().empty());
    check(printed.empty() || printed.back() == '\n');
    if (status == 0) {
        check(size % SEND_SIZE == 0);
        std::string expected;
        for (std::size_t at = 0; at < size; at += SEND_SIZE) {
            check(data[at] == 0x00);
            const DecodeResult frame = decode_frame(std::span(data + at + 1, FRAME_SIZE));
            check(frame.ok());
            expected += describe_frame(frame.value()) + '\n';
        }
        check(printed == expected);
    } else {
        check(!printed.empty());  // a failed decode says where
    }
    return 0;
}
