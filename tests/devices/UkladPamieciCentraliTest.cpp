#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/Object_Lokal.h"
#include "core/Objects_globals.h"
#include "database/TDM.h"
#include "devices/KonfiguracjaPamieciCentrali.h"
#include "devices/Object_Zarvo_Centrala.h"
#include "devices/ProgramowanieCentral.h"
#include "devices/Urzadzenia.h"
#include "devices/ZapisProgramowania.h"
#include "tests/support/ControllerEmulator.h"
#include "tests/support/ModelSupport.h"
#include "tests/support/PtyPeer.h"
#include "tests/support/SettableClock.h"
#include "tests/support/TestDataModule.h"

// What a run sends and writes back where the two memory layouts differ: the
// fields the standard layout does not hold, and the slot tables of the
// largest extended layout.

namespace {

using namespace std::chrono_literals;
using Mapa = MapaPamieciCentraliInterface;

class UkladPamieciCentraliTest : public TestSchema {
protected:
    Object_Zarvo_Centrala* Dodaj(std::uint16_t serial, std::uint8_t typ, std::uint8_t wersja, std::uint16_t adresPC) {
        emulator.add(serial, typ, wersja);
        const std::vector<std::uint8_t> naglowek(Object_Zarvo_Centrala::DlugoscKonfiguracji, 0);
        auto* c = Centrale->Dodaj(1, "Klatka 1", line.com(), adresPC, serial, 11, 0, false, {}, naglowek, {}, {}, {});
        c->Polacz();
        c->StanProgramowania = stan_programowania::Wybrana;
        return c;
    }

    void Uruchom(ProgramowanieCentral& run) {
        ASSERT_TRUE(Centrale->PrzygotujCentrale());
        for (int n = 0; n < 2'000'000; ++n) {
            if (!run.Krok())
                return;
            std::this_thread::sleep_for(200us);
            Centrale->Krok();
        }
        FAIL() << "the run did not end";
    }

    SettableClock zegar;
    bool urzadzenia = (RejestrujUrzadzenia(), true);
    GlobalModel model;
    PtyPeer line{43};
    ControllerEmulator emulator{line, false};
};

// The standard layout holds neither the desk's address nor the flats'
// notification flag, so its image reads 65535 and false for them: writing
// those back would switch the flats' notifications off and make the desk
// address the controller from 65535.
TEST_F(UkladPamieciCentraliTest, StandardLayoutWriteBackKeepsWhatItDoesNotHold) {
    if (IsSkipped())
        return;
    exec("INSERT INTO centrala_zarvo_gsm (IdCentralaZarvoGsm, Nazwa, NumerSeryjny, AdresCentraliPC) "
         "VALUES (1, 'Klatka 1', 36865, 258)");
    exec("INSERT INTO lokale (IdLokalu, Lokal, IdCentralaZarvoGsm, Pin, PowiadamianieWlaczone) "
         "VALUES (40, '12', 1, 3, true)");
    auto* c = Dodaj(0x9001, 1, 100, 258);
    auto* lokal = Lokale->DodajRekord(40, 0, "12", 1, 3, true, 12, false, "", 4321, false, true, 0);
    std::vector<std::string> memo;
    auto uslugi = [&] {
        return UslugiProgramowania(DM->FDConnection, [&](const std::string& l) { memo.push_back(l); }, {});
    };

    ProgramowanieCentral run({true, false, false, false}, uslugi());
    Uruchom(run);
    EXPECT_EQ(scalar("SELECT Adres || ' ' || AdresCentraliPC FROM centrala_zarvo_gsm WHERE IdCentralaZarvoGsm = 1"),
              "11 258");
    EXPECT_EQ(scalar("SELECT KodDomofonu || ' ' || PowiadamianieWlaczone FROM lokale WHERE IdLokalu = 40"),
              "4321 true");
    EXPECT_EQ(c->AdresCentraliPC, 258);
    EXPECT_TRUE(lokal->PowiadamianieWlaczone);

    ProgramowanieCentral nastepny({true, false, false, false}, uslugi());
    Uruchom(nastepny);
    EXPECT_EQ(emulator.lastSender(0x9001), 258) << "the desk's frames after the write-back";
    for (const auto& l : memo)
        EXPECT_EQ(l.find("Nie udało się"), std::string::npos) << l;
}

// Type 4 version 18: four slot tables, each written a 4-byte word at a time.
// A changed last slot alone is sent within its own tables, and all of it
// reaches the controller, the first-byte entry at the image's last byte too.
TEST_F(UkladPamieciCentraliTest, LargestExtendedLayoutWritesNoWordOfAnotherTable) {
    KonfiguracjaPamieciCentrali obraz(4, 18, 0xA001);
    const Mapa& mapa = *obraz.Mapa;
    const int ostatni = mapa.Pojemnosc() - 1;
    ASSERT_EQ(mapa.Pojemnosc(), 7680);
    const Mapa::Region regiony[] = {Mapa::RegionId, Mapa::RegionWartosc, Mapa::RegionMaska, Mapa::RegionPierwszyBajt};
    std::vector<std::pair<std::size_t, std::size_t>> tabele{{0, mapa.RozmiarNaglowka()}};
    for (const auto r : regiony) {
        const std::size_t szerokosc = mapa.PozycjaWRegionie(r, 1) - mapa.PozycjaWRegionie(r, 0);
        tabele.emplace_back(mapa.PozycjaWRegionie(r, 0), mapa.PozycjaWRegionie(r, ostatni) + szerokosc);
    }

    auto* c = Dodaj(0xA001, 4, 18, 258);
    const BRELOK brelok{0, 0x12345678, 42, 0x7C, 0x78};
    ProgramowanieCentral::Uslugi uslugi;
    uslugi.PrzydzielBreloki = [&](const Object_Zarvo_Centrala&, std::vector<BRELOK>& s) {
        s.at(std::size_t(ostatni)) = brelok;
        return 1;
    };
    ProgramowanieCentral run({false, true, true, false}, uslugi);
    Uruchom(run);
    EXPECT_EQ(c->Typ, 4);

    const auto zapisy = emulator.writes(0xA001);
    EXPECT_FALSE(zapisy.empty());
    for (const std::size_t w : zapisy) {
        SCOPED_TRACE(testing::Message() << "word at 0x" << std::hex << w);
        int tabel = 0;
        for (const auto& [od, do_] : tabele) {
            if (w < do_ && w + 4 > od) {
                ++tabel;
                EXPECT_TRUE(w >= od && w + 4 <= do_) << "crosses the table's bounds";
            }
        }
        EXPECT_EQ(tabel, 1);
    }
    const auto pamiec = emulator.memory(0xA001);
    auto bajty = [&](std::size_t od, std::size_t n) { return std::vector<std::uint8_t>(&pamiec[od], &pamiec[od] + n); };
    EXPECT_EQ(bajty(mapa.PozycjaIdSlotu(ostatni), 4), (std::vector<std::uint8_t>{0x12, 0x34, 0x56, 0x78}));
    EXPECT_EQ(bajty(mapa.PozycjaWartosciSlotu(ostatni), 2), (std::vector<std::uint8_t>{0, 42}));
    EXPECT_EQ(pamiec[mapa.PozycjaMaskiSlotu(ostatni)], 0x7C);
    EXPECT_EQ(pamiec[mapa.PozycjaBajtuSlotu(ostatni)], 0x78);
}

} // namespace
