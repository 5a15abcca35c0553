// The common dialog flow through a dialog made only for this test: a combo
// box with the leading empty item, one without it, a seconds field and a
// name, over a table of its own.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <climits>
#include <fstream>
#include <sstream>

#include "core/Object_Karta.h"
#include "core/Object_Magistrala.h"
#include "core/Objects_globals.h"
#include "core/ZapiszWyjatek.h"
#include "designer/TFormEdycji.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "tests/designer/DesignerFixture.h"

namespace {

// A minimal element carrying the four values the test dialog edits, one per column of the proba
// table.
class Object_Proba : public Object {
public:
    using Object::Object;
    int IdKarty = 0;
    int IdMagistrali = 0;
    int Czas = 0;
    std::string Nazwa;
};

class Objects_Proby : public Objects {
public:
    // This is the container's factory for new elements, which is why the static_casts to
    // Object_Proba below hold for elements this container makes.
    Object* Utworz(int id) override { return new Object_Proba(id); }
};

// Builds four controls and hands Edycja one description of them. The description says how to fill
// them from an element, check them, write them to the row and copy them into memory. Edycja then
// runs the Add and Edit flows from it.
class TFormProbaEdycja : public TFormEdycji {
public:
    TFormProbaEdycja(db::Table& tabela, Objects_Proby& proby) {
        ComboBoxIdKarty = Lista("ComboBoxIdKarty");
        ComboBoxIdMagistrali = Lista("ComboBoxIdMagistrali");
        // The number field starts at "0" and is read back through LiczbaPola with 0 as the
        // default.
        EditCzas = EdycjaCyfr("EditCzas", QStringLiteral("0"));
        // The 40 matches the varchar(40) width of the Nazwa column in the test table.
        EditNazwa = PoleTekstu("EditNazwa", QString(), 40);
        DodajWiersz("Karta", ComboBoxIdKarty);
        DodajWiersz("Magistrala", ComboBoxIdMagistrali);
        DodajWiersz("Czas [s]", EditCzas);
        DodajWiersz("Nazwa", EditNazwa);

        OpisEdycji opis;
        opis.tytulDodawania = "Dodawanie próby";
        opis.tytulEdycji = "Edycja próby";
        // Both the table and the container are captured by reference. The form must therefore be
        // destroyed before the table, which is the order TearDown keeps.
        opis.tabela = [&tabela]() -> db::Table& { return tabela; };
        opis.klucz = "IdProby";
        opis.kontener = [&proby] { return static_cast<Objects*>(&proby); };
        // Each choice lists its combo, the container that fills it, how an element is named, and
        // whether a leading empty item comes first. It also names the member holding the start
        // value. The card combo has the empty item, which is why it counts 4 items for 3 cards,
        // while the bus combo counts 2.
        opis.wybory = {
            {ComboBoxIdKarty, [] { return static_cast<Objects*>(Karty); },
             [](const Object& k) { return static_cast<const Object_Karta&>(k).Nazwa.str(); }, true, &IdKarty},
            {ComboBoxIdMagistrali, [] { return static_cast<Objects*>(Magistrale); },
             [](const Object& m) { return static_cast<const Object_Magistrala&>(m).Nazwa.str(); }, false,
             &IdMagistrali},
        };
        // A check pairs a condition with its message and the control it concerns; a failing check
        // leaves the dialog open with what was typed.
        opis.sprawdzenia = {{[this] { return !EditNazwa->text().isEmpty(); }, "Należy wpisać nazwę.", EditNazwa}};
        // Each column value is computed at save time from the controls. For example, "12" in the
        // seconds field becomes 12000 through SekundyNaMs.
        opis.kolumny = {
            {"IdKarty", [this] { return db::Value(IdWyboru(Edycja.Opis().wybory[0])); }},
            {"IdMagistrali", [this] { return db::Value(IdWyboru(Edycja.Opis().wybory[1])); }},
            {"Czas", [this] { return db::Value(SekundyNaMs(LiczbaPola(*EditCzas, 0))); }},
            {"Nazwa", [this] { return db::Value(EditNazwa->text().toStdString()); }},
        };
        // These messages appear only for a unique violation: the first for Add and the second for
        // Edit.
        opis.duplikatDodawania = "Taka próba już istnieje";
        opis.duplikatEdycji = "Taka nazwa już istnieje";
        // Only the name is cleared when Add starts, so every other control keeps the values it
        // last loaded.
        opis.resetDodawania = [this] { EditNazwa->clear(); };
        // Loads the start values from an element. The IdKarty and IdMagistrali members are then
        // mapped to combo positions, and MsNaSekundy shows 12500 ms as "12".
        opis.wczytaj = [this](Object& e) {
            const auto& p = static_cast<const Object_Proba&>(e);
            IdKarty = p.IdKarty;
            IdMagistrali = p.IdMagistrali;
            EditCzas->setText(MsNaSekundy(p.Czas));
            EditNazwa->setText(QString::fromStdString(p.Nazwa));
        };
        // Nowy creates the element with the new id, then Zapisz fills it from the controls.
        opis.utworz = [this, &proby](int id) -> Object* {
            auto* p = static_cast<Object_Proba*>(proby.Nowy(id));
            Zapisz(*p);
            return p;
        };
        // Edit writes into the element the container holds when OK is pressed.
        opis.zaktualizuj = [this](Object& e) { Zapisz(static_cast<Object_Proba&>(e)); };
        // Runs only when a test has set Powiazane, passing the new or edited row's id so the test
        // can write follow-up rows inside the row's transaction.
        opis.zapiszPowiazane = [this](int id, bool, db::Transaction&) {
            if (Powiazane)
                Powiazane(id);
        };
        // Records each saved name; the tests check that this runs only after a save has fully
        // succeeded.
        opis.poZapisie = [this](Object& e, bool) { Pamiec.push_back(static_cast<Object_Proba&>(e).Nazwa); };
        Edycja.Opisz(std::move(opis));
    }

