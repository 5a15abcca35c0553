#pragma once
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "core/Object.h"
#include "core/TekstStaly.h"

// The result of one poll of a board, kept per address; the diagnostics
// window appends its text to the board's line.
enum BusStatus : std::uint32_t {
    StatusOk = 0,
    StatusBladZapisu = 1,      // " / błąd zapisu do COM"
    StatusBladOdczytu = 2,     // " / błąd odczytu z COM"
    StatusBladParzystosci = 3, // " / błąd parzystości"
    StatusBrakOdpowiedzi = 4,  // " / brak odpowiedzi"
    StatusBladSumy = 5,        // " / błąd sumy CRC"
    StatusNiePowiazana = 6,    // " / nie powiązana"
    StatusBladNieznany = 7,    // " / błąd nieznany"
};
const char* TekstStatusu(std::uint32_t status);

// One entry of the bus image: what the board at an address last reported
// and what the logic wants of it.
struct WpisKarty {
    bool Obecna = false;
    std::uint8_t Rodzaj = 0;
    std::uint32_t Status = 0;
    std::uint8_t Wejscia = 0;
    std::uint8_t WyjsciaZadane = 0;
    std::uint8_t WyjsciaPotwierdzone = 0;
    char Kod[33] = {}; // fixed, so storing a reading allocates nothing
    std::uint16_t Licznik = 0;
    std::uint8_t Przycisk = 0;
};

// What the tick's board steps read of one image entry, copied for a sweep.
struct MigawkaKarty {
    std::uint8_t Wejscia = 0;
    std::uint8_t WyjsciaPotwierdzone = 0;
    bool Kod = false;
};

// A reading taken from the image, whole.
struct OdczytKarty {
    std::string Kod;
    std::uint16_t Licznik = 0;
    std::uint8_t Przycisk = 0;
};

constexpr int LiczbaAdresowMagistrali = 4096;

class Object_Magistrala;

// The bus's port and poll thread, which the device layer provides: core
// keeps the bus's configuration and image, the device layer moves the bytes.
class PetlaMagistrali {
public:
    virtual ~PetlaMagistrali() = default;
    // Opens the port and, unless reopening, starts the poll thread; true
    // when the port settings were applied.
    virtual bool Otworz(bool ponownie) = 0;
    // Closes the port; unless the thread is kept, also ends it and waits.
    virtual void Zamknij(bool zostawWatek) = 0;
    virtual bool PortOtwarty() const = 0;
    // The poll thread runs: from the open until a full close ends it.
    virtual bool WatekDziala() const = 0;
};
using FabrykaPetliMagistrali = std::unique_ptr<PetlaMagistrali> (*)(Object_Magistrala& magistrala);
// Installed by the device layer; without it no bus can be opened.
void UstawFabrykePetliMagistrali(FabrykaPetliMagistrali fabryka);

// A serial I/O bus: its configuration, state and the image of its boards,
// which its poll thread and the 10 ms tick share under the bus's lock.
class Object_Magistrala : public Object {
public:
    using Object::Object;
    ~Object_Magistrala() override;

    // The port settings: the poll thread reads them without a lock, so
    // while it runs they change only through UstawPort.
    int Com = 0;
    int Wersja = 1; // 2: up to 4096 addresses; any other value is handled as 1
    int Predkosc = 19200;
    TekstStaly<40> Nazwa;

    // Written by both the main thread and the poll thread.
    std::atomic<bool> Aktywna{false};
    std::atomic<bool> Utracona{false};
    std::atomic<std::uint32_t> OstatniBlad{0};
    std::atomic<std::uint32_t> OstatniaOdpowiedz{0};
    std::atomic<std::uint32_t> ZapytaniaNaSekunde{0};
    std::atomic<std::uint32_t> OdpowiedziNaSekunde{0};
    std::atomic<bool> BladWPrzebiegu{false};

    bool Otworz(bool ponownie);
    void Zamknij(bool zostawWatek);
    bool PortOtwarty() const;
    // New port settings. A bus whose poll thread runs is closed fully first
    // and opened again on them, its boards still registered; the close waits
    // for the thread's current poll.
    void UstawPort(int com, int wersja, int predkosc);

    // The image operations of the tick; addresses outside 0..4095 and
    // numbers outside 1..6 touch nothing and read as off.
    void DodajKarte(int adres, int rodzaj);
    void UstawWyjscie(int adres, int n);
    void KasujWyjscie(int adres, int n);
    bool StanWyjscia(int adres, int n) const;
    bool StanWejscia(int adres, int n) const;
    bool JestKod(int adres) const;
    OdczytKarty PobierzKod(int adres);
    std::uint32_t Status(int adres) const;

