#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "core/Mozg.h"
#include "core/Object_Adres.h"
#include "core/Object_Identyfikator.h"
#include "core/Object_Miejsce_Parkingowe.h"
#include "core/Object_Uzytkownik.h"
#include "core/Objects_globals.h"
#include "core/ZapiszWyjatek.h"
#include "database/Database.h"
#include "database/OdczytajBaze.h"
#include "database/TDM.h"
#include "database/WynajemMiejsc.h"
#include "tests/support/ModelSupport.h"
#include "tests/support/PollUntil.h"
#include "tests/support/ServerRelay.h"
#include "tests/support/TestDataModule.h"

namespace {

using namespace std::chrono_literals;

// Three spaces for rent of the renters' group 5: 10 and 11 without a renter,
// 12 rented by 200, who holds remote 'aa11'. Resident 201 owns remote
// 'BB22'. Ids start high, so the rows the apply adds take the sequences'
// first values.
constexpr const char* Zasiew = R"sql(
INSERT INTO grupy_uzytkownikow (IdGrupyUzytkownikow, Nazwa) VALUES (5, 'Najemcy');
INSERT INTO adresy (IdAdresu, Ulica, Numer) VALUES (1, 'Lipowa', '7');
INSERT INTO uzytkownicy (IdUzytkownika, IdGrupyUzytkownikow, Imie, Nazwisko, Rodzaj, Wynajmujacy)
    VALUES (200, 5, 'Stary', 'Najemca', 1, true), (201, 1, 'Jan', 'Kowalski', 0, false);
INSERT INTO identyfikatory (IdIdentyfikatora, Rodzaj, NumerSeryjny, IdUzytkownika, IdLokalu, Licznik)
    VALUES (300, 1, 'aa11', 200, 0, 0), (301, 1, 'BB22', 201, 0, 0);
INSERT INTO miejsca_parkingowe (IdMiejscaParkingowego, IdAdresu, Nazwa, DoWynajecia, IdUzytkownikaWynajmujacego,
    IdGrupyUzytkownikowWynajmujacy, IdParkingPlaceCloud)
    VALUES (10, 1, 'P10', true, 0, 5, 1010), (11, 1, 'P11', true, 0, 5, 1011), (12, 1, 'P12', true, 200, 5, 1012);
)sql";

DataCzas Dni(int dni) {
    return std::chrono::time_point_cast<std::chrono::microseconds>(TerazLokalnie() + std::chrono::days{dni});
}

WierszWynajmu Wiersz(int miejsce, const std::string& imie, int idRent, const std::string& numer) {
    return {miejsce, imie, "Nowak", Dni(-1), Dni(1), idRent, numer, 1, Dni(-2)};
}

// Anna Nowak (500), not yet in the model, takes space 10 with the remote 600
// of the code kod.
ZmianaWynajmu AnnaBierzeMiejsce10(const std::string& kod) {
    ZmianaWynajmu bierze;
    bierze.idMiejsca = 10;
    bierze.idWynajmujacego = 500;
    bierze.nowy = NowyWynajmujacy{500, 5, "Anna", "Nowak", "", "", "", ""};
    bierze.dodane = {{600, 500, 1, kod, Dni(-2)}};
    return bierze;
}

// Counts the walks over the model that hand every element's links to a
// visitor, as a deletion's cut of the links does.
int przejsciaModelu = 0;
class SondaPrzejsc final : public Object {
public:
    explicit SondaPrzejsc(int id) : Object(id) {}
    void DlaLinkow(Linki&) override { ++przejsciaModelu; }
};

class WynajemMiejscTest : public TestSchema {
protected:
    void SetUp() override {
        TestSchema::SetUp();
        if (IsSkipped())
            return;
        exec(Zasiew);
        OdczytajBaze();
        ObiektyInicjalizuj();
    }

    // The rows as a download writes them; the number written.
    std::optional<int> Pobierz(const std::vector<WierszWynajmu>& wiersze) {
        db::Connection c;
        ParametryPolaczenia::Z(DM->FDConnection).Ustaw(c);
        c.open();
        return ZapiszWynajmy(c, wiersze);
    }

