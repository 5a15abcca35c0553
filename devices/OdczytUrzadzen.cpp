/*
 * Builds fresh device containers from the database: keypads, controllers together with the GSM
 * modems they carry, and encoders. After the new model is installed, an extra step republishes the
 * encoder snapshot. The readers, plus that step, are handed out as one bundle. Stored values are
 * narrowed to the widths the objects hold, and an overlong configuration column is cut to the
 * controller buffer and logged.
 */
#include "devices/OdczytUrzadzen.h"

#include <array>
#include <string>

#include "core/ZapiszWyjatek.h"
#include "database/TDM.h"
#include "devices/MigawkaEnkoderow.h"
#include "devices/Object_Enkoder.h"
#include "devices/Object_Sim_Modem.h"
#include "devices/Object_Zarvo_Centrala.h"
#include "devices/Object_Zarvo_Klawiatura.h"

namespace {

using W = const WierszOdczytu&;

// Each row becomes one keypad, with its controller id kept for linking later.
void Klawiatury_(TDM& dm, NoweKontenery& n) {
    OdczytajTabele<Objects_Zarvo_Klawiatury>(dm, dm.TableZarvoKlawiatury, n, NrKlawiatury, Sortowanie::Tak,
                                             [](auto& k, W w) {
                                                 k.Dodaj(w.Liczba("IdZarvoKlawiatury"), w.Liczba("IdCentralaZarvoGsm"),
                                                         w.Liczba("Numer"), w.Tekst("Nazwa"),
                                                         w.Liczba("idDeviceCloud"));
                                             });
}

// A stored configuration header longer than the controller's buffer is cut
// to it, and the cut is logged: the rest could only be a damaged row.
platform::db::Bytes Naglowek(W w, std::string_view kolumna, int idCentrali) {
    platform::db::Bytes bajty = w.Bajty(kolumna);
    // A 2400-byte column is logged and cut to its first 2332 bytes; a column of 2332 bytes or
    // fewer passes unchanged, empty included.
    if (bajty.size() > Object_Zarvo_Centrala::DlugoscKonfiguracji) {
        ZapiszWyjatek(std::string(kolumna) + " of controller " + std::to_string(idCentrali) + " has " +
                          std::to_string(bajty.size()) + " bytes; the first " +
                          std::to_string(Object_Zarvo_Centrala::DlugoscKonfiguracji) + " are kept",
                      "OdczytajBaze", 0);
        bajty.resize(Object_Zarvo_Centrala::DlugoscKonfiguracji);
    }
    return bajty;
}

// Each column is read as a number and cut to 16 bits; a stored 70000 becomes 4464.
std::array<std::uint16_t, 10> Kamery(W w, const char* const (&kolumny)[10]) {
    std::array<std::uint16_t, 10> kamery{};
    for (std::size_t i = 0; i < kamery.size(); ++i)
        kamery[i] = static_cast<std::uint16_t>(w.Liczba(kolumny[i]));
    return kamery;
}

// Index i takes column i+1, so the arrays keep the cameras in column order.
constexpr const char* KolumnyKamer[10] = {"KameraSieciowa1", "KameraSieciowa2", "KameraSieciowa3", "KameraSieciowa4",
                                          "KameraSieciowa5", "KameraSieciowa6", "KameraSieciowa7", "KameraSieciowa8",
                                          "KameraSieciowa9", "KameraSieciowa10"};
constexpr const char* KolumnyKamerNowych[10] = {
    "KameraSieciowaNowa1", "KameraSieciowaNowa2", "KameraSieciowaNowa3", "KameraSieciowaNowa4",
    "KameraSieciowaNowa5", "KameraSieciowaNowa6", "KameraSieciowaNowa7", "KameraSieciowaNowa8",
    "KameraSieciowaNowa9", "KameraSieciowaNowa10"};

// Each controller with a GSM port brings its modem, under its own id.
void Centrale_(TDM& dm, NoweKontenery& n) {
    // Both containers go into n before any row is read, because the modems come from the
    // controller table rather than a table of their own.
    auto* centrale = static_cast<Objects_Zarvo_Centrale*>(n[NrCentrale] = UtworzKontener(NrCentrale));
    auto* modemy = static_cast<Objects_Sim_Modemy*>(n[NrModemySim] = UtworzKontener(NrModemySim));
    CzytajWiersze(dm, dm.TableCentralaZarvoGsm, [&](W w) {
        const int id = w.Liczba("IdCentralaZarvoGsm");
        const platform::db::Bytes konfiguracja = Naglowek(w, "Konfiguracja", id);
        const platform::db::Bytes konfiguracjaNowa = Naglowek(w, "KonfiguracjaNowa", id);
        centrale->Dodaj(id, w.Tekst("Nazwa"), w.Liczba("ComCentralaZarvo"),
                        static_cast<std::uint16_t>(w.Liczba("AdresCentraliPC")), w.Liczba("NumerSeryjny"),
                        w.Liczba("Adres"), w.Liczba("TypWersja"), w.Flaga("ProtokolNrSeryjny"), konfiguracja,
                        konfiguracjaNowa, w.Czas("DataCzasKonfiguracja"), Kamery(w, KolumnyKamer),
                        Kamery(w, KolumnyKamerNowych));
        // Only a positive ComGsm brings a modem; 0 or a negative value means the controller has
        // none.
        if (const int comGsm = w.Liczba("ComGsm"); comGsm > 0)
            modemy->Dodaj(id, w.Tekst("Nazwa"), ComModemu(comGsm), w.Liczba("Pin"));
    });
    // Sorting waits until all rows are in, and uses kind 0 for both containers.
    centrale->Sortuj(0);
    modemy->Sortuj(0);
}

void Enkodery_(TDM& dm, NoweKontenery& n) {
    OdczytajTabele<Objects_Enkodery>(dm, dm.TableEnkodery, n, NrEnkodery, Sortowanie::Tak, [](auto& k, W w) {
        // The address is read as a 64-bit number, so a value above the 32-bit signed range
        // survives, then is kept as 32 bits; the ports are kept as 16 bits.
        k.Dodaj(w.Liczba("IdEnkodera"), w.Tekst("Nazwa"), static_cast<std::uint32_t>(w.Liczba64("IPv4")),
                static_cast<std::uint16_t>(w.Liczba("PortOut")), static_cast<std::uint16_t>(w.Liczba("PortOutForwarded")),
                static_cast<std::uint16_t>(w.Liczba("PortIn")), static_cast<std::uint16_t>(w.Liczba("PortInForwarded")),
                w.Liczba("IdCentralaZarvoGsm"));
    });
}

// The encoders' threads work from the new model at once, before the old
// one is destroyed.
void PoZainstalowaniu() { OpublikujMigawkeEnkoderow(); }

} // namespace

OdczytUrzadzen OdczytTabelUrzadzen() { return {Klawiatury_, Centrale_, Enkodery_, PoZainstalowaniu}; }
