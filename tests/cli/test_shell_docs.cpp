// The files beside the program: shell completion for bash, zsh and fish (driven as each shell
// drives it), and the manual pages (rendered by man, which must not warn). The names they list
// are checked against the program's own tables, so neither falls behind.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "app/values.h"
#include "companion_runner.h"
#include "protocol/modes.h"

using namespace orven;

namespace {

using ::testing::HasSubstr;

// The macro comes from the build, so the tests read the completions and manual sources from the
// source tree and an installed copy plays no part.
const std::string SOURCE = ORVEN_SOURCE_DIR;
const std::string BASH_COMPLETION = SOURCE + "/packaging/completions/orven-dmx.bash";
const std::string ZSH_COMPLETION = SOURCE + "/packaging/completions/_orven-dmx";
const std::string FISH_COMPLETION = SOURCE + "/packaging/completions/orven-dmx.fish";

// The default status of -1 is what a caller sees when no process could be started, so a check for
// 0 fails in that case too. Otherwise status holds the raw wait status from pclose, where an exit
// code sits in the upper bits; compare it with 0 only.
struct Output {
    int status = -1;
    std::string text;  // standard output and standard error
};

// Runs the command through sh and blocks until it ends. The appended redirection binds to the last
// simple command, so pass one command, and wrap a longer script in a quoted -c argument as the
// tests do.
Output shell(const std::string& command) {
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return {};
    Output out;
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) out.text.append(buf, n);
    // pclose must come after the read loop has reached end of file: closing earlier could stop a
    // child that is still writing, and its status would then not be 0.
    out.status = ::pclose(pipe);
    return out;
}

// The program name goes into the command unquoted, so give it a plain word. The lookup uses the
// same PATH as the later runs.
bool have(const char* program) { return shell(std::string("command -v ") + program + " >/dev/null").status == 0; }

// A file that can't be opened gives an empty string, not an error; the caller has to check for
// that.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A stand-in for /dev with the kinds of device node the completion offers for -p, and one it
// does not.
class FakeDev {
public:
    // The process id keeps test processes running side by side out of each other's tree. Within
    // one process the path is the same each time, so only one FakeDev may live at once: the
    // destructor of one would delete the files of the other.
    FakeDev() : root_(::testing::TempDir() + "orven_cli_dev_" + std::to_string(::getpid())) {
        std::filesystem::create_directories(root_ + "/serial/by-id");
        // These are ordinary files holding a newline, so the completion has to pick them by name.
        // ttyS0 is the one that must not be offered, and no expected list contains it.
        for (const char* node : {"/serial/by-id/usb-ORVEN_Config_Cable_OC0001-if00-port0", "/ttyUSB0", "/ttyACM3",
                                 "/ttyS0"}) {
            std::ofstream(root_ + node).put('\n');
        }
    }
    ~FakeDev() { std::filesystem::remove_all(root_); }
    const std::string& root() const { return root_; }

private:
    std::string root_;
};

struct CompletionCase {
    std::vector<std::string> words;  // the last one is being completed
    // Sorted by byte value, as sorted_words does it, not by length or number: for the blackout
    // case 10min and 10s come before 1min, because '0' is less than 'm'. A new case must follow
    // that order or it fails.
    std::string offered;             // blank-separated, sorted
};

