/*
 * Holds the texts of the six controller-configuration grids, edits them key by key, and moves
 * values between them and a controller memory map. Each SiatkaTekstow is a row-major table of
 * strings, with leading fixed columns and rows for labels, headers and row numbers. Two tables of
 * Parametr describe the header and keypad rows; each entry has a label, a range, a default and a
 * getter and setter on the map. The Pokaz functions render the map into cells and the Pobierz
 * functions parse cells back, with a blank becoming 65535. Rodzaj decides per cell whether it is
 * fixed, a flag or digits, and NacisnijKlawisz, Kopiuj, Wytnij and Wklej edit cells by that kind.
 */
#include "devices/SiatkiKonfiguracji.h"

#include <charconv>
#include <cstdint>
#include <cstdio>

#include "devices/PamiecCentrali.h"

using Mapa = MapaPamieciCentraliInterface;

// One string per cell, indexed wiersz * kolumny + kolumna: in a 6-column grid, cell (2, 3) is
// element 20.
SiatkaTekstow::SiatkaTekstow(int kolumny, int wiersze, int staleKolumny, int staleWiersze)
    : kolumny_(kolumny), wiersze_(wiersze), staleKolumny_(staleKolumny), staleWiersze_(staleWiersze),
      teksty_(static_cast<std::size_t>(kolumny * wiersze)) {}

const std::string& SiatkaTekstow::Tekst(int kolumna, int wiersz) const {
    // Cells that Jest rejects read as this shared empty string, so callers may hold the reference.
    static const std::string pusty;
    return Jest(kolumna, wiersz) ? teksty_[static_cast<std::size_t>(wiersz * kolumny_ + kolumna)] : pusty;
}

void SiatkaTekstow::UstawTekst(int kolumna, int wiersz, std::string tekst) {
    if (Jest(kolumna, wiersz))
        teksty_[static_cast<std::size_t>(wiersz * kolumny_ + kolumna)] = std::move(tekst);
}

// Starts past the fixed columns and rows, so labels, headers and row numbers survive.
void SiatkaTekstow::WyczyscTresc() {
    for (int w = staleWiersze_; w < wiersze_; ++w)
        for (int k = staleKolumny_; k < kolumny_; ++k)
            UstawTekst(k, w, {});
}

