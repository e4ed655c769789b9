/*
 * Shows the log of frames as a window with a table, and lets the user copy or save lines of it.
 * The log is shared and read-only here: after it changes, refresh() must run so that the row
 * count, the cached row and the note catch up. The list is virtual, so it stores no texts and asks
 * for a cell when it draws it, using the row number as the index into the log. Copy and save both
 * go through chosen_text(), which takes the selected rows, or the whole log when none is selected.
 */
#include "gui/line_monitor.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/filedlg.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/sizer.h>

#include "gui/accessible.h"
#include "gui/i18n.h"
#include "gui/messages.h"

#include "base/text.h"
#include "base/words.h"

namespace orven {

namespace {

// FromUTF8 gives an empty string when the bytes are not valid UTF-8, so a text from outside that
// may hold such bytes would vanish whole if passed straight in.
wxString utf8(const std::string& text) { return wxString::FromUTF8(text.data(), text.size()); }

// "10,000"
std::string grouped(std::uint64_t value) {
    std::string digits = std::to_string(value);
    // The language's own separator ("10.000" in German).
    const std::string separator = tr_in("thousands separator", ",");
    // Works from the right, so an insertion never moves the places still to come: 1234567 becomes
    // 1234,567 at place 4, then 1,234,567 at place 1. Three digits or fewer stay as they are.
    for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, separator);
    return digits;
}

// How much of a result (the line's words) a cell shows; the copied lines keep it whole.
constexpr std::size_t MAX_RESULT = 300;

// The result comes last but for the raw bytes: its reasons are the longest texts.
enum Column { TIME, TARGET, COMMAND, ARGUMENTS, PORT, RESULT, RAW };

struct ColumnLayout {
    const char* title;
    int width;
};
// Indexed by Column, so the rows must keep that enum's order. The titles are only marked here and
// are translated when a column is inserted.
constexpr ColumnLayout COLUMNS[] = {
    {WORDS("Time"), 95}, {WORDS("Target"), 75}, {WORDS("Command"), 165}, {WORDS("Arguments"), 245},
    {WORDS("Port"), 95}, {WORDS("Result"), 320}, {WORDS("Raw bytes"), 420},
};

}  // namespace

// The virtual list: each row's text comes from the log when the row is drawn.
class LineList : public wxListCtrl {
public:
    LineList(wxWindow* parent, std::shared_ptr<const LineLog> log)
        : wxListCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxLC_VIRTUAL | wxLC_HRULES),
          log_(std::move(log)) {
        // The raw bytes column is left out at first; show_raw() adds it.
        for (int c = TIME; c < RAW; ++c) InsertColumn(c, translated(COLUMNS[c].title), wxLIST_FORMAT_LEFT, COLUMNS[c].width);
        failed_.SetTextColour(wxColour(0xC0, 0x10, 0x10));
    }

    // RAW is the last column, so a column count above its index means it is shown. The early
    // return keeps a repeated call from inserting it twice or deleting a column that is not there.
    void show_raw(bool on) {
        if (on == (GetColumnCount() > RAW)) return;
        if (on) {
            InsertColumn(RAW, translated(COLUMNS[RAW].title), wxLIST_FORMAT_LEFT, COLUMNS[RAW].width);
        } else {
            DeleteColumn(RAW);
        }
        forget();
        Refresh();
    }
    bool raw_shown() const { return GetColumnCount() > RAW; }

    // The rows' texts may have changed.
    void forget() { cached_.reset(); }

protected:
    wxString OnGetItemText(long item, long column) const override {
        const LineColumns& c = columns(item);
        switch (column) {
            case TIME: return utf8(c.time);
            case TARGET: return utf8(c.target);
            case COMMAND: return utf8(c.command);
            case ARGUMENTS: return utf8(c.arguments);
            // The port's name and the line's words as the system gave them: any name shows
            // short and escaped.
            case PORT: return utf8(printable(c.port, QUOTE_LIMIT));
            case RESULT: return utf8(one_line(c.result, MAX_RESULT));
            case RAW: return utf8(c.raw);
            default: return {};
        }
    }

    wxItemAttr* OnGetItemAttr(long item) const override {
        // The list's row count is only as new as the last refresh(), so a row is checked against
        // the log before it is used as an index.
        if (item < 0 || static_cast<std::size_t>(item) >= log_->size()) return nullptr;
        const LineEntry& entry = (*log_)[static_cast<std::size_t>(item)];
        const bool ok = entry.kind != LineEntry::Kind::lost && entry.kind != LineEntry::Kind::undecoded &&
                        entry.outcome == SendReport::Outcome::sent;
        // The list neither deletes nor keeps this pointer, so one attribute serves all the red
        // rows. It is mutable because this const method must hand out a non-const pointer.
        return ok ? nullptr : &failed_;
    }

