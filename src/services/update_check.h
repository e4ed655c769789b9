#pragma once
// The maker's tools server: which version is current (one HTTP GET of a small text file), and
// whether the online help page can be reached (so that the window opens the manual that comes
// with the tool instead when it cannot).

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace orven {

enum class UpdateStatus {
    no_update,         // the version file names the running version
    update_available,  // it names another one
};

// What the version file says.
struct PublishedVersion {
    UpdateStatus status = UpdateStatus::no_update;
    std::string version;  // the version it names (is_version_text)
};

// Why a check failed; the words say more (the library's or the system's reason, the status).
enum class UpdateCheckError {
    bad_address,         // the address, or a redirect's, is not an http or https address
    no_http,             // the HTTP library could not be loaded or set up
    name_lookup,         // the server's name could not be resolved
    unreachable,         // no connection to the server (refused, no route, TLS failed)
    timed_out,           // no whole answer within the time-outs
    too_many_redirects,  // more redirects than UpdateCheckLimits::max_redirects
    bad_answer,          // the answer is not HTTP, or it broke off
    http_status,         // a status outside 200..299
    too_large,           // a body above UpdateCheckLimits::max_body
    not_a_version,       // the body is not a version (see judge_version_file)
    cancelled,           // the caller asked to stop (check_page)
};

using UpdateCheckResult = Result<PublishedVersion, UpdateCheckError>;

// The longest version text taken from the server, in bytes (blanks around it not counted).
constexpr std::size_t MAX_VERSION_LENGTH = 32;

// Bounds of one check, so that no server can hold the caller (the GUI thread) for long or make it
// buffer an endless answer. Values of zero or less count as 1 ms.
struct UpdateCheckLimits {
    std::chrono::milliseconds connect_timeout{5000};  // until the TCP (and TLS) connection stands
    std::chrono::milliseconds total_timeout{20000};  // the whole request, redirects included
    std::size_t max_body = 4096;  // a version file is a few bytes; more is a failure
    long max_redirects = 5;  // further Location hops are a failure
};

// GET `url` (http or https only, redirects included) and judge the body with judge_version_file.
//
// Fails on: a URL or redirect to any other scheme, a failed name lookup or connection, a
// time-out, too many redirects, an HTTP status outside 200..299, a body above `max_body`
// (announced by Content-Length or counted while it arrives; the transfer is then aborted), or a
// body that is not a version. Proxies come from the environment (http_proxy, https_proxy,
// no_proxy; Windows: the user's proxy settings). Safe to call from any thread; blocks until done
// or a limit runs out.
UpdateCheckResult fetch_update_status(const std::string& url, std::string_view current_version,
                                      const UpdateCheckLimits& limits = {});

// The bounds of check_page: a user waits for the help to open, so a server that does not answer
// soon counts as not reachable.
inline constexpr UpdateCheckLimits PAGE_CHECK_LIMITS{std::chrono::milliseconds(3000), std::chrono::milliseconds(5000),
                                                     0, 5};

// Whether the page at `url` can be reached: an http or https GET (redirects followed, within
// `limits`) whose last answer has a status 200..299. Only the head of that answer is waited for;
// its body is not read (max_body plays no part). `cancelled`, when given, is asked several times a
// second while the request runs; once it returns true the request stops with
// UpdateCheckError::cancelled. Safe to call from any thread; returns within the time-outs.
Result<void, UpdateCheckError> check_page(const std::string& url, const UpdateCheckLimits& limits = PAGE_CHECK_LIMITS,
                                          const std::function<bool()>& cancelled = {});

// Whether `text` is a version as the tool shows one: at most MAX_VERSION_LENGTH bytes, a digit
// first, then only ASCII letters, digits and the signs . + - ~ _ ("2.1", "2.2-rc1", "3.0+build.7").
// Anything else (blanks, markup, an address, a direction mark, any other character) is not: the
// text comes from whoever answers a plain-HTTP request, and it is shown in a message.
bool is_version_text(std::string_view text);

// What the version file `body` says: blanks, tabs and line breaks around the text are dropped
// ("2.1\n" names version 2.1), the rest must be is_version_text and is compared with
// `current_version` exactly. not_a_version otherwise.
UpdateCheckResult judge_version_file(std::string_view body, std::string_view current_version);

}  // namespace orven
