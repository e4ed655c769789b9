#pragma once
// The rig file: one row per tube on the line, what its address is to be (and, when it moves,
// where it is now) and what it is to be set to. CSV as spreadsheets write it: RFC 4180, UTF-8
// (a byte-order mark allowed), a header row whose column names match in any letter case, and
// "," between fields, or ";" as spreadsheets write CSV where "," is the decimal mark.
//
//   address,from,label,tube_type,led_mode,rgb
//   1,5,truss 1 left,rgbw,rgb-static,"255,128,0"
//   5,1,truss 1 right,rgbw,rgbw-8bit,
//
// Columns, all optional but `address`: address (1..512, where the tube ends), from (where it is
// now; absent: at `address` already), label (free text), tube_type, led_mode, mode (the
// operating mode), blackout, rgb ("R,G,B"), white (LEVEL), tw ("LEVEL,BALANCE"), each value as
// the companion takes it (app/values.h). Empty cells and empty rows are nothing; a column that is
// none of these is warned about once and ignored.
//
// Everything is checked before anything is planned: an error names the file, the line and the
// column, and quotes the value ("rig.csv line 4, column address: invalid address '600': expected
// 1..512"). Between rows: no two tubes may end on one address or be on one address now, a static
// LED mode needs its colour and a colour needs a static mode of its kind.
//
// Whatever a file holds, reading it takes bounded time and memory: at most MAX_FILE_BYTES are
// read, a field holds at most MAX_FIELD_BYTES, and a file lists at most MAX_TUBES tubes.
//
// Writing (rig export, the window's rig editor) gives what the reader reads back as the same
// tubes: RFC 4180 with "," and CRLF, UTF-8 without a byte-order mark, the header
//
//   address,from,label,tube_type,led_mode,rgb,white,tw,blackout,mode
//
// (from only when a tube moves), one row per tube in the order given, each value as the tool
// names it ("RGBW Tube", "RGB (Static)", "255,128,0", "5min", "live"). A cell is quoted when it
// holds a comma, a quote or a blank at either end, and when it starts with =, +, -, @, a tab or a
// carriage return, so that a spreadsheet that keeps quoted cells as text never takes a label for
// a formula ("=cmd|' /C calc'!A0"); the reader takes it back unchanged. A label is written without
// the blanks around it (the reader leaves them out); one the reader would refuse (not UTF-8, a
// line break or another control character, longer than MAX_FIELD_BYTES) is refused.

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/words.h"
#include "protocol/modes.h"

namespace orven {

// Forms of the rig file's words the reader and the rig window's checks share (base/words.h):
// the values in them (column names, tube types, LED modes) stay as the tables name them.
namespace rig_words {
// TRANSLATORS: the rig file (quoted) and a line of it.
inline constexpr const char* LINE_OF = WORDS("{} line {}");
// TRANSLATORS: the rig file (quoted), a line of it and a column (its number or its name).
inline constexpr const char* LINE_COLUMN = WORDS("{} line {}, column {}");
// TRANSLATORS: a LED mode (quoted) and a tube type ("RGBW", "TW") as the tables name them.
inline constexpr const char* NOT_ONE_OF_TYPE = WORDS("LED mode {} is not one a {} has");
// TRANSLATORS: two addresses, the line of the second tube, the addresses one tube takes and its
// tube type (with "an": RGBW).
inline constexpr const char* CLOSER_THAN_AN =
    WORDS("the tube at {} and the tube at {} (line {}) are closer than the {} addresses of an {}: their channels "
          "may overlap");
// TRANSLATORS: as above, with "a" before the tube type (TW).
inline constexpr const char* CLOSER_THAN_A =
    WORDS("the tube at {} and the tube at {} (line {}) are closer than the {} addresses of a {}: their channels "
          "may overlap");
}  // namespace rig_words

// What a tube is to be set to; each setting only when the file gives it.
struct TubeSettings {
    std::optional<std::string_view> tube_type;  // "RGBW Tube"
    std::optional<LedMode> led_mode;
    // The static colour of a static LED mode, of the kind the mode asks for (led_mode->colour).
    std::optional<std::array<int, 3>> rgb;
    std::optional<int> white;
    std::optional<std::array<int, 2>> tw;
    std::optional<std::string_view> blackout;   // "5min"
    std::optional<std::string_view> mode;       // "live"

    bool empty() const { return !tube_type && !led_mode && !blackout && !mode; }
};

// One row of a rig file.
struct RigTube {
    std::size_t line = 0;  // the file's line the row starts on (1 is the header)
    std::string label;
    int address = 0;       // 1..512: where the tube ends
    int from = 0;          // 1..512: where it is now (address when it does not move)
    TubeSettings settings;

    bool moves() const { return from != address; }
};

struct RigFile {
    std::string name;              // as the messages name it
    std::vector<RigTube> tubes;    // in the file's order
    std::vector<std::string> warnings;  // unknown columns, channels that may overlap
};

enum class RigFileError {
    unreadable,  // cannot be opened or read
    too_large,   // more than MAX_FILE_BYTES, a field over MAX_FIELD_BYTES, more than MAX_TUBES tubes
    malformed,   // not UTF-8, a control character, quotes left open, no header, duplicate columns...
    bad_value,   // a value the tool does not take, or rows that contradict each other
};
using RigFileResult = Result<RigFile, RigFileError>;

inline constexpr std::size_t MAX_TUBES = 512;
inline constexpr std::size_t MAX_FILE_BYTES = 1024 * 1024;
inline constexpr std::size_t MAX_FIELD_BYTES = 1024;

// Reads and checks the rig file at `path`; `name` is how messages name it (the path as given).
RigFileResult read_rig_file(const std::filesystem::path& path, const std::string& name);
// The same for a file's content.
RigFileResult parse_rig(std::string_view content, const std::string& name);

// ---- Writing ---------------------------------------------------------------------------------

enum class RigSaveError {
    bad_tube,      // a tube a rig file cannot hold, or tubes that contradict each other: nothing written
    exists,        // the file is there and replacing it was not asked for: nothing written
    cannot_write,  // the folder or the file could not be written: a file there is as it was
};
using RigSaveResult = Result<void, RigSaveError>;

// The text of a rig file holding `tubes`, checked as the reader checks a file (the words name
// the tube by its row, as the reader would: "'NAME' line 3, column led_mode: ...").
Result<std::string, RigSaveError> rig_file_text(const std::vector<RigTube>& tubes, const std::string& name);

// Writes that text to `path` at once (base/file_save.h): a temporary file beside it, then renamed.
// With `replace` false a file that is there is left as it is (exists). `name` is how messages
// name the file (the path as given).
RigSaveResult save_rig_file(const std::filesystem::path& path, const std::string& name,
                            const std::vector<RigTube>& tubes, bool replace);

// The channel-overlap warnings of tubes at these final addresses: one for each tube whose
// next tube up is closer than its type's address step (a tube without a type counts as RGBW,
// the window's first type).
std::vector<std::string> overlap_warnings(const std::vector<RigTube>& tubes, const std::string& name);

}  // namespace orven
