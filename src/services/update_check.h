#pragma once
// Asks the maker's tools server which version is current (one HTTP GET of a small text file).

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace orven {

enum class UpdateStatus {
    no_update,         // the version file names the running version
    update_available,  // it names another one: `version` holds it
    failed,            // no answer, HTTP error, not a version... (`error` says which)
};

struct UpdateCheckResult {
    UpdateStatus status = UpdateStatus::failed;
    std::string version;  // the version named, for update_available
    std::string error;    // for failed
};

// The longest version text taken from the server, in bytes (blanks around it not counted).
constexpr std::size_t MAX_VERSION_LENGTH = 32;

// Bounds of one check, so that no server can hold the caller (the GUI thread) for long or make it
// buffer an endless answer. Values of zero or less count as 1 ms.
struct UpdateCheckLimits {
    std::chrono::milliseconds connect_timeout{5000};  // until the TCP (and TLS) connection stands
    std::chrono::milliseconds total_timeout{20000};   // the whole request, redirects included
    std::size_t max_body = 4096;  // a version file is a few bytes; more is a failure
    long max_redirects = 5;       // further Location hops are a failure
};

// GET `url` (http or https only, redirects included) and judge the body with judge_version_file.
//
// failed (with `error` set) on: a URL or redirect to any other scheme, a failed name lookup or
// connection, a time-out, an HTTP status outside 200..299, a body above `max_body` (announced by
// Content-Length or counted while it arrives; the transfer is then aborted), or a body that is not
// a version. Proxies come from the environment (http_proxy, https_proxy, no_proxy), as libcurl
// does by default. Safe to call from any thread; blocks until done or a limit runs out.
UpdateCheckResult fetch_update_status(const std::string& url, std::string_view current_version,
                                      const UpdateCheckLimits& limits = {});

// What the version file `body` says: blanks, tabs and line breaks around the text are dropped
// ("2.1\n" names version 2.1), the rest is compared with `current_version` exactly. failed when
// the body is not a plausible version: not well-formed UTF-8, empty, longer than
// MAX_VERSION_LENGTH, or holding a control character (so more than one line, a zero byte, ...).
UpdateCheckResult judge_version_file(std::string_view body, std::string_view current_version);

}  // namespace orven
