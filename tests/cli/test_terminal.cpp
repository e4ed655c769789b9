// What depends on a terminal: the question before a command that changes every tube, the
// firmware progress bar's width, a standard error nobody reads during a transfer, Ctrl+C during a
// transfer, and decode of a live stream.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <future>
#include <optional>
#include <string>
#include <vector>

#include "cli/progress.h"
#include "companion_runner.h"
#include "protocol/dmx.h"
#include "protocol/frame_decoder.h"
#include "pty_line.h"

using namespace orven;
using namespace std::chrono_literals;

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using test_support::cable_on;
using test_support::InProcess;
using test_support::LineSend;
using test_support::lines_of;
using test_support::PseudoTerminal;
using test_support::run_binary;
using test_support::run_in_process;
using test_support::RunResult;
using test_support::TempFile;
using test_support::TerminalRun;

// ---- the question -------------------------------------------------------------------------

struct QuestionCase {
    std::vector<std::string> args;
    bool terminal;      // standard input is a terminal
    std::string typed;  // what the user answers
    int code;
    bool sent;
    std::string says;   // in standard error
};

void PrintTo(const QuestionCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.args) << (c.terminal ? " on a terminal, typed " : " not on a terminal, ")
        << ::testing::PrintToString(c.typed);
}

class CompanionQuestion : public ::testing::TestWithParam<QuestionCase> {};

TEST_P(CompanionQuestion, AskedOnATerminalNeedsYesWithout) {
    const QuestionCase& c = GetParam();
    PseudoTerminal pty;
    InProcess how = InProcess().with_ports(cable_on(pty)).with_input(c.typed);
    if (c.terminal) how.stdin_terminal();
    RunResult r = run_in_process(c.args, how);
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_THAT(r.err, HasSubstr(c.says));
    if (c.sent) {
        EXPECT_GE(pty.wait_sends(1, 2s).size(), 1u);
    } else {
        EXPECT_TRUE(pty.sends_after_quiet(50ms).empty());
    }
}

const std::string ASKED = "factory-reset resets every tube on the line to its factory settings. Continue? [y/N] ";
const std::string NEEDS_YES =
    "orven-dmx: factory-reset on all tubes asks first, and standard input is not a terminal: pass --yes (-y) to run it "
    "without the question; nothing was sent\n";

INSTANTIATE_TEST_SUITE_P(
    AllTubes, CompanionQuestion,
    ::testing::Values(
        QuestionCase{{"factory-reset"}, false, "", 2, false, NEEDS_YES},
        QuestionCase{{"factory-reset"}, false, "y\n", 2, false, "pass --yes"},  // a pipe is nobody to ask
        QuestionCase{{"-y", "factory-reset"}, false, "", 0, true, ""},
        QuestionCase{{"--yes", "factory-reset"}, false, "", 0, true, ""},
        QuestionCase{{"factory-reset", "-y"}, false, "", 0, true, ""},
        QuestionCase{{"factory-reset"}, true, "y\n", 0, true, ASKED},
        QuestionCase{{"factory-reset"}, true, " YES \n", 0, true, ASKED},
        QuestionCase{{"factory-reset"}, true, "n\n", 1, false, "orven-dmx: cancelled: nothing was sent"},
        QuestionCase{{"factory-reset"}, true, "\n", 1, false, "cancelled"},
        QuestionCase{{"factory-reset"}, true, "yess\n", 1, false, "cancelled"},
        QuestionCase{{"factory-reset"}, true, "", 1, false, "cancelled"},  // end of input
        QuestionCase{{"factory-reset", "--yes"}, true, "", 0, true, ""},
        QuestionCase{{"address", "5"}, false, "", 2, false, "address on all tubes asks first"},
        QuestionCase{{"address", "5"}, true, "y\n", 0, true, "gives every tube on the line the address 5"},
        QuestionCase{{"-y", "address", "5"}, false, "", 0, true, ""},
        QuestionCase{{"-t", "all", "address", "5"}, false, "", 2, false, "pass --yes"},
        QuestionCase{{"restore-address"}, false, "", 2, false, "restore-address on all tubes asks first"},
        QuestionCase{{"restore-address"}, true, "y\n", 0, true,
                     "restore-address gives every tube on the line back the address it had before its last address "
                     "change. Continue? [y/N] "},
        QuestionCase{{"restore-address"}, true, "n\n", 1, false, "cancelled: nothing was sent"},
        QuestionCase{{"restore-address", "--yes"}, false, "", 0, true, ""},
        // Bad input is told before any question.
        QuestionCase{{"address", "999"}, true, "y\n", 2, false, "invalid address '999'"},
        // One tube, or a command that changes nothing for good: no question.
        QuestionCase{{"-t", "7", "factory-reset"}, false, "", 0, true, ""},
        QuestionCase{{"-t", "7", "address", "5"}, false, "", 0, true, ""},
        QuestionCase{{"-t", "7", "restore-address"}, false, "", 0, true, ""},
        QuestionCase{{"restart"}, false, "", 0, true, ""},
        QuestionCase{{"enter-bootloader"}, false, "", 0, true, ""}));

