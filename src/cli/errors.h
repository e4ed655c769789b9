#pragma once
// How a command ends when it does not succeed; run_companion turns each into its exit status.

#include <stdexcept>

namespace orven {

// Exit statuses.
inline constexpr int EXIT_OK = 0;
inline constexpr int EXIT_FAILED = 1;     // the port, the line, the transfer, a malformed frame in decode,
                                          // a question answered no, or standard output could not be written
inline constexpr int EXIT_BAD_INPUT = 2;  // the command line itself; nothing was sent

// Bad input: found before anything touches a port. The message quotes arguments with quote_arg.
class BadInput : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A failure after the port was opened (or while opening it), or of the program's own output.
class RunFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace orven
