#pragma once
// CSV as spreadsheets read it (RFC 4180): cells separated by commas, rows ended by CRLF, a cell
// quoted when it holds a comma, a quote, a line break or a leading or trailing blank, its quotes
// doubled. A cell that starts with =, +, -, @, a tab or a carriage return is quoted as well, so
// that a spreadsheet told to keep quoted cells as text does not take it for a formula
// ("=cmd|' /C calc'!A0").

#include <string>
#include <string_view>
#include <vector>

namespace orven {

// One cell, quoted when it must be.
std::string csv_cell(std::string_view text);
// The cells of one row, with its CRLF.
std::string csv_row(const std::vector<std::string>& cells);

}  // namespace orven
