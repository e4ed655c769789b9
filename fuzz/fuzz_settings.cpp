// libFuzzer harness for the settings file reader and writer (built by fuzz/CMakeLists.txt, run by
// scripts/ci-fuzz.sh with a time-out per input, so an input that parses slowly fails the run).
//
// Any bytes must parse without crashing, and in time linear in their length: the seed corpus
// holds files of many keys and many sections that a parser comparing each name with the ones
// before it could not get through within the time-out. What is written must read back as
// written: rewriting a rewritten document changes nothing, the values stored come back unchanged
// and without problems, and every key the input held is still there. With
// ORVEN_FUZZ_SETTINGS_DIR set to an empty scratch folder, each input also goes through
// load_settings and store_settings on disk: a damaged file must end up in a backup with its
// exact bytes, the notice must fit a message box, and the store must succeed (unless its rewrite
// would be too large to read again, when the file must stay as it was).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>

#include "base/text.h"
#include "services/ini.h"
#include "services/settings.h"

using namespace orven;

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

std::string read_bytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

AppSettings settings_from(const std::uint8_t* data, std::size_t size) {
    // The values from the first bytes, so the stored values vary with the input.
    auto byte = [&](std::size_t i) { return i < size ? int{data[i]} : 0; };
    AppSettings s;
    s.static_r = byte(0);
    s.static_g = byte(1);
    s.static_b = byte(2);
    s.static_w = byte(3);
    s.static_tw_level = byte(4);
    s.static_tw_balance = byte(5);
    s.auto_scan = byte(6) & 1;
    s.auto_connect = byte(6) & 2;
    s.auto_set = byte(6) & 4;
    s.list_all = byte(6) & 8;
    // Any bytes as the port name: one that would not read back is stored as empty.
    const std::size_t port_length = static_cast<std::size_t>(byte(7) % 24);
    if (size > 8) s.last_port.assign(reinterpret_cast<const char*>(data) + 8, std::min(port_length, size - 8));
    return s;
}

// What reading back `stored` must give.
AppSettings as_read_back(AppSettings s) {
    if (!is_storable_port_name(s.last_port)) s.last_port.clear();
    return s;
}

void check_fits_a_message_box(const std::string& notice) {
    check(is_valid_utf8(notice));
    std::stringstream in(notice);
    std::size_t lines = 0;
    for (std::string line; std::getline(in, line);) {
        ++lines;
        check(line.size() <= 200 && !has_control_character(line));
    }
    check(lines <= 12);
}

void on_disk(std::string_view text, const AppSettings& stored) {
    const char* dir = std::getenv("ORVEN_FUZZ_SETTINGS_DIR");
    if (!dir) return;
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(dir) / "run";
    const fs::path path = folder / "dmx_config.ini";
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::create_directories(folder);
    {
        std::ofstream out(path, std::ios::binary);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    const LoadResult loaded = load_settings(path);
    check_fits_a_message_box(loaded.notice);
    if (!loaded.notice.empty()) check(read_bytes(loaded.backup) == text);
    const auto store = store_settings(path, stored);
    if (!store) {
        // Only a rewrite that would be too large to read again is refused, and the file stays.
        check(store.kind() == SettingsError::too_large);
        check(read_bytes(path) == text);
        return;
    }
    const LoadResult again = load_settings(path);
    check(again.notice.empty());
    check(again.settings == as_read_back(stored));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    IniProblems problems;
    IniDocument doc = IniDocument::parse(text, &problems);
    (void)settings_from_ini(doc, &problems);
    check(problems.first.size() == std::min(problems.count, IniProblems::KEPT));

    // A written document reads back as itself.
    const std::string once = doc.serialize();
    IniProblems reread_problems;
    const IniDocument reread = IniDocument::parse(once, &reread_problems);
    check(reread_problems.empty());
    check(reread.serialize() == once);
    for (const auto& section : doc.sections())
        for (const auto& entry : section.entries) check(reread.get(section.name, entry.key).has_value());

    // The values stored come back, and nothing else is disturbed.
    const AppSettings stored = settings_from(data, size);
    settings_to_ini(doc, stored);
    const std::string written = doc.serialize();
    IniProblems value_problems;
    const IniDocument back = IniDocument::parse(written, &value_problems);
    check(settings_from_ini(back, &value_problems) == as_read_back(stored));
    check(value_problems.empty());

    on_disk(text, stored);
    return 0;
}
