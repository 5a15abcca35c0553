// The controllers folder's windows as the desk installs them: the
// residents' identifier enrolment reading through the capture dialog from a
// simulated board, and the diagnostics as the main window's live window.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QDateTimeEdit>
#include <QCheckBox>
#include <QTreeWidget>

#include <optional>

#include "app/OknaKontrolerow.h"
#include "app/OknoPodgladu.h"
#include "controllers/TFormDiagnostyka.h"
#include "controllers/TFormIdentyfikatorOdczyt.h"
#include "core/Mozg.h"
#include "core/Object_Czytnik.h"
#include "core/Object_Karta.h"
#include "core/Object_Magistrala.h"
#include "core/Object_Uzytkownik.h"
#include "core/Schowek.h"
#include "residents/OdczytKodow.h"
#include "residents/OknaMieszkancow.h"
#include "residents/UnitUzytkownicyGrupy.h"
#include "tests/controllers/OdczytKoduSupport.h"
#include "tests/residents/OsiedleFixture.h"
#include "tests/support/BoardSimulator.h"
#include "tests/support/PtyPeer.h"

namespace {

// The small estate with Anna Lis (6) of "Mieszkańcy", a board of remote
// controls at 300 on a simulated bus with the reader "Wjazd pilot", and the
// controllers folder's windows installed as the desk installs them.
class OknaKontrolerowTest : public OsiedleTest {
protected:
    // Builds the estate in a fixed order: the resident row goes in before OdczytajBaze reads the
    // model, the bus, board and reader are added before ObiektyInicjalizuj builds their objects,
    // and the windows are installed only after the tables are reopened.
    void SetUp() override {
        OsiedleTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The setval moves the identifiers' serial to 1000, so the identifier the enrolment adds
        // gets an id from 1001 on.
        exec("INSERT INTO uzytkownicy (IdUzytkownika, IdGrupyUzytkownikow, Imie, Nazwisko, Email, Rodzaj, Wynajmujacy) "
             "VALUES (6, 1, 'Anna', 'Lis', '', 1, false);"
             "SELECT setval(pg_get_serial_sequence('identyfikatory', 'ididentyfikatora'), 1000)");
        OdczytajBaze();
        simulator.addBoard(300, 1);
        // Bus 1 runs on the pseudo-terminal's port, so the simulator behind the peer answers for
        // it.
        Magistrale->Dodaj(1, peer.com(), 2, 19200, "Wjazd");
        // Board 10 sits at address 300, the address the simulator's board was given, and reader 31
        // below belongs to it.
        Karty->DodajRekord(10, 1, 1, 300, "Piloty");
        Czytniki->DodajRekord(31, 10, 1, "Wjazd pilot");
        ObiektyInicjalizuj();
        // Each table is closed and reopened so it reads the rows inserted above before the
        // residents' window is built over it.
        for (db::Table* table : {&DM->TableGrupyUzytkownikow, &DM->TableGrupyUzytkownikowBramy, &DM->TableUzytkownicy,
                                 &DM->TableIdentyfikatory, &DM->TableAdresy, &DM->TableObszary,
                                 &DM->TableObszaryObiekty, &DM->TableLokale, &DM->TableGrupyLokali,
                                 &DM->TableGrupyLokaliLokale}) {
            table->close();
            table->open();
        }
        ZarejestrujOknaKontrolerow();
        UtworzSchowek();
        // owner_ is the parent widget the residents' windows are created under; it is emplaced
        // before them and reset after okno in TearDown.
        owner_.emplace();
        UtworzOknaMieszkancow(&*owner_);
        okno.emplace();
    }
    // The brain is stopped before the windows go, and the code readings and the diagnostics
    // factory are cleared so no later test inherits them.
    void TearDown() override {
        MozgStop();
        okno.reset();
        owner_.reset();
        UsunSchowek();
        UstawOdczytyKodow({});
        UstawFabrykeOkna(RodzajOkna::Diagnostyka, nullptr);
        OsiedleTest::TearDown();
    }

