/*
 * Turns the text cells of a rig being edited into typed tube values, and tubes back into cells.
 * read_row does the work for a single row and carries on after a problem, so a row can collect
 * several. check_rig_rows runs it over the rows that are not blank, then compares rows with one
 * another for shared and overlapping addresses. tubes_of reads the rows again and gives tubes only
 * when both kinds of check find no error. rows_of goes the other way and leaves unset settings as
 * empty cells.
 */
#include "app/rig_edit.h"

#include <algorithm>
#include <array>
#include <map>

#include "app/values.h"
#include "base/text.h"
#include "base/words.h"

namespace orven {

namespace {

bool blank(const RigRow& r) { return r.blank(); }

}  // namespace

// The file line is left out of the test on purpose of the loop below: a row from a file whose
// cells have all been cleared counts as blank although its line is still set.
bool RigRow::blank() const {
    const RigRow& r = *this;
    for (const std::string* cell : {&r.label, &r.from, &r.address, &r.tube_type, &r.led_mode, &r.colour, &r.blackout,
                                    &r.mode}) {
        if (!trim_blanks(*cell).empty()) return false;
    }
    return true;
}

namespace {

// One row read: its values, or its problems.
struct ReadRow {
    // Both stay empty when their cell was refused. When the from cell is blank, from takes over
    // the address, so a tube that stays put has the two equal.
    std::optional<int> address, from;
    TubeSettings settings;
};

// Moves the parsed value out, or files the parser's words as an error against the column and gives
// nothing. The caller can assign the result straight to an optional field: a refused cell then
// looks unset, and only the entry in problems tells it from an empty one.
template <typename T>
std::optional<T> take(ValueResult<T> value, RigColumn column, const std::string& where,
                      std::vector<RigProblem>& problems) {
    if (value) return std::move(value).value();
    problems.push_back({RigProblem::Severity::error, column, where + ": " + value.words()});
    return std::nullopt;
}

// Judges one row by itself and appends to problems without stopping at the first. The values
// returned are complete only when nothing was added; clashes with other rows are left to
// check_rig_rows.
ReadRow read_row(const RigRow& r, const std::string& where, std::vector<RigProblem>& problems) {
    ReadRow out;
    const auto error = [&](RigColumn column, std::string words) {
        problems.push_back({RigProblem::Severity::error, column, where + ": " + std::move(words)});
    };
    const std::string_view label = trim_blanks(r.label);
    if (!is_valid_utf8(label) || has_control_character(label)) {
        error(RigColumn::label, tr("a label is text on one line, without control characters"));
    } else if (label.size() > MAX_FIELD_BYTES) {
        error(RigColumn::label, fill(tr("a label of more than {} bytes"), {std::to_string(MAX_FIELD_BYTES)}));
    }
    const std::string_view address = trim_blanks(r.address);
    if (address.empty()) {
        error(RigColumn::address, tr("no address; every tube needs the address it is to have (1..512)"));
    } else {
        out.address = take(parse_address(address), RigColumn::address, where, problems);
    }
    if (const std::string_view from = trim_blanks(r.from); !from.empty()) {
        out.from = take(parse_address(from), RigColumn::from, where, problems);
    } else {
        // A copy of the optional, not of a number: if the address was refused, from is empty too,
        // and the row takes no part in the search for shared addresses.
        out.from = out.address;
    }
    TubeSettings& s = out.settings;
    // Here and in the cells below, an empty cell is no problem; it leaves the setting unset.
    if (const auto v = trim_blanks(r.tube_type); !v.empty()) {
        s.tube_type = take(parse_tube_type(v), RigColumn::tube_type, where, problems);
    }
    if (const auto v = trim_blanks(r.led_mode); !v.empty()) {
        s.led_mode = take(parse_led_mode(v), RigColumn::led_mode, where, problems);
    }
    if (const auto v = trim_blanks(r.blackout); !v.empty()) {
        s.blackout = take(parse_blackout(v), RigColumn::blackout, where, problems);
    }
    if (const auto v = trim_blanks(r.mode); !v.empty()) {
        s.mode = take(parse_operating_mode(v), RigColumn::mode, where, problems);
    }
    const std::string_view colour = trim_blanks(r.colour);
    // The LED mode cell has text that was refused. Which colour it calls for is then unknown, so
    // the colour cell is not judged, and the one typing mistake does not bring a second,
    // misleading problem.
    const bool mode_unread = !trim_blanks(r.led_mode).empty() && !s.led_mode;
    const ColourKind wanted = s.led_mode ? s.led_mode->colour : ColourKind::none;
    if (!colour.empty() && !mode_unread) {
        switch (wanted) {
            case ColourKind::rgb:
                if (auto c = take(parse_colour<3>("colour", colour, "R,G,B"), RigColumn::colour, where, problems)) {
                    s.rgb = *c;
                }
                break;
            case ColourKind::white:
                if (auto c = take(parse_colour<1>("colour", colour, "LEVEL"), RigColumn::colour, where, problems)) {
                    // The parser gives an array even for a single level, hence the [0].
                    s.white = (*c)[0];
                }
                break;
            case ColourKind::tw:
                if (auto c = take(parse_colour<2>("colour", colour, "LEVEL,BALANCE"), RigColumn::colour, where,
                                  problems)) {
                    s.tw = *c;
                }
                break;
            case ColourKind::none:
                // This case is reached in two ways, a mode that takes no colour and an empty LED
                // mode cell, and the words differ so that the user knows which cell to change.
                error(RigColumn::colour, s.led_mode ? fill(tr("a colour does not apply to LED mode {} (not a static mode)"),
                                                           {quote(s.led_mode->name)})
                                                    : tr("a colour needs a static LED mode, and the LED mode is empty"));
                break;
        }
    } else if (colour.empty() && wanted != ColourKind::none) {
        // A kind other than none can only come from a mode that was read, so led_mode is set here.
        // The substr drops the two dashes in front of the option text, which belong to a command
        // line and not to a table cell.
        error(RigColumn::colour, fill(tr("LED mode {} needs its colour: {}"),
                                      {quote(s.led_mode->name), colour_option(wanted).substr(std::string_view("--").size())}));
    }
    if (s.tube_type && s.led_mode) {
        const auto offered = led_modes_for_tube(*s.tube_type);
        const bool listed = std::any_of(offered.begin(), offered.end(),
                                        [&](const LedMode& m) { return m.code == s.led_mode->code; });
        // An empty list of offered modes means there is nothing to compare with, so the mode is
        // let through. Modes are matched by code, not by name.
        if (!offered.empty() && !listed) {
            error(RigColumn::led_mode, fill(tr(rig_words::NOT_ONE_OF_TYPE), {quote(s.led_mode->name), *s.tube_type}));
        }
    }
    return out;
}

std::string joined(const int* values, std::size_t n) {
    std::string text;
    // The comma goes before every value but the first, so 255, 128 and 0 give "255,128,0" with
    // none left at the end.
    for (std::size_t i = 0; i < n; ++i) text += (i ? "," : "") + std::to_string(values[i]);
    return text;
}

}  // namespace

std::string row_name(const RigRow& row, std::size_t index) {
    // The index counts from 0 and the words from 1: the row at index 6 with no file line is "row
    // 7".
    return row.line > 0 ? fill(tr("line {}"), {std::to_string(row.line)}) : fill(tr("row {}"), {std::to_string(index + 1)});
}

// The first colour set wins, in the order rgb, white, tw. read_row sets at most one of them, as it
// follows the row's LED mode.
std::string colour_cell(const TubeSettings& s) {
    if (s.rgb) return joined(s.rgb->data(), 3);
    if (s.white) return std::to_string(*s.white);
    if (s.tw) return joined(s.tw->data(), 2);
    return {};
}

RigCheck check_rig_rows(const std::vector<RigRow>& rows) {
    RigCheck check;
    // Sized up front so that rows[i] of the result belongs to rows[i] of the input, blank rows
    // included.
    check.rows.resize(rows.size());
    std::vector<std::optional<ReadRow>> read(rows.size());
    std::map<int, std::vector<std::size_t>> ends_on, is_on;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (blank(rows[i])) continue;
        read[i] = read_row(rows[i], row_name(rows[i], i), check.rows[i]);
        // Keyed by address, each with the indices of its rows. A row with a refused cell still
        // joins the map for the cell that could be read, so a clash shows even while another cell
        // is wrong.
        if (read[i]->address) ends_on[*read[i]->address].push_back(i);
        if (read[i]->from) is_on[*read[i]->from].push_back(i);
    }
    // Two tubes to one address, or on one address now: every row of the pair is told.
    const auto shared = [&](const std::map<int, std::vector<std::size_t>>& on, RigColumn column) {
        for (const auto& [address, indices] : on) {
            if (indices.size() < 2) continue;
            for (std::size_t i : indices) {
                std::string others;
                for (std::size_t j : indices) {
                    if (j != i) others += (others.empty() ? "" : ", ") + row_name(rows[j], j);
                }
                check.rows[i].push_back({RigProblem::Severity::error, column,
                                         row_name(rows[i], i) + ": " +
                                             fill(tr("ends on address {} as {}; two tubes on one address cannot be told "
                                                     "apart"),
                                                  {std::to_string(address), others})});
            }
        }
    };
    shared(ends_on, RigColumn::address);
    for (const auto& [address, indices] : is_on) {
        // A tube at its address (no from) that another tube is at now is told once, as the
        // address clash above when both end there too.
        if (indices.size() < 2) continue;
        for (std::size_t i : indices) {
            const bool given_from = !trim_blanks(rows[i].from).empty();
            const auto clash = ends_on.find(address);
            // Two rows with address 9 and no from are in both maps, and the ends_on clash has told
            // them already. With address 9 and no from in one row, and address 12 from 9 in the
            // other, ends_on[9] holds one row, so both are told here: the first at its address
            // cell, the second at its from cell.
            if (!given_from && clash != ends_on.end() && clash->second.size() > 1) continue;
            std::string others;
            for (std::size_t j : indices) {
                if (j != i) others += (others.empty() ? "" : ", ") + row_name(rows[j], j);
            }
            const bool given = !trim_blanks(rows[i].from).empty();
            check.rows[i].push_back({RigProblem::Severity::error, given ? RigColumn::from : RigColumn::address,
                                     row_name(rows[i], i) + ": " +
                                         fill(tr("is at {} now, as {}; two tubes on one address take every command "
                                                 "together and no plan can part them (unplug one)"),
                                              {std::to_string(address), others})});
        }
    }
    // Channels that may overlap: each tube and the next one up.
    std::vector<std::size_t> by_address;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (read[i] && read[i]->address) by_address.push_back(i);
    }
    // Once sorted, comparing neighbours is enough to find the next tube up. The stable sort keeps
    // rows with equal addresses in table order.
    std::stable_sort(by_address.begin(), by_address.end(),
                     [&](std::size_t a, std::size_t b) { return *read[a]->address < *read[b]->address; });
    for (std::size_t k = 0; k + 1 < by_address.size(); ++k) {
        const std::size_t low = by_address[k], high = by_address[k + 1];
        const int a = *read[low]->address, b = *read[high]->address;
        if (a == b) continue;  // an error already
        // A tube without a type is measured as the first type of the table.
        const std::string_view type = read[low]->settings.tube_type.value_or(TUBE_TYPES[0].name);
        const int step = address_step(type);
        // The lower tube's step decides. If it were 4, tubes at 1 and 5 would pass (5 - 1 = 4),
        // and tubes at 1 and 4 would be warned about.
        if (b - a >= step) continue;
        // TRANSLATORS: two addresses, each with its line or row, then the addresses one tube takes
        // and its tube type ("an" before RGBW, "a" before TW).
        const std::string words = fill(type == TUBE_TYPES[0].name
                                           ? tr("the tubes at {} ({}) and {} ({}) are closer than the {} addresses of "
                                                "an {}: their channels may overlap")
                                           : tr("the tubes at {} ({}) and {} ({}) are closer than the {} addresses of "
                                                "a {}: their channels may overlap"),
                                       {std::to_string(a), row_name(rows[low], low), std::to_string(b),
                                        row_name(rows[high], high), std::to_string(step), type});
        // Both rows of the pair get the warning, so a tube too close to its neighbours on both
        // sides has two.
        check.rows[low].push_back({RigProblem::Severity::warning, RigColumn::address,
                                   row_name(rows[low], low) + ": " + words});
        check.rows[high].push_back({RigProblem::Severity::warning, RigColumn::address,
                                    row_name(rows[high], high) + ": " + words});
    }
    for (const auto& problems : check.rows) {
        // Counts entries, not clashes: two rows sharing one address add two errors.
        for (const RigProblem& p : problems) (p.severity == RigProblem::Severity::error ? check.errors : check.warnings)++;
    }
    return check;
}

