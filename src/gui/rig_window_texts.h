#pragma once
// Every text the rig window shows, in one place: its layout's labels, tooltips and accessible
// names, and its controller's words. (Its message boxes are in the window's message table,
// messages.h.) "{}" stands for a part filled in, in order; "&" marks a mnemonic.

namespace orven::rig_texts {

inline constexpr const char* TITLE = "Rig";
inline constexpr const char* TITLE_FILE = "Rig \u2014 {}";       // the file's name
inline constexpr const char* TITLE_MODIFIED = "Rig \u2014 {} *";  // changed since it was opened or saved
inline constexpr const char* UNTITLED = "new rig";

// Buttons: label, tooltip, accessible name.
struct ButtonText {
    const char* label;
    const char* tooltip;
    const char* name;
};
inline constexpr ButtonText OPEN{"&Open\u2026", "Open a rig file (CSV)", "Open Rig File"};
inline constexpr ButtonText SAVE{"&Save", "Save the rig in its file", "Save Rig File"};
inline constexpr ButtonText SAVE_AS{"Save &As\u2026", "Save the rig in a file of another name", "Save Rig File As"};
inline constexpr ButtonText ADD{"Add T&ubes\u2026", "Add rows for tubes: the first address, how many, and the step",
                                "Add Tubes"};
inline constexpr ButtonText REMOVE{"&Remove", "Remove the selected tubes (or the one with the cursor)",
                                   "Remove Tubes"};
inline constexpr ButtonText SORT{"Sort by A&ddress", "Order the tubes by the address they are to have",
                                 "Sort by Address"};
inline constexpr ButtonText PLAN{"&Plan", "Show the frames that bring every tube to its address and settings",
                                 "Plan"};
inline constexpr ButtonText APPLY{"Appl&y\u2026", "Send the plan to the tubes, frame by frame (asks first)",
                                  "Apply"};
inline constexpr ButtonText CANCEL{"&Cancel", "Stop before the next frame: no two tubes ever share an address "
                                              "(Escape)", "Cancel Apply"};
inline constexpr ButtonText PREVIEW{"Patch Sheet Pre&view\u2026",
                                    "Show the printable patch sheet: label, address, type, mode and colour per tube",
                                    "Patch Sheet Preview"};
inline constexpr ButtonText PRINT{"Pr&int Patch Sheet\u2026",
                                  "Print the patch sheet (or save it as a PDF where the print dialog offers it)",
                                  "Print Patch Sheet"};
inline constexpr ButtonText EXPORT{"E&xport Rig File\u2026",
                                   "Write a copy of the rig file for the hand-over; the window keeps its own file",
                                   "Export Rig File"};
inline constexpr ButtonText CLOSE{"C&lose", "Close the rig window (Escape)", "Close"};

inline constexpr const char* CHANGED_ONLY = "C&hanged only";
inline constexpr const char* CHANGED_ONLY_TIP =
    "Leave out what the journal says each tube was last told with the same value";
inline constexpr const char* CHANGED_ONLY_NAME = "Changed Only";

inline constexpr const char* TUBES_LABEL = "&Tubes";
inline constexpr const char* TUBES_TIP =
    "One row per tube: arrows move, Enter or F2 edits a cell, Tab leaves the table at a row's end";
inline constexpr const char* TUBES_NAME = "Tubes";
inline constexpr const char* PROBLEMS_LABEL = "Pro&blems";
inline constexpr const char* PROBLEMS_TIP = "What keeps the rig from being applied (errors) and what to check "
                                            "(warnings), by row";
inline constexpr const char* PROBLEMS_NAME = "Problems";
inline constexpr const char* PLAN_LABEL = "What will be se&nt";
inline constexpr const char* PLAN_TIP = "The plan: every frame in words, then the summary";
inline constexpr const char* PLAN_NAME = "Plan";
inline constexpr const char* PROGRESS_TIP = "How many of the plan's frames are on the line";
inline constexpr const char* PROGRESS_NAME = "Apply Progress";
inline constexpr const char* FRAME_NAME = "Frame Being Sent";

// The table's columns.
inline constexpr const char* COLUMNS[] = {"Label",    "From", "Address", "Tube Type", "LED Mode", "Colour",
                                          "Blackout", "Mode", "Last Told (Journal)",   "Problems"};

// Controller words.
inline constexpr const char* NO_PROBLEMS = "No problems.";
inline constexpr const char* PROBLEM_COUNT = "{} \u2014 {}";  // "2 errors, 1 warning — ..."
inline constexpr const char* ERROR_MARK = "\u2716 ";     // before an error, in the Problems column
inline constexpr const char* WARNING_MARK = "\u26A0 ";   // before a warning
inline constexpr const char* PLAN_STALE = "The table changed since the plan: press Plan again.";
inline constexpr const char* PLAN_SUMMARY = "{} moved, {} broken, {}, {} on the line";
inline constexpr const char* PLAN_LEFT_OUT = "{} left out: the journal says their tubes were last told the same";
inline constexpr const char* PLAN_NOTHING = "Nothing to send: every tube is at its address and nothing is to be set.";
inline constexpr const char* FRAME_LINE = "{}  {}  ({})";            // number, frame in words, the row
inline constexpr const char* SPARE_NOTE = "; to the spare address, breaking a cycle";
inline constexpr const char* PAUSE_NOTE = "; then {} ms";
inline constexpr const char* SENDING = "Frame {} of {}: {}";
inline constexpr const char* APPLIED = "Applied: {} on the line; every tube is at its address (the From column is "
                                       "cleared).";
inline constexpr const char* STOPPED = "{}: {} of {} frames are on the line; no two tubes share an address. The From "
                                       "column says where each tube is now: Plan and Apply go on from there.";
inline constexpr const char* CANCELLED = "Cancelled";
inline constexpr const char* FAILED = "Stopped ({})";
inline constexpr const char* TOLD_AT = "{} \u2014 {}";  // what was told, the time
inline constexpr const char* NOTHING_TOLD = "";
inline constexpr const char* ADD_TITLE = "Add Tubes";

// The patch sheet.
inline constexpr const char* SHEET_TITLE = "Patch sheet \u2014 {}";
inline constexpr const char* SHEET_PRINTED = "{} tubes \u00B7 printed {}";
inline constexpr const char* SHEET_PAGE = "page {} of {}";
inline constexpr const char* SHEET_COLUMNS[] = {"Label", "Address", "Tube Type", "LED Mode", "Colour"};

}  // namespace orven::rig_texts