    // The tests get nullptr here whenever the dialog is cancelled or the write is refused.
    Object_Proba* Dodaj() { return static_cast<Object_Proba*>(Edycja.Dodaj()); }
    // The tests get false for a cancelled or refused edit, and for an id that no element has.
    bool Edytuj(int id) { return Edycja.Edytuj(id); }

    // Applies the same conversions as the column values, so the element in memory and the stored
    // row always agree.
    void Zapisz(Object_Proba& p) {
        p.IdKarty = IdWyboru(Edycja.Opis().wybory[0]);
        p.IdMagistrali = IdWyboru(Edycja.Opis().wybory[1]);
        p.Czas = SekundyNaMs(LiczbaPola(*EditCzas, 0));
        p.Nazwa = EditNazwa->text().toStdString();
    }

    // When set, Powiazane is called from zapiszPowiazane with the saved row's id.
    std::function<void(int id)> Powiazane;
    // Names in the order poZapisie saw them.
    std::vector<std::string> Pamiec;
    // These two members hold the combo start values; Edycja reads them through the pointers in
    // wybory.
    int IdKarty = 0;
    int IdMagistrali = 0;
    QComboBox* ComboBoxIdKarty;
    QComboBox* ComboBoxIdMagistrali;
    QLineEdit* EditCzas;
    QLineEdit* EditNazwa;
};

class EdycjaElementuTest : public DesignerTest {
protected:
    void SetUp() override {
        DesignerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The CHECK refuses 3600 seconds or more once stored as milliseconds. The UNIQUE on Nazwa
        // produces the duplicate cases.
        exec("CREATE TABLE proba (IdProby serial PRIMARY KEY, IdKarty integer, IdMagistrali integer, "
             "Czas integer CHECK (Czas < 3600000), Nazwa varchar(40) UNIQUE)");
        table_.emplace(DM->FDConnection, "proba");
        table_->open();
        // Card ids 11 to 13 differ from their combo positions 1 to 3 because of the empty item, so
        // a position-to-id mix-up would show.
        Karty->DodajRekord(11, 1, 0, 1, "K1");
        Karty->DodajRekord(12, 1, 0, 2, "K2");
        Karty->DodajRekord(13, 1, 0, 3, "K3");
        Magistrale->Dodaj(1, 1, 1, 19200, "M1");
        Magistrale->Dodaj(2, 2, 1, 19200, "M2");
        // The form is built last, after its table is open and the containers it lists are filled.
        form_.emplace(*table_, proby_);
    }
    void TearDown() override {
        // The form captured the table, so it is destroyed first.
        form_.reset();
        table_.reset();
        DesignerTest::TearDown();
    }

