/*
 * Checks the configuration grids: how each kind of cell takes keystrokes, how copy, cut and paste
 * move tab- and line-separated text over a selection, and how a controller memory map survives a
 * show, edit, take-back and show again. In the keystroke cases, each key changes the cell text and
 * the new-entry flag in place, so a later key sees what the earlier one left. In the round trip, a
 * text the map cannot hold comes back as the cell's default or as an unset value. The last test
 * checks the label and header texts of a freshly built grid set.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "devices/KonfiguracjaPamieciCentrali.h"
#include "devices/PamiecCentrali.h"
#include "devices/SiatkiKonfiguracji.h"

namespace {

using R = RodzajSiatki;

// The third argument marks a digit from the numeric keypad; the flag cases show some grids treat
// it unlike the main-row digit of the same value.
Klawisz Cyfra(int d, bool numeryczny = false) { return {Klawisz::Cyfra, d, numeryczny}; }
const Klawisz Spacja{Klawisz::Spacja};
const Klawisz Backspace{Klawisz::Backspace};
const Klawisz Delete{Klawisz::Delete};
const Klawisz Enter{Klawisz::Enter};

// Each case names a grid cell by column and row, its starting text and new-entry flag, the keys
// pressed in order, and the text and flag expected after the last key.
TEST(SiatkiKonfiguracji, KeysPerKindOfCell) {
    struct Case {
        std::string_view name;
        R siatka;
        int kolumna, wiersz;
        std::string tekst;
        bool nowyWpis;
        std::vector<Klawisz> klawisze;
        std::string wynik;
        bool nowyWpisPo;
    };
    const Case cases[] = {
        // Text-digit cells: the controller's number rows and the keypad grid.
        {"a selected 12 typed over by 3, then 4", R::Centrala, 1, 14, "12", true, {Cyfra(3), Cyfra(4)}, "34", false},
        {"a 0 not newly selected is replaced", R::Klawiatura, 1, 2, "0", false, {Cyfra(7)}, "7", false},
        {"four digits take no fifth", R::Centrala, 1, 19, "1234", false, {Cyfra(5)}, "1234", false},
        {"a keypad digit is a digit", R::Klawiatura, 1, 0, "", true, {Cyfra(8, true)}, "8", false},
        {"Backspace right after selecting does nothing", R::Centrala, 1, 12, "12", true, {Backspace}, "12", true},
        {"Backspace after a digit removes the last character", R::Centrala, 1, 12, "1", false,
         {Cyfra(2), Backspace}, "1", false},
        {"Backspace removes a whole character", R::Centrala, 1, 12, "zł", false, {Backspace}, "z", false},
        {"Delete empties, Enter starts a new entry", R::Klawiatura, 1, 4, "30", false, {Delete, Enter}, "", true},
        // Value-digit cells.
        {"Klucz: 5 then 3, zero-padded", R::PinyLokale, 2, 7, "1234", true, {Cyfra(5), Cyfra(3)}, "0053", false},
        {"Klucz: Backspace twice", R::PinyLokale, 2, 7, "0053", false, {Backspace}, "0005", false},
        {"Klucz: the second Backspace empties", R::PinyLokale, 2, 7, "0005", false, {Backspace}, "", false},
        {"9999 takes no further digit", R::Dozwolone, 1, 3, "9999", false, {Cyfra(1)}, "9999", false},
        {"pasted letters count as 0", R::Guziki, 2, 5, "abc", false, {Cyfra(4)}, "4", false},
        {"a flat number grows to four digits", R::PinyLokale, 1, 300, "12", false, {Cyfra(0), Cyfra(5)}, "1205", false},
        {"Delete empties a value cell", R::Kamery, 1, 10, "17", true, {Delete}, "", true},
        // Flag cells.
        {"Space sets an empty flag", R::Centrala, 1, 0, "", true, {Spacja}, "TAK", true},
        {"Space empties any pasted text", R::PinyLokale, 4, 2, "Nie", true, {Spacja}, "", true},
        {"1 sets, 0 clears", R::PinyLokale, 3, 1, "", true, {Cyfra(1), Cyfra(0), Cyfra(1)}, "TAK", true},
        {"other digits leave a flag", R::Centrala, 1, 9, "", true, {Cyfra(7)}, "", true},
        {"the keypad's 1 sets a controller flag", R::Centrala, 1, 3, "", true, {Cyfra(1, true)}, "TAK", true},
        {"the keypad's 1 does nothing in the flat flags", R::PinyLokale, 5, 1, "", true, {Cyfra(1, true)}, "", true},
        {"Delete empties a flag", R::Centrala, 1, 5, "TAK", true, {Delete}, "", true},
        // Fixed cells take nothing.
        {"the label column", R::Centrala, 0, 10, "x", true, {Cyfra(1), Delete}, "x", true},
        {"the header row", R::PinyLokale, 1, 0, "Lokal  ", true, {Cyfra(1), Delete}, "Lokal  ", true},
    };
    // Text and flag are copied per case so no case sees another's edits; the first case traces as
    // "12" selected, 3 types over it to give "3" and clears the flag, then 4 appends to make "34".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string tekst = c.tekst;
        bool nowyWpis = c.nowyWpis;
        for (const Klawisz& k : c.klawisze)
            NacisnijKlawisz(c.siatka, c.kolumna, c.wiersz, k, tekst, nowyWpis);
        EXPECT_EQ(tekst, c.wynik);
        EXPECT_EQ(nowyWpis, c.nowyWpisPo);
    }
}

TEST(SiatkiKonfiguracji, CopyCutAndPaste) {
    SiatkiKonfiguracji siatki;
    SiatkaTekstow& piny = siatki[R::PinyLokale];
    piny.UstawTekst(1, 2, "12"), piny.UstawTekst(2, 2, "0034");
    piny.UstawTekst(1, 3, "13"), piny.UstawTekst(2, 3, "0035");
    piny.UstawTekst(1, 5, "15");
    const std::string blok = Kopiuj(piny, {1, 2, 2, 3});
    EXPECT_EQ(blok, "12\t0034\n13\t0035\n");

    // A single cell reaches the grid's end: the trailing LF's empty line
    // empties the first column of the row below the block.
    Wklej(piny, {1, 10, 1, 10}, blok);
    // Rows 10 and 11 hold the block and row 12 reads back as an empty pair, its first column
    // emptied by the block's trailing empty line.
    EXPECT_EQ(Kopiuj(piny, {1, 10, 2, 12}), "12\t0034\n13\t0035\n\t\n");
    // Pasting at row 3 writes rows 3 and 4, and the trailing empty line then empties row 5's first
    // column, removing the "15" set above.
    Wklej(piny, {1, 3, 1, 3}, blok);
    EXPECT_EQ(piny.Tekst(1, 5), "");

    // CR LF line ends into the allowed addresses from row 1.
    SiatkaTekstow& dozwolone = siatki[R::Dozwolone];
    // All 24 rows start as "9" so the paste's reach is visible: rows 1 and 2 get the digits
    // without their CRs, row 3 is emptied by the trailing line, row 4 keeps 9.
    for (int w = 1; w <= 24; ++w)
        dozwolone.UstawTekst(1, w, "9");
    Wklej(dozwolone, {1, 1, 1, 1}, "1\r\n2\r\n");
    EXPECT_EQ(Kopiuj(dozwolone, {1, 1, 1, 4}), "1\n2\n\n9\n");

    // A block takes only what fits it; fields past its columns are dropped,
    // and nothing reaches past the grid.
    Wklej(piny, {1, 299, 2, 300}, "a\tb\tc\nd\te\nf\ng\n");
    // The third column stays empty because the block is two columns wide, and the lines "f" and
    // "g" fall past row 300.
    EXPECT_EQ(Kopiuj(piny, {1, 299, 3, 300}), "a\tb\t\nd\te\t\n");
    // A one-cell selection at the grid's last row keeps only the first field of the first line;
    // "y" and the line "z" have nowhere to go.
    Wklej(piny, {5, 300, 5, 300}, "x\ty\nz");
    EXPECT_EQ(piny.Tekst(5, 300), "x");

    const Zaznaczenie wszystko = CalaSiatka(siatki[R::Kamery]);
    // The whole-grid selection of the camera grid reads back as ten line ends with no tabs: ten
    // rows of one data column, all empty.
    EXPECT_EQ(Wytnij(siatki[R::Kamery], wszystko), std::string(10, '\n'));
    siatki[R::Kamery].UstawTekst(1, 4, "7");
    // Cut returns the cell's text and empties it, while column 0, the fixed row label "4", is
    // untouched.
    EXPECT_EQ(Wytnij(siatki[R::Kamery], {1, 4, 1, 4}), "7\n");
    EXPECT_EQ(siatki[R::Kamery].Tekst(1, 4), "");
    EXPECT_EQ(siatki[R::Kamery].Tekst(0, 4), "4");
}

// Each case gives the controller type and version, the edited cell and its new text, and what a
// fresh show of the map displays afterwards.
TEST(SiatkiKonfiguracji, TakeBackTurnsBadTextsIntoDefaults) {
    struct Case {
        std::string_view name;
        std::uint8_t typ, wersja;
        R siatka;
        int kolumna, wiersz;
        std::string wpis;
        std::string pokazane; // after the take-back and the next show
    };
    const Case cases[] = {
        {"F74 61 becomes 10", 3, 18, R::Centrala, 1, 14, "61", "10"},
        {"F74 60 stays", 3, 18, R::Centrala, 1, 14, "60", "60"},
        {"an empty ranged cell takes its default", 4, 1, R::Centrala, 1, 16, "", "30"},
        {"an empty free cell is unset", 4, 1, R::Centrala, 1, 12, "", ""},
        {"a free value above 9999 is unset", 4, 1, R::Dozwolone, 1, 2, "10000", ""},
        {"a negative text is no value", 4, 1, R::Kamery, 1, 1, "-1", ""},
        {"letters are no value", 1, 1, R::PinyLokale, 1, 4, "12a", ""},
        {"a flag is any text", 1, 1, R::PinyLokale, 3, 4, "nie", "TAK"},
        {"a code keeps four digits", 2, 1, R::PinyLokale, 2, 300, "7", "0007"},
        {"Std has no double call", 1, 1, R::Centrala, 1, 4, "TAK", ""},
        {"Std has no identifiers in the network", 1, 1, R::Centrala, 1, 6, "TAK", ""},
        {"Std has no PC address", 1, 1, R::Centrala, 1, 18, "12", ""},
        {"Std has no notification flag", 2, 1, R::PinyLokale, 5, 9, "TAK", ""},
        {"Ext keeps the PC address", 3, 1, R::Centrala, 1, 18, "12", "12"},
        {"type 3 has no cameras", 3, 18, R::Kamery, 1, 3, "12", ""},
        {"type 4 has cameras", 4, 18, R::Kamery, 1, 3, "12", "12"},
        {"a keypad value past its range", 4, 1, R::Klawiatura, 1, 5, "4", "2"},
        {"a button", 1, 1, R::Guziki, 2, 24, "300", "300"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The map is built for the case's type and version and filled with defaults, then shown,
        // edited in one cell and taken back; showing into a new grid set displays only what the
        // map stored, so "61" in F74 on type 3 version 18 comes back as "10".
        KonfiguracjaPamieciCentrali pamiec(c.typ, c.wersja, 7);
        pamiec.Mapa->UstawDomyslne(c.typ, 7);
        SiatkiKonfiguracji siatki;
        PokazCentrale(*pamiec.Mapa, siatki);
        PokazKlawiature(*pamiec.Mapa, 2, siatki);
        siatki[c.siatka].UstawTekst(c.kolumna, c.wiersz, c.wpis);
        PobierzCentrale(*pamiec.Mapa, siatki);
        PobierzKlawiature(*pamiec.Mapa, 2, siatki);
        SiatkiKonfiguracji znowu;
        PokazCentrale(*pamiec.Mapa, znowu);
        PokazKlawiature(*pamiec.Mapa, 2, znowu);
        EXPECT_EQ(znowu[c.siatka].Tekst(c.kolumna, c.wiersz), c.pokazane);
    }
}

// Label texts keep their trailing spaces, and copying the header row includes them between the
// tabs.
TEST(SiatkiKonfiguracji, FixedTexts) {
    const SiatkiKonfiguracji siatki;
    EXPECT_EQ(siatki[R::Centrala].Tekst(0, 14), "F74: Czas wywołania dozorcy   ");
    EXPECT_EQ(siatki[R::Klawiatura].Tekst(0, 10), "F85: Czas autoentera klawiatury    ");
    EXPECT_EQ(Kopiuj(siatki[R::PinyLokale], {0, 0, 5, 1}), "Lp \tLokal  \tKlucz  \tPin?\tKod?\tPow?\n1\t\t\t\t\t\n");
    EXPECT_EQ(siatki[R::Guziki].Tekst(2, 0), "Lokal  ");
    EXPECT_EQ(siatki[R::Dozwolone].Tekst(0, 24), "24");
}

} // namespace
