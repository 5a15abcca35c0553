#include "core/Object_Identyfikator.h"

#include <chrono>
#include <cstdio>

#include "core/Object_Lokal.h"
#include "core/Object_Uzytkownik.h"
#include "core/Objects_globals.h"
#include "core/Tekst.h"
#include "core/Uslugi.h"
#include "core/ZapiszWyjatek.h"
#include "platform/db/Command.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"

std::uint64_t Object_Identyfikator::zmianyKluczy_ = 0;

namespace {

bool RodzajZnany(int rodzaj) { return rodzaj >= 1 && rodzaj <= 4; }

bool RowneBezWielkosci(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (MalaLitera(a[i]) != MalaLitera(b[i]))
            return false;
    return true;
}

} // namespace

void Object_Identyfikator::UstawRodzaj(int rodzaj) {
    rodzaj_ = rodzaj;
    ++zmianyKluczy_;
}

void Object_Identyfikator::UstawNumerSeryjny(std::string_view numer) {
    numerSeryjny_ = numer;
    ++zmianyKluczy_;
}

void Object_Identyfikator::Polacz() {
    Uzytkownik = Polaczony<Object_Uzytkownik>(Uzytkownicy, IdUzytkownika);
    Lokal = Polaczony<Object_Lokal>(Lokale, IdLokalu);
    LicznikZapisany = Licznik;
}

void Object_Identyfikator::DlaLinkow(Linki& linki) { linki(Uzytkownik, Lokal); }

bool Object_Identyfikator::Wazny() const { return Wazny(TerazLokalnie()); }

bool Object_Identyfikator::Wazny(DataCzas teraz) const {
    if (Ustawiona(OgraniczenieOd) && teraz < OgraniczenieOd)
        return false;
    // The period is picked and shown to the second ("to 23:59:59" for a
    // whole day) while the clock reads microseconds: the upper bound holds
    // to the end of the second it names.
    using std::chrono::floor, std::chrono::seconds;
    if (Ustawiona(OgraniczenieDo) && floor<seconds>(OgraniczenieDo) < floor<seconds>(teraz))
        return false;
    return true;
}

void Object_Identyfikator::ZapiszUzycie() {
    if (LicznikZapisany == Licznik)
        return;
    // Where the use is logged when the write fails, as the exception log has
    // always named it.
    constexpr std::string_view zrodlo = "Object_Identyfikatory";
    constexpr int linia = 47;
    DaneModelu* dane = Dane();
    if (!dane) {
        ZapiszWyjatek("no data module to write the use count of identifier " + std::to_string(Id()), zrodlo, linia);
        return;
    }
    ++LicznikUzycia;
    dane->ZapiszZmiane({"identyfikatory", "IdIdentyfikatora", Id(), {{"LicznikUzycia", LicznikUzycia}}, zrodlo, linia});
    LicznikZapisany = Licznik;
}

// The id last: of identifiers that share a kind and number, the lookups
// find the first in display order, which must be the same one after every
// load.
int Objects_Identyfikatory::Porownaj(int, const Object* a, const Object* b) const {
    if (const int r = PorownajNaturalnie(static_cast<const Object_Identyfikator*>(a)->NumerSeryjny(),
                                         static_cast<const Object_Identyfikator*>(b)->NumerSeryjny()))
        return r;
    return PorownajLiczby(a->Id(), b->Id());
}

Object_Identyfikator* Objects_Identyfikatory::DodajRekord(int id, int idUzytkownika, int idLokalu, int rodzaj,
                                                          std::string_view numerSeryjny, std::int32_t licznik,
                                                          std::int32_t licznikUzycia, DataCzas dataCzasUtworzenia,
                                                          DataCzas ograniczenieOd, DataCzas ograniczenieDo) {
    auto* identyfikator = static_cast<Object_Identyfikator*>(Nowy(id));
    identyfikator->IdUzytkownika = idUzytkownika;
    identyfikator->IdLokalu = idLokalu;
    // Not through the setters: the element is new, so no index holds it
    // under another key, and a key change would rebuild every index whole.
    identyfikator->rodzaj_ = rodzaj;
    identyfikator->numerSeryjny_ = numerSeryjny;
    identyfikator->Licznik = licznik;
    identyfikator->LicznikUzycia = licznikUzycia;
    identyfikator->DataCzasUtworzenia = dataCzasUtworzenia;
    identyfikator->OgraniczenieOd = ograniczenieOd;
    identyfikator->OgraniczenieDo = ograniczenieDo;
    return identyfikator;
}

