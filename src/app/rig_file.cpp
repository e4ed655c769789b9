/*
 * Reads a rig file into checked tubes and writes tubes back as the same kind of CSV. read_rig_file
 * loads the bytes and parse_rig does the rest: split_rows feeds libcsv, whose callbacks gather
 * rows in a Collector, then the header is mapped to columns and each data row goes through
 * RowReader and read_settings. Reading stops at the first failure, which names its place in the
 * file; unknown columns only give warnings. Writing builds the text and passes it through
 * parse_rig before save_rig_file hands it to the disk, so both directions follow one set of rules.
 */
#include "app/rig_file.h"

#include <csv.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <system_error>
#include <type_traits>

#include "app/values.h"
#include "base/csv.h"
#include "base/file_save.h"
#include "base/matching.h"
#include "base/text.h"
#include "base/words.h"

namespace orven {

namespace {

using rig_words::CLOSER_THAN_A;
using rig_words::CLOSER_THAN_AN;
using rig_words::LINE_COLUMN;
using rig_words::LINE_OF;
using rig_words::NOT_ONE_OF_TYPE;

// The columns a rig file may have, in the order the documentation lists them.
enum class Column { address, from, label, tube_type, led_mode, mode, blackout, rgb, white, tw };
// Must stay in the order of Column: column_name indexes this array with the enum's value, and
// parse_rig turns a position found here back into a Column.
constexpr std::array<std::string_view, 10> COLUMN_NAMES{"address", "from",     "label", "tube_type", "led_mode",
                                                        "mode",    "blackout", "rgb",   "white",     "tw"};
// A header row has at most this many columns; a data row at most as many as the header.
constexpr std::size_t MAX_COLUMNS = 64;

std::string_view column_name(Column c) { return COLUMN_NAMES[static_cast<std::size_t>(c)]; }

// "Tube Type", "tube-type" and "TUBE_TYPE" all name tube_type.
std::string normalised(std::string_view header) {
    // Trimmed before the replacement below; otherwise "address " would become "address_" and match
    // no column.
    std::string name = lower_ascii(trim_blanks(header));
    std::replace_if(name.begin(), name.end(), [](char c) { return c == ' ' || c == '-'; }, '_');
    return name;
}

// The rows as libcsv hands them over, each with the line it starts on.
struct Row {
    std::size_t line = 0;
    std::vector<std::string> fields;
};

// The state that split_rows and the two libcsv callbacks share, passed to them as the void
// pointer. The loop keeps the line numbers, the callbacks fill fields and rows. It refers to the
// prefix without copying it, so the string must outlive it.
struct Collector {
    explicit Collector(const std::string& shown) : prefix(shown) {}

    const std::string& prefix;  // "'rig.csv'"
    std::size_t line = 1;       // the line being fed
    std::size_t row_line = 0;   // the line the row being read starts on
    bool row_open = false;
    std::vector<std::string> fields;
    std::vector<Row> rows;
    std::optional<Failure<RigFileError>> failure;

