// The rig window and the addressing assistant against a host that records what they ask for: the
// layout (mnemonics, names, tooltips), the table edited in place with its problems as they are
// typed (file lines, clashes, overlaps, a static mode without its colour), Add Tubes, Remove and
// Sort, the plan in words, Apply and Cancel (the From column left where the tubes are), "Changed
// only" and the journal's column, saving and the patch sheet; the assistant's steps from the
// keyboard, Undo, and the offer to go on from the journal when it is opened again.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <wx/modalhook.h>
#include <wx/print.h>

#include "app/journal.h"
#include "app/rig_file.h"
#include "gtk_probe.h"
#include "gui/accessible.h"
#include "gui/add_tubes_dialog.h"
#include "gui/bench_assistant.h"
#include "gui/patch_sheet.h"
#include "gui/rig_window.h"
#include "protocol/dmx.h"
#include "protocol/frame_decoder.h"
#include "window_fixture.h"

using namespace orven;
using namespace gui_test;

namespace {

// An empty `part` is found in every text, so a check with an empty string proves nothing.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A swap (1 <-> 5), another swap (9 <-> 13), two tubes that stay, with colours and modes.
const std::string STAGE =
    "address,from,label,tube_type,led_mode,rgb,white,tw,blackout,mode\n"
    "1,5,truss 1 left,RGBW Tube,RGB (Static),\"255,128,0\",,,5min,live\n"
    "5,1,truss 1 right,RGBW Tube,RGBW (8Bit),,,,,live\n"
    "9,13,truss 2 left,RGBW Tube,W (Static),,200,,,live\n"
    "13,9,truss 2 right,RGBW Tube,RGBW (8Bit),,,,,\n"
    "17,,floor left,TW Tube,TW (Static),,,\"128,64\",,live\n"
    "19,,floor right,TW Tube,TW (8Bit),,,,,live\n";

// A frame's report as the cable gives it, at `when`.
SendReport report_of(const Frame& frame, std::chrono::system_clock::time_point when = std::chrono::system_clock::now()) {
    // Stands for a frame that went out: outcome `sent` on a fixed port. Only `wall_time` follows
    // `when`; `steady_time` is the moment of the call.
    SendReport r;
    r.outcome = SendReport::Outcome::sent;
    r.frame = frame;
    r.port = "/dev/ttyUSB0";
    r.wall_time = when;
    r.steady_time = std::chrono::steady_clock::now();
    return r;
}

// `apply` makes the setting on a packet already addressed to `target`. `value()` throws if the
// packet yields no message, so a setting the protocol code refuses ends the test here instead of
// passing on an empty frame.
template <typename Apply>
Frame frame_to(int target, Apply&& apply) {
    DmxConfigPacket p(target);
    apply(p);
    return p.get_message().value();
}

// The host's side: what the windows asked for, and what the journal holds.
struct Recorder {
    // `connected` and `refuse` are read each time a window asks, so a test can flip them while the
    // window is open.
    bool connected = true;
    std::optional<SequenceRefusal> refuse;
    std::vector<SequenceRequest> requests;
    std::vector<Event> events;
    std::vector<JournalEntry> journal;