    // One pass, its changes taken between "ticks" until it ends.
    TDM::WynikWynajmu Zastosuj() {
        TDM::WynikWynajmu suma = DM->SynchronizujWynajemMiejsc(true);
        EXPECT_TRUE(suma.rozpoczety);
        const auto koniec = std::chrono::steady_clock::now() + 20s;
        while (DM->WynajemWToku() && std::chrono::steady_clock::now() < koniec) {
            std::this_thread::sleep_for(2ms);
            const TDM::WynikWynajmu w = DM->SynchronizujWynajemMiejsc(false);
            suma.zmiany += w.zmiany;
            suma.brakMiejsca = suma.brakMiejsca || w.brakMiejsca;
        }
        EXPECT_FALSE(DM->WynajemWToku());
        return suma;
    }

    // A new database in which 200, the renter the old tables had, is a
    // resident holding remote 'dd44' under the id of the old renter's remote.
    void NowaBaza() {
        ASSERT_TRUE(UtworzBaze());
        exec("INSERT INTO uzytkownicy (IdUzytkownika, IdGrupyUzytkownikow, Imie, Nazwisko, Rodzaj, Wynajmujacy) "
             "VALUES (200, 1, 'Nowy', 'Mieszkaniec', 0, false);"
             "INSERT INTO identyfikatory (IdIdentyfikatora, Rodzaj, NumerSeryjny, IdUzytkownika, IdLokalu, Licznik) "
             "VALUES (300, 1, 'dd44', 200, 0, 0)");
    }

    // The new database's model after the ticks that take whatever the
    // rentals' pass still hands over.
    void OdczytajITaktuj() {
        OdczytajBaze();
        ObiektyInicjalizuj();
        EXPECT_TRUE(PollUntil([] { DM->SynchronizujWynajemMiejsc(false); }, [] { return !DM->WynajemWToku(); }, 20s,
                              2ms));
    }

    void NowaBazaNietknieta() {
        EXPECT_EQ(scalar("SELECT string_agg(IdUzytkownika || ':' || Imie, ',') FROM uzytkownicy"), "200:Nowy");
        EXPECT_EQ(scalar("SELECT string_agg(IdIdentyfikatora || ':' || NumerSeryjny || ':' || IdUzytkownika, ',') "
                         "FROM identyfikatory"),
                  "300:dd44:200");
        ASSERT_NE(Uzytkownicy->Znajdz(200), nullptr);
        EXPECT_FALSE(static_cast<const Object_Uzytkownik*>(Uzytkownicy->Znajdz(200))->Wynajmujacy);
        const Object_Identyfikator* dd = Identyfikatory->ZnajdzNumer(1, "dd44");
        ASSERT_NE(dd, nullptr);
        EXPECT_EQ(dd->Id(), 300);
        EXPECT_EQ(dd->IdUzytkownika, 200);
    }

