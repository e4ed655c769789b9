#pragma once
// An X server of a test's own (Xvfb, on a display number it picks itself), and $DISPLAY pointed
// at it for a while. (x11_windows.h announces a desktop's free area on it.)

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace orven::gui_test {

// An X server of the test's own: other tests run their windows and clicks on the shared display
// at the same time (ctest -j), and a click there may land on another program's window.
class PrivateDisplay {
public:
    // A screen of `screen` ("WIDTHxHEIGHTxDEPTH").
    explicit PrivateDisplay(const char* screen = "1280x1024x24") {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(fds[1], 3);  // not close-on-exec
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, STDERR_FILENO);
            ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp",
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        std::string number;
        char c = 0;
        pollfd p{fds[0], POLLIN, 0};
        while (::poll(&p, 1, 10000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        if (!number.empty()) name_ = ":" + number;
    }
    ~PrivateDisplay() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;
    // ":N", or empty when the server did not start.
    const std::string& name() const { return name_; }

private:
    pid_t pid_ = -1;
    std::string name_;
};

// $DISPLAY set for a while (Xlib connections opened meanwhile go there).
class DisplayVariable {
public:
    explicit DisplayVariable(const std::string& name) {
        if (const char* old = std::getenv("DISPLAY")) old_ = old;
        ::setenv("DISPLAY", name.c_str(), 1);
    }
    ~DisplayVariable() {
        if (old_.empty()) ::unsetenv("DISPLAY");
        else ::setenv("DISPLAY", old_.c_str(), 1);
    }
    DisplayVariable(const DisplayVariable&) = delete;
    DisplayVariable& operator=(const DisplayVariable&) = delete;

private:
    std::string old_;
};

}  // namespace orven::gui_test
