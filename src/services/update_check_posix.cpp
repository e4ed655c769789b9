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
#include <type_traits>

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
                           find(curl.easy_setopt, "curl_easy_setopt") &&
                           find(curl.easy_perform, "curl_easy_perform") &&
                           find(curl.easy_getinfo, "curl_easy_getinfo") &&
                           find(curl.easy_strerror, "curl_easy_strerror") &&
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

UpdateCheckResult failure(std::string error) {
    UpdateCheckResult result;
    result.status = UpdateStatus::failed;
    result.error = std::move(error);
    return result;
}

}  // namespace

UpdateCheckResult fetch_update_status(const std::string& url, std::string_view current_version,
                                      const UpdateCheckLimits& limits) {
    const Curl* lib = curl_library();
    if (lib == nullptr) return failure("the HTTP library could not be loaded or initialised");
    EasyHandle handle(lib->easy_init(), EasyDeleter{lib});
    if (!handle) return failure("the HTTP library could not create a request");
    CURL* curl = handle.get();

    BodySink sink;
    sink.max_body = limits.max_body;
    char error_buffer[CURL_ERROR_SIZE] = {};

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
    // Rejects an announced Content-Length above the cap before any of the body is read.
    constexpr auto largest_size = static_cast<std::size_t>(std::numeric_limits<curl_off_t>::max());
    set(lib->easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE,
                         static_cast<curl_off_t>(std::min(limits.max_body, largest_size))));
    set(lib->easy_setopt(curl, CURLOPT_WRITEFUNCTION, &on_body_data));
    set(lib->easy_setopt(curl, CURLOPT_WRITEDATA, &sink));
    if (!options_ok) return failure("the HTTP library rejected the request settings");

    const CURLcode code = lib->easy_perform(curl);
    if (sink.too_large || code == CURLE_FILESIZE_EXCEEDED) {
        return failure("the answer is larger than " + std::to_string(limits.max_body) + " bytes");
    }
    if (code != CURLE_OK) {
        std::string error = lib->easy_strerror(code);
        if (error_buffer[0] != '\0') error += std::string(": ") + error_buffer;
        return failure(std::move(error));
    }

    long http_status = 0;
    lib->easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &http_status);
    // Only a 2xx answer carries the version file; an error page or a redirect that was not
    // followed (no Location) is not a version.
    if (http_status < 200 || http_status > 299) {
        return failure("HTTP status " + std::to_string(http_status));
    }
    return judge_version_file(sink.body, current_version);
}

}  // namespace orven