// The table is rebuilt on every call because some expected words contain the device folder. The
// reference and any pointers into it hold good only until the next call, which replaces the
// contents.
const std::vector<CompletionCase>& completion_cases(const std::string& dev) {
    static std::vector<CompletionCase> cases;
    cases = {
        {{"orven-dmx", "res"}, "restart restore-address"},
        {{"orven-dmx", "f"}, "factory-reset firmware"},
        {{"orven-dmx", "led-mode", "rgbw-m"}, "rgbw-mix-16bit rgbw-mix-8bit rgbw-mix-static"},
        {{"orven-dmx", "-t", "5", "led-mode", "tw-"}, "tw-16bit tw-8bit tw-static"},
        {{"orven-dmx", "blackout", "1"}, "10min 10s 1min 1s"},
        {{"orven-dmx", "mode", ""}, "config live test"},
        {{"orven-dmx", "tube-type", ""}, "mv4r rgbw tw"},
        {{"orven-dmx", "help", "show-"}, "show-address show-firmware"},
        {{"orven-dmx", "led-mode", "rgb-static", "--"}, "--help --port --quiet --rgb --target --tw --verbose --version --white --yes"},
        {{"orven-dmx", "list", "--"}, "--all --help --json --port --quiet --target --verbose --version --yes"},
        {{"orven-dmx", "-p", ""},
         dev + "/serial/by-id/usb-ORVEN_Config_Cable_OC0001-if00-port0 " + dev + "/ttyACM3 " + dev + "/ttyUSB0"},
        {{"orven-dmx", "-t", ""}, "all"},
        {{"orven-dmx", "rig", ""}, "address apply export plan show"},
        {{"orven-dmx", "rig", "export", "--"}, "--force --help --labels --port --quiet --target --verbose --version --yes"},
        {{"orven-dmx", "-y", "rig", "address", "--led-mode", "tw-"}, "tw-16bit tw-8bit tw-static"},
        {{"orven-dmx", "rig", "address", "--blackout", "3"}, "30min 30s"},
        {{"orven-dmx", "jo"}, "journal"},
        {{"orven-dmx", "journal", "--since", ""}, "today yesterday"},
        {{"orven-dmx", "journal", "--"}, "--csv --help --json --port --quiet --since --target --verbose --version --yes"},
    };
    return cases;
}

// Blanks and newlines both separate words, so the output of each shell takes the same form
// whatever its layout. Duplicates are kept, so a candidate offered twice fails the comparison.
std::string sorted_words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    std::sort(words.begin(), words.end());
    std::string out;
    for (const auto& w : words) out += (out.empty() ? "" : " ") + w;
    return out;
}

// A single quote can't appear inside single quotes, so each one closes the string, adds an escaped
// quote and opens it again: it's becomes 'it'\''s'. An empty string becomes '', which still counts
// as a word.
std::string shell_quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// bash: the function bash-completion calls, with COMP_WORDS and COMP_CWORD set as bash sets them.
TEST(ShellCompletion, Bash) {
    FakeDev dev;
    for (const CompletionCase& c : completion_cases(dev.root())) {
        std::string words;
        // Quoting matters for the empty last word: without the '' the array would be one short and
        // COMP_CWORD would point past its end.
        for (const auto& w : c.words) words += " " + shell_quote(w);
        // COMP_CWORD is the zero-based index of the last word: orven-dmx, mode and an empty word
        // give 2. The device variable is set before the completion runs, so that -p looks in the
        // fake tree.
        const std::string script = "_orven_dmx_dev=" + shell_quote(dev.root()) + "; source " +
                                   shell_quote(BASH_COMPLETION) + "; COMP_WORDS=(" + words + "); COMP_CWORD=" +
                                   std::to_string(c.words.size() - 1) + "; _orven_dmx; echo \"${COMPREPLY[*]}\"";
        // The script is quoted a second time here, since sh takes off one layer before bash sees
        // it. The two flags keep the user's startup files from changing the result.
        const Output out = shell("bash --norc --noprofile -c " + shell_quote(script));
        ASSERT_EQ(out.status, 0) << out.text;
        EXPECT_EQ(sorted_words(out.text), c.offered) << ::testing::PrintToString(c.words);
    }
    // The file and folder names of the current directory for firmware and decode.
    const std::string files = "cd " + shell_quote(SOURCE) + " && _orven_dmx_dev=/nonexistent source " +
                              shell_quote(BASH_COMPLETION) +
                              "; COMP_WORDS=(orven-dmx firmware packaging/completions/orven-dmx.b); COMP_CWORD=2; "
                              "_orven_dmx; echo \"${COMPREPLY[*]}\"";
    // Compared without sorting, so the text must be exactly one name and the newline from echo.
    // Any error message would also end up in the text and fail the test.
    EXPECT_EQ(shell("bash --norc --noprofile -c " + shell_quote(files)).text, "packaging/completions/orven-dmx.bash\n");
}

