#include "base/words.h"

#include <vector>

namespace orven {

namespace {

Translator installed;

}  // namespace

void set_translator(Translator translator) { installed = translator; }

std::string tr(std::string_view text) { return tr_in({}, text); }

std::string tr_in(std::string_view context, std::string_view text) {
    if (installed.text == nullptr) return std::string(text);
    return installed.text(context, text);
}

std::string tr_n(std::string_view one, std::string_view many, std::uint64_t count) {
    if (installed.plural == nullptr) return std::string(count == 1 ? one : many);
    return installed.plural(one, many, count);
}

std::string fill(std::string_view form, std::initializer_list<std::string_view> parts) {
    const std::vector<std::string_view> given(parts);
    std::string text;
    std::size_t next = 0;  // the part a "{}" takes
    std::size_t from = 0;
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
            for (char c : inside) index = index * 10 + static_cast<std::size_t>(c - '0');
            index -= 1;
            known = true;
        }
        if (known && index < given.size()) {
            text.append(form.substr(from, open - from));
            text.append(given[index]);
        } else {
            text.append(form.substr(from, close + 1 - from));
        }
        from = close + 1;
    }
    text.append(form.substr(from));
    return text;
}

}  // namespace orven