    Object_Proba* Add(std::function<void(TFormProbaEdycja&)> fill) {
        TFormProbaEdycja& f = *form_;
        // The two steps run against the dialog that f.Dodaj() opens: first the test's fill, then
        // OK. The result is what Dodaj returns.
        return Play(f, {[&] { fill(f); }, [&] { f.ButtonOk->click(); }}, [&] { return f.Dodaj(); });
    }
    std::string Row(int id) {
        // concat_ws skips NULLs, so "0,0,0,B" shows that zeros were stored rather than NULL.
        return scalar("SELECT concat_ws(',', IdKarty, IdMagistrali, Czas, Nazwa) FROM proba WHERE IdProby = " +
                      std::to_string(id));
    }

    Objects_Proby proby_;
    std::optional<db::Table> table_;
    std::optional<TFormProbaEdycja> form_;
};

} // namespace

TEST_F(EdycjaElementuTest, CombosMapPositionsToIdsBothWays) {
    TFormProbaEdycja& f = *form_;
    Object_Proba* p = Add([](TFormProbaEdycja& f) {
        EXPECT_EQ(f.ComboBoxIdKarty->count(), 4) << "three boards and the empty item";
        EXPECT_EQ(f.ComboBoxIdKarty->currentIndex(), 0) << "start value 0 is the empty item";
        EXPECT_EQ(f.ComboBoxIdMagistrali->count(), 2);
        EXPECT_EQ(f.ComboBoxIdMagistrali->currentIndex(), -1) << "start value 0 is no choice";
        // With the empty item first, position 3 is the third card, id 13, and bus position 1 is
        // M2, id 2.
        Choose(f.ComboBoxIdKarty, 3);
        Choose(f.ComboBoxIdMagistrali, 1);
        f.EditNazwa->setText("A");
    });
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Row(p->Id()), "13,2,0,A") << "item 3 is the third board";
    EXPECT_EQ(p->IdKarty, 13);

    p = Add([](TFormProbaEdycja& f) {
        EXPECT_EQ(f.ComboBoxIdKarty->currentIndex(), 3) << "the start values keep the last choice";
        EXPECT_EQ(f.ComboBoxIdMagistrali->currentIndex(), 1);
        Choose(f.ComboBoxIdKarty, 0);
        // Position -1 clears the choice entirely; both it and the empty item are read as id 0.
        Choose(f.ComboBoxIdMagistrali, -1);
        f.EditNazwa->setText("B");
    });
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Row(p->Id()), "0,0,0,B") << "the empty item and no choice both store 0, not NULL";

    // A start value whose element is gone: no choice in either mapping.
    f.IdKarty = 99;
    f.IdMagistrali = 99;
    Play(f, {[&] {
             EXPECT_EQ(f.ComboBoxIdKarty->currentIndex(), -1);
             EXPECT_EQ(f.ComboBoxIdMagistrali->currentIndex(), -1);
             f.reject();
         }},
         [&] { return f.Dodaj(); });
}

TEST_F(EdycjaElementuTest, SecondsAreStoredAsMillisecondsAndShownWhole) {
    TFormProbaEdycja& f = *form_;
    Object_Proba* p = Add([](TFormProbaEdycja& f) {
        f.EditCzas->setText("12");
        f.EditNazwa->setText("A");
    });
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Czas, 12000);
    EXPECT_EQ(scalar("SELECT Czas FROM proba"), "12000");

    // Changed in memory only, so the next Edit loads 12500 ms and shows the whole seconds.
    p->Czas = 12500;
    Play(f, {[&] {
             EXPECT_EQ(f.EditCzas->text(), "12") << "the remainder is dropped";
             f.reject();
         }},
         [&] { return f.Edytuj(p->Id()); });
}