// fish: its own `complete -C`, which shows what a Tab would offer.
TEST(ShellCompletion, Fish) {
    if (!have("fish")) GTEST_SKIP() << "fish is not installed (scripts/install-deps.sh installs it)";
    FakeDev dev;
    for (const CompletionCase& c : completion_cases(dev.root())) {
        std::string line;
        for (const auto& w : c.words) line += (line.empty() ? "" : " ") + w;
        // The line must end in a blank for fish to complete a new, empty word instead of the one
        // before it. For orven-dmx, mode and an empty word the result is "orven-dmx mode" followed
        // by blanks.
        if (c.words.back().empty()) line += " ";
        // fish prints a candidate and its description separated by a tab; cut keeps the candidate.
        const std::string script = "set -g _orven_dmx_dev " + shell_quote(dev.root()) + "; source " +
                                   shell_quote(FISH_COMPLETION) + "; complete -C " + shell_quote(line) +
                                   " | cut -f1";
        const Output out = shell("fish --no-config -c " + shell_quote(script));
        ASSERT_EQ(out.status, 0) << out.text;
        EXPECT_EQ(sorted_words(out.text), c.offered) << line;
    }
}

// zsh: an interactive zsh on a pseudo-terminal (zpty) with the completion on its fpath; each line
// is typed with a Tab after it, and every match zsh's completion system adds is printed.
TEST(ShellCompletion, Zsh) {
    if (!have("zsh")) GTEST_SKIP() << "zsh is not installed (scripts/install-deps.sh installs it)";
    // The driver takes the completion folder, the device folder and then one argument per line to
    // complete. In the inner zsh it wraps compadd, so that matches are printed as <<name>> before
    // being added as usual. Waiting for a numbered marker before typing keeps earlier output out
    // of the next case. A case ends after three polls in a row, 0.1 seconds apart, bring nothing,
    // and Ctrl-U then clears the line for the next one.
    const std::string driver = R"ZSH(
zmodload zsh/zpty
zpty z zsh -f -i
zpty -w z 'PROMPT= RPROMPT= ; unsetopt zle_bracketed_paste 2>/dev/null'
zpty -w z "_orven_dmx_dev=$2; fpath=($1 \$fpath); autoload -Uz compinit; compinit -u -D"
zpty -w z 'compadd () { builtin compadd -O __hits "$@"; (( $#__hits )) && print -l -- "<<${^__hits[@]}>>"; builtin compadd "$@" }'
zpty -w z 'zstyle ":completion:*" menu no'
shift 2
integer n=0
for line in "$@"; do
  (( n++ ))
  zpty -w z "print -- @@CASE-$n@@"
  zpty -r z _ "*@@CASE-$n@@*"
  zpty -w -n z "$line"$'\t'
  out=
  integer quiet=0
  while (( quiet < 3 )); do
    if zpty -r -t z chunk; then out+=$chunk; quiet=0; else sleep 0.1; (( quiet++ )); fi
  done
  print -r -- "==CASE==" "$out"
  zpty -w -n z $'\x15'
done
zpty -d z
)ZSH";
    test_support::TempFile script("zsh_driver.zsh", std::vector<std::uint8_t>(driver.begin(), driver.end()));
    FakeDev dev;
    // fpath holds folders, and compinit picks up files in them whose names begin with an
    // underscore, so the completion file must keep its leading underscore.
    const std::string dir = std::filesystem::path(ZSH_COMPLETION).parent_path().string();
    // Points into the table from completion_cases, so that function must not be called again
    // before the final comparison. It holds just the cases that were typed, in order, so that
    // entry i matches result i.
    std::vector<const CompletionCase*> cases;
    std::string lines;
    for (const CompletionCase& c : completion_cases(dev.root())) {
        // The option names left out here are still looked for in the zsh file by
        // NamesMatchTheProgram.
        if (c.words.back() == "--") continue;  // zsh offers options its own way, with descriptions
        std::string line;
        for (const auto& w : c.words) line += (line.empty() ? "" : " ") + w;
        if (c.words.back().empty()) line += " ";
        lines += " " + shell_quote(line);
        cases.push_back(&c);
    }
    // The time limit stops a hung terminal session from blocking the test run. The status isn't
    // checked; a run cut short shows up as too few results below.
    const Output out =
        shell("timeout 120 zsh -f " + script.path() + " " + shell_quote(dir) + " " + shell_quote(dev.root()) + lines);
    std::vector<std::string> offered;
    // Each chunk runs from one marker to the next, or to the end of the text for the last; the 8
    // is the marker's length.
    for (std::size_t at = out.text.find("==CASE=="); at != std::string::npos;) {
        const std::size_t next = out.text.find("==CASE==", at + 8);
        const std::string chunk = out.text.substr(at, next == std::string::npos ? std::string::npos : next - at);
        std::string hits;
        // Takes the text between the brackets: for <<config>> at position 0 the closing pair is at
        // 8, so 6 characters are copied from position 2.
        for (std::size_t h = chunk.find("<<"); h != std::string::npos; h = chunk.find("<<", h + 2)) {
            const std::size_t end = chunk.find(">>", h);
            if (end == std::string::npos) break;
            hits += " " + chunk.substr(h + 2, end - h - 2);
        }
        // A case without matches still adds an empty entry, which keeps the later results in step
        // with their cases.
        offered.push_back(sorted_words(hits));
        at = next;
    }
    // Must stop the test on a mismatch, because the loop below indexes both lists with the same i.
    ASSERT_EQ(offered.size(), cases.size()) << out.text;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(offered[i], cases[i]->offered) << ::testing::PrintToString(cases[i]->words);
    }
}

