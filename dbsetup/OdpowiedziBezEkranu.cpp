/*
 * Answers message boxes with no one at the screen: the answer is the request's default button when
 * it is among those offered, otherwise the first offered of No, Cancel and Ok, and each box goes
 * to standard error as caption, text and that answer.
 */
#include "dbsetup/OdpowiedziBezEkranu.h"

#include <cstdio>

namespace ui = platform::ui;

namespace {

// Unlisted values and NoButton give an empty name, shown as "[]".
const char* Name(ui::Button button) {
    switch (button) {
    case ui::Ok: return "OK";
    case ui::Cancel: return "Anuluj";
    case ui::Yes: return "Tak";
    case ui::No: return "Nie";
    case ui::Abort: return "Przerwij";
    case ui::Retry: return "Ponów";
    case ui::Ignore: return "Ignoruj";
    case ui::NoButton: break;
    }
    return "";
}

} // namespace

ui::Button OdpowiedziBezEkranu::messageBox(const ui::MessageBoxRequest& request) {
    ui::Button answer = ui::NoButton;
    // A bitmask test: a default not among the offered buttons is ignored.
    if (request.buttons & request.defaultButton)
        answer = request.defaultButton;
    // The first offered in this order wins; with none of them offered the answer stays NoButton.
    for (ui::Button safe : {ui::No, ui::Cancel, ui::Ok})
        if (answer == ui::NoButton && (request.buttons & safe))
            answer = safe;
    // One line a box, so a script can read them apart.
    const QString text = QString(request.text).replace('\n', ' ');
    std::fprintf(stderr, "%s: %s [%s]\n", request.caption.toLocal8Bit().constData(), text.toLocal8Bit().constData(),
                 Name(answer));
    std::fflush(stderr);
    return answer;
}
