/*
 * Keeps the installed capture makers in one function-local static that is built on first use. Each
 * factory calls its maker when one is set and gives null otherwise. SystemDziala warns the
 * operator only when the logic is not running.
 */
#include "residents/OdczytKodow.h"

#include "core/Mozg.h"
#include "platform/ui/Dialogs.h"

namespace {

OdczytyKodow& Odczyty() {
    static OdczytyKodow odczyty;
    return odczyty;
}

} // namespace

void UstawOdczytyKodow(OdczytyKodow odczyty) { Odczyty() = std::move(odczyty); }

std::unique_ptr<OdczytIdentyfikatora> UtworzOdczytIdentyfikatora(QWidget* wlasciciel) {
    return Odczyty().identyfikator ? Odczyty().identyfikator(wlasciciel) : nullptr;
}

std::unique_ptr<OdczytTranspondera> UtworzOdczytTranspondera(QWidget* wlasciciel) {
    return Odczyty().transponder ? Odczyty().transponder(wlasciciel) : nullptr;
}

bool SystemDziala(QWidget* okno, const QString& tytul, const QString& tekst) {
    if (MozgIsRunning())
        return true;
    platform::ui::MessageBox(okno, tytul, tekst, platform::ui::Icon::Warning);
    return false;
}