TEST(CompanionQuestionFirmware, AskedForAllTubesOnly) {
    TempFile file("fw_q.bin", std::vector<std::uint8_t>(10, 0x42));
    PseudoTerminal pty;
    RunResult refused = run_in_process({"-p", pty.slave_name(), "firmware", file.path()});
    EXPECT_EQ(refused.code, 2);
    EXPECT_THAT(refused.err, HasSubstr("firmware on all tubes asks first"));
    RunResult declined = run_in_process({"-p", pty.slave_name(), "firmware", file.path()},
                                        InProcess().stdin_terminal().with_input("no\n"));
    EXPECT_EQ(declined.code, 1);
    EXPECT_THAT(declined.err, HasSubstr("firmware sends '" + file.path() + "' (10 bytes) to every tube on the line."));
    EXPECT_TRUE(pty.sends_after_quiet(50ms).empty());

    RunResult one_tube = run_in_process({"-p", pty.slave_name(), "-t", "3", "firmware", file.path()});
    EXPECT_EQ(one_tube.code, 0) << one_tube.err;
    EXPECT_EQ(pty.wait_sends(2, 3s).size(), 2u);
}

// The real program with a pseudo-terminal as its standard input and standard error.
TEST(CompanionQuestionOnATerminal, TheAnswerDecides) {
    for (const std::string answer : {"y", "n"}) {
        SCOPED_TRACE(answer);
        PseudoTerminal cable;
        TerminalRun run({"-p", cable.slave_name(), "factory-reset"}, 80);
        ASSERT_TRUE(run.wait_for("Continue? [y/N] ", 10s));
        EXPECT_TRUE(cable.bytes().empty());  // nothing before the answer
        run.type(answer + "\n");
        RunResult r = run.finish();
        if (answer == "y") {
            EXPECT_EQ(r.code, 0) << r.err;
            const auto sends = cable.wait_sends(1, 2s);
            ASSERT_EQ(sends.size(), 1u);
            EXPECT_EQ(decode_frame(sends[0].frame).value().command, 0x22);
        } else {
            EXPECT_EQ(r.code, 1);
            EXPECT_THAT(r.err, HasSubstr("cancelled: nothing was sent"));
            EXPECT_TRUE(cable.sends_after_quiet(50ms).empty());
        }
    }
}

// ---- the progress bar ---------------------------------------------------------------------

TEST(ProgressBar, FitsEveryWidthLeavingTheLastColumnFree) {
    const ProgressState states[] = {
        {0, 8192, 0.0, 0.0}, {3712, 8192, 45.3, 3.2}, {8192, 8192, 100.0, 7.9}, {123456789, 987654321, 12.5, 3600.0}};
    for (const ProgressState& state : states) {
        for (int width = 1; width <= 200; ++width) {
            const std::string line = progress_bar_line(state, width);
            ASSERT_LE(static_cast<int>(line.size()), width - 1) << width << ": " << line;
            if (width >= 5) {
                EXPECT_THAT(line, HasSubstr(std::to_string(static_cast<int>(state.percent)) + "%")) << width;
            }
        }
    }
    // What is left out as the terminal narrows: the rate, then the time left, then the bar.
    const ProgressState mid{3712, 8192, 45.3, 3.2};
    EXPECT_EQ(progress_bar_line(mid, 100), "[##################----------------------]  45%  3712/8192 bytes  1.1 KiB/s  0:04 left");
    EXPECT_EQ(progress_bar_line(mid, 60), "[#####--------]  45%  3712/8192 bytes  1.1 KiB/s  0:04 left");
    EXPECT_EQ(progress_bar_line(mid, 50), "[######--------]  45%  3712/8192 bytes  0:04 left");
    EXPECT_EQ(progress_bar_line(mid, 40), "[######---------]  45%  3712/8192 bytes");
    EXPECT_EQ(progress_bar_line(mid, 25), "[#######----------]  45%");
    EXPECT_EQ(progress_bar_line(mid, 20), "[#####-------]  45%");
    EXPECT_EQ(progress_bar_line(mid, 12), " 45%");
}