    // The callback captures `this`, so the recorder has to outlive the window that holds it. With
    // `refuse` set, the request is turned down and not recorded. Otherwise it is stored and
    // reported as started, but nothing runs: the test plays the line itself by calling the stored
    // request's `sent` and `ended`.
    SequenceCallback start() {
        return [this](SequenceRequest request) -> Result<void, SequenceRefusal> {
            if (refuse) return fail(*refuse, "Another procedure is running (a firmware update): nothing was sent.");
            requests.push_back(std::move(request));
            return {};
        };
    }
    // Visits the entries in the order they were told, oldest first, and reports no damaged ones.
    // Each reading goes over `journal` as it is at that moment.
    auto reader() {
        return [this](const JournalVisitor& visit, const DamagedVisitor&) -> Result<JournalReading, JournalError> {
            for (const JournalEntry& e : journal) visit(e);
            return JournalReading{};
        };
    }
    // An empty `job` stands for a frame that belongs to no named procedure; bench addressing is
    // told with "rig address".
    void told(const Frame& frame, std::string job = {}) {
        journal.push_back(journal_entry(report_of(frame), "orven-dmx-config", job));
    }
};

// The question before an Apply, answered with `answer`.
ExpectMessage apply_question(int answer) {
    // Only the first line of the question is given, so the same expectation serves plans of
    // different sizes: 27 frames for the whole stage, 22 after a cancelled run.
    ExpectMessage expected("Apply the rig?\n", "Warning", wxYES_NO, wxICON_EXCLAMATION, answer, true);
    expected.no_default = true;
    return expected;
}

// Each test opens one window on a recorder of its own and drives it through its controls, the
// grid's events and the callbacks in the recorded requests.
class RigWindowTest : public WindowTestBase {
protected:
    // `Destroy()` only queues a top-level window for deletion; the idle pass carries it out. Both
    // come before the base class tears down and before `rec` goes, because the window's callbacks
    // point into this fixture.
    void TearDown() override {
        if (w != nullptr) w->Destroy();
        wxTheApp->ProcessIdle();
        WindowTestBase::TearDown();
    }
    // Call it once in a test: a second call would overwrite `w`, and TearDown destroys only the
    // window `w` points to. A test that needs a filled journal tells its frames first, so that the
    // window finds them.
    RigWindow& open() {
        RigWindowHost host;
        host.connected = [this] { return rec.connected; };
        host.start_sequence = rec.start();
        // Raised events are kept by name and arguments, which lets the cancel test compare the
        // whole list with a single "cancel_sequence".
        host.raise = [this](const EventName& event, EventArgs args) {
            rec.events.push_back(to_event(std::string(event.name), args));
        };
        host.read_journal = rec.reader();
        w = new RigWindow(nullptr, host);
        w->Show();
        return *w;
    }
    std::string write(const std::string& name, const std::string& text) {
        const auto path = home.dir() / name;
        // Binary mode keeps the line ends as written on every platform. The temporary stream
        // closes at the end of this statement, so the file is complete before its path is handed
        // out.
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    // A cell typed and committed, as the grid tells it.
    void edit(int row, int column, const std::string& value) {
        // Setting a cell from code raises no change event, so the event a user's typing would
        // cause is built and sent by hand. Without it the window would not learn of the new value.
        w->gr_tubes->SetCellValue(row, column, u8(value));
        wxGridEvent event(w->gr_tubes->GetId(), wxEVT_GRID_CELL_CHANGED, w->gr_tubes, row, column);
        w->gr_tubes->GetEventHandler()->ProcessEvent(event);
    }
    std::string cell(int row, int column) const { return utf8(w->gr_tubes->GetCellValue(row, column)); }
    std::string problems() const { return utf8(w->en_problems->GetValue()); }

    Recorder rec;
    RigWindow* w = nullptr;
};

}  // namespace

// ---- Layout -------------------------------------------------------------------------------------

TEST(RigWindowLayout, EveryControlHasAMnemonicANameAndATooltip) {
    // The layout class is built alone, with no host behind it, so this test depends on neither a
    // journal nor a cable. It has no fixture, and therefore destroys the dialog itself.
    auto* dlg = new dlg_rig(nullptr);
    struct Row {
        wxWindow* control;
        const char* label;  // with its mnemonic; nullptr: a label before it carries one
        const char* name;
    };
    const Row rows[] = {
        {dlg->bt_open, "&Open\u2026", "Open Rig File"},
        {dlg->bt_save, "&Save", "Save Rig File"},
        {dlg->bt_save_as, "Save &As\u2026", "Save Rig File As"},
        {dlg->bt_add, "Add T&ubes\u2026", "Add Tubes"},
        {dlg->bt_remove, "&Remove", "Remove Tubes"},
        {dlg->bt_sort, "Sort by A&ddress", "Sort by Address"},
        {dlg->gr_tubes, nullptr, "Tubes"},
        {dlg->en_problems, nullptr, "Problems"},
        {dlg->cb_changed_only, "C&hanged only", "Changed Only"},
        {dlg->bt_plan, "&Plan", "Plan"},
        {dlg->bt_apply, "Appl&y\u2026", "Apply"},
        {dlg->bt_cancel, "&Cancel", "Cancel Apply"},
        {dlg->ga_apply, nullptr, "Apply Progress"},
        {dlg->en_plan, nullptr, "Plan"},
        {dlg->bt_preview, "Patch Sheet Pre&view\u2026", "Patch Sheet Preview"},
        {dlg->bt_print, "Pr&int Patch Sheet\u2026", "Print Patch Sheet"},
        {dlg->bt_export, "E&xport Rig File\u2026", "Export Rig File"},
        {dlg->bt_close, "C&lose", "Close"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.label != nullptr) {
            EXPECT_EQ(utf8(row.control->GetLabel()), row.label);
        }
        EXPECT_FALSE(row.control->GetToolTipText().empty());
        // The accessible name is compared only where accessibility support is present; labels and
        // tooltips are checked in every environment.
        if (accessibility_available()) {
            EXPECT_EQ(accessible_text(row.control).name, row.name);
        }
    }
    // Every mnemonic letter once, the labels before the fields included.
    std::vector<char> letters;
    // Only the direct children of `p_sections` are visited, and the first `&` in a label marks its
    // letter. The cast to unsigned char is needed because `tolower` is undefined for negative
    // values, which bytes of UTF-8 text can be.
    for (wxWindow* child : dlg->p_sections->GetChildren()) {
        const std::string label = utf8(child->GetLabel());
        const std::size_t at = label.find('&');
        if (at != std::string::npos && at + 1 < label.size()) {
            letters.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(label[at + 1]))));
        }
    }
    // Sorting puts equal letters side by side, so `adjacent_find` reaching the end means that no
    // letter is used twice.
    std::sort(letters.begin(), letters.end());
    EXPECT_EQ(std::adjacent_find(letters.begin(), letters.end()), letters.end()) << std::string(letters.begin(), letters.end());
    // The count is fixed as well, since a control that lost its mnemonic would still pass the
    // check for duplicates. Adding or removing a control with a mnemonic means changing this
    // number.
    EXPECT_EQ(letters.size(), 17u);
    // The ids carry behaviour: a dialog finds its Escape button by id, and the Apply test expects
    // `GetEscapeId()` to be `wxID_CANCEL` while frames go out.
    EXPECT_EQ(dlg->bt_cancel->GetId(), wxID_CANCEL);
    EXPECT_EQ(dlg->bt_close->GetId(), wxID_CLOSE);
    EXPECT_EQ(dlg->gr_tubes->GetNumberCols(), dlg_rig::COLUMN_COUNT);
    EXPECT_EQ(utf8(dlg->gr_tubes->GetColLabelValue(dlg_rig::COL_TOLD)), "Last Told (Journal)");
    dlg->Destroy();
}

