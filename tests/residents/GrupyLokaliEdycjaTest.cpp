// The flat-group dialog: its members stored as a difference.
#include <QLineEdit>
#include <QPushButton>

#include "core/Object_Grupa_Lokali.h"
#include "core/Object_Grupa_Lokali_Lokal.h"
#include "core/Objects_Trash.h"
#include "platform/ui/DrawGrid.h"
#include "residents/UnitGrupyLokaliEdycja.h"
#include "tests/designer/GridCell.h"
#include "tests/residents/OsiedleFixture.h"

namespace {

namespace ui = platform::ui;

// The seeded settlement has group 1 with members 31 and 32 (flats 5 and 7) and group 2 with member
// 33 (flat 12); the member key sequence stands at 100, so new members get 101 onwards.
class GrupyLokaliEdycjaTest : public OsiedleTest {
protected:
    void SetUp() override {
        OsiedleTest::SetUp();
        // ButtonDodaj opens the global picker; TearDown clears it before the picker member is
        // destroyed.
        FormWybieranieLokali = &picker;
    }
    void TearDown() override {
        FormWybieranieLokali = nullptr;
        OsiedleTest::TearDown();
    }
    // key:flat of the group's member rows.
    std::string Stored(int group) {
        // Read from the table and ordered by member key; a group without members reads as an empty
        // string.
        return scalar("SELECT string_agg(IdGrupyLokaliLokale || ':' || IdLokalu, ',' ORDER BY IdGrupyLokaliLokale) "
                      "FROM grupy_lokali_lokale WHERE IdGrupyLokali = " + std::to_string(group));
    }
    // The same of the global container, each member linked to its group
    // and flat.
    static std::string Members(int group) {
        // Each member is checked to point to its group's and its flat's elements, then the pairs
        // are sorted by id, so the result can be compared with Stored.
        std::vector<std::pair<int, int>> members;
        for (int i = 0; i < GrupyLokaliLokale->Rozmiar(); ++i) {
            const auto& m = *static_cast<const Object_Grupa_Lokali_Lokal*>(GrupyLokaliLokale->Element(i));
            if (m.IdGrupyLokali != group)
                continue;
            EXPECT_EQ(m.GrupaLokali, GrupyLokali->Znajdz(group));
            EXPECT_EQ(m.Lokal, Lokale->Znajdz(m.IdLokalu));
            members.emplace_back(m.Id(), m.IdLokalu);
        }
        std::sort(members.begin(), members.end());
        std::string s;
        for (const auto& [id, flat] : members)
            s += (s.empty() ? "" : ",") + std::to_string(id) + ":" + std::to_string(flat);
        return s;
    }
    // Unsaved additions carry negative temporary ids, counting down from -1 in the order they were
    // added.
    std::vector<int> WorkingIds() const {
        std::vector<int> ids = Ids(form.LokaleGrupy);
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    TFormGrupyLokaliEdycja form;
    // Parented to the form, so it opens over the edit dialog.
    TFormWybieranieLokali picker{&form};
};

} // namespace

TEST_F(GrupyLokaliEdycjaTest, TwoAdditionsTakeTemporaryIdsAndAFlatAlreadyInIsSkipped) {
    auto* group = Play(form,
                       {[&] {
                            EXPECT_EQ(form.windowTitle(), "Dodawanie grupy lokali");
                            form.EditNazwa->setText("Klatka C");
                            AddFlats(form, *form.ButtonDodaj, {5, 7});
                            // Flat 7 is already in the list and is skipped, so the two additions
                            // yield four members, -1 to -4.
                            AddFlats(form, *form.ButtonDodaj, {7, 12, 15});
                            EXPECT_EQ(WorkingIds(), (std::vector<int>{-4, -3, -2, -1}));
                            // One header row above the four flats.
                            EXPECT_EQ(form.DrawGridLokale->rowCount(), 5);
                            // By the designation's bytes: "12" before "5".
                            ExpectCells(*form.DrawGridLokale, {{1, 1, "12", ui::DoPrawej},
                                                               {2, 1, "Długa", ui::DoLewej},
                                                               {3, 1, "7", ui::DoLewej},
                                                               {4, 1, "12", ui::DoLewej},
                                                               {4, 4, "7", ui::DoLewej}});
                            form.ButtonOk->click();
                        }},
                       [&] { return form.Dodaj(); });
    ASSERT_NE(group, nullptr);
    // The group's own key comes from a different sequence, which also stands at 100.
    EXPECT_EQ(group->Id(), 101);
    // Keys are handed out in the list's sorted order, 12, 15, 5, 7, not in the order the flats
    // were picked.
    EXPECT_EQ(Stored(101), "101:12,102:15,103:5,104:7") << "in the list's order";
    EXPECT_EQ(Members(101), "101:12,102:15,103:5,104:7");
    EXPECT_EQ(Stored(1), "31:5,32:7") << "the flats' other group keeps them";
}

TEST_F(GrupyLokaliEdycjaTest, AnUnchangedSaveWritesNothingAndTheNameStaysForTheNextAdd) {
    const Object* member = GrupyLokaliLokale->Znajdz(31);
    ASSERT_TRUE(Play(form, {[&] { form.ButtonOk->click(); }}, [&] { return form.Edytuj(1); }));
    EXPECT_EQ(Stored(1), "31:5,32:7");
    // The member element is not replaced, and the member sequence is never advanced.
    EXPECT_EQ(GrupyLokaliLokale->Znajdz(31), member);
    EXPECT_EQ(scalar("SELECT last_value FROM grupy_lokali_lokale_idgrupylokalilokale_seq"), "100");

    // The table keeps no name unique: the same name makes a second group.
    auto* group = Play(form,
                       {[&] {
                            // Dodaj keeps the name from the previous edit but starts with an empty
                            // member list.
                            EXPECT_EQ(form.EditNazwa->text(), "Klatka A");
                            EXPECT_EQ(form.LokaleGrupy.Rozmiar(), 0);
                            form.ButtonOk->click();
                        }},
                       [&] { return form.Dodaj(); });
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(scalar("SELECT count(*) FROM grupy_lokali WHERE Nazwa = 'Klatka A'"), "2");
    EXPECT_EQ(Stored(group->Id()), "");
}

TEST_F(GrupyLokaliEdycjaTest, ARemovalAndAnAdditionDeleteOneRowAndInsertOne) {
    // The answers are used in order: the first removal is declined, the second confirmed.
    dialogs.messageAnswers = {ui::No, ui::Yes};
    ASSERT_TRUE(Play(form,
                     {[&] {
                          // Grid rows are the list's indexes plus one, because of the header row.
                          form.DrawGridLokale->setRow(form.LokaleGrupy.IndeksId(31) + 1);
                          form.ButtonUsun->click(); // No
                          form.ButtonUsun->click(); // Yes
                          AddFlats(form, *form.ButtonDodaj, {20});
                          // Flat 20 got temporary id -1; member 31 is gone and 32 is kept.
                          EXPECT_EQ(WorkingIds(), (std::vector<int>{-1, 32}));
                          form.ButtonOk->click();
                      }},
                     [&] { return form.Edytuj(1); }));
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.messages[0].caption, "Usuwanie lokalu z grupy");
    EXPECT_EQ(dialogs.messages[0].text, "Czy na pewno usunąć wybrany lokal z grupy?");
    EXPECT_EQ(dialogs.messages[0].icon, ui::Icon::Question);
    // Member 31's row is deleted and one new row, 101, is inserted; member 32's row stays
    // untouched.
    EXPECT_EQ(Stored(1), "32:7,101:20");
    EXPECT_EQ(Members(1), "32:7,101:20");
    EXPECT_EQ(Kosz->Ilosc(), 1) << "the removed member waits for the next start";
    EXPECT_EQ(Stored(2), "33:12");
}