std::vector<RigRow> rows_of(const std::vector<RigTube>& tubes) {
    std::vector<RigRow> rows;
    for (const RigTube& t : tubes) {
        RigRow r;
        r.line = t.line;
        r.label = t.label;
        r.address = std::to_string(t.address);
        // The from cell is filled only for a tube that moves; read_row turns the blank cell back
        // into the address.
        if (t.moves()) r.from = std::to_string(t.from);
        const TubeSettings& s = t.settings;
        if (s.tube_type) r.tube_type = std::string(*s.tube_type);
        if (s.led_mode) r.led_mode = std::string(s.led_mode->name);
        r.colour = colour_cell(s);
        if (s.blackout) r.blackout = std::string(*s.blackout);
        if (s.mode) r.mode = std::string(*s.mode);
        rows.push_back(std::move(r));
    }
    return rows;
}

std::optional<std::vector<RigTube>> tubes_of(const std::vector<RigRow>& rows) {
    std::vector<RigTube> tubes;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (blank(rows[i])) continue;
        std::vector<RigProblem> problems;
        const ReadRow read = read_row(rows[i], row_name(rows[i], i), problems);
        // One bad row drops the whole result, so a caller cannot go on with part of a rig. Testing
        // the optionals also guards the dereferences below.
        if (!problems.empty() || !read.address || !read.from) return std::nullopt;
        RigTube t;
        t.line = rows[i].line;
        t.label = std::string(trim_blanks(rows[i].label));
        t.address = *read.address;
        t.from = *read.from;
        t.settings = read.settings;
        tubes.push_back(std::move(t));
    }
    // read_row sees one row at a time, so addresses shared between rows come to light only here.
    // Warnings do not stop the conversion, and rows that are all blank give an empty list, not
    // nothing.
    if (!check_rig_rows(rows).ok()) return std::nullopt;
    return tubes;
}

}  // namespace orven
