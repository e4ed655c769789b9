// The portable part of the update check: judging the version file. The request itself is the
// system's: update_check_posix.cpp (libcurl), update_check_win.cpp (WinHTTP).

#include "services/update_check.h"

#include <algorithm>

namespace orven {

namespace {

constexpr std::string_view VERSION_BLANKS = " \t\r\n";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_version_character(char c) {
    return is_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' || c == '+' || c == '-' ||
        c == '~' || c == '_';
}

}  // namespace

bool is_version_text(std::string_view text) {
    return !text.empty() && text.size() <= MAX_VERSION_LENGTH && is_digit(text.front()) &&
        std::all_of(text.begin(), text.end(), is_version_character);
}

UpdateCheckResult judge_version_file(std::string_view body, std::string_view current_version) {
    // Editors and `echo` end a file with a line break; blanks around the version mean nothing.
    const std::size_t begin = body.find_first_not_of(VERSION_BLANKS);
    const std::string_view version = begin == std::string_view::npos
        ? std::string_view{}
        : body.substr(begin, body.find_last_not_of(VERSION_BLANKS) - begin + 1);
    // Anyone on the path of a plain-HTTP request writes this text, and the window shows it: only
    // something that is a version number is taken.
    if (version.empty()) return fail(UpdateCheckError::not_a_version, "the answer is empty");
    if (version.size() > MAX_VERSION_LENGTH)
        return fail(UpdateCheckError::not_a_version,
                    "the answer is longer than " + std::to_string(MAX_VERSION_LENGTH) + " bytes");
    if (!is_version_text(version))
        return fail(UpdateCheckError::not_a_version,
                    "the answer is not a version (a digit, then letters, digits and . + - ~ _ only)");
    return PublishedVersion{version == current_version ? UpdateStatus::no_update : UpdateStatus::update_available,
                            std::string(version)};
}

}  // namespace orven
