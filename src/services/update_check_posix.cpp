// The update check on POSIX systems: one GET through libcurl, which is loaded on the first check.

#include "services/update_check.h"

// Only libcurl's declarations: the library itself (with its TLS, LDAP, Kerberos, SSH... tree) is
// loaded on the first check, so a window that never checks for updates never maps it.
#include <curl/curl.h>

#include <dlfcn.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>

#include "base/text.h"

namespace orven {

namespace {

// The few libcurl entry points used here, resolved from libcurl.so.4 at the first check.
struct Curl {
    decltype(&curl_global_init) global_init = nullptr;
    decltype(&curl_easy_init) easy_init = nullptr;
    decltype(&curl_easy_setopt) easy_setopt = nullptr;
    decltype(&curl_easy_perform) easy_perform = nullptr;
    decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&curl_easy_strerror) easy_strerror = nullptr;
    decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
};

// Loads libcurl and sets up its global state once per process, before the first handle, from
// whichever thread gets here first. Null when the library is missing or fails to initialise.
// The library stays loaded until the process ends.
const Curl* curl_library() {
    static std::once_flag once;
    static Curl curl;
    static bool ready = false;
    std::call_once(once, [] {
        void* lib = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (lib == nullptr) return;
        auto find = [lib](auto& entry, const char* name) {
            entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(::dlsym(lib, name));
            return entry != nullptr;
        };
        const bool found = find(curl.global_init, "curl_global_init") && find(curl.easy_init, "curl_easy_init") &&
            find(curl.easy_setopt, "curl_easy_setopt") && find(curl.easy_perform, "curl_easy_perform") &&
            find(curl.easy_getinfo, "curl_easy_getinfo") && find(curl.easy_strerror, "curl_easy_strerror") &&
            find(curl.easy_cleanup, "curl_easy_cleanup");
        ready = found && curl.global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    });
    return ready ? &curl : nullptr;
}

struct EasyDeleter {
    const Curl* curl = nullptr;
    void operator()(CURL* handle) const { curl->easy_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

struct BodySink {
    std::string body;
    std::size_t max_body = 0;
    bool too_large = false;
};

// Collects the body; refuses (and so aborts the transfer) as soon as it would pass the cap, so an
// endless answer never takes more memory than the cap.
std::size_t on_body_data(char* data, std::size_t size, std::size_t count, void* user) {
    auto* sink = static_cast<BodySink*>(user);
    const std::size_t bytes = size * count;
    if (bytes > sink->max_body - sink->body.size()) {
        sink->too_large = true;
        return 0;  // any count other than `bytes` makes libcurl stop the transfer
    }
    sink->body.append(data, bytes);
    return bytes;
}

long positive_ms(std::chrono::milliseconds value) {
    return static_cast<long>(std::max<std::chrono::milliseconds::rep>(value.count(), 1));
}

// The library's words for what went wrong, and what its error buffer adds.
constexpr std::size_t MAX_ERROR_CHARS = 200;

// Only http and https are asked for (the library is told so as well; this tells a refused scheme
// from an answer that is not HTTP, which the library reports alike).
bool is_http_address(std::string_view url) {
    const std::size_t end = url.find("://");
    if (end == std::string_view::npos) return false;
    const std::string_view scheme = url.substr(0, end);
    return equals_ignoring_case(scheme, "http") || equals_ignoring_case(scheme, "https");
}

// The cause of a failed transfer. `http_status` is the last status received (0 for none).
UpdateCheckError kind_of(CURLcode code, long http_status) {
    switch (code) {
        case CURLE_UNSUPPORTED_PROTOCOL:
            // After a redirect: where it leads is no http or https address. Else the server
            // answered in something that is not HTTP (HTTP/0.9 is not allowed).
            return http_status >= 300 && http_status <= 399 ? UpdateCheckError::bad_address
                                                            : UpdateCheckError::bad_answer;
        case CURLE_URL_MALFORMAT: return UpdateCheckError::bad_address;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY: return UpdateCheckError::name_lookup;
        case CURLE_COULDNT_CONNECT:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION: return UpdateCheckError::unreachable;
        case CURLE_OPERATION_TIMEDOUT: return UpdateCheckError::timed_out;
        case CURLE_TOO_MANY_REDIRECTS: return UpdateCheckError::too_many_redirects;
        case CURLE_FILESIZE_EXCEEDED: return UpdateCheckError::too_large;
        default: return UpdateCheckError::bad_answer;
    }
}

// The settings both requests share: the address, http and https only (redirects too), their
// number, the time-outs, no signals. False when the library refuses one.
bool set_common_options(const Curl* lib, CURL* curl, const std::string& url, const UpdateCheckLimits& limits,
                        char* error_buffer) {
    bool options_ok = true;
    auto set = [&](CURLcode code) { options_ok = options_ok && code == CURLE_OK; };
    set(lib->easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer));
    set(lib->easy_setopt(curl, CURLOPT_URL, url.c_str()));
    set(lib->easy_setopt(curl, CURLOPT_HTTPGET, 1L));
    set(lib->easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https"));
    set(lib->easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"));
    set(lib->easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L));
    set(lib->easy_setopt(curl, CURLOPT_MAXREDIRS, std::max(limits.max_redirects, 0L)));
    // No SIGALRM for name-lookup time-outs: the caller may be any thread of a GUI program.
    set(lib->easy_setopt(curl, CURLOPT_NOSIGNAL, 1L));
    set(lib->easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, positive_ms(limits.connect_timeout)));
    set(lib->easy_setopt(curl, CURLOPT_TIMEOUT_MS, positive_ms(limits.total_timeout)));
    return options_ok;
}

// The library's words for a failed transfer, and what its error buffer adds.
std::string failure_words(const Curl* lib, CURLcode code, const char* error_buffer) {
    std::string error = lib->easy_strerror(code);
    if (error_buffer[0] != '\0') error += std::string(": ") + error_buffer;
    return one_line(error, MAX_ERROR_CHARS);
}

// The head of the last answer has come once its body begins: the transfer stops there.
std::size_t on_page_body(char*, std::size_t, std::size_t, void* user) {
    *static_cast<bool*>(user) = true;
    return 0;
}

int on_page_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* cancelled = static_cast<const std::function<bool()>*>(user);
    return *cancelled && (*cancelled)() ? 1 : 0;  // non-zero stops the transfer
}

// How a transfer ended: the library's code, the last status received (0 for none) and, for a
// failed one, the library's words.
struct Transfer {
    CURLcode code = CURLE_OK;
    long http_status = 0;
    std::string words;
};

// One GET of `url` with the settings both requests share and those `set_own` adds, carried out to
// its end. `set_own` is given the setter of one option: set(CURLOPT_..., value).
template <typename SetOwn>
Result<Transfer, UpdateCheckError> perform(const std::string& url, const UpdateCheckLimits& limits, SetOwn set_own) {
    if (!is_http_address(url))
        return fail(UpdateCheckError::bad_address, "not an http or https address: " + quote(url));
    const Curl* lib = curl_library();
    if (lib == nullptr) return fail(UpdateCheckError::no_http, "the HTTP library could not be loaded or initialised");
    EasyHandle handle(lib->easy_init(), EasyDeleter{lib});
    if (!handle) return fail(UpdateCheckError::no_http, "the HTTP library could not create a request");
    CURL* curl = handle.get();

    char error_buffer[CURL_ERROR_SIZE] = {};
    bool options_ok = set_common_options(lib, curl, url, limits, error_buffer);
    set_own([&](CURLoption option, auto value) {
        const CURLcode code = lib->easy_setopt(curl, option, value);
        options_ok = options_ok && code == CURLE_OK;
    });
    if (!options_ok) return fail(UpdateCheckError::no_http, "the HTTP library rejected the request settings");

    Transfer transfer;
    transfer.code = lib->easy_perform(curl);
    lib->easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &transfer.http_status);
    if (transfer.code != CURLE_OK) transfer.words = failure_words(lib, transfer.code, error_buffer);
    return transfer;
}