// Through the real program on a 40-column terminal: every redraw fits, nothing wraps.
TEST(ProgressBar, FortyColumnTerminal) {
    TempFile file("fw_narrow.bin", std::vector<std::uint8_t>(64 * 6, 0x11));
    PseudoTerminal cable;
    TerminalRun run({"-y", "-p", cable.slave_name(), "firmware", file.path()}, 40);
    RunResult r = run.finish();
    ASSERT_EQ(r.code, 0) << r.err;
    std::size_t bars = 0;
    std::string segment;
    for (char c : r.err) {
        if (c == '\r' || c == '\n') {
            if (segment.find('%') != std::string::npos) {
                ++bars;
                EXPECT_LE(segment.size(), 39u) << segment;
            }
            segment.clear();
        } else {
            segment += c;
        }
    }
    EXPECT_GE(bars, 6u) << r.err;  // one redraw per chunk
    EXPECT_THAT(r.err, HasSubstr("100%"));
    EXPECT_THAT(r.err, HasSubstr("firmware: done: 384 bytes, 7 frames, "));
}

// ---- standard error nobody reads -----------------------------------------------------------

// Standard error during a transfer with --verbose or the progress display, as a user leaves it:
// a pipe nobody reads (full), a pipe whose reader went away, a terminal paused with Ctrl+S.
enum class Unread { full_pipe, closed_pipe, paused_terminal };

struct UnreadCase {
    Unread how;
    bool verbose;
};

void PrintTo(const UnreadCase& c, std::ostream* os) {
    *os << (c.how == Unread::full_pipe     ? "a full pipe"
            : c.how == Unread::closed_pipe ? "a closed pipe"
                                           : "a paused terminal")
        << (c.verbose ? ", --verbose" : ", progress only");
}

// The real program with standard error on `err` (standard input and output /dev/null).
pid_t start_with_err(const std::vector<std::string>& args, int err) {
    std::vector<std::string> all{ORVEN_DMX_BIN};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        ::execv(ORVEN_DMX_BIN, argv.data());
        ::_exit(127);
    }
    return pid;
}

class UnreadStandardError : public ::testing::TestWithParam<UnreadCase> {};

