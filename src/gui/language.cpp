#include "gui/language.h"

#include <algorithm>
#include <memory>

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
    std::vector<wxString> folders;
    for (const wxString& relative : {wxString("locale"), ".." + sep + "share" + sep + "locale"}) {
        wxFileName folder(exe.GetPath() + sep + relative, wxString());
        folder.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE);
        folders.push_back(folder.GetPath());
    }
    return folders;
}

std::string use_language(const std::string& code) {
    for (const wxString& folder : catalog_folders()) wxFileTranslationsLoader::AddCatalogLookupPathPrefix(folder);
    // The toolkit's complaints about a catalog it cannot read stay out of the user's way.
    wxLogNull quiet;
    auto translations = std::make_unique<wxTranslations>();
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
    wxArrayString available;
    {
        wxLogNull quiet;
        wxTranslations probe;
        for (const wxString& folder : catalog_folders()) wxFileTranslationsLoader::AddCatalogLookupPathPrefix(folder);
        available = probe.GetAvailableTranslations(CATALOG_DOMAIN);
    }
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
