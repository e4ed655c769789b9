// libFuzzer harness for the journal's reader (built by fuzz/CMakeLists.txt, run by
// scripts/ci-fuzz.sh). A journal is a file from disk, which a power cut, a full disk or a hand
// may have left in any state: any bytes must read without crashing, every line counted as an
// entry or as damaged, and every entry read must be written again as a line that reads back the
// same. The first bytes are also read as a time given on the command line (--since).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/journal.h"
#include "app/told.h"
#include "base/json.h"

using namespace orven;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    JournalReading reading;
    AddressTable table;
    read_journal_text(
        text, std::nullopt,
        [&](const JournalEntry& entry) {
            table.apply(entry);
            const std::string line = json_text(journal_json(entry));
            const auto again = parse_journal_line(line);
            if (!again) std::abort();
            if (again->kind != entry.kind || again->time != entry.time || again->program != entry.program ||
                again->port != entry.port || again->serial != entry.serial || again->job != entry.job ||
                again->outcome != entry.outcome || again->reason != entry.reason || again->bytes != entry.bytes ||
                again->missing != entry.missing || again->frame.has_value() != entry.frame.has_value()) {
                std::abort();
            }
        },
        reading);
    std::size_t lines = 1;
    for (char c : text) lines += c == '\n' ? 1 : 0;
    if (reading.entries + reading.damaged > lines) std::abort();

    const auto now = std::chrono::system_clock::time_point(std::chrono::hours(24 * 365 * 54));
    static_cast<void>(parse_time_given(text.substr(0, 64), now));
    return 0;
}