private:
    // The columns of one row, kept while the list asks for that row's cells one by one.
    const LineColumns& columns(long item) const {
        // The cache knows its row by number alone. Once the log drops old lines or its last line
        // grows, the same number means other text, so forget() must come before the redraw.
        if (!cached_ || cached_item_ != item) {
            cached_item_ = item;
            cached_ = item >= 0 && static_cast<std::size_t>(item) < log_->size()
                          ? line_columns((*log_)[static_cast<std::size_t>(item)])
                          : LineColumns{};
        }
        return *cached_;
    }

    std::shared_ptr<const LineLog> log_;
    mutable std::optional<LineColumns> cached_;
    mutable long cached_item_ = -1;
    mutable wxItemAttr failed_;
};

// The parent windows own the controls created here, so nothing deletes them by hand.
LineMonitor::LineMonitor(wxWindow* parent, std::shared_ptr<const LineLog> log)
    : wxFrame(parent, wxID_ANY, _("Line Monitor"), wxDefaultPosition, wxSize(820, 420)), log_(std::move(log)) {
    auto* panel = new wxPanel(this);
    auto* column = new wxBoxSizer(wxVERTICAL);

    lb_note = new wxStaticText(panel, wxID_ANY, utf8(note_text(log_->limit(), 0)));
    column->Add(lb_note, 0, wxEXPAND | wxALL, 5);

    list_ = new LineList(panel, log_);
    lc_lines = list_;
    set_accessible(lc_lines, _("Frames on the line"), _("Every frame put on the line, oldest first"));
    column->Add(lc_lines, 1, wxEXPAND | wxLEFT | wxRIGHT, 5);

    auto* row = new wxBoxSizer(wxHORIZONTAL);
    cb_raw_bytes = new wxCheckBox(panel, wxID_ANY, _("Show raw bytes"));
    set_accessible(cb_raw_bytes, _("Show raw bytes"), _("Show each frame's bytes as they went on the line"));
    row->Add(cb_raw_bytes, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    row->AddStretchSpacer(1);
    bt_copy = new wxButton(panel, wxID_COPY, _("&Copy"));
    set_accessible(bt_copy, _("Copy"), _("Copy the selected lines (or all) to the clipboard"));
    row->Add(bt_copy, 0, wxALL, 5);
    bt_save = new wxButton(panel, wxID_SAVEAS, _("&Save as text\u2026"));
    set_accessible(bt_save, _("Save as text"), _("Save the selected lines (or all) to a text file"));
    row->Add(bt_save, 0, wxALL, 5);
    bt_close = new wxButton(panel, wxID_CLOSE, _("Close"));
    set_accessible(bt_close, _("Close"), _("Close the line monitor; it goes on collecting"));
    row->Add(bt_close, 0, wxALL, 5);
    column->Add(row, 0, wxEXPAND);

    panel->SetSizer(column);
    SetMinSize(wxSize(480, 240));

    cb_raw_bytes->Bind(wxEVT_CHECKBOX, &LineMonitor::on_raw_bytes, this);
    bt_copy->Bind(wxEVT_BUTTON, &LineMonitor::on_copy, this);
    bt_save->Bind(wxEVT_BUTTON, &LineMonitor::on_save, this);
    bt_close->Bind(wxEVT_BUTTON, &LineMonitor::on_close_button, this);
    Bind(wxEVT_CLOSE_WINDOW, &LineMonitor::on_close, this);

    // Ctrl+C copies, Ctrl+S saves, Escape closes.
    wxAcceleratorEntry keys[] = {
        {wxACCEL_CTRL, 'C', wxID_COPY}, {wxACCEL_CTRL, 'S', wxID_SAVEAS}, {wxACCEL_NORMAL, WXK_ESCAPE, wxID_CLOSE}};
    SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(std::size(keys)), keys));
    // An accelerator arrives as a menu event, not as a button click, so the same handlers are
    // bound a second time under the ids used in the key table.
    Bind(wxEVT_MENU, &LineMonitor::on_copy, this, wxID_COPY);
    Bind(wxEVT_MENU, &LineMonitor::on_save, this, wxID_SAVEAS);
    Bind(wxEVT_MENU, &LineMonitor::on_close_button, this, wxID_CLOSE);

    // Lines logged before the window was built appear at once, scrolled to the newest.
    refresh();
}

// Each sentence picks its plural by its own number: a limit of 10000 with 1 line removed gives
// "The last 10,000 lines are kept. 1 older line was let go."
std::string LineMonitor::note_text(std::size_t limit, std::uint64_t removed) {
    std::string text = fill(tr_n("Every frame this tool has put on the line since it started, oldest first. The last "
                                 "{} line is kept.",
                                 "Every frame this tool has put on the line since it started, oldest first. The last "
                                 "{} lines are kept.",
                                 limit),
                            {grouped(limit)});
    if (removed > 0) {
        text += " " + fill(tr_n("{} older line was let go.", "{} older lines were let go.", removed), {grouped(removed)});
    }
    return text;
}

