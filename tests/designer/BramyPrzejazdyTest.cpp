/*
 * Exercises the gates-and-passages window: the row counts and header sorting of both grids, the
 * Ctrl+F1 and Ctrl+F2 page switch, and the rules for deleting gates and passages. The fixture
 * writes the same gates, passages, holding inputs and intermediate links into the database and
 * into the global containers. It then links the passages and opens the data module's tables, all
 * before any test shows the window. Deletion tests click the window's buttons and take scripted
 * answers from the dialogs object. They then compare the recorded messages, the database rows, the
 * containers and the connection's transaction state.
 */
#include <QKeyEvent>
#include <QPushButton>
#include <QTabWidget>

#include "core/Object_Brama.h"
#include "core/Object_Przejazd.h"
#include "core/Object_Przejazd_Podtrzymanie.h"
#include "core/Object_Przejazd_Posredni.h"
#include "core/Objects_globals.h"
#include "designer/ListaElementow.h"
#include "designer/UnitBramyPrzejazdy.h"
#include "platform/ui/DrawGrid.h"
#include "tests/designer/DesignerFixture.h"
#include "tests/support/ModelSupport.h"

namespace {

using platform::ui::Icon;

// The sort checks read this after each header click, so the container's current order compares
// directly against a plain vector of ids.
std::vector<int> IdsOf(const Objects& kontener) { return Ids(kontener); }

// Gates "Wjazd" (1) and "Brama boczna" (2); passages "Zjazd" (10) at gate
// 1, "Auto" (11) at gate 2 and "Pieszy" (12, intermediate) at gate 1, with
// a holding input on 10 and 12 an intermediate of 10.
class BramyPrzejazdyTest : public DesignerTest {
protected:
    // When the base setup skipped or failed, there is no usable database, so nothing below is
    // attempted.
    void SetUp() override {
        DesignerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Row 31 also makes passage 10 an intermediate of passage 11, so passage 10 is both a
        // parent and an intermediate, and deleting it must clear both kinds of link row.
        exec("INSERT INTO bramy (IdBramy, Nazwa) VALUES (1, 'Wjazd'), (2, 'Brama boczna');"
             "INSERT INTO przejazdy (IdPrzejazdu, Nazwa, IdBramy, Posredni, MaxCzasNiekatywnosciZamkniecie) VALUES "
             "(10, 'Zjazd', 1, false, 30500), (11, 'Auto', 2, false, 0), (12, 'Pieszy', 1, true, 0);"
             "INSERT INTO przejazdy_podtrzymanie (IdPrzejazdPodtrzymanie, IdPrzejazdu, IdWejscia) VALUES (20, 10, 5);"
             "INSERT INTO przejazdy_posrednie (IdPrzejazdPosredni, IdPrzejazduMacierzystego, IdPrzejazdu) "
             "VALUES (30, 10, 12), (31, 11, 10)");
        Bramy->DodajRekord(1, "Wjazd", 0, 0, 0, 0, 0, 0, 0, 0, BrakPolozenia, BrakPolozenia);
        Bramy->DodajRekord(2, "Brama boczna", 0, 0, 0, 0, 0, 0, 0, 0, BrakPolozenia, BrakPolozenia);
        Przejazd(10, "Zjazd", 1, false, 30500);
        Przejazd(11, "Auto", 2, false, 0);
        Przejazd(12, "Pieszy", 1, true, 0);
        PrzejazdyPodtrzymanie->DodajRekord(20, 10, 5);
        PrzejazdyPosrednie->DodajRekord(30, 10, 12, false, 0, 0);
        PrzejazdyPosrednie->DodajRekord(31, 11, 10, false, 0, 0);
        // Linking runs only once every record of all three containers exists, so no element is
        // linked before the records it names by id are present.
        for (Objects* k : std::initializer_list<Objects*>{Przejazdy, PrzejazdyPodtrzymanie, PrzejazdyPosrednie})
            for (int i = 0; i < k->Rozmiar(); ++i)
                k->Element(i)->Polacz();
        // The tables open after the inserts above, so they read those rows; the user-group table
        // is the one the gate deletion consults.
        for (db::Table* t : {&DM->TableBramy, &DM->TablePrzejazdy, &DM->TableGrupyUzytkownikowBramy,
                             &DM->TablePrzejazdyPodtrzymanie, &DM->TablePrzejazdyPosrednie})
            t->open();
    }
    // Only the fields the tests vary are parameters; the timeout is in milliseconds, as the 30500
    // of passage 10 shows.
    void Przejazd(int id, const char* nazwa, int brama, bool posredni, std::uint32_t czas) {
        Przejazdy->DodajRekord(id, nazwa, brama, true, 0, 0, czas, 0, 0, 0, 0, 0, 0, 0, 0, 0, posredni, false, "");
    }
    // The key event goes straight to the window, so its shortcuts are exercised without any widget
    // needing focus.
    void Ctrl(int key) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::ControlModifier);
        QApplication::sendEvent(&window, &press);
    }
    // Built together with the fixture, before SetUp adds any data; the grids are only checked
    // after show().
    TFormBramyPrzejazdy window;
};

} // namespace