    // Keeps the first failure only; a later one would often be just a result of it.
    void refuse(RigFileError kind, std::string words) {
        if (!failure) failure = fail(kind, std::move(words));
    }
    // Inside a row, the line where the row starts, even if a quoted field has run on to later
    // lines; between rows, the line being fed.
    std::string where() const { return fill(tr(LINE_OF), {prefix, std::to_string(row_open ? row_line : line)}); }
};

// libcsv calls this once for each finished field. The callback cannot stop the parser, so a
// refusal is stored in the Collector, later calls return at once, and split_rows ends after the
// current line.
void on_field(void* text, std::size_t length, void* data) {
    auto& c = *static_cast<Collector*>(data);
    if (c.failure) return;
    // Tested before the field is copied, so an oversized one is not stored a second time.
    if (length > MAX_FIELD_BYTES) {
        c.refuse(RigFileError::too_large,
                 fill(tr("{}, column {}: a field of more than {} bytes; no rig file has one"),
                      {c.where(), std::to_string(c.fields.size() + 1), std::to_string(MAX_FIELD_BYTES)}));
        return;
    }
    if (c.fields.size() >= MAX_COLUMNS) {
        c.refuse(RigFileError::malformed,
                 fill(tr("{}: more than {} fields in one row"), {c.where(), std::to_string(MAX_COLUMNS)}));
        return;
    }
    c.fields.emplace_back(static_cast<const char*>(text), length);
}

void on_row(int, void* data) {
    auto& c = *static_cast<Collector*>(data);
    if (c.failure) return;
    // Takes the fields over, then clears the moved-from vector so that the next row surely starts
    // with none. With row_open false, the next line that is not blank marks a new start.
    c.rows.push_back(Row{c.row_line, std::move(c.fields)});
    c.fields.clear();
    c.row_open = false;
    // The header and one row per tube; a longer file is refused as soon as it shows.
    if (c.rows.size() > MAX_TUBES + 1) {
        // The row is closed by now, so where() would give the line being fed. The stored line of
        // the row is used instead, which for a row over several lines is where it begins.
        c.refuse(RigFileError::too_large,
                 fill(tr("{}: more than {} tubes; a DMX line has 512 addresses"),
                      {fill(tr(LINE_OF), {c.prefix, std::to_string(c.rows.back().line)}), std::to_string(MAX_TUBES)}));
    }
}

// "," unless the header line has more ";" outside quotes (a spreadsheet's CSV where "," is the
// decimal mark).
unsigned char separator_of(std::string_view content) {
    // In address;"a,b";label the comma is inside quotes, so the count is two semicolons to none
    // and ';' is chosen. A tie, or a header of one column, gives ','.
    std::size_t commas = 0, semicolons = 0;
    bool quoted = false;
    for (char ch : content) {
        // A doubled quote inside a quoted name flips the flag twice and so changes nothing. The
        // line end is tested after this, so a line break inside quotes does not end the header.
        if (ch == '"') quoted = !quoted;
        if (quoted) continue;
        if (ch == '\n' || ch == '\r') break;
        if (ch == ',') ++commas;
        if (ch == ';') ++semicolons;
    }
    return semicolons > commas ? ';' : ',';
}

// libcsv reports no row for a line like this, so split_rows must not take it as the start of one;
// the row after it would get the wrong line.
bool blank_line(std::string_view line) {
    return std::all_of(line.begin(), line.end(), [](char ch) { return ch == '\r' || ch == '\n'; });
}

// The rows of `content`, or why it is no CSV file.
Result<std::vector<Row>, RigFileError> split_rows(std::string_view content, const std::string& prefix) {
    Collector c{prefix};
    csv_parser parser{};
    // CSV_STRICT makes csv_parse stop at a misplaced quote instead of accepting it, and
    // CSV_STRICT_FINI makes csv_fini fail when a quoted field is still open. The two malformed
    // messages below depend on these flags.
    if (csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI) != 0) {
        return fail(RigFileError::unreadable, fill(tr("{}: cannot start the CSV reader"), {prefix}));
    }
    // The parser itself is on the stack; csv_free releases just the buffers it holds, and this
    // owner sees to that on every return below.
    const std::unique_ptr<csv_parser, void (*)(csv_parser*)> owned(&parser, csv_free);
    csv_set_delim(&parser, separator_of(content));

    // One line at a time, so each row knows the line it starts on (a quoted field may run over
    // several lines).
    std::size_t at = 0;
    while (at < content.size() && !c.failure) {
        // The piece includes its '\n', which libcsv needs to end the row. For a last line without
        // one, find gives npos and min brings it back to the last byte: in "a\nb" the pieces end
        // at 2 and then at 3.
        const std::size_t end = std::min(content.find('\n', at), content.size() - 1) + 1;
        const std::string_view line = content.substr(at, end - at);
        if (!c.row_open && !blank_line(line)) {
            c.row_open = true;
            c.row_line = c.line;
        }
        const std::size_t parsed = csv_parse(&parser, line.data(), line.size(), on_field, on_row, &c);
        // Comes before the count of parsed bytes, so a refusal by a callback is reported in its
        // own words.
        if (c.failure) break;
        // libcsv stops at the byte it refuses, so a short count means broken quoting. The fields
        // finished so far, plus one, give the column at fault.
        if (parsed != line.size()) {
            const std::size_t field = c.fields.size() + 1;
            return fail(RigFileError::malformed,
                        fill(tr("{}: not CSV: a quote inside a field that does not start with one, or text after a "
                                "closing quote (a field holding quotes is quoted whole, its quotes doubled)"),
                             {fill(tr(LINE_COLUMN), {prefix, std::to_string(c.line), std::to_string(field)})}));
        }
        ++c.line;
        at = end;
    }
    // Also hands over a last row that has no line end. The callbacks can therefore still refuse
    // something here, which is why the failure is looked at once more afterwards.
    if (!c.failure && csv_fini(&parser, on_field, on_row, &c) != 0) {
        return fail(RigFileError::malformed,
                    fill(tr("{}: a quoted field is not closed before the end of the file"),
                         {fill(tr(LINE_OF), {prefix, std::to_string(c.row_line)})}));
    }
    if (c.failure) return *c.failure;
    return std::move(c.rows);
}

// A field's text checked: UTF-8 and no control characters.
std::optional<std::string> text_problem(std::string_view text) {
    if (!is_valid_utf8(text)) {
        return fill(tr("not UTF-8 text: {} (save the file as CSV UTF-8)"), {quote(text)});
    }
    if (has_control_character(text)) return fill(tr("a control character in {}"), {quote(text)});
    return std::nullopt;
}

// Looks up the cells of one data row by column and words the errors about them. It holds
// references to the prefix, the row and the column map, so it must not outlive them, and the views
// from cell() point into the row.
class RowReader {
public:
    RowReader(const std::string& prefix, const Row& row, const std::map<Column, std::size_t>& columns)
        : prefix_(prefix), row_(row), columns_(columns) {}

