/*
 * Moves controller fob slots between three places: the packed bigint rows of the
 * centrala_zarvo_gsm_pamiec table, the slot vector, and the memory image. FobSlotAssignment works
 * out from the global object lists which fobs the controller should hold now and edits the slot
 * vector in place: wanted fobs keep or update their slots, unwanted ones are emptied, and new ones
 * fill free slots. ZapiszSloty and WczytajSlotyDoObrazu carry the image to and from the table by
 * slot address. CzytajWierszeSlotow is the one reader shared by both loaders.
 */
#include "devices/SlotyCentrali.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <unordered_map>

#include "core/Object_Grupa_Lokali_Lokal.h"
#include "core/Object_Identyfikator.h"
#include "core/Object_Lokal.h"
#include "core/Object_Obszar_Obiekt.h"
#include "core/Object_Uzytkownik.h"
#include "core/Object_Uzytkownik_Lokal.h"
#include "core/Objects_globals.h"
#include "devices/KonfiguracjaPamieciCentrali.h"
#include "devices/Object_Zarvo_Centrala.h"
#include "devices/Object_Zarvo_Klawiatura.h"
#include "devices/PamiecCentrali.h"
#include "platform/db/Command.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"

namespace db = platform::db;

std::int64_t DaneSlotu(const BRELOK& slot) {
    // Bit layout, low to high: identifier in bits 0–31, value in 32–47, mask in 48–55, BajtId in
    // 56–63. SlotZDanych undoes exactly this split, so the pair round-trips every field.
    const std::uint64_t dane = std::uint64_t{slot.Identyfikator} | (std::uint64_t{slot.Wartosc} << 32) |
                               (std::uint64_t{slot.Maska} << 48) | (std::uint64_t{slot.BajtId} << 56);
    // The cast keeps the bit pattern, so a BajtId of 0x80 or more is stored as a negative bigint.
    return static_cast<std::int64_t>(dane);
}

BRELOK SlotZDanych(std::int64_t dane) {
    const auto bity = static_cast<std::uint64_t>(dane);
    BRELOK slot;
    slot.Identyfikator = static_cast<std::uint32_t>(bity);
    slot.Wartosc = static_cast<std::uint16_t>(bity >> 32);
    slot.Maska = static_cast<std::uint8_t>(bity >> 48);
    slot.BajtId = static_cast<std::uint8_t>(bity >> 56);
    return slot;
}

std::uint32_t KodBreloka(const std::string& numerSeryjny) {
    std::size_t i = 0;
    while (i < numerSeryjny.size() && std::isspace(static_cast<unsigned char>(numerSeryjny[i])))
        ++i;
    // An optional 0x or 0X prefix is skipped only when at least one more character follows it.
    if (i + 1 < numerSeryjny.size() && numerSeryjny[i] == '0' && (numerSeryjny[i + 1] | 0x20) == 'x')
        i += 2;
    std::uint64_t kod = 0;
    // Parsing stops at the first non-hex character. For example, " 0x1A2b" gives 0x1A2B (6699),
    // and "12zz" gives 0x12. A string with no digits gives 0.
    for (; i < numerSeryjny.size() && std::isxdigit(static_cast<unsigned char>(numerSeryjny[i])); ++i) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(numerSeryjny[i])));
        kod = kod * 16 + static_cast<std::uint64_t>(c <= '9' ? c - '0' : c - 'a' + 10);
        // Any value above 32 bits is clamped to 0xFFFFFFFF at once instead of wrapping.
        if (kod > 0xFFFFFFFFull)
            return 0xFFFFFFFF;
    }
    return static_cast<std::uint32_t>(kod);
}

std::vector<WierszSlotu> CzytajWierszeSlotow(db::Connection& polaczenie, int numerSeryjny) {
    db::Query q(polaczenie);
    q.setSql("SELECT adres, dane FROM centrala_zarvo_gsm_pamiec "
             "WHERE CentralaZarvoNumerSeryjny=:CentralaZarvoNumerSeryjny");
    q.param("CentralaZarvoNumerSeryjny") = numerSeryjny;
    q.open();
    std::vector<WierszSlotu> wiersze;
    wiersze.reserve(static_cast<std::size_t>(q.recordCount()));
    for (; !q.eof(); q.next()) {
        const db::Value adres = q.field(0);
        const db::Value dane = q.field(1);
        // Rows with a NULL address or NULL data are dropped silently.
        if (!adres.isNull() && !dane.isNull())
            wiersze.push_back({adres.asInt(), dane.asInt64()});
    }
    return wiersze;
}

