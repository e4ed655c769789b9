/*
 * Shapes text for the terminal as an error line, a shell word or wrapped lines, each returned as a
 * new string with no state shared.
 */
#include "cli/text.h"

#include <algorithm>

namespace orven {

std::string error_line(std::string_view message) {
    // Quoted arguments in the message are printable already: their backslashes stay as they are.
    return "orven-dmx: " + one_line(message, ERROR_LIMIT) + "\n";
}

std::string shell_word(std::string_view arg) {
    const auto plain = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("_@%+=:,./-").find(c) != std::string_view::npos;
    };
    // all_of holds for an empty argument, so it is tested apart and ends up as ''.
    if (!arg.empty() && std::all_of(arg.begin(), arg.end(), plain)) return std::string(arg);
    std::string word = "'";
    // Nothing can be escaped inside single quotes, so a quote closes them, follows escaped and
    // reopens them: it's becomes 'it'\''s'.
    for (char c : arg) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

std::string wrap(std::string_view text, std::size_t indent, std::size_t width, std::size_t first_column) {
    const auto columns = [](std::string_view word) {
        std::size_t n = 0;
        for (char c : word) {
            if ((static_cast<unsigned char>(c) & 0xC0u) != 0x80u) ++n;  // not a continuation byte
        }
        return n;
    };
    std::string out;
    std::size_t column = first_column;
    // True even when first_column is not 0: the first word gets neither a blank nor a break before
    // it.
    bool line_empty = true;
    while (!text.empty()) {
        const std::size_t space = text.find(' ');
        const std::string_view word = text.substr(0, space);
        text.remove_prefix(space == std::string_view::npos ? text.size() : space + 1);
        if (word.empty()) continue;
        const std::size_t w = columns(word);
        // The 1 is the joining blank: at column 6, a word of 4 needs 11, so width 10 breaks.
        if (!line_empty && column + 1 + w > width) {
            out += '\n';
            out.append(indent, ' ');
            column = indent;
            line_empty = true;
        }
        if (!line_empty) {
            out += ' ';
            ++column;
        }
        out += word;
        column += w;
        line_empty = false;
    }
    return out;
}

}  // namespace orven