TEST_F(EdycjaElementuTest, AddStartsFromTheEditedElementExceptWhatItResets) {
    TFormProbaEdycja& f = *form_;
    Object_Proba* first = Add([](TFormProbaEdycja& f) {
        Choose(f.ComboBoxIdKarty, 2);
        Choose(f.ComboBoxIdMagistrali, 0);
        f.EditCzas->setText("7");
        f.EditNazwa->setText("A");
    });
    ASSERT_NE(first, nullptr);
    // Something else shown in between.
    Add([](TFormProbaEdycja& f) {
        Choose(f.ComboBoxIdKarty, 0);
        f.EditCzas->setText("1");
        f.EditNazwa->setText("B");
    });

    // Editing the first element loads its values into the controls, and the following Add starts
    // from them.
    EXPECT_EQ(Play(f, {[&] { f.ButtonOk->click(); }}, [&] { return f.Edytuj(first->Id()); }), true);
    Object_Proba* next = Add([](TFormProbaEdycja& f) {
        EXPECT_EQ(f.windowTitle(), "Dodawanie próby");
        EXPECT_EQ(f.ComboBoxIdKarty->currentIndex(), 2);
        EXPECT_EQ(f.ComboBoxIdMagistrali->currentIndex(), 0);
        EXPECT_EQ(f.EditCzas->text(), "7");
        EXPECT_EQ(f.EditNazwa->text(), "") << "the one control this dialog's Add resets";
        f.EditNazwa->setText("C");
    });
    ASSERT_NE(next, nullptr);
    // Card position 2 is id 12, bus position 0 is id 1, and 7 seconds are 7000 ms.
    EXPECT_EQ(Row(next->Id()), "12,1,7000,C");
}

// The window system shows a dialog again when it comes back from being
// minimised (with the whole desk, say): that is no new opening, so what the
// operator chose stays, and OK stores it rather than the start values.
TEST_F(EdycjaElementuTest, ADialogRestoredFromMinimisedKeepsTheOperatorsChoices) {
    TFormProbaEdycja& f = *form_;
    Object_Proba* p = Play(f,
                           {[&] {
                                Choose(f.ComboBoxIdKarty, 2);      // K2
                                Choose(f.ComboBoxIdMagistrali, 1); // M2
                                f.EditNazwa->setText("A");
                                // Minimising and restoring the dialog re-shows it, which must not
                                // reload the start values.
                                f.setWindowState(Qt::WindowMinimized);
                                f.setWindowState(Qt::WindowNoState);
                            },
                            [&] {
                                EXPECT_EQ(f.ComboBoxIdKarty->currentIndex(), 2);
                                EXPECT_EQ(f.ComboBoxIdMagistrali->currentIndex(), 1);
                                f.ButtonOk->click();
                            }},
                           [&] { return f.Dodaj(); });
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Row(p->Id()), "12,2,0,A");
}

TEST_F(EdycjaElementuTest, CancelAndEscapeWriteNothing) {
    TFormProbaEdycja& f = *form_;
    // Both ways close the dialog without saving, once for Add and once for Edit.
    const std::vector<std::pair<const char*, std::function<void()>>> ways = {
        {"Anuluj", [&] { f.ButtonCancel->click(); }},
        {"Escape in a field", [&] { PressEscape(f.EditNazwa); }},
    };
    for (const auto& [name, close] : ways) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Play(f, {[&] { f.EditNazwa->setText("A"); }, close}, [&] { return f.Dodaj(); }), nullptr);
    }
    Object_Proba* p = Add([](TFormProbaEdycja& f) { f.EditNazwa->setText("A"); });
    ASSERT_NE(p, nullptr);
    for (const auto& [name, close] : ways) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(Play(f, {[&] { f.EditNazwa->setText("B"); }, close}, [&] { return f.Edytuj(p->Id()); }));
    }
    EXPECT_EQ(Rows("proba"), 1);
    EXPECT_EQ(p->Nazwa, "A");
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(EdycjaElementuTest, AFailedCheckKeepsTheDialogOpenWithWhatWasTyped) {
    TFormProbaEdycja& f = *form_;
    // The third step runs on the same open dialog, which shows that the failed check did not close
    // it.
    Object_Proba* p = Play(f,
                           {[&] { f.EditCzas->setText("5"); },
                            [&] { f.ButtonOk->click(); },
                            [&] {
                                EXPECT_EQ(f.EditCzas->text(), "5");
                                f.EditNazwa->setText("A");
                                f.ButtonOk->click();
                            }},
                           [&] { return f.Dodaj(); });
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Messages(), std::vector<QString>{"Należy wpisać nazwę."});
    ExpectErrorBoxes();
}

