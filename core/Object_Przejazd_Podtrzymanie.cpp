/*
 * Links each hold input to its passage and its input, and keeps the passage's list of hold inputs
 * in step: an input signs in when linked and signs out when relinked or destroyed. Each tick it
 * logs one sensor event for every hold input whose input has changed.
 */
#include "core/Object_Przejazd_Podtrzymanie.h"

#include "core/Object_Przejazd.h"
#include "core/Object_Wejscie.h"
#include "core/Objects_globals.h"
#include "core/UsunDoKosza.h"

Object_Przejazd_Podtrzymanie::~Object_Przejazd_Podtrzymanie() {
    if (Przejazd)
        Przejazd->UsunPodtrzymanie(this);
}

// Signing out of the old passage first means a relink never leaves this input on two passages'
// lists, or on one list twice.
void Object_Przejazd_Podtrzymanie::Polacz() {
    if (Przejazd)
        Przejazd->UsunPodtrzymanie(this);
    Przejazd = Polaczony<Object_Przejazd>(Przejazdy, IdPrzejazdu);
    if (Przejazd)
        Przejazd->DodajPodtrzymanie(this);
    Wejscie = Polaczony<Object_Wejscie>(Wejscia, IdWejscia);
    if (Wejscie)
        Wejscie->CzujnikPrzejazdu = true;
}

void Object_Przejazd_Podtrzymanie::DlaLinkow(Linki& linki) { linki(Przejazd, Wejscie); }

int Objects_Przejazdy_Podtrzymanie::Porownaj(int, const Object* a, const Object* b) const {
    return PorownajLiczby(a->Id(), b->Id());
}

Object_Przejazd_Podtrzymanie* Objects_Przejazdy_Podtrzymanie::DodajRekord(int id, int idPrzejazdu, int idWejscia) {
    auto* p = static_cast<Object_Przejazd_Podtrzymanie*>(Nowy(id));
    p->IdPrzejazdu = idPrzejazdu;
    p->IdWejscia = idWejscia;
    return p;
}

void Objects_Przejazdy_Podtrzymanie::UsunPrzejazdu(int idPrzejazdu) {
    UsunDoKosza(*this, Wpisy(*this, &Object_Przejazd_Podtrzymanie::IdPrzejazdu, idPrzejazdu));
}

void Objects_Przejazdy_Podtrzymanie::Krok() {
    for (int i = 0; i < Rozmiar(); ++i) {
        auto* p = static_cast<Object_Przejazd_Podtrzymanie*>(Element(i));
        Object_Wejscie* wejscie = p->Wejscie;
        if (!p->Przejazd || !wejscie || !wejscie->Zmiana || !wejscie->ZdarzenieCzujnika)
            continue;
        // Clearing the flag logs each change only once. The event id follows the input's state:
        // nonzero gives CzujnikAktywny (1), zero gives CzujnikNieaktywny (2). It is logged with no
        // user or identifier and button 0.
        wejscie->ZdarzenieCzujnika = false;
        Objects_Przejazdy::ZapiszZdarzenie(wejscie->Stan ? CzujnikAktywny : CzujnikNieaktywny, nullptr,
                                           p->Przejazd->Brama, nullptr, 0);
    }
}
