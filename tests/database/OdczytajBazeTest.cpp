#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/Mozg.h"
#include "core/Object_Administrator.h"
#include "core/Object_Brama.h"
#include "core/Object_Grupa_Zdarzen.h"
#include "core/Object_Identyfikator.h"
#include "core/Object_Karta.h"
#include "core/Object_Lokal.h"
#include "core/Object_Przejazd.h"
#include "core/Object_Przycisk.h"
#include "core/Object_Rodzaj_Zdarzenia.h"
#include "core/Object_Rodzaj_Zdarzenia_Wbudowane.h"
#include "core/Object_Synapsa.h"
#include "core/Object_Uzytkownik.h"
#include "core/Object_Uzytkownik_Lokal.h"
#include "core/Object_Wejscie.h"
#include "core/Object_Wyjscie.h"
#include "core/Object_Zdarzenia_Akcja.h"
#include "core/Object_Zdarzenie.h"
#include "core/Objects_globals.h"
#include "database/OdczytajBaze.h"
#include "database/TDM.h"
#include "platform/db/DbError.h"
#include "tests/support/ModelSupport.h"
#include "tests/support/SettableClock.h"
#include "tests/support/TestDataModule.h"

namespace {

// A row in every table the load reads, and a few that show its rules.
constexpr const char* Zasiew = R"sql(
INSERT INTO rodzaj_zdarzenia (IdRodzajZdarzenia, Nazwa, Grupa, CzasTrwania) VALUES (1, 'Pożar', 1, 30);
INSERT INTO magistrale (IdMagistrali, Com, Wersja, Predkosc, Nazwa) VALUES (1, 3, 2, 19200, 'M1');
INSERT INTO karty (IdKarty, IdRodzajKarty, IdMagistrali, Adres, Nazwa) VALUES (1, 300, 1, 5, 'Brama A');
INSERT INTO czytniki (IdCzytnika, IdKarty, Czytnik, Nazwa) VALUES (1, 1, 1, 'wjazd');
INSERT INTO wejscia (IdWejscia, IdKarty, Wejscie, Nazwa) VALUES (1, 1, 1, 'pętla');
INSERT INTO wyjscia (IdWyjscia, IdKarty, Wyjscie, Nazwa, ImpulsCzasAktywny, ImpulsCzasNieaktywny)
    VALUES (1, 1, 1, 'szlaban', 500, 500), (2, 1, 2, 'lampa', NULL, NULL);
INSERT INTO przyciski (IdPrzycisku, Etykieta, Rodzaj, WszystkieWarstwy) VALUES (1, 'Otwórz', 1, 5);
INSERT INTO neurony (IdNeuronu, Nazwa, Rodzaj, GodzinaOd, GodzinaDo) VALUES (1, 'noc', 1, 5632, 1536);
INSERT INTO synapsy (IdSynapsy, IdWejscia, IdWyjscia, Negacja, Opoznienie) VALUES (1, 1, 1, 2, 3);
INSERT INTO grupy_uzytkownikow (IdGrupyUzytkownikow, Nazwa) VALUES (1, 'Mieszkańcy');
INSERT INTO grupy_uzytkownikow_bramy (IdGrupyUzytkownikowBramy, IdGrupyUzytkownikow, IdBramy, Przycisk)
    VALUES (1, 1, 1, 0);
INSERT INTO uzytkownicy (IdUzytkownika, IdGrupyUzytkownikow, Imie, Nazwisko) VALUES (1, 1, 'Jan', 'Kowalski');
INSERT INTO bramy (IdBramy, Nazwa, IdWyjsciaOtworz, CzasOtwierania, GeoSzerokosc, GeoDlugosc)
    VALUES (2, 'Wjazd', 1, 15000, 52.25, 21.0), (1, 'Wyjazd', 2, 15000, NULL, NULL);
INSERT INTO identyfikatory (IdIdentyfikatora, Rodzaj, NumerSeryjny, IdUzytkownika, OgraniczenieDo)
    VALUES (1, 1, 'ABC123', 1, '2030-01-02 03:04:05');
INSERT INTO przejazdy (IdPrzejazdu, Nazwa, IdBramy, BezCzytnika, Posredni) VALUES (1, 'Wjazd', 2, 1, NULL);
INSERT INTO przejazdy_podtrzymanie (IdPrzejazdPodtrzymanie, IdPrzejazdu, IdWejscia) VALUES (1, 1, 1);
INSERT INTO przejazdy_posrednie (IdPrzejazdPosredni, IdPrzejazduMacierzystego, IdPrzejazdu) VALUES (1, 1, 1);
INSERT INTO adresy (IdAdresu, Ulica, Numer) VALUES (1, 'Lipowa', '7');
INSERT INTO grupy_lokali (IdGrupyLokali, Nazwa) VALUES (1, 'Klatka A');
INSERT INTO lokale (IdLokalu, IdAdresu, Lokal, Pin) VALUES (1, 1, '12', 4321), (2, NULL, NULL, NULL);
INSERT INTO grupy_lokali_lokale (IdGrupyLokaliLokale, IdGrupyLokali, IdLokalu) VALUES (1, 1, 1);
INSERT INTO obszary (IdObszaru, Nazwa) VALUES (1, 'Parter');
INSERT INTO obszary_obiekty (IdObszaryObiekty, IdObszaru, IdLokalu) VALUES (1, 1, 1);
INSERT INTO zdarzenia_akcje (IdZdarzeniaAkcja, IdRodzajZdarzeniaWbudowane, IdWyjscia, Wlaczenie, Czas)
    VALUES (1, 22, 1, true, 5);
INSERT INTO miejsca_parkingowe (IdMiejscaParkingowego, Nazwa, IdLokalu) VALUES (1, 'P1', 1);
INSERT INTO uzytkownicy_lokale (IdUzytkownikLokal, IdUzytkownika, IdLokalu)
    VALUES (1, 1, 1), (2, 99, 1), (3, 1, 98);
)sql";

