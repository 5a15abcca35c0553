// The resident's dialog and its identifier list with the clipboard.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <chrono>

#include "core/Mozg.h"
#include "core/Object_Identyfikator.h"
#include "core/Object_Uzytkownik.h"
#include "core/Objects_globals.h"
#include "core/Schowek.h"
#include "database/OdczytajBaze.h"
#include "residents/IdentyfikatoryUzytkownika.h"
#include "residents/UnitUzytkownicyEdycja.h"
#include "residents/UnitWyborLokali.h"
#include "tests/designer/GridCell.h"
#include "tests/residents/ResidentsFixture.h"
#include "tests/residents/ScriptedCapture.h"

namespace {

using namespace std::chrono_literals;

// Two groups; Jan Nowak (5) of flats A1 (10) and A2 (11) with a remote
// control a1, a transponder b2 on A1 and a remote control c3; Anna Lis (6)
// without flats, with a transponder d4; a renter (7). The model is read
// from the tables, as a start reads it.
class UzytkownicyEdycjaTest : public ResidentsTest {
protected:
    // Seeds the model through the tables and then reads it as a start does, so the dialogs see the
    // same state the database holds. The base SetUp runs first because it opens the connection and
    // the shared tables.
    void SetUp() override {
        ResidentsTest::SetUp();
        // When the base fixture skipped or failed fatally there is no usable database, so nothing
        // is seeded and the test body is expected not to run.
        if (IsSkipped() || HasFatalFailure())
            return;
        exec("INSERT INTO grupy_uzytkownikow (IdGrupyUzytkownikow, Nazwa) VALUES (1, 'Mieszkańcy'), (2, 'Goście')");
        exec("INSERT INTO adresy (IdAdresu, Ulica, Numer) VALUES (1, 'Długa', '7')");
        // Both flats have no controller (0) and distinct PINs. Jan Nowak's two flats later let the
        // flat chooser offer two rows.
        exec("INSERT INTO lokale (IdLokalu, IdAdresu, Lokal, IdCentralaZarvoGsm, Pin) VALUES (10, 1, 'A1', 0, 1), "
             "(11, 1, 'A2', 0, 2)");
        exec("INSERT INTO uzytkownicy (IdUzytkownika, IdGrupyUzytkownikow, Imie, Nazwisko, Email, Rodzaj, "
             "Wynajmujacy) VALUES (5, 1, 'Jan', 'Nowak', 'jan@example.pl', 1, false), "
             "(6, 2, 'Anna', 'Lis', '', 1, false), (7, 1, 'Piotr', 'Najemca', '', 1, true)");
        exec("INSERT INTO uzytkownicy_lokale (IdUzytkownika, IdLokalu) VALUES (5, 10), (5, 11)");
        // Kind 1 rows (a1, c3) are the remote controls and kind 2 rows (b2, d4) the transponders.
        // Only b2 carries a flat (10). a1's usage counter of 3 is what a later paste must carry
        // into its new row.
        exec("INSERT INTO identyfikatory (IdIdentyfikatora, Rodzaj, NumerSeryjny, Licznik, IdUzytkownika, IdLokalu, "
             "LicznikUzycia) VALUES (100, 1, 'a1', 0, 5, 0, 3), (101, 2, 'b2', 0, 5, 10, 0), "
             "(102, 1, 'c3', 0, 5, 0, 0), (103, 2, 'd4', 0, 6, 0, 0)");
        // Builds one setval per table from the key column name: "lokale" gives 'idlokalu',
        // "uzytkownicy" gives 'iduzytkownika', and "identyfikatory" falls through to
        // 'ididentyfikatora'. With the sequence at 1000, the next insert gets an id above 1000,
        // which is how tests tell a new row from a seeded one.
        for (const char* tabela : {"uzytkownicy", "identyfikatory", "lokale"})
            exec(std::string("SELECT setval(pg_get_serial_sequence('") + tabela + "', 'id" +
                 (tabela == std::string("lokale") ? "lokalu" : tabela == std::string("uzytkownicy") ? "uzytkownika"
                                                                                                     : "identyfikatora") +
                 "'), 1000)");
        // The clipboard is created only after the model is read, and TearDown removes it before
        // the base teardown.
        Reload();
        UtworzSchowek();
    }
    void TearDown() override {
        // Removes the clipboard before the base fixture tears the database down, the reverse of
        // SetUp's order.
        UsunSchowek();
        ResidentsTest::TearDown();
    }

