// The transponder capture: reads reported by the selected controller over a
// simulated controller line, typed serials, the checks, and a reload of the
// model while the dialog is open.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <string>
#include <vector>

#include "controllers/TFormTransponderOdczyt.h"
#include "core/Mozg.h"
#include "core/Object_Adres.h"
#include "core/Object_Identyfikator.h"
#include "core/Object_Lokal.h"
#include "core/Objects_globals.h"
#include "devices/Object_Zarvo_Centrala.h"
#include "devices/Urzadzenia.h"
#include "platform/ui/DrawGrid.h"
#include "tests/controllers/OdczytKoduSupport.h"
#include "tests/support/ControllerPeer.h"
#include "tests/support/DialogScript.h"
#include "tests/support/ModelSupport.h"
#include "tests/support/PtyPeer.h"
#include "tests/support/QtTestApplication.h"
#include "tests/support/RecordingWindow.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TemporaryRegistry.h"

namespace {

using Okno = TFormTransponderOdczyt;
namespace ui = platform::ui;
using centrala::FrameValues;

// AdresA and AdresB are the network addresses Wypelnij gives controllers 5 and 6. Transponder()
// puts one of them in the last field of a frame, so each test chooses which controller on the
// shared line reports the read.
constexpr std::uint16_t AdresA = 5;
constexpr std::uint16_t AdresB = 6;

// A transponder held to a keypad of the controller at that network address.
FrameValues Transponder(std::uint16_t adres, std::uint16_t kod) { return {19, 0, kod, {0, 0, 0, 2}, adres}; }

// "Klatka A" (5) and "Klatka B" (6) on one simulated controller line; the
// transponder 1a2b belongs to flat 12 of Długa 7 at "Klatka A", the
// transponder 7 to no flat. The system runs.
class TFormTransponderOdczytTest : public ::testing::Test, protected CaptureSurroundings {
protected:
    // The model is filled before the system starts. The ASSERT ends the test at once if MozgStart
    // fails, before any dialog opens.
    void SetUp() override {
        Wypelnij();
        ASSERT_TRUE(MozgStart());
    }
    void TearDown() override { MozgStop(); }

    // SetUp calls this, and so does the reload test as the fill step of ReloadAndStart. Both loads
    // therefore get the same ids: controllers 5 and 6, flat 40, and identifiers 50 and 51.
    void Wypelnij() {
        // Both controllers are given line.com(), so one simulated line carries the reads of both.
        // Only the address inside a frame tells them apart.
        Centrale->Dodaj(5, "Klatka A", line.com(), 0xFE, 0x1234, AdresA, 0, false, {}, {}, {}, {}, {});
        Centrale->Dodaj(6, "Klatka B", line.com(), 0xFE, 0x2345, AdresB, 0, false, {}, {}, {}, {}, {});
        Adresy->DodajRekord(1, "00950", "Warszawa", "Długa", "7");
        Lokale->DodajRekord(40, 1, "12", 5, 1111, false, 12, false, "", 0, false, false, 0);
        // Serials are stored in lower case without leading zeros. The typed-serial cases depend on
        // this: "01A2B" matches 50 and "0007" finds 51.
        Identyfikatory->DodajRekord(50, 0, 40, 2, "1a2b", 0, 0, {}, {}, {});
        Identyfikatory->DodajRekord(51, 0, 0, 2, "7", 0, 0, {}, {}, {});
        ObiektyInicjalizuj();
    }
    // The cast is unchecked, and so is the result of Znajdz. Callers pass only 5 or 6, the ids
    // Wypelnij adds.
    static Object_Zarvo_Centrala* Centrala(int id) {
        return static_cast<Object_Zarvo_Centrala*>(Centrale->Znajdz(id));
    }

    // Members are built in declaration order, so line must come before peer, which is constructed
    // from it.
    PtyPeer line{26};
    ControllerPeer peer{line};
};

} // namespace

