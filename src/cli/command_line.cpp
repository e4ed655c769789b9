#include "cli/command_line.h"

#include <algorithm>
#include <optional>
#include <utility>

#include <CLI/CLI.hpp>

#include "app/init.h"
#include "cli/commands.h"
#include "cli/help.h"
#include "cli/matching.h"
#include "cli/text.h"

namespace orven {

namespace {

using Classifier = CLI::detail::Classifier;

// CLI11's App with what it could not place in view: unknown options and stray words, each as
// CLI11 classed it, in the order met. The error lines are worded from them.
class CommandApp : public CLI::App {
public:
    CommandApp(std::string description, std::string name) : CLI::App(std::move(description), std::move(name)) {
        set_help_flag();  // added again after the global options, so that the pages list it after them
    }
    const missing_t& unplaced() const { return missing_; }
};

// The hidden argument that takes the words after a command's own arguments. Kept in the command
// (rather than handed back to the program, as CLI11 does with words it cannot place) so that
// "--" holds to the end of the line; any word in it is an error.
const std::string STRAY = "stray";

// The words CLI11 reads otherwise than getopt are given to it with a NUL byte after them (which
// no argument can hold), and every word read back has it taken off:
// - "--port=" is an empty value; CLI11 takes a value after "=" only when there is one, else the
//   next argument. "--port=\0" gives it one.
// - "--yes=true" and "--yes=" give a flag a value, which is an error; CLI11 takes them for "--yes".
//   Marked, the flag holds the value, and it is found.
// - "++" is a word; CLI11 ends a command's part of the line there.
constexpr char MARK = '\0';

bool needs_mark(const std::string& arg) { return arg == "++" || (arg.starts_with("--") && arg.find('=') != std::string::npos); }

std::string restored(const std::string& word) {
    return !word.empty() && word.back() == MARK ? word.substr(0, word.size() - 1) : word;
}

std::string option_names(const CliOption& o) {
    std::string names = o.short_name ? std::string("-") + o.short_name + "," : std::string();
    return names + "--" + std::string(o.long_name);
}

// An option as strings: the values module reads them, without regard to case. Every occurrence
// is kept (the last one counts).
CLI::Option* add_option(CLI::App& app, const CliOption& o, std::string_view group) {
    CLI::Option* option = o.takes_value() ? app.add_option(option_names(o))->type_name(std::string(o.value_name))
                                          : app.add_flag(option_names(o));
    return option->description(std::string(o.help))
        ->group(std::string(group))
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

// The global options, in the table's order. Every one is accepted everywhere; a command's page
// lists those that apply to it (`uses`), and --help.
void add_global_options(CommandApp& app, bool program, unsigned uses) {
    for (const CliOption& o : global_options()) {
        if (o.long_name == "help") {
            app.set_help_flag(option_names(o), program ? std::string(o.help) : std::string("Show this help"))
                ->group(std::string(GLOBAL_GROUP));
        } else if (o.long_name == "version") {
            app.set_version_flag(option_names(o), "orven-dmx " + std::string(APP_VERSION), std::string(o.help))
                ->group(program ? std::string(GLOBAL_GROUP) : std::string());
        } else {
            const bool applies = program || (o.long_name == "port" && (uses & USES_PORT)) ||
                                 (o.long_name == "target" && (uses & USES_TARGET)) ||
                                 (o.long_name == "yes" && (uses & USES_YES));
            add_option(app, o, applies ? GLOBAL_GROUP : std::string_view());
        }
    }
}

bool is_flag(const CLI::Option* o) { return o->get_items_expected_max() == 0; }

// getopt takes every word that begins with "-" (but "-" itself) for an option until "--"; CLI11
// takes "-3", "---x" and "-!" for plain words.
bool looks_like_option(std::string_view word) { return word.size() > 1 && word[0] == '-'; }

// A word CLI11 could not place.
struct Unplaced {
    std::string token;
    bool option;  // an unknown option; else a word
};

// The words `app` could not place, from the `from`th on.
std::vector<Unplaced> unplaced_of(const CommandApp& app, std::size_t from, std::size_t to) {
    std::vector<Unplaced> found;
    bool options_done = false;
    const auto& all = app.unplaced();
    for (std::size_t i = 0; i < std::min(to, all.size()); ++i) {
        const auto& [kind, token] = all[i];
        if (kind == Classifier::POSITIONAL_MARK) {
            options_done = true;
            continue;
        }
        const bool option = kind != Classifier::NONE || (!options_done && looks_like_option(token));
        if (i >= from) found.push_back({restored(token), option});
    }
    return found;
}

bool options_ended(const CommandApp& app) {
    const auto& all = app.unplaced();
    return std::any_of(all.begin(), all.end(), [](const auto& u) { return u.first == Classifier::POSITIONAL_MARK; });
}

std::vector<std::string> long_names(const CLI::App& app) {
    std::vector<std::string> names;
    for (const CLI::Option* o : app.get_options()) {
        for (const std::string& l : o->get_lnames()) names.push_back("--" + l);
    }
    return names;
}

// "unknown option '--rbg'; did you mean '--rgb'?", from the options known where it was met.
std::string unknown_option(std::string_view token, const CLI::App& where) {
    if (!token.starts_with("--")) return "unknown option " + quote_arg(token.substr(0, 2));
    const std::string typed(token.substr(0, token.find('=')));
    const std::vector<std::string> names = long_names(where);
    return "unknown option " + quote_arg(typed) +
           did_you_mean(typed, std::vector<std::string_view>(names.begin(), names.end()));
}

std::string unexpected_argument(std::string_view token, const Command& command) {
    return "unexpected argument " + quote_arg(token) + " (usage: " + usage_of(command.syntax) + ")";
}

}  // namespace

struct CompanionCommandLine::Parts {
    struct Sub {
        const Command* command;
        CommandApp* app;
        const CLI::Option* stray;
    };