    const Object_Miejsce_Parkingowe* Miejsce(int id) {
        return static_cast<const Object_Miejsce_Parkingowe*>(MiejscaParkingowe->Znajdz(id));
    }
    std::string Log() {
        std::ifstream in(FolderDokumentow() + "/kandor_exception.log");
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    GlobalModel model;
};

TEST_F(WynajemMiejscTest, RentersComeAndGoWithTheirIdentifiersAndASecondApplyChangesNothing) {
    // Space 10: two remotes, one of them resident 201's (in another case);
    // space 11: a rental without an identifier; space 12's rental ended.
    ASSERT_EQ(Pobierz({Wiersz(10, "Anna", 1, "CC33"), Wiersz(10, "Anna", 2, "bb22"), Wiersz(11, "Ewa", 0, "")}), 3);
    const TDM::WynikWynajmu w = Zastosuj();
    EXPECT_FALSE(w.brakMiejsca);
    EXPECT_EQ(w.zmiany, 3);

    const int anna = std::stoi(scalar("SELECT IdUzytkownikaWynajmujacego FROM miejsca_parkingowe WHERE IdMiejscaParkingowego=10"));
    const int ewa = std::stoi(scalar("SELECT IdUzytkownikaWynajmujacego FROM miejsca_parkingowe WHERE IdMiejscaParkingowego=11"));
    ASSERT_GT(anna, 0);
    ASSERT_GT(ewa, 0);
    EXPECT_EQ(scalar("SELECT Imie || '|' || Rodzaj || '|' || Wynajmujacy || '|' || IdGrupyUzytkownikow FROM uzytkownicy "
                     "WHERE IdUzytkownika=" + std::to_string(anna)),
              "Anna|1|true|5");
    EXPECT_EQ(scalar("SELECT string_agg(NumerSeryjny || ':' || IdUzytkownika, ',' ORDER BY NumerSeryjny) FROM identyfikatory"),
              "BB22:201,CC33:" + std::to_string(anna)) << "the other resident keeps the serial; 200's remote is gone";
    EXPECT_EQ(scalar("SELECT count(*) FROM identyfikatory WHERE IdUzytkownika=" + std::to_string(ewa)), "0");
    EXPECT_EQ(scalar("SELECT count(*) FROM uzytkownicy WHERE IdUzytkownika=200"), "0");
    EXPECT_EQ(scalar("SELECT IdUzytkownikaWynajmujacego FROM miejsca_parkingowe WHERE IdMiejscaParkingowego=12"), "0");

    // The model as the tables.
    ASSERT_NE(Miejsce(10)->UzytkownikWynajmujacy, nullptr);
    EXPECT_EQ(Miejsce(10)->UzytkownikWynajmujacy->Id(), anna);
    EXPECT_EQ(Miejsce(10)->UzytkownikWynajmujacy->Imie.str(), "Anna");
    EXPECT_TRUE(Miejsce(10)->UzytkownikWynajmujacy->Wynajmujacy);
    EXPECT_EQ(Miejsce(12)->IdUzytkownikaWynajmujacego, 0);
    EXPECT_EQ(Miejsce(12)->UzytkownikWynajmujacy, nullptr);
    EXPECT_EQ(Uzytkownicy->Znajdz(200), nullptr);
    EXPECT_EQ(Identyfikatory->Znajdz(300), nullptr);
    const Object_Identyfikator* cc = Identyfikatory->ZnajdzNumer(1, "cc33");
    ASSERT_NE(cc, nullptr);
    EXPECT_EQ(cc->IdUzytkownika, anna);
    EXPECT_EQ(cc->Uzytkownik, Miejsce(10)->UzytkownikWynajmujacy);
    EXPECT_EQ(Identyfikatory->ZnajdzNumer(1, "bb22")->IdUzytkownika, 201);

    const std::string przed = scalar("SELECT (SELECT count(*) FROM uzytkownicy) || '/' || (SELECT count(*) FROM identyfikatory)");
    EXPECT_EQ(Zastosuj().zmiany, 0);
    EXPECT_EQ(scalar("SELECT (SELECT count(*) FROM uzytkownicy) || '/' || (SELECT count(*) FROM identyfikatory)"), przed);

    // The rental ends: the next download no longer has it.
    ASSERT_EQ(Pobierz({Wiersz(11, "Ewa", 0, "")}), 1);
    EXPECT_EQ(Zastosuj().zmiany, 1);
    EXPECT_EQ(scalar("SELECT count(*) FROM uzytkownicy WHERE IdUzytkownika=" + std::to_string(anna)), "0");
    EXPECT_EQ(scalar("SELECT count(*) FROM identyfikatory WHERE NumerSeryjny='CC33'"), "0");
    EXPECT_EQ(Identyfikatory->ZnajdzNumer(1, "cc33"), nullptr);
    EXPECT_EQ(Miejsce(10)->UzytkownikWynajmujacy, nullptr);
    EXPECT_EQ(scalar("SELECT count(*) FROM miejsca_parkingowe_wynajem"), "4") << "rows no longer sent stay";
}

// Rentals that end together reach the model in batches; each deletion cuts
// the links to what leaves with one walk over the whole model, so a batch
// walks it once for its identifiers and once for its renters, not twice per
// rental: on a large estate each walk costs the tick a slot of its own.
TEST_F(WynajemMiejscTest, RentalsEndedTogetherWalkTheModelTwicePerBatch) {
    constexpr int Najemcy = 20;
    std::string sql;
    for (int i = 0; i < Najemcy; ++i) {
        const std::string m = std::to_string(20 + i), u = std::to_string(220 + i), id = std::to_string(320 + i);
        sql += "INSERT INTO uzytkownicy (IdUzytkownika, IdGrupyUzytkownikow, Imie, Nazwisko, Rodzaj, Wynajmujacy) "
               "VALUES (" + u + ", 5, 'N', 'N', 1, true);"
               "INSERT INTO identyfikatory (IdIdentyfikatora, Rodzaj, NumerSeryjny, IdUzytkownika, IdLokalu, Licznik) "
               "VALUES (" + id + ", 1, 'r" + id + "', " + u + ", 0, 0);"
               "INSERT INTO miejsca_parkingowe (IdMiejscaParkingowego, IdAdresu, Nazwa, DoWynajecia, "
               "IdUzytkownikaWynajmujacego, IdGrupyUzytkownikowWynajmujacy, IdParkingPlaceCloud) VALUES (" + m +
               ", 1, 'P" + m + "', true, " + u + ", 5, " + std::to_string(1020 + i) + ");";
    }
    exec(sql);
    OdczytajBaze();
    ObiektyInicjalizuj();
    auto* sonda = new SondaPrzejsc(999);
    ASSERT_TRUE(Adresy->Dodaj(sonda));
    przejsciaModelu = 0;

    ASSERT_TRUE(DM->SynchronizujWynajemMiejsc(true).rozpoczety);
    int partie = 0, zmiany = 0;
    EXPECT_TRUE(PollUntil(
        [&] {
            const TDM::WynikWynajmu w = DM->SynchronizujWynajemMiejsc(false);
            partie += w.zmiany > 0;
            zmiany += w.zmiany;
        },
        [] { return !DM->WynajemWToku(); }, 20s, 2ms));
    const int przejscia = przejsciaModelu;
    Adresy->Odlacz(sonda);
    delete sonda;

    EXPECT_EQ(zmiany, Najemcy + 1) << "space 12's rental ends too";
    EXPECT_LE(przejscia, 2 * partie) << partie << " batches";
    EXPECT_EQ(scalar("SELECT count(*) FROM uzytkownicy WHERE Wynajmujacy"), "0");
    EXPECT_EQ(scalar("SELECT count(*) FROM identyfikatory"), "1");
    for (int i = 0; i < Najemcy; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Uzytkownicy->Znajdz(220 + i), nullptr);
        EXPECT_EQ(Identyfikatory->Znajdz(320 + i), nullptr);
        EXPECT_EQ(Identyfikatory->ZnajdzNumer(1, "r" + std::to_string(320 + i)), nullptr);
        EXPECT_EQ(Miejsce(20 + i)->IdUzytkownikaWynajmujacego, 0);
        EXPECT_EQ(Miejsce(20 + i)->UzytkownikWynajmujacy, nullptr);
    }
    EXPECT_NE(Identyfikatory->ZnajdzNumer(1, "bb22"), nullptr);
}

