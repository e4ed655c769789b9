#pragma once
// Every text the addressing assistant shows, in one place: its layout's labels, tooltips and
// accessible names, and its controller's words. (Its message boxes are in the window's message
// table, messages.h.) "{}" stands for a part filled in, in order; "&" marks a mnemonic.

namespace orven::bench_texts {

inline constexpr const char* TITLE = "Address Tubes One by One";

struct FieldText {
    const char* label;
    const char* tooltip;
    const char* name;
};
inline constexpr FieldText FIRST{"&First address", "The address the first tube gets (1 to 512)", "First Address"};
inline constexpr FieldText STEP{"&Step", "From one tube's address to the next: the tube type's step by default",
                                "Address Step"};
inline constexpr FieldText TUBE_TYPE{"Tube &type", "The tube type sent to each tube", "Tube Type"};
inline constexpr FieldText LED_MODE{"&LED mode", "The LED mode sent to each tube (a static mode with its colour)",
                                    "LED Mode"};
inline constexpr FieldText COLOUR{"C&olour", "A static mode's colour: R,G,B, a white LEVEL, or LEVEL,BALANCE for "
                                             "TW, each 0 to 255", "Static Colour"};
inline constexpr FieldText BLACKOUT{"&Blackout", "The auto-blackout timeout sent to each tube", "Auto Blackout"};
inline constexpr FieldText MODE{"Operating &mode", "The operating mode sent to each tube", "Operating Mode"};
inline constexpr FieldText DONE{"Tubes &done", "The tubes addressed so far, the newest last", "Tubes Done"};

inline constexpr const char* NOT_SENT = "(not sent)";

inline constexpr const char* NEXT = "Tube {} \u2192 address {}: connect it alone and press Space";
inline constexpr const char* NEXT_TIP = "Sends set-address to all tubes (only this one is on the line), the settings "
                                        "and Signalize Address; Space or Enter presses it";
inline constexpr const char* NEXT_NAME = "Address Next Tube";
inline constexpr const char* PAST_END = "The next address, {}, is past 512: every address is given";
inline constexpr const char* SENDING = "Tube {} \u2192 address {}: sending\u2026";

inline constexpr const char* UNDO = "&Undo Last Tube";
inline constexpr const char* UNDO_TIP = "Restore Last Tube Address to all tubes (the last tube, still alone on the "
                                        "line, goes back), then back one step";
inline constexpr const char* UNDO_NAME = "Undo Last Tube";
inline constexpr const char* RESUME = "&Go On from Address {}";
inline constexpr const char* RESUME_TIP = "Start from the next address after the one the journal says bench "
                                          "addressing gave last";
inline constexpr const char* RESUME_NAME = "Go On from the Journal";
inline constexpr const char* RESUME_TEXT = "The journal says bench addressing last gave address {} ({}).";
inline constexpr const char* CLOSE = "&Close";
inline constexpr const char* CLOSE_TIP = "Close the assistant (Escape)";
inline constexpr const char* STATUS_NAME = "What Happened";

inline constexpr const char* READY = "Connect the first tube alone on the line, then press Space.";
inline constexpr const char* DONE_LINE = "Tube {} \u2192 address {}  ({})";
inline constexpr const char* TUBE_DONE = "Tube {} has address {} and flashes it. Connect the next tube alone.";
inline constexpr const char* TUBE_FAILED = "Tube {}: {} of {} frames went out ({}). Press again to send them all "
                                           "again.";
inline constexpr const char* UNDONE = "Tube {} went back from address {}: Restore Last Tube Address is on the line.";
inline constexpr const char* UNDO_FAILED = "Restore Last Tube Address did not go out ({}).";
inline constexpr const char* COLOUR_WANTED = "LED mode '{}' needs its colour: {}.";
inline constexpr const char* COLOUR_NOT_WANTED = "A colour is given, but LED mode '{}' is not a static mode.";

}  // namespace orven::bench_texts