class OdczytajBazeTest : public TestSchema {
protected:
    void SetUp() override {
        TestSchema::SetUp();
        exec(Zasiew);
    }
    GlobalModel model;
};

TEST_F(OdczytajBazeTest, FillsEveryContainerByItsRules) {
    Administratorzy->DodajRekord(1, "admin", "", 1);
    Objects_Zdarzenia::DodajZdarzenieWbudowane(Zdarzenia, 27, TerazLokalnie(), 0, 0, 0, 0);

    OdczytajBaze();

    for (NumerKontenera nr : {NrRodzajeZdarzen, NrMagistrale, NrKarty, NrCzytniki, NrWejscia,
                              NrPrzyciski, NrNeurony, NrSynapsy, NrGrupyUzytkownikow, NrGrupyUzytkownikowBramy,
                              NrUzytkownicy, NrIdentyfikatory, NrPrzejazdy, NrPrzejazdyPodtrzymanie,
                              NrPrzejazdyPosrednie, NrAdresy, NrGrupyLokali, NrGrupyLokaliLokale, NrObszary,
                              NrObszaryObiekty, NrZdarzeniaAkcje, NrMiejscaParkingowe})
        EXPECT_EQ(KontenerGlobalny(nr)->Ilosc(), 1) << "container " << nr;
    EXPECT_GE(RodzajeZdarzenWbudowane->Ilosc(), 29);
    EXPECT_EQ(std::to_string(GrupyZdarzen->Ilosc()), scalar("SELECT count(*) FROM grupy_zdarzen"));

    const auto* karta = static_cast<Object_Karta*>(Karty->Znajdz(1));
    EXPECT_EQ(std::string(karta->Nazwa), "Brama A");
    EXPECT_EQ(karta->Adres, 5);
    EXPECT_EQ(std::string(static_cast<Object_Identyfikator*>(Identyfikatory->Znajdz(1))->NumerSeryjny()), "abc123");
    EXPECT_TRUE(static_cast<Object_Przycisk*>(Przyciski->Znajdz(1))->WszystkieWarstwy);
    EXPECT_DOUBLE_EQ(static_cast<Object_Brama*>(Bramy->Znajdz(2))->GeoSzerokosc, 52.25);
    // A gate without a position keeps none: a NULL is not the point 0, 0.
    EXPECT_EQ(static_cast<Object_Brama*>(Bramy->Znajdz(1))->GeoDlugosc, BrakPolozenia);

    // Nulls read as 0 and empty text; pulse times are not read.
    const auto* pusty = static_cast<Object_Lokal*>(Lokale->Znajdz(2));
    EXPECT_EQ(pusty->IdAdresu, 0);
    EXPECT_EQ(std::string(pusty->Lokal), "");
    EXPECT_EQ(static_cast<Object_Wyjscie*>(Wyjscia->Znajdz(1))->ImpulsCzasAktywny, 0u);

    // Outputs and gates keep the table's key order; the others are sorted.
    EXPECT_EQ(Ids(*Wyjscia), (std::vector<int>{1, 2}));
    EXPECT_EQ(Ids(*Bramy), (std::vector<int>{1, 2}));

    // Links to a deleted resident or flat are gone from the table and the model.
    EXPECT_EQ(Ids(*UzytkownicyLokale), (std::vector<int>{1}));
    EXPECT_EQ(scalar("SELECT count(*) FROM uzytkownicy_lokale"), "1");

    // The run's events start again; the administrators are not the load's.
    EXPECT_EQ(Zdarzenia->Ilosc(), 0);
    EXPECT_EQ(Administratorzy->Ilosc(), 1);
    EXPECT_FALSE(DM->TableGrupyZdarzen.active());
}

