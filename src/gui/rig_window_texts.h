/*
 * Gathers the rig window's strings as compile-time constants: button triples, plain labels,
 * message templates, and the headings of the table and the patch sheet. The layout passes its
 * strings through tr() while it builds the controls, so the constants stay untranslated and the
 * translation is looked up at use. A template is filled part by part, so its number and order of
 * "{}" must stay in step with the code that fills it. Headings are taken by position, so their
 * order is part of their meaning. What is written without WORDS has no words of its own.
 */
#pragma once
// Every text the rig window shows, in one place: its layout's labels, tooltips and accessible
// names, and its controller's words. (Its message boxes are in the window's message table,
// messages.h.) "{}" stands for a part filled in, in order; "&" marks a mnemonic.

#include "base/words.h"

namespace orven::rig_texts {

inline constexpr const char* TITLE = WORDS("Rig");
inline constexpr const char* TITLE_FILE = WORDS("Rig \u2014 {}");       // the file's name
inline constexpr const char* TITLE_MODIFIED = WORDS("Rig \u2014 {} *");  // changed since it was opened or saved
inline constexpr const char* UNTITLED = WORDS("new rig");

// Buttons: label, tooltip, accessible name.
struct ButtonText {
    // Carries the "&" before the mnemonic letter; wx underlines that letter instead of showing the
    // "&".
    const char* label;
    // Used twice by the layout: as the tooltip and as the last argument of set_accessible.
    const char* tooltip;
    // Written without "&" and without the ellipsis, since it is handed on as a plain name and not
    // as a label.
    const char* name;
};
// The mnemonics of the window must differ from each other, or a key no longer leads to one
// control. Taken by the buttons are O, S, A, U, R, D, P, Y, C, V, I, X and L; H, T, B and N belong
// to the check box and the three field labels below.
inline constexpr ButtonText OPEN{WORDS("&Open\u2026"), WORDS("Open a rig file (CSV)"), WORDS("Open Rig File")};
inline constexpr ButtonText SAVE{WORDS("&Save"), WORDS("Save the rig in its file"), WORDS("Save Rig File")};
inline constexpr ButtonText SAVE_AS{WORDS("Save &As\u2026"), WORDS("Save the rig in a file of another name"), WORDS("Save Rig File As")};
inline constexpr ButtonText ADD{WORDS("Add T&ubes\u2026"), WORDS("Add rows for tubes: the first address, how many, and the step"),
                                WORDS("Add Tubes")};
inline constexpr ButtonText REMOVE{WORDS("&Remove"), WORDS("Remove the selected tubes (or the one with the cursor)"),
                                   WORDS("Remove Tubes")};
inline constexpr ButtonText SORT{WORDS("Sort by A&ddress"), WORDS("Order the tubes by the address they are to have"),
                                 WORDS("Sort by Address")};
inline constexpr ButtonText PLAN{WORDS("&Plan"), WORDS("Show the frames that bring every tube to its address and settings"),
                                 WORDS("Plan")};
inline constexpr ButtonText APPLY{WORDS("Appl&y\u2026"), WORDS("Send the plan to the tubes, frame by frame (asks first)"),
                                  WORDS("Apply")};
// The layout gives this button wxID_CANCEL, the id wxDialog answers Escape with by default.
inline constexpr ButtonText CANCEL{WORDS("&Cancel"), WORDS("Stop before the next frame: no two tubes ever share an address "
                                              "(Escape)"), WORDS("Cancel Apply")};
inline constexpr ButtonText PREVIEW{WORDS("Patch Sheet Pre&view\u2026"),
                                    WORDS("Show the printable patch sheet: label, address, type, mode and colour per tube"),
                                    WORDS("Patch Sheet Preview")};
inline constexpr ButtonText PRINT{WORDS("Pr&int Patch Sheet\u2026"),
                                  WORDS("Print the patch sheet (or save it as a PDF where the print dialog offers it)"),
                                  WORDS("Print Patch Sheet")};
inline constexpr ButtonText EXPORT{WORDS("E&xport Rig File\u2026"),
                                   WORDS("Write a copy of the rig file for the hand-over; the window keeps its own file"),
                                   WORDS("Export Rig File")};
inline constexpr ButtonText CLOSE{WORDS("C&lose"), WORDS("Close the rig window (Escape)"), WORDS("Close")};

inline constexpr const char* CHANGED_ONLY = WORDS("C&hanged only");
inline constexpr const char* CHANGED_ONLY_TIP =
    WORDS("Leave out what the journal says each tube was last told with the same value");
inline constexpr const char* CHANGED_ONLY_NAME = WORDS("Changed Only");

inline constexpr const char* TUBES_LABEL = WORDS("&Tubes");
inline constexpr const char* TUBES_TIP =
    WORDS("One row per tube: arrows move, Enter or F2 edits a cell, Tab leaves the table at a row's end");
inline constexpr const char* TUBES_NAME = WORDS("Tubes");
inline constexpr const char* PROBLEMS_LABEL = WORDS("Pro&blems");
inline constexpr const char* PROBLEMS_TIP = WORDS("What keeps the rig from being applied (errors) and what to check "
                                            "(warnings), by row");
inline constexpr const char* PROBLEMS_NAME = WORDS("Problems");
inline constexpr const char* PLAN_LABEL = WORDS("What will be se&nt");
inline constexpr const char* PLAN_TIP = WORDS("The plan: every frame in words, then the summary");
inline constexpr const char* PLAN_NAME = WORDS("Plan");
inline constexpr const char* PROGRESS_TIP = WORDS("How many of the plan's frames are on the line");
inline constexpr const char* PROGRESS_NAME = WORDS("Apply Progress");
inline constexpr const char* FRAME_NAME = WORDS("Frame Being Sent");

// The table's columns.
inline constexpr const char* COLUMNS[] = {WORDS("Label"),    WORDS("From"), WORDS("Address"), WORDS("Tube Type"), WORDS("LED Mode"), WORDS("Colour"),
                                          WORDS("Blackout"), WORDS("Mode"), WORDS("Last Told (Journal)"),   WORDS("Problems")};

// Controller words.
inline constexpr const char* NO_PROBLEMS = WORDS("No problems.");
// Both parts bring their own noun in the right number, as the template has none.
inline constexpr const char* PROBLEM_HEAD = WORDS("{}, {}:");  // "2 errors, 1 warning:"
// The trailing space parts the mark from the problem's words. HAS_ERRORS below shows the same sign
// inside its text, so the two have to change together.
inline constexpr const char* ERROR_MARK = "\u2716 ";     // before an error, in the Problems column
inline constexpr const char* WARNING_MARK = "\u26A0 ";   // before a warning
inline constexpr const char* PLAN_STALE = WORDS("The table changed since the plan: press Plan again.");
// Four parts: tubes moved, cycles broken, frames, time. Each brings its noun or unit, as in "3
// tubes moved, 1 cycle broken, 9 frames, about 2 s on the line".
inline constexpr const char* PLAN_SUMMARY = WORDS("{} moved, {} broken, {}, {} on the line");
// One part fewer than PLAN_SUMMARY: the frames are not counted here, so the two templates cannot
// be filled by the same list of parts.
inline constexpr const char* APPLY_SUMMARY = WORDS("{} moved, {} broken, {} on the line");
inline constexpr const char* PLAN_LEFT_OUT = WORDS("{} left out: the journal says their tubes were last told the same");
inline constexpr const char* PLAN_NOTHING = WORDS("Nothing to send: every tube is at its address and nothing is to be set.");
inline constexpr const char* FRAME_LINE = "{}  {}  ({})";            // number, frame in words, the row
// Begins with "; " because it continues a frame's words. Two tubes that trade addresses 1 and 17
// show the need: whichever moves first would land on the other, so one steps aside to the spare
// address, and the trade takes three moves instead of two.
inline constexpr const char* SPARE_NOTE = WORDS("; to the spare address, breaking a cycle");
inline constexpr const char* PAUSE_NOTE = WORDS("; then {} ms");
inline constexpr const char* SENDING = WORDS("Frame {} of {}: {}");
inline constexpr const char* APPLIED = WORDS("Applied: {} on the line; every tube is at its address (the From column is "
                                       "cleared).");
// The first part is itself one of the next two texts, as in "Cancelled: 4 of 12 frames are on the
// line".
inline constexpr const char* STOPPED = WORDS("{}: {} of {} frames are on the line; no two tubes share an address. The From "
                                       "column says where each tube is now: Plan and Apply go on from there.");
inline constexpr const char* CANCELLED = WORDS("Cancelled");
// Has a part of its own, the reason, which must be filled before the result goes into STOPPED.
inline constexpr const char* FAILED = WORDS("Stopped ({})");
inline constexpr const char* TOLD_AT = "{} \u2014 {}";  // what was told, the time
inline constexpr const char* NOTHING_TOLD = "";
inline constexpr const char* UNDER_A_SECOND = WORDS("under 1 s");
// The durations start in lower case because they stand inside a sentence such as PLAN_SUMMARY.
inline constexpr const char* ABOUT_SECONDS = WORDS("about {} s");
// The seconds need their leading zero: 125 s is "about 2:05", while "2:5" would be misread.
inline constexpr const char* ABOUT_MINUTES = WORDS("about {}:{}");  // minutes, seconds (two digits)
inline constexpr const char* ADD_TITLE = WORDS("Add Tubes");

// The patch sheet.
inline constexpr const char* SHEET_TITLE = WORDS("Patch sheet \u2014 {}");
inline constexpr const char* SHEET_PRINTED = WORDS("{} tubes \u00B7 printed {}");
// The second part is the total, so the pages have to be counted before the first one is drawn.
inline constexpr const char* SHEET_PAGE = WORDS("page {} of {}");
// Same order as the cells of a row from RigWindow::sheet_rows (label, address, tube type, LED
// mode, colour); a heading moved here alone would stand over the wrong cells.
inline constexpr const char* SHEET_COLUMNS[] = {WORDS("Label"), WORDS("Address"), WORDS("Tube Type"), WORDS("LED Mode"), WORDS("Colour")};

}  // namespace orven::rig_texts

