/*
 * Keeps a table of tubes, checks it, plans the frames that set the tubes up and has the host send
 * them. rows_ is the data and the grid its picture: edits come in through on_cell_changed(), and
 * changed() then drops a plan that no longer fits. make_plan() fills plan_, plan_tubes_ and
 * plan_rows_, which belong together and are read until the apply has ended. apply() hands the
 * frames to the host, whose callbacks lead to sequence_sent() and sequence_ended(). told_ and
 * known_ are read from the journal once and then follow the line through line_report().
 */
#include "gui/rig_window.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/print.h>

#include "app/firmware_file.h"
#include "app/line_words.h"
#include "app/values.h"
#include "base/numbers.h"
#include "base/text.h"
#include "base/words.h"
#include "gui/add_tubes_dialog.h"
#include "gui/messages.h"
#include "gui/patch_sheet.h"
#include "gui/rig_window_texts.h"
#include "protocol/frame_decoder.h"
#include "protocol/modes.h"

namespace orven {

namespace {

// The length is passed along, so the view need not end in a zero.
wxString utf8(std::string_view text) { return wxString::FromUTF8(text.data(), text.size()); }
std::string to_utf8(const wxString& text) { return text.utf8_string(); }

// A count in words: `form` (tr_n's choice for `n`) with the number in it.
std::string counted(const std::string& form, std::size_t n) { return fill(form, {std::to_string(n)}); }

// "about 21 s", "about 2:05", "under 1 s".
std::string about(std::chrono::milliseconds time) {
    // Rounded to the nearest second: 1499 ms counts as 1 and 1500 ms as 2. 59,500 ms rounds to 60
    // and so takes the minutes form, as 1 and "00".
    const long long seconds = (time.count() + 500) / 1000;
    if (time.count() < 500) return tr(rig_texts::UNDER_A_SECOND);
    if (seconds < 60) return fill(tr(rig_texts::ABOUT_SECONDS), {std::to_string(seconds)});
    char two[8];
    std::snprintf(two, sizeof two, "%02lld", seconds % 60);
    return fill(tr(rig_texts::ABOUT_MINUTES), {std::to_string(seconds / 60), two});
}

// The cell of `column` in a row.
std::string* cell_of(RigRow& r, int column) {
    // Null for the columns the window writes itself, which on_cell_changed() relies on to ignore
    // them. The loops over the columns below COL_TOLD use the result unchecked, so each of those
    // columns needs a case here.
    switch (column) {
        case dlg_rig::COL_LABEL: return &r.label;
        case dlg_rig::COL_FROM: return &r.from;
        case dlg_rig::COL_ADDRESS: return &r.address;
        case dlg_rig::COL_TUBE_TYPE: return &r.tube_type;
        case dlg_rig::COL_LED_MODE: return &r.led_mode;
        case dlg_rig::COL_COLOUR: return &r.colour;
        case dlg_rig::COL_BLACKOUT: return &r.blackout;
        case dlg_rig::COL_MODE: return &r.mode;
        default: return nullptr;
    }
}

// Turns the column a problem names into the grid's own, so show_problems() can colour the right
// cell. The return after the switch covers a value that matches no case.
int grid_column(RigColumn column) {
    switch (column) {
        case RigColumn::label: return dlg_rig::COL_LABEL;
        case RigColumn::from: return dlg_rig::COL_FROM;
        case RigColumn::address: return dlg_rig::COL_ADDRESS;
        case RigColumn::tube_type: return dlg_rig::COL_TUBE_TYPE;
        case RigColumn::led_mode: return dlg_rig::COL_LED_MODE;
        case RigColumn::colour: return dlg_rig::COL_COLOUR;
        case RigColumn::blackout: return dlg_rig::COL_BLACKOUT;
        case RigColumn::mode: return dlg_rig::COL_MODE;
    }
    return dlg_rig::COL_ADDRESS;
}

// The choices a cell offers: what the main window offers, after an empty entry for "not set".
wxArrayString choices(std::initializer_list<std::span<const std::string_view>> lists) {
    wxArrayString all;
    all.Add(wxString());
    for (const auto& list : lists) {
        for (std::string_view name : list) all.Add(utf8(name));
    }
    return all;
}

// Gives views, not copies, so whatever holds the names must outlive the result.
template <typename Table>
std::vector<std::string_view> names_of(const Table& table) {
    std::vector<std::string_view> names;
    for (const auto& entry : table) names.push_back(entry.name);
    return names;
}

// The tube types the main window's list offers.
const std::vector<std::string_view>& offered_types() {
    static const std::vector<std::string_view> types{TUBE_TYPES[0].name, TUBE_TYPES[1].name};
    return types;
}

// The LED modes a row of this tube type offers: the main window's list for the type, both lists
// for a row without one.
wxArrayString led_mode_choices(std::string_view tube_type) {
    // Text that parse_tube_type() does not accept gets both lists, the RGBW modes first, so an
    // unfinished row can still be given a mode.
    const auto type = parse_tube_type(tube_type);
    std::vector<std::string_view> names;
    if (type && *type == TUBE_TYPES[1].name) {
        names = names_of(TW_LED_MODES);
    } else if (type) {
        names = names_of(RGBW_LED_MODES);
    } else {
        names = names_of(RGBW_LED_MODES);
        for (std::string_view n : names_of(TW_LED_MODES)) names.push_back(n);
    }
    return choices({names});
}

// The text as a DMX address, or nothing when it is not a whole number from 1 to 512. Callers treat
// such a row as having no address; reporting it is left to the row check.
std::optional<int> address_in(const std::string& text) {
    const auto value = parse_whole_number(text, 1, 512);
    if (!value) return std::nullopt;
    return static_cast<int>(*value);
}


const wxColour ERROR_BACKGROUND(255, 214, 214);
const wxColour WARNING_BACKGROUND(255, 238, 196);

// line_report() puts these names on the entries it builds. JOB is also the job name of the
// sequence apply() starts, so the two agree.
constexpr const char* PROGRAM = "orven-dmx-config";
constexpr const char* JOB = "rig apply";

}  // namespace

// Sets the editors that are the same for a whole column; the LED mode editor differs by row and is
// set in show_row(). The journal is read before the table is filled, because show_told() takes its
// words from told_.
RigWindow::RigWindow(wxWindow* parent, RigWindowHost host) : dlg_rig(parent), host_(std::move(host)) {
    // The columns whose choices do not depend on the row.
    const auto column_editor = [this](int column, const wxArrayString& list) {
        // The grid takes over the attribute and the attribute its editor, so each column gets a
        // new one and nothing here deletes it. The false passed to the editor limits the cell to
        // the list, with no free text.
        auto* attr = new wxGridCellAttr();
        attr->SetEditor(new wxGridCellChoiceEditor(list, false));
        gr_tubes->SetColAttr(column, attr);
    };
    column_editor(COL_TUBE_TYPE, choices({offered_types()}));
    column_editor(COL_BLACKOUT, choices({names_of(BLACKOUT_TIMEOUTS)}));
    column_editor(COL_MODE, choices({names_of(OPERATING_MODES)}));
    // Both columns are output: cell_of() has no field for them, so text typed there would have
    // nowhere to go.
    for (int column : {int(COL_TOLD), int(COL_PROBLEMS)}) {
        auto* attr = new wxGridCellAttr();
        attr->SetReadOnly(true);
        gr_tubes->SetColAttr(column, attr);
    }
    read_journal();
    TransferDataToWindow();
    show_title();
    show_state();
    gr_tubes->SetFocus();
}

// The callbacks apply() gives the host can outlive the window. They look at this flag before they
// touch the window, so a sequence that ends later does nothing here.
RigWindow::~RigWindow() { *alive_ = false; }

// ---- The table ------------------------------------------------------------------------------

bool RigWindow::TransferDataToWindow() {
    // Grid row i shows rows_[i], so the row count is brought in line first. With 5 rows in the
    // grid and 3 in rows_, DeleteRows(3, 2) drops the last two; then each row is written afresh.
    gr_tubes->BeginBatch();
    const int have = gr_tubes->GetNumberRows();
    const int want = static_cast<int>(rows_.size());
    if (have > want) gr_tubes->DeleteRows(want, have - want);
    if (have < want) gr_tubes->AppendRows(want - have);
    for (std::size_t i = 0; i < rows_.size(); ++i) show_row(i);
    gr_tubes->EndBatch();
    show_problems();
    return true;
}

bool RigWindow::TransferDataFromWindow() {
    // A cell being edited is taken as it is.
    if (gr_tubes->IsCellEditControlEnabled()) gr_tubes->SaveEditControlValue();
    // Stops at the shorter of grid and rows_, so neither is read past its end. The columns from
    // COL_TOLD on are not read back.
    for (std::size_t i = 0; i < rows_.size() && static_cast<int>(i) < gr_tubes->GetNumberRows(); ++i) {
        for (int c = 0; c < COL_TOLD; ++c) *cell_of(rows_[i], c) = to_utf8(gr_tubes->GetCellValue(static_cast<int>(i), c));
    }
    return true;
}

void RigWindow::show_row(std::size_t i) {
    const int row = static_cast<int>(i);
    RigRow& r = rows_[i];
    // Setting a value from code raises no cell-changed event, so filling the table does not mark
    // it as modified.
    for (int c = 0; c < COL_TOLD; ++c) gr_tubes->SetCellValue(row, c, utf8(*cell_of(r, c)));
    // Set anew each time, because after a sort or a removal this grid row can show another tube,
    // whose type offers other modes.
    gr_tubes->SetCellEditor(row, COL_LED_MODE, new wxGridCellChoiceEditor(led_mode_choices(r.tube_type), false));
    // A label from a file names its line.
    gr_tubes->SetRowLabelValue(row, utf8(r.line > 0 ? std::to_string(r.line) : "+"));
    show_told(i);
}

void RigWindow::show_told(std::size_t i) {
    // A row with from 7 and address 21 is looked up at 7, where the tube still is. Once the move
    // has been sent, tubes_moved() empties `from` and the same row is looked up at 21.
    const RigRow& r = rows_[i];
    // The address the tube is at now: where it comes from, or where it is to be.
    const auto at = address_in(trim_blanks(r.from).empty() ? r.address : r.from);
    std::string text = rig_texts::NOTHING_TOLD;
    if (at) {
        const ToldSettings told = told_.at(*at);
        const ToldWords w = told_words(told);
        std::string said;
        for (const std::string* part : {&w.tube_type, &w.led_mode, &w.colour, &w.blackout, &w.mode, &w.address}) {
            if (!part->empty()) said += (said.empty() ? "" : ", ") + *part;
        }
        // Without a time or without any words the cell keeps NOTHING_TOLD.
        if (const auto when = told.newest(); when && !said.empty()) {
            text = fill(rig_texts::TOLD_AT, {said, local_time_text(*when)});
        }
    }
    gr_tubes->SetCellValue(static_cast<int>(i), COL_TOLD, utf8(text));
}

// Checks the whole table again and shows the result in the cells, in the row's problem column and
// in the text below. check_ is kept, since save_file() takes the first error from it.
void RigWindow::show_problems() {
    check_ = check_rig_rows(rows_);
    std::string all;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const int row = static_cast<int>(i);
        std::string words;
        bool error = false, warning = false;
        // Back to the default first, or a cell whose problem is gone would keep its colour.
        for (int c = 0; c < COL_TOLD; ++c) gr_tubes->SetCellBackgroundColour(row, c, gr_tubes->GetDefaultCellBackgroundColour());
        for (const RigProblem& p : check_.rows[i]) {
            const bool is_error = p.severity == RigProblem::Severity::error;
            (is_error ? error : warning) = true;
            const std::string line = (is_error ? rig_texts::ERROR_MARK : rig_texts::WARNING_MARK) + p.words;
            words += (words.empty() ? "" : "  ") + line;
            all += (all.empty() ? "" : "\n") + line;
            gr_tubes->SetCellBackgroundColour(row, grid_column(p.column), is_error ? ERROR_BACKGROUND : WARNING_BACKGROUND);
            // The two backgrounds are pale, so the text is made black; a dark theme's light text
            // could hardly be read on them.
            gr_tubes->SetCellTextColour(row, grid_column(p.column), *wxBLACK);
        }
        gr_tubes->SetCellValue(row, COL_PROBLEMS, utf8(words));
        // One error gives the problem cell the error colour, however many warnings the row also
        // has.
        const wxColour mark = error ? ERROR_BACKGROUND : warning ? WARNING_BACKGROUND : gr_tubes->GetDefaultCellBackgroundColour();
        gr_tubes->SetCellBackgroundColour(row, COL_PROBLEMS, mark);
        if (error || warning) gr_tubes->SetCellTextColour(row, COL_PROBLEMS, *wxBLACK);
    }
    // The file's own notes (a column it does not know) are warnings too, listed first.
    const std::size_t warnings = check_.warnings + file_notes_.size();
    std::string head;
    if (check_.errors + warnings == 0) {
        head = tr(rig_texts::NO_PROBLEMS);
    } else {
        head = fill(tr(rig_texts::PROBLEM_HEAD), {counted(tr_n("{} error", "{} errors", check_.errors), check_.errors),
                                                  counted(tr_n("{} warning", "{} warnings", warnings), warnings)});
    }
    // Each note goes in front of the text so far, so of several notes the last in file_notes_ ends
    // up on top.
    for (const std::string& note : file_notes_) all = rig_texts::WARNING_MARK + note + (all.empty() ? "" : "\n") + all;
    // ChangeValue() raises no text event, unlike SetValue().
    en_problems->ChangeValue(utf8(all.empty() ? head : head + "\n" + all));
    gr_tubes->ForceRefresh();
}

