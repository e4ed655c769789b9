#pragma once
// The application's spine: owns the view and the cable for the whole run, turns the view's
// command events into cable actions and configuration frames, and streams firmware files.

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/journal.h"
#include "app/pacer.h"
#include "base/result.h"
#include "app/view.h"
#include "line/cable.h"

namespace orven {

// Why a command event did not put its frame(s) on the line.
enum class CommandError {
    ignored,    // an unknown name, or arguments of another shape
    not_built,  // a value does not fit its field: nothing was sent (the words say which)
    not_sent,   // the cable did not take it or the line failed (the words say why)
    busy,       // a procedure (a firmware transfer, a sequence) is running: nothing was sent
};
using CommandResult = Result<void, CommandError>;

// Why a firmware transfer did not complete. The words are for the user: what happened, and what
// went out ("Nothing was sent to the tubes." or how many chunks).
enum class TransferError {
    nothing_sent,  // the file or the first frame failed: the tubes are as they were
    interrupted,   // the line failed after frames went out: the tubes wait in their bootloader
    cancelled,     // the user stopped it (cancel_fw_update); the words say what went out
    exiting,       // the tool is closing
};
using TransferResult = Result<void, TransferError>;

class Communicator {
public:
    using ViewFactory = std::function<std::unique_ptr<View>()>;
    using CableFactory = std::function<std::unique_ptr<Cable>()>;

    // Pauses of the procedures, taken through the pacer.
    static constexpr std::chrono::milliseconds LED_MODE_GAP{500};  // colour frame on the wire -> mode frame
    static constexpr std::chrono::milliseconds FW_SIZE_GAP{500};   // size frame on the wire -> first chunk
    static constexpr std::chrono::milliseconds FW_CHUNK_GAP{20};   // before each chunk
    // How long the tubes are given to start their bootloader after Enter Bootloader, before a
    // firmware file follows (the window's firmware assistant and the companion's
    // --bootloader-delay), and the longest such wait taken.
    static constexpr std::chrono::milliseconds BOOTLOADER_DELAY{2000};
    static constexpr std::chrono::milliseconds MAX_BOOTLOADER_DELAY{600000};

    // Start-up in order: create the view, register ui_cb, create the cable, wire its reports to
    // the view (and to the journal) and start its transmitter thread. Without a pacer the real
    // one (SteadyPacer) is used. With a journal every frame the cable reports is recorded there
    // too, and a journal that cannot be written is told to the view once (journal_failed).
    Communicator(const ViewFactory& make_view, const CableFactory& make_cable, std::unique_ptr<Pacer> pacer = nullptr,
                 std::shared_ptr<LineJournal> journal = nullptr);
    // Joins a firmware worker that is still running, then the cable's transmitter; then the
    // journal writes what waits (LineJournal::close) before the view goes.
    ~Communicator();
    Communicator(const Communicator&) = delete;
    Communicator& operator=(const Communicator&) = delete;

    // Runs the GUI until the user quits, then exit().
    void run();

    // Handles one command event; unknown names and malformed arguments are ignored. A failure
    // when a frame could not be built, or was not taken (no port open; with waiting sends: did
    // not go out). While a procedure runs (a firmware transfer, a sequence) no other frame goes
    // out: an event that would send one is refused (busy), and a firmware update started then
    // fails at once with nothing sent. Scans, connects and cancels are taken as always.
    CommandResult ui_cb(const std::string& name, const EventArgs& args);

    // The view's sequence request (View::set_sequence_cb), on the GUI thread: refused while a
    // procedure runs, without a connected cable or while closing; else the frames go out on the
    // sequence worker, recorded in the journal under the request's job, and the request's
    // callbacks are told on the GUI thread. cancel_sequence stops it between two frames.
    Result<void, SequenceRefusal> start_sequence(SequenceRequest request);
    // Whether a firmware transfer or a sequence is running (any thread).
    bool procedure_running() const { return fw_running_ || sequence_running_; }

    // Lists the Config Cables; with auto_connect, connects the view's preferred port when it is
    // listed, else the first port found.
    void cable_scan(bool auto_connect);
    void cable_scan_all(bool auto_connect);
    // Connects (or, when connected, disconnects); a failed connect is told to the view with
    // its cause (cable_connect_failed).
    void cable_connect(const std::string& port);
    void cable_disconnect();
    // Stops the transmitter and prints "Communicator Exit".
    void exit();

