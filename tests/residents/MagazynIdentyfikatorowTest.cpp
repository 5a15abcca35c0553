// The identifier store: reads, removal, the clipboard and the save.
#include <QComboBox>
#include <QPushButton>

#include <chrono>
#include <set>

#include "core/Mozg.h"
#include "core/Object_Identyfikator.h"
#include "core/Objects_globals.h"
#include "core/Schowek.h"
#include "core/Tekst.h"
#include "database/OdczytajBaze.h"
#include "platform/ui/DrawGrid.h"
#include "residents/IdentyfikatoryUzytkownika.h"
#include "residents/UnitMagazynIdentyfikatorow.h"
#include "residents/UnitUzytkownicyEdycja.h"
#include "tests/designer/GridCell.h"
#include "tests/residents/ResidentsFixture.h"
#include "tests/residents/ScriptedCapture.h"

namespace {

using namespace std::chrono_literals;

// The store holds a remote control a1 (200), a transponder b2 (201), a
// temporary code 1f4 (202) and a remote control c3 (203); Jan Nowak (5)
// owns a remote control d4 (210) and a transponder e5 (211) on his flat
// A1 (10).
class MagazynTest : public ResidentsTest {
protected:
    void SetUp() override {
        ResidentsTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        exec("INSERT INTO grupy_uzytkownikow (IdGrupyUzytkownikow, Nazwa) VALUES (1, 'Mieszkańcy')");
        exec("INSERT INTO adresy (IdAdresu, Ulica, Numer) VALUES (1, 'Długa', '7')");
        exec("INSERT INTO lokale (IdLokalu, IdAdresu, Lokal) VALUES (10, 1, 'A1')");
        exec("INSERT INTO uzytkownicy (IdUzytkownika, IdGrupyUzytkownikow, Imie, Nazwisko, Rodzaj, Wynajmujacy) "
             "VALUES (5, 1, 'Jan', 'Nowak', 1, false)");
        exec("INSERT INTO uzytkownicy_lokale (IdUzytkownika, IdLokalu) VALUES (5, 10)");
        exec("INSERT INTO identyfikatory (IdIdentyfikatora, Rodzaj, NumerSeryjny, Licznik, IdUzytkownika, IdLokalu, "
             "LicznikUzycia) VALUES (200, 1, 'a1', 0, 0, 0, 4), (201, 2, 'b2', 0, 0, 0, 0), "
             "(202, 4, '1f4', 0, 0, 0, 0), (203, 1, 'c3', 0, 0, 0, 0), (210, 1, 'd4', 0, 5, 0, 0), "
             "(211, 2, 'e5', 0, 5, 10, 0)");
        // The sequence is moved to 1000 so that stored new identifiers are told apart by
        // "IdIdentyfikatora > 1000".
        exec("SELECT setval(pg_get_serial_sequence('identyfikatory', 'ididentyfikatora'), 1000)");
        Reload();
        // The clipboard exists before the store and is deleted after it. TearDown keeps that
        // order.
        UtworzSchowek();
        // The store is built only after the model is read, the way it would be opened over a
        // loaded model.
        store_.emplace(nullptr);
    }
    void TearDown() override {
        // The window goes before the clipboard it may still use.
        store_.reset();
        UsunSchowek();
        ResidentsTest::TearDown();
    }

