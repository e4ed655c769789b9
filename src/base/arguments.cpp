/*
 * Reads a command line one option or word at a time. next hands over to next_item, which tells
 * words, long options and bundles apart; next_short walks a bundle's letters, and value_of takes
 * the following argument. All of them share the position at_ and in_bundle_, which moves on before
 * a failure is returned, so reading can continue.
 */
#include "base/arguments.h"

#include "base/matching.h"
#include "base/text.h"

namespace orven {

CliArgumentReader::CliArgumentReader(std::span<const std::string> args, std::span<const CliOption> options)
    : args_(args), tables_{options} {
    // Consumes a leading "--" at once, so that done() already holds for a line with nothing else
    // on it.
    settle();
}

// Tables are searched in the order added, so an earlier one wins when a name occurs twice.
void CliArgumentReader::add_options(std::span<const CliOption> options) { tables_.push_back(options); }

bool CliArgumentReader::done() const { return at_ >= args_.size(); }

const CliOption* CliArgumentReader::find_long(std::string_view name) const {
    for (const auto& table : tables_) {
        for (const CliOption& o : table) {
            if (o.long_name == name) return &o;
        }
    }
    return nullptr;
}

const CliOption* CliArgumentReader::find_short(char letter) const {
    for (const auto& table : tables_) {
        for (const CliOption& o : table) {
            if (o.short_name != 0 && o.short_name == letter) return &o;
        }
    }
    return nullptr;
}

std::string CliArgumentReader::unknown_long(std::string_view name) const {
    std::vector<std::string> names;
    for (const auto& table : tables_) {
        for (const CliOption& o : table) names.push_back("--" + std::string(o.long_name));
    }
    const std::string typed = "--" + std::string(name);
    return "unknown option " + quote(typed) +
           did_you_mean(typed, std::vector<std::string_view>(names.begin(), names.end()));
}

void CliArgumentReader::settle() {
    // Only the first "--" is dropped; once options have ended, another one is an ordinary word.
    if (!options_ended_ && at_ < args_.size() && args_[at_] == "--") {
        options_ended_ = true;
        ++at_;
    }
}

CliArgumentResult CliArgumentReader::next() {
    CliArgumentResult read = next_item();
    // A "--" after a whole option or word ends the options; one where a value was due is the
    // value.
    if (in_bundle_ == 0) settle();
    return read;
}

CliArgumentResult CliArgumentReader::next_item() {
    if (in_bundle_ > 0) return next_short();
    const std::string& arg = args_[at_];
    if (options_ended_ || arg.size() < 2 || arg[0] != '-') return CliArgumentRead{nullptr, args_[at_++]};
    if (arg[1] != '-') {
        // Skips the dash; at_ stays on this word until its last letter is read.
        in_bundle_ = 1;
        return next_short();
    }

    ++at_;
    const std::string_view body = std::string_view(arg).substr(2);
    const std::size_t equals = body.find('=');
    // Splits at the first "=", so "--port=a=b" has the value "a=b"; without one, substr takes the
    // whole body.
    const std::string_view name = body.substr(0, equals);
    const CliOption* option = find_long(name);
    if (!option) return fail(CliArgumentError::unknown_option, unknown_long(name));
    const std::string spelled = "--" + std::string(option->long_name);
    if (!option->takes_value()) {
        if (equals != std::string_view::npos) {
            return fail(CliArgumentError::value_not_allowed, "option " + spelled + " takes no value");
        }
        return CliArgumentRead{option, {}};
    }
    if (equals != std::string_view::npos) return CliArgumentRead{option, std::string(body.substr(equals + 1))};
    return value_of(option, spelled);
}

CliArgumentResult CliArgumentReader::value_of(const CliOption* option, const std::string& spelled) {
    // The next argument, whatever it looks like ("--" too).
    if (at_ >= args_.size()) {
        return fail(CliArgumentError::value_missing,
                    "option " + spelled + " needs a value: " + std::string(option->value_name));
    }
    return CliArgumentRead{option, args_[at_++]};
}

CliArgumentResult CliArgumentReader::next_short() {
    const std::string& arg = args_[at_];
    const char letter = arg[in_bundle_];
    const std::size_t rest = in_bundle_ + 1;
    const bool last = rest >= arg.size();
    // The position moves on before the lookup, so an unknown letter is reported once and the next
    // letter still gets read. In "-yt5", y leaves in_bundle_ at 2; t then finds rest at 3 and
    // takes "5".
    in_bundle_ = last ? 0 : rest;
    if (last) ++at_;

    const std::string spelled{'-', letter};
    const CliOption* option = find_short(letter);
    if (!option) return fail(CliArgumentError::unknown_option, "unknown option " + quote(spelled));
    if (!option->takes_value()) return CliArgumentRead{option, {}};
    if (!last) {
        // The rest of the word is the value: "-t5".
        in_bundle_ = 0;
        ++at_;
        return CliArgumentRead{option, arg.substr(rest)};
    }
    // at_ has already passed this word, so value_of sees the argument after it.
    return value_of(option, spelled);
}

}  // namespace orven