    PtyPeer peer{27};
    BoardSimulator simulator{peer, 2};
    std::optional<QWidget> owner_;
    std::optional<TFormUzytkownicyGrupy> okno;
};

} // namespace

TEST_F(OknaKontrolerowTest, EnrolmentStoresTheCodeReadAtTheBoardWithItsPeriodAndCounter) {
    ASSERT_TRUE(MozgStart());
    // The grid row is the model's index plus one, which selects Anna Lis (6).
    okno->DrawGridUzytkownicy->setRow(Uzytkownicy->IndeksId(6) + 1);
    PlayIn<TFormIdentyfikatorOdczyt>(*okno, [&] { okno->DodawanieIdentyfikatorow(); },
                                     {[&](TFormIdentyfikatorOdczyt& capture) {
                                         // The board's pending reading carries the code "c0ffee"
                                         // and the counter 42 that the stored row must show.
                                         simulator.setPendingReading(300, {"c0ffee", 42, 1});
                                         ASSERT_TRUE(TickAndPumpUntil(
                                             [&] { return capture.EditNumerSeryjny->text() == "c0ffee"; }));
                                         capture.RadioButtonTymczasowy->click();
                                         capture.DateTimePickerOd->setDateTime(
                                             QDateTime(QDate(2030, 1, 2), QTime(8, 0, 0)));
                                         capture.DateTimePickerDo->setDateTime(
                                             QDateTime(QDate(2030, 2, 3), QTime(20, 30, 0)));
                                         capture.CBIdentWiele->setChecked(false);
                                         capture.ButtonOk->click();
                                     }});
    // The row joins user, kind, counter and the period typed into the pickers, so "6|1|42|…" ties
    // the read code to Anna Lis and the dialog's dates.
    EXPECT_EQ(scalar("SELECT concat_ws('|', IdUzytkownika, Rodzaj, Licznik, OgraniczenieOd, OgraniczenieDo) "
                     "FROM identyfikatory WHERE NumerSeryjny = 'c0ffee'"),
              "6|1|42|2030-01-02 08:00:00|2030-02-03 20:30:00");
    // Once the dialog has closed, the reader it used for the capture is no longer marked busy.
    EXPECT_FALSE(static_cast<Object_Czytnik*>(Czytniki->Znajdz(31))->Zajety);
}

// Its refresh after a start or stop builds the tree anew; a board message
// with -1 refreshes every board of the bus.
TEST_F(OknaKontrolerowTest, TheDiagnosticsIsTheMainWindowsLiveWindow) {
    // The factory was installed by ZarejestrujOknaKontrolerow in SetUp.
    const FabrykaOkna& fabryka = FabrykaOknaRodzaju(RodzajOkna::Diagnostyka);
    ASSERT_TRUE(fabryka);
    OknoPodgladu* widok = fabryka();
    auto* okno = qobject_cast<TFormDiagnostyka*>(widok->Widget());
    ASSERT_NE(okno, nullptr);
    // The roots are counted first so the added bus shows as exactly one more top-level item.
    const int korzenie = okno->TVSieci->topLevelItemCount();
    Magistrale->Dodaj(2, 28, 1, 19200, "Zaplecze");
    widok->Odswiez();
    EXPECT_EQ(okno->TVSieci->topLevelItemCount(), korzenie + 1);

    // Board 300's entry is set to no response, so the refresh below must rebuild its line from
    // that status.
    static_cast<Object_Magistrala*>(Magistrale->Znajdz(1))->ZmienWpis(300, [](WpisKarty& w) {
        w.Status = StatusBrakOdpowiedzi;
    });
    // Port and -1 select every board of bus 1; the line shows the address padded to four digits,
    // 300 as "0300".
    widok->OdswiezKarte(peer.com(), -1);
    EXPECT_EQ(okno->TVSieci->topLevelItem(0)->child(0)->text(0), "Adres:0300 - Piloty / brak odpowiedzi");
    // The test frees the window itself.
    delete okno;
}