TEST_F(BramyPrzejazdyTest, BothPagesListTheirColumnsAndSortByTheirHeaders) {
    window.show();
    EXPECT_EQ(window.windowTitle(), "Bramy i przejazdy");
    // The grid has one more row than the container has records: the row set for a record is its
    // container index plus one.
    EXPECT_EQ(window.DrawGridBramy->rowCount(), 3);
    EXPECT_EQ(window.DrawGridPrzejazdy->rowCount(), 4);
    EXPECT_TRUE(window.ButtonBramyEdytuj->isDefault());

    // Column 1 sorts by name: "Brama boczna" comes before "Wjazd", giving ids 2 and 1.
    emit window.DrawGridBramy->headerClicked(1);
    EXPECT_EQ(IdsOf(*Bramy), (std::vector<int>{2, 1})) << "by name";
    emit window.DrawGridBramy->headerClicked(2);
    EXPECT_EQ(IdsOf(*Bramy), (std::vector<int>{1, 2})) << "the open output's header orders by id";
    emit window.DrawGridBramy->headerClicked(1);
    // Sorting by name first ensures that column 0 actually reorders the rows, rather than leaving
    // the id order unchanged.
    emit window.DrawGridBramy->headerClicked(0);
    EXPECT_EQ(IdsOf(*Bramy), (std::vector<int>{1, 2})) << "as the row numbers' header does";

    // "Alfa" at "Wjazd": first by its name, after "Auto" of "Brama boczna"
    // by its gate's.
    Przejazd(13, "Alfa", 1, false, 0);
    // SetUp's linking loop has already run, so this one added passage is linked on its own.
    Przejazdy->Znajdz(13)->Polacz();
    // By passage name alone: Alfa 13, Auto 11, Pieszy 12, Zjazd 10.
    emit window.DrawGridPrzejazdy->headerClicked(2);
    EXPECT_EQ(IdsOf(*Przejazdy), (std::vector<int>{13, 11, 12, 10})) << "Pośredni: the passage names alone";
    // Gate name first: "Brama boczna" holds only Auto 11, then "Wjazd" holds Alfa 13, Pieszy 12
    // and Zjazd 10.
    emit window.DrawGridPrzejazdy->headerClicked(1);
    EXPECT_EQ(IdsOf(*Przejazdy), (std::vector<int>{11, 13, 12, 10}))
        << "Nazwa przejazdu: the gate name, then the passage";
    emit window.DrawGridPrzejazdy->headerClicked(2);
    emit window.DrawGridPrzejazdy->headerClicked(3);
    EXPECT_EQ(IdsOf(*Przejazdy), (std::vector<int>{11, 13, 12, 10})) << "Brama: the gate name, then the passage";
    // The sort kind stays at what the gate column left.
    emit window.DrawGridPrzejazdy->headerClicked(5);
    EXPECT_EQ(Przejazdy->RodzajSortowania(), 2) << "the timeout's header sorts nothing";

    Ctrl(Qt::Key_F2);
    EXPECT_EQ(window.PageControlPrzejazdy->currentIndex(), 1);
    Ctrl(Qt::Key_F1);
    EXPECT_EQ(window.PageControlPrzejazdy->currentIndex(), 0);
}