    // As a start reads the model (the loader reads through the tables and
    // closes them); what Kosz holds is freed, as a start frees it.
    static void Reload() {
        // Kosz may not exist yet on the first call, so it is only emptied when present. Emptying
        // it before the read drops objects trashed by earlier dialogs.
        if (Kosz)
            Kosz->Oproznij();
        OdczytajBaze();
        ObiektyInicjalizuj();
        // Of the tables the load closes, only the users' table is opened again here.
        DM->TableUzytkownicy.open();
    }
    // The serials in the dialog's own list, in the order of its rows, so tests can check where a
    // paste or an add put each entry.
    std::vector<std::string> Listed() const {
        std::vector<std::string> serials;
        for (int i = 0; i < list().Rozmiar(); ++i)
            serials.push_back(static_cast<const Object_Identyfikator*>(list().Element(i))->NumerSeryjny().str());
        return serials;
    }
    // The in-dialog list and group box, not the model's Identyfikatory. Entries here change before
    // OK, and the model and table change after it.
    const Objects_Identyfikatory& list() const { return form.GroupBoxCzujniki->ListaIdentyfikatorow; }
    IdentyfikatoryUzytkownika& box() { return *form.GroupBoxCzujniki; }
    // Whose identifier the serial is, and its flat, in the table and in the model.
    std::string Owner(const std::string& serial) {
        // One "user/flat" pair per stored row with this serial, comma-joined. For example b2
        // starts as "5/10". No row gives "", which is how a removal is checked. The comparison is
        // case-sensitive, so "A1" and "a1" are different serials here.
        return scalar("SELECT string_agg(IdUzytkownika || '/' || IdLokalu, ',') FROM identyfikatory WHERE "
                      "NumerSeryjny = '" + serial + "'");
    }
    static std::string ModelOwner(int kind, const std::string& serial) {
        // The same pair from the model's lookup by kind and serial, or "" when the model holds no
        // such identifier.
        const Object_Identyfikator* e = Identyfikatory->ZnajdzNumer(kind, serial);
        return e ? std::to_string(e->IdUzytkownika) + "/" + std::to_string(e->IdLokalu) : "";
    }
    // Returns what Edytuj returns. In these tests it is true after OK, and false after Cancel or
    // for a renter who cannot be edited.
    bool Edit(int id, std::vector<std::function<void()>> steps) {
        return Play(form, std::move(steps), [&] { return form.Edytuj(id); });
    }

    // One dialog object is reused by every Play in a test, so each Dodaj or Edytuj starts from
    // whatever the previous call left it with.
    TFormUzytkownicyEdycja form;
    // Declared after form, so it is destroyed first and puts back the real capture dialogs before
    // the dialog goes away. While it lives, every capture the dialog opens answers from its
    // queues.
    ScriptedCapture capture;
};

// The chooser's choice moved from one flat, chosen when it opened, to
// another, and OK.
void Rechoose(TFormWyborLokali& chooser, int from, int to) {
    // Grid rows are 1-based below the header, hence the +1 on the list index. The first click
    // unselects the flat chosen at opening and the second selects the new one.
    ClickCell(*chooser.DrawGrid, 1, chooser.Lista().IndeksId(from) + 1);
    ClickCell(*chooser.DrawGrid, 1, chooser.Lista().IndeksId(to) + 1);
    chooser.ButtonOk->click();
}

} // namespace

// Adding identifiers needs the running system, so it is started first. A series of three starting
// at number 7 stores three residents, and Dodaj returns the last one stored.
TEST_F(UzytkownicyEdycjaTest, ASeriesNumbersTheAddressAndStoresTheNewIdentifiersWithTheFirstOnly) {
    MozgStart();
    // One scripted read of kind 1, code "abc1", counter 7. A second Dodaj click would find the
    // queue empty and count as cancelled.
    capture.reads.push_back(ScriptedCapture::Read{1, "abc1", 7});
    auto* last = Play(form,
                      {[&] {
                          EXPECT_EQ(form.windowTitle(), "Dodawanie użytkownika");
                          EXPECT_TRUE(form.RBUzytkownikJeden->isChecked());
                          form.EditNazwisko->setText("Kwiat");
                          form.EditAdres->setText("Kwiatowa ");
                          form.EditEmail->setText("kwiat@example.pl");
                          form.EditKomentarz->setText("od ogrodu");
                          // Switching to a series disables the e-mail field and enables the count.
                          form.RBUzytkownikWiele->click();
                          EXPECT_FALSE(form.EditEmail->isEnabled());
                          EXPECT_TRUE(form.EditUzytkownikIlosc->isEnabled());
                          form.EditUzytkownikNumer->setText("7");
                          form.EditUzytkownikIlosc->setText("3");
                          // Group "Goście" has id 2, the value expected in every stored row of the
                          // series.
                          Choose(form.ComboBoxGrupaUzytkownikow, form.ComboBoxGrupaUzytkownikow->findText("Goście"));
                          box().ButtonDodaj->click();
                          EXPECT_EQ(Listed(), std::vector<std::string>{"abc1"});
                          form.ButtonOk->click();
                      }},
                      [&] { return form.Dodaj(); });
    ASSERT_NE(last, nullptr);
    // The last number of the series is start + count − 1 = 7 + 3 − 1 = 9, appended to "Kwiatowa ".
    EXPECT_EQ(last->Adres.str(), "Kwiatowa 9");
    // concat_ws drops NULLs, so the empty field between "Kwiatowa 7|" and "|od ogrodu" shows the
    // e-mail is stored as an empty string. The trailing fields give group 2, kind 1 and false for
    // the renter flag.
    EXPECT_EQ(scalar("SELECT string_agg(concat_ws('|', Adres, Email, Komentarz, IdGrupyUzytkownikow, Rodzaj, "
                     "Wynajmujacy), ',' ORDER BY IdUzytkownika) FROM uzytkownicy WHERE Nazwisko = 'Kwiat'"),
              "Kwiatowa 7||od ogrodu|2|1|f,Kwiatowa 8||od ogrodu|2|1|f,Kwiatowa 9||od ogrodu|2|1|f")
        << "a series has no e-mail, whatever was typed";
    // The lowest id of the series belongs to its first resident, the only one the identifier is
    // stored with.
    const std::string first = scalar("SELECT min(IdUzytkownika) FROM uzytkownicy WHERE Nazwisko = 'Kwiat'");
    EXPECT_EQ(Owner("abc1"), first + "/0") << "one row, with the first resident";
    EXPECT_EQ(ModelOwner(1, "abc1"), first + "/0");
    EXPECT_EQ(Identyfikatory->ZnajdzNumer(1, "abc1")->Licznik, 7);
    EXPECT_EQ(Uzytkownicy->Znajdz(last->Id()), last);
    // Three seeded residents plus the three of the series.
    EXPECT_EQ(Uzytkownicy->Rozmiar(), 6);
    EXPECT_TRUE(dialogs.messages.empty());
}

