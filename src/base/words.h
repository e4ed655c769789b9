#pragma once
// Texts a person reads, in the language the program speaks.
//
// The layers below the window build sentences for the window and the companion alike (a frame in
// words, why a transfer failed). They write them in English through tr(), tr_n() and fill(); the
// window installs its catalog's lookup once at start (set_translator), before any other thread
// runs, and from then on those sentences come out in the user's language. The companion installs
// nothing: its output stays the English its manual page and the scripts reading it know.
//
// What a program reads back as a key (a LED mode name, a blackout label, a JSON field, a settings
// value) never goes through these functions.
//
// xgettext finds the texts by these names: tr:1, tr_n:1,2, tr_in:1c,2 and WORDS:1 (a text in a
// table, looked up where it is shown).

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

// Marks a text in a table for the catalog; it is translated where it is used (tr(text)).
#define WORDS(text) text

namespace orven {

// Looks up `text` (UTF-8 English; `context` tells one use of a word from another, `plural` and
// `count` choose the plural form). Returns the translation, or the text itself (`plural` when
// `count` asks for it).
struct Translator {
    std::string (*text)(std::string_view context, std::string_view text) = nullptr;
    std::string (*plural)(std::string_view one, std::string_view many, std::uint64_t count) = nullptr;
};

// Installs the lookup for the whole program. Call it before other threads start (they read it
// without a lock); a Translator of null functions brings the English back.
void set_translator(Translator translator);

// `text` in the program's language.
std::string tr(std::string_view text);
// `text` as used in `context` (one English word with two translations).
std::string tr_in(std::string_view context, std::string_view text);
// `one` or `many` by `count` (the language's own plural rule), in the program's language.
std::string tr_n(std::string_view one, std::string_view many, std::uint64_t count);

// `form` with its placeholders filled by `parts`: "{}" takes the next part, "{1}", "{2}" ... the
// part of that number (for a language that orders them otherwise). Parts go in as they are; a
// placeholder without its part stays as it is.
std::string fill(std::string_view form, std::initializer_list<std::string_view> parts);

// `text`, made in English from one of `forms` (by fill() with "{}" placeholders, or a form without
// any as it is), in the program's language: the first form that matches it is translated and
// filled with the parts `text` holds, each part itself looked up among `forms` (a reason inside a
// reason). A text that matches no form comes back as it is, and so does every text while no
// lookup is installed. For words that are kept in English (a journal, a report) and shown too.
std::string tr_made(std::string_view text, std::span<const char* const> forms);

}  // namespace orven