// A read of a controller not selected stays waiting there, and selecting
// that controller discards it: only reads made since count.
TEST_F(TFormTransponderOdczytTest, OnlyReadsOfTheSelectedControllerAreShown) {
    Okno okno;
    std::string kod;
    const bool wynik =
        Play(okno,
             {[&] {
                 // When the dialog opens, controller 5 is selected. A read sent to address 6 must
                 // therefore reach controller 6 but not the serial field.
                 EXPECT_EQ(okno.IdCentrali, 5);
                 peer.send(Transponder(AdresB, 0x3C4D));
                 // This first waits until controller 6 holds the read, which proves the frame
                 // arrived. The next call's predicate is never true, so it pumps the full 250 ms
                 // and gives a late update of the field time to show.
                 ASSERT_TRUE(TickAndPumpUntil([&] { return Centrala(6)->JestTransponder(); }));
                 TickAndPumpUntil([] { return false; }, std::chrono::milliseconds(250));
                 EXPECT_TRUE(okno.EditNumerSeryjny->text().isEmpty());

                 // 0x1A2B is shown as "1a2b", in lower-case hex. That equals identifier 50, so the
                 // memo reports a stored transponder and OK stays disabled.
                 peer.send(Transponder(AdresA, 0x1A2B));
                 ASSERT_TRUE(TickAndPumpUntil([&] { return okno.EditNumerSeryjny->text() == "1a2b"; }));
                 EXPECT_EQ(okno.MemoTransponder->toPlainText(),
                           "Transponder już istnieje w bazie.\nDługa 7 lok. 12\nCentrala ZARVO: Klatka A");
                 EXPECT_FALSE(okno.ButtonOk->isEnabled());

                 // Grid rows count from 1 below the header, so row 2 is the second controller, id
                 // 6.
                 okno.DrawGridCentrale->setRow(2);
                 EXPECT_EQ(okno.IdCentrali, 6);
                 EXPECT_FALSE(Centrala(6)->JestTransponder()) << "the read from before the selection is gone";
                 // 0x00F0 is shown as "f0" because its leading zeros are dropped. No identifier
                 // holds it, so the memo offers to add it and OK is enabled.
                 peer.send(Transponder(AdresB, 0x00F0));
                 ASSERT_TRUE(TickAndPumpUntil([&] { return okno.EditNumerSeryjny->text() == "f0"; }));
                 EXPECT_EQ(okno.MemoTransponder->toPlainText(), "Dodaj transponder.");
                 EXPECT_TRUE(okno.ButtonOk->isEnabled());
                 okno.ButtonOk->click();
             }},
             [&] { return okno.Odczytaj(kod, false); });
    EXPECT_TRUE(wynik);
    EXPECT_EQ(kod, "f0");
    EXPECT_TRUE(okno.ZamknietoOk);
}

// Sorting by a header orders the global controllers; the selection stays
// with the controller, whatever row it moved to.
TEST_F(TFormTransponderOdczytTest, SortingKeepsTheSelectedController) {
    Okno okno;
    std::string kod;
    Play(okno,
         {[&] {
             // With controller 5 renamed "Zachód", sorting on column 1 puts "Klatka B" first,
             // giving 6, 5. Sorting on column 0 gives 5, 6 again.
             Centrala(5)->Nazwa = "Zachód";
             emit okno.DrawGridCentrale->headerClicked(1);
             // The order is checked on the global Centrale, so the header sort reorders the
             // model's list itself.
             EXPECT_EQ(Ids(*Centrale), (std::vector<int>{6, 5}));
             EXPECT_EQ(okno.IdCentrali, 5);
             emit okno.DrawGridCentrale->headerClicked(0);
             EXPECT_EQ(Ids(*Centrale), (std::vector<int>{5, 6}));
             okno.ButtonCancel->click();
         }},
         [&] { return okno.Odczytaj(kod, false); });
}