    CommandApp program{std::string(overview_description()), "orven-dmx"};
    std::vector<Sub> subs;

    // What the last reading of the line left.
    std::size_t token_count = 0;
    const Sub* named = nullptr;               // the command CLI11 met
    std::size_t command_at = 0;               // where its word stands
    std::size_t unplaced_before_command = 0;  // how many words the program could not place before it
    bool value_missing = false;               // the line ended where an option's value was due
    std::optional<std::string> other_error;
    // Has CLI11 read `args` and notes what it left.
    void read(const std::vector<std::string>& args);
    // Reads the line as getopt does (see command_line.h); `args` becomes the line as CLI11 read it
    // last, marked.
    void read_as_getopt(std::vector<std::string>& args);

    // The program's, then the command's once it was met.
    std::vector<const CommandApp*> apps() const {
        std::vector<const CommandApp*> all{&program};
        if (named) all.push_back(named->app);
        return all;
    }
    // An option of the program or of any command by its name ("--port"), or nullptr.
    const CLI::Option* any_option(const std::string& name) const;
    // Where `word`, as CLI11 could not place it, stands in `args` from `from` on: the argument
    // itself, or the rest of a bundle of short options ("-x" of "-yx"). CLI11 reads the line from
    // left to right, so the first match is it, but for a value that happens to read the same.
    std::size_t position(const std::vector<std::string>& args, const std::string& word, std::size_t from) const;
    // Whether the flag `flag` (a long name) was given plainly ("--help", "-h"), not with a value.
    bool given_plainly(const std::string& flag) const;
    // The first problem of the line, worded for the error line; nothing when it is sound.
    std::optional<std::string> first_problem(const std::vector<std::string>& args) const;
    CommandLine line() const;
};

CompanionCommandLine::CompanionCommandLine(const std::vector<Command>& commands)
    : parts_(std::make_unique<Parts>()) {
    Parts& p = *parts_;
    const auto formatter = make_help_formatter(commands);
    p.program.formatter(formatter);
    p.program.footer(help_footer(nullptr));
    add_global_options(p.program, true, 0);
    p.program.require_subcommand(0, 1);

    p.subs.reserve(commands.size());
    for (const Command& c : commands) {
        auto app = std::make_shared<CommandApp>(std::string(c.description), std::string(c.syntax.name));
        add_global_options(*app, false, c.uses);
        for (const CliOption& o : c.syntax.options) add_option(*app, o, OPTIONS_GROUP);
        for (const CliArgument& a : c.syntax.arguments) {
            app->add_option(std::string(a.name))
                ->description(std::string(a.help))
                ->required(a.required)
                ->group(std::string(ARGUMENTS_GROUP))
                ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
        }
        // Always wanting more, so that CLI11 keeps a "--" in the command rather than hand the
        // rest of the line back to the program.
        constexpr int WANTS_MORE = CLI::detail::expected_max_vector_size;
        const CLI::Option* stray = app->add_option(STRAY)
                                       ->expected(WANTS_MORE, WANTS_MORE)
                                       ->allow_extra_args()
                                       ->group(std::string())
                                       ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
        app->group(std::string(c.on_the_line ? LINE_COMMANDS_GROUP : OTHER_COMMANDS_GROUP));
        app->footer(help_footer(&c));
        app->formatter(formatter);
        const std::size_t index = p.subs.size();
        app->preparse_callback([&p, index](std::size_t remaining) {
            // The first command met is the command: CLI11 goes on to a second one named after
            // "--" (an error then: a word too many).
            if (p.named) return;
            p.named = &p.subs[index];
            p.command_at = p.token_count - remaining - 1;
            p.unplaced_before_command = p.program.unplaced().size();
        });
        p.subs.push_back({&c, app.get(), stray});
        p.program.add_subcommand(std::move(app));
    }
}

CompanionCommandLine::~CompanionCommandLine() = default;

const CLI::Option* CompanionCommandLine::Parts::any_option(const std::string& name) const {
    if (const CLI::Option* o = program.get_option_no_throw(name)) return o;
    for (const Sub& s : subs) {
        if (const CLI::Option* o = s.app->get_option_no_throw(name)) return o;
    }
    return nullptr;
}

// However CLI11 stops, what it had read by then says what to do: the error lines are worded from
// that, never from CLI11's own message.
void CompanionCommandLine::Parts::read(const std::vector<std::string>& args) {
    token_count = args.size();
    named = nullptr;
    command_at = 0;
    unplaced_before_command = 0;
    value_missing = false;
    other_error.reset();
    std::vector<std::string> reversed(args.rbegin(), args.rend());  // as CLI11 takes them
    try {
        program.parse(reversed);
    } catch (const CLI::CallForHelp&) {
    } catch (const CLI::CallForVersion&) {
    } catch (const CLI::ArgumentMismatch&) {
        value_missing = true;  // an option met the end of the line before its value
    } catch (const CLI::RequiredError&) {
    } catch (const CLI::ExtrasError&) {
    } catch (const CLI::ParseError& e) {
        other_error = "cannot read the command line: " + printable(e.what(), QUOTE_LIMIT);
    }
}

std::size_t CompanionCommandLine::Parts::position(const std::vector<std::string>& args, const std::string& word,
                                              std::size_t from) const {
    for (std::size_t i = from; i < args.size(); ++i) {
        const std::string a = restored(args[i]);
        if (a == word) return i;
        if (word.size() > 1 && word[0] == '-' && word[1] != '-' && a.size() > word.size() && a[0] == '-' &&
            a[1] != '-' && a.ends_with(std::string_view(word).substr(1))) {
            return i;
        }
    }
    return from;
}

bool CompanionCommandLine::Parts::given_plainly(const std::string& flag) const {
    const auto all = apps();
    return std::any_of(all.begin(), all.end(), [&](const CommandApp* app) {
        const CLI::Option* o = app->get_option_no_throw("--" + flag);
        return o && std::count(o->results().begin(), o->results().end(), "true") > 0;
    });
}

// The problem met first, left to right: an unknown option, a word that is no command, a flag
// given a value, a word CLI11 took for an argument that getopt takes for an option, an option
// left without its value at the end of the line. Then the command's arguments (one
// missing, one too many), then no command at all.
std::optional<std::string> CompanionCommandLine::Parts::first_problem(const std::vector<std::string>& args) const {
    std::optional<std::pair<std::size_t, std::string>> first;
    const auto met = [&](std::size_t at, std::string message) {
        if (!first || at < first->first) first.emplace(at, std::move(message));
    };
    const std::size_t before = named ? unplaced_before_command : program.unplaced().size();
    const std::size_t after = named ? command_at + 1 : args.size();

    if (const auto ahead = unplaced_of(program, 0, before); !ahead.empty()) {
        const Unplaced& u = ahead.front();
        met(position(args, u.token, 0), u.option ? unknown_option(u.token, program) : unknown_command_error(u.token));
    }
    // A flag given a value holds it (marked) in place of "true".
    for (const CommandApp* app : apps()) {
        for (const CLI::Option* o : app->get_options([](const CLI::Option* o) { return o->nonpositional(); })) {
            if (!is_flag(o)) continue;
            const std::string name = "--" + o->get_lnames().front();
            const auto& values = o->results();
            const auto value = std::find_if(values.begin(), values.end(), [](const std::string& v) { return v != "true"; });
            if (value != values.end()) met(position(args, name + "=" + restored(*value), 0), "option " + name + " takes no value");
        }
    }
    if (named) {
        const CommandApp& app = *named->app;
        const Command& command = *named->command;
        const auto word_problem = [&](const Unplaced& u) {
            met(position(args, u.token, after),
                u.option ? unknown_option(u.token, app) : unexpected_argument(u.token, command));
        };
        if (const auto words = unplaced_of(app, 0, app.unplaced().size()); !words.empty()) word_problem(words.front());
        // Back in the program's part, had the command's part ended early.
        if (const auto back = unplaced_of(program, before, program.unplaced().size()); !back.empty()) {
            word_problem(back.front());
        }
        // Words CLI11 took for the command's arguments but getopt for options: those before "--".
        const std::size_t options_end = options_ended(app) ? position(args, "--", after) : args.size();
        for (const CLI::Option* o : app.get_options([](const CLI::Option* o) { return o->get_positional(); })) {
            const auto& words = o->results();
            const auto word = std::find_if(words.begin(), words.end(), [](const std::string& w) { return looks_like_option(w); });
            if (word == words.end()) continue;
            const std::string shown = restored(*word);
            if (const std::size_t at = position(args, shown, after); at < options_end) met(at, unknown_option(shown, app));
        }
    }
    if (value_missing && !args.empty()) {
        // The line ended where a value was due: the last argument is the option ("--target", or
        // "-t" at the end of "-yt").
        const std::string last = restored(args.back());
        const std::string shown = last.starts_with("--") ? last : std::string("-") + last.back();
        const CLI::App& where = named ? static_cast<const CLI::App&>(*named->app) : program;
        const CLI::Option* o = looks_like_option(last) ? where.get_option_no_throw(shown) : nullptr;
        met(args.size() - 1, o && !is_flag(o) ? "option " + shown + " needs a value: " + o->get_type_name()
                                              : "an option needs a value: " + quote_arg(last));
    }
    if (first) return first->second;
    if (!named) return "no command given (orven-dmx --help lists the commands)";

    const Command& command = *named->command;
    for (const CliArgument& a : command.syntax.arguments) {
        const CLI::Option* o = named->app->get_option_no_throw(std::string(a.name));
        if (a.required && o && o->count() == 0) {
            return std::string(command.syntax.name) + " needs " + std::string(a.name) + " (usage: " +
                   usage_of(command.syntax) + ")";
        }
    }
    if (named->stray->count() > 0) return unexpected_argument(restored(named->stray->results().front()), command);
    return std::nullopt;
}

CommandLine CompanionCommandLine::Parts::line() const {
    CommandLine line;
    line.command = &named->command->syntax;
    for (const CliArgument& a : named->command->syntax.arguments) {
        const CLI::Option* o = named->app->get_option_no_throw(std::string(a.name));
        if (o && o->count() > 0) line.arguments.push_back(restored(o->results().front()));
    }
    for (const CommandApp* app : apps()) {
        for (const CLI::Option* o : app->get_options([](const CLI::Option* o) { return o->nonpositional(); })) {
            if (o == app->get_help_ptr() || o == app->get_version_ptr()) continue;
            for (const std::string& r : o->results()) {
                line.options.emplace_back(o->get_lnames().front(), is_flag(o) ? std::string() : restored(r));
            }
        }
    }
    return line;
}

void CompanionCommandLine::Parts::read_as_getopt(std::vector<std::string>& args) {
    for (std::string& arg : args) {
        if (needs_mark(arg)) arg += MARK;
    }
    read(args);
    // "--" before the command word ends the options for the rest of the line, as getopt reads it;
    // CLI11 reads the command's options after it all the same, but holds to a "--" after the
    // command word. So the line is read again with the "--" there.
    if (named && command_at > 0 && args[command_at - 1] == "--" && unplaced_before_command > 0 &&
        program.unplaced()[unplaced_before_command - 1].first == Classifier::POSITIONAL_MARK) {
        std::swap(args[command_at - 1], args[command_at]);
        read(args);
    }
}

ParsedCommandLine CompanionCommandLine::parse(std::span<const std::string> given) {
    Parts& p = *parts_;
    std::vector<std::string> args(given.begin(), given.end());
    p.read_as_getopt(args);

    const std::size_t before = p.named ? p.unplaced_before_command : p.program.unplaced().size();
    const std::vector<Unplaced> ahead = unplaced_of(p.program, 0, before);
    // The help and the version win over a problem, but for an unknown command, whose help there is
    // none of.
    const bool command_unknown =
        std::any_of(ahead.begin(), ahead.end(), [](const Unplaced& u) { return !u.option; });
    ParsedCommandLine parsed;
    parsed.command = p.named ? p.named->command : nullptr;
    if (!command_unknown && p.given_plainly("help")) {
        parsed.outcome = ParsedCommandLine::Outcome::help;
    } else if (!command_unknown && p.given_plainly("version")) {
        parsed.outcome = ParsedCommandLine::Outcome::version;
    } else if (auto problem = p.first_problem(args)) {
        parsed.error = std::move(*problem);
    } else if (p.other_error) {
        parsed.error = std::move(*p.other_error);
    } else {
        parsed.outcome = ParsedCommandLine::Outcome::run;
        parsed.line = p.line();
    }
    return parsed;
}

std::string CompanionCommandLine::help(const Command* command) const {
    const CLI::App* app = &parts_->program;
    for (const Parts::Sub& s : parts_->subs) {
        if (s.command == command) app = s.app;
    }
    return app->get_formatter()->make_help(app, app->get_name(), CLI::AppFormatMode::Normal);
}

}  // namespace orven
