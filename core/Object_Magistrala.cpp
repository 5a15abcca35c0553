/*
 * Keeps a serial I/O bus's configuration and the image of its boards, and leaves moving bytes to a
 * loop object made by a factory the device layer installs. The tick changes the image through
 * ZmienWpis and reads it through Wpis, each under the bus's lock, and the poll thread uses the
 * same entries. A presence bitmap with one bit per address lets the poll thread find boards
 * without taking the lock. The tick's board steps copy the image once per sweep with KopiujObraz,
 * gather wanted outputs without the lock, and write them back in one locked pass with
 * ZapiszWyjscia.
 */
#include "core/Object_Magistrala.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// Set by UstawFabrykePetliMagistrali and read only when a bus first opens, so a factory installed
// after a bus was created still applies to that bus.
FabrykaPetliMagistrali fabrykaPetli = nullptr;

// The acknowledged outputs of a board not yet polled.
constexpr std::uint8_t NicNiePotwierdzone = 0x80;

} // namespace

// StatusOk gives an empty suffix, so a healthy board's diagnostic line gains nothing; 7
// (StatusBladNieznany) and any unknown value share the default text.
const char* TekstStatusu(std::uint32_t status) {
    switch (status) {
    case StatusOk: return "";
    case StatusBladZapisu: return " / błąd zapisu do COM";
    case StatusBladOdczytu: return " / błąd odczytu z COM";
    case StatusBladParzystosci: return " / błąd parzystości";
    case StatusBrakOdpowiedzi: return " / brak odpowiedzi";
    case StatusBladSumy: return " / błąd sumy CRC";
    case StatusNiePowiazana: return " / nie powiązana";
    default: return " / błąd nieznany";
    }
}

void UstawFabrykePetliMagistrali(FabrykaPetliMagistrali fabryka) { fabrykaPetli = fabryka; }

// A full close, with the thread not kept, runs before petla_ is destroyed with the other members,
// so the poll thread is ended before the image it reads goes away.
Object_Magistrala::~Object_Magistrala() { Zamknij(false); }

// The loop is made once and kept across closes. With no factory, or a factory that returns null,
// the bus is marked lost and the call fails without touching any port.
bool Object_Magistrala::Otworz(bool ponownie) {
    if (!petla_ && fabrykaPetli)
        petla_ = fabrykaPetli(*this);
    if (!petla_) {
        Utracona = true;
        return false;
    }
    return petla_->Otworz(ponownie);
}

// With no loop there is no thread to stop, so only the active flag is cleared; with a loop, the
// close is left entirely to it.
void Object_Magistrala::Zamknij(bool zostawWatek) {
    if (petla_)
        petla_->Zamknij(zostawWatek);
    else
        Aktywna = false;
}

bool Object_Magistrala::PortOtwarty() const { return petla_ && petla_->PortOtwarty(); }

// Identical settings return at once, so a running thread is not restarted for nothing. Only a
// running thread is stopped and started again; an idle bus just stores the values for its next
// Otworz. For example, changing only the speed from 19200 to 9600 on a running bus closes it,
// stores 9600 and reopens it with Otworz(false). The image and the presence bits are left alone.
void Object_Magistrala::UstawPort(int com, int wersja, int predkosc) {
    if (com == Com && wersja == Wersja && predkosc == Predkosc)
        return;
    const bool dziala = petla_ && petla_->WatekDziala();
    if (dziala)
        Zamknij(false);
    Com = com;
    Wersja = wersja;
    Predkosc = predkosc;
    if (dziala)
        Otworz(false);
}

