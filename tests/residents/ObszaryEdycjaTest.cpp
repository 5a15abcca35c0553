// The area dialog: its keypads, flat groups and flats, and the flats that
// join or leave it in the change register.
#include <QLineEdit>
#include <QPushButton>

#include "core/Object_Obszar.h"
#include "core/Object_Obszar_Obiekt.h"
#include "core/Objects_Trash.h"
#include "platform/ui/DrawGrid.h"
#include "residents/UnitObszaryEdycja.h"
#include "residents/UnitWybieranieGrupLokali.h"
#include "residents/UnitWybieranieZarvoKlawiatur.h"
#include "tests/designer/GridCell.h"
#include "tests/residents/OsiedleFixture.h"

namespace {

namespace ui = platform::ui;

class ObszaryEdycjaTest : public OsiedleTest {
protected:
    void SetUp() override {
        OsiedleTest::SetUp();
        // The dialog opens its pickers through these globals, and TearDown clears them before the
        // pickers are destroyed.
        FormWybieranieLokali = &flats;
        FormWybieranieGrupLokali = &groups;
        FormWybieranieZarvoKlawiatur = &keypads;
    }
    void TearDown() override {
        FormWybieranieLokali = nullptr;
        FormWybieranieGrupLokali = nullptr;
        FormWybieranieZarvoKlawiatur = nullptr;
        OsiedleTest::TearDown();
    }
    // The area's members as "k1,g1,l7" (keypad, flat group, flat), sorted.
    static constexpr char kMember[] =
        "CASE WHEN IdZarvoKlawiatury <> 0 THEN 'k' || IdZarvoKlawiatury WHEN IdGrupyLokali <> 0 THEN 'g' || "
        "IdGrupyLokali ELSE 'l' || IdLokalu END";
    std::string Stored(int area) {
        return List(kMember, "obszary_obiekty WHERE IdObszaru = " + std::to_string(area));
    }
    std::string StoredKeys(int area) {
        // Row keys show whether a save rewrote the rows or left them in place.
        return List("IdObszaryObiekty", "obszary_obiekty WHERE IdObszaru = " + std::to_string(area));
    }
    // The same of the global container, each member linked.
    static std::string Members(int area) {
        // Each member of the area is checked to point at its area and at some object, then sorted
        // and joined with commas to match Stored.
        std::vector<std::string> members;
        for (int i = 0; i < ObszaryObiekty->Rozmiar(); ++i) {
            const auto& o = *static_cast<const Object_Obszar_Obiekt*>(ObszaryObiekty->Element(i));
            if (o.IdObszaru != area)
                continue;
            EXPECT_EQ(o.Obszar, Obszary->Znajdz(area));
            EXPECT_TRUE(o.Klawiatura || o.GrupaLokali || o.Lokal);
            members.push_back(o.IdZarvoKlawiatury ? "k" + std::to_string(o.IdZarvoKlawiatury)
                              : o.IdGrupyLokali   ? "g" + std::to_string(o.IdGrupyLokali)
                                                  : "l" + std::to_string(o.IdLokalu));
        }
        std::sort(members.begin(), members.end());
        std::string s;
        for (const std::string& m : members)
            s += (s.empty() ? "" : ",") + m;
        return s;
    }
    std::string Register() {
        // Each register row becomes change|flat|area, and rows are joined with ';' in id order.
        return scalar("SELECT string_agg(IdRejestrZmianZmiana || '|' || lokal || '|' || obszar, ';' "
                      "ORDER BY IdRejestrZmian) FROM rejestr_zmian");
    }
    // Steps is taken by value, so appending the Ok click leaves the caller's list alone; the
    // result is what Edytuj returns.
    bool EditOk(int area, std::vector<std::function<void()>> steps = {}) {
        steps.push_back([&] { form.ButtonOk->click(); });
        return Play(form, steps, [&] { return form.Edytuj(area); });
    }

    // The form is declared before the pickers it parents, so it is destroyed after them.
    TFormObszaryEdycja form;
    TFormWybieranieLokali flats{&form};
    TFormWybieranieGrupLokali groups{&form};
    TFormWybieranieZarvoKlawiatur keypads{&form};
};

// Area 1's seeded members sorted as strings, which puts "l15" before "l7".
const char kStored[] = "g1,k1,l15,l7";

} // namespace