// Each script, and the manual, lists every command, LED mode (by short name), blackout label and
// tube type, and every option.
TEST(ShellCompletion, NamesMatchTheProgram) {
    std::vector<std::string> names;
    for (const Command& c : companion_commands()) {
        // A group's command by both its words ("rig", "plan").
        if (!command_group(c).empty()) names.emplace_back(command_group(c));
        names.emplace_back(command_word(c));
        // One dash is enough: a long name of port becomes -port, which is found inside --port. The
        // fish form is searched for as "-l port", made by dropping that dash again.
        for (const CliOption& o : c.syntax.options) names.push_back("-" + std::string(o.long_name));
    }
    for (const CliOption& o : global_options()) names.push_back("-" + std::string(o.long_name));
    for (const LedMode& m : offered_led_modes()) names.emplace_back(m.short_name);
    for (const auto& b : BLACKOUT_TIMEOUTS) names.emplace_back(b.name);
    for (const auto& t : TUBE_TYPES) names.push_back(tube_type_short_name(t.name));
    for (const std::string& file : {BASH_COMPLETION, ZSH_COMPLETION, FISH_COMPLETION,
                                    SOURCE + "/docs/man/orven-dmx.1.scd"}) {
        const std::string text = read_file(file);
        // A missing file reads as empty, and stopping here gives one clear failure instead of one
        // for each name.
        ASSERT_FALSE(text.empty()) << file;
        for (const std::string& name : names) {
            // The manual writes options as *--name*; the scripts as --name, -l name or name=.
            const bool found = text.find(name) != std::string::npos ||
                               (name[0] == '-' && text.find("-l " + name.substr(1)) != std::string::npos);
            EXPECT_TRUE(found) << name << " is missing from " << file;
        }
    }
}

// The manual pages render without a single warning from man, and have the sections a manual
// has.
TEST(ManualPages, RenderWithoutWarnings) {
    if (!have("scdoc") || !have("man")) GTEST_SKIP() << "scdoc or man is not installed (scripts/install-deps.sh)";
    for (const char* page : {"orven-dmx", "orven-dmx-config"}) {
        SCOPED_TRACE(page);
        const std::string source = SOURCE + "/docs/man/" + page + ".1.scd";
        const std::string roff = ::testing::TempDir() + "orven_cli_" + std::to_string(::getpid()) + "_" + page + ".1";
        ASSERT_EQ(shell("scdoc < " + shell_quote(source) + " > " + shell_quote(roff)).status, 0);
        for (const char* width : {"80", "60"}) {
            const Output warnings =
                shell(std::string("MANWIDTH=") + width + " LC_ALL=C.UTF-8 man --warnings -l " + shell_quote(roff) +
                      " 2>&1 >/dev/null");
            EXPECT_EQ(warnings.status, 0);
            EXPECT_EQ(warnings.text, "") << "at " << width << " columns";
        }
        // Section titles are matched as whole lines starting at the left margin, so the same word
        // inside running text doesn't count.
        const Output text = shell("MANWIDTH=80 LC_ALL=C.UTF-8 man -l " + shell_quote(roff));
        for (const char* section :
             {"\nNAME\n", "\nSYNOPSIS\n", "\nDESCRIPTION\n", "\nOPTIONS\n", "\nCOMMANDS\n", "\nEXIT STATUS\n",
              "\nFILES\n", "\nEXAMPLES\n", "\nSEE ALSO\n"}) {
            EXPECT_THAT(text.text, HasSubstr(section));
        }
        std::remove(roff.c_str());
    }
}

}  // namespace