// Replacing the table counts as an edit: it is marked modified and a plan made from the old rows
// is dropped. The path stays as it was.
void RigWindow::set_rows(std::vector<RigRow> rows) {
    rows_ = std::move(rows);
    TransferDataToWindow();
    changed();
}

// To be called after an edit to rows_. A plan refers to rows by position through plan_rows_, so it
// cannot outlive the edit; its text gives way to the stale note, which appears only when there was
// a plan.
void RigWindow::changed() {
    modified_ = true;
    if (plan_) {
        plan_.reset();
        plan_text_ = tr(rig_texts::PLAN_STALE);
        en_plan->ChangeValue(utf8(plan_text_));
    }
    show_problems();
    show_title();
    show_state();
}

// Brings one edited cell into rows_ and refreshes what depends on it. A row outside rows_ or a
// column without a field is ignored.
void RigWindow::on_cell_changed(wxGridEvent& event) {
    const int row = event.GetRow();
    const int column = event.GetCol();
    if (row < 0 || static_cast<std::size_t>(row) >= rows_.size() || cell_of(rows_[static_cast<std::size_t>(row)], column) == nullptr) {
        return;
    }
    RigRow& r = rows_[static_cast<std::size_t>(row)];
    *cell_of(r, column) = to_utf8(gr_tubes->GetCellValue(row, column));
    if (column == COL_TUBE_TYPE) {
        // The LED modes offered follow the type.
        gr_tubes->SetCellEditor(row, COL_LED_MODE, new wxGridCellChoiceEditor(led_mode_choices(r.tube_type), false));
    }
    // The told column is looked up by `from`, or by the address when that is blank, so no other
    // column can change it.
    if (column == COL_FROM || column == COL_ADDRESS) show_told(static_cast<std::size_t>(row));
    changed();
}

