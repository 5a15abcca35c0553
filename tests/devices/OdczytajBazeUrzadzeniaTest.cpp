/*
 * Checks that OdczytajBaze builds the global containers from rows written through the table
 * components, and that stop, load and start cycles give the same model and reopen the same ports.
 * Each test writes its rows with Wstaw, calls OdczytajBaze, and then either inspects the
 * containers directly or starts the system with MozgStart and ticks it against simulated ports.
 * The fixture's member order matters: devices are registered before GlobalModel makes the
 * containers, and TearDown stops a running system before the schema is torn down.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

#include "core/Mozg.h"
#include "core/Object_Przejazd.h"
#include "core/Objects_globals.h"
#include "database/OdczytajBaze.h"
#include "database/TDM.h"
#include "devices/MigawkaEnkoderow.h"
#include "devices/Object_Enkoder.h"
#include "devices/Object_Sim_Modem.h"
#include "devices/Object_Zarvo_Centrala.h"
#include "devices/Object_Zarvo_Klawiatura.h"
#include "devices/Urzadzenia.h"
#include "tests/support/BoardSimulator.h"
#include "tests/support/ModelSupport.h"
#include "tests/support/PtyPeer.h"
#include "tests/support/TestDataModule.h"
#include "tests/support/TickUntil.h"

namespace {

namespace db = platform::db;

// One row written through its table component, as the editors write them.
void Wstaw(db::Table& tabela, std::initializer_list<std::pair<const char*, db::Value>> pola) {
    // The table is closed both before opening and after posting, so each call starts from the same
    // closed state and leaves it that way, whatever an earlier call did.
    tabela.close();
    tabela.open(false);
    tabela.append();
    // Only the listed fields are assigned; every other column keeps what append gives it.
    for (const auto& [nazwa, wartosc] : pola)
        tabela.field(nazwa) = wartosc;
    tabela.post();
    tabela.close();
}

class OdczytajBazeUrzadzeniaTest : public TestSchema {
protected:
    // A test can end with the system running or already stopped, so MozgStop is called only when
    // it runs, and always before the schema beneath it goes.
    void TearDown() override {
        if (MozgIsRunning())
            MozgStop();
        TestSchema::TearDown();
    }
    // KontenerGlobalny can yield null for some numbers; callers check it first, as the loops in
    // TheRoadOfOneEvent do.
    int Ilosc(NumerKontenera nr) { return KontenerGlobalny(nr)->Ilosc(); }

    // The comma expression turns the call into a bool, so it can sit in a member initializer;
    // being declared above model, it runs before GlobalModel is constructed.
    bool urzadzenia = (RejestrujUrzadzenia(), true); // before the containers are made
    GlobalModel model;
    RecordingMessageLog dziennik;
};

TEST_F(OdczytajBazeUrzadzeniaTest, ControllersBringTheirModemsAndEncodersMoveOverToTheNewLoad) {
    // ComGsm 0 gives controller 1 no modem, while controller 2 with ComGsm 4 gets one, which is
    // why ModemySim below holds only id 2.
    Wstaw(DM->TableCentralaZarvoGsm, {{"IdCentralaZarvoGsm", 1}, {"Nazwa", "Klatka A"}, {"ComGsm", 0}});
    // A header longer than the controller's buffer, as a damaged row has.
    Wstaw(DM->TableCentralaZarvoGsm, {{"IdCentralaZarvoGsm", 2},
                                      {"Nazwa", "Klatka B"},
                                      {"ComGsm", 4},
                                      {"Pin", 1234},
                                      {"KameraSieciowa10", 8080},
                                      {"Konfiguracja", db::Bytes(2400, 0x5A)}});
    Wstaw(DM->TableZarvoKlawiatury, {{"IdZarvoKlawiatury", 7}, {"IdCentralaZarvoGsm", 2}, {"Numer", 1}});
    Wstaw(DM->TableEnkodery, {{"IdEnkodera", 3}, {"Nazwa", "E1"}, {"IPv4", std::int64_t{0xC0A80A05}},
                              {"PortIn", 443}, {"IdCentralaZarvoGsm", 2}});
    // The encoder thread is paused before the first load; the end of the test checks that the
    // pause outlives a reload.
    Objects_Enkodery::Wstrzymaj();

    OdczytajBaze();

    EXPECT_EQ(Ids(*Centrale), (std::vector<int>{1, 2}));
    EXPECT_EQ(Ids(*ModemySim), (std::vector<int>{2})) << "the modem takes its controller's id";
    EXPECT_EQ(Ids(*Klawiatury), (std::vector<int>{7}));
    const auto* b = static_cast<Object_Zarvo_Centrala*>(Centrale->Znajdz(2));
    // The 2400-byte blob is cut to DlugoscKonfiguracji bytes, the last kept byte is still 0x5A,
    // and the cut is reported in the exception log read below.
    EXPECT_EQ(b->Konfiguracja.size(), Object_Zarvo_Centrala::DlugoscKonfiguracji);
    EXPECT_EQ(b->Konfiguracja.back(), 0x5A);
    // Column KameraSieciowa10 lands at index 9, so the numbered columns map to a zero-based array.
    EXPECT_EQ(b->KameraSieciowa[9], 8080);
    std::ifstream log(std::filesystem::path(std::getenv("HOME")) / "Documents" / "kandor_exception.log");
    std::stringstream tekst;
    tekst << log.rdbuf();
    EXPECT_NE(tekst.str().find("Konfiguracja of controller 2 has 2400 bytes"), std::string::npos);

    ASSERT_EQ(static_cast<Object_Enkoder*>(Enkodery->Znajdz(3))->IPv4, 0xC0A80A05u);
    // The snapshot must point at the container the load just made, compared by address.
    EXPECT_EQ(MigawkaEnkoderowTeraz()->Kontener, static_cast<const void*>(Enkodery));
    EXPECT_TRUE(Objects_Enkodery::WatekDziala());

    // The old pointer is kept to show that the reload builds a new container and the snapshot
    // moves over to it.
    Objects_Enkodery* pierwsze = Enkodery;
    OdczytajBaze();
    EXPECT_NE(Enkodery, pierwsze);
    EXPECT_EQ(MigawkaEnkoderowTeraz()->Kontener, static_cast<const void*>(Enkodery));
    EXPECT_EQ(MigawkaEnkoderowTeraz()->Enkodery.size(), 1u);
    EXPECT_TRUE(Objects_Enkodery::WatekDziala()) << "one health thread goes on across the reload";
    EXPECT_TRUE(Objects_Enkodery::Wstrzymany()) << "and keeps its pause";
}

// The reload closes the old ports before the next start opens them again;
// a port is locked by whoever holds it open.
TEST_F(OdczytajBazeUrzadzeniaTest, AControllersPortOpensAgainAtTheNextStart) {
    PtyPeer peer{11};
    Wstaw(DM->TableCentralaZarvoGsm,
          {{"IdCentralaZarvoGsm", 1}, {"Nazwa", "Klatka A"}, {"ComCentralaZarvo", peer.com()}, {"Adres", 1}});
    // The second start can open the port only if the first stop and reload released it; an empty
    // log means neither start reported a failure.
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        OdczytajBaze();
        ASSERT_TRUE(MozgStart());
        EXPECT_EQ(dziennik.lines, std::vector<std::string>{});
        MozgStop();
    }
}

// A stored COM number above any a modem can have names no port: cut to a
// byte it would name another port (261 would be COM5), whatever device is
// there. The start says the modem did not open.
TEST_F(OdczytajBazeUrzadzeniaTest, AModemsComNumberOutOfRangeOpensNoOtherPort) {
    using namespace std::chrono_literals;
    // This peer sits on COM5 because 261, cut to a byte, is 261 − 256 = 5.
    PtyPeer inny{5};
    PtyPeer linia{13};
    Wstaw(DM->TableCentralaZarvoGsm, {{"IdCentralaZarvoGsm", 1},
                                      {"Nazwa", "Klatka A"},
                                      {"ComCentralaZarvo", linia.com()},
                                      {"Adres", 1},
                                      {"ComGsm", 256 + 5}});
    OdczytajBaze();
    ASSERT_TRUE(MozgStart());
    // A few ticks give the modem time to be used; nothing may reach COM5 within 20 ms after them.
    for (int i = 0; i < 5; ++i)
        MozgTick();
    EXPECT_TRUE(inny.readAll(20ms).empty()) << "something went to COM5";
    EXPECT_EQ(dziennik.lines, std::vector<std::string>{"Nie udało się połączyć z modemami SIM."});
}

// The road of one event from the database: the estate's entry written
// through the table components, loaded, started; a remote code read at the
// board opens the gate and the passage is logged. A second stop, load and
// start finds the same model.
TEST_F(OdczytajBazeUrzadzeniaTest, TheRoadOfOneEventFromTheDatabase) {
    PtyPeer peer{12};
    // The simulator answers on the peer's port for board 300, the Adres of card 10.
    BoardSimulator simulator{peer, 2};
    simulator.addBoard(300, 1);
    Wstaw(DM->TableMagistrale, {{"IdMagistrali", 1}, {"Com", peer.com()}, {"Wersja", 2}, {"Predkosc", 19200}});
    Wstaw(DM->TableKarty, {{"IdKarty", 10}, {"IdRodzajKarty", 1}, {"IdMagistrali", 1}, {"Adres", 300}});
    Wstaw(DM->TableCzytniki, {{"IdCzytnika", 20}, {"IdKarty", 10}, {"Czytnik", 1}});
    Wstaw(DM->TableWejscia, {{"IdWejscia", 31}, {"IdKarty", 10}, {"Wejscie", 1}});
    Wstaw(DM->TableWejscia, {{"IdWejscia", 32}, {"IdKarty", 10}, {"Wejscie", 2}});
    Wstaw(DM->TableWyjscia, {{"IdWyjscia", 41}, {"IdKarty", 10}, {"Wyjscie", 1}});
    Wstaw(DM->TableWyjscia, {{"IdWyjscia", 42}, {"IdKarty", 10}, {"Wyjscie", 2}});
    Wstaw(DM->TableBramy, {{"IdBramy", 50}, {"Nazwa", "Szlaban"}, {"IdWyjsciaOtworz", 41}, {"IdWyjsciaZamknij", 42},
                           {"CzasImpulsOtworz", 500}, {"CzasImpulsZamknij", 500}, {"CzasOtwierania", 100},
                           {"CzasZamykania", 100}});
    Wstaw(DM->TableGrupyUzytkownikow, {{"IdGrupyUzytkownikow", 60}, {"Nazwa", "Mieszkańcy"}});
    Wstaw(DM->TableUzytkownicy, {{"IdUzytkownika", 70}, {"IdGrupyUzytkownikow", 60}, {"Nazwisko", "Nowak"}});
    Wstaw(DM->TableIdentyfikatory,
          {{"IdIdentyfikatora", 80}, {"IdUzytkownika", 70}, {"Rodzaj", 1}, {"NumerSeryjny", "A1B2C3"}});
    Wstaw(DM->TableGrupyUzytkownikowBramy,
          {{"IdGrupyUzytkownikowBramy", 90}, {"IdGrupyUzytkownikow", 60}, {"IdBramy", 50}, {"Przycisk", 1}});
    Wstaw(DM->TablePrzejazdy, {{"IdPrzejazdu", 100}, {"Nazwa", "Wjazd"}, {"IdBramy", 50}, {"BezCzytnika", 0},
                               {"IdCzytnika", 20}, {"IdWejsciaStart", 31}, {"IdWejsciaKoniec", 32}});

    OdczytajBaze();
    ASSERT_TRUE(MozgStart());
    auto* przejazd = static_cast<Object_Przejazd*>(Przejazdy->Znajdz(100));
    // Bit 0 drives board input 1, row 31, which is the passage's start input; the reading is
    // presented only once Stan reaches 2.
    simulator.setInputs(300, 0b01);
    ASSERT_TRUE(TickUntil([&] { return przejazd->Stan == 2; }));
    // The code is lowercase while NumerSeryjny is stored as "A1B2C3", and the event row below must
    // still name identifier 80.
    simulator.setPendingReading(300, {"a1b2c3", 7, 1});
    // Bit 0 of the outputs is output 1, row 41, which is the gate's open output.
    EXPECT_TRUE(TickUntil([&] { return (simulator.board(300).outputs.value_or(0) & 0b01) != 0; }))
        << "the gate's open output in a poll frame";
    // SQLite's || joins user, identifier and gate of the built-in event kind 10 into a single
    // string.
    EXPECT_EQ(scalar("SELECT IdUzytkownika || ' ' || IdIdentyfikatora || ' ' || IdBramy FROM zdarzenia "
                     "WHERE IdRodzajZdarzeniaWbudowane = 10"),
              "70 80 50");
    MozgStop();

    // Every existing container except NrZdarzenia and NrPortyCom is counted after the first run
    // and again after the reload; both lists must match.
    std::vector<int> ilosci;
    for (int nr = NrGrupyZdarzen; nr <= LiczbaKontenerow; ++nr)
        if (nr != NrZdarzenia && nr != NrPortyCom && KontenerGlobalny(static_cast<NumerKontenera>(nr)))
            ilosci.push_back(Ilosc(static_cast<NumerKontenera>(nr)));
    OdczytajBaze();
    ASSERT_TRUE(MozgStart());
    std::vector<int> ponownie;
    for (int nr = NrGrupyZdarzen; nr <= LiczbaKontenerow; ++nr)
        if (nr != NrZdarzenia && nr != NrPortyCom && KontenerGlobalny(static_cast<NumerKontenera>(nr)))
            ponownie.push_back(Ilosc(static_cast<NumerKontenera>(nr)));
    EXPECT_EQ(ponownie, ilosci);
}

} // namespace
