#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "core/Mozg.h"
#include "core/Object_Neuron.h"
#include "core/Object_Rodzaj_Zdarzenia.h"
#include "core/Object_Zdarzenie.h"
#include "core/Objects_globals.h"
#include "database/OdczytajBaze.h"
#include "devices/Object_Enkoder.h"
#include "devices/Urzadzenia.h"
#include "tests/support/BoardSimulator.h"
#include "tests/support/ControllerPeer.h"
#include "tests/support/ModelSupport.h"
#include "tests/support/ModemSimulator.h"
#include "tests/support/PtyPeer.h"
#include "tests/support/TestDataModule.h"
#include "tests/support/TickUntil.h"

namespace {

using namespace std::chrono_literals;

constexpr std::uint8_t WejscieAlarmu = 0b000100; // input 3 of board 300
constexpr std::uint8_t Furtka = 0b010000;        // output 5 of board 300
constexpr std::uint16_t AdresCentrali = 5;

// A row in every table the load reads, linked to each other as an estate's
// are: a board on a bus with a gate, a passage with a hold input and an
// intermediate passage, an alarm kind held on by an input through a logic
// link, a controller with a keypad, a GSM modem and an encoder, flats,
// areas, parking, and two actions on the controller's "door opened from
// inside" event: one opens the wicket output for a second, the other holds
// a node for a second.
std::string Zasiew(int szyna, int linia, int modem) {
    return R"sql(
INSERT INTO grupy_zdarzen (IdGrupyZdarzen, Nazwa, Priorytet) VALUES (90, 'Alarmy', 1);
INSERT INTO rodzaj_zdarzenia (IdRodzajZdarzenia, Nazwa, Grupa, IdRodzajZdarzeniaKolejne)
    VALUES (1, 'Alarm', 90, 2), (2, 'Po alarmie', 90, NULL);
INSERT INTO magistrale (IdMagistrali, Com, Wersja, Predkosc, Nazwa) VALUES (1, )sql" +
           std::to_string(szyna) + R"sql(, 2, 19200, 'M1');
INSERT INTO karty (IdKarty, IdRodzajKarty, IdMagistrali, Adres, Nazwa) VALUES (10, 1, 1, 300, 'Wjazd');
INSERT INTO czytniki (IdCzytnika, IdKarty, Czytnik, Nazwa) VALUES (20, 10, 1, 'Czytnik');
INSERT INTO wejscia (IdWejscia, IdKarty, Wejscie, Nazwa)
    VALUES (31, 10, 1, 'Przed bramą'), (32, 10, 2, 'Za bramą'), (33, 10, 3, 'Czujka'), (34, 10, 4, 'Pętla');
INSERT INTO wyjscia (IdWyjscia, IdKarty, IdCentralaZarvoGsm, Wyjscie, Nazwa)
    VALUES (41, 10, NULL, 1, 'Otwórz'), (42, 10, NULL, 2, 'Zamknij'), (45, 10, NULL, 5, 'Furtka'),
           (46, NULL, 1, 4, 'Drzwi klatki'), (47, 10, NULL, 6, 'Zielone');
INSERT INTO przyciski (IdPrzycisku, IdPrzyciskuRodzic, IdZdarzenia, Etykieta, Rodzaj)
    VALUES (1, NULL, 1, 'Alarm', 1), (2, 1, NULL, 'Pod alarmem', 1);
INSERT INTO neurony (IdNeuronu, Nazwa, Rodzaj) VALUES (1, 'Furtka otwarta', 0), (2, 'Alarm trwa', 0);
INSERT INTO synapsy (IdSynapsy, IdWejscia, IdRodzajZdarzeniaWy, IdRodzajZdarzeniaWe, IdNeuronuWy)
    VALUES (1, 33, 1, NULL, NULL), (2, NULL, NULL, 1, 2);
INSERT INTO grupy_uzytkownikow (IdGrupyUzytkownikow, Nazwa) VALUES (60, 'Mieszkańcy');
INSERT INTO grupy_uzytkownikow_bramy (IdGrupyUzytkownikowBramy, IdGrupyUzytkownikow, IdBramy, Przycisk)
    VALUES (1, 60, 50, 1);
INSERT INTO uzytkownicy (IdUzytkownika, IdGrupyUzytkownikow, Imie, Nazwisko) VALUES (70, 60, 'Anna', 'Nowak');
INSERT INTO bramy (IdBramy, Nazwa, IdWyjsciaOtworz, IdWyjsciaZamknij, CzasImpulsOtworz, CzasImpulsZamknij,
                   CzasOtwierania, CzasZamykania, IdWejsciaKrancowkaOtwarcia)
    VALUES (50, 'Szlaban', 41, 42, 500, 500, 100, 100, 32);
INSERT INTO identyfikatory (IdIdentyfikatora, IdUzytkownika, IdLokalu, Rodzaj, NumerSeryjny)
    VALUES (80, 70, 40, 1, 'A1B2C3');
INSERT INTO przejazdy (IdPrzejazdu, Nazwa, IdBramy, BezCzytnika, IdCzytnika, IdWejsciaStart, IdWejsciaKoniec,
                       IdWyjsciaJedz, Posredni)
    VALUES (100, 'Wjazd', 50, 0, 20, 31, 32, 47, false), (102, 'Dalej', 50, 1, NULL, NULL, 32, NULL, true);
INSERT INTO przejazdy_podtrzymanie (IdPrzejazdPodtrzymanie, IdPrzejazdu, IdWejscia) VALUES (1, 100, 34);
INSERT INTO przejazdy_posrednie (IdPrzejazdPosredni, IdPrzejazduMacierzystego, IdPrzejazdu, AktywacjaIdWejscia,
                                 AktywacjaIdNeuronu)
    VALUES (1, 100, 102, 34, 2);
INSERT INTO zarvo_klawiatury (IdZarvoKlawiatury, IdCentralaZarvoGsm, Numer, Nazwa) VALUES (7, 1, 2, 'Wejście A');
INSERT INTO centrala_zarvo_gsm (IdCentralaZarvoGsm, Nazwa, ComCentralaZarvo, AdresCentraliPC, NumerSeryjny, Adres,
                                TypWersja, ProtokolNrSeryjny, ComGsm, Pin)
    VALUES (1, 'Klatka A', )sql" +
           std::to_string(linia) + ", 254, 4660, 5, 0, false, " + std::to_string(modem) + R"sql(, 0);
INSERT INTO adresy (IdAdresu, Ulica, Numer) VALUES (1, 'Lipowa', '7');
INSERT INTO grupy_lokali (IdGrupyLokali, Nazwa) VALUES (1, 'Klatka A');
INSERT INTO lokale (IdLokalu, IdAdresu, Lokal, IdCentralaZarvoGsm, LokalCentralaZarvo, Pin)
    VALUES (40, 1, '12', 1, 12, 1111);
INSERT INTO grupy_lokali_lokale (IdGrupyLokaliLokale, IdGrupyLokali, IdLokalu) VALUES (1, 1, 40);
INSERT INTO obszary (IdObszaru, Nazwa) VALUES (70, 'Parter');
INSERT INTO obszary_obiekty (IdObszaryObiekty, IdObszaru, IdZarvoKlawiatury, IdGrupyLokali, IdLokalu)
    VALUES (1, 70, 7, NULL, NULL), (2, 70, NULL, 1, NULL), (3, 70, NULL, NULL, 40);
INSERT INTO zdarzenia_akcje (IdZdarzeniaAkcja, IdRodzajZdarzeniaWbudowane, IdCentralaZarvoGsm, IdZarvoKlawiatury,
                             IdGrupyLokali, IdWyjscia, IdNeuronu, Wlaczenie, Czas)
    VALUES (1, 18, 1, 7, NULL, 45, NULL, true, 1), (2, 18, 0, 0, NULL, NULL, 1, true, 1),
           (3, 20, 1, 0, 1, 46, NULL, true, 0);
INSERT INTO enkodery (IdEnkodera, Nazwa, IPv4, PortIn, IdCentralaZarvoGsm) VALUES (3, 'E1', 3232238085, 443, 1);
INSERT INTO miejsca_parkingowe (IdMiejscaParkingowego, Nazwa, IdAdresu, IdLokalu, IdUzytkownikaWynajmujacego,
                                IdUzytkownikaZajmujacego, DoWynajecia, IdGrupyUzytkownikowWynajmujacy, IdBramy)
    VALUES (1, 'P1', 1, 40, 70, 70, true, 60, 50);
INSERT INTO urzadzenia (IdUrzadzenia, IdDeviceCloud, Nazwa) VALUES (1, 9, 'Telefon');
INSERT INTO uzytkownicy_urzadzenia (IdUzytkownikUrzadzenie, IdUserDeviceCloud, IdUzytkownika, IdLokalu, IdUrzadzenia,
                                    Email, IdZarvoKlawiatury, Rodzaj, Istnieje)
    VALUES (1, 5, 70, 40, 1, 'anna@example.com', 7, 1, 1);
INSERT INTO uzytkownicy_lokale (IdUzytkownikLokal, IdUzytkownika, IdLokalu) VALUES (1, 70, 40);
)sql";
}

