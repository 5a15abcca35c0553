// The list of colliding transponders and the owners' dialogs it opens.
#include <QPushButton>

#include <string>
#include <vector>

#include "core/Mozg.h"
#include "core/Object_Identyfikator.h"
#include "core/Objects_globals.h"
#include "core/PowieloneTranspondery.h"
#include "database/OdczytajBaze.h"
#include "residents/IdentyfikatoryUzytkownika.h"
#include "residents/UnitLokaleEdycja.h"
#include "residents/UnitPowieloneTranspondery.h"
#include "residents/UnitUzytkownicyEdycja.h"
#include "residents/UnitWyborUzytkownikow.h"
#include "tests/designer/GridCell.h"
#include "tests/residents/ResidentsFixture.h"

namespace {

using platform::ui::DoLewej;
using platform::ui::DoPrawej;

// Five transponders whose codes end in 1234: "1234" and "a1234" of Jan
// Nowak, "A1234" of Anna Lis, "0f1234" on flat A1 without a resident and
// "b1234" of no one; a remote control "1234" that never collides.
class PowieloneTest : public ResidentsTest {
protected:
    void SetUp() override {
        ResidentsTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        exec("INSERT INTO adresy (IdAdresu, Ulica, Numer) VALUES (1, 'Długa', '7')");
        exec("INSERT INTO lokale (IdLokalu, IdAdresu, Lokal, IdCentralaZarvoGsm, Pin) VALUES (10, 1, 'A1', 0, 1)");
        exec("INSERT INTO grupy_uzytkownikow (IdGrupyUzytkownikow, Nazwa) VALUES (1, 'Mieszkańcy')");
        exec("INSERT INTO uzytkownicy (IdUzytkownika, IdGrupyUzytkownikow, Imie, Nazwisko, Email, Rodzaj, "
             "Wynajmujacy) VALUES (5, 1, 'Jan', 'Nowak', '', 1, false), (6, 1, 'Anna', 'Lis', '', 1, false)");
        exec("INSERT INTO identyfikatory (IdIdentyfikatora, Rodzaj, NumerSeryjny, Licznik, IdUzytkownika, IdLokalu, "
             "LicznikUzycia, DataCzasUtworzenia) VALUES (200, 2, '1234', 0, 5, 0, 3, '2026-12-01 10:20:30.456'), "
             "(201, 2, 'a1234', 0, 5, 0, 0, NULL), (202, 2, 'A1234', 0, 6, 0, 0, NULL), "
             "(203, 2, '0f1234', 0, 0, 10, 0, NULL), (204, 2, 'b1234', 0, 0, 0, 0, NULL), "
             "(205, 1, '1234', 0, 5, 0, 0, NULL)");
        exec("SELECT setval(pg_get_serial_sequence('identyfikatory', 'ididentyfikatora'), 1000)");
        OdczytajBaze();
        ObiektyInicjalizuj();
        ObiektySortuj();
        for (db::Table* table : {&DM->TableUzytkownicy, &DM->TableLokale})
            table->open();
        FormUzytkownicyEdycja = &users;
        FormLokaleEdycja = &flats;
    }
    void TearDown() override {
        FormUzytkownicyEdycja = nullptr;
        FormLokaleEdycja = nullptr;
        ResidentsTest::TearDown();
    }
    int Row(int id) const {
        const auto& wpisy = window.Wpisy();
        for (std::size_t i = 0; i < wpisy.size(); ++i)
            if (wpisy[i].id == id)
                return static_cast<int>(i) + 1;
        return 0;
    }
    std::vector<int> Listed() const {
        std::vector<int> ids;
        for (const auto& w : window.Wpisy())
            ids.push_back(w.id);
        return ids;
    }
    // The list shown, with `inside` in place of the operator.
    void Show(const std::function<void()>& inside) {
        window.Pokaz(PowieloneTranspondery(*Identyfikatory), [&](QDialog&) {
            inside();
            return int(QDialog::Accepted);
        });
    }
    // A double-click on the row, the owner's dialog played.
    template <class Dialog>
    void Open(Dialog& dialog, int row, std::vector<std::function<void()>> steps) {
        Play(dialog, std::move(steps), [&] { return window.DrawGridTransponderyDblClick(row), 0; });
    }

    TFormUzytkownicyEdycja users;
    TFormLokaleEdycja flats;
    TFormPowieloneTranspondery window;
};

} // namespace

TEST_F(PowieloneTest, TheColumnsShowTheLastTwoBytes) {
    Show([&] {
        EXPECT_EQ(window.windowTitle(), "Powielone transpondery");
        auto& grid = *window.DrawGridTranspondery;
        EXPECT_EQ(grid.rowCount(), 6);
        EXPECT_EQ(Listed().size(), 5u) << "the remote control is not listed";
        const int first = Row(200);
        ExpectCells(grid, {{0, 0, "L.p.", 0}, {1, 0, "Nr seryjny", 0}, {2, 0, "2 bajty", 0}, {3, 0, "Użycia", 0},
                           {4, 0, "Data dodania", 0}, {5, 0, "Rodzaj", 0},
                           {0, first, QString::number(first), DoPrawej}, {1, first, "1234", DoLewej},
                           {2, first, "", DoLewej}, {3, first, "3", DoPrawej},
                           {4, first, "2026-12-01 10:20:30.456", DoLewej}, {5, first, "Transponder", DoLewej},
                           {1, Row(201), "a1234", DoLewej}, {2, Row(201), "1234", DoLewej}, {2, Row(202), "1234", DoLewej},
                           {2, Row(203), "1234", DoLewej}});
    });
}

