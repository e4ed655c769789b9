/*
 * Builds the help text of the orven-dmx command line as strings; printing is left to the caller.
 * help_page picks the overview or one command's page, and group_page lays out the page of a named
 * group. They share the same small parts: usage_lines for the call, row for a label beside its
 * wrapped text, group for a heading over rows. Names and help texts of commands and options come
 * from the command table and global_options(), but applies() must know a global option by name
 * before a command's page lists it. No state is kept between calls.
 */
#include "cli/help.h"

#include <algorithm>

#include "cli/text.h"

namespace orven {

namespace {

// Counts the two blanks before the label and the two or more after it, which leaves 20 characters
// for a label that shares its line with the help.
constexpr std::size_t LABEL_WIDTH = 24;  // "  -t, --target TARGET   " and the like

// "  LABEL   help text", the help wrapped under itself; a label too long for its column puts the
// help on the next line.
std::string row(std::string_view label, std::string_view help, std::size_t label_width = LABEL_WIDTH) {
    std::string line = "  " + std::string(label);
    // With a width of 24, a label of 20 characters gives 22 + 2 = 24 and stays on the line; one of
    // 21 gives 25 and sends the help to the next line.
    if (line.size() + 2 > label_width) {
        line += "\n";
        line.append(label_width, ' ');
    } else {
        line.append(label_width - line.size(), ' ');
    }
    // Both branches leave the text at exactly column label_width, which is what the last argument
    // tells wrap about its first line.
    return line + wrap(help, label_width, HELP_WIDTH, label_width) + "\n";
}

// Wraps a usage line between its parts, never inside one ("[--tw LEVEL,BALANCE]").
std::string usage_lines(const std::vector<std::string>& parts) {
    constexpr char KEEP = '\x1f';  // a blank the line may not break at
    std::string joined;
    for (std::string part : parts) {
        // `part` is a copy, so the caller's strings keep their blanks. From here on the blanks
        // left for wrap to see are those that join two parts.
        std::replace(part.begin(), part.end(), ' ', KEEP);
        joined += (joined.empty() ? "" : " ") + part;
    }
    // 7 is the length of "Usage: ", so continued lines start under the first part. The hidden
    // blanks may come back only after the wrapping, or a part could be split.
    std::string text = "Usage: " + wrap(joined, 7, HELP_WIDTH, 7);
    std::replace(text.begin(), text.end(), KEEP, ' ');
    return text + "\n";
}

std::string paragraph(std::string_view text) { return wrap(text, 0, HELP_WIDTH) + "\n"; }

std::string argument_usage(std::string_view name, bool required) {
    return required ? std::string(name) : "[" + std::string(name) + "]";
}

// "-p, --port DEVICE", "--all".
std::string option_label(const CliOption& o) {
    // A short_name of zero means the option has a long form only; its label then starts with "--",
    // with no gap left for the short one.
    std::string label = o.short_name ? std::string("-") + o.short_name + ", " : std::string();
    label += "--" + std::string(o.long_name);
    return o.takes_value() ? label + " " + std::string(o.value_name) : label;
}

// Whether the global option `o` applies to a command that `uses` these (USES_*): its page lists
// those. Every global option is accepted everywhere all the same.
bool applies(const CliOption& o, unsigned uses) {
    if (o.long_name == "port") return uses & USES_PORT;
    if (o.long_name == "target") return uses & USES_TARGET;
    if (o.long_name == "yes") return uses & USES_YES;
    if (o.long_name == "verbose" || o.long_name == "quiet") return uses & USES_PORT;
    // A global option not named above ends here as false: it is still listed in the overview, but
    // on no command's page. A new one needs its own test.
    return o.long_name == "help";
}

// Without rows the heading goes too, so callers may pass an empty group unchecked. The leading
// line break is the blank line between groups.
std::string group(std::string_view name, const std::string& rows) {
    return rows.empty() ? std::string() : "\n" + std::string(name) + ":\n" + rows;
}

// Usage, description, the commands by group, the global options, the footer.
std::string overview(const std::vector<Command>& commands) {
    std::string text = usage_lines({"orven-dmx", "[OPTIONS]", "COMMAND", "[ARGUMENTS]"}) + "\n" +
                       paragraph(overview_description());
    // One pass per group: commands keep the order of the table within their group, whatever the
    // mix of the two kinds in it.
    for (const bool on_the_line : {true, false}) {
        std::string rows;
        for (const Command& c : commands) {
            if (c.on_the_line != on_the_line) continue;
            std::string label(c.syntax.name);
            for (const CliArgument& a : c.syntax.arguments) label += " " + argument_usage(a.name, a.required);
            rows += row(label, c.summary);
        }
        text += group(on_the_line ? LINE_COMMANDS_GROUP : OTHER_COMMANDS_GROUP, rows);
    }
    std::string globals;
    for (const CliOption& o : global_options()) globals += row(option_label(o), o.help);
    return text + group(GLOBAL_GROUP, globals) + "\n" + help_footer(nullptr);
}

// Usage, description, arguments, the command's own options, the global options that apply, then
// the footer (examples and exit statuses).
std::string command_page(const Command& c) {
    std::vector<std::string> usage{"orven-dmx", "[OPTIONS]", std::string(c.syntax.name)};
    for (const CliArgument& a : c.syntax.arguments) usage.push_back(argument_usage(a.name, a.required));
    // Label and value name go in as one part, brackets included, so usage_lines moves an option to
    // the next line whole.
    for (const CliOption& o : c.syntax.options) usage.push_back("[" + option_label(o) + "]");
    std::string text = usage_lines(usage) + "\n" + paragraph(c.description);

    std::string rows;
    for (const CliArgument& a : c.syntax.arguments) rows += row(a.name, a.help);
    text += group(ARGUMENTS_GROUP, rows);
    rows.clear();
    for (const CliOption& o : c.syntax.options) rows += row(option_label(o), o.help);
    text += group(OPTIONS_GROUP, rows);
    rows.clear();
    for (const CliOption& o : global_options()) {
        if (applies(o, c.uses)) rows += row(option_label(o), o.long_name == "help" ? "Show this help" : o.help);
    }
    return text + group(GLOBAL_GROUP, rows) + "\n" + help_footer(&c);
}

}  // namespace

// The view points into a string literal and so stays valid for the whole run.
std::string_view overview_description() {
    return "Configures ORVEN DMX LED tubes through the Config Cable. Every command is one DMX frame on the line, for "
           "one tube (-t ADDRESS) or for all tubes (the default). The tubes never answer: a command is done once its "
           "frames are on the line.";
}

// The narrow column just fits the longest status: two blanks, "130" and two more blanks make 7, so
// no status is pushed onto a line of its own. Statuses changed in errors.h have to be changed here
// by hand.
std::string exit_status_help() {
    constexpr std::size_t WIDTH = 7;
    return "Exit status:\n" + row("0", "Done: every frame is on the line, or the output is complete", WIDTH) +
           row("1",
               "The port, the line or the transfer failed; decode or monitor met a malformed frame; a question was "
               "answered no; or the output could not be written",
               WIDTH) +
           row("2", "Bad input: nothing was sent", WIDTH) + row("130", "Interrupted (Ctrl+C)", WIDTH);
}

// A null `command` stands for the overview. A command without examples gets no "Examples:"
// heading, just the exit statuses.
std::string help_footer(const Command* command) {
    if (!command) {
        return paragraph("orven-dmx help COMMAND (or orven-dmx COMMAND --help) shows a command's arguments, "
                         "options and examples; orven-dmx modes lists the LED modes.") +
               "\n" + exit_status_help();
    }
    std::string text;
    if (!command->examples.empty()) {
        text += "Examples:\n";
        for (const Example& e : command->examples) {
            // The examples are stored without the program's name. The text starts after two blanks
            // and continues at four, so a wrapped command line still reads as one, apart from its
            // meaning at six.
            text += "  " + wrap("orven-dmx " + std::string(e.command_line), 4, HELP_WIDTH, 2) + "\n";
            text += "      " + wrap(e.meaning, 6, HELP_WIDTH, 6) + "\n";
        }
        text += "\n";
    }
    return text + exit_status_help();
}

std::string help_page(const std::vector<Command>& commands, const Command* command) {
    return command ? command_page(*command) : overview(commands);
}

// Groups are described here by name; any other name gives an empty view, so a new group needs its
// own text here.
std::string_view group_description(std::string_view group) {
    if (group == "rig") {
        return "A rig is every tube on one line, listed in a rig file (CSV: one row per tube, its address, where it "
               "is now when it moves, its tube type, LED mode, colour, blackout and operating mode). rig plan shows "
               "the frames that bring the tubes there, in an order that never puts two tubes on one address; rig "
               "apply sends them (with --changed-only, only what the journal says the tubes were not told); rig "
               "address numbers tubes one at a time on the bench; rig show is what the journal says each address "
               "was told, and rig export writes what it knows of the tubes as a rig file, the hand-over patch sheet.";
    }
    return {};
}

// Commands are picked by comparing command_group with `group_name`. A name that matches none still
// gives a page with usage and footer, as group() then drops the "Commands" heading.
std::string group_page(const std::vector<Command>& commands, std::string_view group_name) {
    std::string text = usage_lines({"orven-dmx", "[OPTIONS]", std::string(group_name), "COMMAND", "[ARGUMENTS]"}) + "\n" +
                       paragraph(group_description(group_name));
    std::string rows;
    for (const Command& c : commands) {
        if (command_group(c) != group_name) continue;
        std::string label(c.syntax.name);
        for (const CliArgument& a : c.syntax.arguments) label += " " + argument_usage(a.name, a.required);
        rows += row(label, c.summary);
    }
    text += group("Commands", rows) + "\n";
    text += paragraph("orven-dmx help " + std::string(group_name) + " COMMAND (or orven-dmx " + std::string(group_name) +
                      " COMMAND --help) shows a command's arguments, options and examples.");
    return text + "\n" + exit_status_help();
}

// One unwrapped line, unlike the pages' usage, and without the command's own options.
std::string usage_of(const CommandSyntax& command) {
    std::string usage = "orven-dmx [OPTIONS] " + std::string(command.name);
    for (const CliArgument& a : command.arguments) usage += " " + argument_usage(a.name, a.required);
    return usage;
}

}  // namespace orven
