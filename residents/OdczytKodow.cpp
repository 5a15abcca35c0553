#include "residents/OdczytKodow.h"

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