// The Add Tubes dialog (part of the rig window).
namespace orven::rig_texts {
// The dialog's own mnemonics are F, H, S, T, A and C. They may repeat letters of the rig window,
// as the dialog is a separate window, but not each other.
inline constexpr const char* ADD_FIRST = WORDS("&First address");
inline constexpr const char* ADD_FIRST_TIP = WORDS("The address the first new tube is to have (1 to 512)");
inline constexpr const char* ADD_FIRST_NAME = WORDS("First Address");
inline constexpr const char* ADD_COUNT = WORDS("&How many");
// The limit follows from the first address and the step: from 1 in steps of 16, the 32nd tube is
// at 1 + 31 * 16 = 497 and a 33rd would need 513.
inline constexpr const char* ADD_COUNT_TIP = WORDS("How many tubes to add (no address past 512)");
inline constexpr const char* ADD_COUNT_NAME = WORDS("Number of Tubes");
inline constexpr const char* ADD_STEP = WORDS("&Step");
inline constexpr const char* ADD_STEP_TIP = WORDS("From one tube's address to the next: the tube type's step by default");
inline constexpr const char* ADD_STEP_NAME = WORDS("Address Step");
inline constexpr const char* ADD_TYPE = WORDS("Tube &type");
inline constexpr const char* ADD_TYPE_TIP = WORDS("The new tubes' type; it sets the step");
inline constexpr const char* ADD_TYPE_NAME = WORDS("Tube Type");
inline constexpr ButtonText ADD_OK{WORDS("&Add"), WORDS("Add the rows (Enter)"), WORDS("Add")};
inline constexpr ButtonText ADD_CANCEL{WORDS("&Cancel"), WORDS("Add nothing (Escape)"), WORDS("Cancel")};
}  // namespace orven::rig_texts