// Ends after `count` rows or at the first address outside 1 to 512. First 500, count 5 and step 6
// give 500, 506 and 512; 518 ends the loop, so three rows are added. With step 0 the count still
// ends it.
void RigWindow::add_tubes(int first, int count, int step, const std::string& tube_type) {
    for (int n = 0, a = first; n < count && a >= 1 && a <= 512; ++n, a += step) {
        RigRow r;
        r.address = std::to_string(a);
        r.tube_type = tube_type;
        rows_.push_back(std::move(r));
    }
    TransferDataToWindow();
    changed();
}

// Erases from the highest index down, so the lower ones still name the right rows. {4, 1, 4}
// becomes {1, 4}, then row 4 goes and after it row 1; a duplicate left in would take a second row
// with it. Indices past the end are skipped.
void RigWindow::remove_rows(std::vector<std::size_t> rows) {
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        if (*it < rows_.size()) rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(*it));
    }
    TransferDataToWindow();
    changed();
}

// Rows with a valid address come first in ascending order, the others after them. Two rows without
// a valid address compare as equal, which gives stable_sort the strict ordering it needs and keeps
// them, like rows with the same address, in their present order.
void RigWindow::sort_by_address() {
    std::stable_sort(rows_.begin(), rows_.end(), [](const RigRow& a, const RigRow& b) {
        const auto x = address_in(a.address), y = address_in(b.address);
        if (!x || !y) return x.has_value() && !y.has_value();
        return *x < *y;
    });
    TransferDataToWindow();
    changed();
}

