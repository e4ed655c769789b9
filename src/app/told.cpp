/*
 * Turns sent frames into a record of what each target was last told. A journal entry is filtered
 * first, then its frame goes either to the slot of its own address or to the single slot for all
 * tubes, and the two are merged only when an address is looked up. Set-address frames to all tubes
 * are also kept per job. A slot takes each frame as it comes without comparing times, so frames
 * have to be applied in the order they were sent.
 */
#include "app/told.h"

#include "app/journal.h"
#include "protocol/dmx.h"
#include "protocol/modes.h"

namespace orven {

namespace {

// Only a strictly later time replaces what is there, so on equal times the value already in `into`
// stays.
template <class T>
void take_newer(std::optional<Told<T>>& into, const std::optional<Told<T>>& other) {
    if (other && (!into || other->time > into->time)) into = other;
}

template <typename Code, std::size_t N>
std::string named(const std::array<NamedCode<Code>, N>& table, Code code) {
    const auto name = name_for_code(table, code);
    return name ? std::string(*name) : std::string("?");
}

// Guards the index into own_: target 1 is slot 0 and target 512 is slot 511, while ALL_TUBES goes
// to a slot of its own.
bool in_range(int target) { return target == ALL_TUBES || (target >= 1 && target <= AddressTable::HIGHEST_ADDRESS); }

}  // namespace

// The parameter count is checked before any byte is read, and a frame that fails the check leaves
// the earlier value and its time untouched.
bool ToldSettings::apply(const DecodedFrame& frame, std::chrono::system_clock::time_point when) {
    const std::vector<std::uint8_t>& p = frame.parameters;
    switch (frame.command) {
        case dmx_cmd::SET_TUBE_TYPE:
            if (p.size() != 1) return false;
            tube_type = Told<std::uint8_t>{p[0], when};
            return true;
        case dmx_cmd::SET_OPERATING_MODE:
            if (p.size() != 1) return false;
            operating_mode = Told<std::uint8_t>{p[0], when};
            return true;
        case dmx_cmd::SET_LED_OUTPUT:
            if (p.size() != 1) return false;
            led_mode = Told<std::uint8_t>{p[0], when};
            return true;
        case dmx_cmd::SET_BLACKOUT_TIMEOUT:
            if (p.size() != 4) return false;
            blackout = Told<std::uint32_t>{u32_at(p, 0), when};
            return true;
        case dmx_cmd::SET_RGBW_STATIC_COLORS: {
            if (p.size() != 3) return false;
            StaticColour c;
            c.r = p[0], c.g = p[1], c.b = p[2];
            // RGB and tunable white share this one part, so a later frame of either kind replaces
            // the other.
            colour = Told<StaticColour>{c, when};
            return true;
        }
        case dmx_cmd::SET_TW_STATIC_COLORS: {
            if (p.size() != 2) return false;
            StaticColour c;
            c.kind = StaticColour::Kind::tw;
            c.level = p[0], c.balance = p[1];
            colour = Told<StaticColour>{c, when};
            return true;
        }
        case dmx_cmd::SET_TUBE_ADDRESS:
            if (p.size() != 2) return false;
            // The wire carries the address high byte first and counted from 0: bytes 1 and 255 are
            // 256 + 255 = 511, which is address 512. FF FF gives 65536, so the result can lie
            // above HIGHEST_ADDRESS.
            address = Told<AddressCommand>{{AddressCommand::Kind::set, ((int{p[0]} << 8) | p[1]) + 1}, when};
            return true;
        case dmx_cmd::RESTORE_TUBE_ADDRESS:
            // The parameters are not looked at here, and address 0 is only a filler because a
            // restore names none.
            address = Told<AddressCommand>{{AddressCommand::Kind::restore, 0}, when};
            return true;
        default:
            return false;
    }
}

// Parts are merged one by one, so the result can mix both sides: a tube type from `a` beside a
// later colour from `b`. On equal times `a` wins. A new part must be added here, in empty() and in
// newest() as well.
ToldSettings ToldSettings::newer_of(const ToldSettings& a, const ToldSettings& b) {
    ToldSettings merged = a;
    take_newer(merged.tube_type, b.tube_type);
    take_newer(merged.led_mode, b.led_mode);
    take_newer(merged.colour, b.colour);
    take_newer(merged.blackout, b.blackout);
    take_newer(merged.operating_mode, b.operating_mode);
    take_newer(merged.address, b.address);
    return merged;
}

bool ToldSettings::empty() const {
    return !tube_type && !led_mode && !colour && !blackout && !operating_mode && !address;
}

std::optional<std::chrono::system_clock::time_point> ToldSettings::newest() const {
    std::optional<std::chrono::system_clock::time_point> t;
    // Generic because the parts are optionals of different value types; all it needs of them is
    // the time.
    const auto take = [&](const auto& part) {
        if (part && (!t || part->time > *t)) t = part->time;
    };
    take(tube_type);
    take(led_mode);
    take(colour);
    take(blackout);
    take(operating_mode);
    take(address);
    return t;
}

ToldWords told_words(const ToldSettings& s) {
    ToldWords words;
    if (s.operating_mode) words.mode = named(OPERATING_MODES, s.operating_mode->value);
    if (s.tube_type) words.tube_type = named(TUBE_TYPES, s.tube_type->value);
    if (s.led_mode) {
        const auto mode = find_led_mode(s.led_mode->value);
        words.led_mode = mode ? std::string(mode->name) : std::string("?");
    }
    if (s.colour) {
        const StaticColour& c = s.colour->value;
        words.colour = c.kind == StaticColour::Kind::rgb
                           ? "rgb " + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b)
                           : "tw " + std::to_string(c.level) + "," + std::to_string(c.balance);
    }
    if (s.address) {
        words.address = s.address->value.kind == AddressCommand::Kind::set
                            ? "set " + std::to_string(s.address->value.address)
                            : std::string("restore");
    }
    if (s.blackout) words.blackout = named(BLACKOUT_TIMEOUTS, s.blackout->value);
    return words;
}

