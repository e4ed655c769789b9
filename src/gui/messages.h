#pragma once
// The window's messages: every modal message box it shows, in one table of operation, text,
// buttons and icon, and title. The msg_* and dlg_* operations of WX_UI (and the line monitor)
// show them from here.
//
// Texts and titles are English, marked for the catalog (wxTRANSLATE); they are shown in the
// window's language. "{}" in a text stands for a part the operation fills in (a file name, a
// version, the words of a transfer that failed), in the order given; a translation may number
// them ("{2} ... {1}") where its language orders them otherwise. Parts go in as they are: a "{}" inside a part is
// not filled again. Parts from outside the tool (names, the system's words) come quoted or
// printable already (base/text.h).

#include <initializer_list>
#include <string>
#include <string_view>

#include <wx/defs.h>
#include <wx/translation.h>

class wxWindow;

namespace orven {

enum class Message {
    no_cable,
    not_connected,
    target_tube,
    tube_address,
    fw_file_not_found,
    fw_file_refused,
    fw_update,
    last_tube_address,
    factory_reset,
    cable_lost,
    connect_no_such_port,
    connect_permission_denied,
    connect_busy,
    connect_not_a_serial_port,
    connect_failed,
    fw_update_failed,
    fw_update_done,
    settings_notice,
    no_update,
    update_available,
    update_check_failed,
    help_not_opened,
    help_missing,
    monitor_not_saved,
    journal_not_written,
    rig_not_opened,
    rig_not_saved,
    rig_discard,
    rig_not_planned,
    rig_apply,
    rig_nothing_to_send,
    sequence_refused,
    sheet_not_printed,
    bench_undo,
    bench_not_ready,
};

struct MessageForm {
    Message id;
    std::string_view operation;
    std::string_view text;
    long style;  // buttons and icon, as wxMessageDialog takes them
    std::string_view title;
};

// A question before an action that cannot be undone: No is the default button, so Enter
// answers No.
inline constexpr long QUESTION = wxYES_NO | wxNO_DEFAULT | wxICON_EXCLAMATION;

// In the order of Message.
inline constexpr MessageForm MESSAGES[] = {
    {Message::no_cable, "msg_no_cable",
     wxTRANSLATE("ORVEN\u2122 Config Cable not detected.\n"
     "Double check connection and make sure drivers are installed properly."),
     wxOK | wxICON_EXCLAMATION, wxTRANSLATE("Warning")},
    {Message::not_connected, "msg_not_connected",
     wxTRANSLATE("ORVEN\u2122 Config Cable not connected.\nConnect a ORVEN\u2122 Config Cable first."), wxOK | wxICON_ERROR,
     wxTRANSLATE("Error")},
    {Message::target_tube, "msg_target_tube",
     wxTRANSLATE("Invalid Target Tube Address.\n"
     "Please enter a value within in the range of 1 to 512 or check 'All Tubes'."),
     wxOK | wxICON_ERROR, wxTRANSLATE("Error")},
    {Message::tube_address, "msg_tube_address",
     wxTRANSLATE("Invalid Tube Address.\nPlease enter a value within in the range of 1 to 512."), wxOK | wxICON_ERROR, wxTRANSLATE("Error")},
    {Message::fw_file_not_found, "msg_fw_file_not_found",
     wxTRANSLATE("Invalid Firmware File.\nFirmware File does not exist. Select a proper file and try again."),
     wxOK | wxICON_ERROR, wxTRANSLATE("Error")},
    // {} why the transfer would refuse the file
    {Message::fw_file_refused, "msg_fw_file_refused", wxTRANSLATE("Invalid Firmware File.\n{}\nSelect a proper file and try again."),
     wxOK | wxICON_ERROR, wxTRANSLATE("Error")},
    // {} the file's name (quoted), {} its size, {} the target in words
    {Message::fw_update, "msg_fw_update",
     wxTRANSLATE("Tube Firmware Update.\nDo you really want to flash the tubes with a new firmware?\n{} ({}) \u2192 {}"), QUESTION,
     wxTRANSLATE("Warning")},
    {Message::last_tube_address, "msg_last_tube_address",
     wxTRANSLATE("Restore Last Tube Address.\nDo you really want to restore the previous programmed tube addresses?"), QUESTION,
     wxTRANSLATE("Warning")},
    {Message::factory_reset, "msg_factory_reset",
     wxTRANSLATE("Factory Reset.\nDo you really want to execute a factory reset on connected tubes?"), QUESTION, wxTRANSLATE("Warning")},
    {Message::cable_lost, "msg_cable_lost",
     wxTRANSLATE("ORVEN\u2122 Config Cable lost.\n"
     "The connection to the cable was interrupted. Check the cable and connect again."),
     wxOK | wxICON_ERROR, wxTRANSLATE("Error")},
    // A connect that failed, one text per cause: {} the port (quoted), then the cause and what to
    // do; {} at the end the system's words on a line of their own ("\nThe system said: ..."), or
    // nothing.
    {Message::connect_no_such_port, "msg_connect_failed",
     wxTRANSLATE("Could not connect to {}.\n"
     "The port does not exist (any more): the cable was unplugged since the scan, or the name is wrong.\n"
     "Plug the cable in, press Scan and connect again.{}"),
     wxOK | wxICON_ERROR, wxTRANSLATE("Error")},
#ifdef __linux__
    {Message::connect_permission_denied, "msg_connect_failed",
     wxTRANSLATE("Could not connect to {}.\n"
     "Permission denied: this user may not open the port.\n"
     "Install the Config Cable's udev rule that comes with the package (70-orven-config-cable.rules, in "
     "/usr/lib/udev/rules.d/ or /etc/udev/rules.d/) and plug the cable in again, or add the user to the dialout "
     "group (sudo adduser $USER dialout) and log in again.{}"),
     wxOK | wxICON_ERROR, wxTRANSLATE("Error")},
#else
    {Message::connect_permission_denied, "msg_connect_failed",
     wxTRANSLATE("Could not connect to {}.\n"
     "Permission denied: the system does not let this user open the port, or another program holds it.\n"
     "Close other programs that use the port and connect again.{}"),
     wxOK | wxICON_ERROR, wxTRANSLATE("Error")},
#endif
    {Message::connect_busy, "msg_connect_failed",
     wxTRANSLATE("Could not connect to {}.\n"
     "The port is busy: another program holds it.\n"
     "Close the other program that uses the port (another copy of this tool, a terminal program, a modem manager) "
     "and connect again.{}"),
     wxOK | wxICON_ERROR, wxTRANSLATE("Error")},
    {Message::connect_not_a_serial_port, "msg_connect_failed",
     wxTRANSLATE("Could not connect to {}.\n"
     "This device is not a serial port.\n"
     "Choose the Config Cable's port in the list (press Scan) and connect again.{}"),
     wxOK | wxICON_ERROR, wxTRANSLATE("Error")},
    {Message::connect_failed, "msg_connect_failed",
     wxTRANSLATE("Could not connect to {}.\nThe port could not be opened.\nCheck the cable and connect again.{}"),
     wxOK | wxICON_ERROR, wxTRANSLATE("Error")},
    // {} the transfer's own words: what happened and what went out
    {Message::fw_update_failed, "msg_fw_update_failed", wxTRANSLATE("Tube Firmware Update failed.\n{}"), wxOK | wxICON_ERROR,
     wxTRANSLATE("Error")},
    // {} the bytes on the wire, {} the file's name (quoted), {} the target in words
    {Message::fw_update_done, "msg_fw_update_done", wxTRANSLATE("Tube Firmware Update finished.\nSent {} of {} to {}."),
     wxOK | wxICON_INFORMATION, wxTRANSLATE("Info")},
    // {} what the settings file's reading found (nothing of its own to translate)
    {Message::settings_notice, "msg_settings_notice", "{}", wxOK | wxICON_EXCLAMATION, wxTRANSLATE("Warning")},
    {Message::no_update, "dlg_no_update", wxTRANSLATE("No update available"), wxOK | wxICON_INFORMATION, wxTRANSLATE("Info")},
    // {} the published version, {} the maker's web site
    {Message::update_available, "dlg_update_available", wxTRANSLATE("Update to Version {} available!\nPlease download at {}."),
     wxOK | wxICON_EXCLAMATION, wxTRANSLATE("Info")},
    {Message::update_check_failed, "dlg_update_check_failed",
     wxTRANSLATE("Could not check for update.\nAre you connected to the internet?"), wxOK | wxICON_ERROR, wxTRANSLATE("Error")},
    // The help: no browser could be started, not even for the manual that comes with the tool.
    // {} where that manual is
#ifdef _WIN32
    {Message::help_not_opened, "msg_help_not_opened",
     wxTRANSLATE("The help could not be opened.\nNo web browser could be started, not even for the manual that comes with the "
     "tool:\n{}\nOpen that file in a web browser."),
     wxOK | wxICON_ERROR, wxTRANSLATE("Error")},
#else
    {Message::help_not_opened, "msg_help_not_opened",
     wxTRANSLATE("The help could not be opened.\nNo web browser could be started, not even for the manual that comes with the "
     "tool:\n{}\nOpen that file in a web browser, or read the manual in a terminal: man orven-dmx-config"),
     wxOK | wxICON_ERROR, wxTRANSLATE("Error")},
#endif
    // The online help cannot be reached and the manual that comes with the tool is not where it
    // belongs. {} where it was looked for
    {Message::help_missing, "msg_help_missing",
     wxTRANSLATE("The help could not be opened.\nThe online help cannot be reached, and the manual that comes with the tool "
     "is not installed:\n{}\nConnect to the internet, or install the tool again."),
     wxOK | wxICON_ERROR, wxTRANSLATE("Error")},
    // {} the file (quoted), {} why
    {Message::monitor_not_saved, "LineMonitor::save_as", wxTRANSLATE("The line monitor could not be saved.\n{}: {}."),
     wxOK | wxICON_ERROR, wxTRANSLATE("Error")},
    // {} the journal's file and the system's reason (printable)
    {Message::journal_not_written, "msg_journal_not_written",
     wxTRANSLATE("The journal of the line cannot be written.\n{}.\n"
     "The frames still go out to the tubes, but those of this run are not recorded."),
     wxOK | wxICON_EXCLAMATION, wxTRANSLATE("Warning")},
    // The rig window. {} the reader's words: the file, the line and the column, the value
    {Message::rig_not_opened, "RigWindow::open_file", wxTRANSLATE("The rig file could not be opened.\n{}\nNothing was changed."),
     wxOK | wxICON_ERROR, wxTRANSLATE("Error")},
    // {} the file (quoted), {} why
    {Message::rig_not_saved, "RigWindow::save_file", wxTRANSLATE("The rig file could not be saved.\n{}: {}."),
     wxOK | wxICON_ERROR, wxTRANSLATE("Error")},
    {Message::rig_discard, "RigWindow::msg_discard",
     wxTRANSLATE("Discard the changes to the rig?\nThe table has changes that are not saved in its file."), QUESTION, wxTRANSLATE("Warning")},
    // {} why: the rows with errors, or the planner's words
    {Message::rig_not_planned, "RigWindow::msg_not_planned", wxTRANSLATE("The rig cannot be planned.\n{}\nNothing was sent."),
     wxOK | wxICON_ERROR, wxTRANSLATE("Error")},
    // {} the frames, {} the tubes, {} the plan's summary
    {Message::rig_apply, "RigWindow::msg_apply",
     wxTRANSLATE("Apply the rig?\n{} go out to {}: {}.\nCancel stops between two frames; no two tubes ever share an address."),
     QUESTION, wxTRANSLATE("Warning")},
    {Message::rig_nothing_to_send, "RigWindow::msg_nothing_to_send",
     wxTRANSLATE("Nothing to send.\nEvery tube is at its address and nothing is to be set."), wxOK | wxICON_INFORMATION, wxTRANSLATE("Info")},
    // A sequence the Communicator did not start. {} its words: another procedure runs, no cable
    {Message::sequence_refused, "msg_sequence_refused", wxTRANSLATE("Nothing was sent.\n{}"), wxOK | wxICON_ERROR, wxTRANSLATE("Error")},
    // {} why
    {Message::sheet_not_printed, "RigWindow::print", wxTRANSLATE("The patch sheet could not be printed.\n{}"),
     wxOK | wxICON_ERROR, wxTRANSLATE("Error")},
    // The addressing assistant. {} the tube's number, {} its address
    {Message::bench_undo, "BenchAssistant::on_undo",
     wxTRANSLATE("Undo tube {}?\nRestore Last Tube Address goes out to all tubes: the tube on the line goes back from address {} "
     "to the address it had before."),
     QUESTION, wxTRANSLATE("Warning")},
    // {} why the settings cannot be sent
    {Message::bench_not_ready, "BenchAssistant::on_next", wxTRANSLATE("The tube cannot be addressed.\n{}\nNothing was sent."),
     wxOK | wxICON_ERROR, wxTRANSLATE("Error")},
};

const MessageForm& message_form(Message id);

// The text of `id` in the window's language with `parts` in place of its "{}", in order (a "{}"
// left without a part stays as it is).
std::string message_text(Message id, std::initializer_list<std::string_view> parts = {});

// Shows `id` modally over `parent` (null: no parent) with `parts` filled in; the button the
// user pressed (wxID_OK, wxID_YES, wxID_NO).
int show_message(wxWindow* parent, Message id, std::initializer_list<std::string_view> parts = {});
// The same with its text filled in already (message_text).
int show_message_text(wxWindow* parent, Message id, const std::string& text);

}  // namespace orven