namespace orven::rig_texts {
inline constexpr const char* OPEN_TITLE = WORDS("Open Rig File");
inline constexpr const char* SAVE_TITLE = WORDS("Save Rig File");
inline constexpr const char* EXPORT_TITLE = WORDS("Export Rig File");
// wxFileDialog reads this as pairs of description and pattern split by "|", the first pair being
// preselected. A translation may change the descriptions, but the bars and patterns have to stay.
// The plain "*" also matches names without a dot.
inline constexpr const char* WILDCARD = WORDS("Rig files (*.csv)|*.csv|All files (*)|*");
inline constexpr const char* PREVIEW_TITLE = WORDS("Patch Sheet Preview");
// Covers the time between the request and the end of the sequence: a frame already going out is
// finished first.
inline constexpr const char* CANCELLING = WORDS("Cancelling: the apply stops before its next frame\u2026");
inline constexpr const char* HAS_ERRORS = WORDS("{} of the table have errors (marked \u2716 in the Problems column): {}");
// Lower case and without a full stop, so that it can stand as the reason inside another message.
inline constexpr const char* NOT_SAVED_ERRORS = WORDS("rows with errors cannot be saved ({})");
inline constexpr const char* PREVIEW_FAILED = WORDS("The print preview could not be made (no printing system is set up).");
inline constexpr const char* PRINT_FAILED = WORDS("The printer or the printing system refused the sheet.");
}  // namespace orven::rig_texts