namespace {

constexpr const char* Tak = "TAK";

// A parameter of the controller header, or of a keypad (k = its number).
struct Parametr {
    const char* etykieta;
    int min;
    int max;
    int domyslna;
    // k is the keypad number and is ignored for header parameters. Show and parse go through these
    // two pointers.
    int (*czytaj)(const Mapa&, int k);
    void (*ustaw)(Mapa&, int k, int v);
};

// A Parametr with this min is shown and read as a flag ("TAK" or empty), and its max and default
// are not used.
constexpr int Flaga = -1; // min of a flag row
constexpr int Wolna = 65535;

// Flags default to 0. The setter treats any non-zero value as set.
#define FLAGA(etykieta, nazwa) \
    {etykieta, Flaga, 1, 0, [](const Mapa& m, int) { return int{m.nazwa()}; }, \
     [](Mapa& m, int, int v) { m.Ustaw##nazwa(v != 0); }}
#define BAJT(etykieta, nazwa, min, max, domyslna) \
    {etykieta, min, max, domyslna, [](const Mapa& m, int) { return int{m.nazwa()}; }, \
     [](Mapa& m, int, int v) { m.Ustaw##nazwa(static_cast<std::uint8_t>(v)); }}
// Number words take 0..9999. An invalid or blank cell gives Wolna (65535), which shows as an empty
// cell.
#define SLOWO(etykieta, nazwa) \
    {etykieta, 0, 9999, Wolna, [](const Mapa& m, int) { return int{m.nazwa()}; }, \
     [](Mapa& m, int, int v) { m.Ustaw##nazwa(static_cast<std::uint16_t>(v)); }}
#define KLAWIATURA(etykieta, nazwa, min, max, domyslna) \
    {etykieta, min, max, domyslna, [](const Mapa& m, int k) { return int{m.nazwa(k)}; }, \
     [](Mapa& m, int k, int v) { m.Ustaw##nazwa(k, static_cast<std::uint8_t>(v)); }}

// The array index is the grid row. The ten flags come first, which Rodzaj relies on when it treats
// rows below 10 of the Centrala grid as flags.
const Parametr ParametryCentrali[20] = {
    FLAGA("F58: Generowanie przypominania", GenerowaniePrzypominania),
    FLAGA("F71: Wywołanie dozorcy", WywolanieDozorcy),
    FLAGA("F79: Odpowiedzi w sieci", OdpowiedziWSieci),
    FLAGA("F80: Rozmowy w sieci", RozmowyWSieci),
    FLAGA("F80: Wywołanie podwójne", WywolaniePodwojne),
    FLAGA("F81: Kody w sieci", KodyWSieci),
    FLAGA("F81: Identyfikatory w sieci", IdentyfikatoryWSieci),
    FLAGA("F82: Rejestracja zdarzeń", RejestracjaZdarzen),
    FLAGA("F84: Dzwonienie GSM", DzwonienieGsm),
    FLAGA("F87: Ogranieczenie w sieci", OgraniczenieWSieci),
    BAJT("F64: Głośność unifon - unifon", GlosnoscUnifonUnifon, 0, 7, 3),
    BAJT("F66: Głośność kaseta - kaseta", GlosnoscKasetaKaseta, 0, 7, 3),
    SLOWO("F72: Numer klatki dozorcy", KlatkaDozorcy),
    SLOWO("F73: Numer mieszkania dozorcy", MieszkanieDozorcy),
    BAJT("F74: Czas wywołania dozorcy", CzasWywolaniaDozorcy, 1, 60, 10),
    BAJT("F75: Czas oczekiwania dozorcy", CzasOczekiwaniaDozorcy, 1, 20, 5),
    BAJT("F76: Czas rozmowy dozorcy", CzasRozmowyDozorcy, 5, 180, 30),
    SLOWO("F78: Numer centralki w sieci", NumerCentralki),
    SLOWO("F81: Adres centrali PC", AdresPC),
    SLOWO("F86: Zapasowy kod operatora", ZapasowyKodOperatora),
};

// Row order matches the Klawiatura grid rows. Each setter receives the keypad number that
// PokazKlawiature or PobierzKlawiature is given.
const Parametr ParametryKlawiatury[11] = {
    KLAWIATURA("F49: Czas otwarcia rygla klawiatury", CzasOtwarciaRygla, 1, 15, 3),
    KLAWIATURA("F52: Typ wywołania klawiatury", TypWywolaniaKlawiatury, 1, 7, 2),
    KLAWIATURA("F53: Czas wywolania klawiatury", CzasWywolaniaKlawiatury, 1, 60, 10),
    KLAWIATURA("F54: Czas oczekiwania klawiatury", CzasOczekiwaniaKlawiatury, 1, 20, 5),
    KLAWIATURA("F55: Czas rozmowy klawiatury", CzasRozmowyKlawiatury, 5, 180, 30),
    KLAWIATURA("F61: Typ klawiatury", TypKlawiatury, 1, 3, 2),
    KLAWIATURA("F65: Głośność kaseta - unifon", GlosnoscKasetaUnifon, 0, 7, 3),
    KLAWIATURA("F65: Głośność unifon - kaseta", GlosnoscUnifonKaseta, 0, 7, 3),
    KLAWIATURA("F67: Głośność sampli klawiatury", GlosnoscSampli, 0, 7, 3),
    KLAWIATURA("F69: Typ komunikatu klawiatury", TypKomunikatu, 0, 1, 1),
    KLAWIATURA("F85: Czas autoentera klawiatury", CzasAutoentera, 1, 5, 2),
};

#undef FLAGA
#undef BAJT
#undef SLOWO
#undef KLAWIATURA

// Padded to that many characters (not bytes: the labels are UTF-8).
std::string Dopelnij(std::string tekst, std::size_t znaki) {
    // Only UTF-8 continuation bytes (10xxxxxx) are skipped, so "Głośność" counts as 8 characters,
    // not 10 bytes.
    std::size_t ile = 0;
    for (const char c : tekst)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++ile;
    if (ile < znaki)
        tekst.append(znaki - ile, ' ');
    return tekst;
}

// The whole text as a decimal number; nothing else counts as one.
bool Liczba(const std::string& tekst, int& wartosc) {
    const char* koniec = tekst.data() + tekst.size();
    // from_chars accepts a leading minus but no spaces or plus sign, so "-5" parses and " 5",
    // "12a" and "" do not.
    const auto [p, blad] = std::from_chars(tekst.data(), koniec, wartosc);
    return !tekst.empty() && blad == std::errc{} && p == koniec;
}

int LiczbaLubZero(const std::string& tekst) {
    int v = 0;
    return Liczba(tekst, v) ? v : 0;
}

// Values of 10000 or more (65535: unset) show as an empty cell.
std::string TekstWartosci(int v, bool klucz) {
    // Below that, a key cell is zero-padded to four digits, e.g. 7 becomes "0007", and other cells
    // print plainly.
    if (v >= 10000)
        return {};
    char tekst[16];
    std::snprintf(tekst, sizeof tekst, klucz ? "%04d" : "%d", v);
    return tekst;
}

std::string TekstFlagi(bool v) { return v ? Tak : ""; }

// Anything unparsable or out of range falls back to the default: "200" for F76 (5..180) gives 30.
int WartoscWZakresie(const std::string& tekst, int min, int max, int domyslna) {
    int v = 0;
    return Liczba(tekst, v) && v >= min && v <= max ? v : domyslna;
}

std::uint16_t WolnaWartosc(const std::string& tekst) {
    return static_cast<std::uint16_t>(WartoscWZakresie(tekst, 0, 9999, Wolna));
}

void PokazParametr(const Parametr& p, const Mapa& mapa, int k, SiatkaTekstow& siatka, int wiersz) {
    const int v = p.czytaj(mapa, k);
    // The value always goes to column 1. Column 0 holds the label.
    siatka.UstawTekst(1, wiersz, p.min == Flaga ? TekstFlagi(v != 0) : TekstWartosci(v, false));
}

void PobierzParametr(const Parametr& p, Mapa& mapa, int k, const SiatkaTekstow& siatka, int wiersz) {
    const std::string& tekst = siatka.Tekst(1, wiersz);
    // A flag is set exactly when its cell is non-empty, whatever the text.
    p.ustaw(mapa, k, p.min == Flaga ? !tekst.empty() : WartoscWZakresie(tekst, p.min, p.max, p.domyslna));
}

void Numeruj(SiatkaTekstow& siatka) {
    // Row 0 is the header, so numbering starts at 1 in row 1.
    for (int w = 1; w < siatka.Wiersze(); ++w)
        siatka.UstawTekst(0, w, std::to_string(w));
}

// The last character, not the last byte: cells hold UTF-8.
void UsunOstatniZnak(std::string& tekst) {
    // Drops the trailing continuation bytes and then their lead byte, so "ś" (2 bytes) goes in one
    // step.
    while (!tekst.empty() && (static_cast<unsigned char>(tekst.back()) & 0xC0) == 0x80)
        tekst.pop_back();
    if (!tekst.empty())
        tekst.pop_back();
}

} // namespace

std::string EtykietaCentrali(int wiersz) {
    // Rows outside the table get an empty label. Header labels pad to 30 characters and keypad
    // labels to 35.
    return wiersz >= 0 && wiersz < 20 ? Dopelnij(ParametryCentrali[wiersz].etykieta, 30) : std::string();
}

std::string EtykietaKlawiatury(int wiersz) {
    return wiersz >= 0 && wiersz < 11 ? Dopelnij(ParametryKlawiatury[wiersz].etykieta, 35) : std::string();
}

// The six grids are built with their sizes, then filled with labels, headers and row numbers.
// Every grid except the first two gets a header row 0 and numbers in column 0.
SiatkiKonfiguracji::SiatkiKonfiguracji()
    : siatki{SiatkaTekstow(2, 20, 1, 0), SiatkaTekstow(6, 301, 1, 1), SiatkaTekstow(2, 25, 1, 1),
             SiatkaTekstow(2, 11, 1, 1), SiatkaTekstow(2, 11, 1, 0), SiatkaTekstow(3, 25, 1, 1)} {
    SiatkaTekstow& centrala = (*this)[RodzajSiatki::Centrala];
    for (int w = 0; w < centrala.Wiersze(); ++w)
        centrala.UstawTekst(0, w, EtykietaCentrali(w));
    SiatkaTekstow& klawiatura = (*this)[RodzajSiatki::Klawiatura];
    for (int w = 0; w < klawiatura.Wiersze(); ++w)
        klawiatura.UstawTekst(0, w, EtykietaKlawiatury(w));

    const char* piny[] = {"Lp ", "Lokal  ", "Klucz  ", "Pin?", "Kod?", "Pow?"};
    SiatkaTekstow& pinyLokale = (*this)[RodzajSiatki::PinyLokale];
    for (int k = 0; k < 6; ++k)
        pinyLokale.UstawTekst(k, 0, piny[k]);
    for (const RodzajSiatki r : {RodzajSiatki::Dozwolone, RodzajSiatki::Kamery, RodzajSiatki::Guziki}) {
        (*this)[r].UstawTekst(0, 0, "Lp");
        (*this)[r].UstawTekst(1, 0, r == RodzajSiatki::Guziki ? "Klatka " : "Adres  ");
    }
    (*this)[RodzajSiatki::Guziki].UstawTekst(2, 0, "Lokal  ");
    for (const RodzajSiatki r : {RodzajSiatki::PinyLokale, RodzajSiatki::Dozwolone, RodzajSiatki::Kamery,
                                 RodzajSiatki::Guziki})
        Numeruj((*this)[r]);
}

// Column 0 is fixed in every grid. The rest depends on the grid and the row.
RodzajKomorki Rodzaj(RodzajSiatki siatka, int kolumna, int wiersz) {
    if (kolumna < 1)
        return RodzajKomorki::Stala;
    switch (siatka) {
    case RodzajSiatki::Centrala:
        return wiersz < 10 ? RodzajKomorki::Flaga : RodzajKomorki::CyfryTekstu;
    case RodzajSiatki::Klawiatura:
        return RodzajKomorki::CyfryTekstu;
    case RodzajSiatki::PinyLokale:
        if (wiersz < 1)
            return RodzajKomorki::Stala;
        // Columns 3–5 (Pin?, Kod?, Pow?) are flags, and the flat number and key take digits.
        return kolumna >= 3 ? RodzajKomorki::Flaga : RodzajKomorki::CyfryWartosci;
    default:
        return wiersz < 1 ? RodzajKomorki::Stala : RodzajKomorki::CyfryWartosci;
    }
}

// Only this column shows zero-padded four-digit values.
bool KomorkaKlucza(RodzajSiatki siatka, int kolumna) { return siatka == RodzajSiatki::PinyLokale && kolumna == 2; }

void PrzelaczFlage(std::string& tekst) { tekst = tekst.empty() ? Tak : ""; }

void NacisnijKlawisz(RodzajSiatki siatka, int kolumna, int wiersz, const Klawisz& klawisz, std::string& tekst,
                     bool& nowyWpis) {
    const RodzajKomorki rodzaj = Rodzaj(siatka, kolumna, wiersz);
    if (rodzaj == RodzajKomorki::Stala)
        return;
    // Enter edits nothing. It marks that the next digit starts a fresh value.
    if (klawisz.kod == Klawisz::Enter) {
        nowyWpis = true;
        return;
    }
    if (klawisz.kod == Klawisz::Delete) {
        tekst.clear();
        return;
    }
    if (rodzaj == RodzajKomorki::Flaga) {
        // The keypad's 0 and 1 switch only the controller's flags.
        const bool cyfraFlagi = klawisz.kod == Klawisz::Cyfra && (klawisz.cyfra == 0 || klawisz.cyfra == 1) &&
                                !(klawisz.numeryczny && siatka == RodzajSiatki::PinyLokale);
        if (klawisz.kod == Klawisz::Spacja)
            PrzelaczFlage(tekst);
        else if (cyfraFlagi)
            tekst = klawisz.cyfra == 1 ? Tak : "";
        return;
    }
    const bool klucz = KomorkaKlucza(siatka, kolumna);
    if (klawisz.kod == Klawisz::Cyfra && klawisz.cyfra >= 0 && klawisz.cyfra <= 9) {
        const char cyfra = static_cast<char>('0' + klawisz.cyfra);
        if (rodzaj == RodzajKomorki::CyfryTekstu) {
            // A new entry or a lone "0" is replaced by the digit. Otherwise digits are appended up
            // to four characters.
            if (nowyWpis || tekst == "0")
                tekst = std::string(1, cyfra);
            else if (tekst.size() < 4)
                tekst += cyfra;
        } else if (nowyWpis) {
            tekst = TekstWartosci(klawisz.cyfra, klucz);
        } else {
            // Value cells are rebuilt as a number: "123" then 4 gives 1234, and a fifth digit
            // (12345) is ignored. In a key cell "0012" then 3 gives "0123".
            const long long v = static_cast<long long>(LiczbaLubZero(tekst)) * 10 + klawisz.cyfra;
            if (v <= 9999)
                tekst = TekstWartosci(static_cast<int>(v), klucz);
        }
        nowyWpis = false;
        return;
    }
    // Backspace does nothing right after Enter.
    if (klawisz.kod == Klawisz::Backspace && !nowyWpis) {
        if (rodzaj == RodzajKomorki::CyfryTekstu) {
            UsunOstatniZnak(tekst);
        } else {
            // Drops the last digit arithmetically: 1234 becomes 123, and a value of 0 becomes an
            // empty cell.
            const int v = LiczbaLubZero(tekst) / 10;
            tekst = v == 0 ? std::string() : TekstWartosci(v, klucz);
        }
    }
}

Zaznaczenie CalaSiatka(const SiatkaTekstow& siatka) {
    // Right and Bottom are inclusive, which is what Kopiuj, Wytnij and Wklej expect.
    return {siatka.StaleKolumny(), siatka.StaleWiersze(), siatka.Kolumny() - 1, siatka.Wiersze() - 1};
}

std::string Kopiuj(const SiatkaTekstow& siatka, const Zaznaczenie& z) {
    std::string tekst;
    for (int w = z.Top; w <= z.Bottom; ++w) {
        // Cells are joined by tabs, and every row, the last too, ends with '\n'.
        for (int k = z.Left; k < z.Right; ++k)
            tekst += siatka.Tekst(k, w) + '\t';
        tekst += siatka.Tekst(z.Right, w) + '\n';
    }
    return tekst;
}

std::string Wytnij(SiatkaTekstow& siatka, const Zaznaczenie& z) {
    std::string tekst = Kopiuj(siatka, z);
    // Fixed cells inside the block keep their text, but they are still part of the copied text.
    for (int w = z.Top; w <= z.Bottom; ++w)
        for (int k = z.Left; k <= z.Right; ++k)
            if (!siatka.Stala(k, w))
                siatka.UstawTekst(k, w, {});
    return tekst;
}

void Wklej(SiatkaTekstow& siatka, Zaznaczenie z, std::string_view tekst) {
    // A single selected cell stands for a paste anchor: the block extends to the grid's last row
    // and column.
    if (z.Left == z.Right && z.Top == z.Bottom) {
        z.Right = siatka.Kolumny() - 1;
        z.Bottom = siatka.Wiersze() - 1;
    }
    // Nothing outside the grid or in its fixed cells, whatever the block.
    z.Left = std::max(z.Left, siatka.StaleKolumny());
    z.Top = std::max(z.Top, siatka.StaleWiersze());
    z.Right = std::min(z.Right, siatka.Kolumny() - 1);
    z.Bottom = std::min(z.Bottom, siatka.Wiersze() - 1);
    std::size_t poczatekLinii = 0;
    // Rows and fields beyond the pasted text are left untouched, and surplus text beyond the
    // clamped block is dropped.
    for (int w = z.Top; w <= z.Bottom && poczatekLinii <= tekst.size(); ++w) {
        std::size_t koniecLinii = tekst.find('\n', poczatekLinii);
        if (koniecLinii == std::string_view::npos)
            koniecLinii = tekst.size();
        const std::string_view linia = tekst.substr(poczatekLinii, koniecLinii - poczatekLinii);
        std::size_t poczatekPola = 0;
        for (int k = z.Left; k <= z.Right && poczatekPola <= linia.size(); ++k) {
            std::size_t koniecPola = linia.find('\t', poczatekPola);
            if (koniecPola == std::string_view::npos)
                koniecPola = linia.size();
            std::string pole(linia.substr(poczatekPola, koniecPola - poczatekPola));
            // The field can hold no tab or newline by now, so this removes a '\r' left by CRLF
            // line ends.
            if (const std::size_t znak = pole.find_last_of("\t\r\n"); znak != std::string::npos)
                pole.erase(znak, 1);
            siatka.UstawTekst(k, w, std::move(pole));
            poczatekPola = koniecPola + 1;
        }
        poczatekLinii = koniecLinii + 1;
    }
}

void PokazCentrale(const Mapa& mapa, SiatkiKonfiguracji& siatki) {
    SiatkaTekstow& centrala = siatki[RodzajSiatki::Centrala];
    for (int w = 0; w < 20; ++w)
        PokazParametr(ParametryCentrali[w], mapa, 0, centrala, w);
    SiatkaTekstow& piny = siatki[RodzajSiatki::PinyLokale];
    // Flats are 1-based in the map and take rows 1..liczbaLokali. Allowed addresses and cameras
    // are 0-based and shown one row down.
    for (int e = 1; e <= pamiec::liczbaLokali; ++e) {
        piny.UstawTekst(1, e, TekstWartosci(mapa.NumerLokalu(e), false));
        piny.UstawTekst(2, e, TekstWartosci(mapa.KodLokalu(e), true));
        piny.UstawTekst(3, e, TekstFlagi(mapa.FlagaPin(e)));
        piny.UstawTekst(4, e, TekstFlagi(mapa.FlagaKod(e)));
        piny.UstawTekst(5, e, TekstFlagi(mapa.FlagaPowiadamiania(e)));
    }
    for (int i = 0; i < pamiec::liczbaGuzikow; ++i)
        siatki[RodzajSiatki::Dozwolone].UstawTekst(1, i + 1, TekstWartosci(mapa.DozwolonyAdres(i), false));
    for (int i = 0; i < pamiec::liczbaKamer; ++i)
        siatki[RodzajSiatki::Kamery].UstawTekst(1, i + 1, TekstWartosci(mapa.Kamera(i), false));
}

void PobierzCentrale(Mapa& mapa, const SiatkiKonfiguracji& siatki) {
    const SiatkaTekstow& centrala = siatki[RodzajSiatki::Centrala];
    for (int w = 0; w < 20; ++w)
        PobierzParametr(ParametryCentrali[w], mapa, 0, centrala, w);
    const SiatkaTekstow& piny = siatki[RodzajSiatki::PinyLokale];
    for (int e = 1; e <= pamiec::liczbaLokali; ++e) {
        // Blank or invalid numbers and keys are stored as 65535, the value that TekstWartosci
        // shows as empty.
        mapa.UstawNumerLokalu(e, WolnaWartosc(piny.Tekst(1, e)));
        mapa.UstawKodLokalu(e, WolnaWartosc(piny.Tekst(2, e)));
        mapa.UstawFlagaPin(e, !piny.Tekst(3, e).empty());
        mapa.UstawFlagaKod(e, !piny.Tekst(4, e).empty());
        mapa.UstawFlagaPowiadamiania(e, !piny.Tekst(5, e).empty());
    }
    for (int i = 0; i < pamiec::liczbaGuzikow; ++i)
        mapa.UstawDozwolonyAdres(i, WolnaWartosc(siatki[RodzajSiatki::Dozwolone].Tekst(1, i + 1)));
    for (int i = 0; i < pamiec::liczbaKamer; ++i)
        mapa.UstawKamera(i, WolnaWartosc(siatki[RodzajSiatki::Kamery].Tekst(1, i + 1)));
}

void PokazKlawiature(const Mapa& mapa, int numer, SiatkiKonfiguracji& siatki) {
    SiatkaTekstow& klawiatura = siatki[RodzajSiatki::Klawiatura];
    for (int w = 0; w < 11; ++w)
        PokazParametr(ParametryKlawiatury[w], mapa, numer, klawiatura, w);
    SiatkaTekstow& guziki = siatki[RodzajSiatki::Guziki];
    // Button b of the given keypad is shown in row b + 1, with its stair-well number in column 1
    // and its flat in column 2.
    for (int b = 0; b < pamiec::liczbaGuzikow; ++b) {
        guziki.UstawTekst(1, b + 1, TekstWartosci(mapa.KlatkaGuzika(numer, b), false));
        guziki.UstawTekst(2, b + 1, TekstWartosci(mapa.LokalGuzika(numer, b), false));
    }
}

void PobierzKlawiature(Mapa& mapa, int numer, const SiatkiKonfiguracji& siatki) {
    const SiatkaTekstow& klawiatura = siatki[RodzajSiatki::Klawiatura];
    for (int w = 0; w < 11; ++w)
        PobierzParametr(ParametryKlawiatury[w], mapa, numer, klawiatura, w);
    const SiatkaTekstow& guziki = siatki[RodzajSiatki::Guziki];
    for (int b = 0; b < pamiec::liczbaGuzikow; ++b) {
        // The reverse of PokazKlawiature, so both must use the same row and column layout.
        mapa.UstawKlatkaGuzika(numer, b, WolnaWartosc(guziki.Tekst(1, b + 1)));
        mapa.UstawLokalGuzika(numer, b, WolnaWartosc(guziki.Tekst(2, b + 1)));
    }
}
