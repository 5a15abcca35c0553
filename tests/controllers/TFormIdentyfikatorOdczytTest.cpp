// The identifier capture: reads from a reader of a simulated board, the
// readers offered per kind, typed serials in their stored form, the checks,
// the 15 s close, the period and the counter handed back, and a reload of
// the model while the dialog is open.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "controllers/TFormIdentyfikatorOdczyt.h"
#include "core/Mozg.h"
#include "core/Object_Grupa_Uzytkownikow.h"
#include "core/Object_Identyfikator.h"
#include "core/Object_Karta.h"
#include "core/Object_Magistrala.h"
#include "core/Object_Uzytkownik.h"
#include "core/Objects_globals.h"
#include "devices/Urzadzenia.h"
#include "platform/ui/DrawGrid.h"
#include "tests/controllers/OdczytKoduSupport.h"
#include "tests/support/BoardSimulator.h"
#include "tests/support/DialogScript.h"
#include "tests/support/ModelSupport.h"
#include "tests/support/PtyPeer.h"
#include "tests/support/QtTestApplication.h"
#include "tests/support/RecordingWindow.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/SettableClock.h"
#include "tests/support/TemporaryRegistry.h"

namespace {

using Okno = TFormIdentyfikatorOdczyt;
namespace ui = platform::ui;

// A board of remote controls at 300 with the readers "Wjazd pilot" (31) and
// "Brama pilot" (33), a plate reader's board at 301 with "Kamera" (32), on a
// simulated bus; Jan Kowalski of "Mieszkańcy" holds the remote control
// abc1. The system runs.
class TFormIdentyfikatorOdczytTest : public ::testing::Test, protected CaptureSurroundings {
protected:
    // The boards join the simulator before the model is filled and the system started, and the
    // second argument of each addBoard matches the kind its board record gets in Wypelnij: 1 for
    // address 300, 2 for 301.
    void SetUp() override {
        simulator.addBoard(300, 1);
        simulator.addBoard(301, 2);
        Wypelnij();
        ASSERT_TRUE(MozgStart());
    }
    // Stops the system that SetUp started; the no-reader check below has already stopped it by the
    // time this runs.
    void TearDown() override { MozgStop(); }

    // Static so the reload in the reload test can refill the rebuilt containers with the same
    // records and ids. Board records give their kind second (10 is kind 1, 11 kind 2), then bus
    // and address. Readers give their board second, so 31 and 33 sit on board 10 and 32 on board
    // 11. The one identifier, 50, is user 60's remote of kind 1 with serial abc1.
    static void Wypelnij() {
        Magistrale->Dodaj(1, 25, 2, 19200, "Wjazd");
        Karty->DodajRekord(10, 1, 1, 300, "Piloty");
        Karty->DodajRekord(11, 2, 1, 301, "Tablice");
        Czytniki->DodajRekord(31, 10, 1, "Wjazd pilot");
        Czytniki->DodajRekord(32, 11, 1, "Kamera");
        Czytniki->DodajRekord(33, 10, 2, "Brama pilot");
        GrupyUzytkownikow->DodajRekord(1, "Mieszkańcy");
        Uzytkownicy->DodajRekord(60, 1, "Jan", "Kowalski", "Długa 7", "00950", "Warszawa", "", 0, false, "");
        Identyfikatory->DodajRekord(50, 60, 0, 1, "abc1", 0, 0, {}, {}, {});
        // Runs once every record that the others refer to (bus, board, user) has been added.
        ObiektyInicjalizuj();
    }
    // Looked up by id on every call rather than kept, because a reload makes new elements under
    // the same ids; its Zajety flag is the hold the dialog takes and releases.
    static Object_Czytnik* Czytnik(int id) { return static_cast<Object_Czytnik*>(Czytniki->Znajdz(id)); }

    // Port 25 is the one bus 1 gets in Wypelnij. The peer is declared before the simulator, which
    // refers to it, so it is built first and destroyed last.
    PtyPeer peer{25};
    BoardSimulator simulator{peer, 2};
};

} // namespace