// Within one batch a remote may pass from a renter whose rows no longer
// name it to the renter of a later space; a change of older tables is
// refused whatever it holds.
TEST_F(WynajemMiejscTest, ABatchHandsARemoteOnAndRefusesAChangeOfOlderTables) {
    ZmianaWynajmu oddaje;
    oddaje.idMiejsca = 12;
    oddaje.idWynajmujacego = 200;
    oddaje.usuniete = {300};
    const ZmianaWynajmu bierze = AnnaBierzeMiejsce10("AA11");
    ZmianaWynajmu stara;
    stara.pokolenie = 7;
    stara.idMiejsca = 11;
    stara.idWynajmujacego = 0;
    stara.usunietyUzytkownik = 201;
    stara.usuniete = {301};

    EXPECT_EQ(ZastosujZmianyWynajmu({oddaje, bierze, stara}, 0), 2);
    EXPECT_EQ(Identyfikatory->Znajdz(300), nullptr);
    const Object_Identyfikator* aa = Identyfikatory->ZnajdzNumer(1, "aa11");
    ASSERT_NE(aa, nullptr);
    EXPECT_EQ(aa->Id(), 600);
    ASSERT_NE(aa->Uzytkownik, nullptr);
    EXPECT_EQ(aa->Uzytkownik->Id(), 500);
    ASSERT_NE(Miejsce(10)->UzytkownikWynajmujacy, nullptr);
    EXPECT_EQ(Miejsce(10)->UzytkownikWynajmujacy->Id(), 500);
    EXPECT_NE(Uzytkownicy->Znajdz(201), nullptr) << "the change of older tables";
    EXPECT_NE(Identyfikatory->Znajdz(301), nullptr);
}