    // As a start reads the model; what Kosz holds is freed, as a start
    // frees it.
    static void Reload() {
        if (Kosz)
            Kosz->Oproznij();
        OdczytajBaze();
        ObiektyInicjalizuj();
        // Reopened after each read, so the user table matches the new model.
        DM->TableUzytkownicy.open();
    }
    void Show(std::vector<std::function<void()>> steps) {
        // Pokaz returns nothing, so a 0 stands in for Play's result.
        Play(store(), std::move(steps), [&] {
            store().Pokaz();
            return 0;
        });
    }
    void ChooseKind(const QString& name) {
        // A kind missing from the combo stops the test rather than silently keeping the current
        // kind.
        const int index = store().ComboRodzajIdent->findText(name);
        ASSERT_GE(index, 0) << name.toStdString();
        store().ComboRodzajIdent->setCurrentIndex(index);
    }
    std::vector<std::string> Listed() const {
        std::vector<std::string> serials;
        for (int i = 0; i < store().IdentyfikatoryMagazynu.Rozmiar(); ++i)
            serials.push_back(Entry(i).NumerSeryjny().str());
        return serials;
    }
    const Object_Identyfikator& Entry(int position) const {
        return static_cast<const Object_Identyfikator&>(*store().IdentyfikatoryMagazynu.Element(position));
    }
    // Each row's id, kind, serial and owners, in id order.
    std::string Rows() {
        // NULL fields print as nothing in concat_ws, and the seeded rows have none.
        return scalar("SELECT string_agg(concat_ws('|', IdIdentyfikatora, Rodzaj, NumerSeryjny, IdUzytkownika, "
                      "IdLokalu), ',' ORDER BY IdIdentyfikatora) FROM identyfikatory");
    }
    static std::string ModelOwner(int id) {
        const auto* e = static_cast<const Object_Identyfikator*>(Identyfikatory->Znajdz(id));
        // Empty when the model has no such id, otherwise "user/flat".
        return e ? std::to_string(e->IdUzytkownika) + "/" + std::to_string(e->IdLokalu) : "";
    }

    // Made over the model, as the main window makes it for each use.
    TFormMagazynIdentyfikatorow& store() { return *store_; }
    const TFormMagazynIdentyfikatorow& store() const { return *store_; }
    // Optional, so SetUp can build the store after Reload and TearDown can destroy it before the
    // clipboard goes.
    std::optional<TFormMagazynIdentyfikatorow> store_;
    ScriptedCapture capture;
};

} // namespace

TEST_F(MagazynTest, TwoRunsOfDodajReadFourIdentifiersAndOkStoresThemWithTheirPeriod) {
    MozgStart();
    const DataCzas from = TerazLokalnie() - 24h;
    const DataCzas to = TerazLokalnie() + 48h;
    // Each nullopt ends one run of Dodaj. The first run reads f1 (counter 3) and f2 (kind 4, with
    // a period), the second reads f3 and f4.
    capture.reads = {ScriptedCapture::Read{1, "f1", 3}, ScriptedCapture::Read{4, "f2", 0, from, to}, std::nullopt,
                     ScriptedCapture::Read{1, "f3"}, ScriptedCapture::Read{1, "f4"}, std::nullopt};
    // Taken before the store opens, so a clash with the store's temporary ids would show.
    const int elsewhere = NoweIdTymczasowe();
    Show({[&] {
        EXPECT_EQ(store().windowTitle(), "Magazyn identyfikatorów");
        EXPECT_EQ(Listed(), (std::vector<std::string>{"1f4", "a1", "b2", "c3"})) << "the store's only";
        // Code 1f4 is shown as its decimal value, 500.
        EXPECT_TRUE(ShowsText(*store().DrawGridIdentyfikatory, 1, 1, "500", platform::ui::DoPrawej))
            << "a temporary code in decimal";
        ChooseKind("Pilot");
        store().ButtonDodaj->click();
        store().ButtonDodaj->click();
        EXPECT_EQ(Listed(), (std::vector<std::string>{"1f4", "a1", "b2", "c3", "f1", "f2", "f3", "f4"}));
        std::set<int> ids;
        // Rows 4 to 7 are the four read entries, appended after the four stocked ones.
        for (int i = 4; i < 8; ++i)
            ids.insert(Entry(i).Id());
        EXPECT_EQ(ids.size(), 4u);
        EXPECT_LT(*ids.rbegin(), 0) << "temporary";
        EXPECT_FALSE(ids.count(elsewhere)) << "from the allocator every window shares";
        store().ButtonOk->click();
    }});
    ASSERT_EQ(capture.calls.size(), 6u);
    EXPECT_EQ(capture.calls[0].kind, 1);
    // Call 2 opens the second run. It starts at kind 4, the kind of f2.
    EXPECT_EQ(capture.calls[2].kind, 4) << "the next pass starts at the kind the last one ended on";
    for (const auto& call : capture.calls) {
        EXPECT_TRUE(call.skipDeviceCheck);
        EXPECT_EQ(call.owner, &store());
    }
    EXPECT_EQ(scalar("SELECT string_agg(concat_ws('|', NumerSeryjny, Rodzaj, Licznik, IdUzytkownika, IdLokalu), ',' "
                     "ORDER BY NumerSeryjny) FROM identyfikatory WHERE IdIdentyfikatora > 1000"),
              "f1|1|3|0|0,f2|4|0|0|0,f3|1|0|0|0,f4|1|0|0|0");
    // Six seeded identifiers plus four.
    EXPECT_EQ(Identyfikatory->Rozmiar(), 10);
    EXPECT_GT(Identyfikatory->ZnajdzNumer(1, "f1")->Id(), 1000);

    MozgStop();
    // The period is checked after a fresh read, so it comes from the table and not from the
    // objects created by the save.
    Reload();
    const Object_Identyfikator* f2 = Identyfikatory->ZnajdzNumer(4, "f2");
    ASSERT_NE(f2, nullptr);
    EXPECT_EQ(platform::db::formatDateTime(f2->OgraniczenieOd), platform::db::formatDateTime(from));
    EXPECT_EQ(platform::db::formatDateTime(f2->OgraniczenieDo), platform::db::formatDateTime(to));
    EXPECT_FALSE(Ustawiona(Identyfikatory->ZnajdzNumer(1, "f1")->OgraniczenieDo)) << "permanent";
}

