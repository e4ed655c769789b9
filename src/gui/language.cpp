#include "gui/language.h"

#include <algorithm>
#include <memory>

#include <wx/arrstr.h>
#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/stdpaths.h>
#include <wx/translation.h>

#include "base/words.h"
#include "gui/i18n.h"

namespace orven {

namespace {

// The shipped languages, in the menu's order, each by its own name.
struct Shipped {
    const char* code;
    const char* name;
};
constexpr Shipped SHIPPED[] = {{"de", "Deutsch"}, {"fr", "Fran\u00e7ais"}, {"es", "Espa\u00f1ol"}};

std::string in_use = "en";

// Folders added by add_catalog_folder, searched before the program's own.
std::vector<wxString> added_folders;

// The languages the build made catalogs for (po/*.po), as "de es fr".
#ifndef ORVEN_CATALOG_LANGUAGES
#define ORVEN_CATALOG_LANGUAGES ""
#endif

bool has_catalog(const wxString& folder, const wxString& code, const wxString& domain) {
    const wxString sep = wxFileName::GetPathSeparator();
    const wxString place = folder + sep + code + sep;
    return wxFileName::FileExists(place + "LC_MESSAGES" + sep + domain + ".mo") ||
           wxFileName::FileExists(place + domain + ".mo");
}

// The languages whose window catalog is where the window looks for catalogs: of the program's own
// folders only the languages the build made are looked for; a folder added for the tests is small
// and every language in it counts. (The toolkit's own search lists and tests every folder of the
// system's locale tree, some 200 languages in two layouts, for each catalog: a tenth of the
// window's start-up.)
wxArrayString available_catalogs() {
    wxArrayString available;
    auto add = [&](const wxString& code) {
        if (available.Index(code) == wxNOT_FOUND) available.Add(code);
    };
    wxLogNull quiet;
    for (const wxString& folder : added_folders) {
        wxDir dir(folder);
        if (!dir.IsOpened()) continue;
        wxString code;
        for (bool more = dir.GetFirst(&code, wxString(), wxDIR_DIRS); more; more = dir.GetNext(&code)) {
            if (has_catalog(folder, code, CATALOG_DOMAIN)) add(code);
        }
    }
    for (const wxString& code : wxSplit(ORVEN_CATALOG_LANGUAGES, ' ', '\0')) {
        if (code.empty()) continue;
        for (const wxString& folder : catalog_folders()) {
            if (has_catalog(folder, code, CATALOG_DOMAIN)) {
                add(code);
                break;
            }
        }
    }
    return available;
}

// The toolkit's file loader, told which languages there are: the window's and its own catalog
// (wxstd, the stock buttons) are offered in the window's languages only.
class CatalogLoader : public wxFileTranslationsLoader {
public:
    wxArrayString GetAvailableTranslations(const wxString&) const override { return available_catalogs(); }
};

wxString from_utf8(std::string_view text) { return wxString::FromUTF8(text.data(), text.size()); }

// The lower layers' lookup. It may run on any thread: it only reads the catalogs loaded at start
// and never touches the toolkit's store of untranslated texts (which the GUI thread fills).
std::string translate(std::string_view context, std::string_view text) {
    const wxTranslations* translations = wxTranslations::Get();
    const wxString* found =
        translations != nullptr ? translations->GetTranslatedString(from_utf8(text), wxString(), from_utf8(context))
                                : nullptr;
    return found != nullptr ? found->utf8_string() : std::string(text);
}

std::string translate_plural(std::string_view one, std::string_view many, std::uint64_t count) {
    const wxTranslations* translations = wxTranslations::Get();
    // The plural rules only need the count's last digits: a count past 32 bits keeps them.
    const auto n = static_cast<unsigned>(count > 0xFFFFFFFFu ? 1000000 + count % 1000000 : count);
    const wxString* found = translations != nullptr ? translations->GetTranslatedString(from_utf8(one), n) : nullptr;
    return found != nullptr ? found->utf8_string() : std::string(count == 1 ? one : many);
}

}  // namespace

std::vector<wxString> catalog_folders() {
    const wxFileName exe(wxStandardPaths::Get().GetExecutablePath());
    const wxString sep = wxFileName::GetPathSeparator();
    std::vector<wxString> folders(added_folders.begin(), added_folders.end());
    for (const wxString& relative : {wxString("locale"), ".." + sep + "share" + sep + "locale"}) {
        wxFileName folder(exe.GetPath() + sep + relative, wxString());
        folder.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE);
        folders.push_back(folder.GetPath());
    }
    return folders;
}

void add_catalog_folder(const wxString& folder) {
    added_folders.insert(added_folders.begin(), folder);
    wxFileTranslationsLoader::AddCatalogLookupPathPrefix(folder);
}

std::string use_language(const std::string& code) {
    for (const wxString& folder : catalog_folders()) wxFileTranslationsLoader::AddCatalogLookupPathPrefix(folder);
    // The toolkit's complaints about a catalog it cannot read stay out of the user's way.
    wxLogNull quiet;
    auto translations = std::make_unique<wxTranslations>();
    translations->SetLoader(new CatalogLoader);
    if (code == "en") {
        translations->SetLanguage(wxLANGUAGE_ENGLISH);
    } else if (code != SYSTEM_LANGUAGE && !code.empty()) {
        translations->SetLanguage(from_utf8(code));
    }
    // (Without SetLanguage the toolkit takes the desktop's languages, in their order.)
    const bool loaded = translations->AddCatalog(CATALOG_DOMAIN, wxLANGUAGE_ENGLISH_US);
    std::string language = "en";
    if (loaded) {
        // The stock dialogs' buttons in the same language (none when English is chosen).
        translations->AddStdCatalog();
        const wxString header = translations->GetHeaderValue("Language", CATALOG_DOMAIN);
        language = header.empty() ? std::string(code) : header.utf8_string();
    }
    wxTranslations::Set(loaded ? translations.release() : nullptr);
    set_translator(loaded ? Translator{&translate, &translate_plural} : Translator{});
    in_use = language;
    return language;
}

std::string language_in_use() { return in_use; }

std::vector<LanguageChoice> language_choices() {
    std::vector<LanguageChoice> choices;
    choices.push_back({SYSTEM_LANGUAGE, wxGETTEXT_IN_CONTEXT("language", "System")});
    choices.push_back({"en", wxString::FromUTF8("English")});
    // The catalogs found where the window looks for them.
    wxArrayString available = available_catalogs();
    available.Sort();
    for (const Shipped& shipped : SHIPPED) {
        if (available.Index(shipped.code) == wxNOT_FOUND) continue;
        choices.push_back({shipped.code, wxString::FromUTF8(shipped.name)});
    }
    for (const wxString& code : available) {
        const std::string c = code.utf8_string();
        const bool listed = std::any_of(choices.begin(), choices.end(), [&](const LanguageChoice& e) { return e.code == c; });
        if (listed || c == "en") continue;
        const wxLanguageInfo* info = wxLocale::FindLanguageInfo(code);
        wxString name = info != nullptr && !info->DescriptionNative.empty() ? info->DescriptionNative : code;
        if (!name.empty()) name[0] = wxToupper(name[0]);
        choices.push_back({c, name});
    }
    return choices;
}

}  // namespace orven
