#pragma once
// One way to report an expected failure: a result holds either the value asked for or a
// failure, and a failure is a kind (which the caller may act on and tests assert) and the words
// for the user (plain text, no trailing full stop, safe to show: no control characters).
//
// Each boundary names its own kinds (ConnectError, SendError, FirmwareFileError, ...) and uses
// Result<T, Kind>, or Result<void, Kind> when there is nothing to return but success:
//
//     Result<std::vector<std::uint8_t>, FirmwareFileError> read(...) {
//         if (...) return fail(FirmwareFileError::too_large, "it has 2000000 bytes");
//         return bytes;
//     }
//     if (const auto image = read(...); !image) show(image.words());
//
// Unexpected failures (a broken invariant, memory exhausted) are not results; they end the
// program as they always would.

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace orven {

template <class Kind>
struct Failure {
    Kind kind;
    std::string words;

    bool operator==(const Failure&) const = default;
};

// The failure of kind `kind`, told in `words`; converts to any Result with that Kind.
template <class Kind>
Failure<Kind> fail(Kind kind, std::string words = {}) {
    return Failure<Kind>{kind, std::move(words)};
}

template <class T, class Kind>
class [[nodiscard]] Result {
public:
    using value_type = T;
    using kind_type = Kind;

    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit on purpose
    Result(Failure<Kind> failure) : state_(std::in_place_index<1>, std::move(failure)) {}  // NOLINT

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    // The value; only when ok() (asking a failure for its value ends the program).
    const T& value() const& { return std::get<0>(state_); }
    T& value() & { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    const T& operator*() const& { return value(); }
    const T* operator->() const { return &value(); }
    T value_or(T other) const { return ok() ? value() : std::move(other); }

    // The failure; only when !ok().
    const Failure<Kind>& error() const { return std::get<1>(state_); }
    Kind kind() const { return error().kind; }
    const std::string& words() const { return error().words; }

private:
    std::variant<T, Failure<Kind>> state_;
};

// Success with nothing to return, or a failure.
template <class Kind>
class [[nodiscard]] Result<void, Kind> {
public:
    using value_type = void;
    using kind_type = Kind;

    Result() = default;  // success
    Result(Failure<Kind> failure) : failure_(std::move(failure)) {}  // NOLINT: implicit on purpose

    bool ok() const { return !failure_.has_value(); }
    explicit operator bool() const { return ok(); }

    const Failure<Kind>& error() const { return failure_.value(); }
    Kind kind() const { return error().kind; }
    const std::string& words() const { return error().words; }

private:
    std::optional<Failure<Kind>> failure_;
};

}  // namespace orven