// The reader is held while the dialog reads from it, so each read stays
// until the dialog takes it; a second read of the same remote shows again.
TEST_F(TFormIdentyfikatorOdczytTest, ReadsOfTheHeldReaderAreShownEachTimeAndTheCounterIsHandedBack) {
    Okno okno;
    // Kind 1 is the remote controls; the dialog hands the kind back, and here it stays 1.
    int rodzaj = 1;
    std::string kod;
    // -1 marks the counter as untouched, so the 9 checked at the end can only come from the last
    // read.
    std::int32_t licznik = -1;
    const bool wynik = Play(okno,
                            {[&] {
                                 // Reader 32 is left out because its board, 11, is of kind 2; the
                                 // remote kind offers only the readers of board 10.
                                 EXPECT_EQ(Ids(okno.Czytniki), (std::vector<int>{31, 33})) << "remote readers only";
                                 // The first reader offered is held as soon as the dialog shows.
                                 EXPECT_TRUE(Czytnik(31)->Zajety);
                                 EXPECT_FALSE(okno.ButtonOk->isEnabled());
                                 // The pending reading is serial, counter and button, as the three
                                 // fields checked after it show.
                                 simulator.setPendingReading(300, {"abc1", 7, 2});
                                 ASSERT_TRUE(TickAndPumpUntil([&] { return okno.EditLicznik->text() == "7"; }));
                                 EXPECT_EQ(okno.EditNumerSeryjny->text(), "abc1");
                                 EXPECT_EQ(okno.EditPrzycisk->text(), "2");
                                 // abc1 is stored as Jan's remote, so the memo shows his group and
                                 // address instead of offering to add it, and OK stays off.
                                 EXPECT_EQ(okno.MemoIdentyfikator->toPlainText(),
                                           "Pilot już istnieje w bazie.\nGrupa uż. Mieszkańcy\nJan Kowalski\n"
                                           "Długa 7\n00950 Warszawa");
                                 EXPECT_FALSE(okno.ButtonOk->isEnabled());
                                 // The dialog empties the reader's code once it has taken it, so
                                 // the next reading, even of the same serial, reaches the dialog
                                 // as new.
                                 EXPECT_TRUE(Czytnik(31)->Kod.empty()) << "taken";

                                 // Same serial, counter 8: the field changes only because a repeat
                                 // of a code already shown is accepted.
                                 simulator.setPendingReading(300, {"abc1", 8, 2});
                                 ASSERT_TRUE(TickAndPumpUntil([&] { return okno.EditLicznik->text() == "8"; }))
                                     << "the same remote again";
                                 simulator.setPendingReading(300, {"d00d", 9, 1});
                                 ASSERT_TRUE(TickAndPumpUntil([&] { return okno.EditNumerSeryjny->text() == "d00d"; }));
                                 // d00d is in no record, so the memo offers to add it and OK turns
                                 // on.
                                 EXPECT_EQ(okno.MemoIdentyfikator->toPlainText(), "Dodaj pilot.");
                                 EXPECT_TRUE(okno.ButtonOk->isEnabled());
                                 okno.ButtonOk->click();
                             }},
                            [&] { return okno.Odczytaj(rodzaj, kod, licznik, false); });
    EXPECT_TRUE(wynik);
    EXPECT_EQ(kod, "d00d");
    // The counter handed back is that of the read shown last, 9, not of the earlier abc1 reads.
    EXPECT_EQ(licznik, 9);
    EXPECT_EQ(rodzaj, 1);
    EXPECT_TRUE(okno.ZamknietoOk);
    EXPECT_FALSE(Czytnik(31)->Zajety) << "released on closing";
}

