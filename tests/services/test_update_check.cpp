// The update check against a scripted HTTP server on 127.0.0.1, started by each test on a free port.

#include <gtest/gtest.h>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <psapi.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "services/update_check.h"

using namespace orven;

namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;

// ---- sockets on POSIX systems and Windows ----------------------------------------------------

#ifdef _WIN32
using Socket = SOCKET;
// Both open_socket() and accept_socket() give this value on failure, so callers compare with it by
// name. A test such as `s < 0` would not do: SOCKET is unsigned on Windows.
constexpr Socket NO_SOCKET = INVALID_SOCKET;
using AddressLength = int;
// Winsock is started once for the whole program.
const bool winsock_started = [] {
    WSADATA data;
    // Runs while the program's globals are initialised, before main and so before a test opens its
    // first socket; without it the socket calls below would fail with WSANOTINITIALISED.
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
}();
Socket open_socket() { return ::socket(AF_INET, SOCK_STREAM, 0); }
void close_socket(Socket s) { ::closesocket(s); }
Socket accept_socket(Socket s) { return ::accept(s, nullptr, nullptr); }
// 1 when `s` is ready for `events` within `ms`.
int poll_socket(Socket s, short events, int ms) {
    WSAPOLLFD one{s, events, 0};
    // WSAPoll gives 0 when the time is up and a negative number on an error, so callers compare
    // with 1 instead of testing for non-zero. A hang-up also counts as ready, and the recv or send
    // that follows reports it.
    return ::WSAPoll(&one, 1, ms);
}
long long receive_some(Socket s, char* buffer, std::size_t size) {
    // Winsock takes the length as an int; the buffer passed in here is 4096 bytes, so the cast
    // loses nothing. 0 means the client closed its side, a negative number an error.
    return ::recv(s, buffer, static_cast<int>(size), 0);
}
long long send_some(Socket s, const char* data, std::size_t size) {
    // One call sends at most 1 MiB, which keeps the length within an int. Sending less than asked
    // is fine, because send_all() goes on with the rest.
    return ::send(s, data, static_cast<int>(std::min<std::size_t>(size, 1 << 20)), 0);
}
#else
using Socket = int;
constexpr Socket NO_SOCKET = -1;
using AddressLength = socklen_t;
Socket open_socket() { return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); }
void close_socket(Socket s) { ::close(s); }
// An accepted socket does not inherit the close-on-exec flag of the listening one, so accept4 sets
// it again. A child program that kept a copy open would stop the client from seeing the connection
// end.
Socket accept_socket(Socket s) { return ::accept4(s, nullptr, nullptr, SOCK_CLOEXEC); }
int poll_socket(Socket s, short events, int ms) {
    pollfd one{s, events, 0};
    return ::poll(&one, 1, ms);
}
long long receive_some(Socket s, char* buffer, std::size_t size) { return ::recv(s, buffer, size, 0); }
// With MSG_NOSIGNAL a send to a client that has hung up returns an error. Without it SIGPIPE would
// end the whole test program, and the over-long answers below are meant to be cut off by the
// client.
long long send_some(Socket s, const char* data, std::size_t size) { return ::send(s, data, size, MSG_NOSIGNAL); }
#endif

// What the server does with one request.
struct Reply {
    enum class Kind {
        respond,  // send `bytes` (status line, headers, body) and close
        silent,   // send `bytes` (may be empty), then nothing more until the client goes away
        stream,   // send `bytes` as the head, then filler until the client goes away or
                  // `stream_bytes` have gone out
    };
    Kind kind = Kind::respond;
    std::string bytes;
    // Read for `stream` alone. It is compared before each 64 KiB block, so the last block may run
    // past it: 100000 would send two blocks, 131072 bytes. It is independent of any Content-Length
    // in `bytes`.
    std::size_t stream_bytes = 0;
};

// Builds a whole answer whose Content-Length is the true size of `body`, zero bytes included. Each
// line in `extra_headers` must bring its own "\r\n", since the empty line that ends the head
// follows it directly; without that the last header would run into the body.
Reply respond(int status, const std::string& reason, const std::string& body,
              const std::string& extra_headers = "") {
    Reply reply;
    reply.bytes = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n" +
                  "Content-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
                  "\r\nConnection: close\r\n" + extra_headers + "\r\n" + body;
    return reply;
}

// `location` may be a path on the same server or a full address. The body "moved" is no version,
// so a client that read it instead of following the redirect would not pass for one that got an
// answer.
Reply redirect(const std::string& location) {
    return respond(302, "Found", "moved", "Location: " + location + "\r\n");
}