TEST_F(EdycjaElementuTest, ADuplicateShowsItsMessageAndStoresNothing) {
    TFormProbaEdycja& f = *form_;
    Object_Proba* a = Add([](TFormProbaEdycja& f) { f.EditNazwa->setText("A"); });
    Object_Proba* b = Add([](TFormProbaEdycja& f) { f.EditNazwa->setText("B"); });
    ASSERT_TRUE(a && b);
    // Repeating "A" breaks the UNIQUE on Nazwa during Add, and the Edit below breaks it the same
    // way.
    EXPECT_EQ(Add([](TFormProbaEdycja& f) { f.EditNazwa->setText("A"); }), nullptr);
    EXPECT_FALSE(Play(f, {[&] { f.EditNazwa->setText("A"); }, [&] { f.ButtonOk->click(); }},
                      [&] { return f.Edytuj(b->Id()); }));
    EXPECT_EQ(Messages(), (std::vector<QString>{"Taka próba już istnieje", "Taka nazwa już istnieje"}));
    ExpectErrorBoxes();
    EXPECT_EQ(proby_.Ilosc(), 2);
    EXPECT_EQ(b->Nazwa, "B");
    EXPECT_EQ(Row(b->Id()), "0,0,0,B");
    // The insert or edit that failed was cancelled, so the table is back in Browse state and the
    // next Add below can proceed.
    EXPECT_EQ(table_->state(), db::TableState::Browse) << "the refused row was cancelled";
    // The table goes on working.
    EXPECT_NE(Add([](TFormProbaEdycja& f) { f.EditNazwa->setText("C"); }), nullptr);
}

TEST_F(EdycjaElementuTest, AnotherDatabaseErrorIsReportedAndLoggedNotSwallowed) {
    Object_Proba* p = Add([](TFormProbaEdycja& f) {
        // 4000 s become 4000000 ms, past the CHECK of 3600000. That is a database error other than
        // a unique violation, so the generic message is shown.
        f.EditCzas->setText("4000"); // past the table's check
        f.EditNazwa->setText("A");
    });
    EXPECT_EQ(p, nullptr);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages[0].text.startsWith("Zapis do bazy danych nie powiódł się")) << dialogs.messages[0].text.toStdString();
    ExpectErrorBoxes();
    EXPECT_EQ(proby_.Ilosc(), 0);
    EXPECT_EQ(Rows("proba"), 0);
    EXPECT_EQ(table_->state(), db::TableState::Browse);
    // The log is read from the documents folder, where the refusal must name the table.
    std::ifstream log(FolderDokumentow() + "/kandor_exception.log");
    std::stringstream text;
    text << log.rdbuf();
    EXPECT_NE(text.str().find("proba"), std::string::npos) << "the refusal is in the exception log";
}

