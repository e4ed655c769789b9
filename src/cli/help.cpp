#include "cli/help.h"

#include <algorithm>

#include <CLI/App.hpp>
#include <CLI/Formatter.hpp>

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

std::string paragraph(std::string_view text) { return wrap(text, 0, HELP_WIDTH) + "\n"; }

std::string argument_usage(std::string_view name, bool required) {
    return required ? std::string(name) : "[" + std::string(name) + "]";
}

// The arguments a page shows (the hidden catch-all for stray words is in no group).
std::vector<const CLI::Option*> shown_arguments(const CLI::App* app) {
    return app->get_options(
        [](const CLI::Option* o) { return o->get_positional() && o->get_group() == ARGUMENTS_GROUP; });
}

// Lays the pages out as the companion shows them: usage, description, arguments, the command's
// own options, the global options that apply, then the footer (examples and exit statuses).
class HelpFormatter : public CLI::Formatter {
public:
    explicit HelpFormatter(const std::vector<Command>& commands) : commands_(commands) {}

    std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override {
        std::string text = make_usage(app, name) + "\n" + make_description(app);
        text += make_positionals(app);
        text += make_subcommands(app, mode);
        for (std::string_view group : {OPTIONS_GROUP, GLOBAL_GROUP}) {
            const auto options = app->get_options(
                [&](const CLI::Option* o) { return o->nonpositional() && o->get_group() == group; });
            if (!options.empty()) text += make_group(std::string(group), false, options);
        }
        return text + "\n" + make_footer(app);
    }

    // "Usage: orven-dmx [OPTIONS] NAME ARGUMENTS [COMMAND OPTIONS]"; the overview's names the
    // command.
    std::string make_usage(const CLI::App* app, std::string) const override {
        if (app->get_parent() == nullptr) return usage_lines({app->get_name(), "[OPTIONS]", "COMMAND", "[ARGUMENTS]"});
        std::vector<std::string> parts{app->get_parent()->get_name(), "[OPTIONS]", app->get_name()};
        for (const CLI::Option* a : shown_arguments(app)) parts.push_back(make_option_usage(a));
        for (const CLI::Option* o : app->get_options([](const CLI::Option* o) {
                 return o->nonpositional() && o->get_group() == OPTIONS_GROUP;
             })) {
            parts.push_back("[" + make_option_name(o, false) + "]");
        }
        return usage_lines(parts);
    }

    std::string make_description(const CLI::App* app) const override { return paragraph(app->get_description()); }

    std::string make_positionals(const CLI::App* app) const override {
        const auto arguments = shown_arguments(app);
        return arguments.empty() ? std::string() : make_group(std::string(ARGUMENTS_GROUP), true, arguments);
    }

    std::string make_group(std::string group, bool is_positional, std::vector<const CLI::Option*> opts) const override {
        std::string text = "\n" + group + ":\n";
        for (const CLI::Option* o : opts) text += make_option(o, is_positional);
        return text;
    }

    std::string make_option(const CLI::Option* opt, bool is_positional) const override {
        return row(make_option_name(opt, is_positional), opt->get_description());
    }

    // "-p, --port DEVICE", "--all", "NEW".
    std::string make_option_name(const CLI::Option* opt, bool is_positional) const override {
        if (is_positional) return opt->get_name(true);
        std::string label;
        for (const std::string& s : opt->get_snames()) label += "-" + s + ", ";
        for (const std::string& l : opt->get_lnames()) label += "--" + l + ", ";
        label.resize(label.size() - 2);
        const std::string value = opt->get_type_name();
        return value.empty() ? label : label + " " + value;
    }

    std::string make_option_usage(const CLI::Option* opt) const override {
        return argument_usage(opt->get_name(true), opt->get_required());
    }

    // The commands by group, in the order the table gives them.
    std::string make_subcommands(const CLI::App* app, CLI::AppFormatMode) const override {
        std::string text;
        for (std::string_view group : {LINE_COMMANDS_GROUP, OTHER_COMMANDS_GROUP}) {
            const auto commands = app->get_subcommands([&](const CLI::App* s) { return s->get_group() == group; });
            if (commands.empty()) continue;
            text += "\n" + std::string(group) + ":\n";
            for (const CLI::App* c : commands) text += make_subcommand(c);
        }
        return text;
    }

    std::string make_subcommand(const CLI::App* sub) const override {
        std::string label = sub->get_name();
        for (const CLI::Option* a : shown_arguments(sub)) label += " " + make_option_usage(a);
        const auto it = std::find_if(commands_.begin(), commands_.end(),
                                     [&](const Command& c) { return c.syntax.name == sub->get_name(); });
        return row(label, it == commands_.end() ? std::string_view(sub->get_description()) : it->summary);
    }

    std::string make_footer(const CLI::App* app) const override { return app->get_footer(); }

private:
    const std::vector<Command>& commands_;
};

}  // namespace

std::string_view overview_description() {
    return "Configures ORVEN DMX LED tubes through the Config Cable. Every command is one DMX frame on the line, for "
           "one tube (-t ADDRESS) or for all tubes (the default). The tubes never answer: a command is done once its "
           "frames are on the line.";
}

std::string exit_status_help() {
    constexpr std::size_t WIDTH = 7;
    return "Exit status:\n" + row("0", "Done: every frame is on the line, or the output is complete", WIDTH) +
           row("1",
               "The port, the line or the transfer failed; decode met a malformed frame; a question was answered "
               "no; or the output could not be written",
               WIDTH) +
           row("2", "Bad input: nothing was sent", WIDTH) + row("130", "Interrupted (Ctrl+C)", WIDTH);
}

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
            text += "  " + wrap("orven-dmx " + std::string(e.command_line), 4, HELP_WIDTH, 2) + "\n";
            text += "      " + wrap(e.meaning, 6, HELP_WIDTH, 6) + "\n";
        }
        text += "\n";
    }
    return text + exit_status_help();
}

std::shared_ptr<CLI::FormatterBase> make_help_formatter(const std::vector<Command>& commands) {
    return std::make_shared<HelpFormatter>(commands);
}

std::string usage_of(const CommandSyntax& command) {
    std::string usage = "orven-dmx [OPTIONS] " + std::string(command.name);
    for (const CliArgument& a : command.arguments) usage += " " + argument_usage(a.name, a.required);
    return usage;
}

}  // namespace orven
