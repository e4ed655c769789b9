#pragma once
// The real window program (build/orven-dmx-config) started as a user starts it: its arguments,
// its environment, its standard output and error, its window on the X display, its exit status.
//
// Include this header last: it brings in Xlib's macros (None, Status, Bool, ...).

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "x11_windows.h"

namespace orven::gui_test {

class RealProgram {
public:
    // A variable to set (a value) or to remove (no value) in the program's environment.
    using EnvChange = std::pair<std::string, std::optional<std::string>>;

    RealProgram(const std::vector<std::string>& args, const std::vector<EnvChange>& env = {}) {
        int out[2], err[2];
        if (pipe(out) != 0 || pipe(err) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            dup2(err[1], STDERR_FILENO);
            for (int fd : {out[0], out[1], err[0], err[1]}) close(fd);
            setenv("NO_AT_BRIDGE", "1", 1);
            for (const auto& [name, value] : env) {
                if (value) setenv(name.c_str(), value->c_str(), 1);
                else unsetenv(name.c_str());
            }
            std::vector<char*> argv{const_cast<char*>(ORVEN_WINDOW_BIN)};
            for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            execv(ORVEN_WINDOW_BIN, argv.data());
            _exit(127);
        }
        close(out[1]);
        close(err[1]);
        out_ = out[0];
        err_ = err[0];
    }
    ~RealProgram() {
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status_, 0);
        }
        if (out_ >= 0) close(out_);
        if (err_ >= 0) close(err_);
    }
    RealProgram(const RealProgram&) = delete;
    RealProgram& operator=(const RealProgram&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // The program's shown top-level window whose title holds `title`, or 0 after `timeout`.
    Window wait_for_window(const x11_windows::Xlib& x, Display* display, const std::string& title,
                           std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            if (Window w = x11_windows::find_shown_window(x, display, x.root_window(display), pid_, title)) return w;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return 0;
    }

    // Reads standard output and error until the program ends, at most `timeout`; true when it
    // ended (else it is killed). exit_code() and the texts are valid afterwards.
    bool wait(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        bool out_open = true, err_open = true;
        while ((out_open || err_open) && std::chrono::steady_clock::now() < deadline) {
            pollfd p[2] = {{out_open ? out_ : -1, POLLIN, 0}, {err_open ? err_ : -1, POLLIN, 0}};
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (poll(p, 2, static_cast<int>(std::max<long long>(left.count(), 1))) <= 0) continue;
            if (p[0].revents) out_open = drain(out_, out_text_);
            if (p[1].revents) err_open = drain(err_, err_text_);
        }
        while (std::chrono::steady_clock::now() < deadline) {
            if (waitpid(pid_, &status_, WNOHANG) == pid_) {
                ended_ = true;
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // The exit status, or -1 when it did not exit normally.
    int exit_code() const { return ended_ && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1; }
    const std::string& out() const { return out_text_; }
    const std::string& err() const { return err_text_; }

private:
    // Appends what is readable; false at the end of the stream.
    static bool drain(int fd, std::string& text) {
        char buffer[4096];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) return false;
        text.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    pid_t pid_ = -1;
    int out_ = -1, err_ = -1;
    int status_ = 0;
    bool ended_ = false;
    std::string out_text_, err_text_;
};

}  // namespace orven::gui_test
