#include "cli/help.h"

#include <algorithm>

#include "cli/text.h"

namespace orven {

namespace {

constexpr std::size_t LABEL_WIDTH = 24;  // "  -t, --target TARGET   " and the like

// "  LABEL   help text", the help wrapped under itself; a label too long for its column puts the
// help on the next line.
std::string row(std::string_view label, std::string_view help, std::size_t label_width = LABEL_WIDTH) {
    std::string line = "  " + std::string(label);
    if (line.size() + 2 > label_width) {
        line += "\n";
        line.append(label_width, ' ');
    } else {
        line.append(label_width - line.size(), ' ');
    }
    return line + wrap(help, label_width, HELP_WIDTH, label_width) + "\n";
}

// Wraps a usage line between its parts, never inside one ("[--tw LEVEL,BALANCE]").
std::string usage_lines(const std::vector<std::string>& parts) {
    constexpr char KEEP = '\x1f';  // a blank the line may not break at
    std::string joined;
    for (std::string part : parts) {
        std::replace(part.begin(), part.end(), ' ', KEEP);
        joined += (joined.empty() ? "" : " ") + part;
    }
    std::string text = "Usage: " + wrap(joined, 7, HELP_WIDTH, 7);
    std::replace(text.begin(), text.end(), KEEP, ' ');
    return text + "\n";
}

std::string option_label(const CliOption& o) {
    std::string label = o.short_name ? std::string("-") + o.short_name + ", " : std::string();
    label += "--" + std::string(o.long_name);
    if (o.takes_value()) label += " " + std::string(o.value_name);
    return label;
}

std::string command_label(const Command& c) {
    std::string label(c.syntax.name);
    for (const CliArgument& a : c.syntax.arguments) {
        label += a.required ? " " + std::string(a.name) : " [" + std::string(a.name) + "]";
    }
    return label;
}

std::string paragraph(std::string_view text) { return wrap(text, 0, HELP_WIDTH) + "\n"; }

}  // namespace

std::string exit_status_help() {
    constexpr std::size_t WIDTH = 7;
    return "Exit status:\n" + row("0", "Done: every frame is on the line, or the output is complete", WIDTH) +
           row("1",
               "The port, the line or the transfer failed; decode met a malformed frame; a question was answered "
               "no; or the output could not be written",
               WIDTH) +
           row("2", "Bad input: nothing was sent", WIDTH) + row("130", "Interrupted (Ctrl+C)", WIDTH);
}

std::string overview_help(const std::vector<Command>& commands) {
    std::string text = usage_lines({"orven-dmx", "[OPTIONS]", "COMMAND", "[ARGUMENTS]"}) + "\n";
    text += paragraph(
        "Configures ORVEN DMX LED tubes through the Config Cable. Every command is one DMX frame on the line, for "
        "one tube (-t ADDRESS) or for all tubes (the default). The tubes never answer: a command is done once its "
        "frames are on the line.");
    for (bool on_the_line : {true, false}) {
        text += on_the_line ? "\nCommands that go on the line:\n" : "\nOther commands:\n";
        for (const Command& c : commands) {
            if (c.on_the_line == on_the_line) text += row(command_label(c), c.summary);
        }
    }
    text += "\nGlobal options (before or after the command):\n";
    for (const CliOption& o : global_options()) text += row(option_label(o), o.help);
    text += "\n" + paragraph("orven-dmx help COMMAND (or orven-dmx COMMAND --help) shows a command's arguments, "
                             "options and examples; orven-dmx modes lists the LED modes.");
    text += "\n" + exit_status_help();
    return text;
}

std::string command_help(const Command& c) {
    std::vector<std::string> usage{"orven-dmx", "[OPTIONS]", std::string(c.syntax.name)};
    for (const CliArgument& a : c.syntax.arguments) {
        usage.push_back(a.required ? std::string(a.name) : "[" + std::string(a.name) + "]");
    }
    for (const CliOption& o : c.syntax.options) usage.push_back("[" + option_label(o) + "]");
    std::string text = usage_lines(usage) + "\n" + paragraph(c.description);

    if (!c.syntax.arguments.empty()) {
        text += "\nArguments:\n";
        for (const CliArgument& a : c.syntax.arguments) text += row(a.name, a.help);
    }
    if (!c.syntax.options.empty()) {
        text += "\nOptions:\n";
        for (const CliOption& o : c.syntax.options) text += row(option_label(o), o.help);
    }
    text += "\nGlobal options (before or after the command):\n";
    for (const CliOption& o : global_options()) {
        const bool applies = (o.long_name == "port" && (c.uses & USES_PORT)) ||
                             (o.long_name == "target" && (c.uses & USES_TARGET)) ||
                             (o.long_name == "yes" && (c.uses & USES_YES));
        if (applies) text += row(option_label(o), o.help);
        if (o.long_name == "help") text += row(option_label(o), "Show this help");
    }
    if (!c.examples.empty()) {
        text += "\nExamples:\n";
        for (const Example& e : c.examples) {
            text += "  " + wrap("orven-dmx " + std::string(e.command_line), 4, HELP_WIDTH, 2) + "\n";
            text += "      " + wrap(e.meaning, 6, HELP_WIDTH, 6) + "\n";
        }
    }
    text += "\n" + exit_status_help();
    return text;
}

}  // namespace orven