// A table of an old schema that lacks a column fails the load half-way:
// the live model stays the previous load, whole, and the error reaches the
// caller.
TEST_F(OdczytajBazeTest, FailureHalfWayKeepsThePreviousModel) {
    OdczytajBaze();
    Object* karta = Karty->Znajdz(1);
    Objects* lokale = Lokale;
    exec("INSERT INTO karty (IdKarty, IdRodzajKarty, IdMagistrali, Adres, Nazwa) VALUES (2, 300, 1, 6, 'B')");
    exec("ALTER TABLE lokale DROP COLUMN Pin");

    EXPECT_ANY_THROW(OdczytajBaze());

    EXPECT_EQ(Karty->Znajdz(1), karta);
    EXPECT_EQ(Karty->Ilosc(), 1);
    EXPECT_EQ(Lokale, lokale);
    EXPECT_EQ(Lokale->Ilosc(), 2);
    EXPECT_EQ(KontenerGlobalny(NrKarty), static_cast<Objects*>(Karty));
}

// Large containers are sorted while the next tables are read: they still
// arrive in kind 0 order, the identifiers' lookups (whose index is built
// beside their sort) give each repeated number to its lowest id, and a step
// failing while such a sort runs leaves the previous model as it was.
TEST_F(OdczytajBazeTest, LargeTablesArriveSortedAndAFailureAfterThemKeepsTheModel) {
    exec("INSERT INTO identyfikatory (IdIdentyfikatora, Rodzaj, NumerSeryjny, IdUzytkownika) "
         "SELECT 100 + i, 1, upper(substr(md5(i::text), 1, 10)), i FROM generate_series(1, 12000) i");
    // The same numbers again under higher ids, one of them in another kind.
    exec("INSERT INTO identyfikatory (IdIdentyfikatora, Rodzaj, NumerSeryjny, IdUzytkownika) "
         "SELECT 20000 + i, 1 + (i % 2), lower(substr(md5(i::text), 1, 10)), 0 FROM generate_series(1, 100) i");
    exec("INSERT INTO uzytkownicy (IdUzytkownika, Nazwisko, Imie) "
         "SELECT 100 + i, 'Nazwisko ' || (i % 997), 'Imię ' || i FROM generate_series(1, 11000) i");
    OdczytajBaze();
    for (NumerKontenera nr : {NrIdentyfikatory, NrUzytkownicy}) {
        const Objects* k = KontenerGlobalny(nr);
        ASSERT_GT(k->Rozmiar(), 10000);
        for (int i = 1; i < k->Rozmiar(); ++i)
            ASSERT_LE(k->Porownaj(0, k->Element(i - 1), k->Element(i)), 0) << "position " << i;
    }
    EXPECT_EQ(Identyfikatory->Powtorzone(), 50);
    for (int i : {1, 2, 77, 100, 5000, 12000}) {
        SCOPED_TRACE(i);
        const std::string numer = scalarNow("SELECT substr(md5('" + std::to_string(i) + "'), 1, 10)");
        const Object_Identyfikator* identyfikator = Identyfikatory->ZnajdzNumer(1, numer);
        ASSERT_NE(identyfikator, nullptr);
        EXPECT_EQ(identyfikator->IdUzytkownika, i);
    }

    Objects* identyfikatory = Identyfikatory;
    exec("ALTER TABLE lokale DROP COLUMN Pin");
    EXPECT_ANY_THROW(OdczytajBaze());
    EXPECT_EQ(Identyfikatory, identyfikatory);
    EXPECT_EQ(Identyfikatory->Ilosc(), 12101);
}

