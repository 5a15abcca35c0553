// The residents window: its lists and deletions, the flats' cells edited in
// place, the residents made for flats without any, and the identifiers read
// in and looked up from the residents' and flats' tabs.
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>

#include <chrono>
#include <optional>

#include "core/Mozg.h"
#include "core/Object_Adres.h"
#include "core/Object_Grupa_Lokali.h"
#include "core/Object_Grupa_Lokali_Lokal.h"
#include "core/Object_Grupa_Uzytkownikow.h"
#include "core/Object_Grupa_Uzytkownikow_Brama.h"
#include "core/Object_Identyfikator.h"
#include "core/Object_Obszar.h"
#include "core/Object_Obszar_Obiekt.h"
#include "core/Object_Uzytkownik.h"
#include "core/Object_Uzytkownik_Lokal.h"
#include "core/Schowek.h"
#include "devices/MigawkaEnkoderow.h"
#include "platform/db/DateTime.h"
#include "residents/ListyMieszkancow.h"
#include "residents/OknaMieszkancow.h"
#include "residents/UnitGrupyLokaliEdycja.h"
#include "residents/UnitLokaleEdycja.h"
#include "residents/UnitObszaryEdycja.h"
#include "residents/UnitTworzenieUzytkownikowDoLokali.h"
#include "residents/UnitUzytkownicyEdycja.h"
#include "residents/UnitUzytkownicyGrupy.h"
#include "residents/UnitWyborUzytkownikow.h"
#include "residents/IdentyfikatoryUzytkownika.h"
#include "tests/designer/GridCell.h"
#include "tests/residents/OsiedleFixture.h"
#include "tests/residents/ScriptedCapture.h"

namespace {

using Okno = TFormUzytkownicyGrupy;
using namespace std::chrono_literals;

// The estate with residents: Jan Nowak (5) of flats 5 and 12, Anna Lis (6)
// of none, the renter Piotr Najemca (7), Ewa Zięba (8) of flats 12 and 20;
// flats 7 and 15 have no resident. Flats 15 and 20 are at "Centrala A" with PINs 15 and 20, whose
// encoder calls them. Jan holds the remote control a1 and the transponder
// e5 of flat 5; the transponders b2 (flat 20), c3 (12), d4 (7) and f6 (15)
// have no resident. Flat group 3 and area 3 are empty; address 2 holds a
// parking space, address 3 nothing.
class UzytkownicyGrupyTest : public OsiedleTest {
protected:
    // Seeds the estate described above on top of the base fixture, then builds the model, the
    // clipboard and the windows in that order. Reload must see the inserted rows, the clipboard
    // and the owner widget must exist before UtworzOknaMieszkancow runs, and the window under test
    // is made last so it reads everything already in place.
    void SetUp() override {
        OsiedleTest::SetUp();
        // A skipped or fatally failed base setup leaves no database to write to, so the rest of
        // SetUp is not attempted.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The final SELECT moves the sequences of residents, identifiers and resident-flat links
        // to 1000. Every row the window inserts during a test then gets an id above 1000 and
        // cannot collide with a seeded id, which is why the creation test filters on IdUzytkownika
        // > 1000.
        exec(R"sql(
INSERT INTO uzytkownicy (IdUzytkownika, IdGrupyUzytkownikow, Imie, Nazwisko, Email, Rodzaj, Wynajmujacy) VALUES
    (5, 1, 'Jan', 'Nowak', 'jan@example.pl', 1, false), (6, 1, 'Anna', 'Lis', '', 1, false),
    (7, 1, 'Piotr', 'Najemca', '', 1, true), (8, 1, 'Ewa', 'Zięba', 'ewa@example.pl', 1, false);
INSERT INTO uzytkownicy_lokale (IdUzytkownikLokal, IdUzytkownika, IdLokalu)
    VALUES (51, 5, 5), (52, 5, 12), (54, 8, 12), (55, 8, 20);
UPDATE lokale SET IdCentralaZarvoGsm = 1, Pin = IdLokalu WHERE IdLokalu IN (15, 20);
INSERT INTO identyfikatory (IdIdentyfikatora, Rodzaj, NumerSeryjny, Licznik, IdUzytkownika, IdLokalu, LicznikUzycia)
    VALUES (100, 1, 'a1', 0, 5, 0, 0), (101, 2, 'b2', 0, 0, 20, 0), (102, 2, 'c3', 0, 0, 12, 0),
           (103, 2, 'd4', 0, 0, 7, 0), (104, 2, 'e5', 0, 5, 5, 0), (105, 2, 'f6', 0, 0, 15, 0);
INSERT INTO grupy_lokali (IdGrupyLokali, Nazwa) VALUES (3, 'Pusta');
INSERT INTO obszary (IdObszaru, Nazwa) VALUES (3, 'Pusty');
INSERT INTO adresy (IdAdresu, Ulica, Numer) VALUES (2, 'Krótka', '1'), (3, 'Polna', '2');
INSERT INTO miejsca_parkingowe (IdMiejscaParkingowego, IdAdresu, Nazwa) VALUES (1, 2, 'P1');
SELECT setval(pg_get_serial_sequence(t, k), 1000) FROM (VALUES
    ('uzytkownicy', 'iduzytkownika'), ('identyfikatory', 'ididentyfikatora'),
    ('uzytkownicy_lokale', 'iduzytkowniklokal')) AS s (t, k);
)sql");
        // Runs after the inserts, so the model and the tables hold the seeded rows and not the
        // base fixture's alone.
        Reload();
        UtworzSchowek();
        // The owner widget is emplaced before the resident windows are created on it, and the
        // window under test comes after both.
        owner_.emplace();
        UtworzOknaMieszkancow(&*owner_);
        okno.emplace();
    }
    void TearDown() override {
        // Teardown runs in the reverse order of SetUp: the window goes before the owner widget it
        // was built after, and the clipboard goes before the base fixture is torn down.
        okno.reset();
        owner_.reset();
        UsunSchowek();
        OsiedleTest::TearDown();
    }

    // As the menu reads the model and opens the window's tables.
    void Reload() {
        // Kosz, when it exists, is emptied first, so elements put there by an earlier step are not
        // carried into the reread.
        if (Kosz)
            Kosz->Oproznij();
        OdczytajBaze();
        ObiektyInicjalizuj();
        // Encoder 1 is the one later asked for PINs through ZnajdzPin(1, ...). Publishing right
        // after adding it is what gives MigawkaEnkoderowTeraz encoder state, and the tests compare
        // its result before and after a step to see whether a new snapshot was published.
        Enkodery->Dodaj(1, "Furtka", 0x7f000001, 5000, 5001, 443, 4443, 1);
        OpublikujMigawkeEnkoderow();
        // Each table the window's grids read is closed and opened again, so the grids show the
        // rows just read in.
        for (db::Table* table : {&DM->TableGrupyUzytkownikow, &DM->TableGrupyUzytkownikowBramy, &DM->TableUzytkownicy,
                                 &DM->TableIdentyfikatory, &DM->TableAdresy, &DM->TableObszary,
                                 &DM->TableObszaryObiekty, &DM->TableLokale, &DM->TableGrupyLokali,
                                 &DM->TableGrupyLokaliLokale}) {
            table->close();
            table->open();
        }
    }

