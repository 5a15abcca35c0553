/*
 * Builds immutable snapshots of the encoders from the global containers. Each snapshot also holds
 * the flats of the controllers that have an encoder, with their address lines and residents'
 * e-mails, and the user devices and keypads. Publishing swaps one shared pointer under a dedicated
 * mutex and bumps an atomic generation. A WidokMigawkiEnkoderow takes the lock only when the
 * generation differs from its cached one, and otherwise reads its own copy without locking. A
 * withdrawal replaces the current snapshot with an empty one only when it was built from the given
 * container.
 */
#include "devices/MigawkaEnkoderow.h"

#include <atomic>
#include <mutex>
#include <set>
#include <unordered_map>
#include <utility>

#include "core/Object_Adres.h"
#include "core/Object_Lokal.h"
#include "core/Object_Uzytkownik.h"
#include "core/Object_Uzytkownik_Lokal.h"
#include "core/Object_Uzytkownik_Urzadzenie.h"
#include "core/Objects_globals.h"
#include "database/TDM.h"
#include "devices/Object_Enkoder.h"
#include "devices/Object_Zarvo_Klawiatura.h"

namespace {

// Guarded by its own lock rather than the objects lock: a thread that holds
// the pointer's copy needs no lock at all, and the objects lock stays for the
// encoders' fields.
std::mutex blokadaMigawki;
// Never null: it starts empty, and both a publish of a null pointer and a withdrawal put an empty
// snapshot in its place.
std::shared_ptr<const MigawkaEnkoderow> biezaca = std::make_shared<const MigawkaEnkoderow>();
// Changes with biezaca, under the lock; read without it.
std::atomic<std::uint64_t> pokolenieMigawki{1};

} // namespace

// A linear search that returns the first encoder with that address, so of two encoders with the
// same IPv4 the earlier one wins.
const EnkoderMigawki* MigawkaEnkoderow::ZnajdzIPv4(std::uint32_t ipv4) const {
    for (const EnkoderMigawki& e : Enkodery)
        if (e.IPv4 == ipv4)
            return &e;
    return nullptr;
}

// Searches from the end, so among flats with the same controller and PIN the one added last wins.
const LokalMigawki* MigawkaEnkoderow::ZnajdzPin(int idCentralaZarvoGsm, std::uint16_t pin) const {
    for (auto it = Lokale.rbegin(); it != Lokale.rend(); ++it)
        if (it->IdCentralaZarvoGsm == idCentralaZarvoGsm && it->Pin == pin)
            return &*it;
    return nullptr;
}

// The pointer addresses the map's element and lives as long as the snapshot that owns the map.
template <typename T>
const T* PoId(const std::unordered_map<int, T>& elementy, int id) {
    const auto it = elementy.find(id);
    return it == elementy.end() ? nullptr : &it->second;
}

const UrzadzenieMigawki* MigawkaEnkoderow::ZnajdzUrzadzenie(int id) const {
    return PoId(UrzadzeniaUzytkownikow, id);
}

const KlawiaturaMigawki* MigawkaEnkoderow::ZnajdzKlawiature(int id) const {
    return PoId(Klawiatury, id);
}

// Joins the parts with single spaces and skips those left empty; for example, ("Polna", "5", "12")
// gives "Polna 5 12", ("Polna", "", "3") gives "Polna 3" and ("", "", "3") gives "3".
std::string LiniaUlicy(const std::string& ulica, const std::string& numer, const std::string& lokal) {
    std::string linia = ulica;
    if (!ulica.empty() && !numer.empty())
        linia += ' ';
    linia += numer;
    if (!linia.empty())
        linia += ' ';
    return linia + lokal;
}

namespace {

// Devices and keypads are copied whether or not any encoder exists.
void DodajUrzadzeniaIKlawiatury(MigawkaEnkoderow& migawka) {
    if (UzytkownicyUrzadzenia) {
        const Objects* urzadzenia = UzytkownicyUrzadzenia;
        for (int i = 0; i < urzadzenia->Rozmiar(); ++i) {
            const auto* u = static_cast<const Object_Uzytkownik_Urzadzenie*>(urzadzenia->Element(i));
            migawka.UrzadzeniaUzytkownikow[u->Id()] = {u->Id(), u->Istnieje, u->IdZarvoKlawiatury};
        }
    }
    if (Klawiatury) {
        const Objects* centrale = KontenerGlobalny(NrCentrale);
        const Objects* klawiatury = Klawiatury;
        for (int i = 0; i < klawiatury->Rozmiar(); ++i) {
            const auto* k = static_cast<const Object_Zarvo_Klawiatura*>(klawiatury->Element(i));
            // A keypad keeps its controller id only when that id resolves in the controllers
            // container; otherwise it gets 0.
            const int centrala = Polaczony<Object>(centrale, k->IdCentralaZarvoGsm) ? k->IdCentralaZarvoGsm : 0;
            migawka.Klawiatury[k->Id()] = {k->Id(), centrala, k->Numer};
        }
    }
}

} // namespace

