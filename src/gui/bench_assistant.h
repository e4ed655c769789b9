#pragma once
// The addressing assistant (Extras > Address Tubes One by One…): bench addressing from the
// window, as the companion's `rig address` does it. The first address, the step (the tube type's
// address step unless changed) and the settings every tube gets are chosen once; then, for each
// tube connected alone on the line, the large button (Space or Enter) sends set-address to all
// tubes, the settings to the new address, and Signalize Address, as one sequence through the
// Communicator (View's SequenceRequest: its worker, the cable, the journal under the job "rig
// address"), and moves on by the step. Below it the tubes done so far; Undo sends Restore Last
// Tube Address to all tubes (the last tube, still alone on the line, returns to the address it had)
// and goes back one step. Opened again, it offers to go on after the last address the journal says
// bench addressing gave (an undone tube's address counts as not given).
//
// The settings are locked once a tube is done (every tube of a run gets the same), and nothing can
// be pressed while a tube's frames go out. GUI thread only; the sequence's reports come through
// View::post_to_gui.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/journal.h"
#include "app/rig_file.h"
#include "app/values.h"
#include "app/view.h"
#include "gui/bench_assistant_ui.h"

namespace orven {

// What the assistant is opened with and gives back (TransferDataToWindow / FromWindow). The
// names are the tables' ("RGBW Tube", "RGB (Static)", "5min", "live"); empty: not sent.
struct BenchChoice {
    int first = 1;
    int step = 3;
    std::string tube_type = "RGBW Tube";
    std::string led_mode, colour, blackout, mode;
};

struct BenchAssistantHost {
    std::function<bool()> connected;
    SequenceCallback start_sequence;
    // Reads the journal of the line, oldest first (as RigWindowHost's).
    std::function<Result<JournalReading, JournalError>(const JournalVisitor& visit, const DamagedVisitor& damaged)>
        read_journal;
};

// The last address bench addressing gave to all tubes, from journal entries taken oldest first:
// each set-address to all tubes under the job "rig address" (one that failed on the line too: its
// tube may have it), less those a Restore Last Tube Address to all tubes under that job took back.
class BenchHistory {
public:
    void apply(const JournalEntry& entry);
    struct Given {
        int address = 0;
        std::chrono::system_clock::time_point time;
    };
    std::optional<Given> last() const;

private:
    std::vector<Given> given_;
};

class BenchAssistant : public dlg_bench_assistant {
public:
    BenchAssistant(wxWindow* parent, BenchAssistantHost host, const BenchChoice& choice);
    ~BenchAssistant() override;

    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;
    const BenchChoice& choice() const { return choice_; }

    // The settings each tube gets, or why they cannot be sent.
    Result<TubeSettings, ValueError> settings() const;
    int next_address() const { return address_; }
    std::size_t tubes_done() const { return done_.size(); }
    bool sending() const { return sending_; }
    // The address the journal's offer goes on from; nothing without one.
    std::optional<int> resume_address() const;
    std::string status_text() const;

    // Addresses the next tube (the large button).
    void next_tube();
    // Undoes the last tube (asks first).
    void undo();

protected:
    void on_tube_type(wxCommandEvent& event) override;
    void on_led_mode(wxCommandEvent& event) override;
    // The first address or the step typed: the large button and the offer follow.
    void on_numbers(wxCommandEvent& event) override;
    void on_resume(wxCommandEvent& event) override;
    void on_next(wxCommandEvent& event) override;
    void on_undo(wxCommandEvent& event) override;
    void on_close_button(wxCommandEvent& event) override;
    void on_close_window(wxCloseEvent& event) override;
    // Space presses the large button wherever the focus is, except in a text or number field.
    void on_char_hook(wxKeyEvent& event) override;

private:
    struct Done {
        int tube = 0;
        int address = 0;
        std::chrono::system_clock::time_point time;
    };
    void fill_led_modes();
    void show_state();
    void send(std::vector<SequenceFrame> frames, bool undoing);
    void ended(const SequenceEnd& end, std::size_t frames, bool undoing);

    BenchAssistantHost host_;
    BenchChoice choice_;
    std::optional<BenchHistory::Given> journal_last_;
    std::vector<Done> done_;
    int address_ = 1;
    bool sending_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace orven