    // The cell of `column`, trimmed; empty when the column or the cell is missing.
    std::string_view cell(Column column) const {
        const auto it = columns_.find(column);
        // A row may be shorter than the header; its missing cells at the end count as empty.
        if (it == columns_.end() || it->second >= row_.fields.size()) return {};
        return trim_blanks(row_.fields[it->second]);
    }
    std::string where(Column column) const {
        // Uses the known name and not the header's spelling: a cell under "Tube Type" is reported
        // in column tube_type.
        return fill(tr(LINE_COLUMN), {prefix_, std::to_string(row_.line), column_name(column)});
    }
    Failure<RigFileError> bad(Column column, const std::string& words) const {
        return fail(RigFileError::bad_value, where(column) + ": " + words);
    }
    // The value of `column` read by `parse`, or nothing when the cell is empty.
    template <typename Parse, typename V = typename std::invoke_result_t<Parse, std::string_view>::value_type>
    Result<std::optional<V>, RigFileError> read(Column column, Parse parse) const {
        // Three outcomes: a failure for text the parser refuses, an empty optional for an empty
        // cell, or the value. Callers test the result first and the optional inside it second,
        // hence the double dereferences.
        const std::string_view text = cell(column);
        if (text.empty()) return std::optional<V>();
        auto value = parse(text);
        if (!value) return bad(column, value.words());
        return std::optional<V>(std::move(value).value());
    }

private:
    const std::string& prefix_;
    const Row& row_;
    const std::map<Column, std::size_t>& columns_;
};

// The settings and colours of one row, checked against each other.
Result<void, RigFileError> read_settings(const RowReader& r, TubeSettings& s) {
    auto tube_type = r.read(Column::tube_type, parse_tube_type);
    if (!tube_type) return tube_type.error();
    s.tube_type = *tube_type;
    auto led_mode = r.read(Column::led_mode, parse_led_mode);
    if (!led_mode) return led_mode.error();
    s.led_mode = *led_mode;
    auto mode = r.read(Column::mode, parse_operating_mode);
    if (!mode) return mode.error();
    s.mode = *mode;
    auto blackout = r.read(Column::blackout, parse_blackout);
    if (!blackout) return blackout.error();
    s.blackout = *blackout;
    auto rgb = r.read(Column::rgb, [](std::string_view t) { return parse_colour<3>("rgb", t, "R,G,B"); });
    if (!rgb) return rgb.error();
    auto white = r.read(Column::white, [](std::string_view t) { return parse_colour<1>("white", t, "LEVEL"); });
    if (!white) return white.error();
    auto tw = r.read(Column::tw, [](std::string_view t) { return parse_colour<2>("tw", t, "LEVEL,BALANCE"); });
    if (!tw) return tw.error();

    // A colour only with the static mode of its kind, and a static mode only with its colour.
    const struct {
        Column column;
        ColourKind kind;
        bool given;
    } colours[] = {{Column::rgb, ColourKind::rgb, rgb->has_value()},
                   {Column::white, ColourKind::white, white->has_value()},
                   {Column::tw, ColourKind::tw, tw->has_value()}};
    const ColourKind wanted = s.led_mode ? s.led_mode->colour : ColourKind::none;
    for (const auto& c : colours) {
        // Goes on only with a colour that is given and is not the kind the mode wants. The three
        // messages below then tell apart no mode at all, a mode without a colour, and a mode whose
        // colour belongs in another column.
        if (!c.given || c.kind == wanted) continue;
        if (!s.led_mode) return r.bad(c.column, fill(tr("a colour needs a static LED mode, and {} is empty"), {"led_mode"}));
        if (wanted == ColourKind::none) {
            return r.bad(c.column, fill(tr("a colour does not apply to LED mode {} (not a static mode)"),
                                        {quote(s.led_mode->name)}));
        }
        return r.bad(c.column, fill(tr("LED mode {} takes its colour in column {}"),
                                    {quote(s.led_mode->name), column_name(colours[static_cast<int>(wanted) - 1].column)}));
    }
    // Testing for none first keeps the index from becoming -1. For white the index is 1, the entry
    // of Column::white.
    if (wanted != ColourKind::none && !colours[static_cast<int>(wanted) - 1].given) {
        static constexpr std::string_view SHAPES[] = {"", "rgb (R,G,B)", "white (LEVEL)", "tw (LEVEL,BALANCE)"};
        return r.bad(Column::led_mode, fill(tr("LED mode {} needs its colour in column {}"),
                                            {quote(s.led_mode->name), SHAPES[static_cast<int>(wanted)]}));
    }
    if (*rgb) s.rgb = **rgb;
    // A white level is parsed as an array of one, so its first element is taken.
    if (*white) s.white = (**white)[0];
    if (*tw) s.tw = **tw;

    // The LED mode must be one the tube's type offers (the window lists them per type).
    if (s.tube_type && s.led_mode) {
        const auto offered = led_modes_for_tube(*s.tube_type);
        const bool listed = std::any_of(offered.begin(), offered.end(),
                                        [&](const LedMode& m) { return m.code == s.led_mode->code; });
        // A type with no list of modes is not held against the mode. Leaving either cell empty
        // skips the comparison as well.
        if (!offered.empty() && !listed) {
            return r.bad(Column::led_mode,
                         fill(tr(NOT_ONE_OF_TYPE), {quote(s.led_mode->name), *s.tube_type}));
        }
    }
    return {};
}

}  // namespace