// Each case opens a fresh Dodaj and types only its own fields. The order of the cases follows the
// order of the checks, so every case passes the checks before it and fails exactly one.
TEST_F(UzytkownicyEdycjaTest, OkChecksInOrderAndStopsAtTheFirstFailure) {
    // 28 characters plus a series number: with numbers 99 and 100 the longer address is 31
    // characters and is refused. With 9 and 10 the longest is 30 and is accepted.
    const QString address28 = QString(28, QLatin1Char('x'));
    struct Case {
        const char* name;
        std::function<void()> type;
        QString message; // empty: accepted
        QWidget* focus;
    };
    const auto series = [&](const QString& number, const QString& count, const QString& address) {
        form.RBUzytkownikWiele->click();
        form.EditUzytkownikNumer->setText(number);
        form.EditUzytkownikIlosc->setText(count);
        form.EditAdres->setText(address);
    };
    const std::vector<Case> cases = {
        {"series without a first number", [&] { series("", "1", ""); },
         "Proszę podać numer początkowy użytkownika.", form.EditUzytkownikNumer},
        {"series of one", [&] { series("7", "1", ""); }, "Proszę podać ilość większą od 1 tworzonych użytkowników.",
         form.EditUzytkownikIlosc},
        {"series without an address", [&] { series("7", "2", ""); }, "Proszę podać adres użytkownika.",
         form.EditNazwisko},
        {"numbered address over 30", [&] { series("99", "2", address28); }, "Adres użytkownika przekracza 30 znaków.",
         form.EditAdres},
        {"nothing named", [] {}, "Proszę podać imię lub nazwisko lub adres użytkownika.", form.EditNazwisko},
        {"no group",
         [&] {
             form.EditNazwisko->setText("Lis");
             // An index of -1 leaves the combo box with no group chosen.
             form.ComboBoxGrupaUzytkownikow->setCurrentIndex(-1);
         },
         "Proszę wybrać grupę użytkowników.", form.ComboBoxGrupaUzytkownikow},
        {"e-mail without a dot after the at",
         [&] {
             form.EditNazwisko->setText("Lis");
             // "Ola@Example" has no dot after the at sign. The focus is not checked for this
             // message.
             form.EditEmail->setText("Ola@Example");
         },
         "Format adresu email jest nieprawidłowy.", nullptr},
        {"an invalid e-mail left behind stops a series too",
         [&] {
             form.EditEmail->setText("zle");
             series("7", "2", "Polna ");
         },
         "Format adresu email jest nieprawidłowy.", nullptr},
        {"numbered address of 30", [&] { series("9", "2", address28); }, "", nullptr},
        {"a surname alone", [&] { form.EditNazwisko->setText("Lis"); }, "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.messages.clear();
        QWidget* focused = nullptr;
        Object_Uzytkownik* added = Play(form,
                                        {[&] {
                                            c.type();
                                            form.ButtonOk->click();
                                            // The focused widget is read before the dialog is
                                            // rejected, while it still shows where the failed
                                            // check put the focus.
                                            focused = form.focusWidget();
                                            // A refused check keeps the dialog open. Rejecting it
                                            // lets Dodaj return null, so Play does not wait
                                            // forever.
                                            if (form.isVisible())
                                                form.reject();
                                        }},
                                        [&] { return form.Dodaj(); });
        // Accepted cases return a resident and show no message. Refused ones return null and show
        // exactly the expected error box.
        ExpectChecked(added, c.message);
        if (c.focus) {
            EXPECT_EQ(focused, c.focus);
        }
    }
    // Sorted addresses of the rows stored by the accepted cases. The empty string comes from "a
    // surname alone" and gives the leading comma. The 30-character series sorts "…10" before "…9",
    // because '1' < '9'.
    EXPECT_EQ(scalar("SELECT string_agg(Adres, ',' ORDER BY Adres) FROM uzytkownicy WHERE IdUzytkownika > 1000"),
              ("," + address28 + "10," + address28 + "9").toStdString());
}

// Anna is edited first so that her group, "Goście", is the last one chosen when Dodaj opens
// afterwards.
TEST_F(UzytkownicyEdycjaTest, AnEditStoresTheLowerCasedEmailAndTheNextAddKeepsItsGroup) {
    EXPECT_TRUE(Edit(6, {[&] {
                         EXPECT_EQ(form.windowTitle(), "Edycja użytkownika");
                         // An existing resident cannot be turned into a series.
                         EXPECT_FALSE(form.RBUzytkownikWiele->isEnabled());
                         EXPECT_EQ(form.ComboBoxGrupaUzytkownikow->currentText(), "Goście");
                         form.EditEmail->setText("Anna.Lis@Example.PL");
                         form.ButtonOk->click();
                     }}));
    // The mixed-case address typed above is stored in lower case, in the table and in the model
    // alike.
    EXPECT_EQ(scalar("SELECT Email FROM uzytkownicy WHERE IdUzytkownika = 6"), "anna.lis@example.pl");
    EXPECT_EQ(static_cast<Object_Uzytkownik*>(Uzytkownicy->Znajdz(6))->Email.str(), "anna.lis@example.pl");
    // A new resident starts with an empty e-mail and no identifiers but keeps the group last used.
    Play(form,
         {[&] {
             EXPECT_EQ(form.ComboBoxGrupaUzytkownikow->currentText(), "Goście");
             EXPECT_TRUE(form.EditEmail->text().isEmpty());
             EXPECT_TRUE(list().Rozmiar() == 0);
             form.reject();
         }},
         [&] { return form.Dodaj(); });
}

// Resident 7 is a renter: the dialog only shows him, and Edit returns false.
TEST_F(UzytkownicyEdycjaTest, ARenterIsOnlyShown) {
    EXPECT_FALSE(Edit(7, {[&] {
                          EXPECT_TRUE(form.LabelBezEdycji->isVisible());
                          EXPECT_EQ(form.LabelBezEdycji->text(), "Użytkonika wynajmującego nie można edytować");
                          EXPECT_FALSE(form.ButtonOk->isEnabled());
                          EXPECT_FALSE(form.EditNazwisko->isEnabled());
                          // Every button that could change the identifier list is disabled. The
                          // grid stays enabled so the rows can still be browsed.
                          for (QPushButton* b : {box().ButtonDodaj, box().ButtonUsun, box().ButtonWytnij,
                                                 box().ButtonWklej, box().ButtonDodajBrelok, box().ButtonLokal})
                              EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
                          EXPECT_TRUE(box().DrawGridIdentyfikatory->isEnabled());
                          EXPECT_TRUE(form.ButtonCancel->isEnabled());
                          form.ButtonCancel->click();
                      }}));
    // The read-only state does not carry over into the next Dodaj on the same dialog.
    Play(form,
         {[&] {
             EXPECT_FALSE(form.LabelBezEdycji->isVisible());
             EXPECT_TRUE(form.ButtonOk->isEnabled());
             EXPECT_TRUE(box().ButtonDodaj->isEnabled());
             form.reject();
         }},
         [&] { return form.Dodaj(); });
}

// Cutting rows 1 and 2 (a1, b2) leaves only c3 in the list. Cancel stores nothing, yet the
// clipboard keeps the cut entries.
TEST_F(UzytkownicyEdycjaTest, CutBottomUpAndPasteTopDownMoveTheIdentifiersWithTheirFlats) {
    EXPECT_FALSE(Edit(5, {[&] {
                          ASSERT_EQ(Listed(), (std::vector<std::string>{"a1", "b2", "c3"}));
                          box().DrawGridIdentyfikatory->selectRows(1, 2);
                          box().ButtonWytnij->click();
                          EXPECT_EQ(Listed(), std::vector<std::string>{"c3"});
                          form.ButtonCancel->click();
                      }}));
    EXPECT_EQ(Owner("a1"), "5/0") << "a cancelled cut changes nothing stored";
    ASSERT_TRUE(Schowek->Znajdz(100) && Schowek->Znajdz(101));
    // The clipboard entry and the model's entry with id 100 are different objects.
    EXPECT_NE(Schowek->Znajdz(100), Identyfikatory->Znajdz(100)) << "the clipboard holds a copy";

    // The paste appends the clipboard after d4 in reverse order of the cut (b2, then a1) and
    // selects the last pasted row.
    EXPECT_TRUE(Edit(6, {[&] {
                         box().ButtonWklej->click();
                         EXPECT_EQ(Listed(), (std::vector<std::string>{"d4", "b2", "a1"}));
                         EXPECT_EQ(box().DrawGridIdentyfikatory->row(), 3) << "the last row selected";
                         form.ButtonOk->click();
                     }}));
    // Saving the paste empties the clipboard.
    EXPECT_EQ(Schowek->Rozmiar(), 0);
    EXPECT_EQ(Owner("a1"), "6/0");
    EXPECT_EQ(Owner("b2"), "6/10") << "re-owned, keeping its flat";
    EXPECT_EQ(ModelOwner(1, "a1"), "6/0");
    EXPECT_EQ(ModelOwner(2, "b2"), "6/10");
    // The identifiers keep their ids: the rows are re-owned in place, not deleted and inserted
    // again.
    EXPECT_EQ(scalar("SELECT string_agg(IdIdentyfikatora::text, ',' ORDER BY IdIdentyfikatora) FROM identyfikatory"),
              "100,101,102,103")
        << "the same rows";
}

// Cutting c3 (102) from Jan and then d4 (103) from Anna, each followed by Cancel, leaves only 103
// in the clipboard.
TEST_F(UzytkownicyEdycjaTest, ASecondCutReplacesTheClipboardAndDestroysNothingElse) {
    EXPECT_FALSE(Edit(5, {[&] {
                          box().DrawGridIdentyfikatory->selectRows(3, 3);
                          box().ButtonWytnij->click();
                          form.ButtonCancel->click();
                      }}));
    EXPECT_FALSE(Edit(6, {[&] {
                          box().DrawGridIdentyfikatory->selectRows(1, 1);
                          box().ButtonWytnij->click();
                          form.ButtonCancel->click();
                      }}));
    EXPECT_EQ(Schowek->Rozmiar(), 1);
    EXPECT_NE(Schowek->Znajdz(103), nullptr);
    // The replaced clipboard entry took nothing with it: c3 is still Jan's in the model, and
    // reopening Jan's dialog lists all three identifiers.
    EXPECT_EQ(ModelOwner(1, "c3"), "5/0");
    EXPECT_EQ(ModelOwner(2, "d4"), "6/0");
    EXPECT_FALSE(Edit(5, {[&] {
                          EXPECT_EQ(Listed(), (std::vector<std::string>{"a1", "b2", "c3"}));
                          form.ButtonCancel->click();
                      }}));
}

// With the system running: delete c3 after a Yes confirmation, then two adds. The first read is
// "ff" with a one-day window on each side. The second is "FF", the same code in other case, which
// the list refuses without a message.
TEST_F(UzytkownicyEdycjaTest, OkStoresTheDifference) {
    MozgStart();
    const DataCzas from = TerazLokalnie() - 24h;
    const DataCzas to = TerazLokalnie() + 24h;
    capture.reads = {ScriptedCapture::Read{4, "ff", 0, from, to}, ScriptedCapture::Read{4, "FF", 0, {}, {}}};
    // The trash count before the edit, so the removed c3 can be seen to land in Kosz.
    const int trashed = Kosz->Ilosc();
    EXPECT_TRUE(Edit(5, {[&] {
                         box().DrawGridIdentyfikatory->selectRows(3, 3);
                         // Answers Yes to the confirmation that the delete button asks.
                         dialogs.messageAnswers = {platform::ui::Yes};
                         box().ButtonUsun->click();
                         box().ButtonDodaj->click();
                         box().ButtonDodaj->click();
                         EXPECT_EQ(Listed(), (std::vector<std::string>{"a1", "b2", "ff"})) << "a code once";
                         // A kind 4 code shows its hex serial "ff" as decimal 255, right-aligned.
                         EXPECT_TRUE(ShowsText(*box().DrawGridIdentyfikatory, 1, 3, "255", platform::ui::DoPrawej))
                             << "a temporary code in decimal";
                         // b2 is not painted red because it has a flat. Anna's new transponder
                         // without a flat, in a later test, is red.
                         EXPECT_FALSE(PaintedRed(*box().DrawGridIdentyfikatory, 1, 2)) << "a transponder with a flat";
                         form.ButtonOk->click();
                     }}));
    // The delete confirmation is the only message, so the refused duplicate was dropped silently.
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, "Czy na pewno usunąć wybrane identyfikatory?");
    EXPECT_EQ(dialogs.messages[0].caption, "Usuwanie identyfikatorów");
    ASSERT_EQ(capture.calls.size(), 2u);
    // Each add asks the capture with kind 0, without skipping the device check, and with the
    // dialog as its owner.
    EXPECT_EQ(capture.calls[0].kind, 0) << "no kind preselected";
    EXPECT_FALSE(capture.calls[0].skipDeviceCheck);
    EXPECT_EQ(capture.calls[0].owner, &form);

    EXPECT_EQ(Owner("c3"), "") << "removed";
    EXPECT_EQ(Identyfikatory->Znajdz(102), nullptr);
    EXPECT_EQ(Kosz->Ilosc(), trashed + 1);
    const Object_Identyfikator* code = Identyfikatory->ZnajdzNumer(4, "ff");
    ASSERT_NE(code, nullptr);
    EXPECT_GT(code->Id(), 1000);
    EXPECT_EQ(code->IdUzytkownika, 5);
    // Each date comparison yields t when the stored value matches: the validity window read by the
    // capture and the creation time the model holds.
    EXPECT_EQ(scalar("SELECT concat_ws('|', IdIdentyfikatora, Rodzaj, IdUzytkownika, IdLokalu, "
                     "OgraniczenieOd = '" + platform::db::formatDateTime(from) + "', OgraniczenieDo = '" +
                     platform::db::formatDateTime(to) + "', DataCzasUtworzenia = '" +
                     platform::db::formatDateTime(code->DataCzasUtworzenia) +
                     "') FROM identyfikatory WHERE NumerSeryjny = 'ff'"),
              std::to_string(code->Id()) + "|4|5|0|t|t|t")
        << "inserted with its dates";
    EXPECT_EQ(Owner("a1"), "5/0");
}