TEST_F(TFormTransponderOdczytTest, TypedSerialsAreCheckedInStoredForm) {
    struct Case {
        const char* name;
        bool szukaj;
        const char* typed;
        const char* handed;  // empty: refused
        const char* message; // of the first click
    };
    const Case cases[] = {
        {"leading zeros and upper case", false, "00A1bz", "a1b", nullptr},
        {"zeros only, no serial", false, "000", "", "Należy wybrać sieć central ZARVO i odczytać identyfikator."},
        {"typed and erased", false, "1\b", "", "Należy wybrać sieć central ZARVO i odczytać identyfikator."},
        {"stored already", false, "01A2B", "", "Taki transponder jest już dopisany do bazy."},
        {"searched and found", true, "0007", "7", nullptr},
        {"searched, not stored", true, "8", "", "Nie znaleziono transpondera w bazie."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorded dialogs persist across loop passes, so they are cleared before each case to
        // compare only that case's boxes.
        dialogs.messages.clear();
        Okno okno;
        std::string kod;
        const bool wynik = Play(okno,
                                {[&] {
                                    TypeKeys(okno.EditNumerSeryjny, c.typed);
                                    okno.ButtonOk->click();
                                    // A refused OK leaves the dialog visible. Cancel then closes
                                    // it so Play can return.
                                    if (okno.isVisible())
                                        okno.ButtonCancel->click();
                                }},
                                [&] { return c.szukaj ? okno.Szukaj(kod, false) : okno.Odczytaj(kod, false); });
        // The call reports success exactly when a serial is handed back. Each refused case expects
        // an empty kod.
        EXPECT_EQ(wynik, *c.handed != '\0');
        EXPECT_EQ(kod, c.handed);
        EXPECT_EQ(Teksty(), c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{});
    }
}

TEST_F(TFormTransponderOdczytTest, WithoutControllersOnlyTypingWorks) {
    // The system is stopped first and only then is the controller list emptied.
    MozgStop();
    Centrale->Wyczysc();
    Okno okno;
    std::string kod;
    // With no controller, Odczytaj(kod, false) refuses with an information box. It runs outside
    // Play, so no step is needed to close anything.
    EXPECT_FALSE(okno.Odczytaj(kod, false));
    EXPECT_EQ(Teksty(), std::vector<std::string>{"Przed odczytaniem transpondera trzeba dodać Centralę Zarvo."});
    EXPECT_EQ(dialogs.messages[0].icon, ui::Icon::Information);
    EXPECT_TRUE(Play(okno,
                     {[&] {
                         EXPECT_EQ(okno.IdCentrali, 0);
                         TypeKeys(okno.EditNumerSeryjny, "BEEF");
                         // ButtonOkTransponder still hands back "beef", but ZamknietoOk stays
                         // false. That flag tells this close apart from ButtonOk.
                         okno.ButtonOkTransponder->click();
                     }},
                     [&] { return okno.Odczytaj(kod, true); }));
    EXPECT_EQ(kod, "beef");
    EXPECT_TRUE(okno.CBIdentWiele->isChecked());
    EXPECT_FALSE(okno.ZamknietoOk);
}

// A stop and start reloads the model while the dialog is open: the dialog
// finds its controller by id in the new model.
TEST_F(TFormTransponderOdczytTest, AReloadWhileOpenKeepsReadingFromTheSameController) {
    Okno okno;
    std::string kod;
    const bool wynik = Play(okno,
                            {[&] {
                                // The refill reuses the same ids, so the dialog's IdCentrali of 5
                                // still names a controller with address AdresA after the reload.
                                ASSERT_TRUE(ReloadAndStart([&] { Wypelnij(); }));
                                peer.send(Transponder(AdresA, 0xBEEF));
                                ASSERT_TRUE(TickAndPumpUntil([&] { return okno.EditNumerSeryjny->text() == "beef"; }));
                                okno.ButtonOk->click();
                            }},
                            [&] { return okno.Odczytaj(kod, false); });
    EXPECT_TRUE(wynik);
    EXPECT_EQ(kod, "beef");
}
