// The window program's command line: --port, --help and --version (without a display), bad
// usage, and the real program on a pseudo-terminal given with --port.
#include <gtest/gtest.h>

#include <fstream>

#include "gui/command_line.h"
#include "pty_line.h"
#include "window_rig.h"

// Last: Xlib's macros must not reach anything else.
#include "real_program.h"

using namespace orven;

using namespace gui_test;

namespace {

// Checks the command line at two levels. The parser tests call parse_window_options() in this
// process through parse(), which puts a program name in front because real arguments start at
// index 1. The program tests start the built binary and judge it by its exit status, its two
// output streams and, with a display, its window and the settings of its line. The last test
// leaves the binary aside and drives the window object in this process, with a second
// pseudo-terminal as the given device.
WindowOptions parse(std::vector<const char*> args) {
    args.insert(args.begin(), "orven-dmx-config");
    return parse_window_options(static_cast<int>(args.size()), args.data());
}

using Action = WindowOptions::Action;

TEST(WindowCommandLine, ReadsPortsHelpAndVersion) {
    struct Row {
        std::vector<const char*> args;
        Action action;
        std::vector<std::string> ports;
    };
    // A port value may follow as its own argument, after "=", or directly after -p, and the order
    // given is kept. The argument after --port is taken as its value even with a leading dash, as
    // "-odd-name" shows. Help ends the reading, so the unknown option after -h is not reported.
    const Row rows[] = {
        {{}, Action::run, {}},
        {{"--port", "/dev/pts/3"}, Action::run, {"/dev/pts/3"}},
        {{"--port=/dev/ttyUSB0", "-p", "/tmp/line", "--port", "-odd-name", "-p/dev/pts/4"},
         Action::run,
         {"/dev/ttyUSB0", "/tmp/line", "-odd-name", "/dev/pts/4"}},
        {{"--help"}, Action::help, {}},
        {{"-h", "--bogus"}, Action::help, {}},
        {{"--port", "/dev/pts/3", "--version"}, Action::version, {"/dev/pts/3"}},
    };
    for (const Row& row : rows) {
        std::string trace;
        for (const char* arg : row.args) trace += std::string(arg) + " ";
        SCOPED_TRACE(trace);
        const WindowOptions options = parse(row.args);
        EXPECT_EQ(options.action, row.action);
        EXPECT_EQ(options.ports, row.ports);
    }
}

// The same reader and the same words as the companion: arguments quoted short (60 characters,
// then "…") and escaped, a near miss answered with the nearest option.
TEST(WindowCommandLine, BadUsageSaysWhatAndQuotesSafely) {
    struct Row {
        std::vector<const char*> args;
        std::string error;
    };
    // Declared outside the table because its row keeps only the c_str() pointer, which must stay
    // valid until the loop has parsed it. Of its 5002 characters the message quotes the first 59
    // and the ellipsis, 60 in all.
    const std::string long_arg = "--" + std::string(5000, 'x');
    // After "--" even "--port" is a plain argument. A missing value and an empty one are different
    // errors, and both spellings of the empty one give the same message.
    const Row rows[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"--prot", "/dev/pts/3"}, "unknown option '--prot'; did you mean '--port'?"},
        {{"-x"}, "unknown option '-x'"},
        {{"--", "--port"}, "unexpected argument '--port'"},
        {{"file.bin"}, "unexpected argument 'file.bin'"},
        {{"--port"}, "option --port needs a value: DEVICE"},
        {{"-p"}, "option -p needs a value: DEVICE"},
        {{"--version=1"}, "option --version takes no value"},
        {{"--port", ""}, "--port needs a device name, not an empty text"},
        {{"--port="}, "--port needs a device name, not an empty text"},
        {{"--b\x1b]0;owned\x07"}, "unknown option '--b\\x1B]0;owned\\x07'"},
        {{"--\xff\xfe"}, "unknown option '--\\xFF\\xFE'"},
        {{long_arg.c_str()}, "unknown option '" + long_arg.substr(0, 59) + "\u2026'"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.error);
        const WindowOptions options = parse(row.args);
        EXPECT_EQ(options.action, Action::bad_usage);
        EXPECT_EQ(options.error, row.error);
    }
}

// ---- The real program --------------------------------------------------------------------------

// No display of any kind: only what needs no window may work.
const std::vector<RealProgram::EnvChange> NO_DISPLAY = {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}};

TEST(WindowProgram, HelpAndVersionNeedNoDisplay) {
    {
        RealProgram program({"--help"}, NO_DISPLAY);
        // wait() comes first: exit_code() gives -1 until the end of the program has been
        // collected, and the texts are filled only while waiting.
        ASSERT_TRUE(program.wait());
        EXPECT_EQ(program.exit_code(), 0);
        EXPECT_EQ(program.out(), window_help());
        EXPECT_EQ(program.err(), "");
    }
    {
        RealProgram program({"--version"}, NO_DISPLAY);
        ASSERT_TRUE(program.wait());
        EXPECT_EQ(program.exit_code(), 0);
        EXPECT_EQ(program.out(), "2.1\n");
    }
}