// The first poll of a new board carries its outputs: acknowledged starts
// apart from every wanted state, with a bit no output has (the six outputs
// are bits 0..5), so it stays apart whatever the tick wants before that
// poll, and no output reads as acknowledged on until the board said so.
void Object_Magistrala::DodajKarte(int adres, int rodzaj) {
    // The entry's Status, code, counter and button are left as they were; only the presence, kind,
    // inputs and outputs are reset.
    ZmienWpis(adres, [&](WpisKarty& wpis) {
        wpis.Obecna = true;
        wpis.Rodzaj = static_cast<std::uint8_t>(rodzaj);
        wpis.Wejscia = 0;
        wpis.WyjsciaZadane = 0;
        wpis.WyjsciaPotwierdzone = NicNiePotwierdzone;
    });
    // ZmienWpis ignored an out-of-range address, so the bit is set only for addresses inside the
    // image; this bit is what NastepnaObecna finds.
    if (AdresWZakresie(adres))
        obecne_[adres / 64].fetch_or(std::uint64_t{1} << (adres % 64), std::memory_order_release);
}

int Object_Magistrala::NastepnaObecna(int od) const {
    // The first pass starts partway into the word holding od; every later pass starts at the next
    // multiple of 64. For example, od = 70 shifts word 1 right by 6, and a lowest set bit at 3
    // gives 73; if that word is empty, the next pass starts at 128. A negative od starts at 0.
    for (int adres = std::max(od, 0); adres < LiczbaAdresowMagistrali; adres = (adres / 64 + 1) * 64) {
        const std::uint64_t dalsze = obecne_[adres / 64].load(std::memory_order_acquire) >> (adres % 64);
        if (dalsze != 0)
            return adres + std::countr_zero(dalsze);
    }
    // Also returned at once when od is 4096 or more.
    return LiczbaAdresowMagistrali;
}

// Output n is bit n-1, so output 1 is bit 0; only the wanted bits change, and the board's
// acknowledged bits stay as the poll thread wrote them.
void Object_Magistrala::UstawWyjscie(int adres, int n) {
    if (NumerWZakresie(n))
        ZmienWpis(adres, [&](WpisKarty& wpis) { wpis.WyjsciaZadane |= Bit(n); });
}

void Object_Magistrala::KasujWyjscie(int adres, int n) {
    if (NumerWZakresie(n))
        ZmienWpis(adres, [&](WpisKarty& wpis) { wpis.WyjsciaZadane &= static_cast<std::uint8_t>(~Bit(n)); });
}

// A single counter for all buses, starting from 1. Every bus therefore sees the same number within
// one sweep, and the initial przebiegMigawki_ of 0 never matches a real sweep.
std::uint64_t Object_Magistrala::NowyPrzebieg() {
    static std::uint64_t przebieg = 0;
    return ++przebieg;
}

// przebiegMigawki_ is written before the lock is taken, because only the main thread reads it.
void Object_Magistrala::KopiujObraz(std::uint64_t przebieg) {
    przebiegMigawki_ = przebieg;
    std::lock_guard blokada(blokada_);
    // Past zapisane_ the image and the copy both hold their first zeros.
    for (int adres = 0; adres < zapisane_; ++adres) {
        const WpisKarty& wpis = obraz_[adres];
        migawka_[adres] = {wpis.Wejscia, wpis.WyjsciaPotwierdzone, wpis.Kod[0] != '\0'};
    }
}

// Under the lock, only the bits the step asked for replace the wanted bits; the others keep what
// UstawWyjscie or KasujWyjscie set. For example, wanted 0b101 with zadane_ 0b10 and mask 0b11
// gives (0b101 & ~0b11) | (0b10 & 0b11) = 0b110.
void Object_Magistrala::ZapiszWyjscia() {
    {
        std::lock_guard blokada(blokada_);
        for (int adres = 0; adres < zadaneDo_; ++adres) {
            if (const std::uint8_t maska = zadaneMaska_[adres]) {
                std::uint8_t& wyjscia = obraz_[adres].WyjsciaZadane;
                wyjscia = static_cast<std::uint8_t>((wyjscia & ~maska) | (zadane_[adres] & maska));
            }
        }
        // Widening zapisane_ makes the next copy include the addresses just written.
        zapisane_ = std::max(zapisane_, zadaneDo_);
    }
    // Only the masks and the range are cleared, and outside the lock, because only the main thread
    // uses them. zadane_ keeps stale bits, but the next write masks them out.
    std::fill_n(zadaneMaska_.begin(), zadaneDo_, std::uint8_t{0});
    zadaneDo_ = 0;
}

