/*
 * Resolves a user group's right at a gate to its group and gate records, tests which remote
 * buttons the right covers, and orders and creates such rights in their container. Porownaj reads
 * the pointers that Polacz sets, so it sorts by names only once the rights are linked.
 */
#include "core/Object_Grupa_Uzytkownikow_Brama.h"

#include "core/Object_Brama.h"
#include "core/Object_Grupa_Uzytkownikow.h"
#include "core/Objects_globals.h"

void Object_Grupa_Uzytkownikow_Brama::Polacz() {
    Grupa = Polaczony<Object_Grupa_Uzytkownikow>(GrupyUzytkownikow, IdGrupyUzytkownikow);
    Brama = Polaczony<Object_Brama>(Bramy, IdBramy);
}

void Object_Grupa_Uzytkownikow_Brama::DlaLinkow(Linki& linki) { linki(Grupa, Brama); }

bool Object_Grupa_Uzytkownikow_Brama::Obejmuje(int przycisk) const {
    if (przycisk == 0)
        return true;
    // Worked: button 3 tests bit 2, and button 33 wraps to bit 0, the same bit as button 1.
    const unsigned bit = (static_cast<unsigned>(przycisk) - 1u) % 32u;
    return (static_cast<std::uint32_t>(Przycisk) >> bit) & 1u;
}

int Objects_Grupy_Uzytkownikow_Bramy::Porownaj(int rodzaj, const Object* a, const Object* b) const {
    const auto* pa = static_cast<const Object_Grupa_Uzytkownikow_Brama*>(a);
    const auto* pb = static_cast<const Object_Grupa_Uzytkownikow_Brama*>(b);
    // Equal group names return 0 here without reaching the id.
    if (rodzaj == 0 && pa->Grupa && pb->Grupa)
        return PorownajNaturalnie(pa->Grupa->Nazwa, pb->Grupa->Nazwa);
    if (rodzaj == SortujBramami && pa->Brama && pb->Brama)
        if (const int r = PorownajNaturalnie(pa->Brama->Nazwa, pb->Brama->Nazwa))
            return r;
    return PorownajLiczby(a->Id(), b->Id());
}

Object_Grupa_Uzytkownikow_Brama* Objects_Grupy_Uzytkownikow_Bramy::DodajRekord(int id, int idGrupyUzytkownikow,
                                                                             int idBramy, std::int32_t przycisk) {
    auto* prawo = static_cast<Object_Grupa_Uzytkownikow_Brama*>(Nowy(id));
    prawo->IdGrupyUzytkownikow = idGrupyUzytkownikow;
    prawo->IdBramy = idBramy;
    prawo->Przycisk = przycisk;
    return prawo;
}