TEST_F(MagazynTest, ATransponderReadTwiceIsAddedOnceAndReadingNeedsTheRunningSystem) {
    Show({[&] {
        store().ButtonDodaj->click();
        store().ButtonCancel->click();
    }});
    // Dodaj is refused without the running system, and no capture is started.
    ExpectMessages({{"Dodawanie identyfikatora", "Aby dodać identyfikator, należy uruchomić system."}},
                   platform::ui::Icon::Warning);
    EXPECT_TRUE(capture.calls.empty());

    MozgStart();
    // AB12 repeats ab12 in another case, b2 is already in the list, and nullopt ends the run. That
    // is four calls with one new code.
    capture.transponders = {std::string("ab12"), std::string("AB12"), std::string("b2"), std::nullopt};
    Show({[&] {
        ChooseKind("Transponder");
        store().ButtonDodaj->click();
        EXPECT_EQ(Listed(), (std::vector<std::string>{"1f4", "a1", "ab12", "b2", "c3"}))
            << "a code the list holds is skipped in any letter case";
        store().ButtonOk->click();
    }});
    EXPECT_EQ(capture.calls.size(), 4u);
    EXPECT_EQ(capture.calls[0].kind, -1) << "the keypads' capture";
    EXPECT_EQ(scalar("SELECT string_agg(concat_ws('|', NumerSeryjny, Rodzaj), ',') FROM identyfikatory WHERE "
                     "IdIdentyfikatora > 1000"),
              "ab12|2");
}

// The identifiers have no unique key: a resident's code read into the
// store would make a second identifier that could answer the gate instead.
TEST_F(MagazynTest, ACodeTheModelHoldsIsRefusedWithTheEnrolmentsMessage) {
    MozgStart();
    // E5 matches Jan's e5 in the model, ignoring case, although the store's list does not hold it.
    capture.transponders = {std::string("E5"), std::nullopt};
    Show({[&] {
        ChooseKind("Transponder");
        store().ButtonDodaj->click();
        store().ButtonOk->click();
    }});
    ExpectMessages({{"Dodawanie identyfikatora", "Wprowadzony identyfikator już istnieje."}},
                   platform::ui::Icon::Warning);
    // The seed rows only: the refused code added nothing.
    EXPECT_EQ(Rows(), "200|1|a1|0|0,201|2|b2|0|0,202|4|1f4|0|0,203|1|c3|0|0,210|1|d4|5|0,211|2|e5|5|10");
}