// The order of the steps counts: size first, then splitting, then the text of the fields, then the
// header, then the tubes. Later steps rely on earlier ones, for instance on at least one row being
// there and on fields that can be quoted in a message.
RigFileResult parse_rig(std::string_view content, const std::string& name) {
    const std::string prefix = quote(name);
    if (content.size() > MAX_FILE_BYTES) {
        return fail(RigFileError::too_large, fill(tr("{}: larger than {} bytes; a rig file of 512 tubes is far smaller"),
                                                  {prefix, std::to_string(MAX_FILE_BYTES)}));
    }
    if (content.substr(0, 3) == "\xEF\xBB\xBF") content.remove_prefix(3);  // a byte-order mark
    auto split = split_rows(content, prefix);
    if (!split) return split.error();
    const std::vector<Row>& rows = *split;
    if (rows.empty()) {
        return fail(RigFileError::malformed, fill(tr("{}: empty; a rig file starts with a header row"), {prefix}));
    }

    RigFile file;
    file.name = name;
    // Every field is text a message may quote: UTF-8 without control characters.
    for (const Row& row : rows) {
        for (std::size_t i = 0; i < row.fields.size(); ++i) {
            // Covers the header and columns that will be ignored too, so a bad byte anywhere
            // refuses the file.
            if (const auto problem = text_problem(row.fields[i])) {
                return fail(RigFileError::malformed,
                            fill(tr(LINE_COLUMN), {prefix, std::to_string(row.line), std::to_string(i + 1)}) + ": " +
                                *problem);
            }
        }
    }

    // The header: each known column once; the others warned about.
    const Row& header = rows.front();
    // From each known column to its position in the header, counted from 0. Columns may come in
    // any order, and the data rows are read through this map.
    std::map<Column, std::size_t> columns;
    const std::vector<std::string_view> known(COLUMN_NAMES.begin(), COLUMN_NAMES.end());
    for (std::size_t i = 0; i < header.fields.size(); ++i) {
        const std::string spelled = normalised(header.fields[i]);
        const std::string where = fill(tr(LINE_COLUMN), {prefix, std::to_string(header.line), std::to_string(i + 1)});
        const auto it = std::find(COLUMN_NAMES.begin(), COLUMN_NAMES.end(), spelled);
        if (it == COLUMN_NAMES.end()) {
            // Looks for text below the header in this column. A nameless column is worth a warning
            // only if something in it is being ignored.
            const bool used = std::any_of(rows.begin() + 1, rows.end(), [&](const Row& r) {
                return i < r.fields.size() && !trim_blanks(r.fields[i]).empty();
            });
            if (spelled.empty() && !used) continue;  // the empty column a spreadsheet leaves at the end
            file.warnings.push_back(
                where + ": " +
                (spelled.empty() ? tr("a column without a name is ignored")
                                 : fill(tr("unknown column {}{} is ignored"),
                                        {quote(header.fields[i]), did_you_mean(spelled, known)})));
            continue;
        }
        // The distance from the start of the names is the enum's value, which holds as long as
        // both lists keep the same order.
        const auto column = static_cast<Column>(it - COLUMN_NAMES.begin());
        // Compares columns after normalising, so "Tube Type" and "tube_type" in one header are the
        // same column twice. Reading either would be a guess, so the file is refused; the message
        // gives the earlier position counted from 1.
        if (const auto seen = columns.find(column); seen != columns.end()) {
            return fail(RigFileError::malformed,
                        where + ": " +
                            fill(tr("column {1} twice (column {2} is {1} too)"), {*it, std::to_string(seen->second + 1)}));
        }
        columns[column] = i;
    }
    if (!columns.count(Column::address)) {
        return fail(RigFileError::malformed,
                    fill(tr("{}: no {} column; the header row names the columns, and {} is the one every rig file "
                            "needs"),
                         {fill(tr(LINE_OF), {prefix, std::to_string(header.line)}), "address", "address"}));
    }

    // Two maps because a tube has two addresses, the one it is to have and the one it has now.
    // Tubes that swap, 1 to 7 and 7 to 1, are allowed: neither map sees an address twice.
    std::map<int, std::size_t> ends_on, is_on;  // address -> index in file.tubes
    for (auto row = rows.begin() + 1; row != rows.end(); ++row) {
        // A row such as ",,," is passed over before any other check, so it is not blamed for a
        // missing address.
        if (std::all_of(row->fields.begin(), row->fields.end(),
                        [](const std::string& f) { return trim_blanks(f).empty(); })) {
            continue;  // an empty row
        }
        // Blank fields beyond the header's columns are harmless and let through; text there
        // belongs to no column and would be lost without a word.
        for (std::size_t i = header.fields.size(); i < row->fields.size(); ++i) {
            if (!trim_blanks(row->fields[i]).empty()) {
                return fail(RigFileError::malformed,
                            fill(tr("{}: more fields than the header's {} columns"),
                                 {fill(tr(LINE_COLUMN), {prefix, std::to_string(row->line), std::to_string(i + 1)}),
                                  std::to_string(header.fields.size())}));
            }
        }
        const RowReader r(prefix, *row, columns);
        RigTube tube;
        tube.line = row->line;
        tube.label = std::string(r.cell(Column::label));
        // read() takes an empty cell as no value and not as an error, so the required address is
        // tested here. That also makes the double dereference below valid.
        if (r.cell(Column::address).empty()) return r.bad(Column::address, tr("empty; every tube needs its address"));
        auto address = r.read(Column::address, parse_address);
        if (!address) return address.error();
        tube.address = **address;
        auto from = r.read(Column::from, parse_address);
        if (!from) return from.error();
        // Without a from cell the tube is taken to be at its final address already.
        tube.from = from->value_or(tube.address);
        if (const auto settings = read_settings(r, tube.settings); !settings) return settings.error();

        // The position this tube will have once it is added. Both maps store it so that a clash
        // can name the line of the earlier tube.
        const std::size_t index = file.tubes.size();
        if (const auto other = ends_on.find(tube.address); other != ends_on.end()) {
            return r.bad(Column::address,
                         fill(tr("address {} is the tube's of line {} too; two tubes on one address cannot be told "
                                 "apart"),
                              {std::to_string(tube.address), std::to_string(file.tubes[other->second].line)}));
        }
        if (const auto other = is_on.find(tube.from); other != is_on.end()) {
            // Blames the cell the number came from: from if it was filled in, otherwise the
            // address that stood in for it.
            return r.bad(columns.count(Column::from) && !r.cell(Column::from).empty() ? Column::from : Column::address,
                         fill(tr("the tube of line {} is at {} now too; two tubes on one address take every command "
                                 "together and no plan can part them (unplug one, give the other its address, plug "
                                 "it in again)"),
                              {std::to_string(file.tubes[other->second].line), std::to_string(tube.from)}));
        }
        // Entered only after both lookups, otherwise the tube would clash with itself.
        ends_on[tube.address] = index;
        is_on[tube.from] = index;
        file.tubes.push_back(std::move(tube));
    }
    // Reached by a file with just a header, or with nothing but empty rows after it.
    if (file.tubes.empty()) {
        return fail(RigFileError::malformed, fill(tr("{}: no tubes; after the header row, one row per tube"), {prefix}));
    }
    return file;
}

