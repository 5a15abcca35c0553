/*
 * Tests reading and saving a tree of visualization layers: WczytajWarstwy builds layers from the
 * obiekty, obiekty_vertices and obiekty_indices rows, and ZapiszWarstwy writes a whole tree back.
 * The fixture's warstwaZIndeksami empties the tables and seeds one object with generated vertices
 * and an ordered index list, so each case starts from the same state. warstwa, kwadrat and drzewo
 * build in-memory trees to save. OpisWarstw turns a tree into text, so saved and read trees
 * compare as strings. liczby takes row counts of five tables before and after a refused save.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/TDM.h"
#include "database/WarstwyWizualizacji.h"
#include "platform/db/DbError.h"
#include "tests/support/OpisWarstw.h"
#include "tests/support/TestDataModule.h"

namespace {

class WarstwyWizualizacjiTest : public TestSchema {
protected:
    platform::db::Connection& polaczenie() { return DM->FDConnection; }

    // One layer with three vertices and the given index rows.
    void warstwaZIndeksami(const std::string& indeksy, int wierzcholkow = 3) {
        // RESTART IDENTITY makes the inserted object get id 1, which the vertex and index inserts
        // below name directly.
        exec("TRUNCATE obiekty, obiekty_vertices, obiekty_indices RESTART IDENTITY");
        exec("INSERT INTO obiekty (IdObiektRodzic, Rodzaj, Nazwa) VALUES (0, 0, 'dom')");
        // Vertex i sits at (i, 0, 2i) with normal (0, 1, 0); generate_series(0, wierzcholkow - 1)
        // yields exactly wierzcholkow rows, e.g. 0, 1, 2 for the default 3.
        exec("INSERT INTO obiekty_vertices (IdObiekt, PosX, PosY, PosZ, NormalX, NormalY, NormalZ) "
             "SELECT 1, i, 0, i * 2, 0, 1, 0 FROM generate_series(0, " +
             std::to_string(wierzcholkow - 1) + ") AS i");
        // WITH ORDINALITY and ORDER BY n insert the indices in the order written, so NULL and
        // negative entries land where a case puts them; an empty string gives no index rows.
        exec("INSERT INTO obiekty_indices (IdObiekt, Index) SELECT 1, i FROM unnest(ARRAY[" + indeksy +
             "]::integer[]) WITH ORDINALITY AS t(i, n) ORDER BY n");
    }

    // Rows of the five tables.
    std::vector<std::string> liczby() {
        std::vector<std::string> wynik;
        for (const char* t : {"obiekty", "obiekty_vertices", "obiekty_indices", "obiekty_przyciski",
                              "obiekty_rodzaje_zdarzen"})
            wynik.push_back(scalar(std::string("SELECT count(*) FROM ") + t));
        return wynik;
    }
};

// Every scalar field is filled so a round trip checks them all; wall colour and Poziom follow
// rodzaj, e.g. rodzaj 2 gives 0x00ff02 and 5.0, so layers of different kinds differ.
WarstwaWizualizacji warstwa(const std::string& nazwa, int rodzaj) {
    WarstwaWizualizacji w;
    w.Nazwa = nazwa;
    w.Rodzaj = rodzaj;
    w.KolorDach = 0x0000ff;
    w.KolorSciany = 0x00ff00 + rodzaj;
    w.KolorPodloga = 0xff0000;
    w.X = 1.5;
    w.Y = -2;
    w.Z = 0.25;
    w.Wysokosc = 30;
    w.Poziom = 2.5 * rodzaj;
    w.Widok = 2;
    w.NazwaPolozenie = 3;
    return w;
}

void kwadrat(WarstwaWizualizacji& w, float bok) {
    // Four vertices in the y = 0 plane and two triangles, (0, 1, 2) and (0, 2, 3).
    w.Wierzcholki = {{0, 0, 0, 0, 1, 0}, {bok, 0, 0, 0, 1, 0}, {bok, 0, bok, 0, 1, 0}, {0.1f, 0, bok, 0, 1, 0}};
    w.Indeksy = {0, 1, 2, 0, 2, 3};
}

// Two roots with children: buildings with footprints, buttons and event
// kinds with their id lists.
std::vector<WarstwaWizualizacji> drzewo() {
    // Roots a and b; a holds a1 and a2, and a2 holds a2a, so depth-first numbering gives a, a1,
    // a2, a2a, b, b's child as ids 1 to 6.
    auto a = warstwa("Budynek Łąkowa", 0);
    kwadrat(a, 10);
    a.IdPrzyciskow = {7, 3};
    auto a1 = warstwa("Brama główna", 1);
    a1.IdPrzyciskow = {5};
    auto a2 = warstwa("Piętro 1", 0);
    kwadrat(a2, 4);
    auto a2a = warstwa("Pożar", 2);
    a2a.IdRodzajowZdarzen = {9, 4};
    a2.Dzieci = {a2a};
    a.Dzieci = {a1, a2};
    auto b = warstwa("Garaż", 0);
    b.Dzieci = {warstwa("Wjazd", 1)};
    return {a, b};
}

} // namespace

TEST_F(WarstwyWizualizacjiTest, AnEmptyTableReadsNoLayer) {
    EXPECT_TRUE(WczytajWarstwy(polaczenie()).empty());
}

// A triangle with an index outside the three vertices is dropped whole, the
// stored integer compared before any 16-bit cut; the others stay.
TEST_F(WarstwyWizualizacjiTest, TrianglesWithABadIndexAreDropped) {
    const struct {
        const char* name;
        std::string rows;
        std::vector<std::uint16_t> kept;
    } cases[] = {
        {"all good", "0,1,2, 2,1,0", {0, 1, 2, 2, 1, 0}},
        {"5 is past the vertices", "0,1,5", {}},
        {"3 is not below 3", "0,1,3, 2,1,0", {2, 1, 0}},
        {"negative", "0,1,2, -1,1,2", {0, 1, 2}},
        {"65537 would read as 1", "65537,0,2, 0,1,2", {0, 1, 2}},
        {"NULL", "0,NULL,2, 0,1,2", {0, 1, 2}},
        {"a trailing part of a triangle", "0,1,2, 0,1", {0, 1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        warstwaZIndeksami(c.rows);
        const auto warstwy = WczytajWarstwy(polaczenie());
        ASSERT_EQ(warstwy.size(), 1u);
        EXPECT_EQ(warstwy[0].Indeksy, c.kept);
        // Vertices come back only when at least one triangle survives.
        EXPECT_EQ(warstwy[0].Wierzcholki.size(), c.kept.empty() ? 0u : 3u);
    }
}

// 16-bit indices reach 65,535 vertices: a layer stored with more rows than
// that gets no footprint, and keeps its place in the tree.
TEST_F(WarstwyWizualizacjiTest, ALayerPastTheSixteenBitLimitsGetsNoFootprint) {
    const struct {
        const char* name;
        int vertices;
        std::string indices;
        bool footprint;
    } cases[] = {
        {"65,535 vertices", 65535, "0,1,65534", true},
        {"65,536 vertices", 65536, "0,1,2", false},
        {"65,538 index rows", 3, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string indices = c.indices;
        // The three-vertex case builds its own index list: 3 rows plus 65535 / 3 = 21845 more
        // triangles gives 65,538 rows.
        if (c.vertices == 3) {
            indices = "0,1,2";
            for (int i = 0; i < 65535 / 3; ++i) indices += ",0,1,2";
        }
        warstwaZIndeksami(indices, c.vertices);
        const auto warstwy = WczytajWarstwy(polaczenie());
        ASSERT_EQ(warstwy.size(), 1u);
        EXPECT_EQ(!warstwy[0].Indeksy.empty(), c.footprint);
        EXPECT_EQ(!warstwy[0].Wierzcholki.empty(), c.footprint);
    }
}

// Saved and read back, the tree is the same, with the layers numbered 1, 2,
// 3, ... depth first; a second save replaces the first.
TEST_F(WarstwyWizualizacjiTest, ASavedTreeReadsBackTheSameNumberedDepthFirst) {
    auto stare = drzewo();
    // Without its last root, the first save differs from the second, so the check sees a
    // replacement and not a merge.
    stare.pop_back();
    ZapiszWarstwy(polaczenie(), stare);
    ZapiszWarstwy(polaczenie(), drzewo());

    const auto wczytane = WczytajWarstwy(polaczenie());
    EXPECT_EQ(OpisWarstw(wczytane), OpisWarstw(drzewo()));
    // Roots carry parent id 0; every child carries the id of the layer it was saved under.
    EXPECT_EQ(scalar("SELECT string_agg(IdObiekt || ':' || IdObiektRodzic || ':' || Nazwa, ' ' ORDER BY IdObiekt) "
                     "FROM obiekty"),
              "1:0:Budynek Łąkowa 2:1:Brama główna 3:1:Piętro 1 4:3:Pożar 5:0:Garaż 6:5:Wjazd");
    EXPECT_EQ(scalar("SELECT count(*) FROM obiekty WHERE IdRodzajZdarzenia IS NOT NULL"), "0");
    ASSERT_EQ(wczytane.size(), 2u);
    EXPECT_EQ(wczytane[0].Dzieci[1].Dzieci[0].IdObiekt, 4);
    EXPECT_EQ(wczytane[1].Dzieci[0].IdObiekt, 6);
}

// A save the server refuses anywhere, its COMMIT included, leaves all five
// tables as they were.
TEST_F(WarstwyWizualizacjiTest, ARefusedSaveLeavesThePreviousTree) {
    ZapiszWarstwy(polaczenie(), drzewo());
    // Taken after a good save, so both refused saves below must leave exactly this.
    const std::string przed = OpisWarstw(WczytajWarstwy(polaczenie()), true);
    const auto liczbyPrzed = liczby();

    auto zaDlugaNazwa = drzewo();
    // One character past what the Nazwa column accepts, so the server refuses this row.
    zaDlugaNazwa[1].Dzieci[0].Nazwa = std::string(41, 'x');
    auto inne = drzewo();
    inne.erase(inne.begin());
    // Checked only at COMMIT, after every row has been taken.
    exec("CREATE FUNCTION odmow() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RAISE EXCEPTION 'odmowa'; END$$");
    const struct {
        const char* name;
        std::vector<WarstwaWizualizacji> tree;
        const char* trigger;
    } cases[] = {
        {"a name of 41 characters", zaDlugaNazwa, nullptr},
        {"a COMMIT refused by a deferred trigger", inne,
         "CREATE CONSTRAINT TRIGGER odmowa AFTER INSERT ON obiekty DEFERRABLE INITIALLY DEFERRED "
         "FOR EACH ROW EXECUTE FUNCTION odmow()"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The trigger is created only for the case that names it and stays in place after that
        // case.
        if (c.trigger) exec(c.trigger);
        EXPECT_THROW(ZapiszWarstwy(polaczenie(), c.tree), platform::db::DbError);
        EXPECT_EQ(OpisWarstw(WczytajWarstwy(polaczenie()), true), przed);
        EXPECT_EQ(liczby(), liczbyPrzed);
    }
}