void AddressTable::apply(const JournalEntry& entry) {
    // The frame is tested before it is dereferenced below, since an entry may hold none.
    if (entry.kind != JournalEntry::Kind::frame || entry.outcome != SendReport::Outcome::sent || !entry.frame) return;
    apply(*entry.frame, entry.time, entry.job);
}

void AddressTable::apply(const DecodedFrame& frame, std::chrono::system_clock::time_point when, std::string_view job) {
    if (!in_range(frame.target)) return;
    ToldSettings& told = frame.target == ALL_TUBES ? all_ : own_[static_cast<std::size_t>(frame.target - 1)];
    if (!told.apply(frame, when)) return;
    if (frame.target == ALL_TUBES && frame.command == dmx_cmd::SET_TUBE_ADDRESS) {
        // told.apply has just accepted this set-address, so told.address is filled and holds this
        // very frame's address.
        const Told<int> given{told.address->value.address, when};
        // The map's std::less<> lets a string_view be looked up directly; a std::string key is
        // built only for a job seen for the first time. An empty job is a key like the others.
        if (const auto it = address_to_all_by_job_.find(job); it != address_to_all_by_job_.end()) {
            // On equal times the frame applied last wins, unlike in take_newer.
            if (when >= it->second.time) it->second = given;
        } else {
            address_to_all_by_job_.emplace(std::string(job), given);
        }
    }
}

ToldSettings AddressTable::at(int address) const {
    if (address < 1 || address > HIGHEST_ADDRESS) return {};
    // The address's own settings go first, so they win over those to all tubes when both have the
    // same time.
    return ToldSettings::newer_of(own_[static_cast<std::size_t>(address - 1)], all_);
}

const ToldSettings& AddressTable::own(int address) const {
    // Static, so the reference returned for an address out of range stays valid after the call.
    static const ToldSettings nothing;
    if (address < 1 || address > HIGHEST_ADDRESS) return nothing;
    return own_[static_cast<std::size_t>(address - 1)];
}

std::vector<int> AddressTable::addresses() const {
    std::vector<int> told;
    for (int a = 1; a <= HIGHEST_ADDRESS; ++a) {
        if (!own_[static_cast<std::size_t>(a - 1)].empty()) told.push_back(a);
    }
    return told;
}

std::optional<Told<int>> AddressTable::last_address_to_all(std::string_view job) const {
    const auto it = address_to_all_by_job_.find(job);
    if (it == address_to_all_by_job_.end()) return std::nullopt;
    return it->second;
}

}  // namespace orven