void RigWindow::on_add(wxCommandEvent&) {
    // After the highest address so far, with the last row's type and its step.
    AddTubesChoice choice;
    int highest = 0;
    for (const RigRow& r : rows_) highest = std::max(highest, address_in(r.address).value_or(0));
    if (!rows_.empty()) {
        if (const auto type = parse_tube_type(rows_.back().tube_type)) choice.tube_type = std::string(*type);
    }
    choice.step = address_step(choice.tube_type);
    // A table with no valid address starts at 1, otherwise one step past the highest. Highest 508
    // with step 6 would be 514 and is offered as 512.
    choice.first = highest == 0 ? 1 : std::min(512, highest + choice.step);
    AddTubesDialog dialog(this, choice);
    if (dialog.ShowModal() != wxID_OK) return;
    dialog.TransferDataFromWindow();
    const AddTubesChoice& c = dialog.choice();
    add_tubes(c.first, c.count, c.step, c.tube_type);
    gr_tubes->SetFocus();
    if (!rows_.empty()) gr_tubes->GoToCell(static_cast<int>(rows_.size()) - 1, COL_LABEL);
}

void RigWindow::on_remove(wxCommandEvent&) {
    // Rows selected as a whole are taken first, and only without any the row of the cursor. The
    // cursor row is negative when the grid has no cursor.
    std::vector<std::size_t> chosen;
    for (int row : gr_tubes->GetSelectedRows()) chosen.push_back(static_cast<std::size_t>(row));
    if (chosen.empty() && gr_tubes->GetGridCursorRow() >= 0) {
        chosen.push_back(static_cast<std::size_t>(gr_tubes->GetGridCursorRow()));
    }
    if (chosen.empty()) return;
    remove_rows(std::move(chosen));
    gr_tubes->SetFocus();
}

void RigWindow::on_sort(wxCommandEvent&) { sort_by_address(); }

// ---- Files ----------------------------------------------------------------------------------

namespace {

std::string file_name(const std::string& path) {
    // Goes through u8string() because path::string() gives the system's narrow encoding on
    // Windows, while the texts here are UTF-8. Its characters are char8_t, hence the copy into a
    // std::string.
    const std::u8string name = path_from_utf8(path).filename().u8string();
    return std::string(name.begin(), name.end());
}

}  // namespace

void RigWindow::show_title() {
    if (path_.empty() && rows_.empty()) {
        SetTitle(utf8(tr(rig_texts::TITLE)));
        return;
    }
    const std::string name = path_.empty() ? std::string(tr(rig_texts::UNTITLED)) : file_name(path_);
    SetTitle(utf8(fill(modified_ ? tr(rig_texts::TITLE_MODIFIED) : tr(rig_texts::TITLE_FILE), {name})));
}

// True when the caller may go on and lose the rows. An empty table is given up without a question,
// even when it is marked modified.
bool RigWindow::may_discard() {
    if (!modified_ || rows_.empty()) return true;
    return show_message(this, Message::rig_discard) == wxID_YES;
}

// The file is read before anything is changed, so one that cannot be read leaves the table, its
// path and its plan as they were. Nothing is asked about unsaved rows here; on_open() calls
// may_discard() first.
bool RigWindow::open_file(const std::string& path) {
    const RigFileResult read = read_rig_file(path_from_utf8(path), file_name(path));
    if (!read) {
        show_message(this, Message::rig_not_opened, {read.words()});
        return false;
    }
    rows_ = rows_of(read->tubes);
    file_notes_ = read->warnings;
    path_ = path;
    modified_ = false;
    // The old plan points at rows that are gone, so its text, the frame label and the gauge go
    // with it. changed() would not do here: it marks the table as modified.
    plan_.reset();
    plan_text_.clear();
    en_plan->ChangeValue(wxString());
    lb_frame->SetLabel(wxString());
    ga_apply->SetValue(0);
    TransferDataToWindow();
    show_title();
    show_state();
    if (host_.remember_folder) host_.remember_folder(to_utf8(wxFileName(utf8(path)).GetPath()));
    return true;
}