// Each kind offers the readers of its boards; changing the kind or the
// reader moves the hold.
TEST_F(TFormIdentyfikatorOdczytTest, EachKindOffersTheReadersOfItsBoardsOnly) {
    Okno okno;
    // Kind 3 opens the dialog on the plate readers: the combo's text and the single reader 32, on
    // the board of kind 2, confirm it.
    int rodzaj = 3;
    std::string kod;
    std::int32_t licznik = 0;
    Play(okno,
         {[&] {
              EXPECT_EQ(okno.ComboBoxIdRodzajKarty->currentText(), "Karta odczytu tablic rejestracyjnych");
              EXPECT_EQ(Ids(okno.Czytniki), std::vector<int>{32});
              EXPECT_TRUE(Czytnik(32)->Zajety);
              // Plates carry no counter, so that field is off, and their serial is limited to 12
              // characters.
              EXPECT_FALSE(okno.EditLicznik->isEnabled());
              EXPECT_EQ(okno.EditNumerSeryjny->maxLength(), 12);

              okno.ComboBoxIdRodzajKarty->setCurrentIndex(0);
              // setCurrentIndex alone does not emit activated, which Qt sends only for a user's
              // choice, so the test emits it to run the dialog's handler.
              emit okno.ComboBoxIdRodzajKarty->activated(0);
              EXPECT_EQ(Ids(okno.Czytniki), (std::vector<int>{31, 33}));
              // Changing the kind releases 32, whose board no longer matches.
              EXPECT_FALSE(Czytnik(32)->Zajety);
              // Row 2 is reader 33, the second one offered; picking it moves the hold from 31 to
              // 33.
              okno.DrawGridCzytniki->setRow(2);
              EXPECT_FALSE(Czytnik(31)->Zajety);
              EXPECT_TRUE(Czytnik(33)->Zajety);
              okno.DrawGridCzytniki->setRow(1);

              okno.ComboBoxIdRodzajKarty->setCurrentIndex(2);
              emit okno.ComboBoxIdRodzajKarty->activated(2);
              // Index 2 gives the temporary codes, which end as kind 4; no board of that kind
              // exists, so the list is empty and no reader is held.
              EXPECT_TRUE(okno.Czytniki.Rozmiar() == 0) << "no board of temporary codes";
              for (int id : {31, 32, 33})
                  EXPECT_FALSE(Czytnik(id)->Zajety);
              // With no reader, a typed serial is enough for OK.
              TypeKeys(okno.EditNumerSeryjny, "1");
              okno.ButtonOk->click();
          }},
         [&] { return okno.Odczytaj(rodzaj, kod, licznik, false); });
    EXPECT_EQ(rodzaj, 4) << "the kind finally chosen";
    EXPECT_EQ(kod, "1");
}

