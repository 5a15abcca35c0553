// The logic node and logic link dialogs, and the nodes' pick list.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "core/Object_Neuron.h"
#include "core/Object_Przycisk.h"
#include "core/Object_Rodzaj_Zdarzenia.h"
#include "core/Object_Synapsa.h"
#include "core/Object_Wejscie.h"
#include "core/Object_Wyjscie.h"
#include "core/Objects_globals.h"
#include "designer/UnitNeuronEdycja.h"
#include "designer/UnitNeuronyLista.h"
#include "designer/UnitSynapsaEdycja.h"
#include "platform/ui/DrawGrid.h"
#include "tests/designer/DesignerFixture.h"
#include "tests/designer/GridCell.h"

namespace {

namespace ui = platform::ui;

// Keeps one node dialog for the whole test, so a second Play on the same form opens with the
// values the first add left in it.
class NeuronEdycjaTest : public DesignerTest {
protected:
    // Reads the stored node back as name, kind, start, end and hold time joined by commas; an
    // empty name still keeps its field, as in ",1,1797,4126,0".
    std::string Row(int id) {
        return scalar("SELECT concat_ws(',', Nazwa, Rodzaj, GodzinaOd, GodzinaDo, Podtrzymanie) FROM neurony "
                      "WHERE IdNeuronu = " +
                      std::to_string(id));
    }
    // Takes the four time fields as raw text, so a case can feed values out of range or leave a
    // field empty.
    void SetTimes(const char* odGodzina, const char* odMinuta, const char* doGodzina, const char* doMinuta) {
        form.EditOdGodzina->setText(odGodzina);
        form.EditOdMinuta->setText(odMinuta);
        form.EditDoGodzina->setText(doGodzina);
        form.EditDoMinuta->setText(doMinuta);
    }

    TFormNeuronEdycja form;
};

// Inputs 1 and 2, node 4, button 3, event kinds 5 and 6, outputs 1 and 2.
class SynapsaEdycjaTest : public DesignerTest {
protected:
    // Stops early when the base setup skipped or failed, so no records are added without a working
    // database.
    void SetUp() override {
        DesignerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Gives every list of the link dialog something to choose: two inputs, one node, one
        // button, two event kinds and two outputs.
        Wejscia->DodajRekord(1, 0, 1, "Pętla");
        Wejscia->DodajRekord(2, 0, 2, "Fotokomórka");
        Neurony->DodajRekord(4, "Noc", 0, 0, 0, 0);
        Przyciski->DodajRekord(3, "Otwórz", "", 0, 0, 0, 0, 0, false);
        RodzajeZdarzen->DodajRekord(5, "Pożar", 0, 0, 0, 0, 0, "");
        RodzajeZdarzen->DodajRekord(6, "Zalanie", 0, 0, 0, 0, 0, "");
        Wyjscia->DodajRekord(1, 0, 0, 1, "Szlaban", 0, 0);
        Wyjscia->DodajRekord(2, 0, 0, 2, "Syrena", 0, 0);
    }

    // Casts the container's lookup to the link type.
    Object_Synapsa* Synapsa(int id) { return static_cast<Object_Synapsa*>(Synapsy->Znajdz(id)); }
    // The nine link columns in this order: the four starts, negation, delay, then the three ends.
    std::string Row(int id) {
        return scalar("SELECT concat_ws(',', IdWejscia, IdNeuronuWe, IdPrzycisku, IdRodzajZdarzeniaWe, Negacja, "
                      "Opoznienie, IdWyjscia, IdNeuronuWy, IdRodzajZdarzeniaWy) FROM synapsy WHERE IdSynapsy = " +
                      std::to_string(id));
    }
    // The chosen position of each list, the four starts, then the three ends.
    std::vector<int> Chosen() const {
        // Positions follow the same order as Row, and -1 means the list has nothing chosen.
        std::vector<int> chosen;
        for (const QComboBox* list : {form.ComboBoxWejscia, form.ComboBoxNeuronyWe, form.ComboBoxPrzyciski,
                                      form.ComboBoxRodzajZdarzeniaWe, form.ComboBoxWyjscia, form.ComboBoxNeuronyWy,
                                      form.ComboBoxRodzajZdarzeniaWy})
            chosen.push_back(list->currentIndex());
        return chosen;
    }
    // Holds ids, not positions, in the order Chosen uses; 0 is the value a preset without an id
    // shows.
    std::vector<int> Presets() const {
        return {form.WstepneIdWejscia,  form.WstepneIdNeuronuWe, form.WstepneIdPrzycisku,
                form.WstepneIdRodzajZdarzeniaWe, form.WstepneIdWyjscia, form.WstepneIdNeuronuWy,
                form.WstepneIdRodzajZdarzeniaWy};
    }

    TFormSynapsaEdycja form;
};

} // namespace