TEST_F(MagazynTest, CancelWritesNothing) {
    MozgStart();
    capture.reads = {ScriptedCapture::Read{1, "f1"}, std::nullopt};
    const std::string before = Rows();
    const int trashed = Kosz->Ilosc();
    Show({[&] {
        store().ButtonDodaj->click();
        // Rows 1 and 2 are 1f4 and a1 in the sorted list.
        store().DrawGridIdentyfikatory->selectRows(1, 2);
        dialogs.messageAnswers = {platform::ui::Yes};
        store().ButtonUsun->click();
        EXPECT_EQ(Listed(), (std::vector<std::string>{"b2", "c3", "f1"}));
        store().ButtonCancel->click();
    }});
    EXPECT_EQ(Rows(), before);
    // Six seeded, and Kosz unchanged: neither the read f1 nor the removal reached the model.
    EXPECT_EQ(Identyfikatory->Rozmiar(), 6);
    EXPECT_EQ(Kosz->Ilosc(), trashed);
}

TEST_F(MagazynTest, ARemovedIdentifierIsDeletedAtOkAndParkedInKosz) {
    const int trashed = Kosz->Ilosc();
    Show({[&] {
        // Row 4 is c3, id 203.
        store().DrawGridIdentyfikatory->selectRows(4, 4);
        dialogs.messageAnswers = {platform::ui::No, platform::ui::Yes};
        store().ButtonUsun->click();
        // The first answer is No, so the list keeps all four.
        EXPECT_EQ(Listed().size(), 4u) << "answered No";
        store().ButtonUsun->click();
        store().ButtonOk->click();
    }});
    const std::pair<QString, QString> question{"Usuwanie identyfikatorów",
                                               "Czy na pewno usunąć wybrane identyfikatory?"};
    ExpectMessages({question, question}, platform::ui::Icon::Question);
    EXPECT_EQ(Rows(), "200|1|a1|0|0,201|2|b2|0|0,202|4|1f4|0|0,210|1|d4|5|0,211|2|e5|5|10");
    EXPECT_EQ(Identyfikatory->Znajdz(203), nullptr);
    // One deleted identifier goes to Kosz.
    EXPECT_EQ(Kosz->Ilosc(), trashed + 1);
}

// A resident's dialog cuts two of his identifiers and one it read in; the
// store reads one of its own and takes all three.
TEST_F(MagazynTest, PastedIdentifiersOfAResidentBecomeStockWithTheFlatsRegisterRow) {
    MozgStart();
    TFormUzytkownicyEdycja resident;
    IdentyfikatoryUzytkownika& box = *resident.GroupBoxCzujniki;
    capture.reads = {ScriptedCapture::Read{1, "n1"}, ScriptedCapture::Read{1, "n2"}, std::nullopt};
    // The resident dialog is cancelled, so Edytuj returns false. The cut entries still stay on the
    // clipboard.
    EXPECT_FALSE(Play(resident,
                      {[&] {
                          box.ButtonDodaj->click();
                          box.DrawGridIdentyfikatory->selectRows(1, 3);
                          box.ButtonWytnij->click();
                          resident.ButtonCancel->click();
                      }},
                      [&] { return resident.Edytuj(5); }));
    ASSERT_EQ(Schowek->Rozmiar(), 3);
    Show({[&] {
        ChooseKind("Pilot");
        store().ButtonDodaj->click();
        store().ButtonWklej->click();
        // Pasted entries follow the entries already in the list, and all temporary ids stay
        // distinct.
        EXPECT_EQ(Listed(), (std::vector<std::string>{"1f4", "a1", "b2", "c3", "n2", "n1", "e5", "d4"}))
            << "no temporary id clashes with the dialog's";
        EXPECT_EQ(store().DrawGridIdentyfikatory->row(), 8) << "the last row selected";
        store().ButtonOk->click();
    }});
    // A paste that is saved empties the clipboard.
    EXPECT_EQ(Schowek->Rozmiar(), 0);
    EXPECT_EQ(scalar("SELECT string_agg(concat_ws('|', IdIdentyfikatora, IdUzytkownika, IdLokalu), ',' ORDER BY "
                     "IdIdentyfikatora) FROM identyfikatory WHERE IdIdentyfikatora IN (210, 211)"),
              "210|0|0,211|0|0")
        << "the same rows, no one's now";
    EXPECT_EQ(scalar("SELECT string_agg(NumerSeryjny, ',' ORDER BY NumerSeryjny) FROM identyfikatory WHERE "
                     "IdIdentyfikatora > 1000 AND IdUzytkownika = 0 AND IdLokalu = 0"),
              "n1,n2");
    EXPECT_EQ(ModelOwner(210), "0/0");
    EXPECT_EQ(ModelOwner(211), "0/0");
    EXPECT_EQ(scalar("SELECT string_agg(concat_ws('|', IdRejestrZmianZmiana, nr_seryjny, lokal), ',') FROM "
                     "rejestr_zmian"),
              "2|229|Długa 7 A1")
        << "the flat's transponder only";
}