// With `copy` only the file is written: the table keeps its path, its modified mark and its row
// numbers, so an export does not count as saving.
bool RigWindow::save_file(const std::string& path, bool copy) {
    const std::string name = file_name(path);
    const auto tubes = tubes_of(rows_);
    if (!tubes) {
        std::string first;
        // check_ still matches rows_ here, because changed() runs the check again after each edit.
        for (const auto& problems : check_.rows) {
            for (const RigProblem& p : problems) {
                if (first.empty() && p.severity == RigProblem::Severity::error) first = p.words;
            }
        }
        show_message(this, Message::rig_not_saved, {quote(name), fill(tr(rig_texts::NOT_SAVED_ERRORS), {first})});
        return false;
    }
    if (const RigSaveResult saved = save_rig_file(path_from_utf8(path), name, *tubes, true); !saved) {
        show_message(this, Message::rig_not_saved, {quote(name), saved.words()});
        return false;
    }
    if (host_.remember_folder) host_.remember_folder(to_utf8(wxFileName(utf8(path)).GetPath()));
    if (copy) return true;
    // The rows are the file's lines now: one row a tube after the header, empty rows left out.
    std::vector<RigRow> kept;
    std::size_t line = 2;
    for (const RigRow& r : rows_) {
        if (r.blank()) continue;
        RigRow k = r;
        k.line = line++;
        kept.push_back(std::move(k));
    }
    rows_ = std::move(kept);
    file_notes_.clear();
    path_ = path;
    modified_ = false;
    TransferDataToWindow();
    show_title();
    return true;
}

// Gives an empty string when the user cancels, which the callers take as "do nothing". A name
// without an extension gets one, so "rig" becomes "rig.csv"; any other extension is kept.
std::string RigWindow::save_dialog(const std::string& title) {
    const std::string folder = host_.last_folder ? host_.last_folder() : std::string();
    wxFileDialog dialog(this, utf8(title), utf8(folder), utf8(path_.empty() ? std::string("rig.csv") : file_name(path_)),
                        utf8(tr(rig_texts::WILDCARD)), wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK) return {};
    wxFileName chosen(dialog.GetPath());
    if (!chosen.HasExt()) chosen.SetExt("csv");
    return to_utf8(chosen.GetFullPath());
}

void RigWindow::on_open(wxCommandEvent&) {
    if (!may_discard()) return;
    const std::string folder = host_.last_folder ? host_.last_folder() : std::string();
    wxFileDialog dialog(this, utf8(tr(rig_texts::OPEN_TITLE)), utf8(folder), wxString(), utf8(tr(rig_texts::WILDCARD)),
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK) return;
    open_file(to_utf8(dialog.GetPath()));
}

void RigWindow::on_save(wxCommandEvent& event) {
    if (path_.empty()) {
        on_save_as(event);
        return;
    }
    save_file(path_);
}

void RigWindow::on_save_as(wxCommandEvent&) {
    if (const std::string path = save_dialog(tr(rig_texts::SAVE_TITLE)); !path.empty()) save_file(path);
}

void RigWindow::on_export(wxCommandEvent&) {
    if (const std::string path = save_dialog(tr(rig_texts::EXPORT_TITLE)); !path.empty()) save_file(path, true);
}

// ---- The journal ----------------------------------------------------------------------------

void RigWindow::read_journal() {
    // Both tables start empty, so a host without a journal leaves them so. The second callback
    // makes known_ forget everything while told_ keeps what it has.
    told_ = AddressTable();
    known_ = KnownTubes();
    if (!host_.read_journal) return;
    // A journal that cannot be read is an empty one here: the column says nothing, and
    // "Changed only" leaves nothing out.
    const auto reading = host_.read_journal(
        [this](const JournalEntry& entry) {
            told_.apply(entry);
            known_.apply(entry);
        },
        [this] { known_.forget_all(); });
    // Entries may have been applied before the reading failed, so both tables are emptied again
    // instead of staying half filled.
    if (!reading) {
        told_ = AddressTable();
        known_ = KnownTubes();
    }
}

// Entries reported while an apply runs carry its job name, others an empty one. All told cells are
// written again, as several rows can be at the same address.
void RigWindow::line_report(const SendReport& report) {
    // As the journal records it: the window's tables follow the line without reading the file.
    const JournalEntry entry = journal_entry(report, PROGRAM, applying_ ? JOB : "");
    told_.apply(entry);
    known_.apply(entry);
    for (std::size_t i = 0; i < rows_.size(); ++i) show_told(i);
}

// ---- Plan and apply -------------------------------------------------------------------------

void RigWindow::on_changed_only(wxCommandEvent&) {
    // Makes a plan on show again with the new choice; without one the box counts at the next plan.
    // Passing false keeps a refusal from opening a message.
    if (plan_) make_plan(false);
}

