#pragma once
// The window's texts through wxWidgets' translation macros, written in UTF-8.
//
// The toolkit's own _() would read a narrow literal through the C library's locale, which this
// program never sets (numbers and times stay as they are): the trademark sign, an ellipsis or an
// arrow would be lost with their whole text. Here the macros take the literal as UTF-8, look it
// up in the catalog the program loaded (language.h) and give back the English when there is no
// translation. Include this header after the toolkit's.
//
// wxTRANSLATE marks a text in a table; the table's user passes it to _() where it is shown.

#include <wx/string.h>
#include <wx/translation.h>

#undef _
#undef wxPLURAL
#undef wxGETTEXT_IN_CONTEXT

#define _(text) ::wxGetTranslation(::wxString::FromUTF8(text))
#define wxPLURAL(one, many, count) \
    ::wxGetTranslation(::wxString::FromUTF8(one), ::wxString::FromUTF8(many), static_cast<unsigned>(count))
#define wxGETTEXT_IN_CONTEXT(context, text) \
    ::wxGetTranslation(::wxString::FromUTF8(text), ::wxString(), ::wxString::FromUTF8(context))

namespace orven {

// `text` (UTF-8, from a table marked with wxTRANSLATE or WORDS) in the window's language.
inline wxString translated(std::string_view text) {
    return ::wxGetTranslation(::wxString::FromUTF8(text.data(), text.size()));
}

}  // namespace orven
