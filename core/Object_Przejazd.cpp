/*
 * Runs each vehicle passage through a gate as a state machine stepped from the tick. States 0 and
 * 1 are rest, 2 waits for a code or a vehicle, 3 and 4 open the gate, 5 and 6 wait for the gate
 * and the start sensor to clear, 7 and 8 wait for the end sensor, 9 finishes, 100 and 101 let a
 * vehicle back out, and 1000 cancels. Objects_Przejazdy::Krok reads the clock once per tick and,
 * for every passage in list order, blinks its lamp and then steps it. A passage claims its gate
 * with Zajeta and its user with WPrzejezdzie, so neither starts a second run, and it releases both
 * in 9 or 1000. Intermediate passages and hold inputs register with the passage and are unlinked
 * when it is destroyed.
 */
#include "core/Object_Przejazd.h"

#include <algorithm>

#include "core/Czas.h"
#include "core/DataCzas.h"
#include "core/Komunikaty.h"
#include "core/Object_Brama.h"
#include "core/Object_Czytnik.h"
#include "core/Object_Grupa_Uzytkownikow_Brama.h"
#include "core/Object_Identyfikator.h"
#include "core/Object_Karta.h"
#include "core/Object_Przejazd_Podtrzymanie.h"
#include "core/Object_Przejazd_Posredni.h"
#include "core/Object_Uzytkownik.h"
#include "core/Object_Wejscie.h"
#include "core/Object_Wyjscie.h"
#include "core/Object_Zdarzenie.h"
#include "core/Objects_globals.h"

namespace {

// Identifier kinds a reader's board delivers: a remote control on an I/O
// board with a reader, a licence plate on a plate reader.
constexpr int KartaPilota = 1;
constexpr int KartaTablic = 2;
// OcenKod maps card kinds to identifier kinds: a remote's card kind 1 to kind 1, a plate's card
// kind 2 to kind 3. Any other card kind finds no identifier.
constexpr int RodzajPilot = 1;
constexpr int RodzajTablica = 3;

// A blinking lamp stays on and off for one second each.
constexpr std::uint32_t MiganieMs = 1000;

// A null input reads as inactive.
bool Aktywne(const Object_Wejscie* wejscie) { return wejscie && wejscie->Stan; }

// Linking an input as a start or end sensor also marks it as a passage sensor.
Object_Wejscie* Czujnik(int id) {
    auto* wejscie = Polaczony<Object_Wejscie>(Wejscia, id);
    if (wejscie)
        wejscie->CzujnikPrzejazdu = true;
    return wejscie;
}

} // namespace

// The registered intermediates and holds are unlinked first; the walk over the global list then
// reaches the intermediates that never registered through DodajPosredni.
Object_Przejazd::~Object_Przejazd() {
    for (Object_Przejazd_Posredni* posredni : posrednie_)
        posredni->OdlaczPrzejazd(this);
    for (Object_Przejazd_Podtrzymanie* podtrzymanie : podtrzymania_)
        podtrzymanie->OdlaczPrzejazd();
    // Entries that start this passage are not signed in here.
    if (PrzejazdyPosrednie)
        for (int i = 0; i < PrzejazdyPosrednie->Rozmiar(); ++i)
            static_cast<Object_Przejazd_Posredni*>(PrzejazdyPosrednie->Element(i))->OdlaczPrzejazd(this);
}

void Object_Przejazd::Polacz() {
    Brama = Polaczony<Object_Brama>(Bramy, IdBramy);
    Czytnik = Polaczony<Object_Czytnik>(Czytniki, IdCzytnika);
    WejscieStart = Czujnik(IdWejsciaStart);
    WejscieKoniec = Czujnik(IdWejsciaKoniec);
    WyjscieStop = Polaczony<Object_Wyjscie>(Wyjscia, IdWyjsciaStop);
    WyjscieCzujnikStartowy = Polaczony<Object_Wyjscie>(Wyjscia, IdWyjsciaCzujnikStartowy);
    WyjscieCzekaj = Polaczony<Object_Wyjscie>(Wyjscia, IdWyjsciaCzekaj);
    WyjscieJedz = Polaczony<Object_Wyjscie>(Wyjscia, IdWyjsciaJedz);
}