TEST(BenchAssistantLayout, EveryControlHasAMnemonicANameAndATooltip) {
    auto* dlg = new dlg_bench_assistant(nullptr);
    const std::pair<wxWindow*, const char*> named[] = {
        {dlg->sp_first, "First Address"}, {dlg->sp_step, "Address Step"}, {dlg->ch_tube_type, "Tube Type"},
        {dlg->ch_led_mode, "LED Mode"},   {dlg->en_colour, "Static Colour"}, {dlg->ch_blackout, "Auto Blackout"},
        {dlg->ch_mode, "Operating Mode"}, {dlg->bt_resume, "Go On from the Journal"},
        {dlg->bt_next, "Address Next Tube"}, {dlg->li_done, "Tubes Done"}, {dlg->bt_undo, "Undo Last Tube"},
        {dlg->bt_close, "Close"},
    };
    for (const auto& [control, name] : named) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(control->GetToolTipText().empty());
        if (accessibility_available()) {
            EXPECT_EQ(accessible_text(control).name, name);
        }
    }
    // Every mnemonic letter once (the large button's keys are Space and Enter).
    std::vector<char> letters;
    // Here the controls are direct children of the dialog, not of an inner panel, so the walk
    // starts at `dlg`.
    for (wxWindow* child : dlg->GetChildren()) {
        const std::string label = utf8(child->GetLabel());
        const std::size_t at = label.find('&');
        if (at != std::string::npos && at + 1 < label.size()) {
            letters.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(label[at + 1]))));
        }
    }
    std::sort(letters.begin(), letters.end());
    EXPECT_EQ(std::adjacent_find(letters.begin(), letters.end()), letters.end()) << std::string(letters.begin(), letters.end());
    EXPECT_EQ(letters.size(), 11u) << std::string(letters.begin(), letters.end());
    EXPECT_EQ(dlg->bt_close->GetId(), wxID_CLOSE);
    dlg->Destroy();
}

// ---- The table ----------------------------------------------------------------------------------

TEST_F(RigWindowTest, AFileOpensWithItsLinesAndEditsAreCheckedAsTheyAreTyped) {
    RigWindow& rig = open();
    ASSERT_TRUE(rig.open_file(write("stage.csv", STAGE)));
    ASSERT_EQ(rig.gr_tubes->GetNumberRows(), 6);
    EXPECT_EQ(utf8(rig.gr_tubes->GetRowLabelValue(0)), "2");  // the file's line
    EXPECT_EQ(cell(0, dlg_rig::COL_FROM), "5");
    EXPECT_EQ(cell(0, dlg_rig::COL_LED_MODE), "RGB (Static)");
    // The file's three colour columns share one column in the table: row 0 shows its `rgb` value
    // here and row 4 its `tw` value.
    EXPECT_EQ(cell(0, dlg_rig::COL_COLOUR), "255,128,0");
    EXPECT_EQ(cell(4, dlg_rig::COL_COLOUR), "128,64");
    EXPECT_EQ(problems(), "No problems.");
    EXPECT_FALSE(rig.modified());
    EXPECT_EQ(utf8(rig.GetTitle()), "Rig \u2014 stage.csv");

    // The steps build on one another: each edit works on the table the previous one left, so their
    // order matters. A problem between two tubes is told on both rows and counted twice, which is
    // why one clash gives 2 errors.
    struct Step {
        const char* label;
        int row, column;
        const char* value;
        std::vector<std::pair<int, std::string>> told;  // rows and a part of their Problems cell
        std::size_t errors, warnings;
    };
    // Row 2 stays at 9 and an RGBW Tube takes 3 addresses, so it fills 9 to 11. Moving row 3 to 11
    // overlaps it, which is only a warning, while 13 is clear of it. Sharing address 5 with row 1
    // is an error.
    const Step steps[] = {
        {"two tubes to 5", 3, dlg_rig::COL_ADDRESS, "5",
         {{1, "\u2716 line 3: ends on address 5 as line 5"}, {3, "\u2716 line 5: ends on address 5 as line 3"}}, 2, 0},
        {"apart again, but their channels overlap", 3, dlg_rig::COL_ADDRESS, "11",
         {{2, "\u26A0 line 4: the tubes at 9 (line 4) and 11 (line 5) are closer than the 3 addresses"},
          {3, "closer than the 3 addresses of an RGBW Tube"}}, 0, 2},
        {"far enough", 3, dlg_rig::COL_ADDRESS, "13", {}, 0, 0},
        {"a static mode without its colour", 1, dlg_rig::COL_LED_MODE, "W (Static)",
         {{1, "\u2716 line 3: LED mode 'W (Static)' needs its colour: white LEVEL"}}, 1, 0},
        {"its colour", 1, dlg_rig::COL_COLOUR, "40", {}, 0, 0},
        {"a value no table has", 5, dlg_rig::COL_BLACKOUT, "7min", {{5, "\u2716 line 7: unknown blackout timeout '7min'"}}, 1, 0},
        {"cleared", 5, dlg_rig::COL_BLACKOUT, "", {}, 0, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.label);
        edit(s.row, s.column, s.value);
        EXPECT_EQ(rig.check().errors, s.errors) << problems();
        EXPECT_EQ(rig.check().warnings, s.warnings) << problems();
        for (const auto& [row, part] : s.told) {
            EXPECT_TRUE(contains(cell(row, dlg_rig::COL_PROBLEMS), part)) << cell(row, dlg_rig::COL_PROBLEMS);
            EXPECT_TRUE(contains(problems(), part)) << problems();
        }
        // A step that expects nothing must also clear what the step before it left in the Problems
        // field.
        if (s.told.empty()) {
            EXPECT_EQ(problems(), "No problems.");
        }
    }
    EXPECT_EQ(rig.rows()[1].led_mode, "W (Static)");
    EXPECT_EQ(rig.rows()[1].colour, "40");
    EXPECT_TRUE(rig.modified());
    EXPECT_EQ(utf8(rig.GetTitle()), "Rig \u2014 stage.csv *");
}

TEST_F(RigWindowTest, AFileTheReaderRefusesIsToldWithItsLineAndChangesNothing) {
    RigWindow& rig = open();
    ASSERT_TRUE(rig.open_file(write("stage.csv", STAGE)));
    // The first data row is valid and the second is not, as 600 lies beyond the 512 addresses of
    // DMX. That shows whether a file is taken as a whole: the good row must not reach the table
    // either.
    const std::string bad = write("bad.csv", "address,led_mode\n1,rgb-8bit\n600,\n");
    wxTEST_DIALOG(EXPECT_FALSE(rig.open_file(bad)),
                  ExpectMessage("bad.csv' line 3, column address: invalid address '600'", "Error", wxOK, wxICON_ERROR,
                                wxID_OK, true));
    // The six rows and the file name are still those of stage.csv, so a failed opening leaves the
    // earlier rig in place.
    EXPECT_EQ(rig.rows().size(), 6u);
    EXPECT_EQ(rig.file(), (home.dir() / "stage.csv").string());
}