// Only a 2xx answer carries what was asked for; an error page or a redirect that was not
// followed (no Location) is not it.
Result<void, UpdateCheckError> success_status(long http_status) {
    if (http_status < 200 || http_status > 299)
        return fail(UpdateCheckError::http_status, "HTTP status " + std::to_string(http_status));
    return {};
}

}  // namespace

UpdateCheckResult fetch_update_status(const std::string& url, std::string_view current_version,
                                      const UpdateCheckLimits& limits) {
    BodySink sink;
    sink.max_body = limits.max_body;
    const auto done = perform(url, limits, [&](auto set) {
        // Rejects an announced Content-Length above the cap before any of the body is read.
        constexpr auto largest_size = static_cast<std::size_t>(std::numeric_limits<curl_off_t>::max());
        set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(std::min(limits.max_body, largest_size)));
        set(CURLOPT_WRITEFUNCTION, &on_body_data);
        set(CURLOPT_WRITEDATA, &sink);
    });
    if (!done) return done.error();
    if (sink.too_large || done->code == CURLE_FILESIZE_EXCEEDED)
        return fail(UpdateCheckError::too_large,
                    "the answer is larger than " + std::to_string(limits.max_body) + " bytes");
    if (done->code != CURLE_OK) return fail(kind_of(done->code, done->http_status), done->words);
    if (const auto status = success_status(done->http_status); !status) return status.error();
    return judge_version_file(sink.body, current_version);
}

Result<void, UpdateCheckError> check_page(const std::string& url, const UpdateCheckLimits& limits,
                                          const std::function<bool()>& cancelled) {
    bool body_began = false;
    const auto done = perform(url, limits, [&](auto set) {
        set(CURLOPT_WRITEFUNCTION, &on_page_body);
        set(CURLOPT_WRITEDATA, &body_began);
        if (cancelled) {
            set(CURLOPT_NOPROGRESS, 0L);
            set(CURLOPT_XFERINFOFUNCTION, &on_page_progress);
            set(CURLOPT_XFERINFODATA, &cancelled);
        }
    });
    if (!done) return done.error();
    if (done->code == CURLE_ABORTED_BY_CALLBACK) return fail(UpdateCheckError::cancelled, "the check was cancelled");
    const bool stopped_at_body = done->code == CURLE_WRITE_ERROR && body_began;
    if (done->code != CURLE_OK && !stopped_at_body) return fail(kind_of(done->code, done->http_status), done->words);
    return success_status(done->http_status);
}

}  // namespace orven