    // Streams a firmware file to target tt; runs on the firmware worker (or the caller's
    // thread in the companion). The file is read and checked (read_firmware_file) before the
    // size frame: nothing goes on the line when it fails. Succeeds when the last chunk is on the
    // wire; a failure is also told to the view (fw_update_failed) unless the tool is closing.
    // The view hears of every frame on the wire (fw_update_sent, set_fw_update_progress) and of
    // the completion with the digest of what was sent (fw_update_completed). A cancel_fw_update
    // event stops it before its next frame.
    TransferResult update_firmware(int tt, const std::filesystem::path& fw_filepath);
    // The same transfer of an image the caller has read and checked already (the companion reads
    // the file once, before its question and before any frame, so what it announces is what is
    // sent). Runs on the caller's thread.
    TransferResult send_firmware(int tt, std::span<const std::uint8_t> image);

    // Sends `frames` in order, each handed to the cable once the one before is on the wire and
    // its pause is over, so every prefix of the sequence is what the line got. `sent(i)` is told
    // once frame i is on the wire. Runs on the caller's thread. A failure (not_sent) says why the
    // next frame did not go out; the frames told to `sent` are on the wire. With `cancel`, a cancel
    // seen before a frame ends the sequence there (ignored, "cancelled"), never inside a pause's
    // frame.
    CommandResult send_sequence(std::span<const SequenceFrame> frames, const std::function<void(std::size_t)>& sent,
                                const std::atomic<bool>* cancel = nullptr);

    // With waiting sends, every frame is handed to the cable with set_cmd_data_wait, so a send
    // returns only once the frame is on the wire (the companion). Off by default (the window).
    void set_waiting_sends(bool on) { waiting_sends_ = on; }

    View& view() { return *view_; }
    Cable& cable() { return *cable_; }
    // The journal the frames are recorded in; null without one. Its job (set_job) names the run
    // the frames reported from then on belong to.
    LineJournal* journal() { return journal_.get(); }

private:
    CommandResult send(const FrameResult& frame);
    CommandResult led_mode(int target, const std::string& mode);
    void start_fw_update(int target, const std::string& path);
    void join_worker();
    void join_sequence_worker();
    // The sequence worker's run: the frames, then the end told on the GUI thread.
    void run_sequence(SequenceRequest request);
    // Marks the tool as exiting and wakes every pause.
    void begin_exit();
    // A device came or went (GUI thread): the list again, and a Config Cable that appeared is
    // connected when auto-connect is on, nothing is connected and the list is not of every port.
    void devices_changed(const DeviceEvent& event);
    // The frames of a transfer: the size frame, the pause, the chunks.
    TransferResult transfer_image(int tt, std::span<const std::uint8_t> data);
    // Ends a transfer that did not complete: quietly while exiting, else told to the view.
    TransferResult transfer_failed(Failure<TransferError> failure);

    std::unique_ptr<Pacer> pacer_;
    std::atomic<bool> waiting_sends_{false};
    // The GUI thread's: the last scan's auto-connect flag (or the auto_connect event's) and
    // whether it listed every port.
    bool auto_connect_ = false;
    bool list_all_ = false;
    // Destroyed in reverse order: the worker and the cable end before the journal and the view
    // they report to.
    std::unique_ptr<View> view_;
    std::shared_ptr<LineJournal> journal_;
    std::unique_ptr<Cable> cable_;
    std::thread fw_worker_;
    std::thread sequence_worker_;
    std::atomic<bool> exiting_{false};
    // From the start of a firmware worker or a sequence worker until its last frame's fate is
    // known. Set on the GUI thread, cleared by the worker.
    std::atomic<bool> fw_running_{false};
    std::atomic<bool> sequence_running_{false};
    // Set by cancel_sequence, read by the sequence before each frame; cleared when one starts.
    std::atomic<bool> sequence_cancel_{false};
    // Set by cancel_fw_update (GUI thread), read by the transfer before each frame; cleared when
    // a transfer is started.
    std::atomic<bool> fw_cancel_{false};
};

}  // namespace orven