TEST_F(RigWindowTest, TheFilesOwnWarningsAreCountedWithTheRows) {
    RigWindow& rig = open();
    // The tubes at 1 and 9 are far enough apart to give no warning of their own, so the one
    // counted here can only come from the misspelt header.
    ASSERT_TRUE(rig.open_file(write("notes.csv", "address,colr\n1,\n9,\n")));
    EXPECT_EQ(problems().substr(0, problems().find('\n')), "0 errors, 1 warning:") << problems();
    EXPECT_TRUE(contains(problems(), "unknown column 'colr'")) << problems();
}

TEST_F(RigWindowTest, AddTubesRemoveAndSort) {
    RigWindow& rig = open();
    // Add Tubes offers 1 on an empty table, the type's step, and adds what the dialog says.
    class AddFour : public wxExpectModalBase<AddTubesDialog, AddFour> {
    protected:
        // Runs in place of the dialog's modal loop, and the id it returns is what the window gets
        // as the user's answer. The defaults are checked before anything is changed.
        int OnInvoked(AddTubesDialog* dlg) const override {
            EXPECT_EQ(dlg->sp_first->GetValue(), 1);
            EXPECT_EQ(dlg->sp_step->GetValue(), 3);
            dlg->sp_count->SetValue(4);
            // Selecting from code sends no event either, so the choice event follows by hand; its
            // handler is what turns the step from 3 to 2.
            dlg->ch_tube_type->SetSelection(1);  // TW Tube: its step
            wxCommandEvent chosen(wxEVT_CHOICE, dlg->ch_tube_type->GetId());
            dlg->ch_tube_type->HandleWindowEvent(chosen);
            EXPECT_EQ(dlg->sp_step->GetValue(), 2);
            return wxID_OK;
        }
    };
    wxTEST_DIALOG(click(rig.bt_add), AddFour());
    ASSERT_EQ(rig.rows().size(), 4u);
    // Four tubes from address 1 in steps of 2 stand at 1, 3, 5 and 7.
    EXPECT_EQ(rig.rows()[3].address, "7");
    EXPECT_EQ(rig.rows()[3].tube_type, "TW Tube");
    EXPECT_EQ(utf8(rig.gr_tubes->GetRowLabelValue(0)), "+");  // not from a file
    // The next Add Tubes starts after the highest, with the last row's type.
    class Defaults : public wxExpectModalBase<AddTubesDialog, Defaults> {
    protected:
        int OnInvoked(AddTubesDialog* dlg) const override {
            // The highest tube is a TW Tube at 7, which takes 7 and 8, so 9 is the next free
            // address. Answering Cancel must then leave the four rows as they are.
            EXPECT_EQ(dlg->sp_first->GetValue(), 9);
            EXPECT_EQ(utf8(dlg->ch_tube_type->GetStringSelection()), "TW Tube");
            return wxID_CANCEL;
        }
    };
    wxTEST_DIALOG(click(rig.bt_add), Defaults());
    EXPECT_EQ(rig.rows().size(), 4u);

    // Remove the row with the cursor; then sort what is left by address.
    rig.gr_tubes->SetGridCursor(1, dlg_rig::COL_LABEL);
    rig.gr_tubes->ClearSelection();
    click(rig.bt_remove);
    ASSERT_EQ(rig.rows().size(), 3u);
    EXPECT_EQ(rig.rows()[1].address, "5");
    // The table now reads 20, 5, 7, which is already the order of the addresses as text. Only a
    // sort by number gives 5, 7, 20, and the grid must show the same order as the rows.
    edit(0, dlg_rig::COL_ADDRESS, "20");
    click(rig.bt_sort);
    std::vector<std::string> order;
    for (const RigRow& r : rig.rows()) order.push_back(r.address);
    EXPECT_EQ(order, (std::vector<std::string>{"5", "7", "20"}));
    EXPECT_EQ(cell(2, dlg_rig::COL_ADDRESS), "20");
}

// ---- Plan and apply -----------------------------------------------------------------------------

TEST_F(RigWindowTest, ThePlanInWordsNamesEachFramesRowAndSumsItUp) {
    RigWindow& rig = open();
    ASSERT_TRUE(rig.open_file(write("stage.csv", STAGE)));
    click(rig.bt_plan);
    ASSERT_TRUE(rig.plan().has_value());
    const std::string text = rig.plan_text();
    // Tubes 1 and 5 swap places, and neither can move first without sharing an address with the
    // other. The plan therefore parks the tube at 5 on the spare address 512, moves 1 to 5, and
    // brings 512 to 1: three frames for each swap.
    EXPECT_TRUE(contains(text, "1  Set address 512 \u2192 tube 5  (line 2 'truss 1 left'; to the spare address, "
                               "breaking a cycle)\n"))
        << text;
    EXPECT_TRUE(contains(text, "2  Set address 5 \u2192 tube 1  (line 3 'truss 1 right')\n")) << text;
    EXPECT_TRUE(contains(text, "Set static colour 255,128,0 \u2192 tube 1  (line 2 'truss 1 left'; then 500 ms)") ||
                contains(text, "\u2192 tube 1  (line 2 'truss 1 left'; then 500 ms)"))
        << text;
    // The 27 frames are 6 for the two swaps and 21 settings. Each tube gets its type and LED mode
    // (12), three static modes add a colour (3), one row has a blackout time (1), and five rows
    // have an operating mode (5).
    EXPECT_TRUE(contains(text, "4 tubes moved, 2 cycles broken, 27 frames, about 2 s on the line")) << text;
    // A change makes the plan out of date.
    edit(5, dlg_rig::COL_LABEL, "floor right, downstage");
    EXPECT_FALSE(rig.plan().has_value());
    EXPECT_EQ(utf8(rig.en_plan->GetValue()), "The table changed since the plan: press Plan again.");

    // Rows with errors are not planned: told, nothing planned.
    edit(1, dlg_rig::COL_ADDRESS, "1");
    wxTEST_DIALOG(click(rig.bt_plan),
                  ExpectMessage("The rig cannot be planned.\n2 rows of the table have errors", "Error", wxOK,
                                wxICON_ERROR, wxID_OK, true));
    EXPECT_FALSE(rig.plan().has_value());
}