// Without MozgStart both adds only warn, and the capture is never asked.
TEST_F(UzytkownicyEdycjaTest, AddingNeedsTheRunningSystem) {
    EXPECT_FALSE(Edit(5, {[&] {
                          box().ButtonDodaj->click();
                          box().ButtonDodajBrelok->click();
                          form.ButtonCancel->click();
                      }}));
    ExpectMessages({{"Dodawanie identyfikatora", "Aby dodać identyfikator, należy uruchomić system."},
                    {"Dodawanie transpondera", "Aby dodać transponder, należy uruchomić system."}},
                   platform::ui::Icon::Warning);
    EXPECT_TRUE(capture.calls.empty());
}

// Another resident's identifiers, in any letter case: refused with the
// enrolment's message, the list as it was.
TEST_F(UzytkownicyEdycjaTest, ACodeTheModelHoldsIsRefusedInTheList) {
    // Anna tries "A1" and "B2". Jan holds a1 and b2 in lower case, so both are refused despite the
    // case difference.
    MozgStart();
    capture.reads = {ScriptedCapture::Read{1, "A1"}};
    capture.transponders = {std::string("B2")};
    EXPECT_TRUE(Edit(6, {[&] {
                         box().ButtonDodaj->click();
                         box().ButtonDodajBrelok->click();
                         // Only d4 remains in Anna's list after both refusals.
                         EXPECT_EQ(box().ListaIdentyfikatorow.Rozmiar(), 1);
                         form.ButtonOk->click();
                     }}));
    ExpectMessages({{"Dodawanie identyfikatora", "Wprowadzony identyfikator już istnieje."},
                    {"Dodawanie transpondera", "Wprowadzony identyfikator już istnieje."}},
                   platform::ui::Icon::Warning);
    // Jan's rows are untouched by Anna's OK.
    EXPECT_EQ(Owner("a1") + " " + Owner("b2"), "5/0 5/10");
}