// The frames go out at the transfer's own pace whatever standard error does: the program waits
// for standard error only once the line's work is done, and then tells everything (or, with
// nobody left to read it, ends quietly with status 0).
TEST_P(UnreadStandardError, TheTransferKeepsItsPace) {
    const UnreadCase& c = GetParam();
    constexpr std::size_t CHUNKS = 20;
    TempFile file("fw_unread.bin", std::vector<std::uint8_t>(64 * CHUNKS, 0x44));
    PseudoTerminal cable;
    std::vector<std::string> args{"-y", "-p", cable.slave_name(), "firmware", file.path()};
    if (c.verbose) args.insert(args.begin(), "-v");

    int pipe_fds[2] = {-1, -1};
    pid_t pid = -1;
    std::optional<TerminalRun> terminal;
    // A program left waiting by a failed expectation is not left behind.
    struct Reaper {
        pid_t& pid;
        int& read_end;
        ~Reaper() {
            if (pid > 0) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
            if (read_end >= 0) ::close(read_end);
        }
    } reaper{pid, pipe_fds[0]};
    if (c.how == Unread::paused_terminal) {
        terminal.emplace(args, 80);
        terminal->type("\x13");  // Ctrl+S
    } else {
        ASSERT_EQ(::pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK), 0);
        if (c.how == Unread::full_pipe) {
            ::fcntl(pipe_fds[1], F_SETPIPE_SZ, 4096);
            const std::vector<char> filler(4096, '.');
            while (::write(pipe_fds[1], filler.data(), filler.size()) > 0) {
            }
            // Full, and blocking for the program as a pipe is.
            ::fcntl(pipe_fds[1], F_SETFL, ::fcntl(pipe_fds[1], F_GETFL) & ~O_NONBLOCK);
        } else {
            ::close(pipe_fds[0]);
            pipe_fds[0] = -1;
        }
        pid = start_with_err(args, pipe_fds[1]);
        ::close(pipe_fds[1]);
    }

    // The size frame and every chunk, in order, in the transfer's time (about 1.6 s: 0.5 s after
    // the size frame, then some 55 ms a chunk) and a margin for a busy machine; a console that
    // held the line would keep them back for as long as standard error takes nothing: for ever.
    const std::vector<LineSend> sends = cable.wait_sends(CHUNKS + 1, 20s);
    ASSERT_EQ(sends.size(), CHUNKS + 1);
    for (std::size_t i = 0; i < sends.size(); ++i) {
        SCOPED_TRACE(i);
        const DecodeResult d = decode_frame(sends[i].frame);
        ASSERT_TRUE(d.ok()) << d.words();
        EXPECT_EQ(d.value().command, i == 0 ? 0x52 : 0x53);
        if (i > 0) {
            EXPECT_EQ(d.value().parameters[3] | (d.value().parameters[2] << 8), 64 * (CHUNKS + 1 - i));
        }
    }

    std::string told;
    int status = -1;
    if (c.how == Unread::paused_terminal) {
        terminal->type("\x11");  // Ctrl+Q
        const RunResult r = terminal->finish();
        status = r.code;
        told = r.err;
    } else {
        if (c.how == Unread::full_pipe) {
            // Still waiting for standard error, with every frame out.
            EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), 0);
            ::fcntl(pipe_fds[0], F_SETFL, ::fcntl(pipe_fds[0], F_GETFL) & ~O_NONBLOCK);
            char buf[4096];
            for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;) {
                told.append(buf, static_cast<std::size_t>(n));
            }
        }
        int raw = 0;
        ASSERT_EQ(::waitpid(pid, &raw, 0), pid);
        pid = -1;
        status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    }
    EXPECT_EQ(status, 0);
    if (c.how != Unread::closed_pipe) {
        EXPECT_THAT(told, HasSubstr("firmware: done: 1280 bytes, 21 frames, "));
        if (c.verbose) {
            EXPECT_THAT(told, HasSubstr("Firmware chunk 20 of 20 \u2192 all tubes"));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    FirmwareTransfer, UnreadStandardError,
    ::testing::Values(UnreadCase{Unread::full_pipe, true}, UnreadCase{Unread::full_pipe, false},
                      UnreadCase{Unread::closed_pipe, true}, UnreadCase{Unread::paused_terminal, false},
                      UnreadCase{Unread::paused_terminal, true}));

// ---- Ctrl+C during a transfer --------------------------------------------------------------

TEST(FirmwareInterrupted, SaysWhatStateTheTubesAreIn) {
    TempFile file("fw_interrupt.bin", std::vector<std::uint8_t>(64 * 200, 0x22));
    {
        SCOPED_TRACE("during the data");
        PseudoTerminal cable;
        TerminalRun run({"-y", "-p", cable.slave_name(), "-t", "9", "firmware", file.path()}, 80);
        ASSERT_GE(cable.wait_sends(4, 10s).size(), 4u);
        run.signal(SIGINT);
        RunResult r = run.finish(10s);
        EXPECT_EQ(r.code, 128 + SIGINT);
        // The command to send it again aims at the same tubes on the same port.
        EXPECT_THAT(r.err, ::testing::ContainsRegex(
                               "orven-dmx: firmware transfer interrupted after [0-9]+ of 12800 bytes: the tubes are in "
                               "their bootloader with incomplete firmware; send it again with orven-dmx -p "));
        EXPECT_THAT(r.err, HasSubstr("send it again with orven-dmx -p " + cable.slave_name() + " -t 9 firmware " +
                                     file.path() + "\r\n"));
        const std::size_t sent = cable.sends_after_quiet(100ms).size();
        EXPECT_LT(sent, 50u);  // it stopped there
    }
    {
        SCOPED_TRACE("in the pause after Enter Bootloader");
        PseudoTerminal cable;
        TerminalRun run({"-y", "-p", cable.slave_name(), "firmware", file.path(), "--enter-bootloader",
                         "--bootloader-delay", "60000"},
                        80);
        ASSERT_EQ(cable.wait_sends(1, 10s).size(), 1u);
        run.signal(SIGTERM);
        RunResult r = run.finish(5s);  // not after the pause
        EXPECT_EQ(r.code, 128 + SIGTERM);
        EXPECT_THAT(r.err, HasSubstr("before any firmware data was sent: the tubes are in their bootloader; send the "
                                     "firmware again with orven-dmx -p " + cable.slave_name() + " -t all firmware " +
                                     file.path() + ", or leave the bootloader with orven-dmx -p " +
                                     cable.slave_name() + " -t all exit-bootloader\r\n"));
        EXPECT_EQ(cable.sends_after_quiet(100ms).size(), 1u);
    }
}

// ---- decode of a live stream ----------------------------------------------------------------

// A line is printed as soon as its send has arrived, not when the input ends.
TEST(DecodeLive, PrintsEachSendAsItArrives) {
    DmxConfigPacket packet(ALL_TUBES);
    packet.restart_tube();
    const Frame frame = packet.get_message().value();
    std::string send(1, '\0');
    send.append(reinterpret_cast<const char*>(frame.data()), frame.size());

    const std::string fifo = ::testing::TempDir() + "orven_cli_live_" + std::to_string(::getpid());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (bool through_stdin : {false, true}) {
        SCOPED_TRACE(through_stdin ? "standard input" : "a named pipe");
        int out_pipe[2];
        ASSERT_EQ(::pipe2(out_pipe, O_CLOEXEC), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (through_stdin) {
                const int in = ::open(fifo.c_str(), O_RDONLY);
                ::dup2(in, STDIN_FILENO);
            }
            ::dup2(out_pipe[1], STDOUT_FILENO);
            ::execl(ORVEN_DMX_BIN, ORVEN_DMX_BIN, "decode", through_stdin ? "-" : fifo.c_str(), nullptr);
            ::_exit(127);
        }
        ::close(out_pipe[1]);
        const int writer = ::open(fifo.c_str(), O_WRONLY);
        ASSERT_GE(writer, 0);
        ASSERT_EQ(::write(writer, send.data(), send.size()), static_cast<ssize_t>(send.size()));
        // Every send is told apart only once the next bytes (or the end) show where it stops; a
        // second send's start decides it.
        ASSERT_EQ(::write(writer, send.data(), 5), 5);

        std::string out;
        pollfd poller{out_pipe[0], POLLIN, 0};
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (out.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            if (::poll(&poller, 1, 100) > 0) {
                char buf[256];
                const ssize_t n = ::read(out_pipe[0], buf, sizeof buf);
                if (n <= 0) break;
                out.append(buf, static_cast<std::size_t>(n));
            }
        }
        EXPECT_EQ(out, "target all: restart_tube\n");  // while the writer is still open
        ::close(writer);
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status));
        ::close(out_pipe[0]);
    }
    ::unlink(fifo.c_str());
}