class OdczytajBazeModelTest : public TestSchema {
protected:
    void SetUp() override {
        TestSchema::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        simulator.addBoard(300, 1);
        exec(Zasiew(szyna.com(), linia.com(), liniaModemu.com()));
        Objects_Enkodery::Wstrzymaj();
    }
    void TearDown() override {
        if (MozgIsRunning())
            MozgStop();
        TestSchema::TearDown();
    }

    // As the main window starts the system.
    void Uruchom() {
        Kosz->Oproznij();
        OdczytajBaze();
        ASSERT_TRUE(MozgStart());
    }
    // Ticks, the modem answering between them, until the condition holds.
    bool Tykaj(const std::function<bool()>& warunek) {
        return TickUntil([&] {
            modem.serve(0ms);
            return warunek();
        });
    }
    bool Wyslane(std::uint8_t bit) const { return (simulator.board(300).outputs.value_or(0) & bit) != 0; }

    bool urzadzenia = (RejestrujUrzadzenia(), true); // before the containers are made
    PtyPeer szyna{41};
    BoardSimulator simulator{szyna, 2};
    PtyPeer linia{42};
    ControllerPeer centrala{linia};
    PtyPeer liniaModemu{43};
    ModemSimulator modem{liniaModemu};
    GlobalModel model;
    RecordingMessageLog dziennik;
};