// A rental that began and ended before the changes were taken (the system
// stopped meanwhile) leaves nothing of it behind: its remote goes too,
// also when the model read it from no table.
TEST_F(WynajemMiejscTest, ARentalBegunAndEndedInOneBatchLeavesNoRemote) {
    const ZmianaWynajmu bierze = AnnaBierzeMiejsce10("EE55");
    ZmianaWynajmu oddaje;
    oddaje.idMiejsca = 10;
    oddaje.idWynajmujacego = 0;
    oddaje.usunietyUzytkownik = 500;
    oddaje.usuniete = {600};

    EXPECT_EQ(ZastosujZmianyWynajmu({bierze, oddaje}, 0), 2);
    EXPECT_EQ(Identyfikatory->Znajdz(600), nullptr);
    EXPECT_EQ(Identyfikatory->ZnajdzNumer(1, "ee55"), nullptr);
    EXPECT_EQ(Uzytkownicy->Znajdz(500), nullptr);
    EXPECT_EQ(Miejsce(10)->IdUzytkownikaWynajmujacego, 0);
}

// The cloud's names have no bound of their own: one longer than the
// column is cut to its 55 characters, never inside a character, and the
// renter still comes.
TEST_F(WynajemMiejscTest, ANameLongerThanItsColumnIsCutAndTheRenterComes) {
    std::string imie, nazwisko, imie55, nazwisko55;
    for (int i = 0; i < 60; ++i) {
        imie += "ż";
        nazwisko += i % 2 ? "a" : "ł";
        if (i == 54) {
            imie55 = imie;
            nazwisko55 = nazwisko;
        }
    }
    WierszWynajmu wiersz = Wiersz(10, imie, 1, "CC33");
    wiersz.nazwisko = nazwisko;
    ASSERT_EQ(Pobierz({wiersz}), 1);
    EXPECT_EQ(scalar("SELECT char_length(Imie) || '/' || char_length(Nazwisko) FROM miejsca_parkingowe_wynajem"),
              "55/55");
    Zastosuj();
    ASSERT_NE(Miejsce(10)->UzytkownikWynajmujacy, nullptr);
    EXPECT_EQ(Miejsce(10)->UzytkownikWynajmujacy->Imie.str(), imie55);
    EXPECT_EQ(Miejsce(10)->UzytkownikWynajmujacy->Nazwisko.str(), nazwisko55);
    EXPECT_NE(Identyfikatory->ZnajdzNumer(1, "cc33"), nullptr);
}

