/*
 * Turns a Message into a modal box: its row in MESSAGES gives text, title and style, the text is
 * translated, then filled, then shown.
 */
#include "gui/messages.h"

#include <cstddef>
#include <iterator>

#include <wx/msgdlg.h>

#include "base/words.h"
#include "gui/i18n.h"

namespace orven {

namespace {

// message_form indexes the table by the enum's value, so a row out of place would show another
// message's text and buttons.
constexpr bool in_order() {
    for (std::size_t i = 0; i < std::size(MESSAGES); ++i) {
        if (MESSAGES[i].id != static_cast<Message>(i)) return false;
    }
    return true;
}
static_assert(in_order(), "MESSAGES lists every message once, in the order of Message");
// in_order still passes when the last rows are absent; this count does not. A message added after
// bench_not_ready must replace it here.
static_assert(std::size(MESSAGES) == static_cast<std::size_t>(Message::bench_not_ready) + 1);

wxString utf8(std::string_view text) { return wxString::FromUTF8(text.data(), text.size()); }

}  // namespace

const MessageForm& message_form(Message id) { return MESSAGES[static_cast<std::size_t>(id)]; }

// Translates before filling: the catalog knows the text with its "{}", not with the parts in it.
std::string message_text(Message id, std::initializer_list<std::string_view> parts) {
    return fill(translated(message_form(id).text).utf8_string(), parts);
}

int show_message(wxWindow* parent, Message id, std::initializer_list<std::string_view> parts) {
    return show_message_text(parent, id, message_text(id, parts));
}

// `id` still chooses the title, buttons and icon; only its table text is passed over for `text`.
int show_message_text(wxWindow* parent, Message id, const std::string& text) {
    const MessageForm& form = message_form(id);
    wxMessageDialog dialog(parent, utf8(text), translated(form.title), form.style);
    return dialog.ShowModal();
}

}  // namespace orven