TEST_F(MagazynTest, ThreeRowsCutAndPastedReturnAtTheEndWithTheLastRowSelected) {
    Show({[&] {
        store().DrawGridIdentyfikatory->selectRows(1, 3);
        store().ButtonWytnij->click();
        EXPECT_EQ(Listed(), std::vector<std::string>{"c3"});
        ASSERT_EQ(Schowek->Rozmiar(), 3);
        // The clipboard holds copies, not the model's objects.
        EXPECT_NE(Schowek->Znajdz(200), Identyfikatory->Znajdz(200)) << "a copy";
        store().ButtonWklej->click();
        // The paste appends the cut rows in reverse order, and the last one is selected.
        EXPECT_EQ(Listed(), (std::vector<std::string>{"c3", "b2", "a1", "1f4"}));
        EXPECT_EQ(store().DrawGridIdentyfikatory->row(), 4);
        EXPECT_EQ(store().DrawGridIdentyfikatory->selectedRows(), std::make_pair(4, 4));
        store().ButtonOk->click();
    }});
    // Cutting and pasting back inside one use changes no row.
    EXPECT_EQ(Rows(), "200|1|a1|0|0,201|2|b2|0|0,202|4|1f4|0|0,203|1|c3|0|0,210|1|d4|5|0,211|2|e5|5|10");
    EXPECT_EQ(Identyfikatory->Rozmiar(), 6);
}

// The list holds copies: a reload while the window is open frees every
// element it was copied from, and the window goes on over its own.
TEST_F(MagazynTest, AReloadWhileOpenLeavesTheListWhole) {
    Show({[&] {
        // The reload frees the objects the list was copied from. Each cell of the header and four
        // rows is then read, so any link into freed memory would be touched.
        Reload();
        for (int row = 0; row <= 4; ++row)
            for (int column = 0; column < store().DrawGridIdentyfikatory->columnCount(); ++column)
                CellText(*store().DrawGridIdentyfikatory, column, row);
        store().DrawGridIdentyfikatory->selectRows(1, 1);
        // Row 1 is 1f4, id 202, so its deletion shows that the save still works after the reload.
        store().ButtonWytnij->click();
        store().ButtonOk->click();
    }});
    EXPECT_EQ(scalar("SELECT string_agg(NumerSeryjny, ',' ORDER BY NumerSeryjny) FROM identyfikatory"),
              "a1,b2,c3,d4,e5");
    EXPECT_EQ(Identyfikatory->Znajdz(202), nullptr);
}

TEST_F(MagazynTest, ARefusedSaveStoresNothingAndSaysSo) {
    MozgStart();
    // The trigger refuses every insert into identyfikatory.
    exec("CREATE FUNCTION odmowa() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION 'odmowa'; END $$;"
         "CREATE TRIGGER odmowa BEFORE INSERT ON identyfikatory FOR EACH ROW EXECUTE FUNCTION odmowa()");
    capture.reads = {ScriptedCapture::Read{1, "f1"}, std::nullopt};
    const std::string before = Rows();
    Show({[&] {
        // c3 is deleted and f1 is added in the same save, so the refused insert decides both.
        store().DrawGridIdentyfikatory->selectRows(4, 4);
        dialogs.messageAnswers = {platform::ui::Yes};
        store().ButtonUsun->click();
        store().ButtonDodaj->click();
        store().ButtonOk->click();
    }});
    EXPECT_EQ(Rows(), before) << "the deletion went back with the refused insert";
    EXPECT_NE(Identyfikatory->Znajdz(203), nullptr);
    EXPECT_EQ(Identyfikatory->ZnajdzNumer(1, "f1"), nullptr);
    // Message 0 is the delete question, and message 1 is the failure.
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_TRUE(dialogs.messages[1].text.startsWith("Zapis do bazy danych nie powiódł się:"))
        << dialogs.messages[1].text.toStdString();
    EXPECT_EQ(dialogs.messages[1].icon, platform::ui::Icon::Error);
}