// Rows of one kind and number: a code goes to the same resident at every
// load, the one of the lowest id, whatever the shuffle before the sort did;
// residents of one name keep one order. Each load says once that the
// identifiers have such rows.
TEST_F(OdczytajBazeTest, ADuplicatedNumberGoesToTheSameResidentAtEveryLoad) {
    exec("INSERT INTO uzytkownicy (IdUzytkownika, Imie, Nazwisko) VALUES (11, 'Jan', 'Nowak'), (22, 'Jan', 'Nowak'), "
         "(33, 'Jan', 'Nowak');"
         "INSERT INTO identyfikatory (IdIdentyfikatora, Rodzaj, NumerSeryjny, IdUzytkownika) VALUES "
         "(40, 1, 'D00D', 22), (41, 1, 'd00d', 11), (42, 2, 'd00d', 33), "
         "(43, 1, 'beef', 33), (44, 1, 'BEEF', 11), (45, 1, 'beef', 22)");
    const auto wlasciciel = [](int rodzaj, std::string_view numer) {
        const Object_Identyfikator* identyfikator = Identyfikatory->ZnajdzNumer(rodzaj, numer);
        return identyfikator ? identyfikator->IdUzytkownika : 0;
    };
    for (int load = 0; load < 20; ++load) {
        SCOPED_TRACE(load);
        OdczytajBaze();
        EXPECT_EQ(wlasciciel(1, "d00d"), 22);
        EXPECT_EQ(wlasciciel(1, "beef"), 33);
        EXPECT_EQ(wlasciciel(2, "D00D"), 33);
        EXPECT_EQ(Ids(*Uzytkownicy), (std::vector<int>{1, 11, 22, 33}));
    }
    std::ifstream log(std::filesystem::path(std::getenv("HOME")) / "Documents" / "kandor_exception.log");
    std::string linia;
    int wpisy = 0;
    while (std::getline(log, linia))
        if (linia.find("3 identifiers repeat the kind and number of another") != std::string::npos)
            ++wpisy;
    EXPECT_EQ(wpisy, 20);
}

// The load's integers: a NULL reads as 0, a column of another type as its
// value reads, and a number beyond 32 bits fails the load rather than
// wrapping.
TEST_F(OdczytajBazeTest, IntegersReadAsTheirColumnsValues) {
    struct Case {
        std::string_view name;
        std::string select;
        std::optional<int> liczba; // nullopt: the read fails
    };
    const Case cases[] = {
        {"smallint", "SELECT (-7)::int2 AS x", -7},
        {"integer at its lower bound", "SELECT (-2147483648)::int4 AS x", INT32_MIN},
        {"integer at its upper bound", "SELECT 2147483647::int4 AS x", INT32_MAX},
        {"bigint within 32 bits", "SELECT 2147483647::int8 AS x", INT32_MAX},
        {"NULL", "SELECT NULL::int4 AS x", 0},
        {"digits in a text column", "SELECT '12'::text AS x", 12},
        {"a bool column", "SELECT true AS x", 1},
        {"bigint beyond 32 bits", "SELECT 2147483648::int8 AS x", std::nullopt},
        {"an oid beyond a signed 32 bits", "SELECT 4294967295::oid AS x", std::nullopt},
    };
    OdczytajBaze();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> odczytane;
        const auto czytaj = [&] {
            CzytajWiersze(*DM, c.select, [&](const WierszOdczytu& w) { odczytane.push_back(w.Liczba("x")); });
        };
        if (!c.liczba) {
            EXPECT_THROW(czytaj(), std::out_of_range);
            continue;
        }
        czytaj();
        EXPECT_EQ(odczytane, std::vector<int>{*c.liczba});
    }
    // The session reads on after a failed row.
    OdczytajBaze();
    EXPECT_EQ(Karty->Ilosc(), 1);
}

