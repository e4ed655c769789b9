#pragma once
// Asks the maker's tools server which version is current (one HTTP GET of a small text file).

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

enum class UpdateStatus {
    no_update,         // the body equals the running version exactly
    update_available,  // the body is another text: `version` holds it
    failed,            // no answer, HTTP error, bad body... (`error` says which)
};

struct UpdateCheckResult {
    UpdateStatus status = UpdateStatus::failed;
    std::string version;  // the body, for update_available
    std::string error;    // for failed
};

struct UpdateCheckLimits {
    std::chrono::milliseconds connect_timeout{5000};
    std::chrono::milliseconds total_timeout{20000};
    std::size_t max_body = 4096;  // a version file is a few bytes; more is a failure
};

// GET `url` (http or https only, redirects included), decode the whole body as strict UTF-8 and
// compare it with `current_version` without trimming.
UpdateCheckResult fetch_update_status(const std::string& url, std::string_view current_version,
                                      const UpdateCheckLimits& limits = {});

// True when `text` is well-formed UTF-8 (no overlongs, surrogates or values above U+10FFFF).
bool is_valid_utf8(std::string_view text);