// FNV-1a over the kind and the lower-case bytes, then mixed so that the low
// bits that pick the slot depend on every byte.
std::uint64_t Objects_Identyfikatory::Hash(int rodzaj, std::string_view numer) {
    std::uint64_t h = 14695981039346656037ull ^ static_cast<std::uint64_t>(rodzaj);
    for (char c : numer) {
        h ^= static_cast<unsigned char>(MalaLitera(c));
        h *= 1099511628211ull;
    }
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    return h;
}

void Objects_Identyfikatory::PrzebudujIndeksJesliTrzeba() const {
    const bool tylkoDodane = indeksGotowy_ && indeksPrzestawien_ == Przestawienia() &&
                             indeksZmianKluczy_ == Object_Identyfikator::ZmianyKluczy();
    // At most half full, so probes stay short.
    if (tylkoDodane && 2 * static_cast<std::size_t>(Rozmiar()) <= indeks_.size()) {
        Indeksuj(indeksRozmiar_, Rozmiar());
        return;
    }
    std::size_t pojemnosc = 16;
    while (pojemnosc < 2 * static_cast<std::size_t>(Rozmiar()))
        pojemnosc *= 2;
    indeks_.assign(pojemnosc, Wpis{});
    powtorzone_ = 0;
    Indeksuj(0, Rozmiar());
    indeksGotowy_ = true;
    indeksPrzestawien_ = Przestawienia();
    indeksZmianKluczy_ = Object_Identyfikator::ZmianyKluczy();
}

// The positions od..do_-1, in display order after every position the table
// already holds.
void Objects_Identyfikatory::Indeksuj(int od, int do_) const {
    const std::size_t maska = indeks_.size() - 1;
    // The display order visits the elements and the slots in no order the
    // memory follows, so a rebuild over a large estate would wait on memory
    // for nearly every element and slot: both are fetched a few positions
    // ahead, the slots once a first pass has hashed every key.
    constexpr int Przedpobranie = 32;
    const auto przedpobierz = [this](int i) {
        // The serial's text lies inside the element, across a line's end.
        const char* p = reinterpret_cast<const char*>(Element(i));
        __builtin_prefetch(p);
        __builtin_prefetch(p + 63);
    };
    std::vector<std::uint64_t> hashe(static_cast<std::size_t>(do_ - od));
    for (int i = od; i < do_; ++i) {
        if (i + Przedpobranie < do_)
            przedpobierz(i + Przedpobranie);
        const auto* identyfikator = static_cast<const Object_Identyfikator*>(Element(i));
        hashe[static_cast<std::size_t>(i - od)] = Hash(identyfikator->Rodzaj(), identyfikator->NumerSeryjny());
    }
    // Every position of the vector, also those past Ilosc() that an element
    // added twice under one id pushes out: each of them is a real entry.
    for (int i = od; i < do_; ++i) {
        if (i + Przedpobranie < do_) {
            przedpobierz(i + Przedpobranie);
            __builtin_prefetch(&indeks_[hashe[static_cast<std::size_t>(i + Przedpobranie - od)] & maska]);
        }
        auto* identyfikator = static_cast<Object_Identyfikator*>(Element(i));
        const int rodzaj = identyfikator->Rodzaj();
        if (!RodzajZnany(rodzaj))
            continue;
        const std::string_view numer = identyfikator->NumerSeryjny();
        const std::uint64_t h = hashe[static_cast<std::size_t>(i - od)];
        for (std::size_t s = h & maska;; s = (s + 1) & maska) {
            Wpis& wpis = indeks_[s];
            if (!wpis.identyfikator) {
                wpis = {h, identyfikator};
                break;
            }
            // The slot of an earlier one with the same key stays: the first
            // in display order wins.
            if (wpis.hash == h && wpis.identyfikator->Rodzaj() == rodzaj &&
                RowneBezWielkosci(wpis.identyfikator->NumerSeryjny(), numer)) {
                ++powtorzone_;
                break;
            }
        }
    }
    indeksRozmiar_ = do_;
}

