#pragma once
// What the frames told the tubes: the settings a frame gives (tube type, LED mode, static colour,
// auto blackout, operating mode) and the last address command, each with the time of the frame
// that said it.
//
// Only what the frames said is kept, never what a tube would make of it: a set-address moves
// nothing here, it is recorded as the address command of its target (as `orven-dmx monitor --rig`
// shows the line). ToldSettings is one target's; AddressTable is the whole line's, read from the
// journal: one for each address 1..512 and one for all tubes, where a frame to all tubes counts
// for every address.

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/frame_decoder.h"

namespace orven {

struct JournalEntry;

template <class T>
struct Told {
    T value{};
    std::chrono::system_clock::time_point time;

    bool operator==(const Told&) const = default;
};

// A static colour as its frame gives it: R, G, B (set_rgbw_static_colors; the window's white
// level w goes out as w, w, w), or a tunable white's level and balance (set_tw_static_colors).
struct StaticColour {
    enum class Kind { rgb, tw };
    Kind kind = Kind::rgb;
    std::uint8_t r = 0, g = 0, b = 0;     // rgb
    std::uint8_t level = 0, balance = 0;  // tw

    bool operator==(const StaticColour&) const = default;
};

// An address command: set-address (with the address it gives) or restore-address.
struct AddressCommand {
    enum class Kind { set, restore };
    Kind kind = Kind::set;
    int address = 0;  // set: 1..65536

    bool operator==(const AddressCommand&) const = default;
};

// What one target was last told; each part is missing until a frame said it.
struct ToldSettings {
    std::optional<Told<std::uint8_t>> tube_type;       // a TUBE_TYPES code
    std::optional<Told<std::uint8_t>> led_mode;        // an LED mode's code (find_led_mode)
    std::optional<Told<StaticColour>> colour;
    std::optional<Told<std::uint32_t>> blackout;       // seconds (BLACKOUT_TIMEOUTS)
    std::optional<Told<std::uint8_t>> operating_mode;  // an OPERATING_MODES code
    std::optional<Told<AddressCommand>> address;

    // Takes what `frame` says, sent at `when`, when it is one of these; true when it was. A frame
    // with the wrong number of parameters says nothing.
    bool apply(const DecodedFrame& frame, std::chrono::system_clock::time_point when);
    // Each part from whichever of the two said it later (an address's own, all tubes').
    static ToldSettings newer_of(const ToldSettings& a, const ToldSettings& b);
    bool empty() const;
    // The newest time any part was told, or nothing when none was.
    std::optional<std::chrono::system_clock::time_point> newest() const;

    bool operator==(const ToldSettings&) const = default;
};

// Each part in words, empty when nothing was said: mode "live", tube type "RGBW Tube", LED mode
// "RGBW (8Bit)", colour "rgb 1,2,3" or "tw 128,64", address "set 9" or "restore", blackout
// "5min"; "?" for a code the tables do not know.
struct ToldWords {
    std::string mode, tube_type, led_mode, colour, address, blackout;
};
ToldWords told_words(const ToldSettings& settings);

class AddressTable {
public:
    static constexpr int HIGHEST_ADDRESS = 512;

    // A journal entry: only frames on the wire count (a failed or dropped frame never reached
    // the tubes), and only those to an address 1..512 or to all tubes.
    void apply(const JournalEntry& entry);
    // A frame on the wire at `when`, sent under `job` (may be empty).
    void apply(const DecodedFrame& frame, std::chrono::system_clock::time_point when, std::string_view job = {});

    // What `address` (1..512) was last told: its own frames and those to all tubes, whichever
    // came later for each part. Empty for an address outside 1..512.
    ToldSettings at(int address) const;
    // What the frames to all tubes said, and what an address's own frames said.
    const ToldSettings& to_all() const { return all_; }
    const ToldSettings& own(int address) const;
    // The addresses that frames of their own told anything, in order.
    std::vector<int> addresses() const;

    // The newest set-address to all tubes sent under `job` ("rig address"): the address it gave
    // and when. Nothing when there was none.
    std::optional<Told<int>> last_address_to_all(std::string_view job) const;

private:
    std::array<ToldSettings, HIGHEST_ADDRESS> own_{};
    ToldSettings all_;
    std::map<std::string, Told<int>, std::less<>> address_to_all_by_job_;
};

}  // namespace orven
