// The project's line decoder for the machine the Windows tests run on: reads the raw bytes that
// went over the line from standard input and prints one line per event, "frame: <frame>" for a
// send whose frame decodes, "bad: <what>" for anything else (noise, a damaged or cut-off send).
// The wire tests under wine compare these lines with the commands they gave.

#include <cstdint>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <vector>

#include "protocol/line_decoder.h"

int main() {
    std::ios::sync_with_stdio(false);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    orven::LineDecoder decoder;
    const auto print = [](const orven::LineEvent& event) {
        std::cout << (event.ok() ? "frame: " : "bad: ") << orven::describe_event(event) << "\n";
    };
    decoder.feed(bytes, print);
    decoder.finish(print);
    return 0;
}
