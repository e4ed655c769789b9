/*
 * Holds the untranslated wording as compile-time constants; translation happens at use, where the
 * layout hands a constant to tr and converts the result from UTF-8. The texts of one field travel
 * together as a FieldText, the rest are single strings. Parts are filled in after translation, so
 * changing the number or order of the "{}" marks means changing the code that fills them too.
 */
#pragma once
// Every text the addressing assistant shows, in one place: its layout's labels, tooltips and
// accessible names, and its controller's words. (Its message boxes are in the window's message
// table, messages.h.) "{}" stands for a part filled in, in order; "&" marks a mnemonic.

#include "base/words.h"

namespace orven::bench_texts {

inline constexpr const char* TITLE = WORDS("Address Tubes One by One");

// The label carries the mnemonic. The tooltip is used twice, as the tooltip itself and as an
// argument of set_accessible, next to the name, which has no "&" because it is not drawn as a
// label.
struct FieldText {
    const char* label;
    const char* tooltip;
    const char* name;
};
// The mnemonics of the labels and buttons here are F, S, T, L, O, B, M, D, U, G and C, all
// different. Colour takes O because Close has C; a new label needs a free letter, or Alt with that
// letter becomes ambiguous.
inline constexpr FieldText FIRST{WORDS("&First address"), WORDS("The address the first tube gets (1 to 512)"), WORDS("First Address")};
inline constexpr FieldText STEP{WORDS("&Step"), WORDS("From one tube's address to the next: the tube type's step by default"),
                                WORDS("Address Step")};
inline constexpr FieldText TUBE_TYPE{WORDS("Tube &type"), WORDS("The tube type sent to each tube"), WORDS("Tube Type")};
inline constexpr FieldText LED_MODE{WORDS("&LED mode"), WORDS("The LED mode sent to each tube (a static mode with its colour)"),
                                    WORDS("LED Mode")};
inline constexpr FieldText COLOUR{WORDS("C&olour"), WORDS("A static mode's colour: R,G,B, a white LEVEL, or LEVEL,BALANCE for "
                                             "TW, each 0 to 255"), WORDS("Static Colour")};
inline constexpr FieldText BLACKOUT{WORDS("&Blackout"), WORDS("The auto-blackout timeout sent to each tube"), WORDS("Auto Blackout")};
inline constexpr FieldText MODE{WORDS("Operating &mode"), WORDS("The operating mode sent to each tube"), WORDS("Operating Mode")};
inline constexpr FieldText DONE{WORDS("Tubes &done"), WORDS("The tubes addressed so far, the newest last"), WORDS("Tubes Done")};

inline constexpr const char* NOT_SENT = WORDS("(not sent)");

// The tube's number comes first, then its address. The layout fills this text with "888" and "512"
// to find the large button's least width.
inline constexpr const char* NEXT = WORDS("Tube {} \u2192 address {}: connect it alone and press Space");
inline constexpr const char* NEXT_TIP = WORDS("Sends set-address to all tubes (only this one is on the line), the settings "
                                        "and Signalize Address; Space or Enter presses it");
inline constexpr const char* NEXT_NAME = WORDS("Address Next Tube");
// With first address 1 and step 3, tube 171 gets 511 and the next address would be 514, past the
// 512 slots of a DMX line.
inline constexpr const char* PAST_END = WORDS("The next address, {}, is past 512: every address is given");
inline constexpr const char* SENDING = WORDS("Tube {} \u2192 address {}: sending\u2026");

inline constexpr const char* UNDO = WORDS("&Undo Last Tube");
inline constexpr const char* UNDO_TIP = WORDS("Restore Last Tube Address to all tubes (the last tube, still alone on the "
                                        "line, goes back), then back one step");
inline constexpr const char* UNDO_NAME = WORDS("Undo Last Tube");
inline constexpr const char* RESUME = WORDS("&Go On from Address {}");
// The button's label while no address is known yet, as when the layout creates it; it keeps the
// mnemonic of RESUME.
inline constexpr const char* RESUME_PLACEHOLDER = WORDS("&Go On");
inline constexpr const char* RESUME_TIP = WORDS("Start from the next address after the one the journal says bench "
                                          "addressing gave last");
inline constexpr const char* RESUME_NAME = WORDS("Go On from the Journal");
inline constexpr const char* RESUME_TEXT = WORDS("The journal says bench addressing last gave address {} ({}).");
inline constexpr const char* CLOSE = WORDS("&Close");
inline constexpr const char* CLOSE_TIP = WORDS("Close the assistant (Escape)");
inline constexpr const char* CLOSE_NAME = WORDS("Close");
inline constexpr const char* STOPPED = WORDS("stopped");
inline constexpr const char* STATUS_NAME = WORDS("What Happened");

inline constexpr const char* READY = WORDS("Connect the first tube alone on the line, then press Space.");
inline constexpr const char* DONE_LINE = WORDS("Tube {} \u2192 address {}  ({})");
inline constexpr const char* TUBE_DONE = WORDS("Tube {} has address {} and flashes it. Connect the next tube alone.");
// Four parts: the tube, the frames that went out, the frames in all, and the reason.
inline constexpr const char* TUBE_FAILED = WORDS("Tube {}: {} of {} frames went out ({}). Press again to send them all "
                                           "again.");
inline constexpr const char* UNDONE = WORDS("Tube {} went back from address {}: Restore Last Tube Address is on the line.");
inline constexpr const char* UNDO_FAILED = WORDS("Restore Last Tube Address did not go out ({}).");
inline constexpr const char* COLOUR_WANTED = WORDS("LED mode '{}' needs its colour: {}.");
inline constexpr const char* COLOUR_NOT_WANTED = WORDS("A colour is given, but LED mode '{}' is not a static mode.");

}  // namespace orven::bench_texts