    // The arrays here and in Grid, and the table names in the deletion test, are indexed by
    // Okno::Zakladka, so all three list the tabs in the same order: groups, residents, addresses,
    // flats, flat groups, areas.
    static Objects* Container(Okno::Zakladka tab) {
        Objects* const containers[] = {GrupyUzytkownikow, Uzytkownicy, Adresy, Lokale, GrupyLokali, Obszary};
        return containers[tab];
    }
    platform::ui::DrawGrid& Grid(Okno::Zakladka tab) const {
        platform::ui::DrawGrid* const grids[] = {okno->DrawGridGrupy,  okno->DrawGridUzytkownicy,
                                                 okno->DrawGridAdresy, okno->DrawGridLokale,
                                                 okno->DrawGridGrupyLokali, okno->DrawGridObszary};
        return *grids[tab];
    }
    // Takes the largest id in the container, which the tests use as the element just added.
    static int Newest(const Objects& container) {
        const std::vector<int> ids = Ids(container);
        return *std::max_element(ids.begin(), ids.end());
    }
    // Grid row 0 is the fixed row, so the element at index 0 of the container sits on row 1. The
    // in-place edits below subtract that 1 again to reach the model index.
    static int Row(Okno::Zakladka tab, int id) { return Container(tab)->IndeksId(id) + 1; }
    void Select(Okno::Zakladka tab, int id) { Grid(tab).setRow(Row(tab, id)); }

    // Whose identifier the serial is, and its flat, as the table holds it.
    std::string Owner(const std::string& serial) {
        return scalar("SELECT string_agg(IdUzytkownika || '/' || IdLokalu, ',') FROM identyfikatory WHERE "
                      "NumerSeryjny = '" + serial + "'");
    }
    // The one message shown: its caption, text and icon.
    void ExpectMessage(const QString& caption, const QString& text, platform::ui::Icon icon) {
        ASSERT_EQ(dialogs.messages.size(), 1u) << "the messages shown";
        EXPECT_EQ(dialogs.messages[0].caption, caption);
        EXPECT_EQ(dialogs.messages[0].text, text);
        EXPECT_EQ(dialogs.messages[0].icon, icon);
        dialogs.messages.clear();
    }

    // The parent handed to UtworzOknaMieszkancow. It is kept in an optional so TearDown can
    // destroy it after the window and before the clipboard.
    std::optional<QWidget> owner_;
    // The window under test. It is kept in an optional so a case can emplace a fresh one, as the
    // closing test does for each of its cases.
    std::optional<Okno> okno;
    // The scripted identifier capture: tests fill its reads, transponders and closings, then
    // inspect the calls it records.
    ScriptedCapture capture;
};

} // namespace

// Deletes one element per case in the listed order, so later cases see what earlier ones removed.
// Afterwards it checks that the rows hanging on the deleted group, resident and flat are gone from
// both the database and the model.
TEST_F(UzytkownicyGrupyTest, DeletionsAreGuardedAskedAndTakeWhatHangsOnTheElement) {
    struct Case {
        const char* name;
        Okno::Zakladka tab;
        int id;
        QString caption;
        QString message; // a refusal, or the question of a deletion
        // Decides both expectations: a question icon with the element gone, or a warning icon with
        // the element still present in its container and its table.
        bool deleted;
    };
    const QString address = QStringLiteral("Usuwanie adresu");
    const QString area = QStringLiteral("Usuwanie obszaru");
    const Case cases[] = {
        {"a group with residents", Okno::ZakladkaGrup, 1, "Usuwanie grupy użykowników",
         "W tej grupie są użytkownicy. Usuń użytkowników z grupy a następnie tą grupę.", false},
        {"a group without", Okno::ZakladkaGrup, 2, "Usuwanie grupy użykowników",
         "Czy na pewno usunąć wybraną grupę użykowników?", true},
        {"a renter", Okno::ZakladkaUzytkownikow, 7, "Usuwanie użykownika",
         "Użytkownika wynajmującego miejsce nie można usunąć.", false},
        {"a resident", Okno::ZakladkaUzytkownikow, 5, "Usuwanie użykownika",
         "Czy na pewno usunąć wybranego użykownika?", true},
        {"an address with flats", Okno::ZakladkaAdresow, 1, address,
         "Pod tym adresem są lokale. Usuń lokale z tego adresu, a następnie ten adres.", false},
        {"an address with a parking space", Okno::ZakladkaAdresow, 2, address,
         "Pod tym adresem są miejsca parkingowe. Usuń miejsca parkingowe z tego adresu, a następnie ten adres.",
         false},
        {"an address without", Okno::ZakladkaAdresow, 3, address, "Czy na pewno usunąć wybrany adres?", true},
        {"a flat", Okno::ZakladkaLokali, 7, "Usuwanie lokalu", "Czy na pewno usunąć wybrany lokal?", true},
        {"a flat group with flats", Okno::ZakladkaGrupLokali, 1, "Usuwanie grupy lokali",
         "W wybranej grupie lokali są lokale. Usuń lokale z tej grupy, a następnie tę grupę.", false},
        {"an empty flat group", Okno::ZakladkaGrupLokali, 3, "Usuwanie grupy lokalu",
         "Czy na pewno usunąć wybraną grupę lokal?", true},
        {"an area with members", Okno::ZakladkaObszarow, 1, area,
         "W tym obszarze są obiekty. Usuń obiekty z obszaru, a następnie ten obszar.", false},
        {"an empty area", Okno::ZakladkaObszarow, 3, area, "Czy na pewno usunąć wybrany obszar?", true},
    };
    // Gives the table name and the key column for each tab, indexed by Okno::Zakladka in the same
    // order as Container.
    const char* const tables[][2] = {{"grupy_uzytkownikow", "IdGrupyUzytkownikow"}, {"uzytkownicy", "IdUzytkownika"},
                                     {"adresy", "IdAdresu"},  {"lokale", "IdLokalu"},
                                     {"grupy_lokali", "IdGrupyLokali"}, {"obszary", "IdObszaru"}};
    // The empty flat group is still a member of an area.
    exec("INSERT INTO obszary_obiekty (IdObszaryObiekty, IdObszaru, IdGrupyLokali) VALUES (46, 1, 3)");
    // The membership goes into the model as well as the table, and Polacz joins it, so deleting
    // flat group 3 has a model link to take. The check after the loop finds 46 gone from the
    // model.
    ObszaryObiekty->DodajRekord(46, 1, 0, 3, 0)->Polacz();
    // Taken before any deletion, so the comparison at the end shows whether the flat deletion
    // published a new encoder snapshot.
    const auto snapshot = MigawkaEnkoderowTeraz();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Select(c.tab, c.id);
        // Shows either a refusal or the deletion question. In the deleting cases the element is
        // gone afterwards, so the question counts as agreed.
        okno->Usun(c.tab);
        ExpectMessage(c.caption, c.message,
                      c.deleted ? platform::ui::Icon::Question : platform::ui::Icon::Warning);
        EXPECT_EQ(Container(c.tab)->Znajdz(c.id) == nullptr, c.deleted);
        // Both the container lookup and a count on the tab's table are checked, so a deletion done
        // in the model but not in the database, or the reverse, fails the case.
        EXPECT_EQ(scalar(std::string("SELECT count(*) FROM ") + tables[c.tab][0] + " WHERE " + tables[c.tab][1] +
                         " = " + std::to_string(c.id)),
                  c.deleted ? "0" : "1");
    }

    // What hung on the group, the resident and the flat went with them.
    EXPECT_EQ(List("IdGrupyUzytkownikowBramy", "grupy_uzytkownikow_bramy"), "11,12,13");
    EXPECT_EQ(Ids(*GrupyUzytkownikowBramy), (std::vector<int>{11, 12, 13}));
    EXPECT_EQ(List("IdIdentyfikatora", "identyfikatory"), "101,102,105") << "a1, e5 of Jan, d4 of flat 7";
    EXPECT_EQ(Identyfikatory->Rozmiar(), 3);
    EXPECT_EQ(List("IdUzytkownikLokal", "uzytkownicy_lokale"), "54,55");
    EXPECT_EQ(Ids(*UzytkownicyLokale), (std::vector<int>{54, 55}));
    EXPECT_EQ(List("IdGrupyLokaliLokale", "grupy_lokali_lokale"), "31,33");
    EXPECT_EQ(GrupyLokaliLokale->Znajdz(32), nullptr);
    EXPECT_EQ(List("IdObszaryObiekty", "obszary_obiekty"), "41,42,44,45");
    EXPECT_EQ(ObszaryObiekty->Znajdz(43), nullptr);
    EXPECT_EQ(ObszaryObiekty->Znajdz(46), nullptr) << "the group's area membership";
    EXPECT_TRUE(LinkiPozaModelem().empty());
    // The flag comes from the flat deletion. The closing test shows that resident and area
    // deletions on their own leave it unset.
    EXPECT_TRUE(okno->ZmienionoPowiazania) << "a flat deletion rebuilds the devices";
    EXPECT_NE(MigawkaEnkoderowTeraz(), snapshot);

    // Nothing left points at what went: the recount and the tool walk it all.
    PoliczIdentyfikatory();
    EXPECT_EQ(static_cast<const Object_Lokal*>(Lokale->Znajdz(12))->LiczbaIdentyfikatorow, 1);
    // With Jan gone, Ewa is flat 20's only resident, so the rewrite hands her b2 while the flat
    // stays on it. The last check shows that neither the recount nor the rewrite leaves a link
    // outside the model.
    okno->PrzepiszBreloki();
    EXPECT_EQ(Owner("b2"), "8/20");
    EXPECT_TRUE(LinkiPozaModelem().empty());
}

