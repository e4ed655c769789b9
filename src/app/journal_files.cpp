// The journal's files: what does not depend on the system.

#include "app/journal_files.h"

#include "app/firmware_file.h"

namespace orven {

// Picks the store a program's journal lines go to and gives it to a new LineJournal; when no state
// folder is known the caller still gets a journal, one whose every append fails.
JournalFolder::JournalFolder(std::filesystem::path folder, std::uintmax_t rotate_bytes)
    : folder_(std::move(folder)), rotate_bytes_(rotate_bytes) {}

std::string JournalFolder::where() const {
    return path_to_utf8(folder_ / std::filesystem::path(std::string(JOURNAL_FILE)));
}

JournalResult UnwritableJournal::append(const std::vector<std::string>&, std::size_t& written) {
    // Set on failure too, as the store's contract asks: no line went in.
    written = 0;
    return fail(JournalError::no_folder, words_);
}

std::shared_ptr<LineJournal> open_line_journal(std::string program) {
    auto folder = journal_folder();
    std::unique_ptr<JournalStore> store;
    if (folder) {
        store = std::make_unique<JournalFolder>(std::move(folder).value());
    } else {
        // The lookup's failure is not returned to the caller: its words surface at the first
        // append, through the journal's warning.
        store = std::make_unique<UnwritableJournal>(folder.words());
    }
    return std::make_shared<LineJournal>(std::move(store), std::move(program));
}

}  // namespace orven
