/*
 * Sorts a command line into a command, its arguments and its options in one pass from left to
 * right. Parser::run sends each argument to the long option, short option or plain word handler;
 * they share the index i_, which moves on when an option takes the next argument as its value. The
 * set of known options grows once the command word is found, so the order of the arguments
 * matters. Problems are recorded rather than thrown, and the argument count is checked after the
 * pass.
 */
#include "cli/args.h"

#include <algorithm>

#include "cli/matching.h"
#include "cli/text.h"

namespace orven {

bool CommandLine::has(std::string_view long_name) const {
    return std::any_of(options.begin(), options.end(), [&](const auto& o) { return o.first == long_name; });
}

std::optional<std::string> CommandLine::value(std::string_view long_name) const {
    // Searched from the back, so "--port A --port B" gives B.
    for (auto it = options.rbegin(); it != options.rend(); ++it) {
        if (it->first == long_name) return it->second;
    }
    return std::nullopt;
}

namespace {

// For a command with a required FILE and an optional NEW this gives "orven-dmx [OPTIONS] name FILE
// [NEW]".
std::string usage_of(const CommandSyntax& command) {
    std::string usage = "orven-dmx [OPTIONS] " + std::string(command.name);
    for (const CliArgument& a : command.arguments) {
        usage += a.required ? " " + std::string(a.name) : " [" + std::string(a.name) + "]";
    }
    return usage;
}

class Parser {
public:
    Parser(std::span<const std::string> args, const std::vector<CliOption>& globals, const CommandLookup& lookup,
           const std::vector<std::string_view>& command_names)
        : args_(args), globals_(globals), lookup_(lookup), command_names_(command_names) {}

    CommandLine run() {
        bool options_done = false;
        for (i_ = 0; i_ < args_.size(); ++i_) {
            const std::string& arg = args_[i_];
            // Must come before the long option test, which would take "--" for an option with an
            // empty name. A second "--" is a plain word.
            if (!options_done && arg == "--") {
                options_done = true;
            } else if (!options_done && arg.size() > 1 && arg[0] == '-' && arg[1] == '-') {
                long_option(std::string_view(arg).substr(2));
            } else if (!options_done && arg.size() > 1 && arg[0] == '-') {
                short_options(std::string_view(arg).substr(1));
            } else {
                word(arg);
            }
        }
        check_arguments();
        return std::move(line_);
    }

private:
    // Keeps the first message only: later problems are often consequences of the first.
    void fail(std::string message) {
        if (!line_.error) line_.error = std::move(message);
    }

    // The options valid here: the global ones, and the command's once it has been named.
    std::vector<const CliOption*> visible() const {
        std::vector<const CliOption*> known;
        for (const CliOption& o : globals_) known.push_back(&o);
        if (line_.command) {
            for (const CliOption& o : line_.command->options) known.push_back(&o);
        }
        return known;
    }

    // The next argument as an option's value.
    std::optional<std::string> next_value() {
        if (i_ + 1 >= args_.size()) return std::nullopt;
        // Moving i_ here makes the loop in run() skip the value, which would otherwise be read as
        // an option or a word.
        return args_[++i_];
    }

    void missing_value(std::string_view shown, const CliOption& option) {
        fail("option " + std::string(shown) + " needs a value: " + std::string(option.value_name));
    }

    void long_option(std::string_view body) {
        const std::size_t equals = body.find('=');
        // Without '=' the position is npos and substr takes the whole body.
        const std::string_view name = body.substr(0, equals);
        const auto known = visible();
        const auto found =
            std::find_if(known.begin(), known.end(), [&](const CliOption* o) { return o->long_name == name; });
        if (found == known.end()) {
            std::vector<std::string> names;
            for (const CliOption* o : known) names.push_back("--" + std::string(o->long_name));
            // The views point into the strings of names, so they are made only once that vector
            // has stopped growing, and names must live until the suggestion is built.
            std::vector<std::string_view> views(names.begin(), names.end());
            const std::string typed = "--" + std::string(name);
            fail("unknown option " + quote_arg(typed) + did_you_mean(typed, views));
            return;
        }
        const CliOption& option = **found;
        const std::string shown = "--" + std::string(option.long_name);
        std::string value;
        if (option.takes_value()) {
            // "--port=" gives an empty value here; it does not reach for the next argument.
            if (equals != std::string_view::npos) {
                value = body.substr(equals + 1);
            } else if (auto next = next_value()) {
                value = std::move(*next);
            } else {
                missing_value(shown, option);
                return;
            }
        } else if (equals != std::string_view::npos) {
            fail("option " + shown + " takes no value");
            return;
        }
        // Stored under the option table's own name, which is a view: the text behind the table
        // must outlive the returned CommandLine.
        line_.options.emplace_back(option.long_name, std::move(value));
    }