TEST_F(RigWindowTest, ApplySendsThePlanAsOneSequenceAndCancelLeavesTheFromColumnWhereTheTubesAre) {
    RigWindow& rig = open();
    ASSERT_TRUE(rig.open_file(write("stage.csv", STAGE)));
    // Apply is pressed without Plan before it, so it has to make the plan itself; the plan it made
    // is read from `rig.plan()` below.
    wxTEST_DIALOG(click(rig.bt_apply),
                  question("Apply the rig?\n27 frames go out to 6 tubes: 4 tubes moved, 2 cycles broken, about 2 s on "
                           "the line.\nCancel stops between two frames; no two tubes ever share an address.",
                           wxID_YES));
    ASSERT_EQ(rec.requests.size(), 1u);
    // This reference points into the vector of requests. The second Apply adds to that vector and
    // may move its elements, so `r` must not be used after that point; the later request is
    // reached by index.
    SequenceRequest& r = rec.requests[0];
    EXPECT_EQ(r.job, "rig apply");
    ASSERT_EQ(r.frames.size(), rig.plan()->frames.size());
    // Pauses are compared along with the frames, since a wait after a static colour is part of the
    // plan.
    for (std::size_t i = 0; i < r.frames.size(); ++i) {
        EXPECT_EQ(r.frames[i].frame, rig.plan()->frames[i].frame);
        EXPECT_EQ(r.frames[i].pause_after, rig.plan()->frames[i].pause_after);
    }
    // While it runs: nothing else to press but Cancel, no cell to edit.
    EXPECT_TRUE(rig.applying());
    EXPECT_TRUE(rig.bt_cancel->IsShown());
    EXPECT_TRUE(rig.bt_cancel->IsEnabled());
    for (wxWindow* c : std::initializer_list<wxWindow*>{rig.bt_plan, rig.bt_apply, rig.bt_open, rig.bt_add, rig.bt_close}) {
        EXPECT_FALSE(c->IsEnabled()) << utf8(c->GetLabel());
    }
    EXPECT_FALSE(rig.gr_tubes->IsEditable());
    EXPECT_EQ(rig.GetEscapeId(), wxID_CANCEL);
    // The text counts from 1 and names the frame now on its way, so "Frame 1" stands there before
    // any `sent` call. `sent` takes an index from 0: after `sent(4)`, the text is at frame 6.
    EXPECT_EQ(rig.frame_text(), "Frame 1 of 27: " + std::string("  1  Set address 512 \u2192 tube 5  (line 2 'truss 1 "
                                                               "left'; to the spare address, breaking a cycle)"));
    // Five frames out: 5 -> 512, 1 -> 5, 512 -> 1, 13 -> 512, 9 -> 13. Cancel.
    for (std::size_t i = 0; i < 5; ++i) r.sent(i);
    EXPECT_TRUE(contains(rig.frame_text(), "Frame 6 of 27: ")) << rig.frame_text();
    EXPECT_TRUE(contains(rig.frame_text(), "Set address 9 \u2192 tube 512  (line 4 'truss 2 left')")) << rig.frame_text();
    // Cancel only asks the host to stop. The window stays locked, with the button greyed so that
    // it cannot ask twice, until `ended` says how many frames got out.
    click(rig.bt_cancel);
    EXPECT_EQ(rec.events, (std::vector<Event>{{"cancel_sequence", {}}}));
    EXPECT_FALSE(rig.bt_cancel->IsEnabled());
    r.ended({SequenceEnd::How::cancelled, 5, {}});
    EXPECT_FALSE(rig.applying());
    EXPECT_TRUE(rig.bt_plan->IsEnabled());
    EXPECT_TRUE(rig.gr_tubes->IsEditable());
    EXPECT_EQ(rig.frame_text(), "Cancelled: 5 of 27 frames are on the line; no two tubes share an address. The From "
                                "column says where each tube is now: Plan and Apply go on from there.");
    // The five frames finished the first swap and moved truss 2 right to 13, so those rows need no
    // From any more. Truss 2 left is still parked on 512 with its last move unsent. The two floor
    // tubes never had a From.
    std::vector<std::string> from;
    for (const RigRow& row : rig.rows()) from.push_back(row.from);
    EXPECT_EQ(from, (std::vector<std::string>{"", "", "512", "", "", ""}));
    EXPECT_TRUE(rig.modified());

    // Planned again from there: one move, then every setting.
    click(rig.bt_plan);
    EXPECT_TRUE(contains(rig.plan_text(), "  1  Set address 9 \u2192 tube 512  (line 4 'truss 2 left')\n")) << rig.plan_text();
    EXPECT_TRUE(contains(rig.plan_text(), "1 tube moved, 0 cycles broken, 22 frames")) << rig.plan_text();

    // Completed: every tube at its address, the From column empty.
    wxTEST_DIALOG(click(rig.bt_apply), apply_question(wxID_YES));
    ASSERT_EQ(rec.requests.size(), 2u);
    // No `sent` call comes before this one: the completed end alone is enough to clear the From
    // column, including the 512 in row 2.
    rec.requests[1].ended({SequenceEnd::How::completed, 22, {}});
    for (const RigRow& row : rig.rows()) EXPECT_EQ(row.from, "");
    EXPECT_EQ(rig.frame_text(), "Applied: 22 frames on the line; every tube is at its address (the From column is "
                                "cleared).");
}

