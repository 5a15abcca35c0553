#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/Komunikaty.h"
#include "core/Mozg.h"
#include "core/Object_Czytnik.h"
#include "core/Object_Karta.h"
#include "core/Object_Magistrala.h"
#include "core/Object_Wejscie.h"
#include "core/Object_Wyjscie.h"
#include "core/Objects_globals.h"
#include "core/Uslugi.h"
#include "core/UsunDoKosza.h"
#include "tests/support/ModelSupport.h"
#include "tests/support/RecordingHardware.h"
#include "tests/support/RecordingWindow.h"
#include "tests/support/SettableClock.h"

// The tick's board steps (the input scan and the output step) driven through
// a long run of what happens around them: the poll threads changing the
// image, the logic requesting outputs, time passing and the designers
// editing, adding, deleting and re-sorting the elements and their boards.
// After every tick each input, output and image entry is checked against
// what it must be by definition, worked out from the image, the requests and
// the clock, never by running the step again.

namespace {

// Tick-count milliseconds as clock units.
std::uint64_t Ms(std::uint64_t ms) { return ms * 10'000; }

bool Bit(std::uint8_t bajt, int n) { return n >= 1 && n <= 6 && (bajt >> (n - 1)) & 1; }

// Ids by kind from apart ranges, so no two elements in the trash share one.
constexpr int IdMagistral = 1;
constexpr int IdKart = 100;
constexpr int IdWejsc = 1000;
constexpr int IdWyjsc = 5000;
constexpr int IdCentral = 9000;
constexpr int BrakKarty = 77; // a board id the model never holds
constexpr int BrakMagistrali = 99;

class KrokiKartTest : public ::testing::Test {
protected:
    // What the elements held before the tick, in container order.
    struct PrzedWejsciem {
        Object_Wejscie* w;
        bool stan;
    };
    struct PrzedWyjsciem {
        Object_Wyjscie* w;
        bool rzeczywisty;
        bool poziom;
    };
    // The logic's latest request of an output, as the test made it.
    struct Zadanie {
        bool zadany = false;
        std::uint32_t od = 0;
    };
    using Wpis = std::pair<const Object_Magistrala*, int>;

    void ZbudujModel();
    void RandomImageChange();
    void RandomRequest();
    void RandomClock();
    void RandomEdit(bool zawsze);
    void Tick();
    void CheckInvariants(const std::vector<PrzedWejsciem>& wejscia, const std::vector<PrzedWyjsciem>& wyjscia);

    int Losuj(int od, int doWlacznie) { return std::uniform_int_distribution<int>(od, doWlacznie)(los); }
    bool Szansa(double p) { return std::bernoulli_distribution(p)(los); }
    template <class T>
    T* Losowy(const Objects& kontener) {
        return kontener.Rozmiar() ? static_cast<T*>(kontener.Element(Losuj(0, kontener.Rozmiar() - 1))) : nullptr;
    }
    std::uint32_t TerazMs() const { return static_cast<std::uint32_t>(zegar.now() / 10'000); }
    void Zapisz(const std::string& co) {
        dziennik << co << "; ";
        ++licznik[co.substr(0, co.find(' '))];
    }

    // The link rules, kept by the test: an element links what its stored id
    // names when it is linked, and loses it when that is deleted.
    int KartaPoLaczeniu(int idKarty) const { return Karty->Znajdz(idKarty) ? idKarty : 0; }
    void PolaczWejscie(Object_Wejscie& w) {
        w.Polacz();
        kartaWejscia[w.Id()] = KartaPoLaczeniu(w.IdKarty);
    }
    void PolaczWyjscie(Object_Wyjscie& w) {
        w.Polacz();
        kartaWyjscia[w.Id()] = KartaPoLaczeniu(w.IdKarty);
        centralaWyjscia[w.Id()] = testControllers->Znajdz(w.IdCentralaZarvoGsm) ? w.IdCentralaZarvoGsm : 0;
    }
    void PolaczKarte(Object_Karta& k) {
        k.Polacz();
        magistralaKarty[k.Id()] = Magistrale->Znajdz(k.IdMagistrali) ? k.IdMagistrali : 0;
    }
    Object_Karta* KartaWejscia(int id) const {
        return static_cast<Object_Karta*>(Karty->Znajdz(kartaWejscia.at(id)));
    }
    Object_Karta* KartaWyjscia(int id) const {
        return static_cast<Object_Karta*>(Karty->Znajdz(kartaWyjscia.at(id)));
    }
    // The bus whose image holds the board: linked, and the address inside it.
    Object_Magistrala* Obraz(const Object_Karta* k) const {
        if (!k)
            return nullptr;
        auto* m = static_cast<Object_Magistrala*>(Magistrale->Znajdz(magistralaKarty.at(k->Id())));
        return m && Object_Magistrala::AdresWZakresie(k->Adres) ? m : nullptr;
    }
    // The designers refuse a second element at a board's pin (the tables'
    // unique keys); so does the test.
    bool WejscieWolne(int idKarty, int n) const {
        for (int i = 0; i < Wejscia->Rozmiar(); ++i) {
            const auto* w = static_cast<const Object_Wejscie*>(Wejscia->Element(i));
            if (w->IdKarty == idKarty && w->Wejscie == n)
                return false;
        }
        return true;
    }
    bool WyjscieWolne(int idKarty, int idCentrali, int n) const {
        for (int i = 0; i < Wyjscia->Rozmiar(); ++i) {
            const auto* w = static_cast<const Object_Wyjscie*>(Wyjscia->Element(i));
            if (w->IdKarty == idKarty && w->IdCentralaZarvoGsm == idCentrali && w->Wyjscie == n)
                return false;
        }
        return true;
    }
    bool AdresWolny(int idMagistrali, int adres) const {
        for (int i = 0; i < Karty->Rozmiar(); ++i) {
            const auto* k = static_cast<const Object_Karta*>(Karty->Element(i));
            if (k->IdMagistrali == idMagistrali && k->Adres == adres)
                return false;
        }
        return true;
    }
    bool KartaUzyta(int idKarty) const {
        for (int i = 0; i < Wejscia->Rozmiar(); ++i)
            if (static_cast<const Object_Wejscie*>(Wejscia->Element(i))->IdKarty == idKarty)
                return true;
        for (int i = 0; i < Wyjscia->Rozmiar(); ++i)
            if (static_cast<const Object_Wyjscie*>(Wyjscia->Element(i))->IdKarty == idKarty)
                return true;
        return false;
    }
    bool MagistralaUzyta(int idMagistrali) const {
        for (int i = 0; i < Karty->Rozmiar(); ++i)
            if (static_cast<const Object_Karta*>(Karty->Element(i))->IdMagistrali == idMagistrali)
                return true;
        return false;
    }
    // A pin as an editor takes it: now and then one no board has.
    int Pin() { return Szansa(0.03) ? 7 : Losuj(1, 6); }
    void DodajWejscie(int id, int idKarty, int n);
    void DodajWyjscie(int id, int idKarty, int idCentrali, int n, std::uint32_t aktywny, std::uint32_t nieaktywny);

    TestControllers rejestracja;
    // The tick count wraps a few hundred ticks into the run.
    SettableClock zegar{Ms(0x1'0000'0000ull - 300'000)};
    GlobalModel model;
    RecordingWindow okno;
    RecordingHardware sprzet;
    std::mt19937 los;

    std::map<int, int> kartaWejscia, kartaWyjscia, centralaWyjscia, magistralaKarty;
    std::map<int, Zadanie> zadania;
    // Every image entry a board has stood at, with the wanted bits it must
    // hold: only the output step writes them once the run has begun.
    std::map<Wpis, std::uint8_t> zadane;
    int noweId = 20'000;
    std::ostringstream dziennik; // this tick's doings, for a failure's message
    std::map<std::string, int> licznik;
};

void KrokiKartTest::DodajWejscie(int id, int idKarty, int n) {
    auto* w = Wejscia->DodajRekord(id, idKarty, n, "we " + std::to_string(id));
    // A sensor of a passage: its changes are also the passages' events.
    w->CzujnikPrzejazdu = Szansa(0.2);
}

void KrokiKartTest::DodajWyjscie(int id, int idKarty, int idCentrali, int n, std::uint32_t aktywny,
                                 std::uint32_t nieaktywny) {
    Wyjscia->DodajRekord(id, idKarty, idCentrali, n, "wy " + std::to_string(id), aktywny, nieaktywny);
    zadania[id] = {};
}

// The model as a load leaves it, with what no editor would make: a board
// outside the image, one on a missing bus, one past what a version 1 bus
// polls, elements of a missing board and of none.
void KrokiKartTest::ZbudujModel() {
    Magistrale->Dodaj(IdMagistral, 3, 2, 19200, "M1");
    Magistrale->Dodaj(IdMagistral + 1, 4, 2, 19200, "M2");
    Magistrale->Dodaj(IdMagistral + 2, 5, 1, 9600, "M3");
    for (int c = 0; c < 2; ++c)
        testControllers->Nowy(IdCentral + c);

    std::vector<std::pair<int, int>> karty; // bus, address
    for (int i = 0; i < 18; ++i) {
        const int magistrala = IdMagistral + i % 3;
        int adres = 0;
        do
            adres = Losuj(0, 40);
        while (std::find(karty.begin(), karty.end(), std::pair{magistrala, adres}) != karty.end());
        karty.emplace_back(magistrala, adres);
    }
    karty.emplace_back(IdMagistral, 4096);
    karty.emplace_back(IdMagistral + 1, -1);
    karty.emplace_back(BrakMagistrali, 7);
    karty.emplace_back(IdMagistral + 2, 200);
    karty.emplace_back(IdMagistral + 1, 3000);

    int idWejscia = IdWejsc, idWyjscia = IdWyjsc;
    for (std::size_t i = 0; i < karty.size(); ++i) {
        const int idKarty = IdKart + static_cast<int>(i);
        Karty->DodajRekord(idKarty, 1, karty[i].first, karty[i].second, "karta " + std::to_string(idKarty));
        for (int n = 1; n <= 6; ++n) {
            if (Szansa(0.7))
                DodajWejscie(idWejscia++, idKarty, n);
            if (Szansa(0.7)) {
                const bool impulsy = Szansa(0.3);
                const std::uint32_t aktywny = impulsy || Szansa(0.1) ? Losuj(20, 1200) : 0;
                const std::uint32_t nieaktywny = impulsy ? Losuj(20, 1200) : 0;
                DodajWyjscie(idWyjscia++, idKarty, 0, n, aktywny, nieaktywny);
            }
        }
    }
    for (int n = 1; n <= 3; ++n) {
        DodajWejscie(idWejscia++, BrakKarty, n);
        DodajWejscie(idWejscia++, 0, n);
        DodajWyjscie(idWyjscia++, BrakKarty, 0, n, 0, 0);
        DodajWyjscie(idWyjscia++, 0, IdCentral + n % 2, n, 0, 0);
    }
    DodajWyjscie(idWyjscia++, 0, IdCentral, 4, 300, 300);

    ObiektyInicjalizuj();
    PodlaczMagistrale(); // no bus opens without the device layer; the boards are registered all the same
    for (int i = 0; i < Karty->Rozmiar(); ++i) {
        auto* k = static_cast<Object_Karta*>(Karty->Element(i));
        magistralaKarty[k->Id()] = Magistrale->Znajdz(k->IdMagistrali) ? k->IdMagistrali : 0;
    }
    for (int i = 0; i < Wejscia->Rozmiar(); ++i) {
        auto* w = static_cast<Object_Wejscie*>(Wejscia->Element(i));
        kartaWejscia[w->Id()] = KartaPoLaczeniu(w->IdKarty);
    }
    for (int i = 0; i < Wyjscia->Rozmiar(); ++i) {
        auto* w = static_cast<Object_Wyjscie*>(Wyjscia->Element(i));
        kartaWyjscia[w->Id()] = KartaPoLaczeniu(w->IdKarty);
        centralaWyjscia[w->Id()] = testControllers->Znajdz(w->IdCentralaZarvoGsm) ? w->IdCentralaZarvoGsm : 0;
    }

    // What the boards reported and were last sent before the run: the only
    // time the test writes wanted bits itself.
    for (int i = 0; i < Karty->Rozmiar(); ++i) {
        auto* k = static_cast<Object_Karta*>(Karty->Element(i));
        if (Object_Magistrala* m = Obraz(k)) {
            const auto wejscia = static_cast<std::uint8_t>(Losuj(0, 63));
            const auto zadaneBity = static_cast<std::uint8_t>(Losuj(0, 63));
            m->ZmienWpis(k->Adres, [&](WpisKarty& wpis) {
                wpis.Wejscia = wejscia;
                wpis.WyjsciaZadane = zadaneBity;
            });
        }
    }
}

// The poll threads: most ticks nothing comes, some bring several boards.
void KrokiKartTest::RandomImageChange() {
    if (Szansa(0.5))
        return;
    for (int i = Losuj(1, 4); i > 0; --i) {
        Object_Magistrala* m = nullptr;
        int adres = 0;
        if (auto* k = Losowy<Object_Karta>(*Karty); k && !Szansa(0.1)) {
            m = static_cast<Object_Magistrala*>(Magistrale->Znajdz(k->IdMagistrali));
            adres = k->Adres;
        }
        if (!m) { // an address no board of the model stands at, as often as not
            m = Losowy<Object_Magistrala>(*Magistrale);
            adres = Losuj(0, 300);
        }
        if (!m)
            continue;
        const int rodzaj = Losuj(0, 5);
        const auto losowe = static_cast<std::uint8_t>(Losuj(0, 255));
        const auto bit = static_cast<std::uint8_t>(1u << Losuj(0, 5));
        m->ZmienWpis(adres, [&](WpisKarty& wpis) {
            switch (rodzaj) {
            case 0: wpis.Wejscia ^= bit; break;
            case 1: wpis.Wejscia = losowe & 0x3F; break;
            case 2: wpis.WyjsciaPotwierdzone = wpis.WyjsciaZadane; break; // the board did as told
            case 3: wpis.WyjsciaPotwierdzone ^= bit; break;
            case 4: wpis.WyjsciaPotwierdzone = losowe; break;
            default:
                wpis.Wejscia ^= bit;
                wpis.WyjsciaPotwierdzone = wpis.WyjsciaZadane;
                break;
            }
        });
        Zapisz("obraz " + std::to_string(m->Id()) + ":" + std::to_string(adres) + " rodzaj " +
               std::to_string(rodzaj));
    }
}

// The logic: requests on and off, an on request of an output already on
// restarting its pulse.
void KrokiKartTest::RandomRequest() {
    if (Szansa(0.5))
        return;
    for (int i = Losuj(1, 3); i > 0; --i) {
        auto* w = Losowy<Object_Wyjscie>(*Wyjscia);
        if (!w)
            return;
        Zadanie& z = zadania.at(w->Id());
        if (Szansa(0.6)) {
            Zapisz(std::string(z.zadany ? "wlacz-ponownie " : "wlacz ") + std::to_string(w->Id()));
            w->Wlacz();
            z = {true, TerazMs()};
        } else {
            Zapisz("wylacz " + std::to_string(w->Id()));
            w->Wylacz();
            z.zadany = false;
        }
    }
}

// Ticks come 10 ms apart, but a tick may see no time pass, and a busy
// machine skips a few.
void KrokiKartTest::RandomClock() {
    const int rodzaj = Losuj(0, 19);
    const int ms = rodzaj < 6 ? 0 : rodzaj < 14 ? Losuj(1, 50) : rodzaj < 19 ? Losuj(51, 1500) : Losuj(1501, 5000);
    zegar.set(zegar.now() + Ms(ms));
}

// The designers: each edit sets the fields and links the element again, as
// their dialogs' save does; deletes go to the trash.
void KrokiKartTest::RandomEdit(bool zawsze) {
    if (!zawsze && !Szansa(0.15))
        return;
    switch (Losuj(0, 13)) {
    case 0:
    case 1: { // an input to another board or pin
        auto* w = Losowy<Object_Wejscie>(*Wejscia);
        if (!w)
            return;
        auto* k = Losowy<Object_Karta>(*Karty);
        const int idKarty = Szansa(0.1) || !k ? 0 : k->Id();
        const int n = Pin();
        if (!WejscieWolne(idKarty, n))
            return;
        Zapisz("wejscie " + std::to_string(w->Id()) + " na " + std::to_string(idKarty) + ":" + std::to_string(n));
        w->IdKarty = idKarty;
        w->Wejscie = n;
        PolaczWejscie(*w);
        return;
    }
    case 2:
    case 3: { // an output to another board or pin, now and then to a controller
        auto* w = Losowy<Object_Wyjscie>(*Wyjscia);
        if (!w)
            return;
        auto* k = Losowy<Object_Karta>(*Karty);
        int idKarty = Szansa(0.1) || !k ? 0 : k->Id();
        int idCentrali = 0;
        if (Szansa(0.15)) {
            idKarty = 0;
            idCentrali = IdCentral + Losuj(0, 1);
        }
        const int n = Pin();
        if (!WyjscieWolne(idKarty, idCentrali, n))
            return;
        Zapisz("wyjscie " + std::to_string(w->Id()) + " na " + std::to_string(idKarty) + "/" +
               std::to_string(idCentrali) + ":" + std::to_string(n));
        w->IdKarty = idKarty;
        w->IdCentralaZarvoGsm = idCentrali;
        w->Wyjscie = n;
        PolaczWyjscie(*w);
        return;
    }
    case 4:
    case 5: { // a board to another address or bus; an editor keeps the address within what the bus polls
        auto* k = Losowy<Object_Karta>(*Karty);
        auto* m = Losowy<Object_Magistrala>(*Magistrale);
        if (!k)
            return;
        const bool zostaje = Szansa(0.3) && Magistrale->Znajdz(k->IdMagistrali);
        const int idMagistrali = Szansa(0.1) || !m ? 0 : zostaje ? k->IdMagistrali : m->Id();
        const auto* nowa = static_cast<const Object_Magistrala*>(Magistrale->Znajdz(idMagistrali));
        const int najwyzszy = nowa ? nowa->NajwyzszyAdres() : 5000;
        const int adres = Szansa(0.9) ? Losuj(0, std::min(najwyzszy, 45)) : Losuj(0, najwyzszy);
        if (!AdresWolny(idMagistrali, adres))
            return;
        Zapisz("karta " + std::to_string(k->Id()) + " na " + std::to_string(idMagistrali) + ":" +
               std::to_string(adres));
        k->IdMagistrali = idMagistrali;
        k->Adres = adres;
        PolaczKarte(*k);
        return;
    }
    case 6: { // a new input or output
        auto* k = Losowy<Object_Karta>(*Karty);
        const int idKarty = k ? k->Id() : 0;
        const bool wejscie = Szansa(0.5);
        int n = Pin();
        for (int proba = 0; proba < 6 && !(wejscie ? WejscieWolne(idKarty, n) : WyjscieWolne(idKarty, 0, n)); ++proba)
            n = Pin();
        const int id = noweId++;
        if (wejscie) {
            if (!WejscieWolne(idKarty, n))
                return;
            Zapisz("nowe-wejscie " + std::to_string(id) + " na " + std::to_string(idKarty) + ":" + std::to_string(n));
            Object_Wejscie* w = Wejscia->DodajRekord(id, 0, 0, "");
            w->IdKarty = idKarty;
            w->Wejscie = n;
            w->Nazwa = "nowe";
            PolaczWejscie(*w);
        } else {
            if (!WyjscieWolne(idKarty, 0, n))
                return;
            Zapisz("nowe-wyjscie " + std::to_string(id) + " na " + std::to_string(idKarty) + ":" + std::to_string(n));
            Object_Wyjscie* w = Wyjscia->DodajRekord(id, 0, 0, 0, "", 0, 0);
            zadania[id] = {};
            w->IdKarty = idKarty;
            w->Wyjscie = n;
            w->Nazwa = "nowe";
            PolaczWyjscie(*w);
        }
        return;
    }
    case 7: { // a new board, whose elements come with later edits
        auto* m = Losowy<Object_Magistrala>(*Magistrale);
        if (!m)
            return;
        const int adres = Losuj(0, 45);
        if (!AdresWolny(m->Id(), adres))
            return;
        const int id = noweId++;
        Zapisz("nowa-karta " + std::to_string(id) + " na " + std::to_string(m->Id()) + ":" + std::to_string(adres));
        Object_Karta* k = Karty->DodajRekord(id, 1, m->Id(), adres, "nowa");
        PolaczKarte(*k);
        return;
    }
    case 8: { // an input or output deleted
        const bool wejscie = Szansa(0.5);
        Objects& kontener = wejscie ? static_cast<Objects&>(*Wejscia) : *Wyjscia;
        if (kontener.Rozmiar() < 20)
            return;
        const int id = Losowy<Object>(kontener)->Id();
        Zapisz(std::string(wejscie ? "usun-wejscie " : "usun-wyjscie ") + std::to_string(id));
        UsunDoKosza(kontener, id);
        (wejscie ? kartaWejscia : kartaWyjscia).erase(id);
        return;
    }
    case 9: { // a board deleted; the designers refuse one that elements still name, the model copes either way
        if (Karty->Rozmiar() < 12)
            return;
        std::vector<int> wolne;
        for (int i = 0; i < Karty->Rozmiar(); ++i)
            if (!KartaUzyta(Karty->Element(i)->Id()))
                wolne.push_back(Karty->Element(i)->Id());
        const bool uzyta = wolne.empty() || Szansa(0.3);
        const int id = uzyta ? Losowy<Object>(*Karty)->Id() : wolne[Losuj(0, static_cast<int>(wolne.size()) - 1)];
        Zapisz(std::string(KartaUzyta(id) ? "usun-uzyta-karte " : "usun-karte ") + std::to_string(id));
        UsunDoKosza(*Karty, id);
        magistralaKarty.erase(id);
        for (auto* mapa : {&kartaWejscia, &kartaWyjscia})
            for (auto& [element, karta] : *mapa)
                if (karta == id)
                    karta = 0;
        return;
    }
    case 10: { // a bus added or deleted
        std::vector<int> wolne;
        for (int i = 0; i < Magistrale->Rozmiar(); ++i)
            if (!MagistralaUzyta(Magistrale->Element(i)->Id()))
                wolne.push_back(Magistrale->Element(i)->Id());
        if (Magistrale->Rozmiar() < 4 && (wolne.empty() || Szansa(0.5))) {
            const int id = noweId++;
            Zapisz("nowa-magistrala " + std::to_string(id));
            Magistrale->Dodaj(id, 10 + id % 10, 2, 19200, "nowa");
            return;
        }
        const bool uzyta = wolne.empty() || Szansa(0.15);
        if (Magistrale->Rozmiar() < 2 || (uzyta && Magistrale->Rozmiar() < 3))
            return;
        const int id = uzyta ? Losowy<Object>(*Magistrale)->Id() : wolne[Losuj(0, static_cast<int>(wolne.size()) - 1)];
        Zapisz(std::string(MagistralaUzyta(id) ? "usun-uzyta-magistrale " : "usun-magistrale ") + std::to_string(id));
        UsunDoKosza(*Magistrale, id);
        for (auto& [karta, magistrala] : magistralaKarty)
            if (magistrala == id)
                magistrala = 0;
        return;
    }
    case 11: { // a list re-sorted
        Objects* kontenery[] = {Wejscia, Wyjscia, Karty, Magistrale};
        const int ktory = Losuj(0, 3);
        const int rodzaj = Losuj(0, 3);
        Zapisz("sortuj " + std::to_string(ktory) + " rodzaj " + std::to_string(rodzaj));
        kontenery[ktory]->Sortuj(rodzaj);
        return;
    }
    case 12: { // a bus's port settings
        auto* m = Losowy<Object_Magistrala>(*Magistrale);
        if (!m)
            return;
        Zapisz("port " + std::to_string(m->Id()));
        m->UstawPort(m->Com, m->Wersja == 2 ? 1 : 2, m->Predkosc);
        return;
    }
    default: { // saved without a change: linked again all the same
        const int ktory = Losuj(0, 2);
        Zapisz("bez-zmian " + std::to_string(ktory));
        if (ktory == 0) {
            if (auto* w = Losowy<Object_Wejscie>(*Wejscia))
                PolaczWejscie(*w);
        } else if (ktory == 1) {
            if (auto* w = Losowy<Object_Wyjscie>(*Wyjscia))
                PolaczWyjscie(*w);
        } else if (auto* k = Losowy<Object_Karta>(*Karty)) {
            PolaczKarte(*k);
        }
        return;
    }
    }
}

void KrokiKartTest::Tick() {
    std::vector<PrzedWejsciem> wejscia;
    for (int i = 0; i < Wejscia->Rozmiar(); ++i) {
        auto* w = static_cast<Object_Wejscie*>(Wejscia->Element(i));
        w->ZdarzenieCzujnika = false; // as the passages leave it once they logged it
        wejscia.push_back({w, w->Stan});
    }
    std::vector<PrzedWyjsciem> wyjscia;
    for (int i = 0; i < Wyjscia->Rozmiar(); ++i) {
        auto* w = static_cast<Object_Wyjscie*>(Wyjscia->Element(i));
        wyjscia.push_back({w, w->StanRzeczywisty, w->Poziom});
    }
    // The entries the boards stand at now, with the bits nothing but the
    // step has written since the run began.
    for (int i = 0; i < Karty->Rozmiar(); ++i) {
        auto* k = static_cast<Object_Karta*>(Karty->Element(i));
        if (Object_Magistrala* m = Obraz(k); m && !zadane.contains({m, k->Adres}))
            zadane[{m, k->Adres}] = m->Wpis(k->Adres).WyjsciaZadane;
    }
    okno.clear();
    sprzet.opens.clear();

    Czytniki->Skanuj();
    Wejscia->Skanuj();
    Wyjscia->Krok();

    CheckInvariants(wejscia, wyjscia);
}

void KrokiKartTest::CheckInvariants(const std::vector<PrzedWejsciem>& wejscia,
                                    const std::vector<PrzedWyjsciem>& wyjscia) {
    using M = RecordingWindow::Message;
    std::vector<M> komunikaty;
    bool czujnik = false;

    ASSERT_EQ(Wejscia->Rozmiar(), static_cast<int>(wejscia.size()));
    for (int i = 0; i < Wejscia->Rozmiar(); ++i) {
        const auto& [w, stan] = wejscia[i];
        ASSERT_EQ(Wejscia->Element(i), w);
        SCOPED_TRACE("wejscie " + std::to_string(w->Id()));
        const Object_Karta* k = KartaWejscia(w->Id());
        EXPECT_EQ(w->Karta, k);
        const Object_Magistrala* m = Obraz(k);
        if (!m) {
            // Nothing to read: the state stays and no change is seen.
            EXPECT_EQ(w->Stan, stan);
            EXPECT_FALSE(w->Zmiana);
            EXPECT_FALSE(w->ZdarzenieCzujnika);
            continue;
        }
        const bool bit = Bit(m->Wpis(k->Adres).Wejscia, w->Wejscie);
        const bool zmiana = bit != stan;
        EXPECT_EQ(w->Stan, bit);
        EXPECT_EQ(w->Zmiana, zmiana);
        EXPECT_EQ(w->ZdarzenieCzujnika, zmiana && w->CzujnikPrzejazdu);
        if (zmiana) {
            komunikaty.push_back({WM_WEJSCIA_WYJSCIA, 0, 0, true});
            czujnik = czujnik || w->CzujnikPrzejazdu;
            ++licznik["zmiana-wejscia"];
        }
    }
    if (czujnik)
        komunikaty.push_back({WM_PRZEJAZD, 0, 0, true});

    const std::uint32_t teraz = TerazMs();
    std::vector<RecordingHardware::Open> otwarcia;
    std::set<std::pair<Wpis, int>> piny;
    ASSERT_EQ(Wyjscia->Rozmiar(), static_cast<int>(wyjscia.size()));
    for (int i = 0; i < Wyjscia->Rozmiar(); ++i) {
        const auto& [w, rzeczywisty, poziom] = wyjscia[i];
        ASSERT_EQ(Wyjscia->Element(i), w);
        SCOPED_TRACE("wyjscie " + std::to_string(w->Id()));
        const Object_Karta* k = KartaWyjscia(w->Id());
        EXPECT_EQ(w->Karta, k);
        EXPECT_EQ(w->Centrala, testControllers->Znajdz(centralaWyjscia.at(w->Id())));
        const Zadanie& z = zadania.at(w->Id());
        EXPECT_EQ(w->Zadany, z.zadany);

        Object_Magistrala* m = Obraz(k);
        if (!m) {
            // No board to drive: the level is not worked out, and only a
            // controller's output follows its request.
            EXPECT_EQ(w->Poziom, poziom);
            if (w->Centrala) {
                EXPECT_EQ(w->StanRzeczywisty, z.zadany);
                if (z.zadany && !rzeczywisty)
                    otwarcia.push_back({w->Centrala->Id(), w->Wyjscie});
            } else {
                EXPECT_EQ(w->StanRzeczywisty, rzeczywisty);
            }
            continue;
        }
        // On for the active time, the end included, then off for the pause,
        // from the latest on request; the elapsed milliseconds wrap with
        // the tick count.
        bool oczekiwany = z.zadany;
        if (z.zadany && w->ImpulsCzasAktywny > 0 && w->ImpulsCzasNieaktywny > 0) {
            const std::uint32_t uplynelo = teraz - z.od;
            oczekiwany = uplynelo % (std::uint64_t{w->ImpulsCzasAktywny} + w->ImpulsCzasNieaktywny) <=
                         w->ImpulsCzasAktywny;
        }
        EXPECT_EQ(w->Poziom, oczekiwany);
        if (w->Poziom != poziom)
            ++licznik["zmiana-poziomu"];

        const bool potwierdzony = Bit(m->Wpis(k->Adres).WyjsciaPotwierdzone, w->Wyjscie);
        EXPECT_EQ(w->StanRzeczywisty, potwierdzony);
        if (potwierdzony != rzeczywisty)
            komunikaty.push_back({WM_WEJSCIA_WYJSCIA, 0, 0, false});

        if (w->Wyjscie >= 1 && w->Wyjscie <= 6) {
            // The designers' unique keys keep one output per pin of an entry.
            ASSERT_TRUE(piny.insert({{m, k->Adres}, w->Wyjscie}).second) << "two outputs at one pin";
            std::uint8_t& bity = zadane.at({m, k->Adres});
            const auto bit = static_cast<std::uint8_t>(1u << (w->Wyjscie - 1));
            bity = static_cast<std::uint8_t>(oczekiwany ? bity | bit : bity & ~bit);
        }
    }

    // Every entry a board stood at holds the bits of the outputs driving it
    // now, and what it last held at the pins no output drives any more.
    for (const auto& [wpis, bity] : zadane) {
        EXPECT_EQ(int{wpis.first->Wpis(wpis.second).WyjsciaZadane}, int{bity})
            << "magistrala " << wpis.first->Id() << " adres " << wpis.second;
    }
    EXPECT_EQ(okno.messages(), komunikaty);
    EXPECT_EQ(sprzet.opens, otwarcia);
    licznik["otwarcie"] += static_cast<int>(otwarcia.size());
}

TEST_F(KrokiKartTest, BoardStepsFollowTheImageTheRequestsAndEveryEditOverALongRun) {
    constexpr unsigned ziarno = 94;
    constexpr int tiki = 2500;
    los.seed(ziarno);
    ZbudujModel();

    for (int tik = 0; tik < tiki; ++tik) {
        dziennik.str({});
        if (Szansa(0.25)) {
            // An edit alone: whatever the tick does differently, only the
            // edit can have caused it.
            RandomEdit(true);
        } else {
            RandomImageChange();
            RandomEdit(false);
            RandomClock();
            RandomRequest();
            if (Szansa(0.3))
                RandomClock();
        }
        const std::string opis = "ziarno " + std::to_string(ziarno) + ", tik " + std::to_string(tik) + ": " +
                                 dziennik.str();
        SCOPED_TRACE(opis);
        Tick();
        if (HasFailure())
            return;
    }

    // The run went through what it is meant to: a seed that stopped doing
    // any of these would prove nothing about it.
    for (const char* co : {"obraz", "wlacz", "wlacz-ponownie", "wylacz", "wejscie", "wyjscie", "karta",
                           "nowe-wejscie", "nowe-wyjscie", "nowa-karta", "usun-wejscie", "usun-wyjscie",
                           "usun-karte", "usun-uzyta-karte", "nowa-magistrala", "usun-magistrale",
                           "usun-uzyta-magistrale", "sortuj", "port", "bez-zmian", "zmiana-wejscia", "zmiana-poziomu",
                           "otwarcie"})
        EXPECT_GE(licznik[co], 3) << co;
}

// An output may name a board and a controller both (the tables' unique key
// lets it share a pin with a board's own output; only the designers keep the
// two apart now). It drives the pin as well, and the pin's wanted bit is
// that of whichever of the two outputs comes later in the container, in the
// ticks with a request as in the quiet ones between them.
TEST_F(KrokiKartTest, APinSharedWithAControllersOutputFollowsTheLaterOutput) {
    Magistrale->Dodaj(IdMagistral, 3, 2, 19200, "M1");
    testControllers->Nowy(IdCentral);
    Karty->DodajRekord(IdKart, 1, IdMagistral, 3, "karta");
    Object_Wyjscie* obie = Wyjscia->DodajRekord(IdWyjsc, IdKart, IdCentral, 1, "obie", 0, 0);
    Object_Wyjscie* karty = Wyjscia->DodajRekord(IdWyjsc + 1, IdKart, 0, 1, "karta", 0, 0);
    ObiektyInicjalizuj();
    PodlaczMagistrale();
    ASSERT_TRUE(obie->Karta && obie->Centrala);
    const auto* m = static_cast<const Object_Magistrala*>(Magistrale->Znajdz(IdMagistral));
    const auto zadany = [&] { return Bit(m->Wpis(3).WyjsciaZadane, 1); };

    karty->Wlacz();
    for (int tik = 0; tik < 3; ++tik) {
        Wyjscia->Krok();
        EXPECT_TRUE(zadany()) << "tik " << tik;
    }
    karty->Wylacz();
    obie->Wlacz();
    for (int tik = 0; tik < 3; ++tik) {
        Wyjscia->Krok();
        EXPECT_FALSE(zadany()) << "tik " << tik;
    }
}

} // namespace
