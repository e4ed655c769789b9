// The portable part of the update check: judging the version file. The request itself is the
// system's: update_check_posix.cpp (libcurl), update_check_win.cpp (WinHTTP).

#include "services/update_check.h"

#include "services/text.h"

namespace orven {

namespace {

constexpr std::string_view VERSION_BLANKS = " \t\r\n";

UpdateCheckResult failure(std::string error) {
    UpdateCheckResult result;
    result.status = UpdateStatus::failed;
    result.error = std::move(error);
    return result;
}

}  // namespace

UpdateCheckResult judge_version_file(std::string_view body, std::string_view current_version) {
    if (!is_valid_utf8(body)) return failure("the answer is not valid UTF-8");
    // Editors and `echo` end a file with a line break; blanks around the version mean nothing.
    const std::size_t begin = body.find_first_not_of(VERSION_BLANKS);
    const std::string_view version =
        begin == std::string_view::npos ? std::string_view{}
                                        : body.substr(begin, body.find_last_not_of(VERSION_BLANKS) - begin + 1);
    // Anyone on the path of a plain-HTTP request writes this text, and the window shows it: only
    // something that can be a version number is taken.
    if (version.empty()) return failure("the answer is empty");
    if (version.size() > MAX_VERSION_LENGTH)
        return failure("the answer is longer than " + std::to_string(MAX_VERSION_LENGTH) + " bytes");
    if (has_control_character(version))
        return failure("the answer holds a line break or another control character");

    UpdateCheckResult result;
    if (version == current_version) {
        result.status = UpdateStatus::no_update;
    } else {
        result.status = UpdateStatus::update_available;
        result.version = std::string(version);
    }
    return result;
}

}  // namespace orven