// With an empty head nothing at all is sent: send_all() returns true at once for size 0, and the
// connection just stays open.
Reply silent(const std::string& head = "") { return Reply{Reply::Kind::silent, head, 0}; }

// The head has no Content-Length unless `extra_headers` brings one, so by default the client
// learns the size of the body only by counting what arrives.
Reply stream(std::size_t total, const std::string& extra_headers = "") {
    return Reply{Reply::Kind::stream,
                 "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n" +
                     extra_headers + "\r\n",
                 total};
}

// One connection at a time, one request per connection, at most `max_connections` in its life.
class ScriptedHttpServer {
public:
    using Handler = std::function<Reply(const std::string& target)>;

    // The socket is already listening when the constructor returns, so a test can connect at once:
    // the kernel queues the connection until the server's thread accepts it. The thread starts
    // last, when the port and the socket it uses are set.
    explicit ScriptedHttpServer(Handler handler, int max_connections = 16)
        : handler_(std::move(handler)), max_connections_(max_connections) {
        listen_fd_ = open_socket();
        if (listen_fd_ == NO_SOCKET) throw std::runtime_error("socket");
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system pick a free port, so tests running side by side do not collide.
        // getsockname() below reads back which one it was.
        address.sin_port = 0;
        AddressLength length = sizeof address;
        if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listen_fd_, 16) != 0 ||
            ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            // A constructor that throws gets no destructor call, so the socket has to be closed
            // here.
            close_socket(listen_fd_);
            throw std::runtime_error("bind/listen");
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }

    // The thread is joined before the fields it uses go away. What a handler captures by reference
    // must outlive the server, so the tests declare it before the server.
    ~ScriptedHttpServer() { stop(); }

    // Ends serving; connections the kernel completed but nobody accepted yet are still counted.
    void stop() {
        // After a join the thread is no longer joinable, so a second call does nothing. A test can
        // therefore call stop() to get a final count and leave the destructor to call it again.
        if (!thread_.joinable()) return;
        stopping_ = true;
        thread_.join();
        for (;;) {
            // A time-out of 0 takes just what is already queued. Without this loop a connection
            // made right before the stop, or after serve() reached its maximum, would be missing
            // from connections(), and a test expecting none could pass wrongly.
            if (poll_socket(listen_fd_, POLLIN, 0) != 1) break;
            const Socket fd = accept_socket(listen_fd_);
            if (fd == NO_SOCKET) break;
            ++connections_;
            close_socket(fd);
        }
        // Closed after the join, because serve() polls and accepts on this socket until it ends.
        close_socket(listen_fd_);
    }

    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    int port() const { return port_; }
    int connections() const { return connections_; }
    // Returns a copy made under the lock, as the server's thread may be adding a line. handle()
    // records the line before it sends the answer, so a client that has its answer finds its
    // request here.
    std::vector<std::string> request_lines() const {
        std::lock_guard lock(mutex_);
        return request_lines_;
    }