TEST_F(UzytkownicyEdycjaTest, ATransponderTakesTheResidentsFlatOrTheOneChosen) {
    // The transponder queue answers Anna's add with "e5" and Jan's add with "f6", in that order.
    MozgStart();
    capture.transponders = {std::string("e5"), std::string("f6")};
    EXPECT_FALSE(Edit(6, {[&] {
                          box().ButtonDodajBrelok->click();
                          // Anna has no flat, so the new transponder in row 2 has none and is
                          // painted red.
                          EXPECT_TRUE(PaintedRed(*box().DrawGridIdentyfikatory, 1, 2)) << "a transponder without flat";
                          form.ButtonCancel->click();
                      }}));
    EXPECT_TRUE(Edit(5, {[&] {
                         // Jan has two flats, so adding a transponder first opens the flat
                         // chooser, and the flat picked in its second row is stored with f6.
                         PlayIn<TFormWyborLokali>(form, [&] { box().ButtonDodajBrelok->click(); },
                                                  {[&](TFormWyborLokali& chooser) {
                                                      ClickCell(*chooser.DrawGrid, 1, 2);
                                                      chooser.ButtonOk->click();
                                                  }});
                         form.ButtonOk->click();
                     }}));
    const Object_Identyfikator* f6 = Identyfikatory->ZnajdzNumer(2, "f6");
    ASSERT_NE(f6, nullptr);
    EXPECT_EQ(f6->IdUzytkownika, 5);
    EXPECT_EQ(Owner("f6"), "5/" + std::to_string(f6->IdLokalu));
    EXPECT_NE(f6->IdLokalu, 0);
}

