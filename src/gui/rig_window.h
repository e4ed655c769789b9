#pragma once
// The rig window (Extras > Rig…, Ctrl+R): a rig file as a table of tubes, edited in place, checked
// as it is typed, planned, applied, and printed as the patch sheet.
//
// The table holds one row per tube: label, from, address, tube type, LED mode, colour, blackout,
// operating mode (each choice offers what the main window offers, and an empty entry for "not
// set"), then what the journal says the tube's address was last told, with its time, and the
// row's problems (app/rig_edit.h: errors ✖ keep the rig from being planned, warnings ⚠ do not),
// all listed below the table too, with the file's lines for rows that came from a file.
//
// Plan shows every frame in words with the summary (tubes moved, cycles broken, frames, the time
// on the line); "Changed only" leaves out what the journal says each tube was told already. Apply
// asks, then hands the plan to the Communicator as one sequence (View's SequenceRequest): the
// frames go out on the Communicator's worker, through the same cable, pacer, line reports and
// journal (job "rig apply") as every other frame, while the window shows the frame in words and
// its progress and offers Cancel, which stops between two frames. Every prefix of a plan is safe,
// so after a Cancel (or a line that failed) the From column is set to where each tube is now, and
// Plan and Apply go on from there; after a complete Apply it is cleared.
//
// While an Apply runs nothing else in the window can change the table or send, its Close is
// Cancel, and the Communicator refuses any other frame (a firmware update or a tube command from
// elsewhere is refused as busy; the window is modal besides).
//
// GUI thread only. What the Communicator's worker reports reaches the window through
// View::post_to_gui; the main window hands it every line report (line_report).

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/journal.h"
#include "app/known_tubes.h"
#include "app/rig_edit.h"
#include "app/rig_plan.h"
#include "app/told.h"
#include "app/view.h"
#include "gui/rig_window_ui.h"

namespace orven {

// What the rig window needs of the window it belongs to.
struct RigWindowHost {
    // Whether a Config Cable is connected: nothing is sent without one.
    std::function<bool()> connected;
    // Starts a sequence (the Communicator's start_sequence).
    SequenceCallback start_sequence;
    // Raises a command event (cancel_sequence).
    std::function<void(const EventName& event, EventArgs args)> raise;
    // Reads the journal of the line, oldest first, a damaged line told in its place. Without it
    // the journal is taken as empty.
    std::function<Result<JournalReading, JournalError>(const JournalVisitor& visit, const DamagedVisitor& damaged)>
        read_journal;
    // The folder a file dialog starts in (the last rig file's), and where it is remembered.
    std::function<std::string()> last_folder;
    std::function<void(const std::string& folder)> remember_folder;
};

class RigWindow : public dlg_rig {
public:
    RigWindow(wxWindow* parent, RigWindowHost host);
    ~RigWindow() override;

    // The rows into the table, and back (each cell as typed).
    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;

    // Opens the rig file at `path` (UTF-8): the table shows its tubes, each with its file line.
    // A file the reader refuses is told with its words and changes nothing. False then.
    bool open_file(const std::string& path);
    // Saves the table as a rig file at `path`, replacing one there; the window's file becomes it
    // unless `copy` (Export). Rows with errors are refused (told).
    bool save_file(const std::string& path, bool copy = false);
    // The rows, as the table holds them.
    const std::vector<RigRow>& rows() const { return rows_; }
    void set_rows(std::vector<RigRow> rows);
    const RigCheck& check() const { return check_; }
    bool modified() const { return modified_; }
    const std::string& file() const { return path_; }

    // Adds `count` rows at `first`, `first + step`, ... (at most to 512), after the last row, each
    // of `tube_type` (may be empty).
    void add_tubes(int first, int count, int step, const std::string& tube_type = {});
    // Removes the rows (indices into rows()).
    void remove_rows(std::vector<std::size_t> rows);
    // Orders the rows by the address they are to have (rows without one last, as they were).
    void sort_by_address();

    // Plans the table: the frames in words in the plan text; false (told) when it cannot be planned.
    bool make_plan(bool tell = true);
    const std::optional<RigPlan>& plan() const { return plan_; }
    std::string plan_text() const;
    // Asks, then starts the plan (make_plan first when it is out of date).
    void apply();
    bool applying() const { return applying_; }
    std::string frame_text() const;

    // What went out on the line (every report the window gets): the journal's column follows it.
    void line_report(const SendReport& report);

    // The patch sheet: one row per tube (label, address, tube type, LED mode, colour), ordered by
    // address, and its title.
    std::vector<std::vector<std::string>> sheet_rows() const;
    std::string sheet_title() const;

protected:
    void on_open(wxCommandEvent& event) override;
    void on_save(wxCommandEvent& event) override;
    void on_save_as(wxCommandEvent& event) override;
    void on_add(wxCommandEvent& event) override;
    void on_remove(wxCommandEvent& event) override;
    void on_sort(wxCommandEvent& event) override;
    void on_cell_changed(wxGridEvent& event) override;
    void on_changed_only(wxCommandEvent& event) override;
    void on_plan(wxCommandEvent& event) override;
    void on_apply(wxCommandEvent& event) override;
    void on_cancel(wxCommandEvent& event) override;
    void on_preview(wxCommandEvent& event) override;
    void on_print(wxCommandEvent& event) override;
    void on_export(wxCommandEvent& event) override;
    void on_close_button(wxCommandEvent& event) override;
    void on_close_window(wxCloseEvent& event) override;

private:
    // A row's cells into the table (its choices, its journal column).
    void show_row(std::size_t row);
    void show_told(std::size_t row);
    // Checks the rows again and shows their problems.
    void show_problems();
    void changed();
    void show_title();
    void show_state();
    // Asks before the table's changes are thrown away; true when they may be.
    bool may_discard();
    std::string save_dialog(const std::string& title);
    void read_journal();
    // The plan's frames in words.
    std::string frame_line(std::size_t index) const;
    void sequence_sent(std::size_t index);
    void sequence_ended(const SequenceEnd& end);
    // Where each planned tube is once the first `sent` frames are on the wire.
    void tubes_moved(std::size_t sent);

    RigWindowHost host_;
    std::vector<RigRow> rows_;
    RigCheck check_;
    std::string path_;  // UTF-8; empty for a rig not yet saved
    std::vector<std::string> file_notes_;  // what the reader warned of (unknown columns)
    bool modified_ = false;

    AddressTable told_;
    KnownTubes known_;

    std::optional<RigPlan> plan_;
    std::vector<RigTube> plan_tubes_;
    std::vector<std::size_t> plan_rows_;  // each planned tube's row
    std::string plan_text_;
    bool applying_ = false;
    bool cancelling_ = false;
    std::size_t apply_sent_ = 0;
    // Tells the callbacks posted for this window whether it still exists.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace orven
