#include "core/Object_Wyjscie.h"

#include <unordered_set>

#include "core/Czas.h"
#include "core/Komunikaty.h"
#include "core/Object_Karta.h"
#include "core/Objects_globals.h"
#include "core/Uslugi.h"

void Object_Wyjscie::Polacz() {
    Karta = Polaczony<Object_Karta>(Karty, IdKarty);
    Centrala = Polaczony<Object>(KontenerGlobalny(NrCentrale), IdCentralaZarvoGsm);
    NowePolaczenieKart();
}

void Object_Wyjscie::DlaLinkow(Linki& linki) { linki(Karta, Centrala); }

void Object_Wyjscie::Wlacz() {
    Zadany = true;
    CzasWlaczenia = Czas::TickMs();
    if (Karta)
        Karta->WyjsciaZmienione = true;
}

void Object_Wyjscie::Wylacz() {
    Zadany = false;
    if (Karta)
        Karta->WyjsciaZmienione = true;
}

bool Object_Wyjscie::StanKarty() const {
    const Object_Magistrala* m = Karta ? Karta->MagistralaObrazu() : nullptr;
    return m && m->StanWyjscia(Karta->Adres, Wyjscie);
}

void Object_Wyjscie::ObliczPoziom() { ObliczPoziom(Czas::TickMs()); }

void Object_Wyjscie::ObliczPoziom(std::uint32_t terazMs) {
    if (!Zadany) {
        Poziom = false;
    } else if (Pulsuje()) {
        // The elapsed time is an unsigned 32-bit difference, so it survives
        // the tick count's wrap; the period is summed in 64 bits, as two
        // large pulse times would otherwise wrap it to 0.
        const std::uint32_t uplynelo = terazMs - CzasWlaczenia;
        const std::uint64_t okres = std::uint64_t{ImpulsCzasAktywny} + ImpulsCzasNieaktywny;
        Poziom = uplynelo % okres <= ImpulsCzasAktywny;
    } else {
        Poziom = true;
    }
}

int Objects_Wyjscia::Porownaj(int rodzaj, const Object* oa, const Object* ob) const {
    const auto& a = static_cast<const Object_Wyjscie&>(*oa);
    const auto& b = static_cast<const Object_Wyjscie&>(*ob);
    return PorownajNaKarcie(rodzaj, a.Karta, b.Karta, a.Wyjscie, b.Wyjscie, a.Nazwa, b.Nazwa);
}

Object_Wyjscie* Objects_Wyjscia::DodajRekord(int id, int idKarty, int idCentralaZarvoGsm, int wyjscie,
                                             std::string_view nazwa, std::uint32_t impulsCzasAktywny,
                                             std::uint32_t impulsCzasNieaktywny) {
    auto* w = static_cast<Object_Wyjscie*>(Nowy(id));
    w->IdKarty = idKarty;
    w->IdCentralaZarvoGsm = idCentralaZarvoGsm;
    w->Wyjscie = wyjscie;
    w->Nazwa = nazwa;
    w->ImpulsCzasAktywny = impulsCzasAktywny;
    w->ImpulsCzasNieaktywny = impulsCzasNieaktywny;
    return w;
}

void Objects_Wyjscia::Krok() {
    // One reading for the whole step: every output's pulse is timed
    // against the same instant.
    const std::uint32_t teraz = Czas::TickMs();
    const std::uint64_t przebieg = Object_Magistrala::NowyPrzebieg();
    if (!indeks_.Aktualny(*this)) {
        // A controller's output goes by the list, whatever board it names;
        // so does every output of a board that a controller's output also
        // drives, so that a pin two of them share takes the later one's bit.
        std::unordered_set<const Object_Karta*> kartyCentral;
        for (int i = 0; i < Rozmiar(); ++i)
            if (auto* w = static_cast<Object_Wyjscie*>(Element(i)); w->Centrala && w->Karta)
                kartyCentral.insert(w->Karta);
        const auto zListy = [&](const Object_Wyjscie& w) { return w.Centrala || kartyCentral.contains(w.Karta); };
        wyjsciaCentral_.clear();
        for (int i = 0; i < Rozmiar(); ++i)
            if (auto* w = static_cast<Object_Wyjscie*>(Element(i)); zListy(*w))
                wyjsciaCentral_.push_back(w);
        indeks_.Zbuduj(*this, [&](const Object_Wyjscie& w) {
            return !zListy(w) && w.Karta && w.Karta->MagistralaObrazu();
        });
    }
    magistraleKroku_.clear();
    for (auto& grupa : indeks_.grupy) {
        Object_Karta* karta = grupa.karta;
        Object_Magistrala* magistrala = karta->MagistralaObrazu();
        if (magistrala->Migawka(przebieg))
            magistraleKroku_.push_back(magistrala);
        const int potwierdzone = magistrala->PotwierdzoneWMigawce(karta->Adres);
        if (potwierdzone == grupa.widziane && !grupa.odwiedz && !karta->WyjsciaZmienione)
            continue;
        grupa.widziane = potwierdzone;
        grupa.odwiedz = false;
        karta->WyjsciaZmienione = false;
        for (int i = grupa.pierwszy; i < grupa.pierwszy + grupa.ilosc; ++i) {
            Object_Wyjscie& w = *indeks_.elementy[i];
            KrokWyjscia(w, teraz, przebieg);
            // A pulsing output's level moves with the clock alone.
            grupa.odwiedz |= w.Zadany && w.Pulsuje();
        }
    }
    // In the container's order: the controllers get their commands in it.
    for (Object_Wyjscie* w : wyjsciaCentral_)
        KrokWyjscia(*w, teraz, przebieg);
    for (Object_Magistrala* m : magistraleKroku_)
        m->ZapiszWyjscia();
    magistraleKroku_.clear();
}

void Objects_Wyjscia::KrokWyjscia(Object_Wyjscie& w, std::uint32_t teraz, std::uint64_t przebieg) {
    if (Object_Magistrala* m = w.Karta ? w.Karta->MagistralaObrazu() : nullptr) {
        const int adres = w.Karta->Adres;
        if (m->Migawka(przebieg))
            magistraleKroku_.push_back(m);
        const bool potwierdzony = m->WyjscieWMigawce(adres, w.Wyjscie);
        if (potwierdzony != w.StanRzeczywisty) {
            w.StanRzeczywisty = potwierdzony;
            // Posted: the outputs window refreshes later, the tick does
            // not wait for it.
            PostujDoOkna(WM_WEJSCIA_WYJSCIA, 0, 0);
        }
        w.ObliczPoziom(teraz);
        m->ZadajWyjscie(adres, w.Wyjscie, w.Poziom);
    }

    // The controller times its own output: only a rising request is
    // passed on, and nothing is sent when it ends.
    if (w.Centrala && w.Zadany != w.StanRzeczywisty) {
        if (w.Zadany)
            if (SprzetMozgu* sprzet = Sprzet())
                sprzet->OtworzWyjscieCentrali(w.Centrala, w.Wyjscie);
        w.StanRzeczywisty = w.Zadany;
    }
}