// PrzypiszLokal takes a 1-based row of the list. Row 2 is b2, whose flat is written to the table
// as soon as the chooser's OK is clicked.
TEST_F(UzytkownicyEdycjaTest, LokalIsWrittenAtOnceAndAFailedWriteIsReported) {
    EXPECT_FALSE(Edit(5, {[&] {
                          PlayIn<TFormWyborLokali>(form, [&] { box().PrzypiszLokal(2); },
                                                   {[&](TFormWyborLokali& chooser) {
                                                       EXPECT_EQ(chooser.Lista().Rozmiar(), 2);
                                                       Rechoose(chooser, 10, 11);
                                                   }});
                          // Row 1 is a1, a remote control, so it is refused with the message
                          // checked below.
                          box().PrzypiszLokal(1);
                          form.ButtonCancel->click();
                      }}));
    EXPECT_EQ(Owner("b2"), "5/11") << "kept after Cancel";
    EXPECT_EQ(ModelOwner(2, "b2"), "5/11");
    ASSERT_EQ(Messages(), std::vector<QString>{"Wybrany identyfikator nie jest transponderem."});

    dialogs.messages.clear();
    // The row is deleted behind the model, so the next flat change finds nothing to update and
    // reports the failure.
    exec("DELETE FROM identyfikatory WHERE IdIdentyfikatora = 101");
    EXPECT_FALSE(Edit(5, {[&] {
                          PlayIn<TFormWyborLokali>(form, [&] { box().PrzypiszLokal(2); },
                                                   {[&](TFormWyborLokali& chooser) {
                                                       Rechoose(chooser, 11, 10);
                                                   }});
                          // The failed write leaves the entry on flat 11, as it was before.
                          EXPECT_EQ(static_cast<const Object_Identyfikator*>(list().Element(1))->IdLokalu, 11)
                              << "the entry stays as it was";
                          form.ButtonCancel->click();
                      }}));
    EXPECT_EQ(Messages(), std::vector<QString>{"Zapis do bazy danych nie powiódł się:\nIdentyfikator został w "
                                               "międzyczasie usunięty z bazy danych."});
    ExpectErrorBoxes();
    EXPECT_EQ(ModelOwner(2, "b2"), "5/11");

    dialogs.messages.clear();
    EXPECT_FALSE(Edit(6, {[&] {
                          // Anna has no flat, so even her transponder d4 cannot be assigned one.
                          box().PrzypiszLokal(1);
                          form.ButtonCancel->click();
                      }}));
    EXPECT_EQ(Messages(), std::vector<QString>{"Nie można przyporządkować identyfikatora do lokalu użytkownika.\n"
                                               "Użytkownik nie ma przypisanego żadnego lokalu."});
}

