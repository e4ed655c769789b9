/*
 * Holds the global option table and the helpers through which a command handler reads its parsed
 * line and talks to the user. Given options are a list of name and value pairs that the lookups
 * search, and the Context methods build on those lookups. Problems come back as failed results
 * instead of being printed here, so the caller decides on the error line and the exit status.
 */
#include "cli/command.h"

#include <algorithm>
#include <istream>
#include <ostream>

#include "app/line_words.h"
#include "cli/text.h"
#include "app/values.h"

namespace orven {

const std::vector<CliOption>& global_options() {
    static const std::vector<CliOption> options{
        {"port", 'p', "DEVICE", "Serial port of the Config Cable (default: the first Config Cable found)"},
        {"target", 't', "TARGET", "Tube address 1..512, or all (default: all, every tube on the line)"},
        {"yes", 'y', "", "Do not ask before a command that changes every tube (needed when not on a terminal)"},
        {"verbose", 'v', "", "Print each frame on standard error once it is on the wire, as the window's status bar shows it"},
        {"quiet", 'q', "", "Print nothing but errors: no confirmation, no progress, no summary"},
        {"help", 'h', "", "Show this help, or a command's when given after it"},
        {"version", 'V', "", "Print the program name and version"},
    };
    return options;
}

std::string_view command_group(const Command& command) {
    const std::string_view name = command.syntax.name;
    // The name is split at its first blank: "rig plan" gives "rig" here and "plan" in
    // command_word, while "restart" has no blank and so no group.
    const auto blank = name.find(' ');
    return blank == std::string_view::npos ? std::string_view() : name.substr(0, blank);
}

std::string_view command_word(const Command& command) {
    const std::string_view name = command.syntax.name;
    const auto blank = name.find(' ');
    return blank == std::string_view::npos ? name : name.substr(blank + 1);
}

bool CommandLine::has(std::string_view long_name) const {
    return std::any_of(options.begin(), options.end(), [&](const auto& o) { return o.first == long_name; });
}

std::optional<std::string> CommandLine::value(std::string_view long_name) const {
    // Searched from the back so that the last occurrence wins: after "-p A -p B" the value is B.
    for (auto it = options.rbegin(); it != options.rend(); ++it) {
        if (it->first == long_name) return it->second;
    }
    return std::nullopt;
}

std::optional<std::string> Context::argument(std::size_t i) const {
    if (i >= line.arguments.size()) return std::nullopt;
    return line.arguments[i];
}

CompanionResult<std::optional<std::string>> Context::port() const {
    auto port = line.value("port");
    // Only a name given as empty is refused; an option that was not given passes through as
    // nothing, which callers must tell apart from a name.
    if (port && port->empty()) {
        return bad_input("empty port name: name the Config Cable's port with -p DEVICE, or leave -p out to use the "
                         "first Config Cable found");
    }
    return port;
}

// The default goes through the same parser as a typed value, so "-t all" and no -t give the same
// result.
CompanionResult<int> Context::target() const { return as_input(parse_target(line.value("target").value_or("all"))); }

CompanionResult<> Context::done(std::string_view what, int target, const std::string& port) const {
    if (quiet() || !env.out_is_terminal) return {};
    out << what << " \u2192 " << target_words(target) << " on " << printable(port, QUOTE_LIMIT) << '\n';
    return flush_output();
}

CompanionResult<> Context::flush_output() const {
    // The flush comes before the test because buffered text may fail only when it is really
    // written. The stream keeps its failed state, so an earlier failed write is caught here too.
    out.flush();
    if (out) return {};
    // The function may be unset, and calling an empty std::function throws.
    const std::string why = env.out_error ? env.out_error() : std::string();
    return run_failed("cannot write to standard output" + (why.empty() ? std::string() : ": " + why));
}

CompanionResult<> Context::confirm(std::string_view command, std::string_view question, std::string_view why) const {
    // Tested before the terminal check, so that a script passing --yes gets through without one.
    if (line.has("yes")) return {};
    if (!env.in_is_terminal) {
        return bad_input((why.empty() ? std::string(command) + " on all tubes asks first" : std::string(why)) +
                         ", and standard input is not a terminal: pass --yes (-y) to run it without the question; "
                         "nothing was sent");
    }
    err << question << " Continue? [y/N] " << std::flush;
    std::string answer;
    // When input ends with nothing typed, the cursor is still behind the question, so the line is
    // ended here. The answer stays empty and counts as a refusal.
    if (!std::getline(in, answer)) err << '\n';
    const std::string word = lower_ascii(trim_blanks(answer));
    if (word != "y" && word != "yes") return run_failed("cancelled: nothing was sent");
    return {};
}

}  // namespace orven
