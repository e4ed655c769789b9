// The update check on Windows: one GET through WinHTTP (a system library), with the same limits
// as elsewhere: connection and total time-outs, a cap on the body (an announced length above it
// is refused before anything is read), http and https only, a bounded number of redirects.
//
// WinHTTP's own time-outs cover each step, set to what is left of the total; the total is also
// kept by a watchdog thread that closes the request when it runs out, which ends whatever WinHTTP
// call is waiting. Redirects are followed here, one request each, so that every hop is checked
// (http and https only) and counted. Proxies are the system's (the user's proxy settings, else
// WinHTTP's own).

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "base/system_text.h"
#include "base/text.h"
#include "base/utf16.h"
#include "services/update_check.h"

namespace orven {

namespace {

using Clock = std::chrono::steady_clock;

// WinHTTP's own error codes (12001..12999) are not the system's, whose messages do not hold
// them: the ones a check meets are named here.
std::string error_text(DWORD code) {
    switch (code) {
        case ERROR_WINHTTP_TIMEOUT: return "the operation timed out";
        case ERROR_WINHTTP_NAME_NOT_RESOLVED: return "the server name could not be resolved";
        case ERROR_WINHTTP_CANNOT_CONNECT: return "no connection to the server could be made";
        case ERROR_WINHTTP_CONNECTION_ERROR: return "the connection to the server was reset or ended";
        case ERROR_WINHTTP_INVALID_SERVER_RESPONSE: return "the server's answer is not HTTP";
        case ERROR_WINHTTP_SECURE_FAILURE: return "the secure connection could not be made";
        case ERROR_WINHTTP_OPERATION_CANCELLED: return "the request was cancelled";
        default: break;
    }
    if (code >= WINHTTP_ERROR_BASE && code <= WINHTTP_ERROR_LAST) return "WinHTTP error " + std::to_string(code);
    return windows_error_text(code);
}

// The cause of a request that failed with `code`.
UpdateCheckError kind_of(DWORD code) {
    switch (code) {
        case ERROR_WINHTTP_NAME_NOT_RESOLVED: return UpdateCheckError::name_lookup;
        case ERROR_WINHTTP_CANNOT_CONNECT:
        case ERROR_WINHTTP_SECURE_FAILURE: return UpdateCheckError::unreachable;
        case ERROR_WINHTTP_TIMEOUT: return UpdateCheckError::timed_out;
        default: return UpdateCheckError::bad_answer;
    }
}

// Text from the answer (a redirect's Location) as the words may quote it.
constexpr std::size_t MAX_QUOTED_CHARS = 100;

DWORD positive_ms(std::chrono::milliseconds value) {
    return static_cast<DWORD>(std::clamp<std::chrono::milliseconds::rep>(value.count(), 1, 0x7fffffff));
}

class Internet {
public:
    explicit Internet(HINTERNET handle = nullptr) : handle_(handle) {}
    ~Internet() {
        if (handle_ != nullptr) ::WinHttpCloseHandle(handle_);
    }
    Internet(const Internet&) = delete;
    Internet& operator=(const Internet&) = delete;
    HINTERNET get() const { return handle_; }
    // Hands the handle over (to the watchdog, which closes it).
    HINTERNET release() { return std::exchange(handle_, nullptr); }

private:
    HINTERNET handle_;
};

// Closes the request at the deadline, or as soon as `cancelled` says so (asked every 50 ms),
// unless the check is done by then.
class Watchdog {
public:
    Watchdog(HINTERNET request, Clock::time_point deadline, std::function<bool()> cancelled = {})
        : thread_([this, request, deadline, cancelled = std::move(cancelled)] {
              std::unique_lock lock(mutex_);
              for (;;) {
                  const auto next = cancelled ? std::min(deadline, Clock::now() + std::chrono::milliseconds(50))
                                              : deadline;
                  if (done_changed_.wait_until(lock, next, [this] { return done_; })) return;
                  const bool stop = cancelled && cancelled();
                  if (stop || Clock::now() >= deadline) {
                      fired_ = true;
                      cancelled_ = stop;
                      ::WinHttpCloseHandle(request);
                      return;
                  }
              }
          }) {}
    ~Watchdog() { finish(); }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    // Ends the watch; true when the deadline came first (the request is closed then).
    bool finish() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        done_changed_.notify_all();
        if (thread_.joinable()) thread_.join();
        return fired_;
    }
    // After finish(): whether it fired because the caller cancelled.
    bool cancelled() const { return cancelled_; }

private:
    std::mutex mutex_;
    std::condition_variable done_changed_;
    bool done_ = false;
    bool fired_ = false;
    bool cancelled_ = false;
    std::thread thread_;
};

// A header's value as text; empty when the answer has none.
std::wstring header(HINTERNET request, DWORD which) {
    DWORD size = 0;
    ::WinHttpQueryHeaders(request, which, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &size,
                          WINHTTP_NO_HEADER_INDEX);
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return {};
    std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
    if (!::WinHttpQueryHeaders(request, which, WINHTTP_HEADER_NAME_BY_INDEX, buffer.data(), &size,
                               WINHTTP_NO_HEADER_INDEX))
        return {};
    return std::wstring(buffer.data());
}

// Where a request goes.
struct Target {
    bool https = false;
    std::wstring host;
    INTERNET_PORT port = 0;
    std::wstring path;  // with the query
};

// An absolute http or https address; nothing for anything else.
std::optional<Target> parse_url(const std::wstring& url) {
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.dwSchemeLength = static_cast<DWORD>(-1);
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (url.empty() || !::WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts)) return std::nullopt;
    if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) return std::nullopt;
    Target target;
    target.https = parts.nScheme == INTERNET_SCHEME_HTTPS;
    target.host.assign(parts.lpszHostName, parts.dwHostNameLength);
    target.port = parts.nPort;
    target.path.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
    target.path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    const std::size_t fragment = target.path.find(L'#');
    if (fragment != std::wstring::npos) target.path.erase(fragment);
    if (target.path.empty()) target.path = L"/";
    if (target.host.empty()) return std::nullopt;
    return target;
}