private:
    void serve() {
        // Ends for good at `max_connections_`, which bounds a client that keeps coming back; later
        // connections stay in the kernel's queue until stop() counts them. The 20 ms wait below
        // sets how soon an idle server notices the stop flag.
        while (!stopping_ && connections_ < max_connections_) {
            if (poll_socket(listen_fd_, POLLIN, 20) != 1) continue;
            const Socket fd = accept_socket(listen_fd_);
            if (fd == NO_SOCKET) continue;
            ++connections_;
            handle(fd);
            close_socket(fd);
        }
    }

    // Waits for `fd` to become readable, checking the stop flag; false when stopping.
    bool wait_readable(Socket fd) {
        while (!stopping_) {
            if (poll_socket(fd, POLLIN, 20) == 1) return true;
        }
        return false;
    }

    void handle(Socket fd) {
        std::string request;
        char buffer[4096];
        // The head may arrive in pieces, so the whole text so far is searched for the empty line
        // that ends it. A head that reaches 65536 bytes without one is taken as it stands instead
        // of being read on for ever.
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
            if (!wait_readable(fd)) return;
            const long long got = receive_some(fd, buffer, sizeof buffer);
            if (got <= 0) return;
            request.append(buffer, static_cast<std::size_t>(got));
        }
        // Without a line break find() gives npos, and substr() then takes the whole text.
        const std::string request_line = request.substr(0, request.find("\r\n"));
        {
            std::lock_guard lock(mutex_);
            request_lines_.push_back(request_line);
        }
        // "GET /path HTTP/1.1" -> "/path"
        const auto first_space = request_line.find(' ');
        // For "GET /loop HTTP/1.1" the spaces are at 3 and 9, so the target is the 9 - 3 - 1 = 5
        // characters "/loop". With no second space the count is huge and substr() stops at the end
        // of the line; with no first space the target is empty.
        const auto second_space = request_line.find(' ', first_space + 1);
        const std::string target =
            first_space == std::string::npos
                ? std::string()
                : request_line.substr(first_space + 1, second_space - first_space - 1);

        // The handler runs on the server's thread, at the same time as the check in the test's
        // thread, so what it shares with the test must not change meanwhile.
        const Reply reply = handler_(target);
        switch (reply.kind) {
            case Reply::Kind::respond:
                // The result is not needed: serve() closes the connection next either way. For an
                // answer without a length that close is what marks the end of the body.
                send_all(fd, reply.bytes.data(), reply.bytes.size());
                break;
            case Reply::Kind::silent: {
                if (!send_all(fd, reply.bytes.data(), reply.bytes.size())) break;
                // Until the client hangs up (recv gives 0), or at most 15 s, so that a client
                // without a time-out fails the test instead of hanging it.
                const auto give_up = std::chrono::steady_clock::now() + 15s;
                while (std::chrono::steady_clock::now() < give_up) {
                    // Anything more the client sends is read and dropped; a result of 0 or less
                    // means it has gone. The stop flag is looked at every round, so stop() does
                    // not have to wait for the 15 s.
                    if (stopping_ || (poll_socket(fd, POLLIN, 20) == 1 &&
                                      receive_some(fd, buffer, sizeof buffer) <= 0)) {
                        break;
                    }
                }
                break;
            }
            case Reply::Kind::stream: {
                if (!send_all(fd, reply.bytes.data(), reply.bytes.size())) break;
                const std::string filler(64 * 1024, '7');
                std::size_t sent = 0;
                // Ends early when send_all() fails, which is how a client that cuts the answer off
                // is noticed here.
                while (!stopping_ && sent < reply.stream_bytes &&
                       send_all(fd, filler.data(), filler.size())) {
                    sent += filler.size();
                }
                break;
            }
        }
    }

    // Sends everything or returns false, on a stop or a broken connection. A short send moves the
    // pointer on: if 40000 bytes of a 65536-byte block go out, the next round offers the remaining
    // 25536. No room within 20 ms is not a failure, just another look at the stop flag.
    bool send_all(Socket fd, const char* data, std::size_t size) {
        while (size > 0) {
            if (stopping_) return false;
            if (poll_socket(fd, POLLOUT, 20) != 1) continue;
            const long long sent = send_some(fd, data, size);
            if (sent <= 0) return false;
            data += sent;
            size -= static_cast<std::size_t>(sent);
        }
        return true;
    }

    Handler handler_;
    int max_connections_;
    Socket listen_fd_ = NO_SOCKET;
    int port_ = 0;
    // This flag and the counter below are shared by the server's thread and the test's without the
    // mutex, so they are atomic; the list of request lines is what the mutex guards.
    std::atomic<bool> stopping_{false};
    std::atomic<int> connections_{0};
    mutable std::mutex mutex_;
    std::vector<std::string> request_lines_;
    std::thread thread_;
};

// Starts with a slash because url() puts it straight after the port, and because it is compared
// with the target in the request line as it stands.
const std::string VERSION_PATH = "/ct/dmx/version.txt";

// Short enough that a case which wrongly waits does not hold the run for long.
UpdateCheckLimits test_limits() {
    // The limits not set here keep their defaults. HugeAnswerFailsWithoutFillingMemory relies on
    // that: it looks for the default cap of 4096 bytes in the message.
    UpdateCheckLimits limits;
    limits.connect_timeout = 2000ms;
    limits.total_timeout = 5000ms;
    return limits;
}

// Resident memory of this process in KiB, or 0 when the system does not tell. Callers must check
// for 0, as a comparison with it would mean nothing.
std::size_t resident_kib() {
#ifdef _WIN32
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters)) return 0;
    return counters.WorkingSetSize / 1024;
#endif
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The line looks like "VmRSS:    5120 kB": substr(6) drops the label, and stoul() skips
        // the blanks and stops at the unit, giving 5120.
        if (line.rfind("VmRSS:", 0) == 0) return std::stoul(line.substr(6));
    }
    return 0;
}