TEST_F(BramyPrzejazdyTest, AGateIsDeletedOnlyWhenNothingNamesIt) {
    // Gate 2 loses its passages but gains a user group, while gate 1 keeps passages 10 and 12. The
    // two clicks below therefore meet one refusal each.
    exec("INSERT INTO grupy_uzytkownikow_bramy (IdGrupyUzytkownikow, IdBramy, Przycisk) VALUES (1, 2, 0);"
         "DELETE FROM przejazdy WHERE IdBramy = 2");
    window.show();
    emit window.DrawGridBramy->headerClicked(2); // by id: row 1 is gate 1, row 2 gate 2
    window.DrawGridBramy->setRow(1);
    window.ButtonBramyUsun->click();
    window.DrawGridBramy->setRow(2);
    window.ButtonBramyUsun->click();
    exec("DELETE FROM grupy_uzytkownikow_bramy");
    // The refusals ask nothing, so only the final deletion consumes this one answer.
    dialogs.messageAnswers = {platform::ui::Yes};
    window.ButtonBramyUsun->click();

    ASSERT_EQ(dialogs.messages.size(), 3u);
    EXPECT_EQ(dialogs.messages[0].text,
              "Brama jest powiązana z przejazdami. Usuń najpierw przejazdy powiązane z tą bramą.");
    EXPECT_EQ(dialogs.messages[1].text, "Brama jest powiązana z grupami użytkowników. Usuń najpierw grupy "
                                        "użytkowników powiązane z tą bramą.");
    EXPECT_EQ(dialogs.messages[2].text, "Czy na pewno usunąć wybraną bramę?");
    for (const auto& m : dialogs.messages)
        EXPECT_EQ(m.caption, "Usuwanie bramy");
    EXPECT_EQ(dialogs.messages[0].icon, Icon::Warning);
    EXPECT_EQ(dialogs.messages[2].icon, Icon::Question);
    EXPECT_EQ(IdsOf(*Bramy), std::vector<int>{1});
    EXPECT_NE(Kosz->Ilosc(), 0);
    EXPECT_EQ(Rows("bramy"), 1);
    EXPECT_EQ(window.DrawGridBramy->rowCount(), 2);
}

TEST_F(BramyPrzejazdyTest, APassageGoesWithItsHoldingInputsAndEveryIntermediateRowNamingIt) {
    window.show();
    window.PageControlPrzejazdy->setCurrentIndex(1);
    // Passage 10 is a parent in row 30, an intermediate in row 31 and has holding input 20, so its
    // deletion reaches every child table.
    window.DrawGridPrzejazdy->setRow(Przejazdy->IndeksId(10) + 1);
    dialogs.messageAnswers = {platform::ui::Yes};
    window.ButtonPrzejazdyUsun->click();

    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, "Czy na pewno usunąć wybrany przejazd?");
    EXPECT_EQ(dialogs.messages[0].caption, "Usuwanie przejazdu");
    EXPECT_EQ(Rows("przejazdy"), 2);
    EXPECT_EQ(Rows("przejazdy_podtrzymanie"), 0);
    EXPECT_EQ(Rows("przejazdy_posrednie"), 0) << "as the intermediate and as the parent";
    EXPECT_EQ(Przejazdy->Znajdz(10), nullptr);
    EXPECT_EQ(PrzejazdyPodtrzymanie->Rozmiar(), 0);
    EXPECT_EQ(PrzejazdyPosrednie->Rozmiar(), 0);
    for (int i = 0; i < Przejazdy->Rozmiar(); ++i)
        EXPECT_TRUE(static_cast<Object_Przejazd*>(Przejazdy->Element(i))->Posrednie().empty());
    EXPECT_FALSE(DM->FDConnection.inTransaction());
}

TEST_F(BramyPrzejazdyTest, AFailedChildDeletionKeepsThePassageEverywhere) {
    // The trigger refuses every delete from przejazdy_posrednie, so the passage's child deletion
    // fails after the question has been answered Yes.
    exec("CREATE FUNCTION odmowa() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION 'odmowa'; END $$;"
         "CREATE TRIGGER odmowa BEFORE DELETE ON przejazdy_posrednie FOR EACH ROW EXECUTE FUNCTION odmowa()");
    window.show();
    window.DrawGridPrzejazdy->setRow(Przejazdy->IndeksId(10) + 1);
    dialogs.messageAnswers = {platform::ui::Yes};
    window.ButtonPrzejazdyUsun->click();

    // Everything rolls back: the three passages and the holding row stay, both in the database and
    // in memory.
    EXPECT_EQ(Rows("przejazdy"), 3);
    EXPECT_EQ(Rows("przejazdy_podtrzymanie"), 1);
    ASSERT_NE(Przejazdy->Znajdz(10), nullptr);
    EXPECT_EQ(PrzejazdyPodtrzymanie->Rozmiar(), 1);
    EXPECT_EQ(DM->TablePrzejazdy.recordCount(), 3) << "the table's rows read again after the rollback";
    EXPECT_FALSE(DM->FDConnection.inTransaction());
    EXPECT_EQ(dialogs.messages.size(), 2u) << "the question and the failure";
}

TEST_F(BramyPrzejazdyTest, DeleteOnAnEmptyPageAsksNothing) {
    // With the container emptied before show(), no record row exists to delete, so the button asks
    // no question.
    Bramy->Wyczysc();
    window.show();
    window.ButtonBramyUsun->click();
    EXPECT_TRUE(dialogs.messages.empty());
}
