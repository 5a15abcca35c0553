// The event action dialog.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "core/Object_Grupa_Lokali.h"
#include "core/Object_Neuron.h"
#include "core/Object_Rodzaj_Zdarzenia_Wbudowane.h"
#include "core/Object_Wyjscie.h"
#include "core/Object_Zdarzenia_Akcja.h"
#include "core/Objects_globals.h"
#include "designer/UnitZdarzeniaAkcjaEdycja.h"
#include "devices/Object_Zarvo_Centrala.h"
#include "devices/Object_Zarvo_Klawiatura.h"
#include "tests/designer/DesignerFixture.h"

namespace {

// Built-in kinds 10 (which only passages log) and 15; controllers 5 and 6,
// keypads 7 and 8, flat group 3, output 1 and node 4.
class ZdarzeniaAkcjaEdycjaTest : public DesignerTest {
protected:
    void SetUp() override {
        DesignerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Both kinds go into the kind list, which must hold exactly these two.
        RodzajeZdarzenWbudowane->DodajRekord(10, "Przejazd utworzony", 0, 0xFFFFFF);
        RodzajeZdarzenWbudowane->DodajRekord(15, "Wywołanie lokalu", 0, 0xFFFFFF);
        static_cast<Object_Zarvo_Centrala*>(Centrale->Nowy(5))->Nazwa = "Klatka A";
        static_cast<Object_Zarvo_Centrala*>(Centrale->Nowy(6))->Nazwa = "Klatka B";
        Klawiatury->Dodaj(7, 5, 1, "Klawiatura A1", 0);
        Klawiatury->Dodaj(8, 6, 1, "Klawiatura B1", 0);
        GrupyLokali->DodajRekord(3, "Parter");
        Wyjscia->DodajRekord(1, 0, 5, 1, "Drzwi", 0, 0);
        Neurony->DodajRekord(4, "Noc", 0, 0, 0, 0);
    }

    // ZdarzeniaAkcje returns base pointers, so the cast reaches the action's fields.
    Object_Zdarzenia_Akcja* Akcja(int id) { return static_cast<Object_Zdarzenia_Akcja*>(ZdarzeniaAkcje->Znajdz(id)); }
    // All eight stored columns in one string; the boolean Wlaczenie comes out as t or f.
    std::string Row(int id) {
        return scalar("SELECT concat_ws(',', IdRodzajZdarzeniaWbudowane, IdCentralaZarvoGsm, IdZarvoKlawiatury, "
                      "IdGrupyLokali, IdWyjscia, IdNeuronu, Wlaczenie, Czas) FROM zdarzenia_akcje "
                      "WHERE IdZdarzeniaAkcja = " +
                      std::to_string(id));
    }

    // One dialog per test, reused across Play calls, so values left by one call carry into the
    // next.
    TFormZdarzeniaAkcjaEdycja form;
};

} // namespace

TEST_F(ZdarzeniaAkcjaEdycjaTest, ChecksRunInOrderAndAKeypadAndANodeAreEnough) {
    Object_Zdarzenia_Akcja* akcja =
        Play(form,
             {[&] {
                  EXPECT_EQ(form.windowTitle(), "Dodawanie akcji do zdarzenia");
                  EXPECT_TRUE(form.CheckBox1->isChecked());
                  EXPECT_EQ(form.EditCzas->text(), "1");
                  EXPECT_EQ(form.ComboBoxRodzajZdarzeniaWbudowane->count(), 2) << "every built-in kind";
                  EXPECT_EQ(form.ComboBoxGrupaLokali->count(), 2) << "the empty item and the group";
                  EXPECT_EQ(form.ComboBoxGrupaLokali->currentIndex(), 0);
                  // Only an active window holds keyboard focus, so the check also accepts an
                  // inactive dialog.
                  EXPECT_TRUE(form.ComboBoxCentralaZarvo->hasFocus() || !form.isActiveWindow());
                  form.ButtonOk->click();
              },
              [&] {
                  // Index 1 is kind 15, as the stored row shows; the next OK then asks for a
                  // controller or keypad.
                  Choose(form.ComboBoxRodzajZdarzeniaWbudowane, 1);
                  form.ButtonOk->click();
              },
              [&] {
                  Choose(form.ComboBoxCentralaZarvo, 0);
                  // Choosing keypad 8 clears the controller picked just before.
                  Choose(form.ComboBoxCentralaZarvoKlawiatura, 1);
                  EXPECT_EQ(form.ComboBoxCentralaZarvo->currentIndex(), -1) << "a keypad instead";
                  form.ButtonOk->click();
              },
              [&] {
                  Choose(form.ComboBoxNeuron, 0);
                  // An empty time is stored as 0.
                  form.EditCzas->clear();
                  form.ButtonOk->click();
              }},
             [&] { return form.Dodaj(); });
    ASSERT_NE(akcja, nullptr);
    EXPECT_EQ(Messages(), (std::vector<QString>{
                              "Nalezy wybrać rodzaj zdarzenia.",
                              "Nalezy wybrać centralę lub klawiaturę, której czytnik jest użyty.",
                              "Należy wybrać wyjście lub neuron do wysterowania.",
                          }));
    ExpectErrorBoxes();
    EXPECT_EQ(Row(akcja->Id()), "15,0,8,0,0,4,t,0") << "an empty time and the empty group store 0";
    EXPECT_EQ(akcja->IdNeuronu, 4);
    EXPECT_EQ(akcja->IdWyjscia, 0);
    EXPECT_EQ(akcja->Neuron, Neurony->Znajdz(4)) << "linked";
    EXPECT_EQ(akcja->Klawiatura, Klawiatury->Znajdz(8));
    EXPECT_EQ(akcja->Czas, 0);
    EXPECT_EQ(ZdarzeniaAkcje->Znajdz(akcja->Id()), akcja);
}