// These names are part of the expected texts in the tables below, so a changed name has to be
// changed there too. The switch has no default, which lets a compiler warn about a kind left out.
const char* kind_name(UpdateCheckError kind) {
    switch (kind) {
        case UpdateCheckError::bad_address: return "bad_address";
        case UpdateCheckError::no_http: return "no_http";
        case UpdateCheckError::name_lookup: return "name_lookup";
        case UpdateCheckError::unreachable: return "unreachable";
        case UpdateCheckError::timed_out: return "timed_out";
        case UpdateCheckError::too_many_redirects: return "too_many_redirects";
        case UpdateCheckError::bad_answer: return "bad_answer";
        case UpdateCheckError::http_status: return "http_status";
        case UpdateCheckError::too_large: return "too_large";
        case UpdateCheckError::not_a_version: return "not_a_version";
        case UpdateCheckError::cancelled: return "cancelled";
    }
    return "?";
}

// What a check came to, in a few words: "no update 2.1", "update 2.2", or "failed: <kind>".
std::string outcome(const UpdateCheckResult& result) {
    if (!result) return std::string("failed: ") + kind_name(result.kind());
    return (result->status == UpdateStatus::no_update ? "no update " : "update ") + result->version;
}

// The failure's words, for the trace of a failed expectation.
std::string words(const UpdateCheckResult& result) { return result ? std::string() : result.words(); }

}  // namespace

