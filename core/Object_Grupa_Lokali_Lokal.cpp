/*
 * Links each flat-group membership to its group and its flat, and orders memberships for display.
 * The order is either by group id descending or by group name and then the flat's address.
 */
#include "core/Object_Grupa_Lokali_Lokal.h"

#include "core/Object_Adres.h"
#include "core/Object_Grupa_Lokali.h"
#include "core/Object_Lokal.h"
#include "core/Objects_globals.h"

namespace {


// This is a plain character comparison, not PorownajNaturalnie's, so "10" sorts before "9". The
// result may be any negative or positive int, which the compare slot allows.
int Dokladnie(std::string_view a, std::string_view b) { return a.compare(b); }

} // namespace

void Object_Grupa_Lokali_Lokal::Polacz() {
    GrupaLokali = Polaczony<Object_Grupa_Lokali>(GrupyLokali, IdGrupyLokali);
    Lokal = Polaczony<Object_Lokal>(Lokale, IdLokalu);
}

void Object_Grupa_Lokali_Lokal::ObejdzPowiazania(ObchodPowiazan& obchod) { obchod(GrupaLokali, Lokal); }

int Objects_Grupy_Lokali_Lokale::Porownaj(int rodzaj, const Object* oa, const Object* ob) const {
    const auto& a = static_cast<const Object_Grupa_Lokali_Lokal&>(*oa);
    const auto& b = static_cast<const Object_Grupa_Lokali_Lokal&>(*ob);
    int r = 0;
    if (rodzaj == SortujGrupamiMalejaco) {
        // The arguments are swapped to sort descending. With group 3 in a and 7 in b,
        // PorownajLiczby(7, 3) gives 1, so a sorts after b.
        if ((r = PorownajLiczby(b.IdGrupyLokali, a.IdGrupyLokali)))
            return r;
        // The members of one group have no order of their own; the id keeps
        // it the same from one sort to the next.
        return PorownajLiczby(a.Id(), b.Id());
    }
    // Each step applies only when both sides are linked. A membership whose group or flat did not
    // resolve falls through to the id, which also settles full ties.
    if (a.GrupaLokali && b.GrupaLokali && (r = Dokladnie(a.GrupaLokali->Nazwa, b.GrupaLokali->Nazwa)))
        return r;
    if (a.Lokal && b.Lokal && a.Lokal->Adres && b.Lokal->Adres) {
        const Object_Lokal& la = *a.Lokal;
        const Object_Lokal& lb = *b.Lokal;
        if ((r = Dokladnie(la.Adres->Ulica, lb.Adres->Ulica)))
            return r;
        if ((r = Dokladnie(la.Adres->Numer, lb.Adres->Numer)))
            return r;
        if ((r = Dokladnie(la.Lokal, lb.Lokal)))
            return r;
        if ((r = PorownajLiczby(la.LokalCentralaZarvo, lb.LokalCentralaZarvo)))
            return r;
    }
    return PorownajLiczby(a.Id(), b.Id());
}

Object_Grupa_Lokali_Lokal* Objects_Grupy_Lokali_Lokale::DodajRekord(int id, int idGrupyLokali, int idLokalu) {
    auto* g = static_cast<Object_Grupa_Lokali_Lokal*>(Nowy(id));
    g->IdGrupyLokali = idGrupyLokali;
    g->IdLokalu = idLokalu;
    return g;
}

// The scan goes by stored id, not the linked pointer, so it answers before Polacz has run. It
// visits every membership until a match.
bool Objects_Grupy_Lokali_Lokale::ZawieraLokal(int idLokalu) const {
    for (int i = Rozmiar() - 1; i >= 0; --i)
        if (static_cast<const Object_Grupa_Lokali_Lokal*>(Element(i))->IdLokalu == idLokalu)
            return true;
    return false;
}