void WczytajSloty(db::Connection& polaczenie, const Object_Zarvo_Centrala& centrala, std::vector<BRELOK>& sloty) {
    // Every slot is reset first, so slots without a row end up empty. Rows whose address falls
    // outside the vector are ignored. If two rows share an address, the later one wins.
    std::fill(sloty.begin(), sloty.end(), BRELOK::Pusty());
    for (const WierszSlotu& w : CzytajWierszeSlotow(polaczenie, centrala.NumerSeryjny))
        if (w.Adres >= 0 && static_cast<std::size_t>(w.Adres) < sloty.size())
            sloty[static_cast<std::size_t>(w.Adres)] = SlotZDanych(w.Dane);
}

namespace {

// The keypad mask of every area that holds a keypad of the controller.
std::map<int, std::uint8_t> MaskiObszarow(int idCentrali) {
    std::map<int, std::uint8_t> maski;
    for (int i = 0; i < ObszaryObiekty->Rozmiar(); ++i) {
        const auto* czlonek = static_cast<const Object_Obszar_Obiekt*>(ObszaryObiekty->Element(i));
        if (czlonek->IdZarvoKlawiatury == 0)
            continue;
        const auto* klawiatura = static_cast<const Object_Zarvo_Klawiatura*>(Klawiatury->Znajdz(czlonek->IdZarvoKlawiatury));
        // Only keypads of this controller numbered 1..7 count, since the number chooses a mask
        // bit.
        if (!klawiatura || klawiatura->IdCentralaZarvoGsm != idCentrali || klawiatura->Numer < 1 ||
            klawiatura->Numer > 7)
            continue;
        auto [it, nowy] = maski.try_emplace(czlonek->IdObszaru, BRELOK::BezKlawiatury);
        // A cleared bit lets the fob open at that keypad. For example, keypad 3 clears bit 2 of
        // the starting BRELOK::BezKlawiatury value.
        it->second = static_cast<std::uint8_t>(it->second & ~(1u << (klawiatura->Numer - 1)));
    }
    return maski;
}

// A flat in several areas opens at the keypads of all of them.
std::map<int, std::uint8_t> MaskiLokali(const std::map<int, std::uint8_t>& maskiObszarow) {
    std::map<int, std::uint8_t> maski;
    const auto dodaj = [&maski](int idLokalu, std::uint8_t maskaObszaru) {
        auto [it, nowy] = maski.try_emplace(idLokalu, BRELOK::BezKlawiatury);
        // ANDing keeps every cleared bit, so the flat opens at the keypads of every area it
        // belongs to.
        it->second = static_cast<std::uint8_t>(it->second & maskaObszaru);
    };
    std::unordered_map<int, std::vector<int>> lokaleGrup;
    for (int i = 0; i < ObszaryObiekty->Rozmiar(); ++i) {
        const auto* czlonek = static_cast<const Object_Obszar_Obiekt*>(ObszaryObiekty->Element(i));
        const auto obszar = maskiObszarow.find(czlonek->IdObszaru);
        if (obszar == maskiObszarow.end())
            continue;
        if (czlonek->IdLokalu != 0) {
            dodaj(czlonek->IdLokalu, obszar->second);
        } else if (czlonek->IdGrupyLokali != 0) {
            // The group-to-flats index is built from GrupyLokaliLokale on first need only.
            if (lokaleGrup.empty())
                for (int j = 0; j < GrupyLokaliLokale->Rozmiar(); ++j) {
                    const auto* g = static_cast<const Object_Grupa_Lokali_Lokal*>(GrupyLokaliLokale->Element(j));
                    lokaleGrup[g->IdGrupyLokali].push_back(g->IdLokalu);
                }
            if (const auto grupa = lokaleGrup.find(czlonek->IdGrupyLokali); grupa != lokaleGrup.end())
                for (const int idLokalu : grupa->second)
                    dodaj(idLokalu, obszar->second);
        }
    }
    return maski;
}

// For every resident, the flat that places the fobs without a flat of their
// own: of the resident's flats with a mask, the one of the latest link.
std::unordered_map<int, int> LokaleWlascicieli(const std::map<int, std::uint8_t>& maskiLokali) {
    std::unordered_map<int, int> lokale;
    // Links are walked from the end and try_emplace keeps the first hit, so the link that comes
    // last in container order wins.
    for (int i = UzytkownicyLokale->Rozmiar() - 1; i >= 0; --i) {
        const auto* link = static_cast<const Object_Uzytkownik_Lokal*>(UzytkownicyLokale->Element(i));
        if (maskiLokali.contains(link->IdLokalu) && Lokale->Znajdz(link->IdLokalu))
            lokale.try_emplace(link->IdUzytkownika, link->IdLokalu);
    }
    return lokale;
}

} // namespace