TEST_F(RigWindowTest, NothingIsSentWithoutACableWhileAnotherProcedureRunsOrWhenTheQuestionIsAnsweredNo) {
    RigWindow& rig = open();
    ASSERT_TRUE(rig.open_file(write("stage.csv", STAGE)));
    // Without a cable the error comes in place of the question: the user is not asked to confirm
    // something that cannot start.
    rec.connected = false;
    wxTEST_DIALOG(click(rig.bt_apply), error_message(text::NOT_CONNECTED));
    rec.connected = true;
    wxTEST_DIALOG(click(rig.bt_apply), apply_question(wxID_NO));
    rec.refuse = SequenceRefusal::busy;
    // Two dialogs are expected, in this order. The refusal is known only once the host has been
    // asked, which happens after Yes, and the host's own words are shown below the first line.
    wxTEST_DIALOG(click(rig.bt_apply),
                  apply_question(wxID_YES),
                  error_message("Nothing was sent.\nAnother procedure is running (a firmware update): nothing was sent."));
    EXPECT_TRUE(rec.requests.empty());
    EXPECT_FALSE(rig.applying());
}

TEST_F(RigWindowTest, TheJournalsColumnAndChangedOnly) {
    // The journal: the tube at 19 was told its type, LED mode and operating mode already.
    rec.told(frame_to(19, [](DmxConfigPacket& p) { p.set_tube_type("TW Tube"); }));
    rec.told(frame_to(19, [](DmxConfigPacket& p) { p.set_led_output("TW (8Bit)"); }));
    rec.told(frame_to(19, [](DmxConfigPacket& p) { p.set_operating_mode("live"); }));
    RigWindow& rig = open();
    ASSERT_TRUE(rig.open_file(write("stage.csv", STAGE)));
    EXPECT_TRUE(contains(cell(5, dlg_rig::COL_TOLD), "TW Tube, TW (8Bit), live \u2014 ")) << cell(5, dlg_rig::COL_TOLD);
    // The journal has nothing for tube 17, so its cell is empty rather than filled from the table.
    EXPECT_EQ(cell(4, dlg_rig::COL_TOLD), "");
    // A frame on the line shows at once.
    rig.line_report(report_of(frame_to(17, [](DmxConfigPacket& p) { p.set_blackout_timeout("5min"); })));
    EXPECT_TRUE(contains(cell(4, dlg_rig::COL_TOLD), "5min \u2014 ")) << cell(4, dlg_rig::COL_TOLD);

    set_check(rig.cb_changed_only, true);
    click(rig.bt_plan);
    // Tube 19's three frames are all its row asks for, so it drops out of the plan altogether: 27
    // - 3 = 24. The blackout time told to tube 17 saves nothing, because its row sets none.
    EXPECT_TRUE(contains(rig.plan_text(), "24 frames, about 2 s on the line; 3 frames left out: the journal says their "
                                          "tubes were last told the same"))
        << rig.plan_text();
    EXPECT_FALSE(contains(rig.plan_text(), "\u2192 tube 19")) << rig.plan_text();
    set_check(rig.cb_changed_only, false);
    // Plan is not pressed again here: unticking the box makes the plan anew.
    EXPECT_TRUE(contains(rig.plan_text(), "27 frames")) << "the plan follows the box";
}

TEST_F(RigWindowTest, SavedAndExportedFilesReadBackAsTheTable) {
    RigWindow& rig = open();
    ASSERT_TRUE(rig.open_file(write("stage.csv", STAGE)));
    // A spreadsheet would take a label that starts with "=" for a formula. However the file writes
    // it, reading it back has to give the same text.
    edit(0, dlg_rig::COL_LABEL, "=cmd|' /C calc'!A0");
    const std::string copy = (home.dir() / "handover.csv").string();
    // With `true` the call is an export: the rows are written, but the window keeps its file name
    // and its unsaved mark. The plain call further down takes over the new name and clears the
    // mark.
    ASSERT_TRUE(rig.save_file(copy, true));
    EXPECT_TRUE(rig.modified()) << "an export leaves the window's own file as it was";
    EXPECT_EQ(rig.file(), (home.dir() / "stage.csv").string());
    const RigFileResult back = read_rig_file(copy, "handover.csv");
    ASSERT_TRUE(back.ok()) << back.words();
    EXPECT_EQ(rows_of(back->tubes), rig.rows()) << "the same rows, the same lines";
    EXPECT_EQ(back->tubes[0].label, "=cmd|' /C calc'!A0");

    const std::string saved = (home.dir() / "renamed.csv").string();
    ASSERT_TRUE(rig.save_file(saved));
    EXPECT_FALSE(rig.modified());
    EXPECT_EQ(rig.file(), saved);
    EXPECT_EQ(utf8(rig.GetTitle()), "Rig \u2014 renamed.csv");

    // Rows with errors are not written.
    edit(1, dlg_rig::COL_ADDRESS, "0");
    wxTEST_DIALOG(EXPECT_FALSE(rig.save_file(saved)),
                  ExpectMessage("The rig file could not be saved.\n'renamed.csv': rows with errors cannot be saved",
                                "Error", wxOK, wxICON_ERROR, wxID_OK, true));
}

