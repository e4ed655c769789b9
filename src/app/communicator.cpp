#include "app/communicator.h"

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <optional>
#include <span>

#include "app/firmware_file.h"
#include "app/sha256.h"
#include "base/text.h"
#include "base/words.h"
#include "protocol/dmx.h"
#include "protocol/modes.h"

namespace orven {

namespace {

// Builds one packet for `target` with one command applied; no frame when a value does not fit
// its field.
template <typename Apply>
FrameResult build_frame(int target, Apply&& apply) {
    DmxConfigPacket packet(target);
    apply(packet);
    return packet.get_message();
}

constexpr const char* NOTHING_SENT = WORDS("Nothing was sent to the tubes.");

// What a transfer that stopped after its size frame had put on the line, and where that leaves
// the tubes.
std::string what_went_out(std::size_t chunks_sent, std::size_t chunks, std::size_t bytes_sent, std::size_t size) {
    if (chunks_sent == 0) {
        return tr("Only the announcement of the file's size was sent, no firmware data: the tubes wait in their "
                  "bootloader; start the update again.");
    }
    // The counts' own plural forms, then the sentence around them.
    const std::string chunk_words = fill(tr_n("{} chunk", "{} chunks", chunks_sent), {std::to_string(chunks_sent)});
    const std::string byte_words = fill(tr_n("{} byte", "{} bytes", bytes_sent), {std::to_string(bytes_sent)});
    return fill(tr("{} of {} ({} of {}) were sent: the tubes wait in their bootloader and need the update again."),
                {chunk_words, std::to_string(chunks), byte_words, std::to_string(size)});
}

// A transfer that stopped after frames went out.
Failure<TransferError> interrupted(const std::string& reason, std::size_t chunks_sent, std::size_t chunks,
                                   std::size_t bytes_sent, std::size_t size) {
    return fail(TransferError::interrupted,
                fill(tr("The firmware update did not complete: the Config Cable stopped sending ({}).\n{}"),
                     {reason_words(reason), what_went_out(chunks_sent, chunks, bytes_sent, size)}));
}

Failure<TransferError> cancelled(std::size_t chunks_sent, std::size_t chunks, std::size_t bytes_sent,
                                 std::size_t size) {
    return fail(TransferError::cancelled,
                fill(tr("The firmware update was cancelled.\n{}"), {what_went_out(chunks_sent, chunks, bytes_sent, size)}));
}

}  // namespace

Communicator::Communicator(const ViewFactory& make_view, const CableFactory& make_cable, std::unique_ptr<Pacer> pacer,
                           std::shared_ptr<LineJournal> journal)
    : pacer_(pacer ? std::move(pacer) : make_steady_pacer()) {
    view_ = make_view();
    journal_ = std::move(journal);
    if (journal_) {
        // Told on the journal's writer thread: the view shows it on its own.
        journal_->set_warning_cb([this](const std::string& words) {
            view_->post_to_gui([this, words] { view_->journal_failed(words); });
        });
    }
    // The view learns what became of each frame from the cable's reports, not from the result.
    view_->set_event_cb([this](const std::string& name, const EventArgs& args) { static_cast<void>(ui_cb(name, args)); });
    view_->set_sequence_cb([this](SequenceRequest request) { return start_sequence(std::move(request)); });
    if (journal_) view_->set_journal(journal_);
    cable_ = make_cable();
    cable_->set_unplug_cb([this](const std::string& reason) { view_->cable_lost(reason); });
    // Both hand the report over and return: the line never waits for the window or the disk.
    cable_->set_report_cb([this](const SendReport& report) {
        view_->line_report(report);
        if (journal_) journal_->record(report);
    });
    cable_->set_device_cb([this](const DeviceEvent& event) {
        view_->post_to_gui([this, event] { devices_changed(event); });
    });
    cable_->start();
}

Communicator::~Communicator() {
    // A firmware worker may be pausing or waiting for a send: exiting wakes the pause and the
    // cable's exit makes the waiting send fail, so the worker ends and can be joined.
    begin_exit();
    if (cable_) cable_->exit();
    join_worker();
    join_sequence_worker();
    // The transmitter ends (and closes the port) while the view it reports to still exists.
    cable_.reset();
    // Every report is in by now: what waits is written while the view can still be told.
    if (journal_) journal_->close();
}

void Communicator::run() {
    view_->start();
    exit();
}

void Communicator::exit() {
    begin_exit();
    cable_->exit();
    std::cout << "Communicator Exit" << std::endl;
}

void Communicator::begin_exit() {
    exiting_ = true;
    pacer_->wake_all();
}

CommandResult Communicator::send(const FrameResult& frame) {
    // A value that does not fit its field: no frame, nothing sent.
    if (!frame) return fail(CommandError::not_built, frame.words());
    if (waiting_sends_) {
        if (const SendResult sent = cable_->set_cmd_data_wait(frame.value()); !sent)
            return fail(CommandError::not_sent, sent.words());
        return {};
    }
    if (!cable_->set_cmd_data(frame.value())) return fail(CommandError::not_sent, reasons::NO_PORT_OPEN);
    return {};
}

CommandResult Communicator::ui_cb(const std::string& name, const EventArgs& args) {
    const auto event = std::find_if(events::ALL.begin(), events::ALL.end(),
                                    [&name](const EventName& e) { return e.name == name; });
    // Unknown names and arguments of another shape are ignored.
    if (event == events::ALL.end() || !args_fit(event->shape, args)) {
        return fail(CommandError::ignored, "no such command event: " + quote(name));
    }
    auto is = [&name](const EventName& e) { return name == e.name; };

    if (is(events::SCAN)) {
        cable_scan(std::get<bool>(args[0]));
        return {};
    }
    if (is(events::SCAN_ALL)) {
        cable_scan_all(std::get<bool>(args[0]));
        return {};
    }
    if (is(events::CONNECT)) {
        cable_connect(std::get<std::string>(args[0]));
        return {};
    }
    if (is(events::AUTO_CONNECT)) {
        auto_connect_ = std::get<bool>(args[0]);
        return {};
    }
    if (is(events::CANCEL_FW_UPDATE)) {
        fw_cancel_ = true;
        return {};
    }
    if (is(events::CANCEL_SEQUENCE)) {
        sequence_cancel_ = true;
        return {};
    }
    // Every other event sends: never in the middle of a running procedure, whose frames would be
    // mixed with this one's (a restart between two firmware chunks, a mode frame between a
    // colour and its LED mode).
    // (A firmware update started meanwhile is told as a transfer that could not start.)
    if (procedure_running() && !is(events::START_FW_UPDATE)) {
        return fail(CommandError::busy, "another procedure is running (a firmware update or a sequence of frames); "
                                        "nothing was sent");
    }

    // Every other event is for a target.
    const int tt = std::get<int>(args[0]);

    // Events whose only argument is the target: one command without a value.
    using Op = void (DmxConfigPacket::*)();
    struct PlainEvent {
        EventName event;
        Op op;
    };
    static constexpr PlainEvent PLAIN_EVENTS[] = {
        {events::RESTART, &DmxConfigPacket::restart_tube},
        {events::SIGNALIZE_ADDRESS, &DmxConfigPacket::show_address},
        {events::SYNC, &DmxConfigPacket::sync_tube},
        {events::SIGNALIZE_FIRMWARE, &DmxConfigPacket::show_firmware_version},
        {events::ENTER_BOOTLOADER, &DmxConfigPacket::enter_bootloader},
        {events::EXIT_BOOTLOADER, &DmxConfigPacket::exit_bootloader},
        {events::RESTORE_TUBE_ADDRESS, &DmxConfigPacket::restore_tube_address},
        {events::FACTORY_RESET, &DmxConfigPacket::factory_reset_tube},
    };
    struct ModeEvent {
        EventName event;
        std::string_view mode;
    };
    static constexpr ModeEvent MODE_EVENTS[] = {
        {events::LIVE_MODE, "live"}, {events::CONFIG_MODE, "config"}, {events::TEST_MODE, "test"}};

    for (const auto& plain : PLAIN_EVENTS) {
        if (is(plain.event)) return send(build_frame(tt, [&](DmxConfigPacket& p) { (p.*plain.op)(); }));
    }
    for (const auto& mode : MODE_EVENTS) {
        if (is(mode.event)) return send(build_frame(tt, [&](DmxConfigPacket& p) { p.set_operating_mode(mode.mode); }));
    }
    if (is(events::TUBE_ADDRESS)) {
        const int address = std::get<int>(args[1]);
        return send(build_frame(tt, [&](DmxConfigPacket& p) { p.set_tube_address(address); }));
    }
    const std::string& text = std::get<std::string>(args[1]);
    if (is(events::AUTO_BLACKOUT)) return send(build_frame(tt, [&](DmxConfigPacket& p) { p.set_blackout_timeout(text); }));
    if (is(events::LED_MODE)) return led_mode(tt, text);
    if (is(events::START_FW_UPDATE)) start_fw_update(tt, text);
    return {};
}

CommandResult Communicator::led_mode(int target, const std::string& mode) {
    // Both frames are built before anything is sent, so a value that does not fit sends nothing.
    std::optional<FrameResult> colour;
    switch (colour_kind(mode)) {
        case ColourKind::rgb: {
            const std::array<int, 3> rgb = view_->show_color_dialog_rgb();
            if (rgb == std::array<int, 3>{-1, -1, -1}) return {};  // cancelled: nothing at all
            colour = build_frame(target, [&](DmxConfigPacket& p) { p.set_rgbw_static_colors(rgb); });
            break;
        }
        case ColourKind::white: {
            const int w = view_->show_color_dialog_w();
            colour = build_frame(target, [&](DmxConfigPacket& p) { p.set_rgbw_static_colors({w, w, w}); });
            break;
        }
        case ColourKind::tw: {
            const std::array<int, 2> tw = view_->show_color_dialog_tw();
            colour = build_frame(target, [&](DmxConfigPacket& p) { p.set_tw_static_colors(tw); });
            break;
        }
        case ColourKind::none:
            break;
    }
    const FrameResult mode_frame = build_frame(target, [&](DmxConfigPacket& p) { p.set_led_output(mode); });
    if (colour && !*colour) return fail(CommandError::not_built, colour->words());
    if (!mode_frame) return fail(CommandError::not_built, mode_frame.words());

    if (colour) {
        // The mailbox holds one frame: the mode frame must not replace the colour frame before
        // it is out. The gap is counted from the moment the colour frame has left, so the tubes
        // get the full pause between the two frames. A colour that did not go out is not
        // followed by its mode.
        if (const SendResult sent = cable_->set_cmd_data_wait(colour->value()); !sent)
            return fail(CommandError::not_sent, sent.words());
        if (!pacer_->pause(LED_MODE_GAP)) return fail(CommandError::not_sent, reasons::CLOSING);
    }
    return send(mode_frame);
}

CommandResult Communicator::send_sequence(std::span<const SequenceFrame> frames,
                                          const std::function<void(std::size_t)>& sent, const std::atomic<bool>* cancel) {
    for (std::size_t i = 0; i < frames.size(); ++i) {
        // Between two frames, never inside one: every prefix of the sequence is safe.
        if (cancel != nullptr && cancel->load()) return fail(CommandError::ignored, "cancelled");
        // Waiting for each frame keeps the mailbox from replacing one the transmitter has not
        // taken yet, and measures each pause from the line.
        if (const SendResult out = cable_->set_cmd_data_wait(frames[i].frame); !out) {
            return fail(CommandError::not_sent, out.words());
        }
        if (sent) sent(i);
        if (i + 1 < frames.size() && frames[i].pause_after.count() > 0 && !pacer_->pause(frames[i].pause_after)) {
            return fail(CommandError::not_sent, reasons::CLOSING);
        }
    }
    return {};
}

Result<void, SequenceRefusal> Communicator::start_sequence(SequenceRequest request) {
    if (exiting_) return fail(SequenceRefusal::exiting, tr("The tool is closing."));
    if (procedure_running()) {
        return fail(SequenceRefusal::busy,
                    tr("Another procedure is running (a firmware update, or a sequence of frames): nothing was sent. "
                       "Wait until it has ended, or cancel it, and try again."));
    }
    if (!cable_->is_connected()) {
        return fail(SequenceRefusal::not_connected, tr("No Config Cable is connected: nothing was sent."));
    }
    join_sequence_worker();  // the last one, over already
    sequence_cancel_ = false;
    sequence_running_ = true;
    sequence_worker_ = std::thread([this, request = std::move(request)]() mutable { run_sequence(std::move(request)); });
    return {};
}

void Communicator::run_sequence(SequenceRequest request) {
    // The journal tells these frames as the run they are: each report is recorded (and tagged)
    // before the waiting send returns, so the job covers exactly this sequence's frames.
    if (journal_) journal_->set_job(request.job);
    std::size_t sent = 0;
    const CommandResult out = send_sequence(request.frames, [&](std::size_t i) {
        sent = i + 1;
        if (request.sent) view_->post_to_gui([cb = request.sent, i] { cb(i); });
    }, &sequence_cancel_);
    if (journal_) journal_->set_job({});
    SequenceEnd end;
    end.sent = sent;
    if (out) {
        end.how = SequenceEnd::How::completed;
    } else if (exiting_) {
        end.how = SequenceEnd::How::exiting;
        end.words = reasons::CLOSING;
    } else if (out.kind() == CommandError::ignored) {
        end.how = SequenceEnd::How::cancelled;
    } else {
        end.how = SequenceEnd::How::failed;
        end.words = out.words();
    }
    // Cleared before the end is told: a view that starts the next sequence from its `ended` is
    // not refused.
    sequence_running_ = false;
    if (request.ended && !exiting_) view_->post_to_gui([cb = std::move(request.ended), end] { cb(end); });
}

void Communicator::join_sequence_worker() {
    if (sequence_worker_.joinable()) sequence_worker_.join();
}

void Communicator::cable_scan(bool auto_connect) {
    auto_connect_ = auto_connect;
    list_all_ = false;
    view_->cable_scan_start();
    cable_disconnect();
    const std::vector<std::string> cables = cable_->scan();
    view_->cable_scan_stop(cables);
    if (cables.empty() || !auto_connect) return;
    // The cable connected last when it is there again, else the first one found.
    const std::string preferred = view_->preferred_port();
    const bool listed = !preferred.empty() && std::find(cables.begin(), cables.end(), preferred) != cables.end();
    cable_connect(listed ? preferred : cables.front());
}

void Communicator::cable_scan_all(bool auto_connect) {
    // Any port may be listed here, so nothing is opened by itself: not now, and not a Config
    // Cable plugged in while every port is listed (devices_changed).
    auto_connect_ = auto_connect;
    list_all_ = true;
    view_->cable_scan_start();
    cable_disconnect();
    const std::vector<std::string> cables = cable_->scan_all();
    view_->cable_scan_stop(cables);
}

void Communicator::cable_connect(const std::string& port) {
    if (cable_->is_connected()) {
        // The connect control doubles as the disconnect control.
        cable_disconnect();
        return;
    }
    const ConnectResult result = cable_->connect(port);
    if (result) {
        view_->cable_connected_to(port);
    } else {
        view_->cable_connect_failed(port, result);
    }
}

void Communicator::devices_changed(const DeviceEvent& event) {
    if (exiting_) return;
    const std::vector<PortInfo> cables = cable_->list_ports(list_all_);
    view_->cables_changed(cables);
    // Listing every port never connects by itself.
    if (event.kind != DeviceEvent::Kind::added || !auto_connect_ || list_all_ || cable_->is_connected()) return;
    const auto appeared = std::find_if(cables.begin(), cables.end(), [&](const PortInfo& p) {
        return p.name == event.node && is_config_cable(p);
    });
    if (appeared != cables.end()) cable_connect(appeared->name);
}

void Communicator::cable_disconnect() {
    cable_->disconnect();
    view_->cable_disconnected();
}

void Communicator::start_fw_update(int target, const std::string& path) {
    view_->show_fw_update_dlg();
    join_worker();
    // A cancel from here on is for this transfer.
    fw_cancel_ = false;
    if (sequence_running_) {
        // Refused as every other frame is (ui_cb); told as a transfer that could not start.
        view_->fw_update_failed("The firmware update could not start: another procedure (a sequence of frames) is "
                                "running.\n" + std::string(NOTHING_SENT));
        return;
    }
    fw_running_ = true;
    // The worker's end is told to the view (progress 100, or fw_update_failed with the words).
    fw_worker_ = std::thread([this, target, file = path_from_utf8(path)] {
        static_cast<void>(update_firmware(target, file));
        fw_running_ = false;
    });
}

void Communicator::join_worker() {
    if (fw_worker_.joinable()) fw_worker_.join();
}

TransferResult Communicator::transfer_failed(Failure<TransferError> failure) {
    // Over before the view hears of it: what the view sends next is not refused as busy.
    fw_running_ = false;
    if (!exiting_) view_->fw_update_failed(failure.words);
    return failure;
}

TransferResult Communicator::update_firmware(int tt, const std::filesystem::path& fw_filepath) {
    // The data sent is exactly the data whose size is announced: the file is read once, here,
    // and checked before anything goes on the line.
    const FirmwareImage file = read_firmware_file(fw_filepath);
    if (!file) {
        return transfer_failed(fail(TransferError::nothing_sent,
                                    firmware_file_sentence(fw_filepath, file.error()) + "\n" + tr(NOTHING_SENT)));
    }
    return transfer_image(tt, file.value());
}

TransferResult Communicator::send_firmware(int tt, std::span<const std::uint8_t> image) {
    fw_cancel_ = false;
    return transfer_image(tt, image);
}

TransferResult Communicator::transfer_image(int tt, std::span<const std::uint8_t> data) {
    const std::size_t size = data.size();
    FirmwareSent sent;
    sent.size = size;
    sent.chunks = (size + FW_CHUNK_SIZE - 1) / FW_CHUNK_SIZE;
    const auto closing = [] { return fail(TransferError::exiting, tr("The tool is closing.")); };

    const FrameResult size_frame = build_frame(tt, [&](DmxConfigPacket& p) {
        p.set_update_filesize(static_cast<std::int64_t>(size));
    });
    if (!size_frame) {
        return transfer_failed(fail(TransferError::nothing_sent, fill(tr("The firmware update could not start: {}.\n{}"),
                                                                      {size_frame.words(), tr(NOTHING_SENT)})));
    }
    if (fw_cancel_) {
        return transfer_failed(
            fail(TransferError::cancelled, fill(tr("The firmware update was cancelled.\n{}"), {tr(NOTHING_SENT)})));
    }

    // The size frame is on the wire before the pause starts, so the pause is measured from the
    // line and the first chunk can never replace a size frame the transmitter has not yet taken.
    if (const SendResult out = cable_->set_cmd_data_wait(size_frame.value()); !out) {
        if (out.kind() == SendError::exiting) return closing();
        if (out.kind() == SendError::not_connected) {
            return transfer_failed(fail(TransferError::nothing_sent,
                                        fill(tr("The firmware update could not start: no Config Cable is "
                                                "connected.\n{} Connect the cable and start the update again."),
                                             {tr(NOTHING_SENT)})));
        }
        return transfer_failed(fail(TransferError::nothing_sent,
                                    fill(tr("The firmware update could not start: the Config Cable stopped sending "
                                            "({}).\n{}"),
                                         {reason_words(out.words()), tr(NOTHING_SENT)})));
    }
    view_->fw_update_sent(sent);
    if (!pacer_->pause(FW_SIZE_GAP)) return closing();

    // The digest of what went out, chunk by chunk as each is on the wire.
    Sha256 digest;
    const auto completed = [&] {
        sent.sha256 = digest.finish_hex();
        view_->fw_update_completed(sent);
        return TransferResult{};
    };
    if (size == 0) {
        // No chunk follows; report the end so that the progress display closes.
        fw_running_ = false;
        view_->set_fw_update_progress(100.0);
        return completed();
    }

    for (std::size_t offset = 0; offset < size; offset += FW_CHUNK_SIZE) {
        if (!pacer_->pause(FW_CHUNK_GAP)) return closing();
        // Cancelled: between two chunks, never inside one.
        if (fw_cancel_) return transfer_failed(cancelled(sent.chunks_sent, sent.chunks, offset, size));
        const std::size_t remaining = size - offset;
        const std::size_t length = std::min(remaining, FW_CHUNK_SIZE);
        const std::span<const std::uint8_t> chunk(data.data() + offset, length);
        const FrameResult frame = build_frame(tt, [&](DmxConfigPacket& p) {
            p.set_update_data(static_cast<std::int64_t>(remaining), chunk);
        });
        // Every chunk fits once the size frame did; a frame that cannot be built ends the
        // transfer like a failed send.
        const SendResult out = frame ? cable_->set_cmd_data_wait(frame.value())
                                     : SendResult(fail(SendError::line_failed, frame.words()));
        if (!out) {
            if (out.kind() == SendError::exiting) return closing();
            return transfer_failed(interrupted(out.words(), sent.chunks_sent, sent.chunks, offset, size));
        }
        digest.update(chunk);
        ++sent.chunks_sent;
        sent.bytes_sent += length;
        view_->fw_update_sent(sent);
        const std::size_t left = remaining - length;
        // The last chunk is on the wire: the transfer is over before the view hears of it.
        if (left == 0) fw_running_ = false;
        view_->set_fw_update_progress(100.0 - static_cast<double>(left) / static_cast<double>(size) * 100.0);
    }
    return completed();
}

}  // namespace orven