TEST_F(UzytkownicyGrupyTest, ARolledBackDeletionKeepsTheElementAndSaysSo) {
    // The triggers refuse every delete on resident-flat links and on area memberships. Deleting
    // flat 7 must remove its area membership, and deleting Ewa must remove her links 54 and 55, so
    // both deletions fail after the question.
    exec("CREATE FUNCTION odmowa() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'odmowa'; END $$ LANGUAGE plpgsql;"
         "CREATE TRIGGER odmowa BEFORE DELETE ON uzytkownicy_lokale FOR EACH ROW EXECUTE FUNCTION odmowa();"
         "CREATE TRIGGER odmowa BEFORE DELETE ON obszary_obiekty FOR EACH ROW EXECUTE FUNCTION odmowa()");
    for (const auto& [tab, id] : {std::pair{Okno::ZakladkaLokali, 7}, std::pair{Okno::ZakladkaUzytkownikow, 8}}) {
        SCOPED_TRACE(id);
        // ExpectMessage is not used in this loop, so the question and the failure of the previous
        // case would otherwise still be in the list.
        dialogs.messages.clear();
        Select(tab, id);
        okno->Usun(tab);
        ASSERT_EQ(dialogs.messages.size(), 2u) << "the question, then the failure";
        EXPECT_EQ(dialogs.messages[1].icon, platform::ui::Icon::Error);
        EXPECT_TRUE(dialogs.messages[1].text.startsWith("Zapis do bazy danych nie powiódł się"));
        // The failure leaves the element in its container as well as in its table.
        EXPECT_NE(Container(tab)->Znajdz(id), nullptr);
    }
    // Traces the rollback. Flat 7 and Ewa are still in their tables, all six identifiers remain
    // including flat 7's d4, and flat 7 keeps its group link and its area membership. In the
    // model, 32, 103 and Ewa's link 54 are still found.
    EXPECT_EQ(Rows("lokale WHERE IdLokalu = 7") + Rows("uzytkownicy WHERE IdUzytkownika = 8"), 2);
    EXPECT_EQ(List("IdIdentyfikatora", "identyfikatory"), "100,101,102,103,104,105");
    EXPECT_EQ(Rows("grupy_lokali_lokale WHERE IdLokalu = 7") + Rows("obszary_obiekty WHERE IdLokalu = 7"), 2);
    EXPECT_NE(GrupyLokaliLokale->Znajdz(32), nullptr);
    EXPECT_NE(Identyfikatory->Znajdz(103), nullptr);
    EXPECT_NE(UzytkownicyLokale->Znajdz(54), nullptr);
    // No deletion went through, so the flag asking for a device rebuild stays unset.
    EXPECT_FALSE(okno->ZmienionoPowiazania);
}