// Cancel or an unchanged save keep the row; a save after which no
// transponder has the serial takes it out. A header double-click and a row
// of no one open nothing.
TEST_F(PowieloneTest, ARowLeavesOnceItsSerialIsGone) {
    Show([&] {
        bool opened = false;
        QTimer watch;
        watch.callOnTimeout([&] {
            for (QDialog* d : std::initializer_list<QDialog*>{&users, &flats})
                if (d->isVisible())
                    opened = true, d->reject();
        });
        watch.start(0);
        window.DrawGridTransponderyDblClick(0);
        window.DrawGridTransponderyDblClick(Row(204));
        watch.stop();
        EXPECT_FALSE(opened);

        int selected = 0;
        Open(users, Row(200), {[&] {
                 selected = users.GroupBoxCzujniki->DrawGridIdentyfikatory->row();
                 users.ButtonCancel->click();
             }});
        EXPECT_EQ(Listed().size(), 5u);
        const auto& list = users.GroupBoxCzujniki->ListaIdentyfikatorow;
        EXPECT_EQ(list.Element(selected - 1)->Id(), 200) << "the listed transponder is the row selected";
        Open(users, Row(200), {[&] { users.ButtonOk->click(); }});
        EXPECT_EQ(Listed().size(), 5u);

        dialogs.messageAnswers = {platform::ui::Yes};
        Open(users, Row(200), {[&] {
                 users.GroupBoxCzujniki->ButtonUsun->click();
                 users.ButtonOk->click();
             }});
        EXPECT_EQ(Row(200), 0);
        EXPECT_EQ(window.DrawGridTranspondery->rowCount(), 5);

        QString caption;
        Open(flats, Row(203), {[&] { caption = flats.windowTitle(), flats.ButtonCancel->click(); }});
        EXPECT_EQ(caption, "Edycja lokalu");
    });
}

// "a1234" deleted in its resident's dialog while "A1234" keeps the serial:
// the row stays, the identifier behind it is gone, and painting the rows
// reads nothing of it.
TEST_F(PowieloneTest, ARowWhoseIdentifierWentPaintsSafely) {
    Show([&] {
        dialogs.messageAnswers = {platform::ui::Yes};
        const int row = Row(201);
        Open(users, row, {[&] {
                 users.GroupBoxCzujniki->ButtonUsun->click();
                 users.ButtonOk->click();
             }});
        ASSERT_EQ(Identyfikatory->Znajdz(201), nullptr);
        Kosz->Oproznij();
        EXPECT_EQ(Row(201), row);
        auto& grid = *window.DrawGridTranspondery;
        for (int r = 0; r < grid.rowCount(); ++r)
            for (int c = 0; c < grid.columnCount(); ++c)
                GridCell(grid, c, r);
        EXPECT_EQ(CellText(grid, 1, row), "a1234");
        window.DrawGridTransponderyDblClick(row);
    });
}

// The owners' dialogs change whose phones open which keypads (a resident's
// e-mail, a flat's residents, the latter written at once whatever closes
// the flat's dialog): closing the window brings the devices in line, as
// closing the residents window does.
TEST_F(PowieloneTest, ClosingRebuildsTheDevicesAfterAnOwnersDialogChangedThem) {
    const auto toggleJan = [&] {
        PlayIn<TFormWyborUzytkownikow>(flats, [&] { flats.ButtonUzytkownicyZmien->click(); },
                                       {[&](TFormWyborUzytkownikow& c) {
                                           ClickCell(*c.DrawGrid, 1, c.Lista().IndeksId(5) + 1);
                                           c.ButtonOk->click();
                                       }});
    };
    const struct {
        const char* name;
        std::function<void()> act;
        bool rebuilt;
    } cases[] = {
        {"a resident's dialog cancelled", [&] { Open(users, Row(200), {[&] { users.ButtonCancel->click(); }}); },
         false},
        {"a resident saved", [&] { Open(users, Row(200), {[&] { users.ButtonOk->click(); }}); }, true},
        {"a flat's residents changed and its dialog cancelled",
         [&] { Open(flats, Row(203), {[&] { toggleJan(), flats.ButtonCancel->click(); }}); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        exec("INSERT INTO uzytkownicy_urzadzenia (IdUzytkownika, IdLokalu, Email, IdZarvoKlawiatury, Rodzaj, Istnieje) "
             "VALUES (99, 99, 'stare@example.pl', 0, 1, 1)");
        Show(c.act);
        EXPECT_EQ(scalar("SELECT count(*) FROM uzytkownicy_urzadzenia WHERE IdUzytkownika = 99"),
                  c.rebuilt ? "0" : "1");
        exec("DELETE FROM uzytkownicy_urzadzenia WHERE IdUzytkownika = 99");
    }
    EXPECT_EQ(scalar("SELECT string_agg(IdUzytkownika::text, ',') FROM uzytkownicy_lokale WHERE IdLokalu = 10"), "5");
}