TEST_F(NeuronEdycjaTest, ChecksRunInOrderAndTimesAreStoredAsHourAndMinute) {
    struct Case {
        const char* name;
        const char* times[4];
        QString message;
    };
    const QString godzina = "Godzina nie może przekraczać 23.";
    const QString minuta = "Minuta nie może przekraczać 59.";
    // Each case passes every earlier check and fails only the one it names: "23:60" passes the
    // start-hour check and fails on the minute, and the last case passes all four time checks and
    // fails on the kind.
    const Case cases[] = {
        {"start 24:00", {"24", "0", "0", "0"}, godzina},
        {"start 23:60", {"23", "60", "0", "0"}, minuta},
        {"end 24:00", {"0", "0", "24", "0"}, godzina},
        {"end 0:60", {"0", "0", "0", "60"}, minuta},
        {"a window but no kind", {"7", "05", "16", "30"}, "Należy wybrać rodzaj aktywacji."},
    };
    // Sprawdz and the OK click each report the case's message, so every case adds it to the
    // expected list twice.
    std::vector<std::function<void()>> steps;
    std::vector<QString> expected;
    for (const Case& c : cases) {
        steps.push_back([&] {
            SCOPED_TRACE(c.name);
            SetTimes(c.times[0], c.times[1], c.times[2], c.times[3]);
            EXPECT_FALSE(form.Sprawdz());
            form.ButtonOk->click();
        });
        expected.push_back(c.message);
        expected.push_back(c.message);
    }
    // The closing step picks a kind and enters a hold time larger than any int, and its OK click
    // is the one that ends the dialog.
    steps.push_back([&] {
        Choose(form.ComboBoxRodzaj, 1);
        form.EditPodtrzymanie->setText("9999999999");
        form.ButtonOk->click();
    });
    // These checks run before Dodaj, so they see the fresh form: no kind chosen and a hold time of
    // "0".
    Object_Neuron* neuron = Play(form, steps, [&] {
        EXPECT_EQ(form.ComboBoxRodzaj->currentIndex(), -1);
        EXPECT_EQ(form.EditPodtrzymanie->text(), "0");
        return form.Dodaj();
    });
    ASSERT_NE(neuron, nullptr);
    EXPECT_EQ(form.windowTitle(), "Dodawanie neuronu");
    EXPECT_EQ(Messages(), expected);
    ExpectErrorBoxes();
    // Times are kept as hour times 256 plus minute: 7:05 is 7*256+5 = 1797 and 16:30 is 16*256+30
    // = 4126. The hold time too large for an int is stored as 0.
    EXPECT_EQ(Row(neuron->Id()), ",1,1797,4126,0") << "no name, 7:05 and 16:30, a hold time beyond int as none";
    EXPECT_EQ(neuron->GodzinaOd, 1797);
    EXPECT_EQ(neuron->Podtrzymanie, 0);
    EXPECT_EQ(Neurony->Znajdz(neuron->Id()), neuron);

    Object_Neuron* drugi = Play(form,
                                {[&] {
                                    EXPECT_EQ(form.ComboBoxRodzaj->currentIndex(), 1) << "the first one's values";
                                    EXPECT_EQ(form.EditOdMinuta->text(), "05");
                                    EXPECT_EQ(form.EditDoGodzina->text(), "16");
                                    form.EditNazwa->setText("Całą dobę");
                                    // Empty fields read as 0, so the start and end both become 0.
                                    SetTimes("", "", "0", "");
                                    // The largest int is kept exactly, unlike the overflowing
                                    // value before it.
                                    form.EditPodtrzymanie->setText("2147483647");
                                    form.ButtonOk->click();
                                }},
                                [&] { return form.Dodaj(); });
    ASSERT_NE(drugi, nullptr);
    EXPECT_EQ(Row(drugi->Id()), "Całą dobę,1,0,0,2147483647") << "empty fields read as 0";
}