    // The tick's board steps, on the main thread only. A step numbers its
    // sweep with NowyPrzebieg and reads its boards from the sweep's copy of
    // the image, taken under the lock when the sweep first reaches the bus
    // (Migawka is true for that first call); the output step gathers the
    // wanted bits with ZadajWyjscie and writes them back under the lock with
    // ZapiszWyjscia. So the poll thread waits for one copy per step rather
    // than for a lock per pin, and never sends a board half of a step's
    // outputs. Addresses are those of MagistralaObrazu: inside the image.
    static std::uint64_t NowyPrzebieg();
    bool Migawka(std::uint64_t przebieg) {
        if (przebieg == przebiegMigawki_)
            return false;
        KopiujObraz(przebieg);
        return true;
    }
    bool WejscieWMigawce(int adres, int n) const {
        return NumerWZakresie(n) && (migawka_[adres].Wejscia & Bit(n));
    }
    bool WyjscieWMigawce(int adres, int n) const {
        return NumerWZakresie(n) && (migawka_[adres].WyjsciaPotwierdzone & Bit(n));
    }
    bool KodWMigawce(int adres) const { return migawka_[adres].Kod; }
    // The whole byte, for a step that first asks whether a board changed.
    int WejsciaWMigawce(int adres) const { return migawka_[adres].Wejscia; }
    int PotwierdzoneWMigawce(int adres) const { return migawka_[adres].WyjsciaPotwierdzone; }
    void ZadajWyjscie(int adres, int n, bool wlaczone) {
        if (!NumerWZakresie(n))
            return;
        zadane_[adres] = static_cast<std::uint8_t>(wlaczone ? zadane_[adres] | Bit(n) : zadane_[adres] & ~Bit(n));
        zadaneMaska_[adres] |= Bit(n);
        zadaneDo_ = std::max(zadaneDo_, adres + 1);
    }
    void ZapiszWyjscia();

    // The poll thread's side: the first address from od on that has a
    // board (LiczbaAdresowMagistrali when none), a copy of an entry, and a
    // change of one entry made whole under the lock.
    int NastepnaObecna(int od) const;
    WpisKarty Wpis(int adres) const;
    template <class Zmiana>
    void ZmienWpis(int adres, Zmiana&& zmiana) {
        if (!AdresWZakresie(adres))
            return;
        std::lock_guard blokada(blokada_);
        zmiana(obraz_[adres]);
        zapisane_ = std::max(zapisane_, adres + 1);
    }

    static bool AdresWZakresie(int adres) { return adres >= 0 && adres < LiczbaAdresowMagistrali; }
    // The highest board address the bus polls: a version 2 bus the whole
    // image, any other the first 128.
    int NajwyzszyAdres() const { return NajwyzszyAdres(Wersja); }
    static int NajwyzszyAdres(int wersja) { return wersja == 2 ? LiczbaAdresowMagistrali - 1 : 127; }

private:
    void KopiujObraz(std::uint64_t przebieg);
    static bool NumerWZakresie(int n) { return n >= 1 && n <= 6; }
    static std::uint8_t Bit(int n) { return static_cast<std::uint8_t>(1u << (n - 1)); }

    mutable std::mutex blokada_;
    std::array<WpisKarty, LiczbaAdresowMagistrali> obraz_{};
    // One past the highest entry ever changed, under the lock: a bus's
    // boards sit at its first addresses, so a sweep copies those, not the
    // whole image.
    int zapisane_ = 0;
    // The main thread's side of the board steps: the sweep's copy, and the
    // wanted bits gathered with the bits they set.
    std::uint64_t przebiegMigawki_ = 0;
    std::array<MigawkaKarty, LiczbaAdresowMagistrali> migawka_{};
    std::array<std::uint8_t, LiczbaAdresowMagistrali> zadane_{};
    std::array<std::uint8_t, LiczbaAdresowMagistrali> zadaneMaska_{};
    int zadaneDo_ = 0;
    // A bit per address with a board: a sweep skips a mostly empty bus
    // without taking the lock 4096 times.
    std::array<std::atomic<std::uint64_t>, LiczbaAdresowMagistrali / 64> obecne_{};
    std::unique_ptr<PetlaMagistrali> petla_;
};

class Objects_Magistrale : public Objects {
public:
    using Objects::Dodaj;
    Object* Utworz(int id) override { return new Object_Magistrala(id); }
    int Porownaj(int rodzaj, const Object* a, const Object* b) const override;
    Object_Magistrala* Dodaj(int id, int com, int wersja, int predkosc, std::string_view nazwa);
};