    void short_options(std::string_view cluster) {
        // In "-yt7", y is a flag and the loop goes on; t takes a value, gets "7" and ends the
        // cluster. An '=' has no special meaning here: "-p=X" gives the value "=X".
        for (std::size_t k = 0; k < cluster.size(); ++k) {
            const char c = cluster[k];
            const auto known = visible();
            const auto found =
                std::find_if(known.begin(), known.end(), [&](const CliOption* o) { return o->short_name == c; });
            if (found == known.end()) {
                fail("unknown option " + quote_arg(std::string("-") + c));
                // The rest of the cluster is dropped, since it could be more flags or this
                // letter's value.
                return;
            }
            const CliOption& option = **found;
            if (!option.takes_value()) {
                line_.options.emplace_back(option.long_name, std::string());
                continue;
            }
            // The rest of the cluster is the value, else the next argument.
            std::string value;
            if (k + 1 < cluster.size()) {
                value = cluster.substr(k + 1);
            } else if (auto next = next_value()) {
                value = std::move(*next);
            } else {
                missing_value(std::string("-") + c, option);
                return;
            }
            line_.options.emplace_back(option.long_name, std::move(value));
            return;
        }
    }

    void word(const std::string& arg) {
        if (command_word_seen_) {
            // After an unknown command, further words are dropped: there is no syntax to check
            // them against.
            if (line_.command) line_.arguments.push_back(arg);
            return;
        }
        command_word_seen_ = true;
        // Set during the pass, so the command's own options are known only to the arguments that
        // follow.
        line_.command = lookup_(arg);
        if (!line_.command) {
            line_.command_unknown = true;
            const std::string hint = did_you_mean(arg, command_names_);
            fail("unknown command " + quote_arg(arg) +
                 (hint.empty() ? std::string(" (orven-dmx --help lists the commands)") : hint));
        }
    }

    void check_arguments() {
        if (!line_.command) return;
        const auto& wanted = line_.command->arguments;
        const std::size_t required =
            static_cast<std::size_t>(std::count_if(wanted.begin(), wanted.end(), [](const auto& a) { return a.required; }));
        if (line_.arguments.size() < required) {
            // The index is in range, because the count is below required and required is at most
            // wanted.size(). It names the right argument as long as required ones are listed
            // before optional ones: with none given of two required, it names the first.
            fail(std::string(line_.command->name) + " needs " + std::string(wanted[line_.arguments.size()].name) +
                 " (usage: " + usage_of(*line_.command) + ")");
        } else if (line_.arguments.size() > wanted.size()) {
            // Names the first argument too many: with one wanted and three given, that is the
            // second.
            fail("unexpected argument " + quote_arg(line_.arguments[wanted.size()]) + " (usage: " +
                 usage_of(*line_.command) + ")");
        }
    }

    std::span<const std::string> args_;
    // The parser borrows its inputs by reference, so they must outlive it; parse_command_line uses
    // it as a temporary within one call.
    const std::vector<CliOption>& globals_;
    const CommandLookup& lookup_;
    const std::vector<std::string_view>& command_names_;
    std::size_t i_ = 0;
    bool command_word_seen_ = false;
    CommandLine line_;
};

}  // namespace

CommandLine parse_command_line(std::span<const std::string> args, const std::vector<CliOption>& globals,
                               const CommandLookup& lookup, const std::vector<std::string_view>& command_names) {
    // run() moves the collected line out, so each Parser serves one run.
    return Parser(args, globals, lookup, command_names).run();
}

}  // namespace orven