// Decode keeps no more than a slice of its input: 64 MiB of noise through standard input (as
// `decode - < /dev/zero` would give without end) is one line, in a few MiB of memory.
TEST(DecodeLive, EndlessNoiseInBoundedMemory) {
    int in_pipe[2], out_pipe[2];
    ASSERT_EQ(::pipe2(in_pipe, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(out_pipe, O_CLOEXEC), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in_pipe[0], STDIN_FILENO);
        ::dup2(out_pipe[1], STDOUT_FILENO);
        ::execl(ORVEN_DMX_BIN, ORVEN_DMX_BIN, "decode", "-", nullptr);
        ::_exit(127);
    }
    ::close(in_pipe[0]);
    ::close(out_pipe[1]);
    auto out = std::async(std::launch::async, [fd = out_pipe[0]] {
        std::string text;
        char buf[4096];
        for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
        return text;
    });
    constexpr std::size_t TOTAL = std::size_t{64} << 20;
    const std::vector<char> zeros(1 << 20, '\0');
    for (std::size_t written = 0; written < TOTAL;) {
        const ssize_t n = ::write(in_pipe[1], zeros.data(), std::min(zeros.size(), TOTAL - written));
        ASSERT_GT(n, 0);
        written += static_cast<std::size_t>(n);
    }
    ::close(in_pipe[1]);
    int status = 0;
    rusage usage{};
    ASSERT_EQ(::wait4(pid, &status, 0, &usage), pid);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);  // noise is not a clean capture
    const auto lines = lines_of(out.get());  // the reader has seen the end: its pipe may close
    ::close(out_pipe[0]);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "offset 0: skipped 67108863 bytes that start no frame");
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // (A sanitizer's shadow memory and quarantine say nothing about the program's own.)
    EXPECT_LT(usage.ru_maxrss, 32 * 1024);  // KiB
#endif
}

}  // namespace