// The action on kind 10 is stored though no controller logs that kind, so
// it never fires.
TEST_F(ZdarzeniaAkcjaEdycjaTest, AnEditKeepsSwitchingOffAndTheNextAddStartsFromIt) {
    // The row is inserted directly with switching off, group 3, output 1 and time 30.
    exec("INSERT INTO zdarzenia_akcje (IdZdarzeniaAkcja, IdRodzajZdarzeniaWbudowane, IdCentralaZarvoGsm, "
         "IdZarvoKlawiatury, IdGrupyLokali, IdWyjscia, IdNeuronu, Wlaczenie, Czas) "
         "VALUES (1, 10, 6, 0, 3, 1, 0, false, 30)");
    // setval makes the next generated id 2, so the dialog's later add does not collide with id 1.
    exec("SELECT setval('zdarzenia_akcje_idzdarzeniaakcja_seq', 1)");
    DM->TableZdarzeniaAkcja.refresh();
    // The in-memory action mirrors the inserted row so Edytuj can find it.
    ZdarzeniaAkcje->DodajRekord(1, 10, 6, 0, 3, 1, 0, false, 30);

    EXPECT_TRUE(Play(form,
                     {[&] {
                         EXPECT_EQ(form.windowTitle(), "Edycja akcji do zdarzenia");
                         // Index 0 is kind 10 and controller index 1 is controller 6; group index
                         // 1 is group 3, after the empty item.
                         EXPECT_EQ(form.ComboBoxRodzajZdarzeniaWbudowane->currentIndex(), 0);
                         EXPECT_EQ(form.ComboBoxCentralaZarvo->currentIndex(), 1);
                         EXPECT_EQ(form.ComboBoxCentralaZarvoKlawiatura->currentIndex(), -1);
                         EXPECT_EQ(form.ComboBoxGrupaLokali->currentIndex(), 1);
                         EXPECT_EQ(form.ComboBoxWyjscie->currentIndex(), 0);
                         EXPECT_EQ(form.ComboBoxNeuron->currentIndex(), -1);
                         EXPECT_FALSE(form.CheckBox1->isChecked());
                         EXPECT_EQ(form.EditCzas->text(), "30");
                         form.ButtonOk->click();
                     }},
                     [&] { return form.Edytuj(1); }));
    // Saving the unchanged dialog writes the same values back, off included.
    EXPECT_EQ(Row(1), "10,6,0,3,1,0,f,30");
    EXPECT_FALSE(Akcja(1)->Wlaczenie);

    // The next add starts from the edited values, kind 10 included, as the stored row shows.
    Object_Zdarzenia_Akcja* nastepna = Play(form,
                                            {[&] {
                                                EXPECT_EQ(form.windowTitle(), "Dodawanie akcji do zdarzenia");
                                                EXPECT_EQ(form.ComboBoxCentralaZarvo->currentIndex(), 1);
                                                EXPECT_EQ(form.ComboBoxGrupaLokali->currentIndex(), 1);
                                                EXPECT_FALSE(form.CheckBox1->isChecked());
                                                EXPECT_EQ(form.EditCzas->text(), "30");
                                                // Choosing the node clears the output, so the row
                                                // holds node 4 and output 0.
                                                Choose(form.ComboBoxNeuron, 0);
                                                EXPECT_EQ(form.ComboBoxWyjscie->currentIndex(), -1);
                                                form.ButtonOk->click();
                                            }},
                                            [&] { return form.Dodaj(); });
    ASSERT_NE(nastepna, nullptr);
    EXPECT_EQ(Row(nastepna->Id()), "10,6,0,3,0,4,f,30");

    // What the dialog selects itself clears nothing: only the operator's
    // choice does.
    form.IdWyjscia = 1;
    form.IdCentralaZarvoGsm = 5;
    form.IdZarvoKlawiatury = 7;
    Play(form,
         {[&] {
             EXPECT_EQ(form.ComboBoxWyjscie->currentIndex(), 0);
             EXPECT_EQ(form.ComboBoxNeuron->currentIndex(), 0);
             EXPECT_EQ(form.ComboBoxCentralaZarvo->currentIndex(), 0);
             EXPECT_EQ(form.ComboBoxCentralaZarvoKlawiatura->currentIndex(), 0);
             // Rejected, so the action count stays at the two stored rows.
             form.reject();
         }},
         [&] { return form.Dodaj(); });
    EXPECT_EQ(Rows("zdarzenia_akcje"), 2);
}