// Whether `text` begins with a scheme ("http:", "file:", ...).
bool has_scheme(const std::wstring& text) {
    const std::size_t colon = text.find(L':');
    if (colon == std::wstring::npos || colon == 0) return false;
    for (std::size_t i = 0; i < colon; ++i) {
        const wchar_t c = text[i];
        const bool letter = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
        if (!letter && (i == 0 || !((c >= L'0' && c <= L'9') || c == L'+' || c == L'-' || c == L'.'))) return false;
    }
    return true;
}

// Where a redirect's Location leads from `base`; nothing when it is no http or https address.
std::optional<Target> resolve(const Target& base, const std::wstring& location) {
    const std::wstring scheme = base.https ? L"https:" : L"http:";
    if (has_scheme(location)) return parse_url(location);
    if (location.rfind(L"//", 0) == 0) return parse_url(scheme + location);
    const std::wstring origin = scheme + L"//" + base.host + L":" + std::to_wstring(base.port);
    if (!location.empty() && location[0] == L'/') return parse_url(origin + location);
    std::wstring folder = base.path.substr(0, base.path.find(L'?'));
    folder.erase(folder.rfind(L'/') + 1);
    return parse_url(origin + folder + location);
}

// What one request brought: the status and the body (or where it was redirected), or what went
// wrong.
struct Answer {
    DWORD status = 0;
    std::string body;
    std::wstring location;  // for a redirect
    std::string error;      // set: failed
    DWORD error_code = 0;   // the system's or WinHTTP's, when it gave one
    bool too_large = false;
};