TEST_F(TFormIdentyfikatorOdczytTest, TypedSerialsTakeTheCaseAndFormOfTheirKind) {
    struct Case {
        const char* name;
        int rodzaj;
        bool szukaj;
        const char* typed;
        const char* shown; // after the check
        const char* handed;
    };
    // Worked through: a remote goes to lower case and drops the Z; a plate goes to upper case and
    // drops the question mark; a temporary code keeps only its digits, 2a5e5 giving 255, and is
    // handed back as hex, 255 being ff.
    const Case cases[] = {
        {"remote, upper case and a stray letter", 1, false, "A1bZ", "a1b", "a1b"},
        {"plate, lower case and a stray sign", 3, false, "wa1?", "WA1", "WA1"},
        {"temporary code, letters dropped", 4, false, "2a5e5", "255", "ff"},
        {"temporary code searched", 4, true, "255", "255", "ff"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The temporary code ff, stored without a user, is what the search for 255 finds; it is
        // added only in the iteration that needs it.
        if (c.szukaj)
            Identyfikatory->DodajRekord(51, 0, 0, 4, "ff", 0, 0, {}, {}, {});
        Okno okno;
        int rodzaj = c.rodzaj;
        std::string kod;
        std::int32_t licznik = -1;
        const bool wynik = Play(okno,
                                {[&] {
                                     TypeKeys(okno.EditNumerSeryjny, c.typed);
                                     EXPECT_TRUE(okno.ButtonOk->isEnabled());
                                     EXPECT_EQ(okno.EditNumerSeryjny->text().toStdString(), c.shown);
                                     okno.ButtonOk->click();
                                 }},
                                [&] {
                                    return c.szukaj ? okno.Szukaj(rodzaj, kod, licznik, false)
                                                    : okno.Odczytaj(rodzaj, kod, licznik, false);
                                });
        EXPECT_TRUE(wynik);
        EXPECT_EQ(kod, c.handed);
        // A typed serial sets the counter to 0, replacing the -1 set before.
        EXPECT_EQ(licznik, 0) << "typed: no counter";
        EXPECT_TRUE(dialogs.messages.empty());
    }
}

TEST_F(TFormIdentyfikatorOdczytTest, ChecksKeepTheDialogOpenWithTheirMessage) {
    struct Case {
        const char* name;
        bool szukaj;
        const char* typed;
        const char* message;
    };
    // "1\b" types a digit and a backspace, leaving the field empty. ABC1 becomes abc1 under the
    // remote's lower-case rule and so matches Jan's stored remote. abc2 is in no record, which
    // fails only a search.
    const Case cases[] = {
        {"typed and erased", false, "1\b", "Należy wybrać czytnik i odczytać identyfikator lub wpisać numer ręcznie."},
        {"stored already", false, "ABC1", "Taki identyfikator jest już dopisany do bazy."},
        {"not stored", true, "abc2", "Nie znaleziono identyfikatora w bazie."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.messages.clear();
        Okno okno;
        int rodzaj = 1;
        // A marker that must survive cancelling: a failed check does not hand back the typed
        // serial.
        std::string kod = "bez zmian";
        std::int32_t licznik = 0;
        const bool wynik = Play(okno,
                                {[&] {
                                     TypeKeys(okno.EditNumerSeryjny, c.typed);
                                     // The check shows its message and leaves the dialog up;
                                     // Cancel then makes the call return false.
                                     okno.ButtonOk->click();
                                     EXPECT_TRUE(okno.isVisible());
                                     okno.ButtonCancel->click();
                                 }},
                                [&] {
                                    return c.szukaj ? okno.Szukaj(rodzaj, kod, licznik, false)
                                                    : okno.Odczytaj(rodzaj, kod, licznik, false);
                                });
        EXPECT_FALSE(wynik);
        EXPECT_EQ(kod, "bez zmian");
        ASSERT_EQ(Teksty(), std::vector<std::string>{c.message});
        EXPECT_EQ(dialogs.messages[0].caption, "Błąd");
        EXPECT_EQ(dialogs.messages[0].icon, ui::Icon::Error);
    }

    // No reader at all: refused before showing, unless the caller skips it.
    dialogs.messages.clear();
    MozgStop();
    Czytniki->Wyczysc();
    Okno okno;
    int rodzaj = 1;
    std::string kod;
    std::int32_t licznik = 0;
    // Without any reader the call fails with an information box before the dialog is shown, so no
    // Play is needed.
    EXPECT_FALSE(okno.Odczytaj(rodzaj, kod, licznik, false));
    EXPECT_EQ(Teksty(), std::vector<std::string>{"Przed odczytaniem identyfikatora trzeba dodać czytnik."});
    EXPECT_EQ(dialogs.messages[0].icon, ui::Icon::Information);
    // A last argument of true skips the reader check, so the same dialog opens and accepts a typed
    // serial.
    EXPECT_TRUE(Play(okno,
                     {[&] {
                         TypeKeys(okno.EditNumerSeryjny, "c0de");
                         okno.ButtonOk->click();
                     }},
                     [&] { return okno.Odczytaj(rodzaj, kod, licznik, true); }));
    EXPECT_EQ(kod, "c0de");
}

// Fifteen seconds of the logic's clock without a read close the dialog
// as cancelled, unless "&Nie zamykaj" is ticked.
TEST_F(TFormIdentyfikatorOdczytTest, FifteenSecondsWithoutAReadCloseTheDialogUnlessKeptOpen) {
    // One clock serves both passes and keeps the 15.1 s of the first. The second dialog therefore
    // stays open at 14.9 s only if its limit counts from its own opening.
    SettableClock zegar;
    for (const bool nieZamykaj : {false, true}) {
        SCOPED_TRACE(nieZamykaj ? "kept open" : "closing");
        Okno okno;
        okno.UstawNieZamykaj(nieZamykaj);
        int rodzaj = 1;
        std::string kod;
        std::int32_t licznik = 0;
        bool zamkniete = false;
        const bool wynik = Play(okno,
                                {[&] {
                                    // 14.9 s is under the limit; the 300 ms of real time give the
                                    // dialog's timer its ticks.
                                    zegar.advance(14.9);
                                    TickAndPumpUntil([] { return false; }, std::chrono::milliseconds(300));
                                    EXPECT_TRUE(okno.isVisible());
                                    // Another 0.2 s makes 15.1 s, past the fifteen.
                                    zegar.advance(0.2);
                                    zamkniete = TickAndPumpUntil([&] { return !okno.isVisible(); },
                                                                 std::chrono::milliseconds(500));
                                    // A dialog kept open is closed with Cancel so that Play can
                                    // return.
                                    if (okno.isVisible())
                                        okno.ButtonCancel->click();
                                }},
                                [&] { return okno.Odczytaj(rodzaj, kod, licznik, false); });
        // A close on time and a Cancel both return false.
        EXPECT_FALSE(wynik);
        EXPECT_EQ(zamkniete, !nieZamykaj);
    }
}

// A check's message keeps the dialog open however long the operator takes
// to read it: the box's loop runs the dialog's timer, and the fifteen
// seconds count again only from the answer.
TEST_F(TFormIdentyfikatorOdczytTest, ACheckMessageUpLongerThanTheIdleLimitKeepsTheDialogOpen) {
    SettableClock zegar;
    Okno okno;
    bool zamknietePodKomunikatem = false;
    // When the box with this text comes up, the interlude runs inside it. 15.1 s pass and the
    // dialog's timer gets 500 ms to fire, yet the dialog must stay open.
    DialogsWithAnInterlude komunikaty(QStringLiteral("Taki identyfikator jest już dopisany do bazy."), [&] {
        zegar.advance(15.1);
        zamknietePodKomunikatem =
            TickAndPumpUntil([&] { return !okno.isVisible(); }, std::chrono::milliseconds(500));
    });
    int rodzaj = 1;
    std::string kod;
    std::int32_t licznik = 0;
    const bool wynik = Play(okno,
                            {[&] {
                                 TypeKeys(okno.EditNumerSeryjny, "abc1");
                                 okno.ButtonOk->click();
                             },
                             [&] {
                                 // After the answer, another 14.9 s leave it open, so the count
                                 // restarted when the box closed instead of running on from the
                                 // read.
                                 zegar.advance(14.9);
                                 TickAndPumpUntil([] { return false; }, std::chrono::milliseconds(300));
                                 EXPECT_TRUE(okno.isVisible()) << "fifteen seconds from the answer, not from the read";
                                 // Cleared first so that abc2 is not appended to abc1.
                                 okno.EditNumerSeryjny->clear();
                                 TypeKeys(okno.EditNumerSeryjny, "abc2");
                                 okno.ButtonOk->click();
                             }},
                            [&] { return okno.Odczytaj(rodzaj, kod, licznik, false); });
    EXPECT_FALSE(zamknietePodKomunikatem);
    // One message only: abc2 passes the check.
    EXPECT_EQ(komunikaty.messages.size(), 1u);
    EXPECT_TRUE(wynik);
    EXPECT_EQ(kod, "abc2");
}

// "&Kolejny użytkownik" closes with OK but not as "&OK"; "Tymczasowy" hands
// back the pickers' period, "Stały" none.
TEST_F(TFormIdentyfikatorOdczytTest, TheNextResidentButtonAndThePeriod) {
    const DataCzas zero{};
    // Both dates are set on the pickers whichever radio is chosen; only Tymczasowy hands them
    // back.
    const QDateTime od(QDate(2030, 1, 2), QTime(8, 0, 0)), do_(QDate(2030, 2, 3), QTime(20, 30, 0));
    for (const bool tymczasowy : {true, false}) {
        SCOPED_TRACE(tymczasowy ? "Tymczasowy" : "Stały");
        Okno okno;
        // Kind 4, the temporary codes: the typed 12 is handed back as c, 12 being 0x0c.
        int rodzaj = 4;
        std::string kod;
        std::int32_t licznik = 0;
        DataCzas okresOd{}, okresDo{};
        const bool wynik = Play(okno,
                                {[&] {
                                    EXPECT_TRUE(okno.ButtonOkIdentyfikator->isVisible());
                                    // Until Tymczasowy is picked the period pickers are off; Do
                                    // turns on only with it.
                                    EXPECT_FALSE(okno.DateTimePickerOd->isEnabled());
                                    if (tymczasowy)
                                        okno.RadioButtonTymczasowy->click();
                                    EXPECT_EQ(okno.DateTimePickerDo->isEnabled(), tymczasowy);
                                    okno.DateTimePickerOd->setDateTime(od);
                                    okno.DateTimePickerDo->setDateTime(do_);
                                    TypeKeys(okno.EditNumerSeryjny, "12");
                                    // This button ends the call with success and ticks
                                    // CBIdentWiele, while ZamknietoOk stays false; after OK in the
                                    // first test it was true.
                                    okno.ButtonOkIdentyfikator->click();
                                }},
                                [&] { return okno.OdczytajZOkresem(rodzaj, kod, licznik, false, okresOd, okresDo); });
        EXPECT_TRUE(wynik);
        EXPECT_EQ(kod, "c");
        EXPECT_TRUE(okno.CBIdentWiele->isChecked());
        EXPECT_FALSE(okno.ZamknietoOk);
        if (tymczasowy) {
            EXPECT_EQ(platform::db::formatDateTime(okresOd), "2030-01-02 08:00:00");
            EXPECT_EQ(platform::db::formatDateTime(okresDo), "2030-02-03 20:30:00");
        } else {
            // Stały hands back the zero DataCzas, though the pickers hold dates.
            EXPECT_EQ(okresOd, zero);
            EXPECT_EQ(okresDo, zero);
        }
    }

    // Not offered, and not in search mode, where "&Dodaj kolejny" goes too.
    Okno okno;
    // Without the offer the button is hidden; search mode also hides CBIdentWiele and clears the
    // tick set just before.
    okno.UstawKolejny(false);
    okno.CBIdentWiele->setChecked(true);
    int rodzaj = 1;
    std::string kod;
    std::int32_t licznik = 0;
    Play(okno,
         {[&] {
             EXPECT_FALSE(okno.ButtonOkIdentyfikator->isVisible());
             EXPECT_FALSE(okno.CBIdentWiele->isVisible());
             EXPECT_FALSE(okno.CBIdentWiele->isChecked());
             EXPECT_EQ(okno.windowTitle(), "Szukaj identyfikator");
             okno.ButtonCancel->click();
         }},
         [&] { return okno.Szukaj(rodzaj, kod, licznik, false); });
}

// A stop and start reloads the model while the dialog is open: the dialog
// finds its reader by id in the new model, holds it and reads from it, and
// releases it when it closes.
TEST_F(TFormIdentyfikatorOdczytTest, AReloadWhileOpenKeepsReadingAndReleasesTheReaderAfter) {
    Okno okno;
    int rodzaj = 1;
    std::string kod;
    std::int32_t licznik = 0;
    const bool wynik = Play(okno,
                            {[&] {
                                // ReloadAndStart stops the system, rebuilds the containers through
                                // Wypelnij and starts again, while the dialog stays open and must
                                // find reader 31 again by id.
                                ASSERT_TRUE(ReloadAndStart([&] { Wypelnij(); }));
                                // Czytnik looks 31 up in the new model, so this is the hold on the
                                // new element.
                                ASSERT_TRUE(TickAndPumpUntil([&] { return Czytnik(31)->Zajety; }))
                                    << "held again within a step of the timer";
                                simulator.setPendingReading(300, {"beef", 3, 1});
                                ASSERT_TRUE(TickAndPumpUntil([&] { return okno.EditNumerSeryjny->text() == "beef"; }));
                                okno.ButtonOk->click();
                            }},
                            [&] { return okno.Odczytaj(rodzaj, kod, licznik, false); });
    EXPECT_TRUE(wynik);
    EXPECT_EQ(kod, "beef");
    // Counter 3 comes from the reading made after the reload.
    EXPECT_EQ(licznik, 3);
    EXPECT_FALSE(Czytnik(31)->Zajety);
}

TEST_F(TFormIdentyfikatorOdczytTest, ADestroyedDialogReleasesItsReader) {
    {
        Okno okno;
        // The id and the hold are set by hand without opening the dialog, so the release can only
        // come from the destructor.
        okno.IdCzytnikaGlobalnego = 33;
        Czytnik(33)->Zajety = true;
    }
    // The reader is found by that id and released when the dialog goes out of scope.
    EXPECT_FALSE(Czytnik(33)->Zajety);
}
