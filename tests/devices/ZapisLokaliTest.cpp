#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Object_Lokal.h"
#include "core/Objects_globals.h"
#include "database/TDM.h"
#include "devices/KonfiguracjaPamieciCentrali.h"
#include "devices/Object_Zarvo_Centrala.h"
#include "devices/Urzadzenia.h"
#include "devices/ZapisProgramowania.h"
#include "platform/db/DbError.h"
#include "tests/support/ModelSupport.h"
#include "tests/support/ServerRelay.h"
#include "tests/support/TestDataModule.h"

// The flats' fields a programming run or a read-back brings from a
// controller's image, written back to the flats' rows and records.

namespace {

constexpr int IdCentrali = 1;

class ZapisLokaliTest : public TestSchema {
protected:
    // Flats 1..n of the controller, flat f at memory entry f, with nothing
    // of the image yet: notifications on, to show what a layout without the
    // flag keeps.
    void DodajLokale(int n) {
        exec("INSERT INTO lokale (IdLokalu, Lokal, IdCentralaZarvoGsm, Pin, PowiadamianieWlaczone) "
             "SELECT f, f::text, " + std::to_string(IdCentrali) + ", f, true FROM generate_series(1, " +
             std::to_string(n) + ") f");
        for (int f = 1; f <= n; ++f)
            Lokale->DodajRekord(f, 0, std::to_string(f), IdCentrali, static_cast<std::uint16_t>(f), false, 0, false,
                                "", 0, false, true, 0);
    }

    // Entry p: flat number 100 + p, code 1000 + p, and flags that differ
    // between neighbours.
    static void WypelnijObraz(MapaPamieciCentraliInterface& mapa, int n) {
        for (int p = 1; p <= n; ++p) {
            mapa.UstawNumerLokalu(p, static_cast<std::uint16_t>(100 + p));
            mapa.UstawKodLokalu(p, static_cast<std::uint16_t>(1000 + p));
            mapa.UstawFlagaPin(p, p % 2 == 0);
            mapa.UstawFlagaKod(p, p % 3 == 0);
            mapa.UstawFlagaPowiadamiania(p, p % 5 == 0);
        }
    }

    static std::string Oczekiwany(int p, bool flagaPowiadamiania) {
        auto b = [](bool v) { return std::string(v ? "t" : "f"); };
        return std::to_string(100 + p) + " " + std::to_string(1000 + p) + " " + b(p % 2 == 0) + " " + b(p % 3 == 0) +
               " " + b(flagaPowiadamiania ? p % 5 == 0 : true);
    }

    static std::string WRekordzie(const Object_Lokal& l) {
        auto b = [](bool v) { return std::string(v ? "t" : "f"); };
        return std::to_string(l.LokalCentralaZarvo) + " " + std::to_string(l.KodDomofonu) + " " + b(l.PinWlaczony) +
               " " + b(l.KodDomofonuWlaczony) + " " + b(l.PowiadamianieWlaczone);
    }

    std::string WWierszu(int id) {
        return scalar("SELECT LokalCentralaZarvo || ' ' || KodDomofonu || ' ' || "
                      "CASE WHEN PinWlaczony THEN 't' ELSE 'f' END || ' ' || "
                      "CASE WHEN KodDomofonuWlaczony THEN 't' ELSE 'f' END || ' ' || "
                      "CASE WHEN PowiadamianieWlaczone THEN 't' ELSE 'f' END FROM lokale WHERE IdLokalu = " +
                      std::to_string(id));
    }

    // What is written depends on the image's layout, not on the record.
    Object_Zarvo_Centrala* DodajCentrale() {
        return Centrale->Dodaj(IdCentrali, "Klatka 1", 5, 258, 0xA001, 11, 4 * 256 + 18, false, {}, {}, {}, {}, {});
    }