TEST_F(WynajemMiejscTest, ASpaceTheModelLacksIsReportedAndEndedRentalsWait) {
    // Space 5 comes first and is not in the model: the pass stops there, and
    // space 12, whose rows it never reached, keeps its renter.
    ASSERT_EQ(Pobierz({Wiersz(5, "Obcy", 1, "DD44"), Wiersz(10, "Anna", 1, "CC33")}), 2);
    const TDM::WynikWynajmu w = Zastosuj();
    EXPECT_TRUE(w.brakMiejsca);
    EXPECT_EQ(w.zmiany, 0);
    EXPECT_EQ(scalar("SELECT IdUzytkownikaWynajmujacego FROM miejsca_parkingowe WHERE IdMiejscaParkingowego=12"), "200");
    EXPECT_NE(Uzytkownicy->Znajdz(200), nullptr);
    EXPECT_EQ(scalar("SELECT count(*) FROM identyfikatory"), "2");
}

TEST_F(WynajemMiejscTest, ARefusedIdentifierIsLeftOutAndTheRenterStillComes) {
    exec("CREATE FUNCTION odmow() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
         "IF NEW.NumerSeryjny = 'ZLY' THEN RAISE EXCEPTION 'odmowa identyfikatora'; END IF; RETURN NEW; END $$;"
         "CREATE TRIGGER odmow BEFORE INSERT ON identyfikatory FOR EACH ROW EXECUTE FUNCTION odmow()");
    ASSERT_EQ(Pobierz({Wiersz(10, "Anna", 1, "ZLY"), Wiersz(10, "Anna", 2, "CC33")}), 2);
    Zastosuj();
    ASSERT_NE(Miejsce(10)->UzytkownikWynajmujacy, nullptr);
    const int anna = Miejsce(10)->IdUzytkownikaWynajmujacego;
    EXPECT_EQ(scalar("SELECT string_agg(NumerSeryjny, ',') FROM identyfikatory WHERE IdUzytkownika=" + std::to_string(anna)),
              "CC33");
    EXPECT_EQ(Identyfikatory->ZnajdzNumer(1, "zly"), nullptr);
    EXPECT_NE(Identyfikatory->ZnajdzNumer(1, "cc33"), nullptr);
    EXPECT_NE(Log().find("odmowa identyfikatora"), std::string::npos);
}

TEST_F(WynajemMiejscTest, ADownloadKeepsWhatTheServerTakesAndAFailedOneKeepsTheRowsBefore) {
    ASSERT_EQ(Pobierz({Wiersz(10, "Anna", 1, "CC33"), Wiersz(11, "Ewa", 1, "EE55")}), 2);
    // A row the server refuses is skipped; the rows around it still count.
    exec("CREATE FUNCTION odmow() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
         "IF NEW.Imie = 'Zly' THEN RAISE EXCEPTION 'odmowa wiersza'; END IF; RETURN NEW; END $$;"
         "CREATE TRIGGER odmow BEFORE INSERT OR UPDATE ON miejsca_parkingowe_wynajem FOR EACH ROW EXECUTE FUNCTION odmow()");
    EXPECT_EQ(Pobierz({Wiersz(10, "Anna", 1, "CC33"), Wiersz(12, "Zly", 1, "FF66"), Wiersz(11, "Ewa", 1, "EE55")}), 2);
    EXPECT_NE(Log().find("odmowa wiersza"), std::string::npos);
    EXPECT_EQ(scalar("SELECT string_agg(Imie, ',' ORDER BY Imie) FROM miejsca_parkingowe_wynajem "
                     "WHERE DataCzasAktualizacji IS NOT NULL"),
              "Anna,Ewa");

    // A failure at the commit takes the whole download back: the rows the
    // download before confirmed stay confirmed.
    exec("DROP TRIGGER odmow ON miejsca_parkingowe_wynajem;"
         "CREATE FUNCTION odmow_pozniej() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
         "IF NEW.Imie = 'Zly' THEN RAISE EXCEPTION 'odmowa zatwierdzenia'; END IF; RETURN NEW; END $$;"
         "CREATE CONSTRAINT TRIGGER odmow_pozniej AFTER INSERT ON miejsca_parkingowe_wynajem "
         "DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION odmow_pozniej()");
    EXPECT_EQ(Pobierz({Wiersz(12, "Zly", 1, "FF66")}), std::nullopt);
    EXPECT_NE(Log().find("odmowa zatwierdzenia"), std::string::npos);
    EXPECT_EQ(scalar("SELECT string_agg(Imie, ',' ORDER BY Imie) FROM miejsca_parkingowe_wynajem "
                     "WHERE DataCzasAktualizacji IS NOT NULL"),
              "Anna,Ewa");
}

