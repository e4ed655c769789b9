#pragma once
// The command line, read by CLI11: one subcommand per entry of the command table, the global
// options on the program and on every subcommand (so they are accepted before and after the
// command), getopt's conventions ("-yt 5", "-t5", "--port=DEV", an option's value taken whatever
// it looks like, "--" ends the options).
//
//   orven-dmx [GLOBAL OPTIONS] COMMAND [ARGUMENTS, COMMAND OPTIONS, GLOBAL OPTIONS]
//
// Where CLI11 reads a line otherwise than getopt, it is read as getopt reads it: "--port=" is an
// empty value (CLI11 would take the next argument), "--yes=" and "--yes=true" give a flag a value,
// which is an error (CLI11 takes them for "--yes"), a word that begins with "-" is an option until
// "--" (CLI11 takes "-3" for a word), "--" before the command word holds for the rest of the line
// (CLI11 reads the command's options after it), and "++" is a word (CLI11 ends a subcommand
// there).
//
// What CLI11 rejects is worded here, never by CLI11: the error names the first problem met,
// quotes the offending argument with quote_arg, and suggests the nearest valid name for an
// unknown command or option.

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "cli/command.h"

namespace orven {

struct ParsedCommandLine {
    enum class Outcome {
        run,        // run `command` with `line`
        help,       // show the help of `command`, or the overview for nullptr
        version,    // show the program name and version
        bad_input,  // `error` says what is wrong (arguments quoted, ready for the error line)
    };
    Outcome outcome = Outcome::bad_input;
    const Command* command = nullptr;
    CommandLine line;
    std::string error;
};

class CompanionCommandLine {
public:
    // `commands` must outlive this object.
    explicit CompanionCommandLine(const std::vector<Command>& commands);
    ~CompanionCommandLine();
    CompanionCommandLine(const CompanionCommandLine&) = delete;
    CompanionCommandLine& operator=(const CompanionCommandLine&) = delete;

    // Reads `args` (the program name left out). Once per object.
    ParsedCommandLine parse(std::span<const std::string> args);

    // The help page of `command`, or the overview for nullptr.
    std::string help(const Command* command) const;

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace orven
