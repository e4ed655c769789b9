#pragma once
// A rig being edited: the rows of a rig file as text cells, as a table shows and a user types
// them, checked as they are typed. The window's rig table keeps one; the checks are the rig file
// reader's (app/rig_file.h), row by row, so that every row gets its own problems instead of the
// first one in the file:
//
//   errors    a cell the reader would refuse (an address outside 1..512, a name no table has, a
//             colour that is not R,G,B...), two tubes that end on one address or are on one
//             address now, a static LED mode without its colour, a colour for a mode that is not
//             static, an LED mode the tube type does not have;
//   warnings  two tubes closer than the lower one's address step (their channels may overlap).
//
// A rig with no errors becomes the RigTubes the planner and the writer take. One colour cell
// holds the colour of whichever static mode the row has: "R,G,B" for the RGB kinds, "LEVEL" for
// W (Static), "LEVEL,BALANCE" for TW (Static).
//
// Rows that came from a file keep the file's line, and their problems name it ("line 4"); rows
// added since are named by their place in the table ("row 7").

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "app/rig_file.h"

namespace orven {

// The cells of one row, as typed (blanks around are not part of the value).
struct RigRow {
    std::size_t line = 0;  // the file's line; 0 for a row added in the editor
    std::string label, from, address, tube_type, led_mode, colour, blackout, mode;

    // Every cell blank: no tube.
    bool blank() const;
    bool operator==(const RigRow&) const = default;
};

// The columns of a row that a problem may be about.
enum class RigColumn { label, from, address, tube_type, led_mode, colour, blackout, mode };

struct RigProblem {
    enum class Severity { error, warning };
    Severity severity = Severity::error;
    RigColumn column = RigColumn::address;
    std::string words;  // "line 4: address 9 is the tube's of line 2 too; ..."
};

// Each row's problems, in the order of the rows.
struct RigCheck {
    std::vector<std::vector<RigProblem>> rows;
    std::size_t errors = 0;
    std::size_t warnings = 0;

    bool ok() const { return errors == 0; }
};

// The checks above for every row. An empty row (every cell blank) has no problems and is no tube.
RigCheck check_rig_rows(const std::vector<RigRow>& rows);

// The rows of a rig file read from disk, each with its line, every value as the tool names it.
std::vector<RigRow> rows_of(const std::vector<RigTube>& tubes);
// The tubes of rows that check_rig_rows found without errors, in the rows' order (empty rows left
// out); the line of each is the row's file line, or (for a row added since) 0. Nothing when a row
// has an error.
std::optional<std::vector<RigTube>> tubes_of(const std::vector<RigRow>& rows);

// The colour cell for a tube's settings ("255,128,0", "200", "128,64"; empty for none).
std::string colour_cell(const TubeSettings& settings);

// "line 4" for a row from a file, "row 7" (its place, from 1) for one added since.
std::string row_name(const RigRow& row, std::size_t index);

}  // namespace orven