// The pass ended space 12's rental (renter 200, remote 300) and its change
// still waits for the model when a new database is made: the new database's
// resident 200 and remote 300 are other people's.
TEST_F(WynajemMiejscTest, AChangeOfThePassBeforeANewDatabaseIsNotTakenIntoItsModel) {
    ASSERT_TRUE(DM->SynchronizujWynajemMiejsc(true).rozpoczety);
    ASSERT_TRUE(PollUntil([] {}, [&] { return scalarNow("SELECT count(*) FROM uzytkownicy WHERE IdUzytkownika=200") == "0"; },
                          20s, 2ms));
    NowaBaza();
    OdczytajITaktuj();
    NowaBazaNietknieta();
}

// A pass that has read the old tables and waits (here for the rentals' lock,
// held by a download) when the new database is made touches nothing of the
// new tables: it neither rents space 10 in them nor ends 200's rental there.
TEST_F(WynajemMiejscTest, APassUnderWayWhenANewDatabaseIsMadeChangesNothingOfIt) {
    ASSERT_EQ(Pobierz({Wiersz(10, "Anna", 1, "CC33")}), 1);
    std::atomic<bool> trzyma{false}, pusc{false};
    std::thread pobieranie([&] {
        TDM::Zablokuj();
        trzyma = true;
        PollUntil([] {}, [&] { return pusc.load(); }, 60s, 2ms);
        TDM::Odblokuj();
    });
    struct Pusc {
        std::atomic<bool>& pusc;
        std::thread& watek;
        ~Pusc() {
            pusc = true;
            watek.join();
        }
    } puscNaKoniec{pusc, pobieranie};
    ASSERT_TRUE(PollUntil([] {}, [&] { return trzyma.load(); }, 20s, 2ms));
    ASSERT_TRUE(DM->SynchronizujWynajemMiejsc(true).rozpoczety);
    // The pass has read the rows and opened space 10's transaction.
    ASSERT_TRUE(PollUntil([] {}, [&] {
        return scalarNow("SELECT count(*) FROM pg_stat_activity WHERE datname=current_database() "
                         "AND state='idle in transaction'") == "1";
    }, 20s, 2ms));
    NowaBaza();
    pusc = true;
    OdczytajITaktuj();
    NowaBazaNietknieta();
}

TEST_F(WynajemMiejscTest, TheCallerNeverWaitsWhileTheServerIsSilent) {
    ASSERT_EQ(Pobierz({Wiersz(10, "Anna", 1, "CC33")}), 1);
    ServerRelay relay(host(), port());
    relay.setMode(ServerRelay::Mode::Silent);
    DM->FDConnection.setHost("127.0.0.1");
    DM->FDConnection.setPort(relay.port()); // the pass connects through the relay
    ASSERT_TRUE(DM->SynchronizujWynajemMiejsc(true).rozpoczety);
    EXPECT_FALSE(DM->SynchronizujWynajemMiejsc(true).rozpoczety) << "one pass at a time";
    auto najdluzej = std::chrono::steady_clock::duration::zero();
    const auto koniec = std::chrono::steady_clock::now() + 1s;
    while (std::chrono::steady_clock::now() < koniec) {
        const auto start = std::chrono::steady_clock::now();
        DM->SynchronizujWynajemMiejsc(false);
        najdluzej = std::max(najdluzej, std::chrono::steady_clock::now() - start);
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(DM->WynajemWToku());
    EXPECT_LT(najdluzej, TDM::CzasPolaczenia / 4) << "far below what one wait for the server takes";
    DM->FDConnection.setPort(port());
}

} // namespace