TEST_F(NeuronEdycjaTest, AnEditLoadsTheNodeAndThePickListShowsEveryHoldTime) {
    // The node is added to both the table and the container, and the sequence is moved past id 5
    // so that a later add cannot reuse an id.
    exec("INSERT INTO neurony (IdNeuronu, Nazwa, Rodzaj, GodzinaOd, GodzinaDo, Podtrzymanie) VALUES "
         "(4, 'Noc', 1, 1797, 4126, 20), (5, 'Dzień', 0, 0, 0, 600)");
    exec("SELECT setval('neurony_idneuronu_seq', 5)");
    DM->TableNeurony.refresh();
    Neurony->DodajRekord(4, "Noc", 1, 1797, 4126, 20);
    Neurony->DodajRekord(5, "Dzień", 0, 0, 0, 600);
    EXPECT_TRUE(Play(form,
                     {[&] {
                         EXPECT_EQ(form.windowTitle(), "Edycja neuronu");
                         EXPECT_EQ(form.EditNazwa->text(), "Noc");
                         EXPECT_EQ(form.ComboBoxRodzaj->currentIndex(), 1);
                         // When loaded for an edit, 1797 shows as "7" and "5" with no leading
                         // zero.
                         EXPECT_EQ(form.EditOdGodzina->text(), "7");
                         EXPECT_EQ(form.EditOdMinuta->text(), "5");
                         EXPECT_EQ(form.EditDoGodzina->text(), "16");
                         EXPECT_EQ(form.EditDoMinuta->text(), "30");
                         EXPECT_EQ(form.EditPodtrzymanie->text(), "20");
                         form.EditPodtrzymanie->setText("0");
                         form.ButtonOk->click();
                     }},
                     [&] { return form.Edytuj(4); }));
    EXPECT_EQ(Row(4), "Noc,1,1797,4126,0");

    TFormNeuronyLista lista(nullptr);
    EXPECT_EQ(lista.windowTitle(), "Neurony");
    ui::DrawGrid& grid = *lista.DrawGrid;
    // Five columns and three rows: the header and the two nodes.
    ASSERT_EQ(grid.columnCount(), 5);
    EXPECT_EQ(grid.rowCount(), 3);
    // Row 2 is the second node, id 5, which Wybrany returns at the end of the test.
    grid.setRow(2);
    // The window is shown as two-digit hours and minutes. A zero window reads "zawsze", kind 0 and
    // kind 1 have their own names, and the hold time is right-aligned, 0 included.
    ExpectCells(grid, {
                          {2, 0, "Uaktywniany poprzez", ui::DoSrodka},
                          {2, 1, "Wszystkie wejścia", ui::DoLewej},
                          {3, 1, "07:05 - 16:30", ui::DoLewej},
                          {4, 1, "0", ui::DoPrawej}, // a number, 0 included
                          {2, 2, "Dowolne wejście", ui::DoLewej},
                          {3, 2, "zawsze", ui::DoLewej},
                          {4, 2, "600", ui::DoPrawej},
                      });
    // A kind with no name gives an empty string.
    EXPECT_EQ(TFormNeuronyLista::NazwaRodzaju(7), "");
    EXPECT_EQ(lista.Wybrany(), Neurony->Znajdz(5));
}

TEST_F(SynapsaEdycjaTest, ThePresetsShowExactlyTheirStartAndEndAndStayAsSet) {
    form.WstepneIdWejscia = 2; // as a link command of the designer
    form.WstepneIdWyjscia = 2;
    const bool dodano = Play(form,
                             {[&] {
                                 EXPECT_EQ(form.windowTitle(), "Dodawanie synapsy");
                                 // Preset id 2 selects position 1 of the input list and of the
                                 // output list. The event-kind start list stays hidden in an add.
                                 EXPECT_EQ(Chosen(), (std::vector<int>{1, -1, -1, -1, 1, -1, -1}));
                                 EXPECT_FALSE(form.ComboBoxRodzajZdarzeniaWe->isVisibleTo(&form));
                                 // The focus check only holds when the window is active, so the
                                 // test also passes on a display that never activates it.
                                 EXPECT_TRUE(form.ComboBoxWejscia->hasFocus() || !form.isActiveWindow());
                                 Choose(form.ComboBoxPrzyciski, 0);
                                 // Only one start can be chosen: picking the button clears the
                                 // preset input, while the output end stays.
                                 EXPECT_EQ(Chosen(), (std::vector<int>{-1, -1, 0, -1, 1, -1, -1}));
                                 form.CheckBoxNegacja->click();
                                 form.EditOpoznienie->setText("15");
                                 form.ButtonOk->click();
                             }},
                             [&] { return form.Dodaj(); });
    ASSERT_TRUE(dodano);
    ASSERT_EQ(Synapsy->Ilosc(), 1);
    Object_Synapsa* synapsa = static_cast<Object_Synapsa*>(Synapsy->Element(0));
    // The button, id 3, is the only start, and the negation, delay 15 and output 2 are stored with
    // it.
    EXPECT_EQ(Row(synapsa->Id()), "0,0,3,0,1,15,2,0,0");
    EXPECT_EQ(synapsa->Przycisk, Przyciski->Znajdz(3)) << "linked";
    EXPECT_EQ(synapsa->Wyjscie, Wyjscia->Znajdz(2));
    EXPECT_TRUE(synapsa->Negacja);
    EXPECT_EQ(Presets(), (std::vector<int>{2, 0, 0, 0, 2, 0, 0})) << "the dialog clears none";

    // A cancelled add with other choices leaves the presets and the table unchanged.
    Play(form,
         {[&] {
             Choose(form.ComboBoxNeuronyWe, 0);
             Choose(form.ComboBoxRodzajZdarzeniaWy, 0);
             form.reject();
         }},
         [&] { return form.Dodaj(); });
    EXPECT_EQ(Presets(), (std::vector<int>{2, 0, 0, 0, 2, 0, 0})) << "nor does a cancelled add";
    EXPECT_EQ(Rows("synapsy"), 1);
}

