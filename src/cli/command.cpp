#include "cli/command.h"

#include <algorithm>
#include <istream>
#include <ostream>

#include "cli/errors.h"
#include "cli/text.h"
#include "cli/values.h"

namespace orven {

const std::vector<CliOption>& global_options() {
    static const std::vector<CliOption> options{
        {"port", 'p', "DEVICE", "Serial port of the Config Cable (default: the first Config Cable found)"},
        {"target", 't', "TARGET", "Tube address 1..512, or all (default: all, every tube on the line)"},
        {"yes", 'y', "", "Do not ask before a command that changes every tube (needed when not on a terminal)"},
        {"help", 'h', "", "Show this help, or a command's when given after it"},
        {"version", 'V', "", "Print the program name and version"},
    };
    return options;
}

bool CommandLine::has(std::string_view long_name) const {
    return std::any_of(options.begin(), options.end(), [&](const auto& o) { return o.first == long_name; });
}

std::optional<std::string> CommandLine::value(std::string_view long_name) const {
    for (auto it = options.rbegin(); it != options.rend(); ++it) {
        if (it->first == long_name) return it->second;
    }
    return std::nullopt;
}

std::optional<std::string> Context::argument(std::size_t i) const {
    if (i >= line.arguments.size()) return std::nullopt;
    return line.arguments[i];
}

std::optional<std::string> Context::port() const {
    auto port = line.value("port");
    if (port && port->empty()) {
        throw BadInput("empty port name: name the Config Cable's port with -p DEVICE, or leave -p out to use the "
                       "first Config Cable found");
    }
    return port;
}

int Context::target() const { return parse_target(line.value("target").value_or("all")); }

void Context::flush_output() const {
    out.flush();
    if (out) return;
    const std::string why = env.out_error ? env.out_error() : std::string();
    throw RunFailure("cannot write to standard output" + (why.empty() ? std::string() : ": " + why));
}

void Context::confirm(std::string_view command, std::string_view question) const {
    if (line.has("yes")) return;
    if (!env.in_is_terminal) {
        throw BadInput(std::string(command) +
                       " on all tubes asks first, and standard input is not a terminal: pass --yes (-y) to run it "
                       "without the question; nothing was sent");
    }
    err << question << " Continue? [y/N] " << std::flush;
    std::string answer;
    if (!std::getline(in, answer)) err << '\n';
    std::string word = lower_ascii(answer);
    const auto first = word.find_first_not_of(" \t\r");
    word = first == std::string::npos ? std::string() : word.substr(first, word.find_last_not_of(" \t\r") - first + 1);
    if (word != "y" && word != "yes") throw RunFailure("cancelled: nothing was sent");
}

}  // namespace orven
