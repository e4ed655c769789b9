#include "app/known_tubes.h"

#include <algorithm>
#include <span>

#include "app/journal.h"
#include "app/values.h"
#include "base/text.h"
#include "protocol/dmx.h"
#include "protocol/modes.h"

namespace orven {

namespace {

using Clock = std::chrono::system_clock;

bool in_range(int address) { return address >= 1 && address <= KnownTubes::HIGHEST_ADDRESS; }

// Applies `f` to each part of the settings, the address command left aside.
template <class F>
void each_part(ToldSettings& a, const ToldSettings& b, F f) {
    f(a.tube_type, b.tube_type);
    f(a.led_mode, b.led_mode);
    f(a.colour, b.colour);
    f(a.blackout, b.blackout);
    f(a.operating_mode, b.operating_mode);
}

// What two tubes on one address were both told alike (the newer time).
ToldSettings common(ToldSettings a, const ToldSettings& b) {
    each_part(a, b, [](auto& x, const auto& y) {
        if (!x || !y || x->value != y->value) {
            x.reset();
        } else if (y->time > x->time) {
            x->time = y->time;
        }
    });
    a.address.reset();
    return a;
}

// Forgets in `a` each part that `parts` has.
void forget(ToldSettings& a, const ToldSettings& parts) {
    each_part(a, parts, [](auto& x, const auto& y) {
        if (y) x.reset();
    });
}

// The parts of `all` said at `since` or later.
ToldSettings said_since(ToldSettings all, Clock::time_point since) {
    each_part(all, all, [&](auto& x, const auto&) {
        if (x && x->time < since) x.reset();
    });
    all.address.reset();
    return all;
}

// The commands after which nothing is known of the tubes they were for: where they are and what
// they have is the tubes' own (an earlier address, factory settings, a new firmware's defaults).
bool makes_unknown(std::uint8_t command) {
    switch (command) {
        case dmx_cmd::RESTORE_TUBE_ADDRESS:
        case dmx_cmd::FACTORY_RESET_TUBE:
        case dmx_cmd::ENTER_BOOTLOADER:
        case dmx_cmd::EXIT_BOOTLOADER:
        case dmx_cmd::SET_UPDATE_FILESIZE:
        case dmx_cmd::SET_UPDATE_DATA: return true;
        default: return false;
    }
}

// The address a set-address frame gives, or nothing when its parameters are not one.
std::optional<int> address_given(const DecodedFrame& frame) {
    if (frame.parameters.size() != 2) return std::nullopt;
    return ((int{frame.parameters[0]} << 8) | frame.parameters[1]) + 1;
}

std::string code_text(unsigned code) {
    static constexpr char DIGITS[] = "0123456789ABCDEF";
    std::string text = "0x";
    text += DIGITS[(code >> 4) & 0x0F];
    text += DIGITS[code & 0x0F];
    return text;
}

}  // namespace

void KnownTubes::forget_all() {
    slots_ = {};
    all_ = {};
}

void KnownTubes::apply(const JournalEntry& entry) {
    if (entry.kind == JournalEntry::Kind::gap) {
        forget_all();
        return;
    }
    if (!entry.frame || entry.outcome == SendReport::Outcome::dropped) return;
    const DecodedFrame& frame = *entry.frame;
    if (frame.target != ALL_TUBES && !in_range(frame.target)) return;
    if (entry.outcome == SendReport::Outcome::failed) {
        apply_failed(frame, entry.time);
    } else {
        apply_sent(frame, entry.time);
    }
}

void KnownTubes::arrive(int address, const std::optional<ToldSettings>& arriving, Clock::time_point when) {
    Slot& dest = slot(address);
    if (!dest.known) {
        dest.known = true;
        dest.told = arriving.value_or(ToldSettings{});
        dest.since = when;
        return;
    }
    // Two tubes on one address now: only what both were told alike holds for "the tube" there.
    dest.told = common(*at(address), arriving.value_or(ToldSettings{}));
    dest.since = when;
}

void KnownTubes::apply_sent(const DecodedFrame& frame, Clock::time_point when) {
    const bool to_all = frame.target == ALL_TUBES;
    if (makes_unknown(frame.command)) {
        if (to_all) {
            forget_all();
        } else {
            slot(frame.target) = {};
        }
        return;
    }
    if (frame.command == dmx_cmd::SET_TUBE_ADDRESS) {
        const std::optional<int> to = address_given(frame);
        if (!to) return;
        if (to_all) {
            // Bench addressing: the one tube on the line, of a past not known, comes to `to`.
            if (in_range(*to)) arrive(*to, ToldSettings{}, when);
            return;
        }
        if (*to == frame.target) return;  // nothing moves
        const std::optional<ToldSettings> moving = at(frame.target);
        slot(frame.target) = {};
        // Beyond 512 a tube has no DMX address: it leaves the table.
        if (in_range(*to)) arrive(*to, moving, when);
        return;
    }
    ToldSettings said;
    if (!said.apply(frame, when)) return;  // restart, sync, signalize: nothing to keep
    if (to_all) {
        all_.apply(frame, when);
        return;
    }
    Slot& s = slot(frame.target);
    if (!s.known) {
        // Known from its first frame on; what all tubes were told before may not have reached it.
        s = Slot{};
        s.known = true;
        s.since = when;
    }
    s.told.apply(frame, when);
}

void KnownTubes::apply_failed(const DecodedFrame& frame, Clock::time_point when) {
    const bool to_all = frame.target == ALL_TUBES;
    if (makes_unknown(frame.command)) {
        apply_sent(frame, when);
        return;
    }
    if (frame.command == dmx_cmd::SET_TUBE_ADDRESS) {
        // Moved or not: nothing is known at either address.
        const std::optional<int> to = address_given(frame);
        if (to && in_range(*to)) slot(*to) = {};
        if (!to_all) slot(frame.target) = {};
        return;
    }
    ToldSettings said;
    if (!said.apply(frame, when)) return;
    if (to_all) {
        forget(all_, said);
        for (Slot& s : slots_) forget(s.told, said);
        return;
    }
    Slot& s = slot(frame.target);
    if (!s.known) return;
    // What all tubes were told before is taken in first, so that it cannot stand in for the part
    // forgotten.
    s.told = *at(frame.target);
    s.since = when;
    forget(s.told, said);
}

std::optional<ToldSettings> KnownTubes::at(int address) const {
    if (!in_range(address)) return std::nullopt;
    const Slot& s = slot(address);
    if (!s.known) return std::nullopt;
    ToldSettings told = ToldSettings::newer_of(s.told, said_since(all_, s.since));
    told.address.reset();
    return told;
}

std::vector<int> KnownTubes::addresses() const {
    std::vector<int> known;
    for (int a = 1; a <= HIGHEST_ADDRESS; ++a) {
        if (slot(a).known) known.push_back(a);
    }
    return known;
}

Result<JournalReading, JournalError> read_known_tubes(const std::filesystem::path& folder, KnownTubes& known) {
    return read_journal(
        folder, std::nullopt, [&](const JournalEntry& entry) { known.apply(entry); }, [&] { known.forget_all(); });
}

// ---- As a rig file's rows ------------------------------------------------------------------------

namespace {

// The settings a rig file can hold of what the tube at `address` was told; the rest in `notes`.
TubeSettings rig_settings(const ToldSettings& told, int address, std::vector<std::string>& notes) {
    TubeSettings s;
    const std::string at = "address " + std::to_string(address) + ": ";
    if (told.tube_type) {
        if (const auto name = name_for_code(TUBE_TYPES, told.tube_type->value)) {
            s.tube_type = *name;
        } else {
            notes.push_back(at + "tube type " + code_text(told.tube_type->value) + " is none the tool knows: left out");
        }
    }
    if (told.led_mode) {
        const std::uint8_t code = told.led_mode->value;
        const std::optional<LedMode> mode = find_led_mode(code);
        const std::vector<LedMode> offered = offered_led_modes();
        const auto for_type = s.tube_type ? led_modes_for_tube(*s.tube_type) : std::span<const LedMode>();
        const auto listed = [&](auto&& modes) {
            return std::any_of(modes.begin(), modes.end(), [&](const LedMode& m) { return m.code == code; });
        };
        if (!mode) {
            notes.push_back(at + "LED mode " + code_text(code) + " is none the tool knows: left out");
        } else if (!listed(offered)) {
            notes.push_back(at + "LED mode " + quote(mode->name) + " is offered for no tube type: left out");
        } else if (!for_type.empty() && !listed(for_type)) {
            notes.push_back(at + "LED mode " + quote(mode->name) + " is not one a " + std::string(*s.tube_type) +
                            " has: left out");
        } else if (mode->colour == ColourKind::none) {
            s.led_mode = *mode;
        } else {
            // A static mode only with the colour of its kind, as a rig file holds it.
            const std::optional<StaticColour> c =
                told.colour ? std::optional<StaticColour>(told.colour->value) : std::nullopt;
            const bool rgb = c && c->kind == StaticColour::Kind::rgb;
            if (mode->colour == ColourKind::rgb && rgb) {
                s.rgb = {c->r, c->g, c->b};
            } else if (mode->colour == ColourKind::white && rgb && c->r == c->g && c->g == c->b) {
                s.white = c->r;
            } else if (mode->colour == ColourKind::tw && c && c->kind == StaticColour::Kind::tw) {
                s.tw = {c->level, c->balance};
            }
            if (s.rgb || s.white || s.tw) {
                s.led_mode = *mode;
            } else {
                notes.push_back(at + "LED mode " + quote(mode->name) + " with " +
                                (c ? "colour " + told_words(told).colour + ", which it does not take"
                                   : std::string("no colour told")) +
                                ": both left out");
            }
        }
    }
    if (told.blackout) {
        if (const auto name = name_for_code(BLACKOUT_TIMEOUTS, told.blackout->value)) {
            s.blackout = *name;
        } else {
            notes.push_back(at + "a blackout of " + std::to_string(told.blackout->value) +
                            " s is none the tool offers: left out");
        }
    }
    if (told.operating_mode) {
        if (const auto name = name_for_code(OPERATING_MODES, told.operating_mode->value)) {
            s.mode = *name;
        } else {
            notes.push_back(at + "operating mode " + code_text(told.operating_mode->value) +
                            " is none the tool knows: left out");
        }
    }
    return s;
}

}  // namespace

KnownRig known_rig(const KnownTubes& known) {
    KnownRig rig;
    for (const int address : known.addresses()) {
        RigTube tube;
        tube.line = rig.tubes.size() + 2;  // its row in the file, after the header
        tube.address = tube.from = address;
        tube.settings = rig_settings(*known.at(address), address, rig.notes);
        rig.tubes.push_back(std::move(tube));
    }
    return rig;
}

}  // namespace orven