// The Add Tubes dialog (part of the rig window).
namespace orven::rig_texts {
inline constexpr const char* ADD_FIRST = "&First address";
inline constexpr const char* ADD_FIRST_TIP = "The address the first new tube is to have (1 to 512)";
inline constexpr const char* ADD_FIRST_NAME = "First Address";
inline constexpr const char* ADD_COUNT = "&How many";
inline constexpr const char* ADD_COUNT_TIP = "How many tubes to add (no address past 512)";
inline constexpr const char* ADD_COUNT_NAME = "Number of Tubes";
inline constexpr const char* ADD_STEP = "&Step";
inline constexpr const char* ADD_STEP_TIP = "From one tube's address to the next: the tube type's step by default";
inline constexpr const char* ADD_STEP_NAME = "Address Step";
inline constexpr const char* ADD_TYPE = "Tube &type";
inline constexpr const char* ADD_TYPE_TIP = "The new tubes' type; it sets the step";
inline constexpr const char* ADD_TYPE_NAME = "Tube Type";
}  // namespace orven::rig_texts

namespace orven::rig_texts {
inline constexpr const char* OPEN_TITLE = "Open Rig File";
inline constexpr const char* SAVE_TITLE = "Save Rig File";
inline constexpr const char* EXPORT_TITLE = "Export Rig File";
inline constexpr const char* WILDCARD = "Rig files (*.csv)|*.csv|All files (*)|*";
inline constexpr const char* PREVIEW_TITLE = "Patch Sheet Preview";
inline constexpr const char* CANCELLING = "Cancelling: the apply stops before its next frame\u2026";
inline constexpr const char* HAS_ERRORS = "{} of the table have errors (marked \u2716 in the Problems column): {}";
inline constexpr const char* NOT_SAVED_ERRORS = "rows with errors cannot be saved ({})";
inline constexpr const char* PREVIEW_FAILED = "The print preview could not be made (no printing system is set up).";
inline constexpr const char* PRINT_FAILED = "The printer or the printing system refused the sheet.";
}  // namespace orven::rig_texts