TEST_F(ObszaryEdycjaTest, AnUnchangedSaveRewritesTheMembersAndRegistersNothing) {
    ASSERT_TRUE(EditOk(1, {[&] {
        EXPECT_EQ(form.windowTitle(), "Edycja obszaru");
        EXPECT_EQ(form.EditNazwa->text(), "Parter");
        EXPECT_EQ(form.KlawiaturyObszaru.Rozmiar(), 1);
        EXPECT_EQ(form.GrupyLokaliObszaru.Rozmiar(), 1);
        EXPECT_EQ(form.LokaleObszaru.Rozmiar(), 2);
        ExpectCells(*form.DrawGridKlawiatury, {{1, 1, "Wejście", ui::DoLewej},
                                               {2, 1, "1", ui::DoPrawej},
                                               {3, 1, "Centrala A", ui::DoLewej},
                                               {4, 1, "10452", ui::DoPrawej},
                                               {5, 1, "3", ui::DoPrawej}});
    }}));
    EXPECT_EQ(Stored(1), kStored);
    // The seeded keys are 41 to 44, so 101 to 104 show that all four rows were replaced.
    EXPECT_EQ(StoredKeys(1), "101,102,103,104") << "every member is written afresh";
    EXPECT_EQ(Members(1), kStored);
    // The four replaced rows are the four items in the trash.
    EXPECT_EQ(Kosz->Ilosc(), 4);
    EXPECT_EQ(Register(), "");
    EXPECT_EQ(Stored(2), "k2");
}

// The register's rows name the area as the save leaves it,
// whatever the areas' table holds.
TEST_F(ObszaryEdycjaTest, FlatsThatJoinOrLeaveTheAreaAreRegistered) {
    // The Yes confirms removing flat 7.
    dialogs.messageAnswers = {ui::Yes};
    ASSERT_TRUE(EditOk(1, {[&] {
        form.EditNazwa->setText("Parter A");
        // Grid rows count from 1 below the header.
        form.DrawGridLokale->setRow(form.LokaleObszaru.IndeksId(7) + 1);
        form.ButtonLokalUsun->click();
        AddFlats(form, *form.ButtonLokalDodaj, {12});
        // Flat 12 is in this group too: the group is no flat of the area.
        PlayIn<TFormWybieranieGrupLokali>(form, [&] { form.ButtonGrupeLokaliDodaj->click(); },
                                          {[](TFormWybieranieGrupLokali& picker) {
                                              // Group 2 is chosen by its row in the picker's
                                              // visible list.
                                              picker.Przelacz(picker.Widoczne()->IndeksId(2) + 1);
                                              picker.ButtonOk->click();
                                          }});
    }}));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].caption, "Usuwanie lokalu z obszaru");
    EXPECT_EQ(dialogs.messages[0].text, "Czy na pewno usunąć wybrany lokal z obszaru?");
    EXPECT_EQ(Stored(1), "g1,g2,k1,l12,l15");
    EXPECT_EQ(Members(1), "g1,g2,k1,l12,l15");
    // Flat 12 joined with change 3 and flat 7 left with change 4, both under the new name; adding
    // group 2 registers nothing.
    EXPECT_EQ(Register(), "3|Długa 7 12|Parter A;4|Długa 7 7|Parter A");
}

TEST_F(ObszaryEdycjaTest, KeypadsPickedAgainAreNotListedTwice) {
    ASSERT_TRUE(EditOk(1, {[&] {
        PlayIn<TFormWybieranieZarvoKlawiatur>(form, [&] { form.ButtonKlawiatureDodaj->click(); },
                                              {[](TFormWybieranieZarvoKlawiatur& picker) {
                                                  // Both keypads are offered, including the one
                                                  // already in the area.
                                                  EXPECT_EQ(picker.Widoczne()->Rozmiar(), 2);
                                                  picker.ButtonOk->click();
                                              }});
        EXPECT_EQ(form.KlawiaturyObszaru.Rozmiar(), 2);
        // By name: "Garaż" before "Wejście".
        ExpectCells(*form.DrawGridKlawiatury, {{1, 1, "Garaż", ui::DoLewej}, {1, 2, "Wejście", ui::DoLewej}});
    }}));
    EXPECT_EQ(Stored(1), "g1,k1,k2,l15,l7");
    EXPECT_EQ(Stored(2), "k2") << "a keypad may stand in two areas";
}