// Each round is what an operator's stop and start does, with an alarm held
// on meanwhile: its open event survives the stop into the next load. Every
// load must leave no link into the model it replaced, the event actions
// must act on the new outputs and nodes, and the alarm must count one hold.
TEST_F(OdczytajBazeModelTest, EveryLoadLinksTheWholeModelAndItActsAsBefore) {
    simulator.setInputs(300, WejscieAlarmu);
    for (int runda = 1; runda <= 3; ++runda) {
        SCOPED_TRACE("round " + std::to_string(runda));
        Uruchom();
        EXPECT_EQ(LinkiPozaModelem(), std::vector<std::string>{});

        auto* alarm = static_cast<Object_Rodzaj_Zdarzenia*>(RodzajeZdarzen->Znajdz(1));
        ASSERT_TRUE(Tykaj([&] { return alarm->Zdarzenie != nullptr; })) << "the held alarm opens its event";
        EXPECT_EQ(alarm->LicznikAktywacji(), 1);
        EXPECT_EQ(Zdarzenia->IloscOtwartych(), 1u);

        const auto* wezel = static_cast<Object_Neuron*>(Neurony->Znajdz(1));
        ASSERT_FALSE(Wyslane(Furtka));
        centrala.send({16, 0, 0, {0, 0, 0, 2}, AdresCentrali}); // door opened from inside, keypad 2
        EXPECT_TRUE(Tykaj([&] { return Wyslane(Furtka) && wezel->AktywneWejscia == 1; }))
            << "the actions switch the wicket on and hold the node";
        EXPECT_TRUE(Tykaj([&] { return !Wyslane(Furtka) && wezel->AktywneWejscia == 0; }))
            << "and take both back after their second";
        EXPECT_EQ(ZdarzeniaCentrali->Ilosc(), 1);

        EXPECT_EQ(alarm->LicznikAktywacji(), 1);
        EXPECT_EQ(Zdarzenia->IloscOtwartych(), 1u);
        EXPECT_EQ(LinkiPozaModelem(), std::vector<std::string>{}) << "nor do the run's events point out";
        MozgStop();
    }
}

} // namespace
