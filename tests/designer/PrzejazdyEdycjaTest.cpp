/*
 * Tests the passage editing dialog and its two sub-dialogs, one for intermediate passages and one
 * for holding inputs. The tests check the order of the validation messages, what Dodaj and Edytuj
 * return, and what ends up in the database tables and in the in-memory containers. SetUp seeds the
 * same four passages and their child entries in both places and sets every key sequence so that
 * saved rows get keys from 101. Scripted steps click through a dialog while it is open, and one
 * TFormPrzejazdyEdycja member is reused by each Play call in a test. The refusal tests add a
 * constraint that rejects one child row, check that the passage row, every child row and memory
 * are left unchanged, then drop the constraint.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <map>
#include <sstream>
#include <stdexcept>

#include "core/Object_Brama.h"
#include "core/Object_Czytnik.h"
#include "core/Object_Neuron.h"
#include "core/Object_Przejazd.h"
#include "core/Object_Przejazd_Podtrzymanie.h"
#include "core/Object_Przejazd_Posredni.h"
#include "core/Object_Wejscie.h"
#include "core/Object_Wyjscie.h"
#include "core/Objects_globals.h"
#include "designer/UnitPrzejazdyEdycja.h"
#include "designer/UnitPrzejazdyPosrednie.h"
#include "designer/UnitPrzejazdyWejsciaPodtrzymujace.h"
#include "platform/ui/DrawGrid.h"
#include "tests/designer/DesignerFixture.h"

namespace {

// findText returns -1 when no item matches, so the ASSERT fails the test and returns from this
// helper before setCurrentIndex can run with a bad index.
void ChooseText(QComboBox* combo, const char* text) {
    const int index = combo->findText(QString::fromUtf8(text));
    ASSERT_GE(index, 0) << text;
    combo->setCurrentIndex(index);
}

// Collects every item text in display order, so a test can compare a combo's whole content,
// including which passages it leaves out.
std::vector<QString> Items(const QComboBox* combo) {
    std::vector<QString> items;
    for (int i = 0; i < combo->count(); ++i)
        items.push_back(combo->itemText(i));
    return items;
}

// Passages 1 "Wjazd" (holding input 11, intermediate passage 2 on its gate's
// opening), 2 "Garaż" (intermediate passage 3 on input 12), 3 "Podziemie",
// all three intermediate passages, and 4 "Wyjazd", which is not one; in the
// tables and in memory alike. New rows get keys from 101 on.
class PrzejazdyEdycjaTest : public DesignerTest {
protected:
    // The gates, reader, inputs, outputs and node are added only to memory, while the passages and
    // their child entries go both into the tables and into memory with matching keys and values.
    void SetUp() override {
        DesignerTest::SetUp();
        // A skipped or failed base setup leaves nothing to seed into, so the method stops here
        // instead of failing again on every call below.
        if (IsSkipped() || HasFatalFailure())
            return;
        Bramy->DodajRekord(1, "Szlaban", 0, 0, 0, 0, 0, 0, 0, 0, BrakPolozenia, BrakPolozenia);
        Bramy->DodajRekord(2, "Brama garażu", 0, 0, 0, 0, 0, 0, 0, 0, BrakPolozenia, BrakPolozenia);
        Czytniki->DodajRekord(1, 0, 1, "Czytnik wjazdu");
        // Creates inputs 11, 12 and 13 with numbers 1 to 3 and names "Pętla 1" to "Pętla 3". The
        // input dialogs list them in that order.
        for (int id : {11, 12, 13})
            Wejscia->DodajRekord(id, 0, id - 10, "Pętla " + std::to_string(id - 10));
        Wyjscia->DodajRekord(1, 0, 0, 1, "Czerwone", 0, 0);
        Wyjscia->DodajRekord(2, 0, 0, 2, "Zielone", 0, 0);
        Neurony->DodajRekord(1, "Noc", 0, 0, 0, 0);

        exec("INSERT INTO przejazdy (IdPrzejazdu, Nazwa, IdBramy, BezCzytnika, IdCzytnika, IdWejsciaStart, "
             "IdWejsciaKoniec, Posredni, FunkcjaWycofania) VALUES "
             "(1, 'Wjazd', 1, 0, 1, 11, 12, true, false), (2, 'Garaż', 2, 1, 0, 11, 0, true, true), "
             "(3, 'Podziemie', 2, 0, 0, 0, 0, true, false), (4, 'Wyjazd', 1, 0, 1, 0, 0, false, false)");
        exec("INSERT INTO przejazdy_podtrzymanie VALUES (1, 1, 11), (2, 2, 13)");
        exec("INSERT INTO przejazdy_posrednie VALUES (1, 1, 2, true, 0, 0), (2, 2, 3, false, 12, 0)");
        // Finds the name of each table's first primary key column through pg_index, so the serial
        // sequence can be looked up without naming it. The sequence is then set to 100, so the
        // next key handed out is 101.
        for (const char* table : {"przejazdy", "przejazdy_podtrzymanie", "przejazdy_posrednie"})
            exec(std::string("SELECT setval(pg_get_serial_sequence('") + table + "', (SELECT a.attname FROM "
                 "pg_attribute a JOIN pg_index i ON a.attrelid = i.indrelid AND a.attnum = i.indkey[0] WHERE "
                 "i.indisprimary AND i.indrelid = '" + table + "'::regclass)), 100)");

        // Each passage is linked with Polacz right after it is added. All four passages exist
        // before any child entry is added, because child 2 names passage 3 as its target.
        Przejazdy->DodajRekord(1, "Wjazd", 1, false, 1, 11, 0, 12, 0, 0, 0, 0, 0, 0, 0, 0, true, false, "")->Polacz();
        Przejazdy->DodajRekord(2, "Garaż", 2, true, 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, true, true, "")->Polacz();
        Przejazdy->DodajRekord(3, "Podziemie", 2, false, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, true, false, "")
            ->Polacz();
        Przejazdy->DodajRekord(4, "Wyjazd", 1, false, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, false, false, "")
            ->Polacz();
        PrzejazdyPodtrzymanie->DodajRekord(1, 1, 11)->Polacz();
        PrzejazdyPodtrzymanie->DodajRekord(2, 2, 13)->Polacz();
        PrzejazdyPosrednie->DodajRekord(1, 1, 2, true, 0, 0)->Polacz();
        PrzejazdyPosrednie->DodajRekord(2, 2, 3, false, 12, 0)->Polacz();

        // The table components are opened only after the seed rows are inserted.
        for (db::Table* table : {&DM->TablePrzejazdy, &DM->TablePrzejazdyPodtrzymanie, &DM->TablePrzejazdyPosrednie})
            table->open();
    }

    // The Znajdz result is dereferenced without a check, so only ids that exist may be passed.
    Object_Przejazd& Przejazd(int id) { return *static_cast<Object_Przejazd*>(Przejazdy->Znajdz(id)); }

    // The child rows and the child entries, each as "key:parent:...".
    std::string ChildRows() {
        // The booleans are cast to int so that they print as 0 and 1, as ChildEntries prints them.
        // For the seed data this gives "1:1:11 2:2:13 | 1:1:2:1:0:0 2:2:3:0:12:0". An empty table
        // makes string_agg return NULL, which concat_ws drops.
        return scalar("SELECT concat_ws(' ', (SELECT string_agg(concat_ws(':', IdPrzejazdPodtrzymanie, IdPrzejazdu, "
                      "IdWejscia), ' ' ORDER BY IdPrzejazdPodtrzymanie) FROM przejazdy_podtrzymanie), '|', "
                      "(SELECT string_agg(concat_ws(':', IdPrzejazdPosredni, IdPrzejazduMacierzystego, IdPrzejazdu, "
                      "AktywacjaOtwarcieBramyMacierzystej::int, AktywacjaIdWejscia, AktywacjaIdNeuronu), ' ' "
                      "ORDER BY IdPrzejazdPosredni) FROM przejazdy_posrednie))");
    }
    // The std::map orders the entries by key, whatever order the container holds them in, so the
    // text can be compared with ChildRows' ORDER BY.
    static std::string ChildEntries() {
        std::map<int, std::string> podtrzymanie, posrednie;
        for (int i = 0; i < PrzejazdyPodtrzymanie->Rozmiar(); ++i) {
            const auto& p = *static_cast<const Object_Przejazd_Podtrzymanie*>(PrzejazdyPodtrzymanie->Element(i));
            podtrzymanie[p.Id()] = Join(p.Id(), p.IdPrzejazdu, p.IdWejscia);
        }
        for (int i = 0; i < PrzejazdyPosrednie->Rozmiar(); ++i) {
            const auto& p = *static_cast<const Object_Przejazd_Posredni*>(PrzejazdyPosrednie->Element(i));
            posrednie[p.Id()] = Join(p.Id(), p.IdPrzejazduMacierzystego, p.IdPrzejazdu,
                                     p.AktywacjaOtwarcieBramyMacierzystej, p.AktywacjaIdWejscia,
                                     p.AktywacjaIdNeuronu);
        }
        // Each holding entry is followed by a space and each intermediate entry is preceded by
        // one. This reproduces concat_ws: "a b | c" when both lists have entries, "| c" when the
        // holding list is empty, and "a b |" when the other list is empty.
        std::string text;
        for (const auto& [id, entry] : podtrzymanie)
            text += entry + " ";
        text += "|";
        for (const auto& [id, entry] : posrednie)
            text += " " + entry;
        return text;
    }
    // The fold writes every value followed by a colon. The stream prints bool as 0 or 1. For
    // example, Join(1, 1, 11) builds "1:1:11:", and pop_back then drops the last colon.
    template <class... T>
    static std::string Join(T... values) {
        std::ostringstream text;
        ((text << values << ':'), ...);
        std::string s = text.str();
        s.pop_back();
        return s;
    }
    // Every entry a passage lists as its own is one of the container's.
    static void ExpectNoStaleEntries() {
        // Compares pointers, not keys. An entry that a passage still lists after the container has
        // replaced or dropped it fails, because Znajdz returns a different object or none.
        for (int i = 0; i < Przejazdy->Rozmiar(); ++i)
            for (const Object_Przejazd_Posredni* p :
                 static_cast<const Object_Przejazd*>(Przejazdy->Element(i))->Posrednie())
                EXPECT_EQ(PrzejazdyPosrednie->Znajdz(p->Id()), p);
    }

    // In the open passage dialog: a new intermediate passage started by the
    // parent's gate opening.
    std::function<void()> AddIntermediate(const char* name) {
        // name is a string literal and form is a member, so both outlive the returned step. The
        // step opens the sub-dialog with ButtonPosredniDodaj and sets only the gate-opening
        // activation.
        return [this, name] {
            PlayIn<TFormPrzejazdyPosrednie>(form, [&] { form.ButtonPosredniDodaj->click(); },
                                            {[&](TFormPrzejazdyPosrednie& sub) {
                                                ChooseText(sub.ComboBoxPrzejazdPosredni, name);
                                                sub.CBOtwarcieBramy->setChecked(true);
                                                sub.ButtonOk->click();
                                            }});
        };
    }
    // In the open passage dialog: the chooser moves the available inputs at
    // these rows, one after the other, and is confirmed.
    std::function<void()> ChooseHolding(std::vector<int> rows) {
        // rows is copied into the closure so the step can run after this call returns. Each row
        // index applies to the grid as it stands at that move. Moved inputs leave the available
        // grid, so later rows shift up.
        return [this, rows] {
            PlayIn<TFormPrzejazdyWejsciaPodtrzymujace>(form, [&] { form.ButtonPodtrzymanieEdycja->click(); },
                                                       {[&](TFormPrzejazdyWejsciaPodtrzymujace& chooser) {
                                                           for (int row : rows) {
                                                               chooser.DrawGridDostepne->setRow(row);
                                                               chooser.ButtonDodajClick();
                                                           }
                                                           chooser.ButtonOk->click();
                                                       }});
        };
    }
    // Shared by each Play call in a test. Some fields carry over from one showing to the next, as
    // the second test checks.
    TFormPrzejazdyEdycja form;
};

} // namespace

// Each step fixes the previous complaint and adds the next one, so every OK click yields exactly
// one message in this fixed order. Name, gate, reader, withdrawal end sensor, start sensor, then
// start versus end.
TEST_F(PrzejazdyEdycjaTest, TheSixChecksRunInOrderAndTheRowHoldsEveryColumn) {
    struct Step {
        std::function<void()> change;
        const char* message;
        QWidget* focus;
    };
    const Step steps[] = {
        {[] {}, "Proszę podać nazwę przejazdu.", form.EditNazwa},
        {[&] {
             form.EditNazwa->setText("Rampa");
             Choose(form.ComboBoxBrama, -1);
         },
         "Proszę wybrać bramę.", form.ComboBoxBrama},
        {[&] { Choose(form.ComboBoxBrama, 1); }, "Proszę wybrać czytnik.", form.ComboBoxCzytnik},
        // Ticked while the passage is an intermediate one, then left ticked
        // but disabled: still asks for its end sensor, stores false.
        {[&] {
             // Ticking the intermediate box enables the withdrawal box. Unticking it disables that
             // box but leaves it checked. Validation still asks for the end sensor, while the
             // saved row holds false.
             form.CBPosredni->click();
             form.CBFunkcjaWycofania->click();
             form.CBPosredni->click();
             EXPECT_FALSE(form.CBFunkcjaWycofania->isEnabled());
             form.CheckBoxBezCzytnika->click();
             EXPECT_FALSE(form.ComboBoxCzytnik->isEnabled());
         },
         "Dla funkcji wycofania wymagany jest czujnik końcowy.", form.ComboBoxCzujnikKoniec},
        {[&] { Choose(form.ComboBoxCzujnikKoniec, 1); }, "Proszę wybrać czujnik startowy.",
         form.ComboBoxCzujnikStart},
        {[&] { Choose(form.ComboBoxCzujnikStart, 1); }, "Czujnik startowy i końcowy muszą być innymi czujnikami.",
         form.ComboBoxCzujnikKoniec},
    };
    // s points into steps, which stays alive until Play returns later in this scope.
    std::vector<std::function<void()>> play;
    for (const Step& step : steps)
        play.push_back([this, s = &step] {
            s->change();
            form.ButtonOk->click();
            // Only the last message is checked, because every earlier one was checked by its own
            // step.
            EXPECT_EQ(dialogs.messages.back().text, QString::fromUtf8(s->message));
            EXPECT_EQ(form.focusWidget(), s->focus) << s->message;
        });
    // End sensor index 3 is input 13, and the start sensor is still input 11 from the previous
    // step. The time "45" is saved as 45000. Stop index 1 and go index 2 are outputs 1 and 2. Go
    // mode index 1 is Przerywany.
    play.push_back([&] {
        EXPECT_EQ(form.windowTitle(), "Dodawanie przejazdu");
        Choose(form.ComboBoxCzujnikKoniec, 3);
        form.EditMaszCzasNiekatywnosci->setText("45");
        Choose(form.ComboBoxSygnalizatorStop, 1);
        Choose(form.ComboBoxSygnalizatorJedz, 2);
        Choose(form.ComboBoxSygnalizatorJedzTryb, 1);
        form.EditOpis->setText("Dostawy");
        form.ButtonOk->click();
    });
    Object_Przejazd* przejazd = Play(form, play, [&] { return form.Dodaj(); });
    ASSERT_NE(przejazd, nullptr);
    // One message per step. The last OK click passes every check and adds none.
    EXPECT_EQ(dialogs.messages.size(), std::size(steps));
    ExpectErrorBoxes();
    // BezCzytnika prints as 1 and IdCzytnika as 0 because no reader was chosen. Gate index 1 was
    // gate 2. The booleans print in PostgreSQL's f/t form.
    EXPECT_EQ(scalar("SELECT concat_ws(',', Nazwa, IdBramy, BezCzytnika, IdCzytnika, IdWejsciaStart, "
                     "MaxCzasNiekatywnosciZamkniecie, IdWejsciaKoniec, IdWyjsciaStop, TrybStop, "
                     "IdWyjsciaCzujnikStartowy, TrybCzujnikStartowy, IdWyjsciaCzekaj, TrybCzekaj, IdWyjsciaJedz, "
                     "TrybJedz, Posredni, FunkcjaWycofania, Opis) FROM przejazdy WHERE IdPrzejazdu = " +
                     std::to_string(przejazd->Id())),
              "Rampa,2,1,0,11,45000,13,1,0,0,0,0,0,2,1,f,f,Dostawy");
    // The first key after the sequence was set to 100.
    EXPECT_EQ(przejazd->Id(), 101);
    EXPECT_EQ(przejazd->MaxCzasNiekatywnosciZamkniecie, 45000u);
    EXPECT_FALSE(przejazd->FunkcjaWycofania);
    EXPECT_EQ(przejazd->Brama, Bramy->Znajdz(2));
    EXPECT_EQ(przejazd->WejscieKoniec, Wejscia->Znajdz(13));
    EXPECT_EQ(przejazd->WyjscieJedz, Wyjscia->Znajdz(2));
    EXPECT_EQ(przejazd->TrybJedz, Object_Przejazd::Przerywany);
    EXPECT_EQ(Przejazdy->Znajdz(101), przejazd);
}

// The first run shows passage 2 as it is in memory. The second run cancels an edit of passage 4.
// The third opens Dodaj and checks which fields it clears and which it carries over from that
// edit.
TEST_F(PrzejazdyEdycjaTest, EditShowsThePassageAndAddKeepsAllButTheNameIdsAndLists) {
    Przejazd(2).MaxCzasNiekatywnosciZamkniecie = 12500;
    Przejazd(2).TrybCzekaj = Object_Przejazd::Przerywany;
    EXPECT_FALSE(Play(form,
                      {[&] {
                          EXPECT_EQ(form.windowTitle(), "Edycja przejazdu");
                          EXPECT_EQ(form.EditNazwa->text(), "Garaż");
                          EXPECT_EQ(form.ComboBoxBrama->currentIndex(), 1);
                          EXPECT_TRUE(form.CheckBoxBezCzytnika->isChecked());
                          EXPECT_FALSE(form.ComboBoxCzytnik->isEnabled());
                          EXPECT_EQ(form.ComboBoxCzytnik->count(), 2) << "the empty item and the reader";
                          EXPECT_EQ(form.ComboBoxCzujnikStart->currentIndex(), 1);
                          // 12500 ms is shown as whole seconds, 12, so the half second is dropped.
                          EXPECT_EQ(form.EditMaszCzasNiekatywnosci->text(), "12");
                          EXPECT_EQ(form.ComboBoxSygnalizatorCzekajTryb->currentIndex(), 1);
                          EXPECT_EQ(Items(form.ComboBoxSygnalizatorCzekajTryb),
                                    (std::vector<QString>{"Ciągły", "Przerywany 1 sek."}));
                          EXPECT_TRUE(form.CBPosredni->isChecked());
                          EXPECT_TRUE(form.CBFunkcjaWycofania->isEnabled());
                          EXPECT_TRUE(form.CBFunkcjaWycofania->isChecked());
                          // A header row plus one data row. Each list holds a single entry: input
                          // 13 and intermediate entry 2.
                          EXPECT_EQ(form.DrawGridCzujnikiPodtrzymujace->rowCount(), 2);
                          EXPECT_EQ(form.DrawGridPrzejazdyPosrednie->rowCount(), 2);
                          EXPECT_EQ(Ids(form.Podtrzymanie()), std::vector<int>{13});
                          EXPECT_EQ(Ids(form.Posrednie()), std::vector<int>{2});
                          form.ButtonCancel->click();
                      }},
                      [&] { return form.Edytuj(2); }));

    // A passage whose gate is gone shows the first gate.
    Przejazd(4).IdBramy = 99;
    // Not an intermediate passage, so the withdrawal box is disabled. The changes made here are
    // dropped by the Escape key, so Edytuj returns false.
    EXPECT_FALSE(Play(form,
                      {[&] {
                          EXPECT_EQ(form.ComboBoxBrama->currentIndex(), 0);
                          EXPECT_FALSE(form.CheckBoxBezCzytnika->isChecked());
                          EXPECT_TRUE(form.ComboBoxCzytnik->isEnabled());
                          EXPECT_FALSE(form.CBFunkcjaWycofania->isEnabled());
                          form.EditMaszCzasNiekatywnosci->setText("30");
                          form.CheckBoxBezCzytnika->click();
                          form.EditOpis->setText("Nocą");
                          PressEscape(form.EditNazwa);
                      }},
                      [&] { return form.Edytuj(4); }));

    // After the cancelled edit, Dodaj clears the name, gate, reader, start sensor and both lists.
    // It keeps the time, the no-reader box and the description typed into the cancelled edit.
    Play(form,
         {[&] {
             EXPECT_EQ(form.EditNazwa->text(), "");
             EXPECT_EQ(form.ComboBoxBrama->currentIndex(), 0);
             EXPECT_EQ(form.ComboBoxCzytnik->currentIndex(), 0);
             EXPECT_EQ(form.ComboBoxCzujnikStart->currentIndex(), 0);
             EXPECT_TRUE(form.CheckBoxBezCzytnika->isChecked());
             EXPECT_EQ(form.EditMaszCzasNiekatywnosci->text(), "30");
             EXPECT_EQ(form.EditOpis->text(), "Nocą");
             EXPECT_EQ(form.DrawGridCzujnikiPodtrzymujace->rowCount(), 2) << "header and the empty row";
             EXPECT_EQ(form.Posrednie().Rozmiar(), 0);
             form.reject();
         }},
         [&] { return form.Dodaj(); });
    EXPECT_TRUE(dialogs.messages.empty());
    // Once the dialog returns, its holding list is empty again.
    EXPECT_EQ(form.Podtrzymanie().Rozmiar(), 0) << "nothing borrowed is kept once the dialog returns";
}

// A new passage's child entries carry negative working ids and are saved after the passage, with
// keys 101 and 102. Editing that passage deletes and rewrites all of its child rows under keys 103
// and 104, including those that did not change. The rows of passages 1 and 2 stay as they were.
TEST_F(PrzejazdyEdycjaTest, ANewPassagesChildRowsAreWrittenWithItAndAnEditRewritesThemUnderNewKeys) {
    const auto holding = [&] {
        PlayIn<TFormPrzejazdyWejsciaPodtrzymujace>(
            form, [&] { form.ButtonPodtrzymanieEdycja->click(); },
            {[&](TFormPrzejazdyWejsciaPodtrzymujace& chooser) {
                EXPECT_EQ(chooser.windowTitle(), "Czujniki utrzymujace przejazd");
                EXPECT_EQ(chooser.DrawGridDostepne->objectName(), "DrawGridWejsciaDostepne");
                // The header plus the three inputs, none chosen yet.
                EXPECT_EQ(chooser.DrawGridDostepne->rowCount(), 4);
                // Pętla 2 moves out of the grid, so row 2 now holds Pętla 3 and is chosen next.
                chooser.DrawGridDostepne->setRow(2); // "Pętla 2"
                chooser.ButtonDodajClick();
                chooser.DrawGridDostepne->setRow(2); // "Pętla 3"
                chooser.ButtonDodajClick();
                chooser.ButtonOk->click();
            }});
        // The chosen holding list has inputs 12 and 13, and its grid adds the header row, giving 3
        // rows.
        EXPECT_EQ(Ids(form.Podtrzymanie()), (std::vector<int>{12, 13}));
        EXPECT_EQ(form.DrawGridCzujnikiPodtrzymujace->rowCount(), 3);
    };
    const auto byNode = [&] {
        PlayIn<TFormPrzejazdyPosrednie>(form, [&] { form.ButtonPosredniDodaj->click(); },
                                        {[&](TFormPrzejazdyPosrednie& sub) {
                                            EXPECT_EQ(sub.windowTitle(), "Dodawanie przejazdu pośredniego");
                                            // Only the intermediate passages are offered, so
                                            // Wyjazd is missing. The input and node combos stay
                                            // disabled until their boxes are ticked.
                                            EXPECT_EQ(sub.EditPrzejazdGlowny->text(), "")
                                                << "the new passage has no row yet";
                                            EXPECT_EQ(Items(sub.ComboBoxPrzejazdPosredni),
                                                      (std::vector<QString>{"Wjazd", "Garaż", "Podziemie"}));
                                            EXPECT_EQ(sub.ComboBoxPrzejazdPosredni->currentIndex(), 0);
                                            EXPECT_FALSE(sub.ComboBoxWejscie->isEnabled());
                                            EXPECT_FALSE(sub.ComboBoxNeuron->isEnabled());
                                            ChooseText(sub.ComboBoxPrzejazdPosredni, "Podziemie");
                                            sub.CBNeuron->click();
                                            EXPECT_TRUE(sub.ComboBoxNeuron->isEnabled());
                                            // Neuron index 0 is node 1, "Noc", saved below as
                                            // 101:101:3:0:0:1.
                                            EXPECT_EQ(sub.ComboBoxNeuron->currentIndex(), 0);
                                            // Back from being minimised, the dialog keeps
                                            // the passage and the node chosen.
                                            sub.setWindowState(Qt::WindowMinimized);
                                            sub.setWindowState(Qt::WindowNoState);
                                            sub.ButtonOk->click();
                                        }});
    };
    Object_Przejazd* przejazd = Play(form,
                                     {[&] {
                                          form.EditNazwa->setText("Rampa");
                                          Choose(form.ComboBoxCzytnik, 1);
                                          holding();
                                      },
                                      byNode, AddIntermediate("Garaż"),
                                      [&] {
                                          // Working entries count down from -1 in the order they
                                          // were added. They keep these ids until the passage is
                                          // saved.
                                          EXPECT_EQ(Ids(form.Posrednie()), (std::vector<int>{-1, -2}));
                                          EXPECT_EQ(form.DrawGridPrzejazdyPosrednie->rowCount(), 3);
                                          form.ButtonOk->click();
                                      }},
                                     [&] { return form.Dodaj(); });
    ASSERT_NE(przejazd, nullptr);
    // Holding rows 101 and 102 are inputs 12 and 13. Intermediate 101 is Podziemie started by node
    // 1, and 102 is Garaż started by the gate opening.
    EXPECT_EQ(ChildRows(), "1:1:11 2:2:13 101:101:12 102:101:13 | 1:1:2:1:0:0 2:2:3:0:12:0 101:101:3:0:0:1 "
                           "102:101:2:1:0:0");
    EXPECT_EQ(ChildEntries(), ChildRows());
    // The saved entries point at real passages: the target is passage 3 and the parent is the new
    // passage itself.
    ASSERT_EQ(przejazd->Posrednie().size(), 2u);
    EXPECT_EQ(przejazd->Posrednie()[0]->Przejazd, &Przejazd(3));
    EXPECT_EQ(przejazd->Posrednie()[1]->Macierzysty, przejazd);
    EXPECT_EQ(static_cast<Object_Przejazd_Podtrzymanie*>(PrzejazdyPodtrzymanie->Znajdz(102))->Przejazd, przejazd);

    // Unchanged lists still get new keys; the edited entry changes in place.
    const auto byInput = [&] {
        PlayIn<TFormPrzejazdyPosrednie>(form, [&] { form.ButtonPosredniEdycja->click(); },
                                        {[&](TFormPrzejazdyPosrednie& sub) {
                                            EXPECT_EQ(sub.windowTitle(), "Edycja przejazdu pośredniego");
                                            EXPECT_EQ(sub.EditPrzejazdGlowny->text(), "Rampa");
                                            EXPECT_EQ(sub.ComboBoxPrzejazdPosredni->currentText(), "Podziemie");
                                            EXPECT_TRUE(sub.CBNeuron->isChecked());
                                            EXPECT_TRUE(sub.ComboBoxNeuron->isEnabled());
                                            sub.CBNeuron->click();
                                            sub.CBAktywacjaWejscia->click();
                                            // Input combo index 2 is input 13, so this combo has
                                            // no empty first item. The entry becomes
                                            // 103:101:3:0:13:0, with the node cleared.
                                            Choose(sub.ComboBoxWejscie, 2);
                                            sub.ButtonOk->click();
                                        }});
    };
    EXPECT_TRUE(Play(form,
                     {[&] {
                          EXPECT_EQ(form.IdPrzejazdu, przejazd->Id());
                          form.DrawGridPrzejazdyPosrednie->setRow(1);
                          byInput();
                          form.ButtonOk->click();
                      }},
                     [&] { return form.Edytuj(przejazd->Id()); }));
    // Rewritten under keys 103 and 104 even though only one entry changed.
    EXPECT_EQ(ChildRows(), "1:1:11 2:2:13 103:101:12 104:101:13 | 1:1:2:1:0:0 2:2:3:0:12:0 103:101:3:0:13:0 "
                           "104:101:2:1:0:0");
    EXPECT_EQ(ChildEntries(), ChildRows());
    EXPECT_EQ(przejazd->Posrednie().size(), 2u);
    ExpectNoStaleEntries();
    EXPECT_TRUE(dialogs.messages.empty());
}

// The edit removes the intermediate entry and the holding input, adds Podziemie, then cancels. The
// database rows, the container entries and even passage 1's entry pointer must all be the same
// afterwards.
TEST_F(PrzejazdyEdycjaTest, CancelLeavesTheChildrenAsTheyWere) {
    const std::string rows = ChildRows();
    const std::string entries = ChildEntries();
    Object_Przejazd_Posredni* posredni = Przejazd(1).Posrednie().at(0);
    // Answers the confirmation that ButtonPosredniUsunClick asks before it removes the entry.
    dialogs.messageAnswers = {platform::ui::Yes};
    const auto giveBack = [&] {
        PlayIn<TFormPrzejazdyWejsciaPodtrzymujace>(form, [&] { form.ButtonPodtrzymanieEdycja->click(); },
                                                   {[&](TFormPrzejazdyWejsciaPodtrzymujace& chooser) {
                                                       chooser.DrawGridWybrane->setRow(1);
                                                       chooser.ButtonUsunClick();
                                                       chooser.ButtonOk->click();
                                                   }});
    };
    EXPECT_FALSE(Play(form,
                      {[&] {
                           form.DrawGridPrzejazdyPosrednie->setRow(1);
                           form.ButtonPosredniUsunClick();
                           EXPECT_EQ(form.Posrednie().Rozmiar(), 0);
                           giveBack();
                       },
                       AddIntermediate("Podziemie"),
                       [&] {
                           EXPECT_EQ(form.Podtrzymanie().Rozmiar(), 0);
                           EXPECT_EQ(form.Posrednie().Rozmiar(), 1);
                           form.ButtonCancel->click();
                       }},
                      [&] { return form.Edytuj(1); }));
    // Only the confirmation question appears. Cancelling asks nothing and reports nothing.
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].caption, "Usuwanie przejazdu pośredniego");
    EXPECT_EQ(dialogs.messages[0].text, "Czy usunąć wybrany przejazd pośredni?");
    EXPECT_EQ(dialogs.messages[0].icon, platform::ui::Icon::Question);
    EXPECT_EQ(ChildRows(), rows);
    EXPECT_EQ(ChildEntries(), entries);
    EXPECT_EQ(Przejazd(1).Posrednie(), std::vector<Object_Przejazd_Posredni*>{posredni});
}

// The third child row written (holding input, then the two intermediate
// passages) is refused: the passage's row and every child row go back,
// memory is not touched, one message says why.
TEST_F(PrzejazdyEdycjaTest, ARefusedChildRowTakesThePassageAndAllItsRowsBack) {
    struct Case {
        const char* name;
        const char* constraint;
        const char* intermediate;
        const char* message;
    };
    // NOT VALID keeps PostgreSQL from checking the existing row 2:2:3 against the new CHECK. The
    // UNIQUE constraint can be created because the seed rows differ, and the second Garaż entry
    // added with the gate flag then repeats the first one, (1, 2, true).
    const Case cases[] = {
        {"a check", "ALTER TABLE przejazdy_posrednie ADD CONSTRAINT odmowa CHECK (IdPrzejazdu <> 3) NOT VALID",
         "Podziemie", "Zapis do bazy danych nie powiódł się"},
        {"a duplicate",
         "ALTER TABLE przejazdy_posrednie ADD CONSTRAINT odmowa UNIQUE (IdPrzejazduMacierzystego, IdPrzejazdu, "
         "AktywacjaOtwarcieBramyMacierzystej)",
         "Garaż", "Przejazd pośredni już istnieje"},
    };
    // These snapshots are taken before any case runs and must hold after each one.
    const std::string rows = ChildRows();
    const std::string entries = ChildEntries();
    const std::string passages = scalar("SELECT string_agg(concat_ws(':', IdPrzejazdu, Nazwa), ' ') FROM przejazdy");
    Object_Przejazd_Posredni* posredni = Przejazd(1).Posrednie().at(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case adds one constraint and drops it at the end of its loop, so the next case
        // starts from the seeded schema.
        exec(c.constraint);
        dialogs.messages.clear();
        // Edit: the passage's holding input and its entry to "Garaż" come first.
        EXPECT_FALSE(Play(form,
                          {[&] { form.EditNazwa->setText("Nowa nazwa"); }, AddIntermediate(c.intermediate),
                           [&] { form.ButtonOk->click(); }},
                          [&] { return form.Edytuj(1); }));
        // The rejected save leaves the in-memory name and the entry pointer unchanged.
        EXPECT_EQ(Przejazd(1).Nazwa.str(), "Wjazd");
        EXPECT_EQ(Przejazd(1).Posrednie(), std::vector<Object_Przejazd_Posredni*>{posredni});

        // For a new passage the holding input 11 and the Garaż entry are written first. The case's
        // intermediate entry is the third child row and is refused.
        EXPECT_EQ(Play(form,
                       {[&] {
                            form.EditNazwa->setText("Rampa");
                            Choose(form.ComboBoxCzytnik, 1);
                        },
                        ChooseHolding({1}), AddIntermediate("Garaż"), AddIntermediate(c.intermediate),
                        [&] { form.ButtonOk->click(); }},
                       [&] { return form.Dodaj(); }),
                  nullptr);

        // One message for the refused edit and one for the refused new passage, each starting with
        // the case's text.
        ASSERT_EQ(dialogs.messages.size(), 2u) << "one message for each refusal";
        for (const auto& message : dialogs.messages)
            EXPECT_TRUE(message.text.startsWith(QString::fromUtf8(c.message))) << message.text.toStdString();
        ExpectErrorBoxes();
        EXPECT_EQ(ChildRows(), rows);
        EXPECT_EQ(ChildEntries(), entries);
        EXPECT_EQ(scalar("SELECT string_agg(concat_ws(':', IdPrzejazdu, Nazwa), ' ') FROM przejazdy"), passages);
        // No passage was added to memory, and the connection has left its transaction.
        EXPECT_EQ(Przejazdy->Ilosc(), 4);
        EXPECT_FALSE(DM->FDConnection.inTransaction());
        ExpectNoStaleEntries();
        // Dropped so that the next case, and the successful edit after the loop, are not refused.
        exec("ALTER TABLE przejazdy_posrednie DROP CONSTRAINT odmowa");
    }

    // The table components read the rows back after each rollback: the
    // same edit now goes through.
    EXPECT_TRUE(Play(form, {AddIntermediate("Podziemie"), [&] { form.ButtonOk->click(); }},
                     [&] { return form.Edytuj(1); }));
    EXPECT_EQ(ChildEntries(), ChildRows());
    EXPECT_EQ(Przejazd(1).Posrednie().size(), 2u);
}

// A refused holding row is reported as well, and takes the rest back.
TEST_F(PrzejazdyEdycjaTest, ARefusedHoldingRowIsReportedAndTakesTheRestBack) {
    // NOT VALID leaves the existing holding row 2:2:13 in place. Only new rows with input 13 are
    // refused.
    exec("ALTER TABLE przejazdy_podtrzymanie ADD CHECK (IdWejscia <> 13) NOT VALID");
    const std::string rows = ChildRows();
    // Passage 1 already holds input 11, so the available grid starts at Pętla 2, and row 2 is
    // input 13, which is refused.
    EXPECT_FALSE(Play(form, {ChooseHolding({2}) /* "Pętla 3" */, [&] { form.ButtonOk->click(); }},
                      [&] { return form.Edytuj(1); }));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages[0].text.startsWith("Zapis do bazy danych nie powiódł się"));
    EXPECT_EQ(ChildRows(), rows);
    // Memory is compared with the same snapshot as the table, since the two matched before the
    // edit.
    EXPECT_EQ(ChildEntries(), rows);
}

