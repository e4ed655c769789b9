// libFuzzer harness for the settings file reader and writer.
//
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -Isrc
//           fuzz/fuzz_settings.cpp src/settings.cpp -o fuzz_settings
//
// Any bytes must parse without crashing. What is written must read back as written: rewriting a
// rewritten document changes nothing, the ten values stored come back unchanged and without
// problems, and every key the input held is still there. With ORVEN_FUZZ_SETTINGS_DIR set to an
// empty scratch folder, each input also goes through load_settings and store_settings on disk:
// a damaged file must end up in a backup with its exact bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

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
    // Ten values from the first bytes, so the stored values vary with the input.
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
    return s;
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
    if (!loaded.notice.empty()) check(read_bytes(loaded.backup) == text);
    check(store_settings(path, stored).empty());
    const LoadResult again = load_settings(path);
    check(again.notice.empty());
    check(again.settings == stored);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    std::vector<std::string> problems;
    IniDocument doc = IniDocument::parse(text, &problems);
    (void)settings_from_ini(doc, &problems);
    (void)ini_text_problem(text);

    // A written document reads back as itself.
    const std::string once = doc.serialize();
    std::vector<std::string> reread_problems;
    const IniDocument reread = IniDocument::parse(once, &reread_problems);
    check(reread_problems.empty());
    check(reread.serialize() == once);
    for (const auto& section : doc.sections())
        for (const auto& entry : section.entries) check(reread.get(section.name, entry.key).has_value());

    // The ten values stored come back, and nothing else is disturbed.
    const AppSettings stored = settings_from(data, size);
    settings_to_ini(doc, stored);
    const std::string written = doc.serialize();
    std::vector<std::string> value_problems;
    const IniDocument back = IniDocument::parse(written, &value_problems);
    check(settings_from_ini(back, &value_problems) == stored);
    check(value_problems.empty());

    on_disk(text, stored);
    return 0;
}
