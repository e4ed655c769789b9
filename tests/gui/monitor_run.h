#pragma once
// `orven-dmx monitor --pty --json` (the virtual cable) as a child of a test, its output read line
// by line as it comes.

#ifdef ORVEN_DMX_BIN

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orven::gui_test {

// `orven-dmx monitor --pty --json` as a child, its output read line by line as it comes.
class MonitorRun {
public:
    // More arguments after "monitor --pty --json" (--tubes LIST).
    explicit MonitorRun(const std::vector<std::string>& more = {}) {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            std::vector<const char*> argv{ORVEN_DMX_BIN, "monitor", "--pty", "--json"};
            for (const std::string& arg : more) argv.push_back(arg.c_str());
            argv.push_back(nullptr);
            ::execv(ORVEN_DMX_BIN, const_cast<char* const*>(argv.data()));
            ::_exit(127);
        }
        ::close(out[1]);
        out_ = out[0];
        reader_ = std::thread([this] { read_out(); });
    }
    ~MonitorRun() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (reader_.joinable()) reader_.join();
        if (out_ >= 0) ::close(out_);
    }
    MonitorRun(const MonitorRun&) = delete;
    MonitorRun& operator=(const MonitorRun&) = delete;

    std::vector<std::string> wait_lines(std::size_t count, std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, timeout, [&] { return lines_.size() >= count || closed_; });
        return lines_;
    }
    // SIGINT, then the exit status (-1 when it did not end by itself).
    int interrupt() {
        ::kill(pid_, SIGINT);
        int status = 0;
        for (int i = 0; i < 200; ++i) {
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return -1;
    }

private:
    void read_out() {
        std::string partial;
        char buf[4096];
        for (;;) {
            const ssize_t n = ::read(out_, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            partial.append(buf, static_cast<std::size_t>(n));
            std::lock_guard lock(mutex_);
            for (auto at = partial.find('\n'); at != std::string::npos; at = partial.find('\n')) {
                lines_.push_back(partial.substr(0, at));
                partial.erase(0, at + 1);
            }
            changed_.notify_all();
        }
        std::lock_guard lock(mutex_);
        closed_ = true;
        changed_.notify_all();
    }

    pid_t pid_ = -1;
    int out_ = -1;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
    bool closed_ = false;
};

}  // namespace orven::gui_test

#endif
