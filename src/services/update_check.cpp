#include "services/update_check.h"

#include "services/text.h"

#include <curl/curl.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <mutex>

namespace orven {

namespace {

// libcurl's global state is set up once per process, before the first handle, from whichever
// thread gets here first.
bool ensure_curl_initialised() {
    static std::once_flag once;
    static CURLcode init_result = CURLE_FAILED_INIT;
    std::call_once(once, [] { init_result = curl_global_init(CURL_GLOBAL_DEFAULT); });
    return init_result == CURLE_OK;
}

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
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

constexpr std::string_view VERSION_BLANKS = " \t\r\n";

UpdateCheckResult failure(std::string error) {
    UpdateCheckResult result;
    result.status = UpdateStatus::failed;
    result.error = std::move(error);
    return result;
}

}  // namespace

UpdateCheckResult fetch_update_status(const std::string& url, std::string_view current_version,
                                      const UpdateCheckLimits& limits) {
    if (!ensure_curl_initialised()) return failure("the HTTP library could not be initialised");
    EasyHandle handle(curl_easy_init());
    if (!handle) return failure("the HTTP library could not create a request");
    CURL* curl = handle.get();

    BodySink sink;
    sink.max_body = limits.max_body;
    char error_buffer[CURL_ERROR_SIZE] = {};

    bool options_ok = true;
    auto set = [&](CURLcode code) { options_ok = options_ok && code == CURLE_OK; };
    set(curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer));
    set(curl_easy_setopt(curl, CURLOPT_URL, url.c_str()));
    set(curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L));
    set(curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https"));
    set(curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"));
    set(curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L));
    set(curl_easy_setopt(curl, CURLOPT_MAXREDIRS, std::max(limits.max_redirects, 0L)));
    // No SIGALRM for name-lookup time-outs: the caller may be any thread of a GUI program.
    set(curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L));
    set(curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, positive_ms(limits.connect_timeout)));
    set(curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, positive_ms(limits.total_timeout)));
    // Rejects an announced Content-Length above the cap before any of the body is read.
    constexpr auto largest_size = static_cast<std::size_t>(std::numeric_limits<curl_off_t>::max());
    set(curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE,
                         static_cast<curl_off_t>(std::min(limits.max_body, largest_size))));
    set(curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &on_body_data));
    set(curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink));
    if (!options_ok) return failure("the HTTP library rejected the request settings");

    const CURLcode code = curl_easy_perform(curl);
    if (sink.too_large || code == CURLE_FILESIZE_EXCEEDED) {
        return failure("the answer is larger than " + std::to_string(limits.max_body) + " bytes");
    }
    if (code != CURLE_OK) {
        std::string error = curl_easy_strerror(code);
        if (error_buffer[0] != '\0') error += std::string(": ") + error_buffer;
        return failure(std::move(error));
    }

    long http_status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &http_status);
    // Only a 2xx answer carries the version file; an error page or a redirect that was not
    // followed (no Location) is not a version.
    if (http_status < 200 || http_status > 299) {
        return failure("HTTP status " + std::to_string(http_status));
    }
    return judge_version_file(sink.body, current_version);
}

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