// The identifiers have no unique key, and a paste stores what it brings
// that the model does not hold by id as a new row: an entry left on the
// clipboard whose code was read in since, into the list or into the model,
// would become a second identifier of that code.
TEST_F(MagazynTest, APastedCodeReadInSinceIsDroppedWithTheEnrolmentsMessage) {
    MozgStart();
    struct Case {
        const char* name;
        const char* code;
        // The same code comes back in another case, to show that matching ignores case.
        const char* readAgain; // as the reader gives it this time
        enum { IntoTheList, ByTheStore, ByTheResident } since;
    };
    const Case cases[] = {
        {"read into the list before the paste", "n1", "N1", Case::IntoTheList},
        {"stored from an earlier use of the store", "n2", "n2", Case::ByTheStore},
        // Held by the model, not by the store's list.
        {"stored for the resident again", "n3", "N3", Case::ByTheResident},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.messages.clear();
        TFormUzytkownicyEdycja resident;
        IdentyfikatoryUzytkownika& box = *resident.GroupBoxCzujniki;
        capture.reads = {ScriptedCapture::Read{1, c.code}, std::nullopt};
        Play(resident,
             {[&] {
                 box.ButtonDodaj->click();
                 // Found by kind and code in the resident box's own list. Its grid row is the
                 // index plus one for the header.
                 const Object* read = box.ListaIdentyfikatorow.ZnajdzNumer(1, c.code);
                 ASSERT_NE(read, nullptr);
                 const int row = box.ListaIdentyfikatorow.IndeksId(read->Id()) + 1;
                 box.DrawGridIdentyfikatory->selectRows(row, row);
                 box.ButtonWytnij->click();
                 resident.ButtonCancel->click();
             }},
             [&] { return resident.Edytuj(5); });
        ASSERT_EQ(Schowek->Rozmiar(), 1);
        capture.reads = {ScriptedCapture::Read{1, c.readAgain}, std::nullopt};
        // A second resident dialog reads the code again and saves it, so it is in the model again.
        if (c.since == Case::ByTheResident) {
            TFormUzytkownicyEdycja again;
            Play(again,
                 {[&] {
                     again.GroupBoxCzujniki->ButtonDodaj->click();
                     again.ButtonOk->click();
                 }},
                 [&] { return again.Edytuj(5); });
        }
        // An earlier use of the store reads the code and stores it before the paste.
        if (c.since == Case::ByTheStore)
            Show({[&] {
                ChooseKind("Pilot");
                store().ButtonDodaj->click();
                store().ButtonOk->click();
            }});
        Show({[&] {
            if (c.since == Case::IntoTheList) {
                ChooseKind("Pilot");
                store().ButtonDodaj->click();
            }
            const std::size_t before = Listed().size();
            // The pasted entry must be dropped, because its code is already held.
            store().ButtonWklej->click();
            EXPECT_EQ(Listed().size(), before) << "the pasted entry dropped";
            store().ButtonOk->click();
        }});
        EXPECT_EQ(Schowek->Rozmiar(), 0);
        // The comparison is in lowercase, so a stored "N1" and a stored "n1" both count. Exactly
        // one row of the code exists.
        EXPECT_EQ(scalar(std::string("SELECT count(*) FROM identyfikatory WHERE lower(NumerSeryjny) = '") + c.code +
                         "'"),
                  "1");
        int inModel = 0;
        for (int i = 0; i < Identyfikatory->Rozmiar(); ++i)
            inModel += MaleLitery(static_cast<const Object_Identyfikator&>(*Identyfikatory->Element(i))
                                      .NumerSeryjny()
                                      .str()) == c.code;
        // The model likewise holds exactly one identifier of the code, compared in lowercase.
        EXPECT_EQ(inModel, 1);
        ExpectMessages({{"Wklejanie identyfikatorów", "Wprowadzony identyfikator już istnieje."}},
                       platform::ui::Icon::Warning);
    }
}
