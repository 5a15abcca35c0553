#include "core/Object_Przejazd_Posredni.h"

#include <string>
#include <unordered_set>
#include <vector>

#include "core/Object_Brama.h"
#include "core/Object_Neuron.h"
#include "core/Object_Przejazd.h"
#include "core/Object_Wejscie.h"
#include "core/Objects_globals.h"
#include "core/UsunDoKosza.h"
#include "core/ZapiszWyjatek.h"

Object_Przejazd_Posredni::~Object_Przejazd_Posredni() {
    // An editor may destroy the entry while its parent runs: the parent must
    // not arm, reset or cancel it afterwards.
    if (Macierzysty)
        Macierzysty->UsunPosredni(this);
}

namespace {

// Whether the passage `od` leads to `cel` through the entries signed in at
// the passages on the way.
bool ProwadziDoPrzejazdu(const Object_Przejazd* od, const Object_Przejazd* cel) {
    std::unordered_set<const Object_Przejazd*> odwiedzone{od};
    std::vector<const Object_Przejazd*> doSprawdzenia{od};
    while (!doSprawdzenia.empty()) {
        const Object_Przejazd* przejazd = doSprawdzenia.back();
        doSprawdzenia.pop_back();
        if (przejazd == cel)
            return true;
        for (const Object_Przejazd_Posredni* posredni : przejazd->Posrednie())
            if (posredni->Przejazd && odwiedzone.insert(posredni->Przejazd).second)
                doSprawdzenia.push_back(posredni->Przejazd);
    }
    return false;
}

} // namespace

void Object_Przejazd_Posredni::Polacz() {
    if (Macierzysty)
        Macierzysty->UsunPosredni(this);
    Macierzysty = Polaczony<Object_Przejazd>(Przejazdy, IdPrzejazduMacierzystego);
    Przejazd = Polaczony<Object_Przejazd>(Przejazdy, IdPrzejazdu);
    // An entry whose own passage leads back to its parent would start the
    // parent again from its own course, round and round. The designer
    // refuses it; one a stored database holds all the same does not sign in,
    // so nothing arms it. The entries signed in never close a cycle, so of
    // a cycle only the entry linked last stays out.
    if (Macierzysty && Przejazd && ProwadziDoPrzejazdu(Przejazd, Macierzysty))
        ZapiszWyjatek("intermediate passage " + std::to_string(Id()) + " starts nothing: its passage leads back to " +
                          "its parent",
                      "Object_Przejazd_Posredni", __LINE__);
    else if (Macierzysty)
        Macierzysty->DodajPosredni(this);
    Wejscie = Polaczony<Object_Wejscie>(Wejscia, AktywacjaIdWejscia);
    Neuron = Polaczony<Object_Neuron>(Neurony, AktywacjaIdNeuronu);
}

void Object_Przejazd_Posredni::DlaLinkow(Linki& linki) { linki(Macierzysty, Przejazd, Wejscie, Neuron); }

void Object_Przejazd_Posredni::Uzbroj() {
    Stan = Uzbrojony;
    if (Przejazd && Macierzysty)
        Przejazd->PrzejmijOd(*Macierzysty);
}

bool Object_Przejazd_Posredni::ZaStartem() const { return Przejazd && Przejazd->PoStarcie(); }

void Object_Przejazd_Posredni::Anuluj() {
    Stan = Anulowany;
    if (Przejazd)
        Przejazd->Anuluj();
}

void Object_Przejazd_Posredni::OdlaczPrzejazd(const Object_Przejazd* przejazd) {
    if (Macierzysty == przejazd)
        Macierzysty = nullptr;
    if (Przejazd == przejazd)
        Przejazd = nullptr;
}

int Objects_Przejazdy_Posrednie::Porownaj(int, const Object* oa, const Object* ob) const {
    const auto& a = static_cast<const Object_Przejazd_Posredni&>(*oa);
    const auto& b = static_cast<const Object_Przejazd_Posredni&>(*ob);
    if (a.Przejazd && b.Przejazd)
        return PorownajNaturalnie(a.Przejazd->Nazwa, b.Przejazd->Nazwa);
    return 0;
}

Object_Przejazd_Posredni* Objects_Przejazdy_Posrednie::DodajRekord(int id, int idPrzejazduMacierzystego,
                                                                   int idPrzejazdu,
                                                                   bool aktywacjaOtwarcieBramyMacierzystej,
                                                                   int aktywacjaIdWejscia, int aktywacjaIdNeuronu) {
    auto* p = static_cast<Object_Przejazd_Posredni*>(Nowy(id));
    p->IdPrzejazduMacierzystego = idPrzejazduMacierzystego;
    p->IdPrzejazdu = idPrzejazdu;
    p->AktywacjaOtwarcieBramyMacierzystej = aktywacjaOtwarcieBramyMacierzystej;
    p->AktywacjaIdWejscia = aktywacjaIdWejscia;
    p->AktywacjaIdNeuronu = aktywacjaIdNeuronu;
    return p;
}

void Objects_Przejazdy_Posrednie::UsunPrzejazdu(int idPrzejazdu) {
    UsunDoKosza(*this, Wpisy(*this, &Object_Przejazd_Posredni::IdPrzejazdu, idPrzejazdu));
}

void Objects_Przejazdy_Posrednie::UsunMacierzystego(int idPrzejazdu) {
    UsunDoKosza(*this, Wpisy(*this, &Object_Przejazd_Posredni::IdPrzejazduMacierzystego, idPrzejazdu));
}

bool Objects_Przejazdy_Posrednie::ProwadziDo(int idPrzejazdu, int idCelu) const {
    if (idCelu == 0)
        return false;
    std::unordered_set<int> odwiedzone{idPrzejazdu};
    std::vector<int> doSprawdzenia{idPrzejazdu};
    while (!doSprawdzenia.empty()) {
        const int id = doSprawdzenia.back();
        doSprawdzenia.pop_back();
        if (id == idCelu)
            return true;
        for (int i = 0; i < Rozmiar(); ++i) {
            const auto* p = static_cast<const Object_Przejazd_Posredni*>(Element(i));
            if (p->IdPrzejazduMacierzystego == id && odwiedzone.insert(p->IdPrzejazdu).second)
                doSprawdzenia.push_back(p->IdPrzejazdu);
        }
    }
    return false;
}

void Objects_Przejazdy_Posrednie::Krok() {
    for (int i = 0; i < Rozmiar(); ++i) {
        auto* p = static_cast<Object_Przejazd_Posredni*>(Element(i));
        if (p->Stan != Object_Przejazd_Posredni::Uzbrojony)
            continue;
        // Each condition met starts the own passage, which needs a gate.
        const bool warunki[] = {
            p->AktywacjaOtwarcieBramyMacierzystej && p->Macierzysty && p->Macierzysty->Brama &&
                p->Macierzysty->Brama->Otwarta,
            p->Wejscie && p->Wejscie->Stan,
            p->Neuron && p->Neuron->Oblicz(),
        };
        for (bool warunek : warunki)
            if (warunek && p->Przejazd && p->Przejazd->Brama) {
                p->Przejazd->Uruchom();
                ++p->Stan;
            }
    }
}
