/*
 * Starts the companion either by calling it inside the test process or by forking the real binary,
 * then hands its output and exit status back to the test. start_binary gives run_binary and
 * LiveRun a child on three pipes, while TerminalRun forks its own child onto a pseudo-terminal.
 * Reader threads empty the child's outputs as they fill, so that the program does not block on a
 * full pipe. In the two classes those threads store text under mutex_, signal changed_, and set
 * closed_ at the end of the stream, which releases a waiting test early. finish() reaps the child
 * first and joins the readers next, so the text is complete when it returns.
 */
#include "companion_runner.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "app/journal_files.h"
#include "listed_ports.h"
#include "test_platform.h"

namespace orven::test_support {

namespace {

// Reads a whole descriptor until end of file.
std::string drain_fd(int fd) {
    // End of file comes on a pipe when the last write end is closed, so the parent has to close
    // its own copies of those ends first. Another error, such as EIO from a terminal, also ends
    // the loop and keeps what was read so far.
    std::string text;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            text.append(buf, static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return text;
        }
    }
}

// The pointers lead into the strings of `args`, which must outlive the vector. The closing null
// pointer is the end mark that execv looks for.
std::vector<char*> argv_of(const std::vector<std::string>& args) {
    std::vector<char*> argv{const_cast<char*>(ORVEN_DMX_BIN)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// Blocks until the child ends, starting over when a signal interrupts the wait. An exit with 2
// gives 2, and a death by SIGKILL (9) gives 128 + 9 = 137.
int wait_status(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The real binary started with `args`, its standard input, output and error on pipes (its
// standard output to the file `stdout_path` instead, when given); nothing when the pipes cannot
// be made.
struct Child {
    pid_t pid = -1;
    int in = -1;   // the test writes the program's standard input here
    int out = -1;  // and reads its standard output (nothing comes when it goes to `stdout_path`)
    int err = -1;  // and its standard error here
};

std::optional<Child> start_binary(const std::vector<std::string>& args, const char* stdout_path) {
    // O_CLOEXEC keeps the original pipe ends out of the started program, while the copies dup2
    // makes stay open. Without it the child would hold the write end of its own standard input and
    // would not see end of file after the test closed its end.
    int in_pipe[2], out_pipe[2], err_pipe[2];
    if (::pipe2(in_pipe, O_CLOEXEC) != 0 || ::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0)
        return std::nullopt;
    // Built before the fork, because the child of a process with several threads may only make
    // async-signal-safe calls until exec, and allocating memory is not one of them.
    auto argv = argv_of(args);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in_pipe[0], STDIN_FILENO);
        if (stdout_path) {
            // Opened without O_CREAT, so the path must exist already. Status 126 tells the test
            // that this open failed, and 127 below that execv did.
            const int fd = ::open(stdout_path, O_WRONLY);
            if (fd < 0) ::_exit(126);
            ::dup2(fd, STDOUT_FILENO);
        } else {
            ::dup2(out_pipe[1], STDOUT_FILENO);
        }
        ::dup2(err_pipe[1], STDERR_FILENO);
        ::execv(ORVEN_DMX_BIN, argv.data());
        ::_exit(127);
    }
    ::close(in_pipe[0]);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    return Child{pid, in_pipe[1], out_pipe[0], err_pipe[0]};
}

}  // namespace

RunResult run_in_process(const std::vector<std::string>& args, const InProcess& how) {
    std::vector<const char*> argv{"orven-dmx"};
    for (const auto& a : args) argv.push_back(a.c_str());
    std::istringstream in(how.input);
    std::ostringstream out, err;
    CompanionEnv env;
    // The lambda holds its own copy of the port list, so each call can hand out a new enumerator
    // with the same ports.
    env.make_enumerator = [ports = how.ports] { return std::make_unique<ListedPorts>(ports); };
    env.make_port = how.make_port;
    env.make_pacer = how.make_pacer;
    env.in = &in;
    env.out = &out;
    env.err = &err;
    env.in_is_terminal = how.in_terminal;
    env.out_is_terminal = how.out_terminal;
    env.err_is_terminal = how.err_terminal;
    env.err_columns = [columns = how.columns] { return columns; };
    // Writer and reader get the same folder, so a command that reads the journal sees what an
    // earlier run with this folder recorded.
    if (how.journal) {
        env.make_journal = [folder = *how.journal] {
            return std::make_shared<LineJournal>(std::make_unique<JournalFolder>(folder), "orven-dmx");
        };
        env.journal_folder = [folder = *how.journal]() -> Result<std::filesystem::path, JournalError> { return folder; };
    }
    RunResult r;
    r.code = run_companion(static_cast<int>(argv.size()), argv.data(), env);
    r.out = out.str();
    r.err = err.str();
    return r;
}

InProcess Recorded::on(const PseudoTerminal& pty) const {
    // Port and pacer share one journal, which is what puts writes and pauses into a single order
    // for steps(). Each lambda holds a shared pointer, so the journal lives as long as either of
    // them.
    return InProcess()
        .with_ports(cable_on(pty))
        .with_port([j = journal] { return std::make_unique<RecordingPort>(make_serial_port(), j); })
        .with_pacer([j = journal] { return std::make_unique<RecordingPacer>(j); });
}

std::vector<std::string> Recorded::steps() const {
    std::vector<std::string> steps;
    for (const Journal::Entry& e : journal->entries()) {
        if (e.kind == Journal::Entry::Kind::pause) {
            // Only pauses and writes of exactly FRAME_SIZE bytes become steps; other port calls
            // and writes of another length are passed over.
            steps.push_back("pause " + std::to_string(e.pause.count()) + "ms");
        } else if (e.call.kind == PortCall::Kind::write && e.call.bytes.size() == FRAME_SIZE) {
            char code[8];
            // Two upper-case hex digits: a command byte of 49 becomes "0x31". With the ending null
            // that takes 5 of the 8 characters.
            std::snprintf(code, sizeof code, "0x%02X", e.call.bytes[packet::COMMAND_OFFSET]);
            steps.push_back(std::string("frame ") + code);
        }
    }
    return steps;
}

std::vector<PortInfo> cable_on(const PseudoTerminal& pty) {
    return {{pty.slave_name(), "Config Cable", "USB VID:PID=0403:6001 SER=OC0001 MANUFACTURER=ORVEN PRODUCT=DMX Config Cable"}};
}

RunResult run_binary(const std::vector<std::string>& args, const std::string& input, const char* stdout_path) {
    const std::optional<Child> child = start_binary(args, stdout_path);
    if (!child) {
        ADD_FAILURE() << "pipe2 failed";
        return {};
    }
    // Input is fed from a thread of its own because a pipe holds a limited amount. If the test
    // wrote a long input first and read afterwards, program and test could each wait for the
    // other. Closing the pipe at the end is what gives the program its end of input.
    std::thread feeder([&] {
        const char* p = input.data();
        std::size_t left = input.size();
        while (left > 0) {
            const ssize_t n = ::write(child->in, p, left);
            if (n <= 0) break;
            p += n;
            left -= static_cast<std::size_t>(n);
        }
        ::close(child->in);
    });
    // launch::async forces a real thread. A deferred call would start only at get(), after
    // standard output had ended, and a program filling its error pipe would hang before that.
    auto err_text = std::async(std::launch::async, [&] { return drain_fd(child->err); });
    RunResult r;
    r.out = drain_fd(child->out);
    r.err = err_text.get();
    feeder.join();
    ::close(child->out);
    ::close(child->err);
    r.code = wait_status(child->pid);
    return r;
}

LiveRun::LiveRun(const std::vector<std::string>& args) {
    const std::optional<Child> child = start_binary(args, nullptr);
    if (!child) throw std::runtime_error("pipe2");
    // The descriptors are stored before the threads start, since both threads read them from the
    // members at once.
    pid_ = child->pid;
    in_ = child->in;
    out_ = child->out;
    err_ = child->err;
    reader_ = std::thread([this] { read_out(); });
    err_reader_ = std::thread([this] {
        char buf[4096];
        for (;;) {
            const ssize_t n = ::read(err_, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            std::lock_guard lock(mutex_);
            err_text_.append(buf, static_cast<std::size_t>(n));
            changed_.notify_all();
        }
    });
}

LiveRun::~LiveRun() {
    // pid_ is still positive when finish() was not called or ran out of time. After the kill,
    // finish() reaps the child and joins the readers; the joinable() checks below cover the case
    // where that has already happened.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        finish();
    }
    if (reader_.joinable()) reader_.join();
    if (err_reader_.joinable()) err_reader_.join();
    close_input();
    if (out_ >= 0) ::close(out_);
    if (err_ >= 0) ::close(err_);
}

void LiveRun::write(const std::vector<std::uint8_t>& bytes) {
    // A write can take fewer bytes than asked, so the rest is sent from where it stopped. An error
    // ends the call without a report.
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(in_, bytes.data() + done, bytes.size() - done);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

void LiveRun::write(const std::string& text) { write(std::vector<std::uint8_t>(text.begin(), text.end())); }

void LiveRun::close_input() {
    // Setting in_ to -1 lets the destructor call this again without closing a descriptor number
    // that may since belong to something else.
    if (in_ >= 0) ::close(in_);
    in_ = -1;
}

std::vector<std::string> LiveRun::wait_lines(std::size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // The end of the output also ends the wait, so fewer than `count` lines can come back; the
    // caller has to check the size.
    changed_.wait_for(lock, timeout, [&] { return lines_.size() >= count || closed_; });
    return lines_;
}

bool LiveRun::wait_for(const std::string& text, std::chrono::milliseconds timeout) {
    return wait_for(text, 1, timeout);
}

bool LiveRun::wait_for(const std::string& text, std::size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    const auto seen = [&] {
        // Counts lines, not occurrences: a line that holds `text` twice counts once. Lines that
        // came before the call count too.
        const auto holding = std::count_if(lines_.begin(), lines_.end(),
                                           [&](const std::string& l) { return l.find(text) != std::string::npos; });
        return static_cast<std::size_t>(holding) >= count;
    };
    // seen() is asked again after the wait, because closed_ may have ended it without enough
    // lines.
    return changed_.wait_for(lock, timeout, [&] { return seen() || closed_; }) && seen();
}

std::vector<std::string> LiveRun::lines() {
    std::lock_guard lock(mutex_);
    return lines_;
}

std::string LiveRun::err() {
    std::lock_guard lock(mutex_);
    return err_text_;
}

void LiveRun::signal(int sig) { ::kill(pid_, sig); }

std::chrono::milliseconds LiveRun::cpu_time() const {
    std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The second field is the program's name in parentheses and may itself hold spaces or
    // parentheses. Starting two characters after the last ')' lands on field 3, which is why the
    // loop counts from 3.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14 || i == 15) ticks += std::stol(field);  // utime, stime
    }
    // Clock ticks to milliseconds: at 100 ticks a second, 25 ticks are 250 ms. The child must not
    // have been reaped by finish() yet, as its /proc entry goes with it.
    return std::chrono::milliseconds(ticks * 1000 / ::sysconf(_SC_CLK_TCK));
}

// Does not close the program's standard input, so one that reads to the end of its input needs
// close_input() first.
int LiveRun::finish(std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    for (;;) {
        const pid_t r = ::waitpid(pid_, &status, WNOHANG);
        if (r == pid_) break;
        // pid_ stays set here, so the test may call finish() again, and the destructor still kills
        // the program.
        if (std::chrono::steady_clock::now() > until) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pid_ = -1;
    // The readers stop at end of file; joining them means lines() and err() hold everything once
    // this returns.
    if (reader_.joinable()) reader_.join();
    if (err_reader_.joinable()) err_reader_.join();
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void LiveRun::read_out() {
    std::string partial;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(out_, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // A read can stop in mid-line. "ab\ncd" followed by "ef\n" gives the lines "ab" and
        // "cdef". A last piece without a newline is not added to lines_.
        partial.append(buf, static_cast<std::size_t>(n));
        std::lock_guard lock(mutex_);
        for (auto at = partial.find('\n'); at != std::string::npos; at = partial.find('\n')) {
            lines_.push_back(partial.substr(0, at));
            partial.erase(0, at + 1);
        }
        changed_.notify_all();
    }
    std::lock_guard lock(mutex_);
    // Set under the mutex, so a waiting test cannot miss it between checking its condition and
    // going to sleep.
    closed_ = true;
    changed_.notify_all();
}

StateFolder::StateFolder() : root_(make_temp_folder("orven-state-")) {
    // Programs inherit the variable when they start, so this object must exist before them.
    // had_old_ keeps a variable that was set but empty apart from one that was not set at all, and
    // the destructor restores either state.
    if (const char* old = std::getenv("XDG_STATE_HOME")) {
        old_ = old;
        had_old_ = true;
    }
    ::setenv("XDG_STATE_HOME", root_.c_str(), 1);
}

StateFolder::~StateFolder() {
    if (had_old_) {
        ::setenv("XDG_STATE_HOME", old_.c_str(), 1);
    } else {
        ::unsetenv("XDG_STATE_HOME");
    }
    // The error code form does not throw on a file system error, which matters in a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

TerminalRun::TerminalRun(const std::vector<std::string>& args, int columns) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
        throw std::runtime_error(std::string("posix_openpt: ") + std::strerror(errno));
    }
    char name[256] = {};
    if (::ptsname_r(master_, name, sizeof name) != 0) throw std::runtime_error("ptsname_r");
    // The size is set before the fork, so the program finds the right width from its first look at
    // the terminal.
    winsize size{};
    size.ws_row = 24;
    size.ws_col = static_cast<unsigned short>(columns);
    ::ioctl(master_, TIOCSWINSZ, &size);
    int out_pipe[2];
    if (::pipe2(out_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
    auto argv = argv_of(args);
    pid_ = ::fork();
    if (pid_ == 0) {
        ::setsid();  // the terminal becomes the program's controlling terminal, as in a shell
        // On Linux, a session leader without a controlling terminal gets one by opening it without
        // O_NOCTTY, so setsid() has to come first. Only the child opens the slave; an open copy in
        // the test would keep read_terminal() from noticing the program's end.
        const int slave = ::open(name, O_RDWR);
        if (slave < 0) ::_exit(126);
        ::dup2(slave, STDIN_FILENO);
        ::dup2(slave, STDERR_FILENO);
        ::dup2(out_pipe[1], STDOUT_FILENO);
        ::execv(ORVEN_DMX_BIN, argv.data());
        ::_exit(127);
    }
    ::close(out_pipe[1]);
    out_pipe_ = out_pipe[0];
    reader_ = std::thread([this] { read_terminal(); });
    // out_text_ is written without the mutex, so it may be read only after out_reader_ has been
    // joined, as finish() does.
    out_reader_ = std::thread([this] { out_text_ = drain_fd(out_pipe_); });
}

TerminalRun::~TerminalRun() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        // Reaping the child here leaves no zombie, and its end closes the descriptors on which the
        // two readers wait.
        wait_status(pid_);
        pid_ = -1;
    }
    if (reader_.joinable()) reader_.join();
    if (out_reader_.joinable()) out_reader_.join();
    if (master_ >= 0) ::close(master_);
    if (out_pipe_ >= 0) ::close(out_pipe_);
}

void TerminalRun::read_terminal() {
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        // Locked only after read() returns, so a test can look at the text while this thread waits
        // for more.
        std::lock_guard lock(mutex_);
        if (n <= 0) {  // EIO once the program (the last holder of the slave) has ended
            closed_ = true;
            changed_.notify_all();
            return;
        }
        terminal_text_.append(buf, static_cast<std::size_t>(n));
        changed_.notify_all();
    }
}

void TerminalRun::type(const std::string& text) {
    // While the terminal is in its usual line mode, the program gets the text once a '\n'
    // completes the line.
    [[maybe_unused]] const ssize_t n = ::write(master_, text.data(), text.size());
}

bool TerminalRun::wait_for(const std::string& text, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // Searches everything shown since the start, echoed input included, so text from before the
    // call satisfies it at once.
    return changed_.wait_for(lock, timeout, [&] { return terminal_text_.find(text) != std::string::npos || closed_; }) &&
           terminal_text_.find(text) != std::string::npos;
}

void TerminalRun::signal(int signal) { ::kill(pid_, signal); }

RunResult TerminalRun::finish(std::chrono::milliseconds timeout) {
    RunResult r;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    pid_t done = 0;
    // waitpid gives 0 while the program still runs. After the deadline the test is marked failed
    // and the program killed, so the code is then normally 137.
    while ((done = ::waitpid(pid_, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (done != pid_) {
        ADD_FAILURE() << "the program did not end in time";
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
    }
    pid_ = -1;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // Joined before the mutex is taken, because read_terminal() needs that mutex to store its last
    // text and finish. The joins are unconditional, so this may be called once per object.
    reader_.join();
    out_reader_.join();
    std::lock_guard lock(mutex_);
    r.err = terminal_text_;
    r.out = out_text_;
    return r;
}

// The process id keeps test processes running side by side apart. Within one process, objects
// alive together need different names, as the two in run_python have.
TempFile::TempFile(const std::string& name, const std::vector<std::uint8_t>& content)
    : path_((std::filesystem::temp_directory_path() / ("orven_cli_" + std::to_string(::getpid()) + "_" + name))
                .string()) {
    // The stream closes at the end of the constructor, so the content is written out before anyone
    // can ask for path().
    std::ofstream f(path_, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
}

TempFile::~TempFile() {
    std::error_code ec;
    std::filesystem::remove(path_, ec);
}

std::vector<std::string> lines_of(const std::string& text) {
    // A final newline adds no empty line: "a\nb" and "a\nb\n" both give two lines. Empty lines in
    // between are kept, and so is a '\r' before the newline.
    std::vector<std::string> lines;
    std::istringstream s(text);
    for (std::string line; std::getline(s, line);) lines.push_back(line);
    return lines;
}

std::string run_python(const std::string& script, const std::string& input) {
    TempFile code("peer.py", std::vector<std::uint8_t>(script.begin(), script.end()));
    TempFile data("peer.in", std::vector<std::uint8_t>(input.begin(), input.end()));
    const std::string command = "python3 " + code.path() + " < " + data.path() + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return "popen failed";
    std::string out;
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
    // pclose waits for the shell and returns its status, so a script that raises an error gets the
    // mark after its own traceback, which 2>&1 brought into the same text.
    if (::pclose(pipe) != 0) out += " (python failed)";
    return out;
}

}  // namespace orven::test_support