void Object_Przejazd::ObejdzPowiazania(ObchodPowiazan& obchod) {
    obchod(Brama, Czytnik, WejscieStart, WejscieKoniec, WyjscieStop, WyjscieCzujnikStartowy, WyjscieCzekaj,
           WyjscieJedz, Swiatlo, Uzytkownik, Identyfikator, posrednie_, podtrzymania_);
}

// Duplicates are ignored, so an intermediate is reset, armed and cancelled once per step.
void Object_Przejazd::DodajPosredni(Object_Przejazd_Posredni* posredni) {
    if (std::find(posrednie_.begin(), posrednie_.end(), posredni) == posrednie_.end())
        posrednie_.push_back(posredni);
}

void Object_Przejazd::UsunPosredni(Object_Przejazd_Posredni* posredni) { std::erase(posrednie_, posredni); }

void Object_Przejazd::DodajPodtrzymanie(Object_Przejazd_Podtrzymanie* podtrzymanie) {
    if (std::find(podtrzymania_.begin(), podtrzymania_.end(), podtrzymanie) == podtrzymania_.end())
        podtrzymania_.push_back(podtrzymanie);
}

void Object_Przejazd::UsunPodtrzymanie(Object_Przejazd_Podtrzymanie* podtrzymanie) {
    std::erase(podtrzymania_, podtrzymanie);
}

// At most one lamp is lit: the previous one is switched off first. Each lamp takes the passage's
// configured mode. Any mode other than Ciagly blinks, and an unknown lamp leaves none lit.
void Object_Przejazd::Sygnalizuj(int lampa) {
    if (Swiatlo)
        Swiatlo->Wylacz();
    int tryb = Ciagly;
    switch (lampa) {
        case LampaStop: Swiatlo = WyjscieStop, tryb = TrybStop; break;
        case LampaCzujnikStartowy: Swiatlo = WyjscieCzujnikStartowy, tryb = TrybCzujnikStartowy; break;
        case LampaCzekaj: Swiatlo = WyjscieCzekaj, tryb = TrybCzekaj; break;
        case LampaJedz: Swiatlo = WyjscieJedz, tryb = TrybJedz; break;
        default: Swiatlo = nullptr; break;
    }
    // A continuous mode makes both times 0, which Migaj treats as nothing to do.
    MiganieWlaczone = MiganieWylaczone = tryb != Ciagly ? MiganieMs : 0;
    if (Swiatlo) {
        CzasSwiatla = Czas::TickMs();
        Swiatlo->Wlacz();
    }
}

// The phase is the time since the lamp was lit, taken modulo the period; the unsigned subtraction
// stays right across a wrap of the tick counter. With 1000/1000, 2500 ms after lighting gives t =
// 500, so the lamp is on; 3200 ms gives 1200, so it is off.
void Object_Przejazd::Migaj(std::uint32_t terazMs) {
    if (!Swiatlo || MiganieWlaczone == 0 || MiganieWylaczone == 0)
        return;
    const std::uint32_t t = (terazMs - CzasSwiatla) % (MiganieWlaczone + MiganieWylaczone);
    if (t > MiganieWlaczone)
        Swiatlo->Wylacz();
    else if (!Swiatlo->Wlaczone())
        Swiatlo->Wlacz(); // a request reads the clock: only when it is off
}

// A limit of 0 turns the timeout off; the unsigned difference handles a wrap of the tick counter.
bool Object_Przejazd::MinalCzas(std::uint32_t terazMs) const {
    return MaxCzasNiekatywnosciZamkniecie != 0 && terazMs - CzasAktywnosci > MaxCzasNiekatywnosciZamkniecie;
}

