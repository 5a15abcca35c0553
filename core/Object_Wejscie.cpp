#include "core/Object_Wejscie.h"

#include "core/Komunikaty.h"
#include "core/Object_Karta.h"
#include "core/Objects_globals.h"

void Object_Wejscie::Polacz() {
    Karta = Polaczony<Object_Karta>(Karty, IdKarty);
    NowePolaczenieKart();
}

void Object_Wejscie::DlaLinkow(Linki& linki) { linki(Karta); }

int Objects_Wejscia::Porownaj(int rodzaj, const Object* oa, const Object* ob) const {
    const auto& a = static_cast<const Object_Wejscie&>(*oa);
    const auto& b = static_cast<const Object_Wejscie&>(*ob);
    return PorownajNaKarcie(rodzaj, a.Karta, b.Karta, a.Wejscie, b.Wejscie, a.Nazwa, b.Nazwa);
}

Object_Wejscie* Objects_Wejscia::DodajRekord(int id, int idKarty, int wejscie, std::string_view nazwa) {
    auto* w = static_cast<Object_Wejscie*>(Nowy(id));
    w->IdKarty = idKarty;
    w->Wejscie = wejscie;
    w->Nazwa = nazwa;
    return w;
}

void Objects_Wejscia::Skanuj() {
    const std::uint64_t przebieg = Object_Magistrala::NowyPrzebieg();
    if (!indeks_.Aktualny(*this)) {
        // Nothing is read for an input outside every image, so nothing
        // changes for it; its state stays as it last was.
        for (int i = 0; i < Rozmiar(); ++i)
            static_cast<Object_Wejscie*>(Element(i))->Zmiana = false;
        indeks_.Zbuduj(*this, [](const Object_Wejscie& w) { return w.Karta && w.Karta->MagistralaObrazu(); });
    }
    // The states are all taken before the window hears of them, so a window
    // that changes the model under a message leaves nothing half-read.
    int zmiany = 0;
    bool czujnikZmieniony = false;
    for (auto& grupa : indeks_.grupy) {
        const Object_Karta* karta = grupa.karta;
        Object_Magistrala* magistrala = karta->MagistralaObrazu();
        magistrala->Migawka(przebieg);
        const int wejscia = magistrala->WejsciaWMigawce(karta->Adres);
        if (wejscia == grupa.widziane && !grupa.odwiedz)
            continue;
        grupa.widziane = wejscia;
        grupa.odwiedz = false;
        for (int i = grupa.pierwszy; i < grupa.pierwszy + grupa.ilosc; ++i) {
            Object_Wejscie* wejscie = indeks_.elementy[i];
            const bool stan = magistrala->WejscieWMigawce(karta->Adres, wejscie->Wejscie);
            if (stan == wejscie->Stan) {
                wejscie->Zmiana = false;
                continue;
            }
            wejscie->Stan = stan;
            wejscie->Zmiana = true;
            grupa.odwiedz = true; // the next scan takes the mark off
            if (wejscie->CzujnikPrzejazdu) {
                wejscie->ZdarzenieCzujnika = true;
                czujnikZmieniony = true;
            }
            ++zmiany;
        }
    }
    // Sent, a message per change: the window handling it reads the inputs.
    for (int i = 0; i < zmiany; ++i)
        WyslijDoOkna(WM_WEJSCIA_WYJSCIA, 0, 0);
    if (czujnikZmieniony)
        WyslijDoOkna(WM_PRZEJAZD, 0, 0);
}
