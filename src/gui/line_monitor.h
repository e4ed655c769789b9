#pragma once
// The line monitor: a window listing every frame the tool has put on the line since it started,
// oldest first, from the window's LineLog: time, target, command and arguments, the result and
// the port, and on demand the raw bytes. Copy puts the selected lines (or all) on the clipboard;
// "Save as text…" writes them to a file.
//
// The list is virtual: it asks for the text of the rows it draws, so ten thousand lines cost no
// more than ten. The window is not modal; closing it hides it, and the log goes on collecting.

#include <memory>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>

#include "app/line_log.h"
#include "base/result.h"

namespace orven {

class LineList;

class LineMonitor : public wxFrame {
public:
    LineMonitor(wxWindow* parent, std::shared_ptr<const LineLog> log);

    // GUI thread: the log changed (lines added, the last one grown, old ones let go). Keeps the
    // newest line in view when it was in view.
    void refresh();

    // The lines selected in the list, in order (all lines when none is selected).
    std::vector<std::size_t> chosen_lines() const;
    // Copy's and Save's text for the chosen lines (with the raw bytes when they are shown).
    std::string chosen_text() const;
    // Writes the chosen lines to `path`; a failure holds the system's words for what went wrong.
    enum class SaveError { not_written };
    Result<void, SaveError> save_to(const wxString& path) const;
    // What "Save as text…" does with the file chosen: save_to, and an "Error" message naming the
    // file and the reason when it fails. True when written.
    bool save_as(const wxString& path);

    wxStaticText* lb_note = nullptr;
    wxListCtrl* lc_lines = nullptr;
    wxCheckBox* cb_raw_bytes = nullptr;
    wxButton* bt_copy = nullptr;
    wxButton* bt_save = nullptr;
    wxButton* bt_close = nullptr;

    // The note above the list, e.g. "... The last 10,000 lines are kept."
    static std::string note_text(std::size_t limit, std::uint64_t removed);

private:
    void on_raw_bytes(wxCommandEvent& event);
    void on_copy(wxCommandEvent& event);
    void on_save(wxCommandEvent& event);
    void on_close_button(wxCommandEvent& event);
    void on_close(wxCloseEvent& event);
    void show_note();

    std::shared_ptr<const LineLog> log_;
    LineList* list_ = nullptr;
    std::uint64_t shown_removed_ = 0;
};

}  // namespace orven