TEST(WindowProgram, BadUsageExits2WithAUsageLineAndNoWindow) {
    // The valid --port in front must not hide the later error. With no display set, exit status 2
    // also shows that the arguments are judged before a window is needed.
    RealProgram program({"--port", "/dev/pts/0", "--bogus"}, NO_DISPLAY);
    ASSERT_TRUE(program.wait());
    EXPECT_EQ(program.exit_code(), 2);
    EXPECT_EQ(program.out(), "");
    EXPECT_EQ(program.err(), "orven-dmx-config: unknown option '--bogus'\n" + window_usage() + "\n");
}

TEST(WindowProgram, HelpThatCannotBeWrittenFails) {
    // Writing to /dev/full fails with "no space left", which stands for any output that cannot be
    // written. This first open only finds out whether the device exists here.
    const int full = open("/dev/full", O_WRONLY);
    if (full < 0) GTEST_SKIP() << "no /dev/full";
    close(full);
    // Forked by hand because RealProgram ties standard output to a pipe, and here it has to be
    // /dev/full.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const int fd = open("/dev/full", O_WRONLY);
        dup2(fd, STDOUT_FILENO);
        execl(ORVEN_WINDOW_BIN, ORVEN_WINDOW_BIN, "--help", static_cast<char*>(nullptr));
        // Reached only if execl() fails. _exit() keeps the child from running the test binary's
        // own exit handlers, and 127 cannot be mistaken for the expected 1.
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

class PortOptionTest : public WindowTestBase {};

TEST_F(PortOptionTest, RealProgramConnectsToTheGivenPseudoTerminal) {
    // Scan and connect at start: the device given with --port is the first cable found.
    home.write_config("[SETTINGS]\nauto_scan = True\nauto_connect = True\n");
    // Made before the program object, so it is destroyed after it: the line stays open as long as
    // the program may be using it.
    test_support::PseudoTerminal line;
    const unsigned before = line.slave_settings().ospeed;
    // The line must not start at the DMX speed, or the check for 250000 below would pass without
    // any connection.
    ASSERT_NE(before, 250000u);

    x11_windows::Xlib x;
    ASSERT_TRUE(x.ok()) << "libX11 not available";
    x11_windows::XConnection display(x);
    ASSERT_NE(display.get(), nullptr) << "no X display";

    RealProgram program({"--port", line.slave_name()});
    ASSERT_TRUE(program.started());
    // A missing window is noted without ending the test, so the line settings are still checked.
    const Window window = program.wait_for_window(x, display.get(), "DMX Config Tool - V2.1");
    EXPECT_NE(window, 0u) << "the program's window did not appear";

    // Connected: the line is set up as a DMX line (250000 baud, 8N2).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The program connects in its own time after starting, so the speed is polled every 50 ms for
    // up to 10 s.
    while (line.slave_settings().ospeed != 250000u && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const test_support::LineSettings settings = line.slave_settings();
    EXPECT_EQ(settings.ospeed, 250000u);
    EXPECT_TRUE(settings.two_stop_bits);

    // Asks the window to close as its close box would. Without a window nothing ends the program:
    // wait() then gives up and the destructor kills it.
    if (window) x11_windows::send_delete_window(x, display.get(), window);
    ASSERT_TRUE(program.wait());
    EXPECT_EQ(program.exit_code(), 0);
    // The exact text also fixes the order of shutdown: window, communicator, main.
    EXPECT_EQ(program.out(), "UI Exit\nCommunicator Exit\nMain Exit\n");
}

TEST_F(PortOptionTest, GivenDeviceIsListedFirstAndTakesTheButtonsFrames) {
    test_support::PseudoTerminal given;
    WindowRig rig({given.slave_name()});
    WX_UI& ui = *rig.ui;

    // Listed ahead of the Config Cable found, described as given, on the filtered scan too.
    click(ui.bt_scan);
    ASSERT_EQ(ui.cable_names(), (std::vector<std::string>{given.slave_name(), rig.pty.slave_name()}));
    // substr(5) drops "/dev/", so "/dev/pts/4" is shown as "pts/4", while cable_names() above
    // keeps the full name.
    EXPECT_EQ(utf8(ui.cb_cables->GetString(0)), given.slave_name().substr(5) + " \u2014 given with --port");
    EXPECT_EQ(utf8(ui.cb_cables->GetString(1)), rig.cable_entry());

    // Connect goes to the given device; a button's frame arrives there and nowhere else.
    click(ui.bt_connect);
    ASSERT_EQ(utf8(ui.lb_status->GetLabel()), "Connected");
    click(ui.bt_restart);
    const auto sends = given.wait_sends(1, std::chrono::seconds(5));
    ASSERT_EQ(sends.size(), 1u);
    EXPECT_EQ(decoded(sends[0]).command, 0x20);
    EXPECT_EQ(decoded(sends[0]).target, ALL_TUBES);
    // That nothing arrives can only be shown by waiting, so the other line is watched until it has
    // been quiet for 200 ms.
    EXPECT_TRUE(rig.pty.sends_after_quiet(std::chrono::milliseconds(200)).empty());
}

}  // namespace
