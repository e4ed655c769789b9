#pragma once
// The journal's files: journal.jsonl in the user's state folder, and journal.1.jsonl, what it
// held before its last rotation. The work with the system is in journal_files_posix.cpp and
// journal_files_win.cpp.
//
// Appending. Each line goes to the file in one write on a file opened for appending, so two
// programs writing the journal at once never mix their lines (each system file says why that
// holds there). A line cut short (a power cut, a full disk) is ended with a line break before
// the next line is written, so only that line is lost; readers skip it.
//
// Rotation. Once the file has reached JOURNAL_ROTATE_BYTES after an append, it is renamed to
// journal.1.jsonl (replacing the one before) and the next line starts a new file: the journal
// never holds much more than twice that. The programs appending hold a lock on journal.lock while
// they append (shared on POSIX systems, alone on Windows), and the one that rotates holds it alone
// and looks at the size again first, so two programs never both rotate and no line goes to a file
// being renamed.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/journal.h"

namespace orven {

inline constexpr std::uintmax_t JOURNAL_ROTATE_BYTES = 8 * 1024 * 1024;

// The journal's folder: $XDG_STATE_HOME/orven when XDG_STATE_HOME is an absolute path, else
// ~/.local/state/orven (HOME, or the user database when it is not set); %LOCALAPPDATA%\orven on
// Windows. Not made here. no_folder when none is known.
Result<std::filesystem::path, JournalError> journal_folder();

// The journal's files in `folder`, which is made (with the folders above it) when missing.
class JournalFolder final : public JournalStore {
public:
    explicit JournalFolder(std::filesystem::path folder, std::uintmax_t rotate_bytes = JOURNAL_ROTATE_BYTES);

    JournalResult append(const std::vector<std::string>& lines, std::size_t& written) override;
    std::string where() const override;

    const std::filesystem::path& folder() const { return folder_; }

private:
    std::filesystem::path folder_;
    std::uintmax_t rotate_bytes_;
};

// A journal that cannot be written anywhere (no folder is known): each append fails with
// `words`, which the journal's warning tells once.
class UnwritableJournal final : public JournalStore {
public:
    explicit UnwritableJournal(std::string words) : words_(std::move(words)) {}
    JournalResult append(const std::vector<std::string>& lines, std::size_t& written) override;
    std::string where() const override { return {}; }

private:
    std::string words_;
};

// The journal `program` writes, in the user's state folder (journal_folder()).
std::shared_ptr<LineJournal> open_line_journal(std::string program);

}  // namespace orven