TEST_F(RigWindowTest, ThePatchSheetListsTheTubesByAddressAndPrintsThemOnPages) {
    RigWindow& rig = open();
    ASSERT_TRUE(rig.open_file(write("stage.csv", STAGE)));
    click(rig.bt_sort);
    // Changed after sorting and not sorted again, so the table now starts with address 30. The
    // sheet still lists that tube last: it puts the rows in order itself and does not rely on the
    // table's.
    edit(0, dlg_rig::COL_ADDRESS, "30");
    const auto sheet = rig.sheet_rows();
    ASSERT_EQ(sheet.size(), 6u);
    EXPECT_EQ(sheet[0], (std::vector<std::string>{"truss 1 right", "5", "RGBW Tube", "RGBW (8Bit)", ""}));
    EXPECT_EQ(sheet[5], (std::vector<std::string>{"truss 1 left", "30", "RGBW Tube", "RGB (Static)", "255,128,0"}));
    EXPECT_EQ(rig.sheet_title(), "Patch sheet \u2014 stage.csv");

    // The preview window shows it, and closes again.
    click(rig.bt_preview);
    wxPreviewFrame* preview = nullptr;
    // The window keeps its preview to itself, so it is looked up by type among all top-level
    // windows.
    for (wxWindow* top : wxTopLevelWindows) {
        if (auto* frame = dynamic_cast<wxPreviewFrame*>(top)) preview = frame;
    }
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(utf8(preview->GetTitle()), "Patch Sheet Preview");
    // Closing with `true` cannot be vetoed; the idle pass then deletes the frame, so it is gone
    // before the next preview is made.
    preview->Close(true);
    wxTheApp->ProcessIdle();

    // A long rig goes on as many pages as it needs, each line on one of them.
    std::vector<std::vector<std::string>> many(200, {"truss", "1", "RGBW Tube", "RGBW (8Bit)", ""});
    // The preview object owns the printout it is given and deletes it, hence the bare `new`. The
    // null second argument means there is no printout for printing from the preview.
    wxPrintPreview pages(new PatchSheet("Patch sheet", "200 tubes", many), nullptr);
    ASSERT_TRUE(pages.IsOk());
    const int count = static_cast<PatchSheet*>(pages.GetPrintout())->pages();
    // The bounds are loose because the lines on a page depend on the font and paper of the
    // machine. From 4 to 9 pages for 200 tubes is an average of 50 down to about 22 a page.
    EXPECT_GT(count, 3);
    EXPECT_LT(count, 10);
    int first = 0, last = 0, from = 0, to = 0;
    // The range announced to the print system has to end on the last page, or pages would be
    // missing or blank.
    pages.GetPrintout()->GetPageInfo(&first, &last, &from, &to);
    EXPECT_EQ(last, count);
}

// ---- The addressing assistant -------------------------------------------------------------------

namespace {

class BenchTest : public WindowTestBase {
protected:
    // Same order as in the rig window's fixture: the assistant has to be gone before the recorder
    // its callbacks use.
    void TearDown() override {
        if (b != nullptr) b->Destroy();
        wxTheApp->ProcessIdle();
        WindowTestBase::TearDown();
    }
    BenchAssistant& open(BenchChoice choice = {}) {
        BenchAssistantHost host;
        host.connected = [this] { return rec.connected; };
        host.start_sequence = rec.start();
        host.read_journal = rec.reader();
        b = new BenchAssistant(nullptr, host, choice);
        b->Show();
        return *b;
    }
    // The frames of request `i`: "all 0x40", "4 0x60".
    std::vector<std::string> frames(std::size_t i) const {
        std::vector<std::string> out;
        for (const SequenceFrame& f : rec.requests.at(i).frames) {
            const DecodedFrame d = decode_frame(f.frame).value();
            char code[8];
            std::snprintf(code, sizeof code, "0x%02X", static_cast<unsigned>(d.command));
            out.push_back((d.target == ALL_TUBES ? std::string("all") : std::to_string(d.target)) + " " + code);
        }
        return out;
    }
    // The request's frames on the line.
    void completes(std::size_t i) {
        SequenceRequest& r = rec.requests.at(i);
        r.ended({SequenceEnd::How::completed, r.frames.size(), {}});
    }
    Recorder rec;
    BenchAssistant* b = nullptr;
};

}  // namespace