// Any active hold input refreshes the activity time, which pushes the timeout back while it stays
// active.
void Object_Przejazd::Podtrzymaj(std::uint32_t terazMs) {
    for (const Object_Przejazd_Podtrzymanie* podtrzymanie : podtrzymania_)
        if (Aktywne(podtrzymanie->Wejscie)) {
            CzasAktywnosci = terazMs;
            return;
        }
}

// Below state 3 nothing has opened yet, so there is nothing to cancel. Otherwise the gate closes
// now, and the next step runs the rest of the cancel.
void Object_Przejazd::Anuluj() {
    if (Stan < 3)
        return;
    ZamknijBrame();
    Stan = 1000;
}

// The claim on the user is released only when the user changes; the same user stays claimed.
void Object_Przejazd::PrzejmijOd(const Object_Przejazd& macierzysty) {
    if (Uzytkownik != macierzysty.Uzytkownik)
        ZwolnijUzytkownika();
    Uzytkownik = macierzysty.Uzytkownik;
    Identyfikator = macierzysty.Identyfikator;
}

void Object_Przejazd::ZajmijUzytkownika() {
    if (!Uzytkownik)
        return;
    Uzytkownik->WPrzejezdzie = true;
    trzymaUzytkownika_ = true;
}

// trzymaUzytkownika_ ensures that only a passage that set WPrzejezdzie clears it.
void Object_Przejazd::ZwolnijUzytkownika() {
    if (Uzytkownik && trzymaUzytkownika_)
        Uzytkownik->WPrzejezdzie = false;
    trzymaUzytkownika_ = false;
}

void Object_Przejazd::Zapisz(int zdarzenie) const {
    Objects_Przejazdy::ZapiszZdarzenie(zdarzenie, Uzytkownik, Brama, Identyfikator, Przycisk);
}

void Object_Przejazd::ZamknijBrame() {
    if (Brama)
        Brama->Zamknij();
}

// The activity time restarts here, so the inactivity timeout counts from the opening. The given
// event is logged before the gate-opened event.
void Object_Przejazd::Otworz(std::uint32_t terazMs, int zdarzenie) {
    CzasAktywnosci = terazMs;
    if (Brama) {
        Brama->Zajeta = true;
        Brama->Otworz();
    }
    ZajmijUzytkownika();
    Zapisz(zdarzenie);
    Zapisz(OtwarcieBramy);
}

// A sensor shared by several passages, or also a hold input, is logged once,
// by the first step that sees its change.
void Object_Przejazd::ZdarzeniaCzujnikow() {
    // The first passage to log a change clears the input's ZdarzenieCzujnika, so the other
    // passages that share the sensor skip it.
    for (Object_Wejscie* czujnik : {WejscieStart, WejscieKoniec}) {
        if (!czujnik || !czujnik->Zmiana || !czujnik->ZdarzenieCzujnika)
            continue;
        czujnik->ZdarzenieCzujnika = false;
        Objects_Przejazdy::ZapiszZdarzenie(czujnik->Stan ? CzujnikAktywny : CzujnikNieaktywny, nullptr, Brama,
                                           nullptr, 0);
    }
}

// Only the rights for this gate and the user's group count. The first right that covers the button
// grants access, unless an earlier right refused it. For example, with rights A for button 1 and
// then B for button 2, pressing button 2 gives PrzyciskNieaktywny. With no matching right at all,
// the result is BrakUprawnien.
int Object_Przejazd::Uprawnienia(int przycisk) const {
    if (!Uzytkownik || !Uzytkownik->Grupa || !Brama)
        return BrakUprawnien;
    bool przyciskOdmowiony = false;
    for (int i = 0; i < GrupyUzytkownikowBramy->Rozmiar(); ++i) {
        const auto* prawo = static_cast<const Object_Grupa_Uzytkownikow_Brama*>(GrupyUzytkownikowBramy->Element(i));
        if (prawo->Brama != Brama || prawo->Grupa != Uzytkownik->Grupa)
            continue;
        if (prawo->Obejmuje(przycisk))
            // A right that does not cover the button and comes before this one
            // still refuses: sites have set up their rights around that.
            return przyciskOdmowiony ? PrzyciskNieaktywny : 0;
        przyciskOdmowiony = true;
    }
    return przyciskOdmowiony ? PrzyciskNieaktywny : BrakUprawnien;
}