TEST_F(EdycjaElementuTest, OnlyAUniqueViolationAnywhereInTheListShowsTheDuplicateMessage) {
    using db::DbError;
    using db::DbErrorItem;
    struct Case {
        const char* name;
        std::vector<DbErrorItem> errors;
        bool duplicate;
    };
    // The duplicate message depends on SQLSTATE 23505 appearing in any item of the list, wherever
    // it sits; 08006 and XX000 do not count.
    const Case cases[] = {
        {"in the middle, twice", {{DbError::Other, "XX000", "a"}, {4, "23505", "b"}, {4, "23505", "c"}}, true},
        {"first", {{4, "23505", "a"}}, true},
        {"none", {{DbError::ServerGone, "08006", "a"}, {DbError::Other, "XX000", "b"}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.messages.clear();
        // A null parent is enough here; only the text of the recorded message is checked.
        EdycjaElementu::ZglosBladBazy(nullptr, DbError(c.errors), "Duplikat");
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(dialogs.messages[0].text == "Duplikat", c.duplicate);
    }
}

TEST_F(EdycjaElementuTest, EditingARowDeletedMeanwhileTellsTheOperator) {
    TFormProbaEdycja& f = *form_;
    Object_Proba* p = Add([](TFormProbaEdycja& f) { f.EditNazwa->setText("A"); });
    ASSERT_NE(p, nullptr);
    // The row goes away behind the dialog's back, while the element stays in memory.
    exec("DELETE FROM proba");
    EXPECT_FALSE(Play(f, {[&] { f.EditNazwa->setText("B"); }, [&] { f.ButtonOk->click(); }},
                      [&] { return f.Edytuj(p->Id()); }));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages[0].text.contains("usunięty"));
    EXPECT_EQ(p->Nazwa, "A");
    EXPECT_EQ(Rows("proba"), 0) << "nothing written back";
    EXPECT_EQ(table_->state(), db::TableState::Browse);
}

// The dialog's loop runs the tick and the other windows: a start may reload
// the container, a list may delete the element. The edit goes to the element
// the container holds when OK is pressed, and nowhere when there is none.
TEST_F(EdycjaElementuTest, TheEditGoesToTheElementTheContainerHoldsAfterTheDialog) {
    TFormProbaEdycja& f = *form_;
    Object_Proba* p = Add([](TFormProbaEdycja& f) { f.EditNazwa->setText("A"); });
    ASSERT_NE(p, nullptr);
    const int id = p->Id();
    // Replaces the element with a new object of the same id, as a reload of the container would.
    const auto reload = [&] {
        proby_.Usun(id);
        static_cast<Object_Proba*>(proby_.Nowy(id))->Nazwa = "A";
    };
    EXPECT_TRUE(Play(f, {[&] { reload(); f.EditNazwa->setText("B"); }, [&] { f.ButtonOk->click(); }},
                     [&] { return f.Edytuj(id); }));
    ASSERT_NE(proby_.Znajdz(id), nullptr);
    EXPECT_EQ(static_cast<Object_Proba*>(proby_.Znajdz(id))->Nazwa, "B") << "the reloaded element";
    EXPECT_EQ(Row(id), "0,0,0,B");
    EXPECT_TRUE(dialogs.messages.empty());

    // The element is removed while the dialog is open, so OK finds nothing to write to and reports
    // the deletion instead.
    EXPECT_FALSE(Play(f, {[&] { proby_.Usun(id); f.EditNazwa->setText("C"); }, [&] { f.ButtonOk->click(); }},
                      [&] { return f.Edytuj(id); }));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages[0].text.contains("usunięty"));
    ExpectErrorBoxes();
    EXPECT_EQ(Row(id), "0,0,0,B") << "nothing written for a deleted element";
}

TEST_F(EdycjaElementuTest, ARowWrittenElsewhereIsFoundForEditing) {
    TFormProbaEdycja& f = *form_;
    // The row and the element are made outside the dialog, with id 50 given explicitly rather than
    // taken from the serial.
    exec("INSERT INTO proba (IdProby, Nazwa) VALUES (50, 'X')");
    auto* p = static_cast<Object_Proba*>(proby_.Nowy(50));
    p->Nazwa = "X";
    EXPECT_TRUE(Play(f, {[&] { f.EditNazwa->setText("Y"); }, [&] { f.ButtonOk->click(); }},
                     [&] { return f.Edytuj(50); }));
    EXPECT_EQ(Row(50), "0,0,0,Y");
    EXPECT_EQ(p->Nazwa, "Y");
    // No element has id 51, so Edytuj returns false without any dialog being played.
    EXPECT_FALSE(f.Edytuj(51)) << "an id no element has";
}

