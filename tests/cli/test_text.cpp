// Text from outside made safe: JSON strings (checked against Python's json module as a peer),
// printable quotes of hostile arguments, and the error line that holds them.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "base/json.h"
#include "cli/text.h"
#include "companion_runner.h"

using namespace orven;
using namespace std::string_literals;

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using test_support::run_binary;
using test_support::run_python;
using test_support::RunResult;

TEST(JsonString, EscapesWhatJsonForbidsAndReplacesWhatIsNotUtf8) {
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"", R"("")"},
        {"/dev/ttyUSB0", R"("/dev/ttyUSB0")"},
        {R"(a"b\c)", R"("a\"b\\c")"},
        {"\n\r\t\b\f", R"("\n\r\t\b\f")"},
        {"a\0b"s, R"("a\u0000b")"},
        {"\x01\x1f\x1b[31m", R"("\u0001\u001f\u001b[31m")"},
        {"\x7f", R"("\u007f")"},
        {"\xc2\x85", R"("\u0085")"},                    // U+0085, a C1 control
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x92\xa1", "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x92\xa1\""},  // é € 💡
        {"\xff", R"("\ufffd")"},
        {"ab\xc3", R"("ab\ufffd")"},                    // cut short
        {"\xc0\xaf", R"("\ufffd\ufffd")"},              // overlong "/"
        {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},    // a UTF-16 surrogate
        {"\xf4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},  // above U+10FFFF
        {"\xe2\x82", R"("\ufffd\ufffd")"},
    };
    for (const auto& c : cases) EXPECT_EQ(json_string(c.in), c.out) << ::testing::PrintToString(c.in);
}

// Documents on one line in the tool's form, fields in the order they were put in, whatever the
// strings hold.
TEST(JsonText, WritesTheDocumentOnOneLineInItsOrder) {
    const Json document{{"z", 1},
                        {"a", nullptr},
                        {"list", {1, -2, 0.5, true, "x"}},
                        {"nested", {{"empty", Json::object()}, {"none", Json::array()}}},
                        {"bad\xff key", "line\nbreak \xc2\x9b"}};
    EXPECT_EQ(json_text(document),
              R"({"z": 1, "a": null, "list": [1, -2, 0.5, true, "x"], "nested": {"empty": {}, "none": []}, )"
              R"("bad\ufffd key": "line\nbreak \u009b"})");
    EXPECT_EQ(json_text(Json("plain")), R"("plain")");
    EXPECT_EQ(json_text(Json(std::uint64_t{18446744073709551615u})), "18446744073709551615");
    // What it writes, nlohmann reads back.
    const Json back = parse_json(json_text(document));
    ASSERT_FALSE(back.is_discarded());
    EXPECT_EQ(back["list"], document["list"]);
    EXPECT_TRUE(parse_json("{\"cut\": ").is_discarded());
}

// Python's json module reads every string back: valid UTF-8 exactly as it was, anything else
// with U+FFFD in place of what was not UTF-8 and no raw byte out of place.
TEST(JsonString, PythonReadsEveryStringBack) {
    std::vector<std::string> inputs{"plain", "tab\there", "\xe2\x80\xa8 line separator", "\x1b]0;title\x07"};
    std::mt19937 random(20240611);  // fixed: the same inputs on every run
    std::uniform_int_distribution<int> byte(0, 255), length(0, 24);
    for (int i = 0; i < 300; ++i) {
        std::string s(static_cast<std::size_t>(length(random)), '\0');
        for (char& ch : s) ch = static_cast<char>(byte(random));
        inputs.push_back(s);
    }
    std::string lines;
    for (const std::string& s : inputs) {
        char hex[3];
        for (char ch : s) {
            std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned>(static_cast<unsigned char>(ch)));
            lines += hex;
        }
        lines += '\t' + json_string(s) + '\n';
    }
    const std::string check = R"(
import json, sys
bad = 0
for number, line in enumerate(sys.stdin.buffer.read().split(b"\n")[:-1]):
    original, literal = line.split(b"\t", 1)
    original = bytes.fromhex(original.decode())
    value = json.loads(literal.decode("utf-8"))   # raises on a raw byte that is not UTF-8
    try:
        ok = value == original.decode("utf-8")
    except UnicodeDecodeError:
        ok = "\ufffd" in value and all(not 0xD800 <= ord(c) <= 0xDFFF for c in value)
    if not ok:
        bad += 1
        print("line", number, repr(original), repr(value))