// Requires Czytnik and its Karta, which Stan2 checks. Uzytkownik is set even when the code is
// refused, so the refusal event names the user. The first failing check decides. A refusal goes to
// state 1, which clears the reader's code so that code is not judged again.
void Object_Przejazd::OcenKod() {
    const int przycisk = static_cast<int>(Czytnik->Przycisk);
    const int rodzajKarty = Czytnik->Karta->IdRodzajKarty;
    const int rodzaj = rodzajKarty == KartaPilota ? RodzajPilot : rodzajKarty == KartaTablic ? RodzajTablica : 0;
    Identyfikator = rodzaj && Identyfikatory ? Identyfikatory->ZnajdzNumer(rodzaj, Czytnik->Kod) : nullptr;

    int odmowa = 0;
    if (!Identyfikator) {
        odmowa = IdentyfikatorNiezarejestrowany;
    } else {
        Identyfikator->ZapiszUzycie();
        Uzytkownik = Identyfikator->Uzytkownik;
        if (!Identyfikator->Wazny())
            odmowa = BrakUprawnien; // outside its validity window: it gives no right
        else if (int prawa = Uprawnienia(przycisk))
            odmowa = prawa;
        else if (Brama->Zajeta)
            odmowa = TrwaPrzejazd;
        else if (Uzytkownik->WPrzejezdzie)
            odmowa = UzytkownikWPrzejezdzie;
        else if (WejscieStart && !WejscieStart->Stan)
            odmowa = CzujnikPrzedBramaNieaktywny;
    }
    if (odmowa) {
        Objects_Przejazdy::ZapiszZdarzenie(odmowa, Uzytkownik, Brama, Identyfikator, przycisk);
        Stan = 1;
        return;
    }
    Przycisk = przycisk;
    Stan = 3;
}

// Intermediate passages and passages without a gate stay here. Without a reader, a vehicle on the
// start sensor opens a free gate. A busy gate logs TrwaPrzejazd once, then again only after the
// sensor has cleared.
void Object_Przejazd::Stan2() {
    if (Posredni || !Brama)
        return;
    if (BezCzytnika) {
        if (!WejscieStart)
            return;
        if (!WejscieStart->Stan) {
            OdmowaZapisana = false;
        } else if (!Brama->Zajeta) {
            Stan = 3;
        } else if (!OdmowaZapisana) {
            Objects_Przejazdy::ZapiszZdarzenie(TrwaPrzejazd, nullptr, Brama, nullptr, 0);
            OdmowaZapisana = true;
        }
        return;
    }
    // While the gate is free, the start lamp follows the start sensor, and a lamp change is made
    // only when the sensor's state changes.
    if (WejscieStart && !Brama->Zajeta) {
        if (WejscieStart->Stan && !SwiatloStartu) {
            SwiatloStartu = true;
            Sygnalizuj(LampaCzujnikStartowy);
        } else if (!WejscieStart->Stan && SwiatloStartu) {
            SwiatloStartu = false;
            Sygnalizuj(LampaStop);
        }
    }
    // A code is judged only when the reader is not busy and holds one.
    if (Czytnik && Czytnik->Karta && !Czytnik->Zajety && !Czytnik->Kod.empty())
        OcenKod();
}

// The hold inputs are checked first, so an active hold input counts before the timeout is tested.
void Object_Przejazd::PoTimeoucie(std::uint32_t terazMs) {
    Podtrzymaj(terazMs);
    if (MinalCzas(terazMs))
        Stan = 1000;
}

void Object_Przejazd::Krok() { Krok(Czas::TickMs()); }