// Checks the rows, plans the frames and writes the plan's text. On false plan_ is empty. On true
// it is set but may hold no frames, which apply() tests for itself.
bool RigWindow::make_plan(bool tell) {
    plan_.reset();
    // Each refusal ends here, so the old text never stays beside a missing plan. `tell` decides
    // whether the user also gets a message.
    const auto refuse = [&](const std::string& words) {
        plan_text_.clear();
        en_plan->ChangeValue(wxString());
        if (tell) show_message(this, Message::rig_not_planned, {words});
        return false;
    };
    check_ = check_rig_rows(rows_);
    if (!check_.ok()) {
        // Counts rows, not errors: a row with three errors adds one.
        std::size_t rows_with_errors = 0;
        std::string first;
        for (const auto& problems : check_.rows) {
            bool error = false;
            for (const RigProblem& p : problems) {
                if (p.severity != RigProblem::Severity::error) continue;
                if (first.empty()) first = p.words;
                error = true;
            }
            rows_with_errors += error ? 1 : 0;
        }
        return refuse(fill(tr(rig_texts::HAS_ERRORS), {counted(tr_n("{} row", "{} rows", rows_with_errors), rows_with_errors), first}));
    }
    auto tubes = tubes_of(rows_);
    if (!tubes) return refuse(tr(rig_texts::PLAN_NOTHING));
    // plan_rows_[t] is the table row of plan_tubes_[t], which holds as long as tubes_of() leaves
    // out just the blank rows. With rows 0 and 2 filled and row 1 blank it is {0, 2}, so a frame
    // for tube 1 belongs to row 2.
    plan_rows_.clear();
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (!rows_[i].blank()) plan_rows_.push_back(i);
    }
    PlanResult planned = plan_rig(*tubes, path_.empty() ? std::string(tr(rig_texts::UNTITLED)) : file_name(path_));
    if (!planned) return refuse(planned.words());
    plan_tubes_ = std::move(*tubes);
    plan_ = std::move(planned).value();
    std::size_t left_out = 0;
    // Comes before the text is built, so the lines and counts below are those of the plan as it
    // stands afterwards.
    if (cb_changed_only->IsChecked()) left_out = leave_out_told(*plan_, plan_tubes_, known_);

    std::string text;
    for (std::size_t i = 0; i < plan_->frames.size(); ++i) text += frame_line(i) + "\n";
    std::string summary = fill(tr(rig_texts::PLAN_SUMMARY), {counted(tr_n("{} tube", "{} tubes", plan_->tubes_moved), plan_->tubes_moved),
                                                         counted(tr_n("{} cycle", "{} cycles", plan_->cycles), plan_->cycles),
                                                         counted(tr_n("{} frame", "{} frames", plan_->frames.size()), plan_->frames.size()),
                                                         about(plan_->line_time())});
    if (cb_changed_only->IsChecked()) {
        summary += "; " + fill(tr(rig_texts::PLAN_LEFT_OUT), {counted(tr_n("{} frame", "{} frames", left_out), left_out)});
    }
    if (plan_->frames.empty()) summary = std::string(tr(rig_texts::PLAN_NOTHING)) + " (" + summary + ")";
    plan_text_ = text + summary;
    en_plan->ChangeValue(utf8(plan_text_));
    en_plan->ShowPosition(0);
    return true;
}

std::string RigWindow::plan_text() const { return plan_text_; }
std::string RigWindow::frame_text() const { return to_utf8(lb_frame->GetLabel()); }

// Needs a plan and an index below its number of frames. A frame names its tube by position in
// plan_tubes_, so the table row is looked up through plan_rows_.
std::string RigWindow::frame_line(std::size_t index) const {
    const PlannedFrame& f = plan_->frames[index];
    const std::size_t row = plan_rows_[f.tube];
    std::string note = row_name(rows_[row], row);
    if (const std::string label(trim_blanks(rows_[row].label)); !label.empty()) note += " " + quote(label);
    if (f.to_spare) note += tr(rig_texts::SPARE_NOTE);
    if (f.pause_after.count() > 0) note += fill(tr(rig_texts::PAUSE_NOTE), {std::to_string(f.pause_after.count())});
    std::string number = std::to_string(index + 1);
    // Blanks in front bring the number to three places so the lines stay in step: 7 gets two and
    // 42 one, while 1000 is left alone.
    number.insert(0, number.size() < 3 ? 3 - number.size() : 0, ' ');
    // The words are decoded from the frame itself, so the line tells what will be sent. A frame
    // that does not decode shows "?".
    const DecodeResult decoded = decode_frame(f.frame);
    const std::string words = decoded ? frame_words(decoded.value()).joined() : std::string("?");
    return fill(rig_texts::FRAME_LINE, {number, words + " \u2192 " + target_words(f.target), note});
}

void RigWindow::on_plan(wxCommandEvent&) { make_plan(true); }

void RigWindow::on_apply(wxCommandEvent&) { apply(); }

