/*
 * Looks up the program's words through an installed translator and fills placeholders in them. tr,
 * tr_in and tr_n hand over the source text itself while the function they need is null. tr_made
 * works backwards from a finished sentence: match_form recovers the parts that were filled into a
 * known form, made_in_language translates the form and those parts, and fill puts them together
 * again.
 */
#include "base/words.h"

#include <vector>

namespace orven {

namespace {

// Shared by all lookups and read without a lock, so set_translator must not run while another
// thread is translating.
Translator installed;

}  // namespace

void set_translator(Translator translator) { installed = translator; }

std::string tr(std::string_view text) { return tr_in({}, text); }

std::string tr_in(std::string_view context, std::string_view text) {
    if (installed.text == nullptr) return std::string(text);
    return installed.text(context, text);
}

std::string tr_n(std::string_view one, std::string_view many, std::uint64_t count) {
    // Without a plural function, 0 takes `many` like every count but 1. The count is not inserted
    // here; placeholders stay for the caller to fill.
    if (installed.plural == nullptr) return std::string(count == 1 ? one : many);
    return installed.plural(one, many, count);
}

std::string fill(std::string_view form, std::initializer_list<std::string_view> parts) {
    const std::vector<std::string_view> given(parts);
    std::string text;
    std::size_t next = 0;  // the part a "{}" takes
    std::size_t from = 0;
    // Inserted parts are never scanned again, so braces inside a part stay plain text. Numbered
    // places leave `next` alone: "{2} of {}" with "a" and "b" gives "b of a".
    while (from < form.size()) {
        const std::size_t open = form.find('{', from);
        if (open == std::string_view::npos) break;
        const std::size_t close = form.find('}', open);
        if (close == std::string_view::npos) break;
        const std::string_view inside = form.substr(open + 1, close - open - 1);
        // "{}" takes the next part; "{1}", "{2}" ... the part of that number.
        std::size_t index = 0;
        bool known = inside.empty();
        if (known) {
            index = next++;
        } else if (inside.size() <= 2 && inside.find_first_not_of("0123456789") == std::string_view::npos &&
                   inside != "0" && inside != "00") {
            // At most two digits get here, so index cannot overflow, and zero was refused because
            // the subtraction below would wrap around.
            for (char c : inside) index = index * 10 + static_cast<std::size_t>(c - '0');
            index -= 1;
            known = true;
        }
        if (known && index < given.size()) {
            text.append(form.substr(from, open - from));
            text.append(given[index]);
        } else {
            // An unknown name or a number past the last part is copied with its braces, along with
            // the text before it.
            text.append(form.substr(from, close + 1 - from));
        }
        from = close + 1;
    }
    text.append(form.substr(from));
    return text;
}

namespace {

// The parts of `text` where `form` has its "{}", when `text` is `form` filled.
bool match_form(std::string_view text, std::string_view form, std::vector<std::string_view>& parts) {
    parts.clear();
    std::vector<std::string_view> literals;
    // A form with n places yields n + 1 literals, some possibly empty: "{} of {}" gives "", " of "
    // and "".
    for (std::size_t from = 0;;) {
        const std::size_t at = form.find("{}", from);
        literals.push_back(form.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
        if (at == std::string_view::npos) break;
        from = at + 2;
    }
    if (literals.size() == 1) return text == form;
    const std::string_view first = literals.front();
    const std::string_view last = literals.back();
    // The length test keeps the first and last literals from sharing characters: "aba" starts with
    // "ab" and ends with "ba", yet is too short for "ab{}ba".
    if (text.size() < first.size() + last.size() || !text.starts_with(first) || !text.ends_with(last)) return false;
    std::string_view rest = text.substr(first.size(), text.size() - first.size() - last.size());
    for (std::size_t i = 1; i + 1 < literals.size(); ++i) {
        // Each middle literal is taken at its earliest place, so "a of b of c" against "{} of {}"
        // gives "a" and "b of c".
        const std::size_t at = rest.find(literals[i]);
        if (at == std::string_view::npos) return false;
        parts.push_back(rest.substr(0, at));
        rest.remove_prefix(at + literals[i].size());
    }
    parts.push_back(rest);
    return true;
}

std::string made_in_language(std::string_view text, std::span<const char* const> forms, int depth) {
    std::vector<std::string_view> parts;
    for (const char* form : forms) {
        // The first form that matches wins, so specific forms belong before general ones.
        if (!match_form(text, form, parts)) continue;
        const std::string translated = tr(form);
        std::vector<std::string> shown;
        for (std::string_view part : parts) {
            // A part may itself be a filled form. The depth limit ends the recursion even for a
            // form that is just "{}", whose part is the whole text again.
            shown.push_back(depth < 3 ? made_in_language(part, forms, depth + 1) : std::string(part));
        }
        // fill takes at most four parts here: no form has more.
        auto at = [&](std::size_t i) { return i < shown.size() ? std::string_view(shown[i]) : std::string_view("{}"); };
        return fill(translated, {at(0), at(1), at(2), at(3)});
    }
    return std::string(text);
}

}  // namespace

std::string tr_made(std::string_view text, std::span<const char* const> forms) {
    if (installed.text == nullptr) return std::string(text);
    return made_in_language(text, forms, 0);
}

}  // namespace orven