// Follow-ups an imported database may hold, which the designer refuses: a
// kind whose follow-ups lead back to it was switched on again by its own
// chain while its source still held it, the source's release could never
// switch it off, and it opened no event again. The chain hands over up to
// the kind that would close it; a chain that ends, or passes through a kind
// that never runs out, hands over as before.
TEST_F(OdczytajBazeTest, AKindWhoseFollowUpsLeadBackToItOpensItsEventAtEveryPress) {
    exec("INSERT INTO rodzaj_zdarzenia (IdRodzajZdarzenia, Nazwa, CzasTrwania, IdRodzajZdarzeniaKolejne) VALUES "
         "(10, 'A', 1, 11), (11, 'B', 1, 10), (12, 'C', 1, 12), (13, 'D', 1, 14), (14, 'E', 0, 13);"
         "INSERT INTO przyciski (IdPrzycisku, Etykieta, Rodzaj) VALUES (10, 'P', 0);"
         "INSERT INTO synapsy (IdSynapsy, IdPrzycisku, IdRodzajZdarzeniaWy) VALUES (10, 10, 10), (11, 10, 12), "
         "(12, 10, 13)");
    SettableClock zegar;
    OdczytajBaze();
    ObiektyInicjalizuj();
    Synapsy->UstalKolejnosc();
    const auto rodzaj = [](int id) { return static_cast<Object_Rodzaj_Zdarzenia*>(RodzajeZdarzen->Znajdz(id)); };
    auto* przycisk = static_cast<Object_Przycisk*>(Przyciski->Znajdz(10));
    const auto tick = [&](double sekundy) {
        zegar.advance(sekundy);
        MozgTick();
    };
    for (int nacisniecie = 0; nacisniecie < 3; ++nacisniecie) {
        SCOPED_TRACE(nacisniecie);
        przycisk->Nacisnij();
        tick(0.01);
        for (int id : {10, 12, 13}) {
            EXPECT_TRUE(rodzaj(id)->Aktywny()) << "kind " << id;
            EXPECT_NE(rodzaj(id)->Zdarzenie, nullptr) << "kind " << id;
        }
        // Each runs out while the button is held, and hands over once.
        for (int i = 0; i < 10; ++i)
            tick(0.5);
        for (int id : {10, 11, 12, 13, 14})
            EXPECT_EQ(rodzaj(id)->LicznikAktywacji(), 1) << "kind " << id;
        EXPECT_TRUE(rodzaj(14)->Aktywny());
        przycisk->Zwolnij(false);
        for (int i = 0; i < 3; ++i)
            tick(0.01);
        for (int id : {10, 11, 12, 13, 14}) {
            EXPECT_EQ(rodzaj(id)->LicznikAktywacji(), 0) << "kind " << id;
            EXPECT_EQ(rodzaj(id)->Zdarzenie, nullptr) << "kind " << id;
        }
    }
}