print("checked", number + 1, "bad", bad)
)";
    EXPECT_EQ(run_python(check, lines), "checked " + std::to_string(inputs.size()) + " bad 0\n");
}

// A word of a command line to type again: plain words as they are, anything else quoted so that
// the shell gives back exactly the argument (checked against /bin/sh itself).
TEST(ShellWord, TheShellGivesBackTheArgument) {
    EXPECT_EQ(shell_word("/dev/ttyUSB0"), "/dev/ttyUSB0");
    EXPECT_EQ(shell_word("fw-2.1_rc+1.bin"), "fw-2.1_rc+1.bin");
    EXPECT_EQ(shell_word("my firmware.bin"), "'my firmware.bin'");
    EXPECT_EQ(shell_word("it's.bin"), "'it'\\''s.bin'");
    EXPECT_EQ(shell_word(""), "''");
    for (const std::string arg : {"a b", "$HOME", "`id`", "x;rm -rf y", "it's", "\\n", "*.bin", "~", "-t", "\"q\"",
                                  "caf\u00e9 fw.bin", ""}) {
        SCOPED_TRACE(arg);
        const std::string command = "printf '[%s]' " + shell_word(arg);
        FILE* pipe = ::popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string out;
        char buf[256];
        while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
        ASSERT_EQ(::pclose(pipe), 0);
        EXPECT_EQ(out, "[" + arg + "]");
    }
}

TEST(QuotedArgument, ShortPrefixWithControlsAndBadBytesEscaped) {
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"restart", "'restart'"},
        {"", "''"},
        {"\x1b[31mred\x1b[0m", R"('\x1B[31mred\x1B[0m')"},
        {"bell\a", R"('bell\x07')"},
        {"\x1b]0;pwned\x07", R"('\x1B]0;pwned\x07')"},   // retitles a terminal if raw
        {"\xc2\x9b" "2J", R"('\xC2\x9B2J')"},           // C1 CSI, in UTF-8
        {"\xff\xfe", R"('\xFF\xFE')"},
        {"a\\b", R"('a\\b')"},
        {"line\nbreak", R"('line\x0Abreak')"},
        {"caf\xc3\xa9", "'caf\xc3\xa9'"},
        {std::string(60, 'A'), "'" + std::string(60, 'A') + "'"},
        {std::string(61, 'A'), "'" + std::string(59, 'A') + "\xe2\x80\xa6'"},
        {std::string(128 * 1024, 'A'), "'" + std::string(59, 'A') + "\xe2\x80\xa6'"},
    };
    for (const auto& c : cases) EXPECT_EQ(quote_arg(c.in), c.out) << ::testing::PrintToString(c.in.substr(0, 80));

    // Characters as shown are counted, the cut mark among them: a letter beyond ASCII is one, an
    // escape the four it shows.
    std::string accents;
    for (int i = 0; i < 70; ++i) accents += "\xc3\xa9";
    std::string fifty_nine;
    for (int i = 0; i < 59; ++i) fifty_nine += "\xc3\xa9";
    EXPECT_EQ(quote_arg(accents), "'" + fifty_nine + "\xe2\x80\xa6'");
    std::string escapes;
    for (int i = 0; i < 14; ++i) escapes += R"(\x1B)";
    EXPECT_EQ(quote_arg(std::string(100, '\x1b')), "'" + escapes + "\xe2\x80\xa6'");
}

TEST(ErrorLine, OneLineBoundedAndPrintable) {
    EXPECT_EQ(error_line("cannot open port '/dev/x': busy"), "orven-dmx: cannot open port '/dev/x': busy\n");
    EXPECT_EQ(error_line("first\nsecond\n"), "orven-dmx: first second\n");
    // A quoted argument inside is shown as quoted, not escaped twice; raw controls are escaped.
    EXPECT_EQ(error_line("port " + quote_arg("a\x1b\\b") + ": \x1b[1m"), R"(orven-dmx: port 'a\x1B\\b': \x1B[1m)" "\n");
    const std::string huge = error_line("why: " + std::string(1 << 20, '\x07'));
    EXPECT_LE(huge.size(), 4 * ERROR_LIMIT + 20);  // each escape shows one byte as four
    EXPECT_EQ(huge.find('\a'), std::string::npos);
    EXPECT_EQ(huge.back(), '\n');
}