bool is_redirect(DWORD status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// `head_only`: the answer's head is all that is wanted; its body is not read.
Answer get(HINTERNET request, const UpdateCheckLimits& limits, bool head_only) {
    Answer answer;
    auto fail = [&](std::string what) {
        answer.error_code = ::GetLastError();
        answer.error = std::move(what);
        return answer;
    };
    if (!::WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0))
        return fail("the request could not be sent");
    if (!::WinHttpReceiveResponse(request, nullptr)) return fail("no answer came");

    DWORD status = 0;
    DWORD size = sizeof status;
    if (!::WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                               WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
        return fail("the answer has no status");
    answer.status = status;
    if (is_redirect(status)) {
        answer.location = header(request, WINHTTP_QUERY_LOCATION);
        if (!answer.location.empty()) return answer;
    }
    if (head_only) return answer;

    // An announced length above the cap: refused before any of the body is read.
    const std::wstring length = header(request, WINHTTP_QUERY_CONTENT_LENGTH);
    if (!length.empty()) {
        unsigned long long announced = 0;
        bool number = true;
        for (wchar_t c : length) {
            if (c < L'0' || c > L'9' || announced > (~0ULL - 9) / 10) {
                number = false;
                break;
            }
            announced = announced * 10 + static_cast<unsigned>(c - L'0');
        }
        if (number && announced > limits.max_body) {
            answer.error = "the answer is larger than " + std::to_string(limits.max_body) + " bytes";
            answer.too_large = true;
            return answer;
        }
    }
    if (status < 200 || status > 299) return answer;

    // Counted while it arrives: never more than one byte past the cap is read.
    char buffer[4096];
    for (;;) {
        const std::size_t room = limits.max_body + 1 - std::min(answer.body.size(), limits.max_body);
        DWORD got = 0;
        if (!::WinHttpReadData(request, buffer, static_cast<DWORD>(std::min(sizeof buffer, room)), &got))
            return fail("the answer could not be read");
        if (got == 0) break;
        answer.body.append(buffer, got);
        if (answer.body.size() > limits.max_body) {
            answer.body.clear();
            answer.error = "the answer is larger than " + std::to_string(limits.max_body) + " bytes";
            answer.too_large = true;
            return answer;
        }
    }
    return answer;
}

// The user's proxy settings (Windows 8.1 and later), else WinHTTP's own.
HINTERNET open_session() {
    HINTERNET session = ::WinHttpOpen(L"orven-dmx-config", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                                      WINHTTP_NO_PROXY_BYPASS, 0);
    if (session == nullptr) {
        session = ::WinHttpOpen(L"orven-dmx-config", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                WINHTTP_NO_PROXY_BYPASS, 0);
    }
    return session;
}

// How one request ended, besides its answer.
struct Ending {
    bool timed_out = false;
    bool cancelled = false;
};

// One request to `target` with what is left of the time: the answer, or a timed-out or cancelled
// one.
Answer ask(HINTERNET session, const Target& target, const UpdateCheckLimits& limits, Clock::time_point deadline,
           Ending& ending, bool head_only, const std::function<bool()>& cancelled) {
    bool& timed_out = ending.timed_out;
    Answer answer;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
        timed_out = true;
        return answer;
    }
    const DWORD left_ms = positive_ms(left);
    const DWORD connect_ms = std::min(positive_ms(limits.connect_timeout), left_ms);

    Internet connection(::WinHttpConnect(session, target.host.c_str(), target.port, 0));
    if (connection.get() == nullptr) {
        answer.error_code = ::GetLastError();
        answer.error = "cannot reach " + quote(narrow(target.host), MAX_QUOTED_CHARS);
        return answer;
    }
    Internet request(::WinHttpOpenRequest(connection.get(), L"GET", target.path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                          WINHTTP_DEFAULT_ACCEPT_TYPES, target.https ? WINHTTP_FLAG_SECURE : 0));
    if (request.get() == nullptr) {
        answer.error_code = ::GetLastError();
        answer.error = "the HTTP library could not create a request";
        return answer;
    }
    // Redirects are followed here, one request each, so that every hop is checked and counted.
    DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    ::WinHttpSetOption(request.get(), WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof policy);
    ::WinHttpSetTimeouts(request.get(), static_cast<int>(connect_ms), static_cast<int>(connect_ms),
                         static_cast<int>(left_ms), static_cast<int>(left_ms));
    // The wait for the answer's head has its own time-out (90 s unless set).
    DWORD head_ms = left_ms;
    ::WinHttpSetOption(request.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &head_ms, sizeof head_ms);

    Watchdog watchdog(request.get(), deadline, cancelled);
    answer = get(request.get(), limits, head_only);
    if (watchdog.finish()) {
        request.release();  // closed by the watchdog
        if (watchdog.cancelled()) ending.cancelled = true;
        else timed_out = true;
    } else if (answer.error_code == ERROR_WINHTTP_TIMEOUT || answer.error_code == WSAETIMEDOUT) {
        // (Wine's WinHTTP passes the socket's own time-out on as it is.)
        timed_out = true;
    }
    return answer;
}