// Intermediate passages an imported database may hold, which the designer
// refuses: an entry whose own passage leads back to its parent started the
// parent again from its own course, every time the gate stood open, for
// ever. The entry that closes such a cycle starts nothing; the others, and
// a chain that ends, keep working.
TEST_F(OdczytajBazeTest, IntermediatePassagesThatLeadBackToTheirParentStartNothing) {
    exec("INSERT INTO bramy (IdBramy, Nazwa) VALUES (50, 'B50'), (51, 'B51'), (52, 'B52'), (53, 'B53'), (54, 'B54');"
         "INSERT INTO wejscia (IdWejscia, Wejscie, Nazwa) VALUES (50, 1, 'start');"
         "INSERT INTO przejazdy (IdPrzejazdu, Nazwa, IdBramy, BezCzytnika, IdWejsciaStart, Posredni) VALUES "
         "(50, 'Sam', 50, 1, 50, false), (51, 'Tam', 51, 1, 50, false), (52, 'Z powrotem', 52, 0, NULL, true), "
         "(53, 'Dalej', 53, 1, 50, false), (54, 'Potem', 54, 0, NULL, true);"
         "INSERT INTO przejazdy_posrednie (IdPrzejazdPosredni, IdPrzejazduMacierzystego, IdPrzejazdu, "
         "AktywacjaOtwarcieBramyMacierzystej) VALUES (50, 50, 50, true), (51, 51, 52, true), (52, 52, 51, true), "
         "(53, 53, 54, true)");
    SettableClock zegar;
    OdczytajBaze();
    ObiektyInicjalizuj();
    Synapsy->UstalKolejnosc();
    const auto tick = [&] {
        zegar.advance(0.01);
        MozgTick();
    };
    auto* start = static_cast<Object_Wejscie*>(Wejscia->Znajdz(50));
    start->Stan = true; // on no board: the scans leave it as set
    for (int i = 0; i < 5; ++i)
        tick();
    start->Stan = false;
    for (int i = 0; i < 100; ++i)
        tick();
    struct Case {
        int brama;
        int przejazdy; // passages begun at the gate
    };
    const Case cases[] = {{50, 1}, {51, 1}, {52, 1}, {53, 1}, {54, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.brama);
        EXPECT_EQ(scalar("SELECT count(*) FROM zdarzenia WHERE IdRodzajZdarzeniaWbudowane = " +
                         std::to_string(PrzejazdUtworzony) + " AND IdBramy = " + std::to_string(c.brama)),
                  std::to_string(c.przejazdy));
    }
    for (int id : {50, 51, 52, 53, 54})
        EXPECT_LE(static_cast<Object_Przejazd*>(Przejazdy->Znajdz(id))->Stan, 2) << "passage " << id << " at rest";
}