TEST_F(ObszaryEdycjaTest, CancelAndARefusedNameWriteNothing) {
    EXPECT_FALSE(Play(form,
                      {[&] {
                           AddFlats(form, *form.ButtonLokalDodaj, {12, 20});
                           form.ButtonCancel->click();
                       }},
                      [&] { return form.Edytuj(1); }));
    // A cancelled edit keeps the seeded rows and their keys.
    EXPECT_EQ(StoredKeys(1), "41,42,43,44");
    // Reopening shows the stored flats, not the two added before Cancel.
    EXPECT_TRUE(EditOk(1, {[&] { EXPECT_EQ(form.LokaleObszaru.Rozmiar(), 2) << "the stored flats again"; }}));
    EXPECT_EQ(Stored(1), kStored);

    // "Piętro" is refused as a name already in use, so nothing is added: the five rows are area
    // 1's four plus area 2's keypad.
    auto* area = Play(form,
                      {[&] {
                           EXPECT_EQ(form.windowTitle(), "Dodawanie obszaru");
                           EXPECT_EQ(form.EditNazwa->text(), "");
                           EXPECT_EQ(form.LokaleObszaru.Rozmiar(), 0);
                           form.EditNazwa->setText("Piętro");
                           AddFlats(form, *form.ButtonLokalDodaj, {12});
                           form.ButtonOk->click();
                       }},
                      [&] { return form.Dodaj(); });
    EXPECT_EQ(area, nullptr);
    EXPECT_EQ(Messages(), (std::vector<QString>{"Taki obszar już istnieje"}));
    EXPECT_EQ(scalar("SELECT count(*) FROM obszary_obiekty"), "5");
    EXPECT_EQ(Register(), "");
}

TEST_F(ObszaryEdycjaTest, AnAreaWhoseRowWentGetsNoMembers) {
    // The area's row is deleted behind the model, so the save is refused and the members stay as
    // they were in the table and in the model.
    exec("DELETE FROM obszary WHERE IdObszaru = 1");
    EXPECT_FALSE(EditOk(1, {[&] { AddFlats(form, *form.ButtonLokalDodaj, {12}); }}));
    EXPECT_EQ(Messages(), (std::vector<QString>{
                              "Ten element został w międzyczasie usunięty z bazy danych. Zmiany nie zostały zapisane."}));
    EXPECT_EQ(StoredKeys(1), "41,42,43,44");
    EXPECT_EQ(Members(1), kStored);
    EXPECT_EQ(Register(), "");
}

// A register row the server refuses takes the area's members back with it:
// no controller may miss a flat that joined or left.
TEST_F(ObszaryEdycjaTest, ARefusedRegisterRowKeepsTheOldMembersEverywhere) {
    // NOT VALID adds the check without testing existing rows; it refuses change 4, the kind of
    // register row a flat leaving the area gets.
    exec("ALTER TABLE rejestr_zmian ADD CONSTRAINT bez_odejsc CHECK (IdRejestrZmianZmiana <> 4) NOT VALID");
    const std::string keys = StoredKeys(1);
    dialogs.messageAnswers = {ui::Yes};
    EXPECT_FALSE(EditOk(1, {[&] {
        form.DrawGridLokale->setRow(form.LokaleObszaru.IndeksId(7) + 1);
        form.ButtonLokalUsun->click();
        AddFlats(form, *form.ButtonLokalDodaj, {12});
    }}));
    // Two messages are expected: the removal's question, then the failure.
    ASSERT_EQ(Messages().size(), 2u) << "the removal's question, then the failure";
    EXPECT_TRUE(Messages()[1].startsWith("Zapis do bazy danych nie powiódł się:")) << Messages()[1].toStdString();
    EXPECT_EQ(dialogs.messages[1].icon, ui::Icon::Error);

    EXPECT_EQ(Stored(1), kStored);
    EXPECT_EQ(StoredKeys(1), keys);
    EXPECT_EQ(Members(1), kStored);
    EXPECT_EQ(Register(), "");
    // Nothing reaches the trash, and no transaction is left open after the rollback.
    EXPECT_EQ(Kosz->Ilosc(), 0);
    EXPECT_FALSE(DM->FDConnection.inTransaction());
}