void Object_Przejazd::Krok(std::uint32_t terazMs) {
    ZdarzeniaCzujnikow();
    switch (Stan) {
        case 0:
            Sygnalizuj(LampaStop);
            // At rest the start lamp is off, so the next vehicle on the start
            // sensor lights it again.
            SwiatloStartu = false;
            for (Object_Przejazd_Posredni* posredni : posrednie_)
                posredni->Resetuj();
            [[fallthrough]];
        // Clears everything kept for one run, including the reader's code, so a code read during a
        // refusal is not judged again.
        case 1:
            Uzytkownik = nullptr;
            Identyfikator = nullptr;
            OdmowaZapisana = false;
            StartZwolniony = false;
            Przycisk = 0;
            if (Czytnik)
                Czytnik->Kod = "";
            Stan = 2;
            break;
        case 2: Stan2(); break;
        // Intermediates are armed after the gate opens, so they start from this passage's run.
        case 3:
            Otworz(terazMs, PrzejazdUtworzony);
            Sygnalizuj(LampaCzekaj);
            for (Object_Przejazd_Posredni* posredni : posrednie_)
                posredni->Uzbroj();
            Stan = 4;
            break;
        case 4:
            // The intermediates are not waited for: they start on their own
            // conditions in the steps that follow.
            Stan = MinalCzas(terazMs) ? 1000 : 5;
            break;
        // StartZwolniony is updated after it is tested, so a release seen in this step moves the
        // passage on at the next step. A passage with no gate, or a gate that is no longer
        // opening, moves on at once.
        case 5:
            if (StartZwolniony || !Brama || !Brama->Otwiera()) {
                Sygnalizuj(LampaJedz);
                Stan = 6;
            }
            if (!StartZwolniony)
                StartZwolniony = WejscieStart && !WejscieStart->Stan;
            PoTimeoucie(terazMs);
            break;
        case 6:
            if (!StartZwolniony)
                StartZwolniony = !Aktywne(WejscieStart);
            if (StartZwolniony)
                Stan = 7;
            PoTimeoucie(terazMs);
            break;
        case 7:
            // Without an end sensor the passage goes straight to closing; the lamp turns to stop
            // only when a sensor is really active.
            if (!WejscieKoniec || WejscieKoniec->Stan) {
                if (Aktywne(WejscieKoniec))
                    Sygnalizuj(LampaStop);
                Stan = 8;
            }
            PoTimeoucie(terazMs);
            break;
        // The gate closes only once the end sensor clears, so it does not close on a vehicle.
        case 8:
            if (Aktywne(WejscieKoniec))
                break;
            Sygnalizuj(LampaStop);
            Zapisz(ZamkniecieBramy);
            ZamknijBrame();
            Stan = 9;
            break;
        case 9:
            Zapisz(PrzejazdZakonczony);
            if (Brama)
                Brama->Zajeta = false;
            ZwolnijUzytkownika();
            // With reversing on, the passage waits in 100 until the end sensor goes active, with
            // no timeout. Reversing reopens the gate, and the gate closes again once the sensor
            // clears.
            Stan = FunkcjaWycofania ? 100 : 0;
            break;
        case 100:
            if (Aktywne(WejscieKoniec)) {
                Otworz(terazMs, WycofaniePojazdu);
                Stan = 101;
            }
            break;
        case 101:
            if (Aktywne(WejscieKoniec))
                break;
            Zapisz(ZamkniecieBramy);
            ZamknijBrame();
            Stan = 9;
            break;
        // Cancels the intermediates, releases the gate and the user, lights the stop lamp and
        // closes the gate.
        case 1000:
            for (Object_Przejazd_Posredni* posredni : posrednie_)
                posredni->Anuluj();
            Zapisz(PrzejazdAnulowany);
            if (Brama)
                Brama->Zajeta = false;
            ZwolnijUzytkownika();
            Sygnalizuj(LampaStop);
            Zapisz(ZamkniecieBramy);
            ZamknijBrame();
            Stan = 0;
            break;
        default: break;
    }
    // Rest goes from 0 to 2 in one step, so leaving rest is never reported; every other change of
    // state notifies the window.
    if (Stan != StanPoprzedni) {
        if (StanPoprzedni != 0)
            WyslijDoOkna(WM_PRZEJAZD, 0, 0);
        StanPoprzedni = Stan;
    }
}