TEST_F(BenchTest, SpaceAddressesEachTubeInTurnAndUndoGoesBackOneStep) {
    BenchChoice choice;
    choice.first = 13;
    choice.led_mode = "RGB (Static)";
    choice.colour = "255,0,0";
    choice.mode = "live";
    BenchAssistant& a = open(choice);
    // Keys reach a GTK window only once it is on the screen, so the loop runs until it is mapped.
    ASSERT_TRUE(run_loop_until([&] { return gtk::mapped(&a); }));
    EXPECT_EQ(utf8(a.bt_next->GetLabel()), "Tube 1 \u2192 address 13: connect it alone and press Space");
    EXPECT_FALSE(a.bt_resume->IsShown()) << "no bench addressing in the journal";

    // Space from the list of tubes done (the focus anywhere but a field).
    a.li_done->SetFocus();
    ASSERT_TRUE(gtk::send_key(&a, ' ', 0));
    ASSERT_TRUE(run_loop_until([&] { return !rec.requests.empty(); }, std::chrono::seconds(2)));
    EXPECT_EQ(rec.requests[0].job, "rig address");
    // Set-address 13 to all tubes, the tube type, the colour and its LED mode, the operating mode,
    // then Signalize Address at 13.
    EXPECT_EQ(frames(0), (std::vector<std::string>{"all 0x40", "13 0x10", "13 0x31", "13 0x30", "13 0x11", "13 0x60"}));
    // Frame 2 is the static colour; the tube gets half a second before the LED mode that uses it,
    // the same pause the rig plan shows.
    EXPECT_EQ(rec.requests[0].frames[2].pause_after, std::chrono::milliseconds(500));
    EXPECT_TRUE(a.sending());
    EXPECT_FALSE(a.bt_next->IsEnabled());
    ASSERT_TRUE(gtk::send_key(&a, ' ', 0));  // nothing while it is on its way
    // That nothing happens cannot be waited for, so the loop runs for a short while to give a
    // wrongly accepted key time to show up.
    run_loop_for(std::chrono::milliseconds(50));
    EXPECT_EQ(rec.requests.size(), 1u);
    completes(0);
    EXPECT_EQ(a.li_done->GetCount(), 1u);
    EXPECT_TRUE(contains(utf8(a.li_done->GetString(0)), "Tube 1 \u2192 address 13")) << utf8(a.li_done->GetString(0));
    // The default step of 3 follows 13 with 16. The tube is counted and the button moves on only
    // after the sequence has completed.
    EXPECT_EQ(utf8(a.bt_next->GetLabel()), "Tube 2 \u2192 address 16: connect it alone and press Space");
    EXPECT_FALSE(a.sp_first->IsEnabled()) << "the settings hold for the whole run";

    // Enter presses it too (the focus is back on it).
    ASSERT_TRUE(gtk::send_key(&a, 0xff0d, 0));  // GDK_KEY_Return
    ASSERT_TRUE(run_loop_until([&] { return rec.requests.size() == 2; }, std::chrono::seconds(2)));
    EXPECT_EQ(frames(1).front(), "all 0x40");
    EXPECT_EQ(frames(1).back(), "16 0x60");
    completes(1);
    EXPECT_EQ(a.next_address(), 19);

    // Undo: Restore Last Tube Address to all tubes, then back one step.
    wxTEST_DIALOG(click(a.bt_undo),
                  question("Undo tube 2?\nRestore Last Tube Address goes out to all tubes: the tube on the line goes "
                           "back from address 16 to the address it had before.",
                           wxID_YES));
    ASSERT_EQ(rec.requests.size(), 3u);
    EXPECT_EQ(frames(2), std::vector<std::string>{"all 0x41"});
    completes(2);
    EXPECT_EQ(a.li_done->GetCount(), 1u);
    EXPECT_EQ(a.next_address(), 16);
    EXPECT_EQ(utf8(a.bt_next->GetLabel()), "Tube 2 \u2192 address 16: connect it alone and press Space");

    // A line that failed: the tube is not counted, and the next press sends the same again.
    click(a.bt_next);
    rec.requests[3].ended({SequenceEnd::How::failed, 1, "the line stopped taking data"});
    EXPECT_EQ(a.li_done->GetCount(), 1u);
    EXPECT_EQ(a.next_address(), 16);
    EXPECT_TRUE(contains(a.status_text(), "Tube 2: 1 of 6 frames went out (the line stopped taking data)"))
        << a.status_text();
}

TEST_F(BenchTest, SettingsThatCannotBeSentAreToldBeforeAnythingGoesOut) {
    BenchChoice choice;
    choice.tube_type = "TW Tube";
    choice.step = 2;
    choice.led_mode = "TW (Static)";
    BenchAssistant& a = open(choice);
    wxTEST_DIALOG(click(a.bt_next),
                  ExpectMessage("The tube cannot be addressed.\nLED mode 'TW (Static)' needs its colour", "Error", wxOK,
                                wxICON_ERROR, wxID_OK, true));
    // The colour is still missing here, yet the message is about the cable: the connection is
    // checked before the settings.
    rec.connected = false;
    wxTEST_DIALOG(click(a.bt_next), error_message(text::NOT_CONNECTED));
    EXPECT_TRUE(rec.requests.empty());
    // The first address typed: the large button says it at once.
    a.sp_first->SetValue(101);
    wxCommandEvent typed(wxEVT_SPINCTRL, a.sp_first->GetId());
    a.sp_first->HandleWindowEvent(typed);
    EXPECT_EQ(utf8(a.bt_next->GetLabel()), "Tube 1 \u2192 address 101: connect it alone and press Space");
    // A new type brings its step and its LED modes.
    rec.connected = true;
    a.ch_tube_type->SetSelection(0);
    wxCommandEvent chosen(wxEVT_CHOICE, a.ch_tube_type->GetId());
    a.ch_tube_type->HandleWindowEvent(chosen);
    EXPECT_EQ(a.sp_step->GetValue(), 3);
    EXPECT_EQ(a.ch_led_mode->GetCount(), 13u);  // "(not sent)" and the twelve RGBW modes
}

TEST_F(BenchTest, OpenedAgainItOffersToGoOnAfterTheJournalsLastBenchAddress) {
    const auto set_all = [](int address) { return frame_to(ALL_TUBES, [&](DmxConfigPacket& p) { p.set_tube_address(address); }); };
    rec.told(set_all(1), "rig address");
    rec.told(set_all(4), "rig address");
    rec.told(set_all(7), "rig address");
    rec.told(frame_to(ALL_TUBES, [](DmxConfigPacket& p) { p.restore_tube_address(); }), "rig address");  // 7 undone
    // Told without a job, so it does not count as bench addressing, although it is the newest
    // address in the journal.
    rec.told(set_all(100));  // not bench addressing's
    BenchAssistant& a = open();
    ASSERT_TRUE(a.bt_resume->IsShown());
    EXPECT_TRUE(contains(utf8(a.lb_resume->GetLabel()), "The journal says bench addressing last gave address 4 ("))
        << utf8(a.lb_resume->GetLabel());
    // Of 1, 4 and 7 the last was undone, so 4 is the address that holds, and the default step of 3
    // leads on to 7.
    EXPECT_EQ(utf8(a.bt_resume->GetLabel()), "&Go On from Address 7");
    click(a.bt_resume);
    EXPECT_EQ(a.next_address(), 7);
    // Only the address goes on from the journal; the tubes are counted from 1 again in the new
    // run.
    EXPECT_EQ(utf8(a.bt_next->GetLabel()), "Tube 1 \u2192 address 7: connect it alone and press Space");
    EXPECT_FALSE(a.bt_resume->IsShown());
    click(a.bt_next);
    ASSERT_EQ(rec.requests.size(), 1u);
    EXPECT_EQ(frames(0).front(), "all 0x40");
    EXPECT_EQ(frames(0).back(), "7 0x60");
}
