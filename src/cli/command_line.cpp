/*
 * Turns the argument words into a ParsedCommandLine in one pass from left to right, then settles
 * the outcome. Reading goes on after most problems, because a later --help or --version still
 * outranks them; an unknown command word ends it at once. The outcome starts as bad_input, so an
 * early return needs only the error text filled in.
 */
#include "cli/command_line.h"

#include <algorithm>
#include <optional>

#include "base/arguments.h"
#include "cli/commands.h"
#include "cli/help.h"
#include "cli/text.h"

namespace orven {

namespace {

const Command* find_in(const std::vector<Command>& commands, std::string_view name) {
    const auto it =
        std::find_if(commands.begin(), commands.end(), [&](const Command& c) { return c.syntax.name == name; });
    // Points into the caller's table, so that vector must not be changed or destroyed while the
    // result is in use.
    return it == commands.end() ? nullptr : &*it;
}

bool is_group(const std::vector<Command>& commands, std::string_view word) {
    return std::any_of(commands.begin(), commands.end(), [&](const Command& c) { return command_group(c) == word; });
}

}  // namespace

ParsedCommandLine read_command_line(std::span<const std::string> args, const std::vector<Command>& commands) {
    ParsedCommandLine parsed;
    std::optional<std::string> problem;  // the first met
    // Later problems are dropped, which keeps the leftmost one for the error line.
    const auto met = [&](std::string words) {
        if (!problem) problem = std::move(words);
    };
    bool help = false;
    bool version = false;

    CliArgumentReader reader(args, global_options());
    while (!reader.done()) {
        const CliArgumentResult read = reader.next();
        if (!read) {
            met(read.words());
            continue;
        }
        if (const CliOption* option = read->option) {
            if (option->long_name == "help") {
                help = true;
            } else if (option->long_name == "version") {
                version = true;
            } else {
                // --help and --version never get here, so a handler asking the line for them finds
                // nothing.
                parsed.line.options.emplace_back(option->long_name, read->value);
            }
            continue;
        }
        const std::string& word = read->value;
        if (!parsed.command) {
            // A group's word ("rig") is followed by the word of one of its commands ("plan").
            const bool in_group = !parsed.group.empty();
            // Only the first word can open a group. For "rig plan", "rig" is stored and the loop
            // goes on; "plan" is then looked up as "rig plan".
            if (!in_group && is_group(commands, word)) {
                parsed.group = word;
                continue;
            }
            parsed.command = find_in(commands, in_group ? parsed.group + " " + word : word);
            if (!parsed.command) {
                // Neither its arguments nor its options are known: nothing after it can be read.
                met(in_group ? unknown_command_error(parsed.group, word) : unknown_command_error(word));
                // This holds an earlier problem if there was one, such as a bad option before the
                // command word; otherwise it is the one just recorded.
                parsed.error = std::move(*problem);
                return parsed;
            }
            // Points into the command table and not into the result itself, so it stays valid when
            // the result is moved or copied.
            parsed.line.command = &parsed.command->syntax;
            // From here on the reader also knows the command's own options, so this must happen
            // before the next word is read.
            reader.add_options(parsed.command->syntax.options);
        } else if (parsed.line.arguments.size() < parsed.command->syntax.arguments.size()) {
            parsed.line.arguments.push_back(word);
        } else {
            met("unexpected argument " + quote_arg(word) + " (usage: " + usage_of(parsed.command->syntax) + ")");
        }
    }

    if (help) {
        parsed.outcome = ParsedCommandLine::Outcome::help;
        return parsed;
    }
    if (version) {
        parsed.outcome = ParsedCommandLine::Outcome::version;
        return parsed;
    }
    // A missing command becomes a problem here, so the block below can rely on the command being
    // set.
    if (!problem && !parsed.command) {
        problem = parsed.group.empty() ? "no command given (orven-dmx --help lists the commands)"
                                       : group_needs_command_error(parsed.group);
    }
    if (!problem) {
        const CommandSyntax& syntax = parsed.command->syntax;
        // Starts behind the arguments already given: with one given of three, places 1 and 2 are
        // checked, and the first required one is named.
        for (std::size_t i = parsed.line.arguments.size(); i < syntax.arguments.size(); ++i) {
            if (syntax.arguments[i].required) {
                problem = std::string(syntax.name) + " needs " + std::string(syntax.arguments[i].name) +
                          " (usage: " + usage_of(syntax) + ")";
                break;
            }
        }
    }
    if (problem) {
        parsed.error = std::move(*problem);
        return parsed;
    }
    parsed.outcome = ParsedCommandLine::Outcome::run;
    return parsed;
}

}  // namespace orven