// The members are written in the group's transaction: a refused member
// row keeps the group's name and members, rows and elements, as they were.
TEST_F(GrupyLokaliEdycjaTest, ARefusedMemberRowKeepsTheGroupAsItWas) {
    // This check makes the insert for flat 20 fail inside the save, after the rename and the
    // removal have already been sent.
    exec("ALTER TABLE grupy_lokali_lokale ADD CONSTRAINT bez_lokalu_20 CHECK (IdLokalu <> 20)");
    const std::string name = scalar("SELECT Nazwa FROM grupy_lokali WHERE IdGrupyLokali = 1");
    dialogs.messageAnswers = {ui::Yes};
    EXPECT_FALSE(Play(form,
                      {[&] {
                          form.EditNazwa->setText("Nowa nazwa");
                          form.DrawGridLokale->setRow(form.LokaleGrupy.IndeksId(31) + 1);
                          form.ButtonUsun->click();
                          AddFlats(form, *form.ButtonDodaj, {20});
                          form.ButtonOk->click();
                      }},
                      [&] { return form.Edytuj(1); }));
    ASSERT_FALSE(dialogs.messages.empty());
    EXPECT_TRUE(dialogs.messages.back().text.startsWith("Zapis do bazy danych nie powiódł się"));
    EXPECT_EQ(scalar("SELECT Nazwa FROM grupy_lokali WHERE IdGrupyLokali = 1"), name);
    EXPECT_EQ(static_cast<const Object_Grupa_Lokali*>(GrupyLokali->Znajdz(1))->Nazwa.str(), name);
    EXPECT_EQ(Stored(1), "31:5,32:7");
    EXPECT_EQ(Members(1), "31:5,32:7");
    // The removed member is not moved to the trash when the save fails.
    EXPECT_EQ(Kosz->Ilosc(), 0);
}
