#pragma once
// Asks the maker's tools server which version is current (one HTTP GET of a small text file).

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace orven {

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

// Bounds of one check, so that no server can hold the caller (the GUI thread) for long or make it
// buffer an endless answer. Values of zero or less count as 1 ms.
struct UpdateCheckLimits {
    std::chrono::milliseconds connect_timeout{5000};  // until the TCP (and TLS) connection stands
    std::chrono::milliseconds total_timeout{20000};   // the whole request, redirects included
    std::size_t max_body = 4096;  // a version file is a few bytes; more is a failure
    long max_redirects = 5;       // further Location hops are a failure
};

// GET `url` (http or https only, redirects included), decode the whole body as strict UTF-8 and
// compare it with `current_version` without trimming.
//
// failed (with `error` set) on: a URL or redirect to any other scheme, a failed name lookup or
// connection, a time-out, an HTTP status outside 200..299, a body above `max_body` (announced by
// Content-Length or counted while it arrives; the transfer is then aborted), or a body that is not
// well-formed UTF-8. Proxies come from the environment (http_proxy, https_proxy, no_proxy), as
// libcurl does by default. Safe to call from any thread; blocks until done or a limit runs out.
UpdateCheckResult fetch_update_status(const std::string& url, std::string_view current_version,
                                      const UpdateCheckLimits& limits = {});

// True when `text` is well-formed UTF-8 (no overlongs, surrogates or values above U+10FFFF).
bool is_valid_utf8(std::string_view text);

}  // namespace orven