// Each row gets its own server and one full check against version "2.1". The first rows fix that
// an update means a different text, not a higher number: "2." counts as one although it is just
// the start of "2.1".
TEST(UpdateCheck, AnswersOfTheVersionFile) {
    struct Case {
        const char* name;
        Reply reply;
        std::string expected;  // an outcome()
    };
    // The chunked row carries "2." and "1" in chunks of 2 and 1 bytes, which must be joined to
    // "2.1" before the comparison. The rows with a zero byte use the `s` suffix, since a plain
    // literal turned into a string would end at that byte and test something else.
    const std::vector<Case> cases = {
        {"same version", respond(200, "OK", "2.1"), "no update 2.1"},
        {"newer version", respond(200, "OK", "2.2"), "update 2.2"},
        {"prefix of the version", respond(200, "OK", "2."), "update 2."},
        {"version with more after it", respond(200, "OK", "2.10"), "update 2.10"},
        {"close-delimited body without length", Reply{Reply::Kind::respond, "HTTP/1.0 200 OK\r\n\r\n2.3", 0},
         "update 2.3"},
        {"chunked body",
         Reply{Reply::Kind::respond,
               "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
               "2\r\n2.\r\n1\r\n1\r\n0\r\n\r\n",
               0},
         "no update 2.1"},
        {"404", respond(404, "Not Found", "2.2"), "failed: http_status"},
        {"500", respond(500, "Internal Server Error", "2.1"), "failed: http_status"},
        {"403", respond(403, "Forbidden", "2.1"), "failed: http_status"},
        {"redirect without Location", respond(302, "Found", "2.1"), "failed: http_status"},
        {"not HTTP at all", Reply{Reply::Kind::respond, "SSH-2.0-OpenSSH\r\n", 0}, "failed: bad_answer"},
        // Blanks and line breaks around the version mean nothing (editors and echo end a file
        // with a line break).
        {"trailing line break", respond(200, "OK", "2.1\n"), "no update 2.1"},
        {"blanks around", respond(200, "OK", " 2.1 "), "no update 2.1"},
        {"Windows line break", respond(200, "OK", "2.1\r\n"), "no update 2.1"},
        {"tabs and empty lines around", respond(200, "OK", "\n\t2.1\t\n\n"), "no update 2.1"},
        {"newer version with line break", respond(200, "OK", "2.2\n"), "update 2.2"},
        {"32 bytes", respond(200, "OK", std::string(32, '7')), "update " + std::string(32, '7')},
        // Whatever else a server, or anyone on the path of a plain-HTTP request, sends is not a
        // version: the message never shows it.
        {"33 bytes", respond(200, "OK", std::string(33, '7')), "failed: not_a_version"},
        {"4096 characters", respond(200, "OK", std::string(4096, 'W')), "failed: not_a_version"},
        {"400 lines", respond(200, "OK", [] {
             std::string lines;
             // 400 times 4 bytes is 1600, below the default cap of 4096, so the row fails for its
             // content and not for its size.
             for (int i = 0; i < 400; ++i) lines += "2.2\n";
             return lines;
         }()),
         "failed: not_a_version"},
        {"two lines", respond(200, "OK", "2.2\nsee http://example.com"), "failed: not_a_version"},
        {"non-ASCII UTF-8", respond(200, "OK", "2.2 \xCE\xB2"), "failed: not_a_version"},
        {"invalid UTF-8 byte", respond(200, "OK", "2.\xFF"), "failed: not_a_version"},
        {"Latin-1 text", respond(200, "OK", "2.1 \xE9"), "failed: not_a_version"},
        {"UTF-8 cut off at the end", respond(200, "OK", "2.1\xE2\x82"), "failed: not_a_version"},
        {"encoded surrogate", respond(200, "OK", "\xED\xA0\x80"), "failed: not_a_version"},
        {"zero byte", respond(200, "OK", "2.1\0 and more"s), "failed: not_a_version"},
        {"zero byte after the version", respond(200, "OK", "2.2\0"s), "failed: not_a_version"},
        {"terminal escape", respond(200, "OK", "2.2\x1B]0;title\x07"), "failed: not_a_version"},
        {"tab inside", respond(200, "OK", "2.\t2"), "failed: not_a_version"},
        {"carriage return inside", respond(200, "OK", "2.2\r3.0"), "failed: not_a_version"},
        {"C1 control character", respond(200, "OK", "2.2\xC2\x85"), "failed: not_a_version"},
        {"markup", respond(200, "OK", "<b>3.0</b>"), "failed: not_a_version"},
        {"empty body", respond(200, "OK", ""), "failed: not_a_version"},
        {"only blanks", respond(200, "OK", " \r\n "), "failed: not_a_version"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedHttpServer server([&](const std::string&) { return c.reply; });
        const UpdateCheckResult result = fetch_update_status(server.url(VERSION_PATH), "2.1", test_limits());
        EXPECT_EQ(outcome(result), c.expected) << words(result);
        // Exactly one request: neither a failed answer nor a redirect without a target may make
        // the client ask again.
        EXPECT_EQ(server.request_lines(), std::vector<std::string>{"GET " + VERSION_PATH + " HTTP/1.1"});
    }
}

// Anyone on the path of a plain-HTTP request can write the answer, and the window shows it: only
// a version is taken, never text that turns the message around, dresses it up or sends the user
// somewhere.
TEST(UpdateCheck, OnlyAVersionIsTaken) {
    struct Case {
        std::string body;
        std::string expected;  // an outcome()
    };
    // Judged without a server. "2." with 30 zeros is 32 bytes, the longest text taken; one zero
    // more is refused. Literals such as "\xAE" "1.2" are split because a hex escape swallows every
    // hex digit after it, and 1 and the e of "evil" are hex digits.
    const std::vector<Case> cases = {
        {"2.2", "update 2.2"},
        {"2.2-rc1", "update 2.2-rc1"},
        {"3.0+build.7", "update 3.0+build.7"},
        {"2.2~beta_1", "update 2.2~beta_1"},
        {"10", "update 10"},
        {"2.1", "no update 2.1"},
        {"2.1\r\n", "no update 2.1"},
        {"2." + std::string(30, '0'), "update 2." + std::string(30, '0')},
        {"2." + std::string(31, '0'), "failed: not_a_version"},
        {"", "failed: not_a_version"},
        {"\xE2\x80\xAE" "1.2", "failed: not_a_version"},     // right-to-left override first
        {"2.2\xE2\x80\xAE" "evil", "failed: not_a_version"},  // ... or inside
        {"2.2\xE2\x80\x8F", "failed: not_a_version"},         // right-to-left mark
        {"<b>3.0</b>", "failed: not_a_version"},
        {"3.0<br>", "failed: not_a_version"},
        {"http://evil", "failed: not_a_version"},
        {"3.0 http://evil", "failed: not_a_version"},
        {"2.2 now!", "failed: not_a_version"},
        {"3.0\xC2\xA0", "failed: not_a_version"},            // no-break space
        {"\xEF\xBC\x93.0", "failed: not_a_version"},         // full-width digit
        {"v2.2", "failed: not_a_version"},
        {".2", "failed: not_a_version"},
        {"-1", "failed: not_a_version"},
        {"2.2;rm", "failed: not_a_version"},
        {"2.2\"", "failed: not_a_version"},
        {"2.2%0A", "failed: not_a_version"},
        {"2.2\\n", "failed: not_a_version"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.body));
        const UpdateCheckResult result = judge_version_file(c.body, "2.1");
        EXPECT_EQ(outcome(result), c.expected) << words(result);
        if (result) {
            // The version handed back is the one without the blanks around it: "2.1\r\n" comes
            // back as "2.1". It must itself pass the check for version text, so the two functions
            // cannot drift apart unnoticed.
            EXPECT_TRUE(is_version_text(result->version));
        }
    }
}