// The real program with hostile arguments: one short error line, no byte that a terminal would
// act on, and nothing sent.
TEST(HostileArguments, TheErrorLineStaysShortAndInert) {
    const std::string huge(120 * 1024, 'X');  // near the system's limit for one argument (128 KiB)
    const std::string escapes = "\x1b]0;pwned\x07\x1b[2J\xff\xfe\x9b";
    const std::vector<std::vector<std::string>> cases{
        {huge},
        {escapes},
        {"-t", huge, "restart"},
        {"-t", escapes, "restart"},
        {"led-mode", huge},
        {"led-mode", escapes},
        {"blackout", escapes},
        {"--" + huge},
        {"restart", escapes},
        {"-p", "/dev/orven-none-" + huge, "restart"},
        {"-p", "/dev/" + escapes, "restart"},
        {"-y", "firmware", escapes},
        {"decode", "/nonexistent/" + escapes},
        {"help", escapes},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(::testing::PrintToString(args.back().substr(0, 30)));
        RunResult r = run_binary(args);
        EXPECT_THAT(r.code, ::testing::AnyOf(1, 2));
        EXPECT_EQ(r.out, "");
        EXPECT_LT(r.err.size(), 700u);
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        for (char bad : {'\x1b', '\x07', '\xff', '\xfe', '\x9b'}) {
            EXPECT_EQ(r.err.find(bad), std::string::npos) << "raw byte " << static_cast<int>(static_cast<unsigned char>(bad));
        }
    }
}

// However long the argument, the line keeps the system's reason whole: the argument is what is
// shortened, in the system's words too (which name the port as given).
TEST(HostileArguments, TheSystemsReasonIsKeptWhole) {
    const std::string huge(120 * 1024, 'X');
    const struct {
        std::vector<std::string> args;
        std::string ends;
    } cases[] = {
        {{"-p", "/dev/orven-none-" + huge, "restart"}, "could not be opened (cannot open '/dev/orven-none-XXX"},
        {{"-p", "/dev/orven-none-" + huge, "restart"}, "\u2026': File name too long)\n"},
        {{"-p", "/dev/orven-none/" + std::string(300, 'y'), "restart"}, "\u2026': No such file or directory)\n"},
        {{"decode", "/nonexistent/" + huge}, "\u2026': File name too long\n"},
        {{"-y", "firmware", "/nonexistent/" + huge},
         "\u2026': it could not be read: File name too long; nothing was sent\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ends);
        const RunResult r = run_binary(c.args);
        EXPECT_THAT(r.code, ::testing::AnyOf(1, 2));
        EXPECT_LT(r.err.size(), 300u);
        EXPECT_THAT(r.err, HasSubstr(c.ends));  // the line's end, where it ends with a line break
    }
}

// A failed write of the program's output is an error: status 1 and a line on standard error.
TEST(OutputFailure, FullDiskIsAnError) {
    const std::vector<std::uint8_t> send(514, 0);  // one damaged send: decode has output
    test_support::TempFile capture("capture.bin", send);
    const std::vector<std::vector<std::string>> cases{
        {"--help"}, {"--version"}, {"-V"}, {"help", "firmware"}, {"address", "--help"},
        {"modes"},  {"decode", capture.path()},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        RunResult r = run_binary(args, {}, "/dev/full");
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, "orven-dmx: cannot write to standard output: No space left on device\n");
    }
    // Standard input piped to decode, a large capture: it stops at the first failed write.
    RunResult piped = run_binary({"decode"}, std::string(200 * 514, '\x00'), "/dev/full");
    EXPECT_EQ(piped.code, 1);
    EXPECT_THAT(piped.err, HasSubstr("cannot write to standard output"));
}

// A standard output whose reader has gone (`orven-dmx modes | head -0`) ends the program silently
// by SIGPIPE, as command-line tools end: no error line, and the shell's 141.
TEST(OutputFailure, ClosedPipeEndsSilentlyBySigpipe) {
    int out_pipe[2], err_pipe[2];
    ASSERT_EQ(::pipe2(out_pipe, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(err_pipe, O_CLOEXEC), 0);
    ::close(out_pipe[0]);  // nobody will read
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::signal(SIGPIPE, SIG_DFL);
        ::dup2(out_pipe[1], STDOUT_FILENO);
        ::dup2(err_pipe[1], STDERR_FILENO);
        ::execl(ORVEN_DMX_BIN, ORVEN_DMX_BIN, "modes", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    std::string err;
    char buf[256];
    for (ssize_t n; (n = ::read(err_pipe[0], buf, sizeof buf)) > 0;) err.append(buf, static_cast<std::size_t>(n));
    ::close(err_pipe[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGPIPE);
    EXPECT_EQ(err, "");
}

}  // namespace
