/*
 * Builds the command table and the error texts drawn from it. Lookup, hints and lists all read the
 * one table, so a command appended by an add function turns up in them without further work here.
 * The order of the add calls is the order of the table.
 */
#include "cli/commands.h"

#include <algorithm>

#include "base/matching.h"
#include "cli/text.h"

namespace orven {

const std::vector<Command>& companion_commands() {
    // Built on the first call and constant afterwards, so pointers and views into it stay valid.
    // The add functions must not call companion_commands themselves, since that would re-enter the
    // initialisation.
    static const std::vector<Command> commands = [] {
        std::vector<Command> all;
        add_line_commands(all);
        add_firmware_commands(all);
        add_info_commands(all);
        add_rig_commands(all);
        return all;
    }();
    return commands;
}

const Command* find_command(std::string_view name) {
    const auto& commands = companion_commands();
    // Compares the full name: "rig plan" is found, but "rig" alone is not.
    const auto it = std::find_if(commands.begin(), commands.end(), [&](const Command& c) { return c.syntax.name == name; });
    return it == commands.end() ? nullptr : &*it;
}

std::string unknown_command_error(std::string_view word) {
    // The first words: commands of one word and the groups.
    std::vector<std::string_view> names;
    for (const Command& c : companion_commands()) {
        const std::string_view first = command_group(c).empty() ? c.syntax.name : command_group(c);
        // A group has several entries but should be suggested once, so its word is added only the
        // first time it is met.
        if (std::find(names.begin(), names.end(), first) == names.end()) names.push_back(first);
    }
    const std::string hint = did_you_mean(word, names);
    return "unknown command " + quote_arg(word) +
           (hint.empty() ? std::string(" (orven-dmx --help lists the commands)") : hint);
}

namespace {

std::vector<std::string_view> words_of(std::string_view group) {
    std::vector<std::string_view> words;
    for (const Command& c : companion_commands()) {
        if (command_group(c) == group) words.push_back(command_word(c));
    }
    return words;
}

// "plan, apply or address"
std::string listed(const std::vector<std::string_view>& words) {
    std::string text;
    for (std::size_t i = 0; i < words.size(); ++i) {
        // The last separator is " or ", the earlier ones are commas; a single word gets none.
        if (i > 0) text += i + 1 == words.size() ? " or " : ", ";
        text += words[i];
    }
    return text;
}

}  // namespace

std::string unknown_command_error(std::string_view group, std::string_view word) {
    const auto words = words_of(group);
    const std::string hint = did_you_mean(word, words);
    // A near match replaces the list of the group's commands, so the message carries one or the
    // other.
    return "unknown " + std::string(group) + " command " + quote_arg(word) +
           (hint.empty() ? " (the " + std::string(group) + " commands: " + listed(words) + ")" : hint);
}

std::string group_needs_command_error(std::string_view group) {
    return std::string(group) + " needs a command: " + listed(words_of(group)) + " (orven-dmx help " +
           std::string(group) + ")";
}

}  // namespace orven