// Each stage that lacks its container returns what has been built so far, so a snapshot may hold
// devices and keypads with no encoders, or encoders with no flats.
std::shared_ptr<const MigawkaEnkoderow> ZbudujMigawkeEnkoderow() {
    auto migawka = std::make_shared<MigawkaEnkoderow>();
    migawka->PokolenieTabel = PokolenieTabelDM();
    DodajUrzadzeniaIKlawiatury(*migawka);
    if (!Enkodery)
        return migawka;
    const Objects* centrale = KontenerGlobalny(NrCentrale);
    std::set<int> centraleEnkoderow;
    const Objects* enkodery = Enkodery;
    // Records the source container, which WycofajMigawkeEnkoderow compares before withdrawing.
    migawka->Kontener = Enkodery;
    for (int i = 0; i < enkodery->Rozmiar(); ++i) {
        const auto* e = static_cast<const Object_Enkoder*>(enkodery->Element(i));
        EnkoderMigawki m;
        m.IPv4 = e->IPv4;
        m.PortIn = e->PortIn;
        m.PortOutForwarded = e->PortOutForwarded;
        m.PortInForwarded = e->PortInForwarded;
        // An unresolved controller id is not copied, so the encoder keeps the struct's default and
        // no flats are gathered for it.
        if (Polaczony<Object>(centrale, e->IdCentralaZarvoGsm))
            m.IdCentralaZarvoGsm = e->IdCentralaZarvoGsm;
        m.Stan = e->Stan();
        if (m.IdCentralaZarvoGsm)
            centraleEnkoderow.insert(m.IdCentralaZarvoGsm);
        migawka->Enkodery.push_back(std::move(m));
    }
    // Only flats of controllers that have an encoder are copied; with none, the flats stage is
    // skipped.
    if (!Lokale || centraleEnkoderow.empty())
        return migawka;

    // Maps a flat id to its index in migawka->Lokale, for the e-mail pass below.
    std::unordered_map<int, std::size_t> pozycjaLokalu;
    const Objects* lokale = Lokale;
    const Objects* adresy = Adresy;
    for (int i = 0; i < lokale->Rozmiar(); ++i) {
        const auto* l = static_cast<const Object_Lokal*>(lokale->Element(i));
        if (!centraleEnkoderow.count(l->IdCentralaZarvoGsm))
            continue;
        LokalMigawki m;
        m.IdCentralaZarvoGsm = l->IdCentralaZarvoGsm;
        m.Pin = l->Pin;
        const auto* adres = Polaczony<const Object_Adres>(adresy, l->IdAdresu);
        if (adres) {
            m.KodPocztowy = adres->KodPocztowy.str();
            m.Miejscowosc = adres->Miejscowosc.str();
        }
        // With no address, the line is built from the flat part alone, and the postal code and
        // town keep their defaults.
        m.Ulica = LiniaUlicy(adres ? adres->Ulica.str() : std::string(), adres ? adres->Numer.str() : std::string(),
                             l->Lokal.str());
        // The size before push_back is the index the new flat gets.
        pozycjaLokalu[l->Id()] = migawka->Lokale.size();
        migawka->Lokale.push_back(std::move(m));
    }

    // Each resident once per flat, however many links name the pair, as
    // Objects_Uzytkownicy_Lokale::UzytkownicyLokalu collects them.
    if (!UzytkownicyLokale || !Uzytkownicy)
        return migawka;
    const Objects* linki = UzytkownicyLokale;
    const Objects* uzytkownicy = Uzytkownicy;
    // A pair of flat and user counts only once; a link to a user who does not resolve is skipped
    // without marking the pair.
    std::set<std::pair<int, int>> widziane;
    for (int i = 0; i < linki->Rozmiar(); ++i) {
        const auto* link = static_cast<const Object_Uzytkownik_Lokal*>(linki->Element(i));
        const auto pozycja = pozycjaLokalu.find(link->IdLokalu);
        if (pozycja == pozycjaLokalu.end())
            continue;
        const auto* u = Polaczony<const Object_Uzytkownik>(uzytkownicy, link->IdUzytkownika);
        if (!u || !widziane.insert({link->IdLokalu, link->IdUzytkownika}).second)
            continue;
        migawka->Lokale[pozycja->second].Emaile.push_back(u->EmailTekst());
    }
    return migawka;
}

void OpublikujMigawkeEnkoderow() { OpublikujMigawkeEnkoderow(ZbudujMigawkeEnkoderow()); }

void OpublikujMigawkeEnkoderow(std::shared_ptr<const MigawkaEnkoderow> migawka) {
    // A null pointer is published as an empty snapshot, which keeps biezaca non-null.
    if (!migawka)
        migawka = std::make_shared<const MigawkaEnkoderow>();
    std::shared_ptr<const MigawkaEnkoderow> stara;
    std::lock_guard blokada(blokadaMigawki);
    stara = std::exchange(biezaca, std::move(migawka));
    // Bumped under the same lock as the swap, so a reader that locks sees a generation that
    // matches the pointer.
    ++pokolenieMigawki;
    // The old snapshot is released after the lock (declared before it),
    // possibly freeing encoder states: never a long hold of the lock.
}

void WycofajMigawkeEnkoderow(const void* kontener) {
    std::shared_ptr<const MigawkaEnkoderow> stara;
    std::lock_guard blokada(blokadaMigawki);
    // A snapshot built from another container stays published.
    if (biezaca->Kontener == kontener) {
        stara = std::exchange(biezaca, std::make_shared<const MigawkaEnkoderow>());
        ++pokolenieMigawki;
    }
}

// The caller gets its own reference, valid after later publishes.
std::shared_ptr<const MigawkaEnkoderow> MigawkaEnkoderowTeraz() {
    std::lock_guard blokada(blokadaMigawki);
    return biezaca;
}

const MigawkaEnkoderow& WidokMigawkiEnkoderow::Teraz() {
    // The atomic read avoids the lock when nothing was published since the last refresh; on a
    // difference, the pointer and the generation are both read under the lock.
    if (pokolenie_ != pokolenieMigawki) {
        std::lock_guard blokada(blokadaMigawki);
        migawka_ = biezaca;
        pokolenie_ = pokolenieMigawki;
    }
    // The reference stays valid until a later Teraz refreshes migawka_, because this view holds
    // the shared pointer.
    return *migawka_;
}