TEST(UpdateCheck, ClosedPortFails) {
    // A bound socket that does not listen: a connection to it is refused at once.
    const Socket fd = open_socket();
    ASSERT_NE(fd, NO_SOCKET);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    AddressLength length = sizeof address;
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string url =
        "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + VERSION_PATH;

    const UpdateCheckResult result = fetch_update_status(url, "2.1", test_limits());
    // Closed after the check, not before: while the socket holds the port, no other program can
    // start listening there and answer.
    close_socket(fd);
    EXPECT_EQ(outcome(result), "failed: unreachable") << words(result);
    EXPECT_FALSE(words(result).empty());
}

TEST(UpdateCheck, StalledServerFailsWithinTheBound) {
    struct Case {
        const char* name;
        Reply reply;
    };
    // In both rows the connection itself succeeds, so it is the total time-out that has to end the
    // check. The second row announces 3 bytes and sends 2, which leaves the client waiting for the
    // last one.
    const std::vector<Case> cases = {
        {"accepts and never answers", silent()},
        {"sends part of the answer, then nothing",
         silent("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\n2.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedHttpServer server([&](const std::string&) { return c.reply; });
        UpdateCheckLimits limits;
        limits.connect_timeout = 1000ms;
        limits.total_timeout = 1000ms;
        const auto start = std::chrono::steady_clock::now();
        const UpdateCheckResult result = fetch_update_status(server.url(VERSION_PATH), "2.1", limits);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(outcome(result), "failed: timed_out") << words(result);
        EXPECT_GE(elapsed, 500ms) << "failed before the time-out, not because of it";
        // Below the 15 s after which the silent server hangs up by itself, so a client without a
        // time-out cannot pass by waiting for that.
        EXPECT_LT(elapsed, 10s);
    }
}

TEST(UpdateCheck, BodyAtTheCapIsTakenOneMoreByteFails) {
    UpdateCheckLimits limits = test_limits();
    // 16 is below the 32 bytes a version may have, and both bodies are all digits. The 17-byte
    // body would be a valid version, so the cap alone can refuse it.
    limits.max_body = 16;
    const std::string at_cap(16, '9');
    const std::string over_cap(17, '9');
    struct Case {
        const char* name;
        Reply reply;
        std::string expected;  // an outcome()
    };
    const std::vector<Case> cases = {
        {"16 bytes with length", respond(200, "OK", at_cap), "update " + at_cap},
        {"16 bytes without length", Reply{Reply::Kind::respond, "HTTP/1.0 200 OK\r\n\r\n" + at_cap, 0},
         "update " + at_cap},
        {"17 bytes with length", respond(200, "OK", over_cap), "failed: too_large"},
        {"17 bytes without length", Reply{Reply::Kind::respond, "HTTP/1.0 200 OK\r\n\r\n" + over_cap, 0},
         "failed: too_large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedHttpServer server([&](const std::string&) { return c.reply; });
        const UpdateCheckResult result = fetch_update_status(server.url(VERSION_PATH), "2.1", limits);
        EXPECT_EQ(outcome(result), c.expected) << words(result);
    }
}

TEST(UpdateCheck, HugeAnswerFailsWithoutFillingMemory) {
    // 50 MiB against a cap of 4096 bytes: far more than the 4 MiB of growth allowed below, so a
    // client that kept the whole body would stand out.
    constexpr std::size_t huge = 50u * 1024 * 1024;
    struct Case {
        const char* name;
        std::string extra_headers;
    };
    const std::vector<Case> cases = {
        // Counted while it arrives: the transfer has to be cut off by the client.
        {"endless body without length", ""},
        // Announced up front: refused before the body is read.
        {"announced length above the cap", "Content-Length: " + std::to_string(huge) + "\r\n"},
    };
    // One check before measuring, so the library's own one-time set-up is not counted.
    {
        ScriptedHttpServer warm_up([](const std::string&) { return respond(200, "OK", "2.1"); });
        static_cast<void>(fetch_update_status(warm_up.url(VERSION_PATH), "2.1", test_limits()));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedHttpServer server([&](const std::string&) { return stream(huge, c.extra_headers); });
        // Read once the server exists, so that its start is not counted. The server runs in this
        // same process, but it sends one 64 KiB block over and over, which hardly shows in the
        // second reading.
        const std::size_t before_kib = resident_kib();
        const auto start = std::chrono::steady_clock::now();
        const UpdateCheckResult result =
            fetch_update_status(server.url(VERSION_PATH), "2.1", test_limits());
        const auto elapsed = std::chrono::steady_clock::now() - start;
        const std::size_t after_kib = resident_kib();
        EXPECT_EQ(outcome(result), "failed: too_large") << words(result);
        EXPECT_NE(words(result).find("larger than 4096 bytes"), std::string::npos) << words(result);
        // 0 means the reading failed, and the comparison below would then say nothing about the
        // client.
        ASSERT_GT(before_kib, 0u);
        EXPECT_LT(after_kib, before_kib + 4 * 1024) << "resident memory grew from " << before_kib
                                                    << " KiB to " << after_kib << " KiB";
        EXPECT_LT(elapsed, 5s) << "the client read on instead of cutting the answer off";
    }
}

TEST(UpdateCheck, OnlyHttpAndHttpsAreFetched) {
    // Other schemes, given directly or as a redirect target, fail without the client ever
    // opening a connection for them.
    ScriptedHttpServer other_port([](const std::string&) { return respond(200, "OK", "2.2"); });
    // The targets with a port lead to `other_port`, which would answer with a valid newer version.
    // A client that did open a connection would thus show up in that server's count.
    const std::string port = std::to_string(other_port.port());
    const std::vector<std::string> targets = {
        "file:///etc/passwd",
        "ftp://127.0.0.1:" + port + "/version.txt",
        "dict://127.0.0.1:" + port + "/version.txt",
        "gopher://127.0.0.1:" + port + "/version.txt",
        "telnet://127.0.0.1:" + port,
        "scp://127.0.0.1:" + port + "/version.txt",
    };
    for (const std::string& target : targets) {
        SCOPED_TRACE(target);
        const UpdateCheckResult direct = fetch_update_status(target, "2.1", test_limits());
        EXPECT_EQ(outcome(direct), "failed: bad_address") << words(direct);

        ScriptedHttpServer server([&](const std::string&) { return redirect(target); });
        const UpdateCheckResult redirected =
            fetch_update_status(server.url(VERSION_PATH), "2.1", test_limits());
        EXPECT_EQ(outcome(redirected), "failed: bad_address") << words(redirected);
        // Stopped before the count is read, so that a connection still waiting in the kernel's
        // queue is included. The one expected is the request that was answered with the redirect.
        server.stop();
        EXPECT_EQ(server.connections(), 1);
    }
    other_port.stop();
    EXPECT_EQ(other_port.connections(), 0);
}

TEST(UpdateCheck, FollowsHttpRedirectsAndBoundsThem) {
    ScriptedHttpServer elsewhere([](const std::string&) { return respond(200, "OK", "2.4"); });
    // The version path leads first to a bare path on this server, then to a full address on
    // another port, so both forms of Location are followed. Under /loop each answer adds an x
    // ("/loop", "/loopx", "/loopxx"), so no address comes twice and just a limit on the number of
    // hops can end it.
    ScriptedHttpServer server([&](const std::string& target) {
        if (target == VERSION_PATH) return redirect("/moved/version.txt");
        if (target == "/moved/version.txt") return redirect(elsewhere.url("/final.txt"));
        if (target.rfind("/loop", 0) == 0) return redirect("/loop" + target.substr(5) + "x");
        return respond(404, "Not Found", "");
    });

    const UpdateCheckResult followed =
        fetch_update_status(server.url(VERSION_PATH), "2.1", test_limits());
    EXPECT_EQ(outcome(followed), "update 2.4") << words(followed);
    EXPECT_EQ(elsewhere.request_lines(), std::vector<std::string>{"GET /final.txt HTTP/1.1"});

    const UpdateCheckResult looping = fetch_update_status(server.url("/loop"), "2.1", test_limits());
    EXPECT_EQ(outcome(looping), "failed: too_many_redirects") << words(looping);
    server.stop();
    // Two for the first check; the loop is cut off after a handful of hops, not the server's 16.
    EXPECT_LE(server.connections(), 2 + 1 + UpdateCheckLimits{}.max_redirects);
}

// ---- Whether the help page can be reached ------------------------------------------------------

namespace {

std::string page_outcome(const Result<void, UpdateCheckError>& result) {
    return result ? std::string("reachable") : std::string("failed: ") + kind_name(result.kind());
}

}  // namespace

// Reachable means: the last answer's head says 200..299. Its body is never waited for, however
// long or slow; anything else is not reachable, and says why.
TEST(HelpPage, ReachableOnlyWithAnAnswerOf200To299) {
    struct Case {
        const char* name;
        // A function instead of a fixed Reply, because the "moved" row has to answer differently
        // for the first address and for the one it leads to.
        std::function<Reply(const std::string& target)> reply;
        std::string expected;
    };
    const std::string page = "/ct/dmx/help.html";
    const std::vector<Case> cases = {
        {"a page", [](const std::string&) { return respond(200, "OK", "<html>help</html>"); }, "reachable"},
        {"an empty page", [](const std::string&) { return respond(200, "OK", ""); }, "reachable"},
        {"a page that never ends", [](const std::string&) { return stream(std::size_t(1) << 30); }, "reachable"},
        {"a head, then a stalled body",
         [](const std::string&) { return silent("HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n<html>"); },
         "reachable"},
        {"moved",
         [page](const std::string& target) {
             return target == page ? redirect("/elsewhere.html") : respond(200, "OK", "<html>help</html>");
         },
         "reachable"},
        {"not found", [](const std::string&) { return respond(404, "Not Found", "<html>no</html>"); },
         "failed: http_status"},
        {"a captive portal's error", [](const std::string&) { return respond(511, "Network Authentication Required", ""); },
         "failed: http_status"},
        {"not HTTP", [](const std::string&) { return Reply{Reply::Kind::respond, "SSH-2.0-OpenSSH\r\n", 0}; },
         "failed: bad_answer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedHttpServer server(c.reply);
        UpdateCheckLimits limits = PAGE_CHECK_LIMITS;
        // Longer than the 1500 ms allowed below: a check that sat out its time-out waiting for the
        // stalled body would be caught by the clock, whatever it returned.
        limits.total_timeout = 2000ms;
        const auto start = std::chrono::steady_clock::now();
        const auto result = check_page(server.url(page), limits);
        EXPECT_EQ(page_outcome(result), c.expected) << (result ? std::string() : result.words());
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms) << "the body is not waited for";
        // The first request, not the whole list, since the "moved" row makes two. at() throws on
        // an empty list, which fails the test instead of reading past the end.
        EXPECT_EQ(server.request_lines().at(0), "GET " + page + " HTTP/1.1");
    }
    // Refused for its scheme, as in the update check, so it needs no server.
    EXPECT_EQ(page_outcome(check_page("file:///usr/share/doc/help.html")), "failed: bad_address");
}

TEST(HelpPage, ASilentServerIsNotReachableWithinTheBoundAndACancelEndsTheCheckAtOnce) {
    ScriptedHttpServer server([](const std::string&) { return silent(); });
    UpdateCheckLimits limits = PAGE_CHECK_LIMITS;
    limits.total_timeout = 800ms;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(page_outcome(check_page(server.url("/help.html"), limits)), "failed: timed_out");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);

    // Cancelled from another thread while the server keeps quiet: far sooner than the time-out.
    ScriptedHttpServer quiet([](const std::string&) { return silent(); });
    std::atomic<bool> stop{false};
    std::thread canceller([&] {
        // Gives the check time to send its request and start waiting, so that the cancel meets a
        // call in progress and not one about to start.
        std::this_thread::sleep_for(200ms);
        stop = true;
    });
    start = std::chrono::steady_clock::now();
    const auto result = check_page(quiet.url("/help.html"), PAGE_CHECK_LIMITS, [&] { return stop.load(); });
    const auto took = std::chrono::steady_clock::now() - start;
    // Joined after the time is taken, so the join does not count, and before the end of the test:
    // destroying a thread that is still joinable would end the program.
    canceller.join();
    EXPECT_EQ(page_outcome(result), "failed: cancelled");
#ifdef _WIN32
    // The request's handle is closed at the cancel: Windows ends the call waiting on it at once,
    // wine only at the call's own time-out.
    EXPECT_LT(took, PAGE_CHECK_LIMITS.total_timeout + 2500ms);
#else
    // The cancel comes at about 200 ms, so this leaves room for a slow machine and still lies well
    // below the time-out.
    EXPECT_LT(took, 2500ms) << "the check's own time-out is 5 s";
#endif
}