// The copy is taken under the lock, so the caller gets a whole entry. An out-of-range address
// gives a default entry, which reads as no board with everything off.
WpisKarty Object_Magistrala::Wpis(int adres) const {
    if (!AdresWZakresie(adres))
        return {};
    std::lock_guard blokada(blokada_);
    return obraz_[adres];
}

// Each call takes the lock on its own, so two calls in a row may see different polls.
bool Object_Magistrala::StanWyjscia(int adres, int n) const {
    return NumerWZakresie(n) && (Wpis(adres).WyjsciaPotwierdzone & Bit(n));
}

bool Object_Magistrala::StanWejscia(int adres, int n) const {
    return NumerWZakresie(n) && (Wpis(adres).Wejscia & Bit(n));
}

// Only the first character is tested, so an empty code counts as no reading.
bool Object_Magistrala::JestKod(int adres) const {
    if (!AdresWZakresie(adres))
        return false;
    std::lock_guard blokada(blokada_);
    return obraz_[adres].Kod[0] != '\0';
}

// Reading and clearing happen in one locked change, so a code stored by the poll thread is
// returned exactly once. A code that arrives after the clear is kept for the next call. An
// out-of-range address gives an empty reading.
OdczytKarty Object_Magistrala::PobierzKod(int adres) {
    OdczytKarty odczyt;
    ZmienWpis(adres, [&](WpisKarty& wpis) {
        odczyt = {wpis.Kod, wpis.Licznik, wpis.Przycisk};
        std::memset(wpis.Kod, 0, sizeof wpis.Kod);
        wpis.Licznik = 0;
        wpis.Przycisk = 0;
    });
    return odczyt;
}

// An out-of-range address reads as StatusOk.
std::uint32_t Object_Magistrala::Status(int adres) const {
    if (!AdresWZakresie(adres))
        return 0;
    std::lock_guard blokada(blokada_);
    return obraz_[adres].Status;
}

// Kind 0 orders by port, 1 by version, 2 by speed then version, and 3 by name then port. Every
// tie, and every other kind, is settled by the id.
int Objects_Magistrale::Porownaj(int rodzaj, const Object* a, const Object* b) const {
    const auto& x = *static_cast<const Object_Magistrala*>(a);
    const auto& y = *static_cast<const Object_Magistrala*>(b);
    int c = 0;
    switch (rodzaj) {
    case 0: c = PorownajLiczby(x.Com, y.Com); break;
    case 1: c = PorownajLiczby(x.Wersja, y.Wersja); break;
    case 2:
        c = PorownajLiczby(x.Predkosc, y.Predkosc);
        if (!c)
            c = PorownajLiczby(x.Wersja, y.Wersja);
        break;
    case 3:
        c = Znak(x.Nazwa.str().compare(y.Nazwa.str()));
        if (!c)
            c = PorownajLiczby(x.Com, y.Com);
        break;
    default: break;
    }
    // The difference is taken in long long, so ids far apart near the int limits cannot overflow
    // before Znak.
    return c ? c : Znak(static_cast<long long>(x.Id()) - y.Id());
}

// The port fields are set directly rather than through UstawPort, which assumes no poll thread is
// running for this bus yet.
Object_Magistrala* Objects_Magistrale::Dodaj(int id, int com, int wersja, int predkosc, std::string_view nazwa) {
    auto* magistrala = static_cast<Object_Magistrala*>(Nowy(id));
    magistrala->Com = com;
    magistrala->Wersja = wersja;
    magistrala->Predkosc = predkosc;
    magistrala->Nazwa = nazwa;
    return magistrala;
}