    bool urzadzenia = (RejestrujUrzadzenia(), true);
    GlobalModel model;
};

// A flat the server refuses is reported alone and keeps its row and record;
// every other flat of the controller is written, on either layout.
TEST_F(ZapisLokaliTest, RefusedFlatIsReportedAndTheOthersAreStored) {
    if (IsSkipped())
        return;
    constexpr int N = 7;
    DodajLokale(N);
    const Object_Zarvo_Centrala* c = DodajCentrale();
    exec("CREATE TABLE odmowy (IdLokalu integer)");
    exec("CREATE FUNCTION odmow() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
         "IF EXISTS (SELECT 1 FROM odmowy WHERE IdLokalu = NEW.IdLokalu) THEN "
         "RAISE EXCEPTION 'odmowa lokalu %', NEW.IdLokalu; END IF; RETURN NEW; END $$");
    exec("CREATE TRIGGER odmowa BEFORE UPDATE ON lokale FOR EACH ROW EXECUTE FUNCTION odmow()");

    struct Przypadek {
        const char* nazwa;
        std::uint8_t typ, wersja;
        int odmowiony; // 0: none
    };
    const Przypadek przypadki[] = {
        {"nothing refused", 4, 18, 0},
        {"the first refused", 4, 18, 1},
        {"one in the middle refused", 4, 18, 4},
        {"the last refused", 4, 18, N},
        {"standard layout, one refused", 1, 100, 3},
    };
    for (const auto& p : przypadki) {
        SCOPED_TRACE(p.nazwa);
        exec("DELETE FROM odmowy");
        exec("UPDATE lokale SET LokalCentralaZarvo = 0, KodDomofonu = 0, PinWlaczony = false, "
             "KodDomofonuWlaczony = false, PowiadamianieWlaczone = true");
        for (int f = 1; f <= N; ++f) {
            auto* l = static_cast<Object_Lokal*>(Lokale->Znajdz(f));
            l->LokalCentralaZarvo = l->KodDomofonu = 0;
            l->PinWlaczony = l->KodDomofonuWlaczony = false;
            l->PowiadamianieWlaczone = true;
        }
        exec("INSERT INTO odmowy VALUES (" + std::to_string(p.odmowiony) + ")");
        KonfiguracjaPamieciCentrali obraz(p.typ, p.wersja, 0xA001);
        WypelnijObraz(*obraz.Mapa, N);

        std::vector<std::string> bledy;
        ZapiszLokale(DM->FDConnection, *c, *obraz.Mapa, [&](const Object_Lokal& l, const platform::db::DbError& e) {
            bledy.push_back(l.Lokal.str() + ": " + e.what());
        });

        if (p.odmowiony) {
            ASSERT_EQ(bledy.size(), 1u);
            EXPECT_EQ(bledy[0].rfind(std::to_string(p.odmowiony) + ": ", 0), 0u) << bledy[0];
            EXPECT_NE(bledy[0].find("odmowa lokalu"), std::string::npos) << bledy[0];
        } else {
            EXPECT_TRUE(bledy.empty()) << bledy.front();
        }
        const bool flaga = obraz.Mapa->MaFlagePowiadamiania();
        for (int f = 1; f <= N; ++f) {
            SCOPED_TRACE("flat " + std::to_string(f));
            const std::string oczekiwany = f == p.odmowiony ? "0 0 f f t" : Oczekiwany(f, flaga);
            EXPECT_EQ(WWierszu(f), oczekiwany);
            EXPECT_EQ(WRekordzie(*static_cast<Object_Lokal*>(Lokale->Znajdz(f))), oczekiwany);
        }
    }
}

// The report of a refused flat may run the event loop, where a load replaces
// the flats' records: the flats after it are still written, into the new
// records, and nothing of the old ones is touched.
TEST_F(ZapisLokaliTest, RecordsReplacedDuringTheReportOfARefusedFlat) {
    if (IsSkipped())
        return;
    constexpr int N = 5;
    constexpr int Odmowiony = 2;
    DodajLokale(N);
    exec("UPDATE lokale SET LokalCentralaZarvo = 0, KodDomofonu = 0, PinWlaczony = false, "
         "KodDomofonuWlaczony = false, PowiadamianieWlaczone = true");
    const Object_Zarvo_Centrala* c = DodajCentrale();
    exec("CREATE FUNCTION odmow() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
         "IF NEW.IdLokalu = " + std::to_string(Odmowiony) + " THEN RAISE EXCEPTION 'odmowa'; END IF; "
         "RETURN NEW; END $$");
    exec("CREATE TRIGGER odmowa BEFORE UPDATE ON lokale FOR EACH ROW EXECUTE FUNCTION odmow()");
    KonfiguracjaPamieciCentrali obraz(4, 18, 0xA001);
    WypelnijObraz(*obraz.Mapa, N);

    int bledy = 0;
    std::vector<std::string> wczytane(std::size_t{N} + 1);
    ZapiszLokale(DM->FDConnection, *c, *obraz.Mapa, [&](const Object_Lokal& l, const platform::db::DbError&) {
        EXPECT_EQ(l.Id(), Odmowiony);
        ++bledy;
        Lokale->Wyczysc();
        for (int f = 1; f <= N; ++f) {
            const Object_Lokal* nowy = Lokale->DodajRekord(f, 0, std::to_string(f), IdCentrali,
                                                           static_cast<std::uint16_t>(f), false, 0, false, "", 0,
                                                           false, true, 0);
            wczytane[static_cast<std::size_t>(f)] = WRekordzie(*nowy);
        }
    });

    EXPECT_EQ(bledy, 1);
    for (int f = 1; f <= N; ++f) {
        SCOPED_TRACE("flat " + std::to_string(f));
        EXPECT_EQ(WWierszu(f), f == Odmowiony ? "0 0 f f t" : Oczekiwany(f, true));
        EXPECT_EQ(WRekordzie(*static_cast<Object_Lokal*>(Lokale->Znajdz(f))),
                  f > Odmowiony ? Oczekiwany(f, true) : wczytane[static_cast<std::size_t>(f)]);
    }
}

// With the server gone every flat would fail alike, each after its own
// attempt to reach the server: the first failure is reported and the flats
// after it are not tried; every record keeps what it held.
TEST_F(ZapisLokaliTest, AServerGoneEndsTheWriteBackAtTheFirstFlat) {
    if (IsSkipped())
        return;
    constexpr int N = 12;
    DodajLokale(N);
    const Object_Zarvo_Centrala* c = DodajCentrale();
    KonfiguracjaPamieciCentrali obraz(4, 18, 0xA001);
    WypelnijObraz(*obraz.Mapa, N);

    std::vector<std::string> wierszePrzed;
    for (int f = 1; f <= N; ++f)
        wierszePrzed.push_back(WWierszu(f));
    std::vector<std::string> bledy;
    {
        const ServerGone odszedl(*this);
        ZapiszLokale(DM->FDConnection, *c, *obraz.Mapa, [&](const Object_Lokal& l, const platform::db::DbError& e) {
            EXPECT_TRUE(e.hasKind(platform::db::DbError::ServerGone)) << e.what();
            bledy.push_back(l.Lokal.str());
        });
    }

    EXPECT_EQ(bledy, std::vector<std::string>{"1"});
    for (int f = 1; f <= N; ++f) {
        SCOPED_TRACE("flat " + std::to_string(f));
        EXPECT_EQ(WRekordzie(*static_cast<Object_Lokal*>(Lokale->Znajdz(f))), "0 0 f f t");
        EXPECT_EQ(WWierszu(f), wierszePrzed[static_cast<std::size_t>(f - 1)]);
    }
}

// Across a network every round trip holds the main thread for its latency:
// a controller's flats take a few, not one or three per flat.
TEST_F(ZapisLokaliTest, FullControllerTakesAFewRoundTrips) {
    if (IsSkipped())
        return;
    const int N = pamiec::liczbaLokali;
    DodajLokale(N);
    ServerRelay relay(host(), port());
    DM->FDConnection.close();
    DM->FDConnection.setHost("127.0.0.1");
    DM->FDConnection.setPort(relay.port());
    DM->FDConnection.open();
    const Object_Zarvo_Centrala* c = DodajCentrale();
    KonfiguracjaPamieciCentrali obraz(4, 18, 0xA001);
    WypelnijObraz(*obraz.Mapa, N);

    std::vector<std::string> bledy;
    const int przed = relay.roundTrips();
    ZapiszLokale(DM->FDConnection, *c, *obraz.Mapa,
                 [&](const Object_Lokal& l, const platform::db::DbError&) { bledy.push_back(l.Lokal.str()); });
    const int rundy = relay.roundTrips() - przed;

    EXPECT_TRUE(bledy.empty());
    EXPECT_LE(rundy, 6) << "round trips for " << N << " flats";
    EXPECT_EQ(scalar("SELECT count(*) FROM lokale WHERE LokalCentralaZarvo = 100 + IdLokalu AND "
                     "KodDomofonu = 1000 + IdLokalu"),
              std::to_string(N));
    EXPECT_EQ(WWierszu(N), Oczekiwany(N, true));
    EXPECT_EQ(WRekordzie(*static_cast<Object_Lokal*>(Lokale->Znajdz(N))), Oczekiwany(N, true));
}

} // namespace