// Plans afresh, asks the user, then hands the frames to the host and returns while they are being
// sent. A host without a `connected` function counts as not connected.
void RigWindow::apply() {
    if (applying_) return;
    if (!host_.connected || !host_.connected()) {
        show_message(this, Message::not_connected);
        return;
    }
    // Planned again: the journal (Changed only) may have moved on since the plan shown.
    if (!make_plan(true)) return;
    if (plan_->frames.empty()) {
        show_message(this, Message::rig_nothing_to_send);
        return;
    }
    const std::string summary =
        fill(tr(rig_texts::APPLY_SUMMARY), {counted(tr_n("{} tube", "{} tubes", plan_->tubes_moved), plan_->tubes_moved),
                                            counted(tr_n("{} cycle", "{} cycles", plan_->cycles), plan_->cycles),
                                            about(plan_->line_time())});
    if (show_message(this, Message::rig_apply, {counted(tr_n("{} frame", "{} frames", plan_->frames.size()), plan_->frames.size()),
                                                counted(tr_n("{} tube", "{} tubes", plan_tubes_.size()), plan_tubes_.size()), summary}) != wxID_YES) {
        return;
    }
    SequenceRequest request;
    request.job = JOB;
    for (const PlannedFrame& f : plan_->frames) request.frames.push_back({f.frame, f.pause_after});
    // The weak pointer does not keep the flag alive by itself. Testing the flag as well covers the
    // time from the start of the destructor until alive_ is released.
    const std::weak_ptr<bool> alive = alive_;
    request.sent = [this, alive](std::size_t i) {
        if (const auto a = alive.lock(); a && *a) sequence_sent(i);
    };
    request.ended = [this, alive](const SequenceEnd& end) {
        if (const auto a = alive.lock(); a && *a) sequence_ended(end);
    };
    const auto started = host_.start_sequence ? host_.start_sequence(std::move(request))
                                              : Result<void, SequenceRefusal>(fail(SequenceRefusal::exiting, ""));
    if (!started) {
        show_message(this, Message::sequence_refused, {started.words()});
        return;
    }
    // Set only once the host has accepted the sequence, so a refusal leaves the window idle. Both
    // callbacks return at once while this is false, so they count on being called after
    // start_sequence() has returned.
    applying_ = true;
    cancelling_ = false;
    apply_sent_ = 0;
    lb_frame->SetLabel(utf8(fill(tr(rig_texts::SENDING), {"1", std::to_string(plan_->frames.size()), frame_line(0)})));
    show_state();
}

// `index` is the frame just sent, so the label moves on to the next one. After a cancel it is left
// alone and keeps saying that the apply is being cancelled.
void RigWindow::sequence_sent(std::size_t index) {
    if (!applying_ || !plan_) return;
    apply_sent_ = index + 1;
    const std::size_t total = plan_->frames.size();
    // With a gauge range of 100 and 8 frames, index 2 makes 3 sent and 3 * 100 / 8 = 37. The
    // multiplication comes first, as 3 / 8 in whole numbers would be 0.
    ga_apply->SetValue(static_cast<int>(apply_sent_ * static_cast<std::size_t>(ga_apply->GetRange()) / std::max<std::size_t>(1, total)));
    if (!cancelling_ && apply_sent_ < total) {
        lb_frame->SetLabel(utf8(fill(tr(rig_texts::SENDING), {std::to_string(apply_sent_ + 1), std::to_string(total),
                                                          frame_line(apply_sent_)})));
    }
}

// Writes into the rows where the tubes are after the first `sent` frames, so an apply that stopped
// halfway can be planned again from there. Say two tubes swap 1 and 7 by way of 13: stopped after
// the first move, they are at 13 and 7, and these become their `from`. After all three moves both
// are at their address and `from` is empty.
void RigWindow::tubes_moved(std::size_t sent) {
    std::vector<int> now;
    for (const RigTube& t : plan_tubes_) now.push_back(t.from);
    for (std::size_t i = 0; i < sent && i < plan_->frames.size(); ++i) {
        const PlannedFrame& f = plan_->frames[i];
        // A value that does not read as an address leaves the tube where it was.
        if (f.move) now[f.tube] = address_in(f.value).value_or(now[f.tube]);
    }
    bool moved = false;
    for (std::size_t t = 0; t < plan_tubes_.size(); ++t) {
        RigRow& r = rows_[plan_rows_[t]];
        const std::string from = now[t] == plan_tubes_[t].address ? std::string() : std::to_string(now[t]);
        if (trim_blanks(r.from) == from) continue;
        r.from = from;
        moved = true;
    }
    // The rows now differ from the file. changed() is not used, because it would replace the
    // plan's text, to which sequence_ended() is about to add the outcome.
    if (moved) {
        modified_ = true;
        TransferDataToWindow();
        show_title();
    }
}

void RigWindow::sequence_ended(const SequenceEnd& end) {
    if (!applying_ || !plan_) return;
    applying_ = false;
    const std::size_t total = plan_->frames.size();
    std::string said;
    if (end.how == SequenceEnd::How::completed) {
        said = fill(tr(rig_texts::APPLIED), {counted(tr_n("{} frame", "{} frames", total), total)});
        ga_apply->SetValue(ga_apply->GetRange());
    } else {
        const std::string how = end.how == SequenceEnd::How::cancelled ? std::string(tr(rig_texts::CANCELLED))
                                                                       : fill(tr(rig_texts::FAILED), {reason_words(end.words)});
        said = fill(tr(rig_texts::STOPPED), {how, std::to_string(end.sent), std::to_string(total)});
    }
    // Has to come before plan_ is reset, since it reads the plan's frames. It runs after a cancel
    // or a failure too, with the number of frames that did go out.
    tubes_moved(end.sent);
    lb_frame->SetLabel(utf8(said));
    plan_.reset();
    // The text stays with the outcome below it, though the plan itself is gone; the next apply
    // makes a new one.
    plan_text_ += "\n\n" + said;
    en_plan->ChangeValue(utf8(plan_text_));
    en_plan->ShowPosition(en_plan->GetLastPosition());
    cancelling_ = false;
    show_state();
}

// Only asks for the stop: applying_ stays true until sequence_ended() reports it. cancelling_
// keeps a second press from asking again.
void RigWindow::on_cancel(wxCommandEvent&) {
    if (!applying_ || cancelling_) return;
    cancelling_ = true;
    if (host_.raise) host_.raise(events::CANCEL_SEQUENCE, {});
    lb_frame->SetLabel(utf8(tr(rig_texts::CANCELLING)));
    show_state();
}