TEST_F(EdycjaElementuTest, FollowUpRowsShareTheRowsTransactionAndMemoryChangesAfterIt) {
    TFormProbaEdycja& f = *form_;
    std::vector<std::string> seen;
    // Runs after the row is written and before memory changes. The query therefore sees the name
    // just typed, and the inserts below share the row's transaction.
    f.Powiazane = [&](int id) {
        // Seen on the dialog's own connection: the row is not committed yet.
        db::Query q(DM->FDConnection);
        q.setSql("SELECT Nazwa FROM proba WHERE IdProby = " + std::to_string(id));
        q.open();
        seen.push_back(q.field(0).asString());
        // Adds tags t1 and t2, one per save, which gives the two tag rows counted below.
        DM->FDConnection.execute("INSERT INTO tagi (Nazwa) VALUES ('t" + std::to_string(seen.size()) + "')");
    };
    Object_Proba* p = Add([](TFormProbaEdycja& f) { f.EditNazwa->setText("A"); });
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(Play(f, {[&] { f.EditNazwa->setText("B"); }, [&] { f.ButtonOk->click(); }},
                     [&] { return f.Edytuj(p->Id()); }));
    EXPECT_EQ(seen, (std::vector<std::string>{"A", "B"})) << "after the row, before memory";
    EXPECT_EQ(f.Pamiec, (std::vector<std::string>{"A", "B"}));

    // A refused child row takes the row back with it: Add makes nothing,
    // Edit leaves the row and the element as they were.
    f.Powiazane = [&](int) { DM->FDConnection.execute("INSERT INTO tagi (Nazwa) VALUES ('t1')"); };
    EXPECT_EQ(Add([](TFormProbaEdycja& f) { f.EditNazwa->setText("C"); }), nullptr);
    EXPECT_FALSE(Play(f, {[&] { f.EditNazwa->setText("D"); }, [&] { f.ButtonOk->click(); }},
                      [&] { return f.Edytuj(p->Id()); }));
    EXPECT_EQ(Messages(), (std::vector<QString>{"Taka próba już istnieje", "Taka nazwa już istnieje"}));
    EXPECT_EQ(proby_.Ilosc(), 1);
    EXPECT_EQ(p->Nazwa, "B");
    EXPECT_EQ(Row(p->Id()), "0,0,0,B");
    EXPECT_EQ(Rows("tagi"), 2);
    EXPECT_EQ(f.Pamiec.size(), 2u);
    EXPECT_FALSE(DM->FDConnection.inTransaction());
}

namespace {

// What a number field gives the dialog: a number that does not fit in int
// is the largest of its sign, so the range checks after it still refuse it
// instead of a wrapped or narrowed value passing them; text that is no
// whole number, digits of other scripts included, is the default.
TEST(LiczbaZTekstu, ReadsWholeNumbersAndSaturatesInsteadOfWrapping) {
    struct Case {
        const char* name;
        QString text;
        int expected;
    };
    const Case cases[] = {
        {"plain", "42", 42},
        {"leading zeros", "007", 7},
        {"sign", "-5", -5},
        {"plus", "+5", 5},
        {"blanks around", " 12 ", 12},
        {"largest int", "2147483647", INT_MAX},
        {"smallest int", "-2147483648", INT_MIN},
        {"one past int", "2147483648", INT_MAX},
        {"eleven digits", "99999999999", INT_MAX},
        {"past 64 bits", "99999999999999999999999", INT_MAX},
        {"negative past int", "-99999999999", INT_MIN},
        {"2^32 + 1, which 32 bits wrap to 1", "4294967297", INT_MAX},
        {"empty", "", -1},
        {"sign only", "-", -1},
        {"exponent", "1e3", -1},
        {"hexadecimal", "0x10", -1},
        {"trailing letter", "12a", -1},
        {"blank inside", "1 2", -1},
        {"two signs", "+-1", -1},
        {"decimal point", "1.5", -1},
        {"Arabic-Indic digits", QString::fromUtf8("\xD9\xA3\xD9\xA4"), -1},
        {"full-width digits", QString::fromUtf8("\xEF\xBC\x91\xEF\xBC\x92"), -1},
        {"superscript two", QString::fromUtf8("1\xC2\xB2"), -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LiczbaZTekstu(c.text, -1), c.expected);
    }
}

TEST(SekundyNaMs, StaysWithinIntAtBothEnds) {
    EXPECT_EQ(SekundyNaMs(12), 12000);
    EXPECT_EQ(SekundyNaMs(-3), -3000);
    // 2147483 × 1000 = 2147483000, still at most INT_MAX (2147483647).
    EXPECT_EQ(SekundyNaMs(2147483), 2147483000);
    // 2147484 × 1000 = 2147484000 exceeds INT_MAX, so the result saturates.
    EXPECT_EQ(SekundyNaMs(2147484), INT_MAX) << "a wrapped product would be a negative time";
    EXPECT_EQ(SekundyNaMs(INT_MAX), INT_MAX);
    EXPECT_EQ(SekundyNaMs(INT_MIN), INT_MIN);
    // Converting back keeps only whole seconds: 12999 ms becomes "12".
    EXPECT_EQ(MsNaSekundy(12999), "12");
}

} // namespace
