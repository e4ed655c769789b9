#include "base/csv.h"

namespace orven {

std::string csv_cell(std::string_view text) {
    // What a spreadsheet may take for the start of a formula (a tab or a carriage return before one
    // too).
    const bool formula = !text.empty() && (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@' ||
                                           text[0] == '\t' || text[0] == '\r');
    const bool blank_edge = !text.empty() && (text.front() == ' ' || text.back() == ' ');
    const bool special = text.find_first_of(",\"\r\n") != std::string_view::npos;
    if (!formula && !blank_edge && !special) return std::string(text);
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

std::string csv_row(const std::vector<std::string>& cells) {
    std::string row;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i) row += ',';
        row += csv_cell(cells[i]);
    }
    row += "\r\n";
    return row;
}

}  // namespace orven