// Takes the path to open and a separate name to show; messages quote the name. Missing files and
// folders are sorted out before opening, so each gets its own words.
RigFileResult read_rig_file(const std::filesystem::path& path, const std::string& name) {
    const std::string shown = quote(name);
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status)) return fail(RigFileError::unreadable, fill(tr("rig file not found: {}"), {shown}));
    if (std::filesystem::is_directory(status)) {
        return fail(RigFileError::unreadable, fill(tr("{} is a folder, not a rig file"), {shown}));
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail(RigFileError::unreadable, fill(tr("cannot open rig file {}"), {shown}));
    // One byte more than a rig file may have tells a file that is too large, whatever it is (a
    // device that never ends too).
    std::string content(MAX_FILE_BYTES + 1, '\0');
    in.read(content.data(), static_cast<std::streamsize>(content.size()));
    // A file shorter than the buffer sets eofbit and failbit, which is the normal case here. Only
    // badbit tells of a real read error.
    if (in.bad()) return fail(RigFileError::unreadable, fill(tr("cannot read rig file {}"), {shown}));
    // Cuts the buffer down to the bytes read. If it was filled completely, the content is one byte
    // over the limit and parse_rig refuses it.
    content.resize(static_cast<std::size_t>(in.gcount()));
    return parse_rig(content, name);
}

