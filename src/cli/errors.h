#pragma once
// How a command ends when it does not succeed: a result with one of two kinds, which
// run_companion turns into the exit status and the one error line on standard error. Expected
// failures are never thrown.

#include <string>
#include <utility>

#include "base/result.h"

namespace orven {

// Exit statuses.
inline constexpr int EXIT_OK = 0;
inline constexpr int EXIT_FAILED = 1;     // the port, the line, the transfer, a malformed frame in decode,
                                          // a question answered no, or standard output could not be written
inline constexpr int EXIT_BAD_INPUT = 2;  // the command line itself; nothing was sent

enum class CompanionError {
    bad_input,  // found before anything touches a port (exit status 2); arguments quoted with quote_arg
    failed,     // the port (opening it too), the line, or the program's own output (exit status 1)
};

// A command's result: on success the exit status (0, or 1 for a decode that met malformed frames,
// or 128 + a signal for an interrupt whose message was told already); else the failure to tell.
template <class T = void>
using CompanionResult = Result<T, CompanionError>;

inline Failure<CompanionError> bad_input(std::string words) {
    return fail(CompanionError::bad_input, std::move(words));
}
inline Failure<CompanionError> run_failed(std::string words) {
    return fail(CompanionError::failed, std::move(words));
}

// A value read by the app layer (app/values.h), a failure of it as bad input in its own words.
template <class T, class Kind>
CompanionResult<T> as_input(Result<T, Kind> read) {
    if (!read) return bad_input(read.words());
    return std::move(read).value();
}

}  // namespace orven