// GET `url`, its redirects followed here one request each (every hop checked and counted), within
// `limits`: the body of the last answer when it is a 2xx one (nothing of it when `head_only`), or
// why there is none. `cancelled`, when given, is asked before each hop and while a request runs.
Result<std::string, UpdateCheckError> get_following_redirects(const std::string& url, const UpdateCheckLimits& limits,
                                                              bool head_only, const std::function<bool()>& cancelled) {
    const DWORD total_ms = positive_ms(limits.total_timeout);
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(total_ms);

    std::optional<Target> target = parse_url(widen(url));
    if (!target) return fail(UpdateCheckError::bad_address, "not an http or https address: " + quote(url));
    Internet session(open_session());
    if (session.get() == nullptr)
        return fail(UpdateCheckError::no_http,
                    "the HTTP library could not be initialised: " + error_text(::GetLastError()));

    const long max_redirects = std::max(limits.max_redirects, 0L);
    for (long hops = 0;; ++hops) {
        if (cancelled && cancelled()) return fail(UpdateCheckError::cancelled, "the check was cancelled");
        Ending ending;
        const Answer answer = ask(session.get(), *target, limits, deadline, ending, head_only, cancelled);
        if (ending.cancelled) return fail(UpdateCheckError::cancelled, "the check was cancelled");
        if (ending.timed_out)
            return fail(UpdateCheckError::timed_out, "no answer within " + std::to_string(total_ms) + " ms");
        if (answer.too_large) return fail(UpdateCheckError::too_large, answer.error);
        if (!answer.error.empty()) {
            if (answer.error_code == 0) return fail(UpdateCheckError::bad_answer, answer.error);
            return fail(kind_of(answer.error_code), answer.error + ": " + error_text(answer.error_code));
        }
        if (!answer.location.empty()) {
            if (hops >= max_redirects)
                return fail(UpdateCheckError::too_many_redirects,
                            "more than " + std::to_string(max_redirects) + " redirects");
            target = resolve(*target, answer.location);
            if (!target)
                return fail(UpdateCheckError::bad_address,
                            "redirected to an address that is not http or https: " +
                                quote(narrow(answer.location), MAX_QUOTED_CHARS));
            continue;
        }
        // Only a 2xx answer carries what was asked for; an error page or a redirect that was not
        // followed is not it.
        if (answer.status < 200 || answer.status > 299)
            return fail(UpdateCheckError::http_status, "HTTP status " + std::to_string(answer.status));
        return answer.body;
    }
}

}  // namespace

UpdateCheckResult fetch_update_status(const std::string& url, std::string_view current_version,
                                      const UpdateCheckLimits& limits) {
    const auto body = get_following_redirects(url, limits, false, {});
    if (!body) return body.error();
    return judge_version_file(*body, current_version);
}

Result<void, UpdateCheckError> check_page(const std::string& url, const UpdateCheckLimits& limits,
                                          const std::function<bool()>& cancelled) {
    const auto page = get_following_redirects(url, limits, true, cancelled);
    if (!page) return page.error();
    return {};
}

}  // namespace orven
