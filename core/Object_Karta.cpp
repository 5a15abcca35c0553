/*
 * Links each I/O board to its bus and reports whether the board answers, and with what status,
 * from its bus's image. It also orders and creates boards, and supplies one ordering for the
 * inputs and outputs on boards. Each Polacz bumps a process-wide link counter, which the board
 * steps compare against to know when to rebuild their indexes.
 */
#include "core/Object_Karta.h"

#include <atomic>

#include "core/Objects_globals.h"

namespace {

// A board without a bus sorts as COM 0.
int Com(const Object_Karta& k) { return k.Magistrala ? k.Magistrala->Com : 0; }

// Relaxed order is enough: the value is only a change count, checked for movement, and no other
// data is published through it.
std::atomic<std::uint64_t> polaczeniaKart{0};

} // namespace

std::uint64_t PolaczeniaKart() { return polaczeniaKart.load(std::memory_order_relaxed); }
void NowePolaczenieKart() { polaczeniaKart.fetch_add(1, std::memory_order_relaxed); }

void Object_Karta::Polacz() {
    Magistrala = Polaczony<Object_Magistrala>(Magistrale, IdMagistrali);
    NowePolaczenieKart();
}

void Object_Karta::DlaLinkow(Linki& linki) { linki(Magistrala); }

bool Object_Karta::Dostepna() const {
    // Availability needs all three: a bus whose image holds the board, an open port, and StatusOk.
    // So a board without a bus is never available.
    const Object_Magistrala* m = MagistralaObrazu();
    return m && m->PortOtwarty() && Status() == StatusOk;
}

// A board at an address its bus never polls has never answered: it is not
// linked to the bus, not healthy.
std::uint32_t Object_Karta::Status() const {
    // 0, unlike StatusNiePowiazana, marks a board with no bus at all.
    if (!Magistrala)
        return 0;
    // Worked: on a bus whose highest polled address is 10, a board at address 12 gets
    // StatusNiePowiazana rather than the bus's status for that address.
    if (!MagistralaObrazu() || Adres > Magistrala->NajwyzszyAdres())
        return StatusNiePowiazana;
    return Magistrala->Status(Adres);
}

int Objects_Karty::Porownaj(int rodzaj, const Object* oa, const Object* ob) const {
    const auto& a = static_cast<const Object_Karta&>(*oa);
    const auto& b = static_cast<const Object_Karta&>(*ob);
    int c = 0;
    // Kinds 1 and 2 never look at the name, so two boards with the same COM and address compare
    // equal.
    switch (rodzaj) {
    case 1:
        c = PorownajLiczby(Com(a), Com(b));
        if (!c)
            c = PorownajLiczby(a.Adres, b.Adres);
        break;
    case 2:
        c = PorownajLiczby(a.Adres, b.Adres);
        if (!c)
            c = PorownajLiczby(Com(a), Com(b));
        break;
    default:
        c = Znak(PorownajNaturalnie(a.Nazwa, b.Nazwa));
        if (!c && a.Magistrala && b.Magistrala)
            c = PorownajLiczby(Com(a), Com(b));
        if (!c)
            c = PorownajLiczby(a.Adres, b.Adres);
        break;
    }
    return c;
}

Object_Karta* Objects_Karty::DodajRekord(int id, int idRodzajKarty, int idMagistrali, int adres,
                                         std::string_view nazwa) {
    auto* k = static_cast<Object_Karta*>(Nowy(id));
    k->IdRodzajKarty = idRodzajKarty;
    k->IdMagistrali = idMagistrali;
    k->Adres = adres;
    k->Nazwa = nazwa;
    return k;
}

int PorownajNaKarcie(int rodzaj, const Object_Karta* kartaA, const Object_Karta* kartaB, int numerA, int numerB,
                     std::string_view nazwaA, std::string_view nazwaB) {
    const auto karta = [&] { return kartaA && kartaB ? Znak(Objects::PorownajNaturalnie(kartaA->Nazwa, kartaB->Nazwa)) : 0; };
    // The difference is taken in long long, so numbers far apart, such as 2147483647 and -1, give
    // 2147483648 rather than overflowing int.
    const auto numer = [&] { return Znak(static_cast<long long>(numerA) - numerB); };
    const auto nazwa = [&] { return Znak(Objects::PorownajNaturalnie(nazwaA, nazwaB)); };
    int c = 0;
    switch (rodzaj) {
    case 1:
        if (!(c = karta()) && !(c = numer()))
            c = nazwa();
        break;
    case 2:
        if (!(c = numer()) && !(c = karta()))
            c = nazwa();
        break;
    default:
        if (!(c = nazwa()) && !(c = karta()))
            c = numer();
        break;
    }
    return c;
}