TEST_F(UzytkownicyGrupyTest, WhileTheSystemRunsResidentsFlatsAndAreasAreNeitherAddedNorDeleted) {
    // The refusals checked here depend on the running system, so the test stops if MozgStart
    // fails. The three selections give the deletions an element to act on.
    ASSERT_TRUE(MozgStart());
    Select(Okno::ZakladkaUzytkownikow, 6);
    Select(Okno::ZakladkaLokali, 7);
    Select(Okno::ZakladkaObszarow, 3);
    // Each act is a lambda on the shared window, and every one is expected to end in a warning
    // with its own caption.
    const struct {
        std::function<void()> act;
        QString caption;
        QString message;
    } cases[] = {
        {[&] { okno->Dodaj(Okno::ZakladkaUzytkownikow); }, "Dodawanie użykownika",
         "Nie można dodać użytkownika podczas gdy system jest uruchomiony."},
        {[&] { okno->Usun(Okno::ZakladkaUzytkownikow); }, "Usuwanie użykownika",
         "Nie można usunąć użytkownika podczas gdy system jest uruchomiony."},
        {[&] { okno->Dodaj(Okno::ZakladkaLokali); }, "Dodawanie lokalu",
         "Nie można dodać lokalu podczas gdy system jest uruchomiony."},
        {[&] { okno->Usun(Okno::ZakladkaLokali); }, "Usuwanie lokalu",
         "Nie można usunąć lokalu podczas gdy system jest uruchomiony."},
        {[&] { okno->Dodaj(Okno::ZakladkaObszarow); }, "Dodawanie obszaru",
         "Nie można dodać obszaru podczas gdy system jest uruchomiony."},
        {[&] { okno->Usun(Okno::ZakladkaObszarow); }, "Usuwanie obszaru",
         "Nie można usunąć obszaru podczas gdy system jest uruchomiony."},
        {[&] { okno->UtworzUzytkownikowDoLokali(); }, "Dodawanie użykownika",
         "Nie można dodać użytkownika podczas gdy system jest uruchomiony."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        c.act();
        ExpectMessage(c.caption, c.message, platform::ui::Icon::Warning);
    }
    // The counts are the seeded ones: 4 residents, 5 flats and 3 areas. None of the seven acts
    // added or removed a row.
    EXPECT_EQ(Rows("uzytkownicy") + Rows("lokale") + Rows("obszary"), 4 + 5 + 3);
    MozgStop();
}

TEST_F(UzytkownicyGrupyTest, PinAndControllerNumberAreTypedIntoTheirCells) {
    // The window is shown so the grid can open an in-place editor and deliver key events to it.
    okno->show();
    auto& grid = *okno->DrawGridLokale;
    // Selects the cell, then opens its editor at the model index, which is one row above the grid
    // row because of the fixed row. It checks that a typed letter is filtered out, then sets the
    // text and commits it with Return.
    const auto type = [&](int column, int flat, const QString& text) {
        const int row = Row(Okno::ZakladkaLokali, flat);
        grid.setCell(column, row);
        grid.edit(grid.model()->index(row - 1, column));
        auto* editor = qobject_cast<QLineEdit*>(grid.editor());
        ASSERT_NE(editor, nullptr);
        QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(editor, &letter);
        EXPECT_FALSE(editor->text().contains('a')) << "letters cannot be typed";
        editor->setText(text);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(editor, &enter);
        QApplication::processEvents(); // the commit
        QApplication::processEvents(); // a failure's message, once the editor is gone
    };
    const auto flat = [](int id) { return static_cast<const Object_Lokal*>(Lokale->Znajdz(id)); };
    // Column 4 of the flats' grid is read-only, while columns 5 (PIN) and 6 (controller number)
    // are edited below.
    EXPECT_FALSE(grid.model()->flags(grid.model()->index(0, 4)) & Qt::ItemIsEditable);
    const QString duplicate = QStringLiteral("Taka konfiguracja pinu już istnieje w centrlai lokalu.");
    const QString failed = QStringLiteral("Wystąpił błąd zapisu do bazy.");
    // The cases run in order on the same flats, so each stored string includes the earlier edits:
    // flat 15's PIN becomes 300 in the first case and stays 300 in the next two.
    const struct {
        const char* name;
        int column;
        int flat;
        QString text;
        std::string stored; // Pin|LokalCentralaZarvo of the flat's row
        QString message;
    } cases[] = {
        {"a PIN over 300", 5, 15, "350", "300|15", {}},
        {"a number over 9999", 6, 15, "12345", "300|9999", {}},
        {"a number cleared", 6, 15, "", "300|0", {}},
        {"a PIN of another flat of the controller", 5, 20, "300", "20|20", duplicate},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        type(c.column, c.flat, c.text);
        // The database row and the model's flat are checked against the same string, so a value
        // written to one but not the other fails the case.
        EXPECT_EQ(scalar("SELECT concat_ws('|', Pin, coalesce(LokalCentralaZarvo, 0)) FROM lokale WHERE IdLokalu = " +
                         std::to_string(c.flat)),
                  c.stored);
        EXPECT_EQ(std::to_string(flat(c.flat)->Pin) + "|" + std::to_string(flat(c.flat)->LokalCentralaZarvo),
                  c.stored);
        if (c.message.isEmpty())
            EXPECT_TRUE(dialogs.messages.empty());
        else
            ExpectMessage("Edycja lokalu", c.message, platform::ui::Icon::Error);
    }
    // The current encoder snapshot reflects the edit: encoder 1 finds flat 15 under PIN 300.
    EXPECT_NE(MigawkaEnkoderowTeraz()->ZnajdzPin(1, 300), nullptr) << "the encoders find the flat by its new PIN";

    // The row is removed from the database while the model keeps flat 20, so the PIN update
    // matches no row. The window reports a write error and the model keeps PIN 20.
    exec("DELETE FROM lokale WHERE IdLokalu = 20");
    type(5, 20, "7");
    ExpectMessage("Edycja lokalu", failed, platform::ui::Icon::Error);
    EXPECT_EQ(flat(20)->Pin, 20) << "a write that changed no row keeps the old value";
}

// Clicking a header sets the sort kind on the tab's global container. For example, the flats'
// column 5 gives kind 5 and column 6 gives kind 4, while the residents' columns 7 and 8 give kinds
// 6 and 7.
TEST_F(UzytkownicyGrupyTest, HeadersSortTheGlobalContainersByTheirKinds) {
    const struct {
        Okno::Zakladka tab;
        int column;
        int kind;
    } cases[] = {
        {Okno::ZakladkaLokali, 5, 5}, {Okno::ZakladkaLokali, 6, 4}, {Okno::ZakladkaLokali, 4, 3},
        {Okno::ZakladkaLokali, 9, 0}, {Okno::ZakladkaUzytkownikow, 7, 6}, {Okno::ZakladkaUzytkownikow, 8, 7},
        {Okno::ZakladkaGrupLokali, 2, 1}, {Okno::ZakladkaAdresow, 3, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        emit Grid(c.tab).headerClicked(c.column);
        EXPECT_EQ(Container(c.tab)->RodzajSortowania(), c.kind);
    }
}

TEST_F(UzytkownicyGrupyTest, KeysAndMenusFollowThePagesThatAreLeft) {
    okno->setGeometry(0, 0, 600, 400); // the menu fits the screen where it opens
    // The window is shown so that key events and the popup act on a visible window.
    okno->show();
    // Keys go straight to the flats' grid. As the steps below show, Ctrl with a function key picks
    // a page by its position among the pages present: F4 is the fourth page before the removals,
    // and F1 and F2 are the first and second after them.
    const auto press = [&](int key, Qt::KeyboardModifiers modifiers) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(okno->DrawGridLokale, &event);
    };
    EXPECT_EQ(std::make_pair(okno->DrawGridLokale->column(), okno->DrawGridLokale->row()), std::make_pair(1, 1))
        << "each list opens on its first row";
    press(Qt::Key_F4, Qt::ControlModifier);
    EXPECT_EQ(okno->PageControlUzytkownicy->currentWidget(), okno->TabSheetLokale);

    // After four tabs are removed, the flats' and the areas' pages are left, first and second.
    for (QWidget* tab : {okno->TabSheetGrupyUzytkownikow, okno->TabSheetUzytkownicy, okno->TabSheetAdresy,
                         okno->TabSheetGrupyLokali})
        okno->UsunZakladke(tab);
    // Adding Shift does not stop Ctrl+F2 from going to the second page, which is now the areas'.
    press(Qt::Key_F2, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(okno->PageControlUzytkownicy->currentWidget(), okno->TabSheetObszary);
    press(Qt::Key_F3, Qt::ControlModifier);
    EXPECT_EQ(okno->PageControlUzytkownicy->currentWidget(), okno->TabSheetObszary) << "no third page";
    press(Qt::Key_F1, Qt::ControlModifier);
    EXPECT_EQ(okno->PageControlUzytkownicy->currentWidget(), okno->TabSheetLokale);

    // F5 and F3 on the flats' page, while the system is stopped.
    Select(Okno::ZakladkaLokali, 20);
    // Plain F5 and F3 on the flats' page reach adding and searching a transponder, and both are
    // refused while the system is stopped.
    press(Qt::Key_F5, Qt::NoModifier);
    ExpectMessage("Dodawanie transpondera", "Nie można dodać transpondera podczas gdy system nie jest uruchomiony.",
                  platform::ui::Icon::Warning);
    press(Qt::Key_F3, Qt::NoModifier);
    ExpectMessage("Szukanie transpondera", "Trzeba uruchomić system, aby wyszukać transponder.",
                  platform::ui::Icon::Warning);

    // The tools button opens its popup menu just under itself, at its bottom-left corner in screen
    // coordinates. The menu is hidden again before the test ends.
    okno->ButtonLokaleNarzedzia->click();
    EXPECT_TRUE(okno->PopupMenuLokaleNarzedzia->isVisible());
    EXPECT_EQ(okno->PopupMenuLokaleNarzedzia->pos(),
              okno->ButtonLokaleNarzedzia->mapToGlobal(okno->ButtonLokaleNarzedzia->rect().bottomLeft()));
    okno->PopupMenuLokaleNarzedzia->hide();
}

// Each case gets a fresh window and a stale device row for resident 99. A rebuild on closing
// removes that row, so 0 rows means the devices were rebuilt and 1 means they were not.
TEST_F(UzytkownicyGrupyTest, ClosingRebuildsTheDevicesOnlyAfterAnAddAnEditOrAFlatDeletion) {
    const struct {
        const char* name;
        std::function<void(Okno&)> act;
        bool rebuilt;
    } cases[] = {
        {"nothing", [](Okno&) {}, false},
        {"a resident deleted", [&](Okno& w) { Select(Okno::ZakladkaUzytkownikow, 6), w.Usun(Okno::ZakladkaUzytkownikow); },
         false},
        {"an area deleted", [&](Okno& w) { Select(Okno::ZakladkaObszarow, 3), w.Usun(Okno::ZakladkaObszarow); }, false},
        {"a flat group added",
         [&](Okno& w) {
             // Play opens the dialog through the last lambda and drives it with the listed steps.
             // The comma makes that lambda return 0 after calling Dodaj.
             Play(*FormGrupyLokaliEdycja,
                  {[&] {
                      FormGrupyLokaliEdycja->EditNazwa->setText("Klatka C");
                      FormGrupyLokaliEdycja->ButtonOk->click();
                  }},
                  [&] { return w.Dodaj(Okno::ZakladkaGrupLokali), 0; });
             // The added flat group has the largest id, and the window selects its row after
             // adding it.
             const int added = Newest(*GrupyLokali);
             EXPECT_EQ(w.DrawGridGrupyLokali->row(), Row(Okno::ZakladkaGrupLokali, added)) << "the new row is selected";
         },
         false},
        {"a resident edited",
         [&](Okno& w) {
             // The resident is saved unchanged with OK; the edit alone is enough to set the flag.
             Select(Okno::ZakladkaUzytkownikow, 5);
             Play(*FormUzytkownicyEdycja, {[&] { FormUzytkownicyEdycja->ButtonOk->click(); }},
                  [&] { return w.Edytuj(Okno::ZakladkaUzytkownikow), 0; });
         },
         true},
        {"an area added",
         [&](Okno& w) {
             Play(*FormObszaryEdycja,
                  {[&] {
                      FormObszaryEdycja->EditNazwa->setText("Nowy");
                      FormObszaryEdycja->ButtonOk->click();
                  }},
                  [&] { return w.Dodaj(Okno::ZakladkaObszarow), 0; });
             const int added = Newest(*Obszary);
             EXPECT_EQ(w.DrawGridObszary->row(), Row(Okno::ZakladkaObszarow, added)) << "the new row is selected";
         },
         true},
        {"a flat deleted", [&](Okno& w) { Select(Okno::ZakladkaLokali, 7), w.Usun(Okno::ZakladkaLokali); }, true},
        // The window system shows the window again when it comes back from
        // being minimised: that is no new opening.
        {"a flat deleted, then the window minimised and restored",
         [&](Okno& w) {
             // Minimising and restoring makes the window system show the window again, and the
             // flag set by the deletion must survive that.
             Select(Okno::ZakladkaLokali, 7), w.Usun(Okno::ZakladkaLokali);
             w.setWindowState(Qt::WindowMinimized);
             w.setWindowState(Qt::WindowNoState);
         },
         true},
        // "Zmień" writes the flat's residents at once, whatever closes the
        // flat's dialog after it: Jan leaves flat 12.
        {"a flat's residents changed and its dialog cancelled",
         [&](Okno& w) {
             Select(Okno::ZakladkaLokali, 12);
             Play(*FormLokaleEdycja,
                  {[&] {
                      // PlayIn opens the residents' chooser from the flat's dialog by clicking the
                      // change button, then runs the step inside it. Clicking Jan's cell in column
                      // 1 takes him off flat 12's two residents, and OK writes the change before
                      // Cancel closes the flat's dialog.
                      PlayIn<TFormWyborUzytkownikow>(
                          *FormLokaleEdycja, [&] { FormLokaleEdycja->ButtonUzytkownicyZmien->click(); },
                          {[&](TFormWyborUzytkownikow& c) {
                              ClickCell(*c.DrawGrid, 1, c.Lista().IndeksId(5) + 1);
                              c.ButtonOk->click();
                          }});
                      FormLokaleEdycja->ButtonCancel->click();
                  }},
                  [&] { return w.Edytuj(Okno::ZakladkaLokali), 0; });
             // Flat 12 had Jan and Ewa; one link remains, written even though the flat's dialog
             // was cancelled.
             EXPECT_EQ(Rows("uzytkownicy_lokale WHERE IdLokalu = 12"), 1);
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh window for each case, so the flag set in one case cannot carry into the next.
        okno.emplace();
        // The stale row is inserted before the window opens, and it is deleted at the end of each
        // case whether or not the rebuild removed it.
        exec("INSERT INTO uzytkownicy_urzadzenia (IdUzytkownika, IdLokalu, Email, IdZarvoKlawiatury, Rodzaj, Istnieje) "
             "VALUES (99, 99, 'stare@example.pl', 0, 1, 1)");
        okno->show();
        c.act(*okno);
        // The rebuild check happens when the window is closed this way.
        okno->reject();
        EXPECT_EQ(Rows("uzytkownicy_urzadzenia WHERE IdUzytkownika = 99"), c.rebuilt ? 0 : 1);
        exec("DELETE FROM uzytkownicy_urzadzenia WHERE IdUzytkownika = 99");
    }
}

// Flats 7 and 15 have no resident, so the dialog lists two flats below its fixed row. Each created
// resident takes the flat number as first name and a comment naming the flat, plus its controller
// when the flat has one.
TEST_F(UzytkownicyGrupyTest, FlatsWithoutResidentsGetOneEachInTheGroupChosen) {
    using Tworzenie = TFormTworzenieUzytkownikowDoLokali;
    // Opens the creation dialog from the window and runs one step inside it.
    const auto create = [&](std::function<void(Tworzenie&)> step) {
        PlayIn<Tworzenie>(*okno, [&] { okno->UtworzUzytkownikowDoLokali(); }, {std::move(step)});
    };
    create([](Tworzenie& d) {
        EXPECT_EQ(d.windowTitle(), "Tworzenie użytkowników do lokali");
        EXPECT_EQ(d.DrawGridLokale->rowCount(), 3) << "flats 7 and 15";
        EXPECT_EQ(d.ComboBoxGrupaUzytkownikow->currentIndex(), 0) << "the first group";
        d.ButtonAnuluj->click();
    });
    EXPECT_EQ(Rows("uzytkownicy"), 4) << "Cancel creates nothing";

    create([](Tworzenie& d) {
        // With no group chosen, OK shows an error and leaves the dialog open. Choosing group 2 by
        // its index in the groups container and pressing OK again creates the residents.
        d.ComboBoxGrupaUzytkownikow->setCurrentIndex(-1);
        d.ButtonOk->click();
        EXPECT_TRUE(d.isVisible());
        Choose(d.ComboBoxGrupaUzytkownikow, GrupyUzytkownikow->IndeksId(2));
        d.ButtonOk->click();
    });
    ExpectMessage("Błąd", "Proszę wybrać grupę użytkowników.", platform::ui::Icon::Error);
    // Worked rows, with fields in the order group|first name|surname|comment|kind|renter|flat:
    // flat 7 gives "2|7||Z lokalu: 7|1|f|7", and flat 15 adds ", centrala: Centrala A" because it
    // is on a controller. The filter on ids above 1000 keeps the seeded residents out.
    EXPECT_EQ(scalar("SELECT string_agg(concat_ws('|', u.IdGrupyUzytkownikow, u.Imie, u.Nazwisko, u.Komentarz, "
                     "u.Rodzaj, u.Wynajmujacy, l.IdLokalu), ',' ORDER BY l.IdLokalu) FROM uzytkownicy u "
                     "JOIN uzytkownicy_lokale l USING (IdUzytkownika) WHERE u.IdUzytkownika > 1000"),
              "2|7||Z lokalu: 7|1|f|7,2|15||Z lokalu: 15, centrala: Centrala A|1|f|15");
    Objects_Uzytkownicy residents;
    // Fills the local list with flat 15's residents; exactly one is expected, the one just
    // created.
    UzytkownicyLokale->UzytkownicyLokalu(15, residents);
    ASSERT_EQ(residents.Rozmiar(), 1);
    const auto& created = static_cast<const Object_Uzytkownik&>(*residents.Element(0));
    // created is still read after Zapomnij, so the element it refers to is expected to outlive the
    // local list.
    residents.Zapomnij();
    EXPECT_EQ(created.Komentarz.str(), "Z lokalu: 15, centrala: Centrala A");
    EXPECT_EQ(created.Grupa, GrupyUzytkownikow->Znajdz(2));
    // The seven rows are the fixed row, the four seeded residents and the two created ones.
    EXPECT_EQ(okno->DrawGridUzytkownicy->rowCount(), 7);
    // The current snapshot ties flat 15's new resident to PIN 15 on encoder 1, giving one email
    // entry there.
    ASSERT_NE(MigawkaEnkoderowTeraz()->ZnajdzPin(1, 15), nullptr);
    EXPECT_EQ(MigawkaEnkoderowTeraz()->ZnajdzPin(1, 15)->Emaile.size(), 1u) << "the new resident is the flat's";

    // Both flats now have a resident, so a second run has nothing to create and shows a warning.
    okno->UtworzUzytkownikowDoLokali();
    ExpectMessage("Tworzenie użytkowników", "Nie ma lokali bez przypisanych użytkowników.",
                  platform::ui::Icon::Warning);
}

TEST_F(UzytkownicyGrupyTest, ARefusedRowLeavesNoResidentForAnyFlat) {
    // The trigger refuses only flat 15's link, so flat 7's link could be written on its own. The
    // counts afterwards show the whole creation is undone: four residents and four links, as
    // seeded.
    exec("CREATE FUNCTION odmowa() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'odmowa'; END $$ LANGUAGE plpgsql;"
         "CREATE TRIGGER odmowa BEFORE INSERT ON uzytkownicy_lokale FOR EACH ROW WHEN (NEW.IdLokalu = 15) "
         "EXECUTE FUNCTION odmowa()");
    PlayIn<TFormTworzenieUzytkownikowDoLokali>(*okno, [&] { okno->UtworzUzytkownikowDoLokali(); },
                                               {[](TFormTworzenieUzytkownikowDoLokali& d) {
                                                   // OK fails on the refused row, the dialog stays
                                                   // open, and Cancel closes it.
                                                   d.ButtonOk->click();
                                                   EXPECT_TRUE(d.isVisible());
                                                   d.ButtonAnuluj->click();
                                               }});
    ExpectMessage("Błąd", "Zapis do bazy danych nie powiódł się.", platform::ui::Icon::Error);
    EXPECT_EQ(Rows("uzytkownicy") + Rows("uzytkownicy_lokale"), 4 + 4);
    EXPECT_EQ(Uzytkownicy->Rozmiar() + UzytkownicyLokale->Rozmiar(), 4 + 4);
}

TEST_F(UzytkownicyGrupyTest, TheIdentifierRunGoesOnAsTheCaptureIsClosed) {
    using Read = ScriptedCapture::Read;
    // The residents' grid, whose selected row moves when the run passes to the next resident.
    auto& grid = *okno->DrawGridUzytkownicy;
    // While the system is stopped, the run is refused before the capture opens, so no call is
    // recorded.
    okno->DodawanieIdentyfikatorow();
    ExpectMessage("Dodawanie identyfikatora", "Nie można dodać identyfikatora podczas gdy system nie jest uruchomiony.",
                  platform::ui::Icon::Warning);
    EXPECT_TRUE(capture.calls.empty());
    ASSERT_TRUE(MozgStart());

    // "Dodaj kolejny" cleared: one identifier.
    Select(Okno::ZakladkaUzytkownikow, 6);
    // Each Read is what one capture returns, with the kind and the serial first. Each closing pair
    // gives the state of "Dodaj kolejny" and whether the capture closed with "&OK" (true) or with
    // "&Kolejny użytkownik" (false), as the sections below use them.
    capture.reads = {Read{1, "ab"}};
    capture.closings = {{false, true}};
    okno->DodawanieIdentyfikatorow();
    EXPECT_EQ(capture.calls.size(), 1u);
    // The first capture of a run is handed kind 0; later captures get the kind of the previous
    // read.
    EXPECT_EQ(capture.calls[0].kind, 0) << "no kind chosen yet";
    EXPECT_EQ(Owner("ab"), "6/0");
    EXPECT_EQ(static_cast<const Object_Uzytkownik*>(Uzytkownicy->Znajdz(6))->LiczbaIdentyfikatorow, 1);

    // Ticked and "&OK": the same resident until cancelled; a code stored in
    // another letter case is refused and the capture opens again.
    capture.calls.clear();
    // Traces the run. "AB" is refused with a warning because "ab" is stored, and the capture opens
    // again. "c1" and "WZ1" go to Anna. The fourth read returns nothing and ends the run, which
    // makes four calls: the third gets kind 1 from "c1" and the fourth gets kind 3 from "WZ1".
    capture.reads = {Read{1, "AB"}, Read{1, "c1"}, Read{3, "WZ1"}, std::nullopt};
    capture.closings = {{true, true}, {true, true}, {true, true}};
    okno->DodawanieIdentyfikatorow();
    ExpectMessage("Dodawanie identyfikatora", "Wprowadzony identyfikator już istnieje.", platform::ui::Icon::Warning);
    ASSERT_EQ(capture.calls.size(), 4u);
    EXPECT_EQ(capture.calls[2].kind, 1) << "the kind chosen last";
    EXPECT_EQ(capture.calls[3].kind, 3);
    // Both are stored without a flat, since Anna has none.
    EXPECT_EQ(Owner("c1") + " " + Owner("WZ1"), "6/0 6/0");
    EXPECT_EQ(grid.row(), Row(Okno::ZakladkaUzytkownikow, 6));

    // "&Kolejny użytkownik": the next row, and the last row ends the run.
    capture.calls.clear();
    Select(Okno::ZakladkaUzytkownikow, 5);
    // There are three reads but only two closings. k1 goes to Jan, and closing with "&Kolejny
    // użytkownik" moves to the next row, Ewa, who gets k2. Her row is the last, so the run ends
    // there and k3 is never read.
    capture.reads = {Read{1, "k1"}, Read{1, "k2"}, Read{1, "k3"}};
    capture.closings = {{true, false}, {true, false}};
    okno->DodawanieIdentyfikatorow();
    EXPECT_EQ(capture.calls.size(), 2u);
    EXPECT_EQ(Owner("k1") + " " + Owner("k2"), "5/0 8/0");
    EXPECT_EQ(grid.row(), grid.rowCount() - 1);

    // A temporary code keeps the period it was read with.
    Select(Okno::ZakladkaUzytkownikow, 6);
    // The period starts one day after now and ends two days after now, in local time.
    const DataCzas from = TerazLokalnie() + 24h, to = TerazLokalnie() + 48h;
    capture.reads = {Read{4, "1e240", 0, from, to}};
    capture.closings = {{false, true}};
    okno->DodawanieIdentyfikatorow();
    // The stored bounds are compared with the formatting of the database layer, so "t|t" means
    // both were written unchanged. The model's entry, found by kind and serial, has its end set.
    EXPECT_EQ(scalar("SELECT concat_ws('|', IdUzytkownika, OgraniczenieOd = '" + platform::db::formatDateTime(from) +
                     "', OgraniczenieDo = '" + platform::db::formatDateTime(to) +
                     "') FROM identyfikatory WHERE NumerSeryjny = '1e240'"),
              "6|t|t");
    EXPECT_TRUE(Ustawiona(Identyfikatory->ZnajdzNumer(4, "1e240")->OgraniczenieDo));
    MozgStop();
}

TEST_F(UzytkownicyGrupyTest, TransponderRunsTakeTheOwnerAndRegisterEachTransponder) {
    ASSERT_TRUE(MozgStart());
    // A resident of no flat: a transponder without a flat, registered still.
    Select(Okno::ZakladkaUzytkownikow, 6);
    // Anna has no flat, so the transponder is stored with flat 0 and still gets its row in
    // rejestr_zmian.
    capture.transponders = {std::string("f1")};
    capture.closings = {{false, true}};
    okno->DodawanieTransponderowUzytkownikow();
    EXPECT_EQ(Owner("f1"), "6/0");
    EXPECT_EQ(scalar("SELECT concat_ws('|', IdRejestrZmianZmiana, nr_seryjny, lokal) FROM rejestr_zmian"), "1|241|  ");

    // A flat of two residents asks for one: Cancel ends the run, OK with
    // none chosen gives the transponder to the flat alone.
    Select(Okno::ZakladkaLokali, 12);
    capture.calls.clear();
    const auto choose = [&](std::function<void(TFormWyborUzytkownikow&)> step) {
        PlayIn<TFormWyborUzytkownikow>(*okno, [&] { okno->DodawanieTransponderowLokali(); }, {std::move(step)});
    };
    choose([](TFormWyborUzytkownikow& chooser) {
        EXPECT_EQ(chooser.Lista().Rozmiar(), 2);
        chooser.ButtonAnuluj->click();
    });
    EXPECT_TRUE(capture.calls.empty());
    capture.transponders = {std::string("f2")};
    capture.closings = {{false, true}};
    // OK with nobody chosen gives f2 to flat 12 with no resident.
    choose([](TFormWyborUzytkownikow& chooser) { chooser.ButtonOk->click(); });
    EXPECT_EQ(Owner("f2"), "0/12");

    // A flat of one resident: theirs; a flat of none is refused.
    Select(Okno::ZakladkaLokali, 20);
    // "F2" is refused as a duplicate of "f2", so this check ignores letter case, unlike Owner's
    // SQL. The second capture reads "f3", which goes to Ewa, flat 20's only resident, with the
    // flat kept.
    capture.transponders = {std::string("F2"), std::string("f3")};
    capture.closings = {{false, true}, {false, true}};
    okno->DodawanieTransponderowLokali();
    ExpectMessage("Dodawanie transpondera", "Wprowadzony identyfikator już istnieje.", platform::ui::Icon::Warning);
    EXPECT_EQ(Owner("f3"), "8/20");
    // Flat 20 now counts b2 and f3.
    EXPECT_EQ(static_cast<const Object_Lokal*>(Lokale->Znajdz(20))->LiczbaIdentyfikatorow, 2);
    Select(Okno::ZakladkaLokali, 15);
    // Flat 15 has no resident, so the run is refused before any capture.
    okno->DodawanieTransponderowLokali();
    ExpectMessage("Dodawanie breloków", "Najpierw dodaj użytkownika do tego lokalu.", platform::ui::Icon::Warning);
    // One register row each for f1, f2 and f3; the refusals added none.
    EXPECT_EQ(Rows("rejestr_zmian"), 3);
    MozgStop();
}

TEST_F(UzytkownicyGrupyTest, ATransponderWhoseRegisterRowIsRefusedIsNotEnrolled) {
    // The check refuses the register row written for f1 but lets the one for f2 pass. The
    // transponder and its register row go in together or not at all.
    exec("ALTER TABLE rejestr_zmian ADD CONSTRAINT bez_rejestru CHECK (nr_seryjny <> 241)");
    ASSERT_TRUE(MozgStart());
    Select(Okno::ZakladkaLokali, 20);
    capture.transponders = {std::string("f1")};
    capture.closings = {{false, true}};
    okno->DodawanieTransponderowLokali();
    // The last message reports the failed write, with the database's text after the newline. f1 is
    // then absent from the table, from the register and from the model.
    ASSERT_FALSE(dialogs.messages.empty());
    EXPECT_TRUE(dialogs.messages.back().text.startsWith("Zapis do bazy danych nie powiódł się:\n"))
        << dialogs.messages.back().text.toStdString();
    EXPECT_EQ(Rows("identyfikatory WHERE NumerSeryjny = 'f1'"), 0);
    EXPECT_EQ(Rows("rejestr_zmian"), 0);
    EXPECT_EQ(Identyfikatory->ZnajdzNumer(2, "f1"), nullptr);

    // The next one goes in with its row.
    capture.transponders = {std::string("f2")};
    capture.closings = {{false, true}};
    // After the failed write, the next transponder goes in with its register row.
    okno->DodawanieTransponderowLokali();
    EXPECT_EQ(Owner("f2"), "8/20");
    EXPECT_EQ(Rows("rejestr_zmian"), 1);
    MozgStop();
}

TEST_F(UzytkownicyGrupyTest, ASearchOpensTheOwnersDialogOnTheIdentifier) {
    // Returns false and shows a warning while the system is stopped.
    EXPECT_FALSE(okno->SzukajIdentyfikatora());
    ExpectMessage("Szukanie identyfikatora", "Trzeba uruchomić system, aby wyszukać identyfikator.",
                  platform::ui::Icon::Warning);
    ASSERT_TRUE(MozgStart());

    // "A1" is read while "a1" is stored, yet Jan's dialog opens on it, so this search ignores
    // letter case. Play returns the search's result after the scripted step cancels the dialog.
    capture.reads = {ScriptedCapture::Read{1, "A1"}};
    EXPECT_TRUE(Play(*FormUzytkownicyEdycja,
                     {[&] {
                         EXPECT_EQ(FormUzytkownicyEdycja->EdytowanyUzytkownik, 5);
                         const IdentyfikatoryUzytkownika& list = *FormUzytkownicyEdycja->GroupBoxCzujniki;
                         // The identifiers' grid is on a1 (100); its fixed row shifts the index by
                         // one.
                         const int row = list.DrawGridIdentyfikatory->row();
                         ASSERT_GE(row, 1);
                         EXPECT_EQ(list.ListaIdentyfikatorow.Element(row - 1)->Id(), 100);
                         FormUzytkownicyEdycja->ButtonCancel->click();
                     }},
                     [&] { return okno->SzukajIdentyfikatora(); }));
    // The residents' grid moves to Jan as well.
    EXPECT_EQ(okno->DrawGridUzytkownicy->row(), Row(Okno::ZakladkaUzytkownikow, 5));

    // Through the flats' search, "C3" finds flat 12's c3 (102) and opens the flat's dialog
    // instead.
    capture.transponders = {std::string("C3")};
    EXPECT_TRUE(Play(*FormLokaleEdycja,
                     {[&] {
                         EXPECT_EQ(FormLokaleEdycja->EdytowanyLokal, 12);
                         const int row = FormLokaleEdycja->DrawGridIdentyfikatory->row();
                         ASSERT_GE(row, 1);
                         EXPECT_EQ(FormLokaleEdycja->IdentyfikatoryLokalu.Element(row - 1)->Id(), 102);
                         FormLokaleEdycja->ButtonCancel->click();
                     }},
                     [&] { return okno->SzukajTransponderaLokalu(); }));
    EXPECT_EQ(okno->DrawGridLokale->row(), Row(Okno::ZakladkaLokali, 12));

    // A transponder without a resident has no owner on the residents' tab.
    capture.transponders = {std::string("c3")};
    // c3 has a flat but no resident, so the residents' search opens no dialog, returns false and
    // shows no message.
    EXPECT_FALSE(Play(*FormUzytkownicyEdycja, {}, [&] { return okno->SzukajTranspondera(); }));
    EXPECT_TRUE(dialogs.messages.empty());
    MozgStop();
}

TEST_F(UzytkownicyGrupyTest, AFlatsTransponderGoesToTheFlatsOnlyResident) {
    // Taken before the rewrite, so the last check shows that the rewrite published a new snapshot.
    const auto snapshot = MigawkaEnkoderowTeraz();
    // The first answer is No, so the first call asks the question and changes nothing.
    dialogs.messageAnswers = {platform::ui::No};
    okno->PrzepiszBreloki();
    EXPECT_EQ(Owner("b2"), "0/20");
    ExpectMessage("Zmiana przypisania breloków",
                  "Czy na pewno chcesz przepisać breloki z lokalu do użytkownika tego lokalu?\r\nPrzepisanie będzie "
                  "wykonane dla wszystkich lokali, które mają powiązanego tylko jednego użytkownika.",
                  platform::ui::Icon::Question);

    // The second call goes through. b2 moves to Ewa, flat 20's single resident, while c3 stays
    // with flat 12, which has two residents, and d4 with flat 7, which has none.
    okno->PrzepiszBreloki();
    EXPECT_EQ(Owner("b2") + " " + Owner("c3") + " " + Owner("d4"), "8/20 0/12 0/7") << "one resident, two, none";
    const auto* b2 = static_cast<const Object_Identyfikator*>(Identyfikatory->Znajdz(101));
    EXPECT_EQ(b2->Uzytkownik, Uzytkownicy->Znajdz(8));
    EXPECT_EQ(b2->IdLokalu, 20) << "the flat stays";
    // Ewa now counts one identifier, b2.
    EXPECT_EQ(static_cast<const Object_Uzytkownik*>(Uzytkownicy->Znajdz(8))->LiczbaIdentyfikatorow, 1);
    EXPECT_NE(MigawkaEnkoderowTeraz(), snapshot);
}

// The run is one statement: a refusal keeps every identifier as it was.
TEST_F(UzytkownicyGrupyTest, ARefusedRunOfTheFlatsTranspondersMovesNone) {
    // NOT VALID keeps the check off the rows already present, so it fails only the update giving
    // b2 to Ewa, and the whole rewrite is undone with it.
    exec("ALTER TABLE identyfikatory ADD CONSTRAINT bez_przepisania CHECK (IdUzytkownika <> 8) NOT VALID");
    okno->PrzepiszBreloki();
    ASSERT_EQ(dialogs.messages.size(), 2u) << "the question, then the failure";
    EXPECT_TRUE(dialogs.messages[1].text.startsWith("Zapis do bazy danych nie powiódł się"));
    EXPECT_EQ(Owner("b2"), "0/20");
    // The model also keeps b2 without a resident.
    EXPECT_EQ(static_cast<const Object_Identyfikator*>(Identyfikatory->Znajdz(101))->IdUzytkownika, 0);
}
