#pragma once
// The window's language: which catalogs it loads at start, and the choice the Settings menu
// offers.
//
// The language is set once, before the window is built, and stays for the whole run (a choice
// in the menu is stored and applied at the next start). Only texts change: the C library's locale
// is left as it is, so the numbers in the settings file, the times and everything the tool writes
// are the same in every language.

#include <string>
#include <vector>

#include <wx/string.h>

namespace orven {

// The window's catalog: <lang>/LC_MESSAGES/orven-dmx-config.mo.
inline constexpr const char* CATALOG_DOMAIN = "orven-dmx-config";
// The settings' value for the desktop's language.
inline constexpr const char* SYSTEM_LANGUAGE = "system";

// One entry of the language menu: the settings' value ("system", "en", "de", ...) and its name
// in its own language ("Deutsch"; "System" is translated).
struct LanguageChoice {
    std::string code;
    wxString name;
};

// The menu's entries: System, English, then every language whose catalog is found (the shipped
// ones by their own names, in that order, then any other by the toolkit's name for it).
std::vector<LanguageChoice> language_choices();

// Loads the catalogs for `code` (a settings value: "system" follows the desktop's language,
// LANGUAGE, LC_ALL, LC_MESSAGES, LANG, and falls back to English; "en" is English; any other a
// catalog's language) with the toolkit's own catalog for its stock dialogs, and makes the lower
// layers' sentences follow (base/words.h). Call it on the GUI thread after the toolkit started
// and before any other thread runs; calling it again replaces the language. Returns the language
// whose catalog was loaded ("de"), or "en" when the window stays English.
std::string use_language(const std::string& code);

// The language in use ("en" before use_language).
std::string language_in_use();

// Folders searched for catalogs besides the toolkit's own places: locale/ beside the program
// (the build tree, the Windows folder) and share/locale under the prefix it is installed in.
std::vector<wxString> catalog_folders();

// One more folder searched for catalogs, first (the tests' catalogs in the build tree).
void add_catalog_folder(const wxString& folder);

}  // namespace orven