// Sets buttons, editing, the Escape key and the focus from applying_ and cancelling_, so it has to
// be called after either changes.
void RigWindow::show_state() {
    const bool idle = !applying_;
    for (wxWindow* w : std::initializer_list<wxWindow*>{bt_open, bt_save, bt_save_as, bt_add, bt_remove, bt_sort,
                                                        cb_changed_only, bt_plan, bt_apply, bt_preview, bt_print,
                                                        bt_export, bt_close}) {
        w->Enable(idle);
    }
    gr_tubes->EnableEditing(idle);
    bt_cancel->Show(applying_);
    bt_cancel->Enable(applying_ && !cancelling_);
    // Escape and the close box: Cancel while an apply runs, else Close.
    SetEscapeId(applying_ ? wxID_CANCEL : wxID_CLOSE);
    if (applying_) {
        // Enter pressed by habit cancels nothing: the focus rests on the plan's text.
        en_plan->SetFocus();
    } else if (wxWindow* focus = FindFocus(); focus == nullptr || !focus->IsEnabled() || focus == bt_cancel) {
        // Reached when the focus is nowhere, on a disabled control or on the Cancel button just
        // hidden; the keyboard would have nothing to act on there.
        bt_plan->SetFocus();
    }
    p_sections->Layout();
}

// ---- The patch sheet ------------------------------------------------------------------------

std::vector<std::vector<std::string>> RigWindow::sheet_rows() const {
    // Rows without a valid address are left off the sheet, and rows with the same address keep
    // their table order. The pointers refer into rows_ and are used only within this call.
    std::vector<std::pair<int, const RigRow*>> tubes;
    for (const RigRow& r : rows_) {
        if (const auto a = address_in(r.address)) tubes.emplace_back(*a, &r);
    }
    std::stable_sort(tubes.begin(), tubes.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::vector<std::string>> sheet;
    for (const auto& [address, r] : tubes) {
        sheet.push_back({std::string(trim_blanks(r->label)), std::to_string(address), std::string(trim_blanks(r->tube_type)),
                         std::string(trim_blanks(r->led_mode)), std::string(trim_blanks(r->colour))});
    }
    return sheet;
}

std::string RigWindow::sheet_title() const {
    return fill(tr(rig_texts::SHEET_TITLE), {path_.empty() ? std::string(tr(rig_texts::UNTITLED)) : file_name(path_)});
}

namespace {

// The caller owns the sheet: on_print() holds it in a unique_ptr, while wxPrintPreview takes over
// those it is given.
PatchSheet* make_sheet(const RigWindow& w) {
    const auto rows = w.sheet_rows();
    const std::string footer =
        fill(tr(rig_texts::SHEET_PRINTED), {std::to_string(rows.size()), local_time_text(std::chrono::system_clock::now()).substr(0, 16)});
    return new PatchSheet(w.sheet_title(), footer, rows);
}

}  // namespace

void RigWindow::on_preview(wxCommandEvent&) {
    // One sheet is for the screen, the other for printing from the preview. The preview deletes
    // both, so they must be two objects, and deleting a preview that failed frees them as well.
    auto* preview = new wxPrintPreview(make_sheet(*this), make_sheet(*this));
    if (!preview->IsOk()) {
        delete preview;
        show_message(this, Message::sheet_not_printed, {tr(rig_texts::PREVIEW_FAILED)});
        return;
    }
    auto* frame = new wxPreviewFrame(preview, this, utf8(tr(rig_texts::PREVIEW_TITLE)), wxDefaultPosition,
                                     FromDIP(wxSize(800, 700)));
    frame->Centre(wxBOTH);
    // Has to come before Show(). This modality blocks the rig window alone while the preview is
    // open.
    frame->InitializeWithModality(wxPreviewFrame_WindowModal);
    frame->Show();
}

void RigWindow::on_print(wxCommandEvent&) {
    wxPrinter printer;
    std::unique_ptr<PatchSheet> sheet(make_sheet(*this));
    // Print() also gives false when the user cancels its dialog, so the last error decides: a
    // cancel passes without a message.
    if (!printer.Print(this, sheet.get(), true) && wxPrinter::GetLastError() == wxPRINTER_ERROR) {
        show_message(this, Message::sheet_not_printed, {tr(rig_texts::PRINT_FAILED)});
    }
}

// ---- Closing --------------------------------------------------------------------------------

void RigWindow::on_close_button(wxCommandEvent&) {
    // Nothing closes while an apply runs. A modal window ends its loop and a modeless one is
    // hidden; neither destroys it.
    if (applying_ || !may_discard()) return;
    if (IsModal()) EndModal(wxID_CLOSE);
    else Hide();
}

void RigWindow::on_close_window(wxCloseEvent& event) {
    if (applying_ && event.CanVeto()) {
        // The close box while an apply runs is Cancel; the window stays until it has stopped.
        event.Veto();
        wxCommandEvent cancel(wxEVT_BUTTON, wxID_CANCEL);
        on_cancel(cancel);
        return;
    }
    // A close that cannot be vetoed goes through without the question, as the answer could not
    // stop it.
    if (event.CanVeto() && !may_discard()) {
        event.Veto();
        return;
    }
    if (IsModal()) EndModal(wxID_CLOSE);
    else Hide();
}

}  // namespace orven