// Kinds other than 1 order by gate name when both passages have a gate, then by passage name; kind
// 1 orders by name only. Nothing falls back to the id.
int Objects_Przejazdy::Porownaj(int rodzaj, const Object* oa, const Object* ob) const {
    const auto& a = static_cast<const Object_Przejazd&>(*oa);
    const auto& b = static_cast<const Object_Przejazd&>(*ob);
    if (rodzaj != 1 && a.Brama && b.Brama)
        if (int w = PorownajNaturalnie(a.Brama->Nazwa, b.Brama->Nazwa))
            return w;
    return PorownajNaturalnie(a.Nazwa, b.Nazwa);
}

// Only ids and settings are stored; the gate, reader, sensors and lamps are linked later by
// Polacz.
Object_Przejazd* Objects_Przejazdy::DodajRekord(int id, std::string_view nazwa, int idBramy, bool bezCzytnika,
                                                int idCzytnika, int idWejsciaStart,
                                                std::uint32_t maxCzasNiekatywnosciZamkniecie, int idWejsciaKoniec,
                                                int idWyjsciaStop, int trybStop, int idWyjsciaCzujnikStartowy,
                                                int trybCzujnikStartowy, int idWyjsciaCzekaj, int trybCzekaj,
                                                int idWyjsciaJedz, int trybJedz, bool posredni,
                                                bool funkcjaWycofania, std::string_view opis) {
    auto* p = static_cast<Object_Przejazd*>(Nowy(id));
    p->Nazwa = nazwa;
    p->IdBramy = idBramy;
    p->BezCzytnika = bezCzytnika;
    p->IdCzytnika = idCzytnika;
    p->IdWejsciaStart = idWejsciaStart;
    p->MaxCzasNiekatywnosciZamkniecie = maxCzasNiekatywnosciZamkniecie;
    p->IdWejsciaKoniec = idWejsciaKoniec;
    p->IdWyjsciaStop = idWyjsciaStop;
    p->TrybStop = trybStop;
    p->IdWyjsciaCzujnikStartowy = idWyjsciaCzujnikStartowy;
    p->TrybCzujnikStartowy = trybCzujnikStartowy;
    p->IdWyjsciaCzekaj = idWyjsciaCzekaj;
    p->TrybCzekaj = trybCzekaj;
    p->IdWyjsciaJedz = idWyjsciaJedz;
    p->TrybJedz = trybJedz;
    p->Posredni = posredni;
    p->FunkcjaWycofania = funkcjaWycofania;
    p->Opis = opis;
    return p;
}

// Null pointers are written as id 0, and the event is stamped with the local time now.
Object_Zdarzenie* Objects_Przejazdy::ZapiszZdarzenie(int idWbudowane, const Object_Uzytkownik* uzytkownik,
                                                     const Object_Brama* brama,
                                                     const Object_Identyfikator* identyfikator, int przycisk) {
    return Objects_Zdarzenia::DodajZdarzenieWbudowane(Zdarzenia, idWbudowane, TerazLokalnie(),
                                                      uzytkownik ? uzytkownik->Id() : 0, brama ? brama->Id() : 0,
                                                      identyfikator ? identyfikator->Id() : 0, przycisk);
}

void Objects_Przejazdy::Krok() {
    // One reading for the whole step. By position: the message is sent and
    // the passages window may walk the passages itself.
    const std::uint32_t teraz = Czas::TickMs();
    for (int i = 0; i < Rozmiar(); ++i) {
        auto* przejazd = static_cast<Object_Przejazd*>(Element(i));
        // Blinking runs before the step, so a lamp that Sygnalizuj lights in this step is not
        // touched until the next tick.
        przejazd->Migaj(teraz);
        przejazd->Krok(teraz);
    }
}
