/*
 * Tests the layer clipboard's text: KopiujWarstwe and KopiujGeometrie write items ending in ';'
 * (NODE, V, I, BTN), with sublayers between '{' and '};'. WklejElementy reads such text into a
 * Wklejenie that holds the new layers with their parent indices, the geometry runs and ids meant
 * for the selected layer, and an error text. Round trips rebuild the tree with DrzewoWklejenia and
 * compare it through OpisWarstw. Tables of cases cover name quoting and cutting, number reading,
 * malformed runs, nesting and count limits, and the fit checks ZmiesciSieWklejenie and
 * ZmiesciSieWWarstwie. A last fixture runs a round trip under a German locale.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/SchowekWarstw.h"
#include "tests/support/DrzewoWklejenia.h"
#include "tests/support/NiemieckieLocale.h"
#include "tests/support/OpisWarstw.h"

namespace {

// y is always 0.5 and the last three fields are 0,1,0, matching the V items the copy test expects.
WierzcholekWarstwy wierzcholek(float x, float z) { return {x, 0.5f, z, 0, 1, 0}; }

WarstwaWizualizacji warstwa(std::string nazwa, int rodzaj) {
    WarstwaWizualizacji w;
    w.Nazwa = std::move(nazwa);
    w.Rodzaj = rodzaj;
    return w;
}

// A building with a footprint and every field set (a colour past the
// signed range among them), two sublayers, the first with one of its own.
WarstwaWizualizacji budynek() {
    // A quote and a comma in the name check that the written name is quoted so that it reads back
    // whole.
    WarstwaWizualizacji b = warstwa("Budynek \"A\", klatka 1", 0);
    b.Wysokosc = 3.25;
    b.Poziom = -0.5;
    b.Widok = 2;
    b.KolorDach = 0x0000ff;
    // High bit set: the int is negative and must come back with the same bits.
    b.KolorSciany = static_cast<int>(0xff00000fu);
    b.KolorPodloga = 0x123456;
    b.NazwaPolozenie = 3;
    b.Wierzcholki = {wierzcholek(0, 0), wierzcholek(10, 0), wierzcholek(10, 5.75f), wierzcholek(0, 5.75f)};
    b.Indeksy = {0, 1, 2, 0, 2, 3};
    b.IdPrzyciskow = {3, 7};
    b.IdRodzajowZdarzen = {12};
    WarstwaWizualizacji pietro = warstwa("Piętro 1", 0);
    pietro.Poziom = 3.25;
    pietro.Wierzcholki = {wierzcholek(1, 1), wierzcholek(2, 1), wierzcholek(2, 2)};
    pietro.Indeksy = {0, 1, 2};
    WarstwaWizualizacji przycisk = warstwa("Brama", 1);
    przycisk.IdPrzyciskow = {41};
    pietro.Dzieci.push_back(przycisk);
    WarstwaWizualizacji zdarzenia = warstwa("Alarmy", 2);
    zdarzenia.IdRodzajowZdarzen = {5, 6};
    b.Dzieci = {pietro, zdarzenia};
    return b;
}

// A NODE item with the nine fields a paste needs: the name, then Wysokosc, Poziom and Widok as 0,
// the given Rodzaj and four zeros.
std::string node(std::string_view nazwa, int rodzaj = 0) {
    return "NODE(\"" + std::string(nazwa) + "\",0,0,0," + std::to_string(rodzaj) + ",0,0,0,0);";
}

// Three vertices of a run.
constexpr std::string_view kTrzyV = "V(0,0,0,0,1,0);V(1,0,0,0,1,0);V(0,0,1,0,1,0);";

} // namespace

TEST(SchowekWarstw, CopyWritesItemsInOrderWithSixDecimals) {
    WarstwaWizualizacji w = warstwa("Dom \"A\", 1", 0);
    w.Wysokosc = 3;
    w.Poziom = 0.5;
    w.KolorDach = -1;
    w.Wierzcholki = {wierzcholek(0, 0), wierzcholek(1.25f, 0), wierzcholek(0, -2)};
    // Five indices give one whole triangle; the trailing 2,1 is not written.
    w.Indeksy = {0, 1, 2, 2, 1}; // a trailing part of a triangle is no triangle
    w.IdPrzyciskow = {3, 7};
    w.Dzieci = {warstwa("Klatka", 0)};
    // The expected text shows the quotes in the name doubled, every float with six decimals, the
    // -1 roof colour written as the unsigned 4294967295, and the child in a block closed by '};'.
    EXPECT_EQ(KopiujWarstwe(w),
              "NODE(\"Dom \"\"A\"\", 1\",3.000000,0.500000,0,0,4294967295,0,0,0);"
              "V(0.000000,0.500000,0.000000,0.000000,1.000000,0.000000);"
              "V(1.250000,0.500000,0.000000,0.000000,1.000000,0.000000);"
              "V(0.000000,0.500000,-2.000000,0.000000,1.000000,0.000000);"
              "I(0,1,2);BTN(3,7);"
              "{NODE(\"Klatka\",0.000000,0.000000,0,0,0,0,0,0);};");
    // Layers of buttons and event kinds have no footprint to write.
    w.Rodzaj = 1;
    w.Dzieci.clear();
    EXPECT_EQ(KopiujWarstwe(w), "NODE(\"Dom \"\"A\"\", 1\",3.000000,0.500000,0,1,4294967295,0,0,0);BTN(3,7);");
    EXPECT_EQ(KopiujGeometrie({}), "");
}

// Copies the full building from budynek() and checks both the rebuilt tree and the flat list that
// WklejElementy returns.
TEST(SchowekWarstw, CopiedTreeReadsBackWholeBesideTheSelectedLayer) {
    const WarstwaWizualizacji b = budynek();
    const Wklejenie w = WklejElementy(KopiujWarstwe(b), false);
    ASSERT_EQ(w.Blad, "");
    EXPECT_EQ(OpisWarstw(DrzewoWklejenia(w)), OpisWarstw({b}));
    // Each layer once, placed in tree order; the footprints come as one
    // selected run each; nothing goes to the selected layer itself.
    ASSERT_EQ(w.Warstwy.size(), 4u);
    // The building sits beside the selected layer; Piętro and Alarmy have parent index 0 and Brama
    // has 1, the indices of their parents in Warstwy.
    const std::vector<int> rodzice = {WklejDoRodzicaWybranej, 0, 1, 0};
    // Only the two layers with geometry get a run; the button layer and the event layer get none.
    const std::vector<std::size_t> przebiegi = {1, 1, 0, 0};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(w.Warstwy[i].Warstwa.Nazwa);
        EXPECT_EQ(w.Warstwy[i].Rodzic, rodzice[i]);
        EXPECT_EQ(w.Warstwy[i].Przebiegi.size(), przebiegi[i]);
    }
    EXPECT_TRUE(w.PrzebiegiWybranej.empty());
    EXPECT_TRUE(w.IdPrzyciskowWybranej.empty());
    EXPECT_TRUE(ZmiesciSieWklejenie(w, 0, 0));
}

TEST(SchowekWarstw, PlacementFollowsBlocksAndTheRoot) {
    struct Case {
        std::string_view name;
        std::string tekst;
        bool korzen;
        std::vector<int> rodzice;
    };
    // With korzen set, top-level layers go below the selected layer instead of beside it. A stray
    // '};' or a NODE of eight fields stops reading but keeps the layers read before it.
    const std::vector<Case> cases = {
        {"beside the selected layer", node("a") + node("b"), false, {WklejDoRodzicaWybranej, WklejDoRodzicaWybranej}},
        {"beside a root is below it", node("a") + node("b"), true, {WklejDoWybranej, WklejDoWybranej}},
        {"a block below the selected layer", "{" + node("a") + node("b") + "};" + node("c"), false,
         {WklejDoWybranej, WklejDoWybranej, WklejDoRodzicaWybranej}},
        {"a closed block returns a level", node("a") + "{" + node("b") + "{" + node("c") + "};" + node("d") + "};" +
                                               node("e"),
         false, {WklejDoRodzicaWybranej, 0, 1, 0, WklejDoRodzicaWybranej}},
        {"a close with no block ends the paste", node("a") + "};" + node("b"), false, {WklejDoRodzicaWybranej}},
        {"a layer of fewer than nine fields ends it, the earlier stay",
         node("a") + "NODE(\"b\",0,0,0,0,0,0,0);" + node("c"), false, {WklejDoRodzicaWybranej}},
        {"unknown items are skipped", "X(1);{;" + node("a") + "nodE(1);", false, {WklejDoRodzicaWybranej}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Wklejenie w = WklejElementy(c.tekst, c.korzen);
        ASSERT_EQ(w.Blad, "");
        std::vector<int> rodzice;
        for (const auto& n : w.Warstwy)
            rodzice.push_back(n.Rodzic);
        EXPECT_EQ(rodzice, c.rodzice);
    }
}

TEST(SchowekWarstw, NamesSurviveAndAreCutToFortyCharacters) {
    // Names are cut to 40 characters, not bytes: 40 of these ż take 80 bytes, while 'a' plus 39 ż
    // take 79.
    const std::string zet = "\xC5\xBC"; // ż, two bytes
    std::string zety, aZety;
    for (int i = 0; i < 50; ++i)
        zety += zet;
    aZety = "a" + zety;
    struct Case {
        std::string_view name;
        std::string nazwa;
        std::string wklejona;
    };
    const std::vector<Case> cases = {
        {"quote and comma", "Dom \"A\", 1", "Dom \"A\", 1"},
        {"empty", "", ""},
        {"one quote", "\"", "\""},
        {"two quotes in a row", "a\"\"b", "a\"\"b"},
        {"semicolon and braces", "x;};{NODE(", "x;};{NODE("},
        {"50 characters, their first 40", std::string(50, 'n'), std::string(40, 'n')},
        {"50 two-byte characters, 40 of them", zety, zety.substr(0, 80)},
        {"never cut inside a character", aZety, aZety.substr(0, 79)},
        {"a byte of no character and NUL shown as U+FFFD", std::string("a\xFF") + '\0' + "b",
         "a\xEF\xBF\xBD\xEF\xBF\xBD" "b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Wklejenie w = WklejElementy(KopiujWarstwe(warstwa(c.nazwa, 0)), false);
        ASSERT_EQ(w.Warstwy.size(), 1u);
        EXPECT_EQ(w.Warstwy[0].Warstwa.Nazwa, c.wklejona);
    }
    EXPECT_EQ(ObetnijNazweWarstwy(aZety), aZety.substr(0, 79));
    EXPECT_EQ(ObetnijNazweWarstwy("krótka"), "krótka");
}

// Each numeric field reads only its leading number. A value that is not finite or does not fit its
// type reads as 0, not as the nearest limit.
TEST(SchowekWarstw, NumbersReadTheirLeadingPartAndNeverOverflow) {
    struct Case {
        std::string_view name;
        std::string_view pola; // Wysokosc, Poziom, Widok, Rodzaj, KolorDach
        double wysokosc, poziom;
        int widok, rodzaj, kolorDach;
    };
    const std::vector<Case> cases = {
        {"plain", "2.5,-1e1,1,0,255", 2.5, -10, 1, 0, 255},
        {"leading part", "1.5abc,.25x,2x,0,12ab", 1.5, 0.25, 2, 0, 12},
        {"plus sign", "+3,+0.5,+1,0,+7", 3, 0.5, 1, 0, 7},
        {"no number", "abc,,x,,-", 0, 0, 0, 0, 0},
        {"two signs", "+-1,-+1,+-1,0,--1", 0, 0, 0, 0, 0},
        {"no inf nor nan", "inf,nan,0,0,0", 0, 0, 0, 0, 0},
        {"past a double", "1e999,-1e999,0,0,0", 0, 0, 0, 0, 0},
        {"quoted", "\"4.5\",\"1\",\"2\",0,\"3\"", 4.5, 1, 2, 0, 3},
        {"unsigned colour keeps its bits", "0,0,0,0,4294967295", 0, 0, 0, 0, -1},
        {"past 32 bits", "0,0,0,0,4294967296", 0, 0, 0, 0, 0},
        {"lowest signed", "0,0,0,0,-2147483648", 0, 0, 0, 0, -2147483647 - 1},
        {"below it", "0,0,0,0,-2147483649", 0, 0, 0, 0, 0},
        {"many digits", "0,0,0,0,00000000000000000000000000000042", 0, 0, 0, 0, 42},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's five fields plus three zeros make the nine a NODE needs.
        const Wklejenie w = WklejElementy("NODE(\"n\"," + std::string(c.pola) + ",0,0,0);", false);
        ASSERT_EQ(w.Warstwy.size(), 1u);
        const auto& l = w.Warstwy[0].Warstwa;
        EXPECT_EQ(l.Wysokosc, c.wysokosc);
        EXPECT_EQ(l.Poziom, c.poziom);
        EXPECT_EQ(l.Widok, c.widok);
        EXPECT_EQ(l.Rodzaj, c.rodzaj);
        EXPECT_EQ(l.KolorDach, c.kolorDach);
    }
    // A vertex coordinate past a float's range is no number either.
    const Wklejenie w = WklejElementy("V(1e39,-1e39,3.5,0,1,0);V(1,0,0,0,1,0);V(0,0,1,0,1,0);I(0,1,2);", false);
    ASSERT_EQ(w.PrzebiegiWybranej.size(), 1u);
    ASSERT_EQ(w.PrzebiegiWybranej[0].Wierzcholki.size(), 3u);
    const auto& v = w.PrzebiegiWybranej[0].Wierzcholki[0];
    EXPECT_EQ(v.PosX, 0);
    EXPECT_EQ(v.PosY, 0);
    EXPECT_EQ(v.PosZ, 3.5f);
}

// An id must be wholly an integer that fits 32 bits, else it reads 0; even a leading space, as in
// " 6", reads 0. Each BTN or EVK item adds to the list already there.
TEST(SchowekWarstw, IdsAreAppendedAndWhatIsNoIntegerReadsAsZero) {
    struct Case {
        std::string_view name;
        std::string tekst;
        std::vector<int> przyciski, rodzaje;
    };
    const std::vector<Case> cases = {
        {"3 and 7", "BTN(3,7);", {3, 7}, {}},
        {"a letter reads 0", "BTN(x);", {0}, {}},
        {"not wholly an integer", "BTN(12ab,-4,+5, 6);", {0, -4, 5, 0}, {}},
        {"empty id in between", "EVK(3,,7);", {}, {3, 0, 7}},
        {"added to what is there", "BTN(1);EVK(2);BTN(3);", {1, 3}, {2}},
        {"no list", "BTN();EVK;BTN(", {}, {}},
        {"past 32 bits", "BTN(2147483648);", {0}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // To the selected layer, and to a pasted one.
        const Wklejenie wybrana = WklejElementy(c.tekst, false);
        EXPECT_EQ(wybrana.IdPrzyciskowWybranej, c.przyciski);
        EXPECT_EQ(wybrana.IdRodzajowZdarzenWybranej, c.rodzaje);
        const Wklejenie nowa = WklejElementy(node("n") + c.tekst, false);
        ASSERT_EQ(nowa.Warstwy.size(), 1u);
        EXPECT_EQ(nowa.Warstwy[0].Warstwa.IdPrzyciskow, c.przyciski);
        EXPECT_EQ(nowa.Warstwy[0].Warstwa.IdRodzajowZdarzen, c.rodzaje);
        EXPECT_TRUE(nowa.IdPrzyciskowWybranej.empty());
    }
}

TEST(SchowekWarstw, MalformedRunsKeepOnlyWholeVerticesAndTrianglesBelowTheirCount) {
    struct Case {
        std::string_view name;
        std::string tekst;
        std::size_t wierzcholkow;
        std::vector<std::uint16_t> indeksy;
    };
    const std::string v = std::string(kTrzyV);
    const std::vector<Case> cases = {
        {"whole", v + "I(0,1,2);I(2,1,0);", 3, {0, 1, 2, 2, 1, 0}},
        {"short I ends the run", v + "I(0,1,2);I(0,1);I(2,1,0);", 3, {0, 1, 2}},
        {"long I ends the run", v + "I(0,1,2);I(0,1,2,0);I(2,1,0);", 3, {0, 1, 2}},
        {"short V ends the run before its triangles", v + "V(1,1,1,0,1);I(0,1,2);", 0, {}},
        {"long V keeps the vertices before it", v + "I(0,1,2);V(1,1,1,0,1,0,0);I(2,1,0);", 3, {0, 1, 2}},
        {"an index not below the count drops its triangle", v + "I(0,1,3);I(2,1,0);", 3, {2, 1, 0}},
        {"no 16-bit wrap", v + "I(0,1,65536);I(-1,0,1);I(0,1,1e300);", 0, {}},
        {"no number reads 0", v + "I(0,1,nan);", 3, {0, 1, 0}},
        {"fractions truncated", v + "I(0.9,1.5,2.99);", 3, {0, 1, 2}},
        {"counted against the run's whole count", "V(0,0,0,0,1,0);I(0,1,2);V(1,0,0,0,1,0);V(0,0,1,0,1,0);", 3,
         {0, 1, 2}},
        {"no item parentheses", "V;I;" + v + "I(0,1,2);", 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Wklejenie w = WklejElementy(c.tekst, false);
        ASSERT_EQ(w.PrzebiegiWybranej.size(), 1u);
        EXPECT_EQ(w.PrzebiegiWybranej[0].Wierzcholki.size(), c.wierzcholkow);
        EXPECT_EQ(w.PrzebiegiWybranej[0].Indeksy, c.indeksy);
    }
}

TEST(SchowekWarstw, RunsEndAtOtherItemsAndGoToTheCurrentBuilding) {
    const std::string v = std::string(kTrzyV);
    // An item that is no V or I ends a run of any V or I; the text's end
    // only one with both.
    EXPECT_EQ(WklejElementy(v, false).PrzebiegiWybranej.size(), 0u);
    EXPECT_EQ(WklejElementy(v + ";", false).PrzebiegiWybranej.size(), 1u);
    // Empty runs in a row only unselect, and are kept once.
    EXPECT_EQ(WklejElementy(v + ";V;;I(0,1,2);;" + v + "I(0,1,2);;V;;", false).PrzebiegiWybranej.size(), 3u);
    // The second run ends at the text's end without ';' and still counts, because it has both V
    // and I.
    EXPECT_EQ(WklejElementy(v + "I(0,1,2);;" + v + "I(0,1,2)", false).PrzebiegiWybranej.size(), 2u);
    // A pasted layer of buttons has no footprint.
    const Wklejenie w = WklejElementy(node("dom") + v + "I(0,1,2);" + node("przyciski", 1) + v + "I(0,1,2);", false);
    ASSERT_EQ(w.Warstwy.size(), 2u);
    EXPECT_EQ(w.Warstwy[0].Przebiegi.size(), 1u);
    EXPECT_EQ(w.Warstwy[1].Przebiegi.size(), 0u);
    // The drawing area's copy reads back as the selected layer's run.
    GeometriaWarstwy g{{wierzcholek(1, 2), wierzcholek(3, 4), wierzcholek(5, 6.5f)}, {0, 1, 2, 2, 1, 0}};
    const Wklejenie trojkaty = WklejElementy(KopiujGeometrie(g), false);
    ASSERT_EQ(trojkaty.PrzebiegiWybranej.size(), 1u);
    EXPECT_EQ(KopiujGeometrie(trojkaty.PrzebiegiWybranej[0]), KopiujGeometrie(g));
    EXPECT_TRUE(trojkaty.Warstwy.empty());
}

TEST(SchowekWarstw, NestingPastOneHundredIsRefusedWhole) {
    const std::string n = KopiujWarstwe(warstwa("n", 0));
    // 100 levels are still accepted; 101 and 100000 are refused with no layers kept.
    for (const std::size_t glebokosc : {100u, 101u, 100000u}) {
        SCOPED_TRACE(glebokosc);
        std::string tekst;
        for (std::size_t i = 0; i < glebokosc; ++i)
            tekst += "{" + n;
        const Wklejenie w = WklejElementy(tekst, false);
        if (glebokosc <= MaksZagniezdzeniaWklejenia) {
            EXPECT_EQ(w.Blad, "");
            ASSERT_EQ(w.Warstwy.size(), glebokosc);
            // The first layer goes below the selected layer and layer i below layer i-1, so the
            // deepest parent is glebokosc - 2.
            EXPECT_EQ(w.Warstwy.back().Rodzic, static_cast<int>(glebokosc) - 2);
            // And it copies back as it came.
            std::string zamkniety = tekst.substr(1);
            for (std::size_t i = 1; i < glebokosc; ++i)
                zamkniety += "};";
            EXPECT_EQ(KopiujWarstwe(DrzewoWklejenia(w)[0]), zamkniety);
        } else {
            EXPECT_EQ(w.Blad, "Wklejany tekst zagnieżdża warstwy głębiej niż na 100 poziomów.");
            EXPECT_TRUE(w.Warstwy.empty());
        }
    }
}

TEST(SchowekWarstw, CountsPastTheLimitsAreRefusedWhole) {
    struct Case {
        std::string_view name;
        std::string tekst;
        std::string_view blad;
    };
    // Each list is one past its limit: MaksWarstwWklejenia + 1 extra layers, "BTN(1" plus
    // MaksIdWklejenia ",1" ids, and MaksWierzcholkowWarstwy + 1 vertices.
    std::string warstwy, idy = "BTN(1", wierzcholki;
    for (std::size_t i = 0; i <= MaksWarstwWklejenia; ++i)
        warstwy += node("n");
    for (std::size_t i = 0; i < MaksIdWklejenia; ++i)
        idy += ",1";
    for (std::size_t i = 0; i <= MaksWierzcholkowWarstwy; ++i)
        wierzcholki += "V(0,0,0,0,1,0);";
    const std::vector<Case> cases = {
        {"layers", node("a") + warstwy, "Wklejany tekst zawiera więcej niż 10000 warstw."},
        {"ids of one list", node("a") + idy + ");",
         "Wklejany tekst przypisuje warstwie więcej niż 65535 identyfikatorów."},
        {"vertices of one run", node("a") + wierzcholki, KomunikatLimituWarstwy},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Wklejenie w = WklejElementy(c.tekst, false);
        EXPECT_EQ(w.Blad, c.blad);
        // A refusal keeps nothing, not even the valid layer "a" before the excess.
        EXPECT_TRUE(w.Warstwy.empty());
    }
}

TEST(SchowekWarstw, PasteMustFitTheLayersLimits) {
    // 333 triangles, 999 indices.
    GeometriaWarstwy g{{wierzcholek(0, 0), wierzcholek(1, 0), wierzcholek(0, 1)}, {}};
    for (int t = 0; t < 333; ++t)
        g.Indeksy.insert(g.Indeksy.end(), {0, 1, 2});
    // Checked against the selected layer's counts, vertices first: 3 + 3 vertices with 536 + 999
    // indices reaches 65535 and fits, 65000 + 999 does not, and 65533 + 3 vertices is one past.
    const Wklejenie naWybrana = WklejElementy(KopiujGeometrie(g), false);
    EXPECT_FALSE(ZmiesciSieWklejenie(naWybrana, 3, 65000));
    EXPECT_TRUE(ZmiesciSieWklejenie(naWybrana, 3, 65535 - 999));
    EXPECT_FALSE(ZmiesciSieWklejenie(naWybrana, 65533, 0));
    EXPECT_TRUE(ZmiesciSieWklejenie(naWybrana, 65532, 0));
    // Runs on one new layer add up.
    std::string tekst = node("n");
    for (int i = 0; i < 66; ++i)
        tekst += KopiujGeometrie(g) + ";";
    const Wklejenie nowa = WklejElementy(tekst, false);
    ASSERT_EQ(nowa.Warstwy.size(), 1u);
    EXPECT_FALSE(ZmiesciSieWklejenie(nowa, 0, 0));

    struct Case {
        std::size_t ma, dochodzi;
        bool zmiesci;
    };
    // The two existing counts are followed by the two added ones; each sum is held to 65535, and
    // SIZE_MAX plus 1 must fail rather than wrap.
    for (const Case c : {Case{65000, 1000, false}, Case{64535, 1000, true}, Case{65535, 0, true},
                         Case{65536, 0, false}, Case{1, SIZE_MAX, false}}) {
        SCOPED_TRACE(std::to_string(c.ma) + " + " + std::to_string(c.dochodzi));
        EXPECT_EQ(ZmiesciSieWWarstwie(0, c.ma, 0, c.dochodzi), c.zmiesci);
        EXPECT_EQ(ZmiesciSieWWarstwie(c.ma, 0, c.dochodzi, 0), c.zmiesci);
    }
}

class NiemieckieLiczby : public ::testing::Test {
protected:
    void SetUp() override {
        // Skips the test when the German locale cannot be switched on, giving the reason.
        if (std::string powod; !locale_.Wlacz(powod))
            GTEST_SKIP() << powod;
    }

private:
    NiemieckieLocale locale_;
};

TEST_F(NiemieckieLiczby, NumbersAreWrittenAndReadWithAPoint) {
    // The locale is in force: the C library's own formatting uses ','.
    char c[16];
    std::snprintf(c, sizeof c, "%.1f", 1.5);
    // Proves the locale is in force before checking that the clipboard text still uses '.'.
    ASSERT_STREQ(c, "1,5");

    const WarstwaWizualizacji b = budynek();
    const std::string tekst = KopiujWarstwe(b);
    EXPECT_NE(tekst.find("NODE(\"Budynek \"\"A\"\", klatka 1\",3.250000,-0.500000,"), std::string::npos) << tekst;
    EXPECT_NE(tekst.find("V(10.000000,0.500000,5.750000,"), std::string::npos) << tekst;
    EXPECT_EQ(OpisWarstw(DrzewoWklejenia(WklejElementy(tekst, false))), OpisWarstw({b}));
    // A hand-written '.' decimal must read as 2.5 under the same locale.
    const Wklejenie w = WklejElementy("NODE(\"n\",2.5,0,1,0,0,0,0,0);", false);
    ASSERT_EQ(w.Warstwy.size(), 1u);
    EXPECT_EQ(w.Warstwy[0].Warstwa.Wysokosc, 2.5);
}