int FobSlotAssignment(const Object_Zarvo_Centrala& centrala, std::vector<BRELOK>& sloty, DataCzas teraz) {
    const auto maskiObszarow = MaskiObszarow(centrala.Id());
    const auto maskiLokali = MaskiLokali(maskiObszarow);
    const auto lokaleWlascicieli = LokaleWlascicieli(maskiLokali);

    std::map<std::uint32_t, BRELOK> breloki;
    for (int i = 0; i < Identyfikatory->Rozmiar(); ++i) {
        const auto* identyfikator = static_cast<const Object_Identyfikator*>(Identyfikatory->Element(i));
        // The controller opens for whatever it holds without asking the desk,
        // so it must hold only what the desk would let through now.
        if (identyfikator->Rodzaj() != 2 || !identyfikator->Wazny(teraz))
            continue;
        int idLokalu = 0;
        // An identifier whose own flat exists always uses that flat. When that flat has no mask,
        // the fob is skipped; it does not fall back to the owner's flat.
        if (Lokale->Znajdz(identyfikator->IdLokalu)) {
            idLokalu = identyfikator->IdLokalu;
        } else if (identyfikator->IdUzytkownika != 0 && Uzytkownicy->Znajdz(identyfikator->IdUzytkownika)) {
            if (const auto lokal = lokaleWlascicieli.find(identyfikator->IdUzytkownika); lokal != lokaleWlascicieli.end())
                idLokalu = lokal->second;
        }
        const auto maska = maskiLokali.find(idLokalu);
        if (idLokalu == 0 || maska == maskiLokali.end())
            continue;
        const std::uint32_t kod =
            KonfiguracjaPamieciCentrali::IdWPamieci(centrala.Typ, KodBreloka(identyfikator->NumerSeryjny().str()));
        const auto* lokal = static_cast<const Object_Lokal*>(Lokale->Znajdz(idLokalu));
        breloki[kod] = {0, kod, static_cast<std::uint16_t>(lokal->LokalCentralaZarvo), maska->second,
                        PierwszyBajtId(kod)};
    }
    // This counts the distinct fobs wanted, including any that the placement below cannot fit.
    const int liczba = static_cast<int>(breloki.size());

    for (BRELOK& slot : sloty) {
        if (!slot.Uzywany())
            continue;
        const auto wpis = breloki.find(slot.Identyfikator);
        // A used slot whose code is not wanted is emptied and its Niezmieniony is cleared. The
        // same thing happens to the second slot holding a code, because the first match has
        // already erased that code from the map.
        if (wpis == breloki.end()) {
            slot = BRELOK::Pusty();
            slot.Niezmieniony = 0;
            continue;
        }
        // Without a value table the slot reads 0xFFFF and the value cannot
        // differ on the controller.
        if (slot.Maska != wpis->second.Maska || (slot.Wartosc != wpis->second.Wartosc && slot.Wartosc != 0xFFFF))
            slot = wpis->second;
        // Erasing marks the fob as placed, so the second pass will not put it into another slot.
        breloki.erase(wpis);
    }

    for (BRELOK& slot : sloty) {
        if (breloki.empty())
            break;
        // Remaining fobs go, in ascending code order, into slots whose mask is above 126. When
        // those slots run out, the leftovers are not placed.
        if (slot.Maska > 126) {
            slot = breloki.begin()->second;
            breloki.erase(breloki.begin());
        }
    }
    return liczba;
}

BRELOK SlotZObrazu(const MapaPamieciCentraliInterface& mapa, int i) {
    BRELOK slot;
    slot.Identyfikator = mapa.IdSlotu(i);
    slot.Wartosc = mapa.WartoscSlotu(i);
    slot.Maska = mapa.MaskaSlotu(i);
    // BajtId is derived from the identifier rather than read from the image.
    slot.BajtId = PierwszyBajtId(slot.Identyfikator);
    return slot;
}