// Two kind 4 codes: one whose window ended a day ago and one still valid for another day.
TEST_F(UzytkownicyEdycjaTest, AnExpiredTemporaryCodeStaysExpiredAfterAReload) {
    MozgStart();
    const DataCzas now = TerazLokalnie();
    capture.reads = {ScriptedCapture::Read{4, "1e240", 0, now - 72h, now - 24h},
                     ScriptedCapture::Read{4, "1e241", 0, now - 72h, now + 24h}};
    EXPECT_TRUE(Edit(6, {[&] {
                         box().ButtonDodaj->click();
                         box().ButtonDodaj->click();
                         form.ButtonOk->click();
                     }}));
    // The system is stopped before the model is read again from the tables.
    MozgStop();
    Reload();
    // The expired code is still in the model by its value, but the lookup of valid codes refuses
    // it. That only holds if its end date was stored.
    EXPECT_NE(Identyfikatory->ZnajdzNumerHex(4, 0x1e240), nullptr);
    EXPECT_EQ(Identyfikatory->ZnajdzWazny(4, 0x1e240), nullptr) << "refused: its expiry was stored";
    EXPECT_NE(Identyfikatory->ZnajdzWazny(4, 0x1e241), nullptr);
}

// Cut followed by OK deletes the rows, and the reload drops them from the model while the
// clipboard keeps them.
TEST_F(UzytkownicyEdycjaTest, ACutOkAReloadAndAPasteStoreTheIdentifiersAgain) {
    EXPECT_TRUE(Edit(5, {[&] {
                         box().DrawGridIdentyfikatory->selectRows(1, 2);
                         box().ButtonWytnij->click();
                         form.ButtonOk->click();
                     }}));
    EXPECT_EQ(Owner("a1"), "");
    EXPECT_EQ(Owner("b2"), "");
    Reload();
    EXPECT_TRUE(Edit(6, {[&] {
                         box().ButtonWklej->click();
                         EXPECT_EQ(Listed(), (std::vector<std::string>{"d4", "b2", "a1"}));
                         form.ButtonOk->click();
                     }}));
    EXPECT_EQ(Owner("a1"), "6/0");
    // The pasted identifiers are inserted as new rows. b2 keeps flat 10 and a1 keeps its usage
    // counter of 3.
    EXPECT_EQ(Owner("b2"), "6/10") << "stored again with its flat";
    EXPECT_EQ(scalar("SELECT LicznikUzycia FROM identyfikatory WHERE NumerSeryjny = 'a1'"), "3");
    EXPECT_GT(std::stoi(scalar("SELECT IdIdentyfikatora FROM identyfikatory WHERE NumerSeryjny = 'a1'")), 1000)
        << "a new row";
    EXPECT_EQ(ModelOwner(1, "a1"), "6/0");
    EXPECT_EQ(ModelOwner(2, "b2"), "6/10");
}