// ---- Writing ---------------------------------------------------------------------------------

namespace {

template <std::size_t N>
std::string joined(const std::array<int, N>& values) {
    std::string text;
    for (std::size_t i = 0; i < N; ++i) text += (i ? "," : "") + std::to_string(values[i]);
    return text;
}

std::string address_text(int address) { return std::to_string(address); }

}  // namespace

// Builds the whole text in memory and gives either all of it or the first reason against it. Range
// and label are checked per tube first, so that those messages can name the tube by its place in
// the list.
Result<std::string, RigSaveError> rig_file_text(const std::vector<RigTube>& tubes, const std::string& name) {
    const auto bad = [](std::string words) { return fail(RigSaveError::bad_tube, std::move(words)); };
    if (tubes.empty()) return bad(tr("no tubes: a rig file holds one row per tube, at least one"));
    if (tubes.size() > MAX_TUBES) {
        return bad(fill(tr("{} tubes: a DMX line has {} addresses"), {std::to_string(tubes.size()), std::to_string(MAX_TUBES)}));
    }
    // The from column is written only if at least one tube moves; a rig that stays as it is gets
    // no column of blanks.
    const bool moves = std::any_of(tubes.begin(), tubes.end(), [](const RigTube& t) { return t.moves(); });
    std::vector<std::string> header{"address"};
    if (moves) header.emplace_back("from");
    // The cells of each row below are pushed in this order, after address and the optional from. A
    // column added here needs its cell at the same place there.
    for (std::string_view column : {"label", "tube_type", "led_mode", "rgb", "white", "tw", "blackout", "mode"}) {
        header.emplace_back(column);
    }
    std::string text = csv_row(header);
    for (std::size_t i = 0; i < tubes.size(); ++i) {
        const RigTube& t = tubes[i];
        const std::string tube = fill(tr("tube {} (address {})"), {std::to_string(i + 1), std::to_string(t.address)});
        const auto valid = [](int a) { return a >= 1 && a <= 512; };
        if (!valid(t.address) || !valid(t.from)) return bad(fill(tr("{}: an address outside 1..512"), {tube}));
        // The reader trims cells, so the blanks around a label would be lost on the way back
        // anyway; they are left out of the checks and of the file.
        const std::string_view label = trim_blanks(t.label);
        if (!is_valid_utf8(label)) return bad(fill(tr("{}: its label is not UTF-8 text"), {tube}));
        if (has_control_character(label)) {
            return bad(fill(tr("{}: its label {} holds a line break or another control character; a rig file's cell "
                               "is one line of text"),
                            {tube, quote(label)}));
        }
        if (label.size() > MAX_FIELD_BYTES) {
            return bad(fill(tr("{}: its label has more than {} bytes"), {tube, std::to_string(MAX_FIELD_BYTES)}));
        }
        const TubeSettings& s = t.settings;
        std::vector<std::string> row{address_text(t.address)};
        // With the column present, a tube that stays put still needs a cell, or the ones after it
        // would shift by one. The empty cell is read back as its address.
        if (moves) row.push_back(t.moves() ? address_text(t.from) : std::string());
        row.emplace_back(label);
        row.push_back(s.tube_type ? std::string(*s.tube_type) : std::string());
        row.push_back(s.led_mode ? std::string(s.led_mode->name) : std::string());
        row.push_back(s.rgb ? joined(*s.rgb) : std::string());
        row.push_back(s.white ? std::to_string(*s.white) : std::string());
        row.push_back(s.tw ? joined(*s.tw) : std::string());
        row.push_back(s.blackout ? std::string(*s.blackout) : std::string());
        row.push_back(s.mode ? std::string(*s.mode) : std::string());
        text += csv_row(row);
    }
    // What the reader refuses between rows and within one (two tubes on one address, a static
    // mode without its colour, a value the tool does not take) is refused before anything is
    // written, in the reader's words.
    if (const RigFileResult read = parse_rig(text, name); !read) return bad(read.words());
    return text;
}