void ZapiszSloty(db::Connection& polaczenie, int numerSeryjny, const MapaPamieciCentraliInterface& mapa) {
    // The rows go as two arrays in one statement: one round trip per slot
    // would hold the caller (the main thread) for seconds on a large
    // controller.
    std::string adresy = "{";
    std::string dane = "{";
    for (int i = 0; i < mapa.Pojemnosc(); ++i) {
        const BRELOK slot = SlotZObrazu(mapa, i);
        if (!slot.Uzywany())
            continue;
        // Builds PostgreSQL array literals. For example, used slots 0 and 5 give adresy "{0,5}"
        // and dane "{d0,d5}" in the same order, so unnest pairs each address with its data.
        if (adresy.size() > 1) {
            adresy += ',';
            dane += ',';
        }
        adresy += std::to_string(i);
        dane += std::to_string(DaneSlotu(slot));
    }
    adresy += '}';
    dane += '}';

    // The delete and the insert commit together only after both have executed, so the stored rows
    // are replaced as one unit.
    db::Transaction transakcja(polaczenie);
    db::Command polecenie(polaczenie);
    polecenie.setText("DELETE FROM centrala_zarvo_gsm_pamiec WHERE CentralaZarvoNumerSeryjny=:CentralaZarvoNumerSeryjny");
    polecenie.param("CentralaZarvoNumerSeryjny") = numerSeryjny;
    polecenie.execute();
    // "{}" has size 2: with no used slots, the controller's rows are only deleted.
    if (adresy.size() > 2) {
        polecenie.setText("INSERT INTO centrala_zarvo_gsm_pamiec (CentralaZarvoNumerSeryjny, adres, dane) "
                          "SELECT :CentralaZarvoNumerSeryjny, a, d FROM unnest(:adresy::integer[], :dane::bigint[]) AS s(a, d)");
        polecenie.param("CentralaZarvoNumerSeryjny") = numerSeryjny;
        polecenie.param("adresy") = std::move(adresy);
        polecenie.param("dane") = std::move(dane);
        polecenie.execute();
    }
    transakcja.commit();
}

void WczytajSlotyDoObrazu(db::Connection& polaczenie, int numerSeryjny, MapaPamieciCentraliInterface& mapa) {
    // A zero-capacity image returns at once, without querying the table.
    if (mapa.Pojemnosc() == 0)
        return;
    // Slots without a row keep their current contents, since the image is not cleared first.
    // Out-of-range addresses are skipped.
    for (const WierszSlotu& w : CzytajWierszeSlotow(polaczenie, numerSeryjny)) {
        if (w.Adres < 0 || w.Adres >= mapa.Pojemnosc())
            continue;
        const BRELOK slot = SlotZDanych(w.Dane);
        mapa.UstawIdSlotu(w.Adres, slot.Identyfikator);
        mapa.UstawWartoscSlotu(w.Adres, slot.Wartosc);
        mapa.UstawMaskaSlotu(w.Adres, slot.Maska);
    }
}

std::vector<std::string> StatystykaBrelokow(const MapaPamieciCentraliInterface& mapa) {
    unsigned breloki = 0;
    unsigned klawiatury[7] = {};
    for (int i = 0; i < mapa.Pojemnosc(); ++i) {
        const std::uint8_t maska = mapa.MaskaSlotu(i);
        // A slot counts as a fob when its mask is below BRELOK::BezKlawiatury.
        if (maska < BRELOK::BezKlawiatury)
            ++breloki;
        for (int n = 0; n < 7; ++n)
            if ((maska & (1u << n)) == 0)
                ++klawiatury[n];
    }
    std::vector<std::string> linie{"Całkowita liczba breloków centrali: " + std::to_string(breloki)};
    for (int n = 0; n < 7; ++n)
        if (klawiatury[n] > 0)
            linie.push_back("Klawiatura nr " + std::to_string(n + 1) + ": " + std::to_string(klawiatury[n]) +
                            " breloków");
    return linie;
}

std::string TekstBledu(const std::string& naglowek, const db::DbError& blad) {
    std::string tekst = naglowek;
    // Each error item's message is appended on its own CRLF-separated line after the header.
    for (const db::DbErrorItem& e : blad.errors())
        tekst += "\r\n" + e.message;
    return tekst;
}