// The sub-dialog runs on its own, with no parent dialog, for passage 2 and an empty working list.
// The second dialog then adds an entry for passage 3 to the same list.
TEST_F(PrzejazdyEdycjaTest, TheIntermediatePassageDialogChecksInOrderAndRefusesACycle) {
    TFormPrzejazdyPosrednie sub(nullptr);
    // The working list that Dodaj adds to; it holds one entry after the first run.
    Objects_Przejazdy_Posrednie lista;
    struct Step {
        std::function<void()> change;
        const char* message;
    };
    const Step steps[] = {
        {[&] {
             EXPECT_EQ(sub.EditPrzejazdGlowny->text(), "Garaż");
             EXPECT_EQ(Items(sub.ComboBoxPrzejazdPosredni), (std::vector<QString>{"Wjazd", "Podziemie"}))
                 << "intermediate passages but the parent";
             Choose(sub.ComboBoxPrzejazdPosredni, -1);
         },
         "Należy wybrać przejazd pośredni."},
        {[&] { Choose(sub.ComboBoxPrzejazdPosredni, 0); }, "Należy wybrać zdarzenie aktywujące przejazd pośredni."},
        {[&] {
             // Ticking input activation fills the second check, so the next OK click reports the
             // missing input instead.
             sub.CBAktywacjaWejscia->click();
             Choose(sub.ComboBoxWejscie, -1);
         },
         "Należy wybrać wejście aktywujące przejazd pośredni."},
        {[&] {
             // Input index 2 is input 13 and neuron index 0 is node 1. Both are kept, as the
             // result "-1:2:3:0:13:1" shows.
             Choose(sub.ComboBoxWejscie, 2);
             sub.CBNeuron->click();
             Choose(sub.ComboBoxNeuron, -1);
         },
         "Należy wybrać neuron aktywujący przejazd pośredni."},
        // "Wjazd" starts "Garaż" already.
        {[&] { Choose(sub.ComboBoxNeuron, 0); }, "Przejazd pośredni tworzy cykl z przejazdem macierzystym."},
    };
    std::vector<std::function<void()>> play;
    for (const Step& step : steps)
        play.push_back([&, s = &step] {
            s->change();
            sub.ButtonOk->click();
            EXPECT_EQ(dialogs.messages.back().text, QString::fromUtf8(s->message));
        });
    play.push_back([&] {
        ChooseText(sub.ComboBoxPrzejazdPosredni, "Podziemie");
        sub.ButtonOk->click();
    });
    // Parent passage 2. Its own name appears as the main passage and is left out of the combo.
    Object_Przejazd_Posredni* posredni = Play(sub, play, [&] { return sub.Dodaj(lista, 2); });
    ASSERT_NE(posredni, nullptr);
    EXPECT_EQ(dialogs.messages.size(), std::size(steps));
    ExpectErrorBoxes();
    // Working id -1, parent 2, target Podziemie (3), no gate-opening activation, input 13, node 1.
    EXPECT_EQ(Join(posredni->Id(), posredni->IdPrzejazduMacierzystego, posredni->IdPrzejazdu,
                   posredni->AktywacjaOtwarcieBramyMacierzystej, posredni->AktywacjaIdWejscia,
                   posredni->AktywacjaIdNeuronu),
              "-1:2:3:0:13:1");
    EXPECT_EQ(posredni->Macierzysty, nullptr) << "a working entry does not sign in at the running passage";

    // Through an intermediate passage's own: "Wjazd" starts "Garaż", which
    // starts "Podziemie".
    TFormPrzejazdyPosrednie other(nullptr);
    // Cleared so that Messages shows only what the second dialog reports.
    dialogs.messages.clear();
    // Choosing Wjazd as an intermediate passage of Podziemie is refused. The cycle is found
    // through the seeded chain Wjazd to Garaż to Podziemie, not just through a direct link.
    EXPECT_EQ(Play(other,
                   {[&] {
                        ChooseText(other.ComboBoxPrzejazdPosredni, "Wjazd");
                        other.CBOtwarcieBramy->click();
                        other.ButtonOk->click();
                    },
                    [&] { other.ButtonCancel->click(); }},
                   [&] { return other.Dodaj(lista, 3); }),
              nullptr);
    EXPECT_EQ(Messages(), std::vector<QString>{"Przejazd pośredni tworzy cykl z przejazdem macierzystym."});
    // The refused entry is not added, so the list still holds only the first dialog's entry.
    EXPECT_EQ(lista.Rozmiar(), 1);
}
