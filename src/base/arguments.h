#pragma once
// A program's arguments read as getopt_long reads them, over a table of options. Both programs
// read their command lines with it: the companion (with its commands) and the window.
//
//   -y -t 5     options, each its own word
//   -yt5, -yt 5 short options bundled; a letter that takes a value takes the rest of the word,
//               or else the next argument
//   --target 5, --target=5
//               a long option's value in the next argument or after "=" ("--port=" gives an
//               empty value); an option that takes a value takes the next argument whatever it
//               looks like ("-p --yes" names the port "--yes")
//   --          ends the options: every argument after it is a word, "-5" too
//   -           a word (standard input, by custom), as is anything not beginning with "-"
//
// A word that begins with "-" is an option until "--", a negative number too. Long options are
// never abbreviated ("--tar" is unknown, and told the nearest name). A flag given a value
// ("--yes=1", "--yes=") is an error, as is an option the line ends before its value.
//
// The reader hands out one option or word at a time, so a caller can widen the table as it goes:
// the companion adds a command's own options once the command word has been read.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace orven {

// An option of a command line: "--port DEVICE", "-p DEVICE", "--yes".
struct CliOption {
    std::string_view long_name;   // without the dashes, e.g. "port"
    char short_name = 0;          // e.g. 'p'; 0 for none
    std::string_view value_name;  // e.g. "DEVICE"; empty for a flag
    std::string_view help;

    bool takes_value() const { return !value_name.empty(); }
};

// One thing the line says: an option (with its value; empty for a flag) or a word.
struct CliArgumentRead {
    const CliOption* option = nullptr;  // nullptr for a word
    std::string value;                  // the option's value, or the word
};

// What is wrong with one argument. The words quote the argument (base quote) and suggest the
// nearest known option for an unknown long one: "unknown option '--tagret'; did you mean
// '--target'?", "option --yes takes no value", "option -t needs a value: TARGET".
enum class CliArgumentError {
    unknown_option,
    value_not_allowed,  // a flag given "=value"
    value_missing,      // the line ended where the option's value was due
};
using CliArgumentResult = Result<CliArgumentRead, CliArgumentError>;

class CliArgumentReader {
public:
    // `args` without the program's name. Both must outlive the reader.
    CliArgumentReader(std::span<const std::string> args, std::span<const CliOption> options);

    // The options known from now on, besides those known so far (a command's own, once its word
    // has been read).
    void add_options(std::span<const CliOption> options);

    // True when every argument has been read.
    bool done() const;
    // The next option or word; a failure names a faulty argument, and reading goes on after it.
    // Only when !done().
    CliArgumentResult next();

private:
    const CliOption* find_long(std::string_view name) const;
    const CliOption* find_short(char letter) const;
    std::string unknown_long(std::string_view name) const;
    CliArgumentResult next_item();
    CliArgumentResult next_short();
    // The option's value: the next argument, whatever it looks like.
    CliArgumentResult value_of(const CliOption* option, const std::string& spelled);
    // A "--" at `at_` ends the options.
    void settle();

    std::span<const std::string> args_;
    std::vector<std::span<const CliOption>> tables_;
    std::size_t at_ = 0;         // the argument read next
    std::size_t in_bundle_ = 0;  // within a bundle of short options: the letter read next (0: none)
    bool options_ended_ = false;
};

}  // namespace orven