TEST_F(SynapsaEdycjaTest, OkNeedsAStartThenAnEnd) {
    // The first Play is refused because only an end is chosen; the second step cancels it, which
    // produces the first message.
    Play(form,
         {[&] {
              Choose(form.ComboBoxWyjscia, 0);
              form.ButtonOk->click();
          },
          [&] { form.reject(); }},
         [&] { return form.Dodaj(); });
    // With all presets at 0, no list starts with anything chosen. The first OK is refused for the
    // missing end, and the second OK stores input 1 with node 4, the only node, as the end.
    EXPECT_TRUE(Play(form,
                     {[&] {
                          EXPECT_EQ(Chosen(), std::vector<int>(7, -1)) << "only the presets are shown";
                          Choose(form.ComboBoxWejscia, 0);
                          form.ButtonOk->click();
                      },
                      [&] {
                          Choose(form.ComboBoxNeuronyWy, 0);
                          form.ButtonOk->click();
                      }},
                     [&] { return form.Dodaj(); }));
    EXPECT_EQ(Messages(), (std::vector<QString>{"Należy wybrać wejście na początku synapsy.",
                                                "Należy wybrać wyjście na końcu synapsy."}));
    ExpectErrorBoxes();
    EXPECT_EQ(Rows("synapsy"), 1);
    EXPECT_EQ(Row(static_cast<Object_Synapsa*>(Synapsy->Element(0))->Id()), "1,0,0,0,0,0,0,4,0");
}

// The desk offers no event kind as a start, yet a link stored with one
// keeps it through an edit until the operator chooses another start.
TEST_F(SynapsaEdycjaTest, AnEditKeepsAnEventKindStartAndTheKindsChosenBecomePresets) {
    // The link stored here starts at event kind 5, is negated, has a delay of 3 and ends at node
    // 4. Polacz ties the record's ids to the objects, which the checks on RodzajZdarzeniaWe rely
    // on.
    exec("INSERT INTO synapsy (IdSynapsy, IdWejscia, IdNeuronuWe, IdPrzycisku, IdRodzajZdarzeniaWe, Negacja, "
         "Opoznienie, IdWyjscia, IdNeuronuWy, IdRodzajZdarzeniaWy) VALUES (1, 0, 0, 0, 5, 1, 3, 0, 4, 0)");
    exec("SELECT setval('synapsy_idsynapsy_seq', 1)");
    DM->TableSynapsy.refresh();
    Synapsy->DodajRekord(1, 0, 0, 0, 5, 0, 4, 0, true, 3)->Polacz();
    // Opens link 1 for editing, applies the change and confirms with OK.
    const auto edit = [&](std::function<void()> change) {
        return Play(form,
                    {[&] {
                        change();
                        form.ButtonOk->click();
                    }},
                    [&] { return form.Edytuj(1); });
    };

    EXPECT_TRUE(edit([&] {
        EXPECT_EQ(form.windowTitle(), "Edycja synapsy");
        // Position 0 of the start-kind list holds kind 5 and position 0 of the node end holds node
        // 4, so the stored link loads as chosen.
        EXPECT_EQ(Chosen(), (std::vector<int>{-1, -1, -1, 0, -1, 0, -1}));
        EXPECT_TRUE(form.CheckBoxNegacja->isChecked());
        EXPECT_EQ(form.EditOpoznienie->text(), "3");
        // Position 1 is kind 6, and choosing it as the end replaces node 4, which gives
        // "0,0,0,5,1,3,0,0,6".
        Choose(form.ComboBoxRodzajZdarzeniaWy, 1);
    }));
    EXPECT_EQ(Row(1), "0,0,0,5,1,3,0,0,6");
    EXPECT_EQ(Synapsa(1)->RodzajZdarzeniaWe, RodzajeZdarzen->Znajdz(5));
    EXPECT_EQ(Synapsa(1)->RodzajZdarzeniaWy, RodzajeZdarzen->Znajdz(6));
    // The event kinds of a confirmed edit become the dialog's presets.
    EXPECT_EQ(form.WstepneIdRodzajZdarzeniaWe, 5);
    EXPECT_EQ(form.WstepneIdRodzajZdarzeniaWy, 6);

    // Choosing input 1 replaces the kind start, and its preset falls back to 0.
    EXPECT_TRUE(edit([&] { Choose(form.ComboBoxWejscia, 0); }));
    EXPECT_EQ(Row(1), "1,0,0,0,1,3,0,0,6");
    EXPECT_EQ(form.WstepneIdRodzajZdarzeniaWe, 0);
}