// Rows the desk never wrote, as an imported database or a restored archive
// may hold them: ids of missing elements, elements that name themselves or
// each other, numbers at both ends of their range, rows of nothing but their
// key. The load takes them, the link pass and the ticks run over them (the
// sanitizers watch), a second load replaces them, and no link leaves the
// model.
TEST_F(OdczytajBazeTest, RowsTheDeskNeverWroteLoadLinkAndRun) {
    exec(R"sql(
INSERT INTO grupy_zdarzen (IdGrupyZdarzen) VALUES (50);
INSERT INTO rodzaj_zdarzenia (IdRodzajZdarzenia) VALUES (50);
INSERT INTO rodzaj_zdarzenia (IdRodzajZdarzenia, Grupa, CzasTrwania, IdRodzajZdarzeniaKolejne) VALUES
    (51, -1, 2147483647, -7), (52, 999, -2147483648, 2147483647), (53, 50, 1, 53);
INSERT INTO magistrale (IdMagistrali, Com, Wersja, Predkosc) VALUES
    (50, -2147483648, 99, NULL), (51, 1, 0, 2147483647), (52, 2147483647, -1, -1);
INSERT INTO karty (IdKarty, IdRodzajKarty, IdMagistrali, Adres) VALUES
    (50, -1, 50, -1), (51, 2147483647, 51, 4096), (52, 0, 999, 1000000), (53, 1, NULL, NULL), (54, 2, 52, 0);
INSERT INTO czytniki (IdCzytnika, IdKarty, Czytnik) VALUES (50, 50, -5), (51, 999, NULL), (52, 54, 2147483647);
INSERT INTO wejscia (IdWejscia, IdKarty, Wejscie) VALUES
    (50, 50, -1), (51, 51, 7), (52, 54, 2147483647), (53, NULL, NULL);
INSERT INTO wyjscia (IdWyjscia, IdKarty, IdCentralaZarvoGsm, Wyjscie) VALUES
    (50, 50, NULL, -1), (51, 51, 999, 0), (52, NULL, NULL, 2147483647), (53, 54, -1, 6);
INSERT INTO przyciski (IdPrzycisku, IdPrzyciskuRodzic, IdZdarzenia, Rodzaj) VALUES
    (50, 51, 50, 7), (51, 50, -3, -1), (52, 52, 2147483647, 1), (53, NULL, NULL, NULL);
INSERT INTO neurony (IdNeuronu, Rodzaj, GodzinaOd, GodzinaDo, Podtrzymanie) VALUES
    (50, -1, -5, 99999, 2147483647), (51, 1, NULL, NULL, NULL), (52, 0, 0, 0, -2147483648);
INSERT INTO synapsy (IdSynapsy, IdWejscia, IdNeuronuWe, IdPrzycisku, IdRodzajZdarzeniaWe, IdWyjscia, IdNeuronuWy,
                     IdRodzajZdarzeniaWy, Negacja, Opoznienie) VALUES
    (50, NULL, 50, NULL, NULL, NULL, 51, NULL, 0, 0), (51, NULL, 51, NULL, NULL, NULL, 50, NULL, 1, 0),
    (52, NULL, 52, NULL, NULL, NULL, 52, NULL, 1, 0), (53, NULL, NULL, 50, NULL, 53, 50, 51, 0, -2147483648),
    (54, NULL, NULL, NULL, 51, NULL, NULL, 51, 0, 2147483647), (55, 999, 999, 999, 999, 999, 999, 999, -1, 1),
    (56, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL), (57, NULL, NULL, 52, NULL, 52, NULL, 53, 0, 0);
INSERT INTO grupy_uzytkownikow (IdGrupyUzytkownikow) VALUES (50);
INSERT INTO grupy_uzytkownikow_bramy (IdGrupyUzytkownikowBramy, IdGrupyUzytkownikow, IdBramy, Przycisk) VALUES
    (50, 50, 50, -1), (51, 999, -1, 2147483647), (52, NULL, NULL, NULL);
INSERT INTO uzytkownicy (IdUzytkownika, IdGrupyUzytkownikow, Rodzaj) VALUES
    (50, 50, 300), (51, 999, -1), (52, NULL, NULL);
INSERT INTO bramy (IdBramy, IdWyjsciaOtworz, IdWyjsciaZamknij, CzasImpulsOtworz, CzasImpulsZamknij, CzasOtwierania,
                   CzasZamykania, IdWejsciaKrancowkaOtwarcia, IdWejsciaKrancowkaZamkniecia) VALUES
    (50, 53, 999, -1, 2147483647, -2147483648, 0, 50, 999), (51, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);
INSERT INTO identyfikatory (IdIdentyfikatora, Rodzaj, NumerSeryjny, Licznik, IdUzytkownika, IdLokalu, LicznikUzycia,
                            OgraniczenieOd, OgraniczenieDo) VALUES
    (50, -1, NULL, -1, 999, -1, -1, '0001-01-01', '9999-12-31 23:59:59'),
    (51, 2147483647, '', NULL, 50, 50, NULL, NULL, NULL),
    (52, 1, 'ffffffffffffffffffffffffffffffff', 2147483647, 51, 999, 2147483647, '2099-01-01', '1999-01-01');
INSERT INTO przejazdy (IdPrzejazdu, IdBramy, BezCzytnika, IdCzytnika, IdWejsciaStart, MaxCzasNiekatywnosciZamkniecie,
                       IdWejsciaKoniec, IdWyjsciaStop, TrybStop, IdWyjsciaJedz, TrybJedz, Posredni, FunkcjaWycofania)
    VALUES (50, 50, -1, 50, 53, -1, 999, 53, -1, 50, 2147483647, false, true),
    (51, 999, 0, 52, 52, 2147483647, 50, 999, 99, NULL, NULL, true, NULL), (52, NULL, NULL, NULL, NULL, NULL, NULL,
    NULL, NULL, NULL, NULL, NULL, NULL), (53, 51, 0, 52, NULL, 1, NULL, NULL, NULL, NULL, NULL, false, false);
INSERT INTO przejazdy_podtrzymanie (IdPrzejazdPodtrzymanie, IdPrzejazdu, IdWejscia) VALUES
    (50, 999, 50), (51, 50, 999), (52, 50, 53), (53, 50, 53);
INSERT INTO przejazdy_posrednie (IdPrzejazdPosredni, IdPrzejazduMacierzystego, IdPrzejazdu,
                                 AktywacjaOtwarcieBramyMacierzystej, AktywacjaIdWejscia, AktywacjaIdNeuronu) VALUES
    (50, 999, 50, true, 53, 50), (51, 50, 999, true, NULL, NULL), (52, 53, 51, NULL, 999, 999), (53, 0, 0, NULL, 0, 0);
INSERT INTO adresy (IdAdresu) VALUES (50);
INSERT INTO grupy_lokali (IdGrupyLokali) VALUES (50);
INSERT INTO lokale (IdLokalu, IdAdresu, IdCentralaZarvoGsm, Pin, LokalCentralaZarvo, KodDomofonu) VALUES
    (50, 999, 999, 70000, -1, -1), (51, 50, -1, -1, 2147483647, 2147483647);
INSERT INTO grupy_lokali_lokale (IdGrupyLokaliLokale, IdGrupyLokali, IdLokalu) VALUES (50, 50, 50), (51, 999, 999);
INSERT INTO obszary (IdObszaru) VALUES (50);
INSERT INTO obszary_obiekty (IdObszaryObiekty, IdObszaru, IdZarvoKlawiatury, IdGrupyLokali, IdLokalu) VALUES
    (50, 50, 999, 50, 50), (51, 999, -1, 999, 999);
INSERT INTO zdarzenia_akcje (IdZdarzeniaAkcja, IdRodzajZdarzeniaWbudowane, IdCentralaZarvoGsm, IdZarvoKlawiatury,
                             IdGrupyLokali, IdWyjscia, IdNeuronu, Wlaczenie, Czas) VALUES
    (50, 3, NULL, NULL, NULL, NULL, 50, true, 2147483647), (51, 3, 999, 999, 999, 999, 999, false, -1),
    (52, 3, NULL, NULL, NULL, 53, NULL, true, 1), (53, 3, NULL, NULL, NULL, NULL, 51, false, 0);
INSERT INTO miejsca_parkingowe (IdMiejscaParkingowego, IdAdresu, IdLokalu, IdUzytkownikaWynajmujacego,
                                IdUzytkownikaZajmujacego, IdGrupyUzytkownikowWynajmujacy, IdBramy) VALUES
    (50, 999, 999, 999, 999, 999, 999), (51, NULL, NULL, NULL, NULL, NULL, NULL);
INSERT INTO uzytkownicy_lokale (IdUzytkownikLokal, IdUzytkownika, IdLokalu) VALUES (50, 50, 50);
)sql");
    SettableClock zegar;
    for (int load = 0; load < 2; ++load) {
        SCOPED_TRACE(load);
        OdczytajBaze();
        ObiektyInicjalizuj();
        Synapsy->UstalKolejnosc();
        EXPECT_EQ(Przyciski->Ilosc(), 5);
        EXPECT_EQ(Synapsy->Ilosc(), 9);
        static_cast<Object_Przycisk*>(Przyciski->Znajdz(50))->Nacisnij();
        static_cast<Object_Przycisk*>(Przyciski->Znajdz(52))->Nacisnij();
        static_cast<Object_Wejscie*>(Wejscia->Znajdz(53))->Stan = true;
        for (int i = 0; i < 200; ++i) {
            if (i == 20)
                ZdarzeniaAkcje->Wyzwol(OtwarcieBramy, 0, 0, 0);
            if (i == 100)
                static_cast<Object_Przycisk*>(Przyciski->Znajdz(50))->Zwolnij(false);
            zegar.advance(0.25);
            MozgTick();
        }
        EXPECT_EQ(LinkiPozaModelem(), std::vector<std::string>{});
    }
}

TEST_F(OdczytajBazeTest, EmptyTableGivesAnEmptyContainer) {
    OdczytajBaze();
    exec("DELETE FROM przyciski");
    OdczytajBaze();
    EXPECT_EQ(Przyciski->Ilosc(), 0);
    EXPECT_EQ(KontenerGlobalny(NrPrzyciski), static_cast<Objects*>(Przyciski));
}

} // namespace
