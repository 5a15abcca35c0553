#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "database/TDM.h"
#include "database/WarstwyWizualizacji.h"
#include "platform/db/Connection.h"
#include "tests/support/OpisWarstw.h"
#include "tests/support/PollUntil.h"
#include "tests/support/TestDataModule.h"

namespace {

namespace db = platform::db;

class WarstwyWizualizacjiZapisTest : public TestSchema {
protected:
    void TearDown() override {
        UstawPrzerweOdczytuWarstw({});
        TestSchema::TearDown();
    }

    db::Connection& polaczenie() { return DM->FDConnection; }

    void skonfiguruj(db::Connection& c) const {
        c.setHost(host());
        c.setPort(port());
        c.setDatabase(database());
        c.setUser(user());
        c.setPassword(password());
    }
};

WarstwaWizualizacji budynek(const std::string& nazwa, float bok) {
    WarstwaWizualizacji w;
    w.Nazwa = nazwa;
    w.Wysokosc = 3;
    w.Wierzcholki = {{0, 0, 0, 0, 1, 0}, {bok, 0, 0, 0, 1, 0}, {bok, 0, bok, 0, 1, 0}, {0, 0, bok, 0, 1, 0}};
    w.Indeksy = {0, 1, 2, 0, 2, 3};
    return w;
}

// A save from a second desk that lands while the viewer reads: the reader
// sees the tree and the all-layers buttons as they were when it began, not
// new footprints, buttons and event kinds paired with old layers.
TEST_F(WarstwyWizualizacjiZapisTest, ASaveDuringTheReadIsNotMixedIntoIt) {
    auto stary = budynek("Stary dom", 10);
    stary.IdPrzyciskow = {11};
    stary.IdRodzajowZdarzen = {21};
    stary.Dzieci = {budynek("Stare piętro", 4)};
    ZapiszWarstwy(polaczenie(), {stary});
    exec("INSERT INTO przyciski (IdPrzycisku, Etykieta, WszystkieWarstwy) VALUES (901, 'a', 1), (902, 'b', 0)");
    std::vector<int> przyciskiPrzed;
    const std::string przed = OpisWarstw(WczytajWarstwy(polaczenie(), &przyciskiPrzed), true);

    auto nowy = budynek("Nowy dom", 50);
    nowy.Indeksy = {0, 1, 2};
    nowy.IdPrzyciskow = {12, 13};
    nowy.IdRodzajowZdarzen = {22};
    const std::vector<WarstwaWizualizacji> nowe = {nowy, budynek("Nowa hala", 7)};

    std::atomic<bool> zapisane{false};
    std::thread biurko;
    UstawPrzerweOdczytuWarstw([&] {
        UstawPrzerweOdczytuWarstw({});
        biurko = std::thread([&] {
            try {
                db::Connection drugie;
                skonfiguruj(drugie);
                drugie.open();
                drugie.execute("BEGIN");
                drugie.execute("UPDATE przyciski SET WszystkieWarstwy = 1 - WszystkieWarstwy WHERE IdPrzycisku > 900");
                ZapiszWarstwy(drugie, nowe);
                drugie.execute("COMMIT");
            } catch (const std::exception& e) {
                ADD_FAILURE() << "the second desk's save: " << e.what();
            }
            zapisane = true;
        });
        // The save either commits here or waits for the reader to end.
        EXPECT_TRUE(PollUntil([] {},
                              [&] {
                                  return zapisane ||
                                         scalarNow("SELECT count(*) FROM pg_stat_activity WHERE datname = "
                                                   "current_database() AND wait_event_type = 'Lock'") != "0";
                              },
                              std::chrono::seconds(30), std::chrono::milliseconds(5)));
    });
    std::vector<int> przyciski;
    const std::string wczytane = OpisWarstw(WczytajWarstwy(polaczenie(), &przyciski), true);
    ASSERT_TRUE(biurko.joinable());
    biurko.join();

    EXPECT_EQ(wczytane, przed);
    EXPECT_EQ(przyciski, przyciskiPrzed);
    // The save itself went through, and the next read shows it whole.
    std::vector<int> przyciskiPo;
    EXPECT_EQ(OpisWarstw(WczytajWarstwy(polaczenie(), &przyciskiPo)), OpisWarstw(nowe));
    EXPECT_NE(przyciskiPo, przyciskiPrzed);
}

// A footprint too large to read stays with its layer through a save of the
// tree as read; one drawn in its place replaces it; a copy of the layer
// does not take it, and neither does a layer removed from the tree.
TEST_F(WarstwyWizualizacjiZapisTest, AnUnreadFootprintStaysWithItsLayerOnly) {
    const struct {
        const char* name;
        void (*change)(std::vector<WarstwaWizualizacji>&);
        const char* stored; // vertex rows by layer, in tree order
    } cases[] = {
        {"saved as read", [](std::vector<WarstwaWizualizacji>&) {}, "Duży 65536, Mały 3"},
        {"a footprint drawn", [](std::vector<WarstwaWizualizacji>& t) { t[0] = budynek("Duży", 2); },
         "Duży 4, Mały 3"},
        {"copied", [](std::vector<WarstwaWizualizacji>& t) { t.push_back(t[0]); }, "Duży 65536, Mały 3, Duży 0"},
        {"removed", [](std::vector<WarstwaWizualizacji>& t) { t.erase(t.begin()); }, "Mały 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        exec("TRUNCATE obiekty, obiekty_vertices, obiekty_indices RESTART IDENTITY");
        exec("INSERT INTO obiekty (IdObiektRodzic, Rodzaj, Nazwa) VALUES (0, 0, 'Duży'), (0, 0, 'Mały')");
        exec("INSERT INTO obiekty_vertices (IdObiekt, PosX, PosY, PosZ, NormalX, NormalY, NormalZ) "
             "SELECT 1, i, 0, 0, 0, 1, 0 FROM generate_series(0, 65535) AS i UNION ALL "
             "SELECT 2, i, 0, i * i, 0, 1, 0 FROM generate_series(0, 2) AS i");
        exec("INSERT INTO obiekty_indices (IdObiekt, Index) SELECT o, i FROM generate_series(1, 2) AS o, "
             "generate_series(0, 2) AS i ORDER BY o, i");
        auto drzewo = WczytajWarstwy(polaczenie());
        ASSERT_EQ(drzewo.size(), 2u);
        ASSERT_TRUE(drzewo[0].Wierzcholki.empty());
        c.change(drzewo);
        ZapiszWarstwy(polaczenie(), drzewo);
        EXPECT_EQ(scalar("SELECT string_agg(Nazwa || ' ' || (SELECT count(*) FROM obiekty_vertices v WHERE "
                         "v.IdObiekt = o.IdObiekt), ', ' ORDER BY IdObiekt) FROM obiekty o"),
                  c.stored);
        EXPECT_EQ(scalar("SELECT count(*) FROM obiekty_vertices v WHERE NOT EXISTS (SELECT 1 FROM obiekty o "
                         "WHERE o.IdObiekt = v.IdObiekt)"),
                  "0");
    }
}

} // namespace
