#pragma once
#include <array>
#include <string>
#include <string_view>
#include <vector>

class MapaPamieciCentraliInterface;

// The text grids of the controller configuration editor, without a window:
// what each cell shows of the memory image, how typed keys change a cell, the
// clipboard's tab-separated text, and how the texts go back into the image.
// The cells hold text only; invalid texts become defaults on the way back.

// A grid of texts addressed (column, row) from the top left, fixed cells
// included: the first StaleKolumny columns and StaleWiersze rows hold labels.
class SiatkaTekstow {
public:
    SiatkaTekstow(int kolumny, int wiersze, int staleKolumny, int staleWiersze);

    int Kolumny() const { return kolumny_; }
    int Wiersze() const { return wiersze_; }
    int StaleKolumny() const { return staleKolumny_; }
    int StaleWiersze() const { return staleWiersze_; }
    bool Jest(int kolumna, int wiersz) const {
        return kolumna >= 0 && kolumna < kolumny_ && wiersz >= 0 && wiersz < wiersze_;
    }
    bool Stala(int kolumna, int wiersz) const { return kolumna < staleKolumny_ || wiersz < staleWiersze_; }

    // Empty outside the grid; writes outside it are dropped.
    const std::string& Tekst(int kolumna, int wiersz) const;
    void UstawTekst(int kolumna, int wiersz, std::string tekst);
    // Empties every cell that is not fixed.
    void WyczyscTresc();

private:
    int kolumny_;
    int wiersze_;
    int staleKolumny_;
    int staleWiersze_;
    std::vector<std::string> teksty_;
};

enum class RodzajSiatki { Centrala, PinyLokale, Dozwolone, Kamery, Klawiatura, Guziki };
inline constexpr int LiczbaSiatek = 6;

// The six grids with their fixed texts.
struct SiatkiKonfiguracji {
    SiatkiKonfiguracji();
    SiatkaTekstow& operator[](RodzajSiatki rodzaj) { return siatki[static_cast<int>(rodzaj)]; }
    const SiatkaTekstow& operator[](RodzajSiatki rodzaj) const { return siatki[static_cast<int>(rodzaj)]; }

    std::array<SiatkaTekstow, LiczbaSiatek> siatki;
};

// The parameter labels (column 0), padded with spaces to 30 and 35 characters.
std::string EtykietaCentrali(int wiersz);
std::string EtykietaKlawiatury(int wiersz);

enum class RodzajKomorki { Stala, Flaga, CyfryTekstu, CyfryWartosci };
RodzajKomorki Rodzaj(RodzajSiatki siatka, int kolumna, int wiersz);
// The "Klucz  " column: numbers written with four digits.
bool KomorkaKlucza(RodzajSiatki siatka, int kolumna);

// A key as the cell rules see it; a numeric-keypad digit is marked so.
struct Klawisz {
    enum Kod { Cyfra, Spacja, Backspace, Delete, Enter, Inny };
    Kod kod = Inny;
    int cyfra = 0;
    bool numeryczny = false;
};

// The key applied to the cell's text. NowyWpis is true when the next digit
// replaces the text: set by Enter, cleared by every digit of a number cell.
void NacisnijKlawisz(RodzajSiatki siatka, int kolumna, int wiersz, const Klawisz& klawisz, std::string& tekst,
                     bool& nowyWpis);
// Space or a click on a flag cell: empty becomes "TAK", any text empty.
void PrzelaczFlage(std::string& tekst);

// A block of cells, both ends included.
struct Zaznaczenie {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
};
// Every cell that is not fixed.
Zaznaczenie CalaSiatka(const SiatkaTekstow& siatka);
// Rows end in LF, cells of a row are separated by TAB.
std::string Kopiuj(const SiatkaTekstow& siatka, const Zaznaczenie& zaznaczenie);
// Kopiuj, then the block emptied.
std::string Wytnij(SiatkaTekstow& siatka, const Zaznaczenie& zaznaczenie);
// Lines at LF into the rows from Top, fields at TAB into the columns from
// Left, as far as the block goes; a single cell's block reaches the grid's
// last column and row. Each field loses its last TAB, CR or LF, if any
// (the CR of a CR LF line end), and is written unchecked.
void Wklej(SiatkaTekstow& siatka, Zaznaczenie zaznaczenie, std::string_view tekst);

// Image to grids, and grids back to the image (in row order; invalid texts
// become the parameter's default, 65535 for a free value). The keypad pair
// works on keypad numer (1..7).
void PokazCentrale(const MapaPamieciCentraliInterface& mapa, SiatkiKonfiguracji& siatki);
void PobierzCentrale(MapaPamieciCentraliInterface& mapa, const SiatkiKonfiguracji& siatki);
void PokazKlawiature(const MapaPamieciCentraliInterface& mapa, int numer, SiatkiKonfiguracji& siatki);
void PobierzKlawiature(MapaPamieciCentraliInterface& mapa, int numer, const SiatkiKonfiguracji& siatki);