void LineMonitor::show_note() {
    if (log_->removed() == shown_removed_) return;
    shown_removed_ = log_->removed();
    lb_note->SetLabelText(utf8(note_text(log_->limit(), shown_removed_)));
}

void LineMonitor::refresh() {
    const long count = static_cast<long>(log_->size());
    const long before = lc_lines->GetItemCount();
    // A full log keeps its count while its lines move up: with 10000 lines before and after, a
    // removed count going from 5 to 8 means that every row now shows the line three further on.
    // This compares with shown_removed_, so show_note(), which updates it, has to come last.
    const bool grew_or_shifted = count != before || log_->removed() != shown_removed_;
    // Follow the newest line while it is in view (or nothing was shown yet).
    const bool follow = before == 0 || lc_lines->GetTopItem() + lc_lines->GetCountPerPage() >= before;
    list_->forget();
    if (grew_or_shifted) {
        lc_lines->SetItemCount(count);
        lc_lines->Refresh();
    } else if (count > 0) {
        lc_lines->RefreshItem(count - 1);  // the transfer on the last line grew
    }
    // With 100 rows before and 20 to a page, a top row of 80 follows the newest line, while a top
    // row of 50 stays where the user scrolled.
    if (follow && count > 0 && grew_or_shifted) lc_lines->EnsureVisible(count - 1);
    show_note();
}

// Gives log indexes in ascending order, thus oldest first.
std::vector<std::size_t> LineMonitor::chosen_lines() const {
    std::vector<std::size_t> lines;
    for (long item = lc_lines->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); item != -1;
         item = lc_lines->GetNextItem(item, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
        if (static_cast<std::size_t>(item) < log_->size()) lines.push_back(static_cast<std::size_t>(item));
    }
    if (lines.empty()) {
        for (std::size_t i = 0; i < log_->size(); ++i) lines.push_back(i);
    }
    return lines;
}

// Built from the log, not from the cells, so shortened results come out whole. The raw bytes are
// included only while their column is shown.
std::string LineMonitor::chosen_text() const { return lines_text(*log_, chosen_lines(), list_->raw_shown()); }

Result<void, LineMonitor::SaveError> LineMonitor::save_to(const wxString& path) const {
    // Takes the error number as an argument because later calls may change errno.
    const auto failed = [](int error) { return fail(SaveError::not_written, std::strerror(error)); };
    const std::string text = chosen_text();
    // Binary mode writes the line ends just as lines_text() made them, on every platform.
    std::FILE* file = wxFopen(path, "wb");
    if (file == nullptr) return failed(errno);
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // Kept before fclose(), which may overwrite errno.
    const int write_error = errno;
    // Buffered bytes may reach the disk only here, so a full disk can show up first as a failed
    // close. The file is closed after a short write too, and the write's error is then the one
    // reported.
    const bool closed = std::fclose(file) == 0;
    if (!written) return failed(write_error);
    if (!closed) return failed(errno);
    return {};
}

void LineMonitor::on_raw_bytes(wxCommandEvent&) { list_->show_raw(cb_raw_bytes->IsChecked()); }

void LineMonitor::on_copy(wxCommandEvent&) {
    wxClipboardLocker clipboard;
    // When another program holds the clipboard open, nothing is copied and its content stays.
    if (!clipboard) return;
    // The clipboard takes ownership of the data object.
    wxTheClipboard->SetData(new wxTextDataObject(utf8(chosen_text())));
}

void LineMonitor::on_save(wxCommandEvent&) {
    wxFileDialog dialog(this, _("Save the line monitor as text"), wxString(), utf8("line-monitor.txt"),
                        _("Text files (*.txt)|*.txt|All files|*"), wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() == wxID_OK) save_as(dialog.GetPath());
}

// Returns false only after the user has been shown the path and the reason.
bool LineMonitor::save_as(const wxString& path) {
    const auto saved = save_to(path);
    if (saved) return true;
    show_message(this, Message::monitor_not_saved, {quote(path.utf8_string()), saved.words()});
    return false;
}

// Close() sends the close event, so the button and Escape take the same path through on_close() as
// the frame's own close box.
void LineMonitor::on_close_button(wxCommandEvent&) { Close(); }

void LineMonitor::on_close(wxCloseEvent& event) {
    // Closing only hides the monitor: it is opened again as it was, and the log goes on.
    if (event.CanVeto()) {
        event.Veto();
        Hide();
        return;
    }
    // A close that cannot be refused goes on to the toolkit's default handler, which destroys the
    // frame.
    event.Skip();
}

}  // namespace orven