RigSaveResult save_rig_file(const std::filesystem::path& path, const std::string& name,
                            const std::vector<RigTube>& tubes, bool replace) {
    // Comes before the disk is touched: tubes that are refused leave a file already at the path as
    // it was.
    const auto text = rig_file_text(tubes, name);
    if (!text) return text.error();
    const SaveResult saved = save_file(path, *text, replace);
    if (saved) return {};
    // An existing file has its own kind of error, so a caller can ask the user and try again with
    // replace set. Other causes end up as cannot_write with the system's words.
    if (saved.kind() == SaveError::exists) {
        return fail(RigSaveError::exists, fill(tr("{} exists; it is not replaced unless asked"), {quote(name)}));
    }
    return fail(RigSaveError::cannot_write, fill(tr("cannot write {}: {}"), {quote(name), saved.words()}));
}

// Gives one warning per close pair, under the line of the lower tube, with the upper tube's line
// in the words. These are warnings only; the tubes are not changed.
std::vector<std::string> overlap_warnings(const std::vector<RigTube>& tubes, const std::string& name) {
    // Pointers, so that sorting leaves the caller's order alone and copies no tubes. They are good
    // only while tubes is, which covers this call.
    std::vector<const RigTube*> by_address;
    for (const RigTube& t : tubes) by_address.push_back(&t);
    std::sort(by_address.begin(), by_address.end(),
              [](const RigTube* a, const RigTube* b) { return a->address < b->address; });
    std::vector<std::string> warnings;
    for (std::size_t i = 0; i + 1 < by_address.size(); ++i) {
        const RigTube& low = *by_address[i];
        const RigTube& high = *by_address[i + 1];
        // The lower tube's type sets the distance; without one, the first type of the table stands
        // in.
        const std::string_view type = low.settings.tube_type.value_or(TUBE_TYPES[0].name);
        const int step = address_step(type);
        // If the step were 4, tubes at 1 and 5 would be far enough apart, as 5 - 1 is 4, while
        // tubes at 1 and 4 would be reported.
        if (high.address - low.address >= step) continue;
        warnings.push_back(fill(tr(LINE_OF), {quote(name), std::to_string(low.line)}) + ": " +
                           fill(tr(type == TUBE_TYPES[0].name ? CLOSER_THAN_AN : CLOSER_THAN_A),
                                {std::to_string(low.address), std::to_string(high.address), std::to_string(high.line),
                                 std::to_string(step), type}));
    }
    return warnings;
}

}  // namespace orven