Object_Identyfikator* Objects_Identyfikatory::ZnajdzNumer(int rodzaj, std::string_view numer) const {
    if (!RodzajZnany(rodzaj))
        return nullptr;
    PrzebudujIndeksJesliTrzeba();
    const std::uint64_t h = Hash(rodzaj, numer);
    const std::size_t maska = indeks_.size() - 1;
    for (std::size_t s = h & maska;; s = (s + 1) & maska) {
        const Wpis& wpis = indeks_[s];
        if (!wpis.identyfikator)
            return nullptr;
        if (wpis.hash == h && wpis.identyfikator->Rodzaj() == rodzaj &&
            RowneBezWielkosci(wpis.identyfikator->NumerSeryjny(), numer))
            return wpis.identyfikator;
    }
}

int Objects_Identyfikatory::Powtorzone() const {
    PrzebudujIndeksJesliTrzeba();
    return powtorzone_;
}

Object_Identyfikator* Objects_Identyfikatory::ZnajdzNumerHex(int rodzaj, std::uint32_t numer) const {
    char tekst[16];
    const int dlugosc = std::snprintf(tekst, sizeof tekst, "%x", numer);
    return ZnajdzNumer(rodzaj, std::string_view(tekst, static_cast<std::size_t>(dlugosc)));
}

Object_Identyfikator* Objects_Identyfikatory::ZnajdzWazny(int rodzaj, std::uint32_t numer) const {
    Object_Identyfikator* identyfikator = ZnajdzNumerHex(rodzaj, numer);
    return identyfikator && identyfikator->Wazny() ? identyfikator : nullptr;
}

int Objects_Identyfikatory::Zapisz(const Object_Identyfikator& identyfikator, platform::db::Query& q) {
    q.setSql("UPDATE identyfikatory SET Rodzaj=:Rodzaj, NumerSeryjny=:NumerSeryjny, Licznik=:Licznik, "
             "IdUzytkownika=:IdUzytkownika, IdLokalu=:IdLokalu, LicznikUzycia=:LicznikUzycia, "
             "DataCzasUtworzenia=:DataCzasUtworzenia, OgraniczenieOd=:OgraniczenieOd, "
             "OgraniczenieDo=:OgraniczenieDo WHERE IdIdentyfikatora=:IdIdentyfikatora");
    q.param("Rodzaj") = identyfikator.Rodzaj();
    q.param("Licznik") = identyfikator.Licznik;
    q.param("IdUzytkownika") = identyfikator.IdUzytkownika;
    q.param("IdLokalu") = identyfikator.IdLokalu;
    q.param("LicznikUzycia") = identyfikator.LicznikUzycia;
    q.param("IdIdentyfikatora") = identyfikator.Id();
    q.param("NumerSeryjny") = identyfikator.NumerSeryjny().str();
    q.param("DataCzasUtworzenia") = DataCzasDoBazy(identyfikator.DataCzasUtworzenia);
    q.param("OgraniczenieOd") = DataCzasDoBazy(identyfikator.OgraniczenieOd);
    q.param("OgraniczenieDo") = DataCzasDoBazy(identyfikator.OgraniczenieDo);
    try {
        // An edit of a row another desk deleted meanwhile is lost, not saved.
        if (q.execSql() == 0)
            return platform::db::DbError::ObjectDoesNotExist;
    } catch (const platform::db::DbError& e) {
        // Callers test the result against 0, so an error of no known kind
        // (kind 0) must not read as success.
        return e.kind() != platform::db::DbError::Other ? e.kind() : -1;
    }
    return 0;
}

void Objects_Identyfikatory::PoliczPrzypisania() {
    for (int i = 0; i < Rozmiar(); ++i) {
        auto* identyfikator = static_cast<Object_Identyfikator*>(Element(i));
        if (identyfikator->Lokal)
            ++identyfikator->Lokal->LiczbaIdentyfikatorow;
        if (identyfikator->Uzytkownik)
            ++identyfikator->Uzytkownik->LiczbaIdentyfikatorow;
    }
}