// The clipboard outlives a restore: the id a cut entry carries may name
// another identifier in the tables read since. Pasted, it is stored as the
// code it shows, and the identifier that now has its id stays where it is.
TEST_F(UzytkownicyEdycjaTest, APasteAfterTheTablesWereReplacedTakesNoOtherIdentifierOfTheCutId) {
    // Cuts c3, id 102, from Jan's list and cancels, leaving it in the clipboard.
    EXPECT_FALSE(Edit(5, {[&] {
                          box().DrawGridIdentyfikatory->selectRows(3, 3);
                          box().ButtonWytnij->click();
                          form.ButtonCancel->click();
                      }}));
    ASSERT_NE(Schowek->Znajdz(102), nullptr);
    // Replaces row 102 with another identifier, Jan's transponder e5 on flat 11, and reloads, so
    // the clipboard's id now names e5.
    exec("DELETE FROM identyfikatory WHERE IdIdentyfikatora = 102");
    exec("INSERT INTO identyfikatory (IdIdentyfikatora, Rodzaj, NumerSeryjny, Licznik, IdUzytkownika, IdLokalu, "
         "LicznikUzycia) VALUES (102, 2, 'e5', 0, 5, 11, 0)");
    Reload();
    EXPECT_TRUE(Edit(6, {[&] {
                         box().ButtonWklej->click();
                         // The list shows the code cut, c3, not e5.
                         EXPECT_EQ(Listed(), (std::vector<std::string>{"d4", "c3"}));
                         form.ButtonOk->click();
                     }}));
    EXPECT_EQ(Owner("e5"), "5/11") << "the identifier that now has the id keeps its resident";
    EXPECT_EQ(ModelOwner(2, "e5"), "5/11");
    EXPECT_EQ(Owner("c3"), "6/0") << "the pasted code is stored";
    EXPECT_EQ(ModelOwner(1, "c3"), "6/0");
    EXPECT_GT(std::stoi(scalar("SELECT IdIdentyfikatora FROM identyfikatory WHERE NumerSeryjny = 'c3'")), 1000)
        << "a new row";
}

// A unique index on the address makes a series refused part way through. Anna already holds "Polna
// 2".
TEST_F(UzytkownicyEdycjaTest, ARefusedResidentStopsTheSeriesAndKeepsThoseStoredBefore) {
    exec("CREATE UNIQUE INDEX uzytkownicy_adres_test ON uzytkownicy (Adres)");
    exec("UPDATE uzytkownicy SET Adres = 'Polna 2' WHERE IdUzytkownika = 6");
    const auto series = [&] {
        form.EditNazwisko->setText("Polny");
        form.EditAdres->setText("Polna ");
        form.RBUzytkownikWiele->click();
        form.EditUzytkownikNumer->setText("1");
        form.EditUzytkownikIlosc->setText("3");
    };
    // The series Polna 1..3 stores "Polna 1", is refused at "Polna 2" and stops. PlayOk cancels
    // the dialog that stays open, so Dodaj returns null.
    EXPECT_EQ(PlayOk(form, *form.ButtonOk, series, [&] { return form.Dodaj(); }), nullptr);
    EXPECT_EQ(Messages(), std::vector<QString>{"Taki użytkownik już istnieje"});
    ExpectErrorBoxes();
    EXPECT_EQ(scalar("SELECT string_agg(Adres, ',') FROM uzytkownicy WHERE Nazwisko = 'Polny'"), "Polna 1");
    // Three seeded residents plus "Polna 1", which entered the model as it was stored.
    EXPECT_EQ(Uzytkownicy->Rozmiar(), 4) << "the first one is in the model too";

    dialogs.messages.clear();
    // A CHECK constraint makes a single resident with address "Polna 5" fail with the generic
    // write error instead of the duplicate message.
    exec("ALTER TABLE uzytkownicy ADD CONSTRAINT uzytkownicy_bez_a CHECK (Adres <> 'Polna 5')");
    EXPECT_EQ(PlayOk(form, *form.ButtonOk, [&] { form.EditAdres->setText("Polna 5"); },
                     [&] { return form.Dodaj(); }),
              nullptr)
        << "a single resident refused otherwise";
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages[0].text.startsWith("Zapis do bazy danych nie powiódł się:\n"));
    // The refused single resident is not added to the model, not even under id 0.
    EXPECT_EQ(Uzytkownicy->Rozmiar(), 4) << "no resident with id 0";
}
