/*
 * Tests the address edit dialog. It checks the order of the required-field checks and that the
 * typed texts are stored unchanged. It checks that street and number alone decide whether an
 * address is a duplicate, and that the form keeps its texts between showings. It also checks what
 * happens when a row is deleted underneath an edit, and that an edit reaches the published encoder
 * snapshot. Type fills all four fields; Add wraps it in PlayOk around Dodaj, and Row joins the
 * stored columns with '|'.
 */
#include <QLineEdit>
#include <QPushButton>

#include "core/Object_Adres.h"
#include "core/Object_Lokal.h"
#include "core/Objects_globals.h"
#include "devices/MigawkaEnkoderow.h"
#include "devices/Object_Enkoder.h"
#include "residents/UnitAdresyEdycja.h"
#include "tests/residents/ResidentsFixture.h"

namespace {

class AdresyEdycjaTest : public ResidentsTest {
protected:
    void Type(const QString& postcode, const QString& town, const QString& street, const QString& number) {
        form.EditKodPocztowy->setText(postcode);
        form.EditMiejscowosc->setText(town);
        form.EditUlica->setText(street);
        form.EditNumer->setText(number);
    }
    Object_Adres* Add(const QString& postcode, const QString& town, const QString& street, const QString& number) {
        return PlayOk(form, *form.ButtonOk, [&] { Type(postcode, town, street, number); }, [&] { return form.Dodaj(); });
    }
    std::string Row(int id) {
        return scalar("SELECT concat_ws('|', KodPocztowy, Miejscowosc, Ulica, Numer) FROM adresy WHERE IdAdresu = " +
                      std::to_string(id));
    }
    TFormAdresyEdycja form;
};

} // namespace

// Three OK presses: the first, with every field empty, names only the town; the second names the
// street; the third saves.
TEST_F(AdresyEdycjaTest, TownThenStreetAreCheckedAndTextsStoredAsTyped) {
    Object_Adres* a = Play(form,
                           {[&] { form.ButtonOk->click(); },
                            [&] {
                                form.EditMiejscowosc->setText(" Łódź ");
                                form.ButtonOk->click();
                            },
                            [&] {
                                form.EditUlica->setText("Piotrkowska ");
                                form.ButtonOk->click();
                            }},
                           [&] { return form.Dodaj(); });
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(form.windowTitle(), "Dodawanie adresu");
    EXPECT_EQ(Messages(), (std::vector<QString>{"Należy wpisać miejscowość.", "Należy wpisać nazwę ulicy."}))
        << "with both empty only the town is named";
    ExpectErrorBoxes();
    // Leading and trailing blanks survive into the row and the element, and the empty postcode and
    // number still leave their separators.
    EXPECT_EQ(Row(a->Id()), "| Łódź |Piotrkowska |") << "postcode and number may be empty; nothing is trimmed";
    EXPECT_EQ(a->Miejscowosc.str(), " Łódź ");
    EXPECT_EQ(Adresy->Znajdz(a->Id()), a);
}

TEST_F(AdresyEdycjaTest, TheStreetAndNumberAreTheKeyWhateverTheTown) {
    ASSERT_NE(Add("00950", "Warszawa", "Długa", "7"), nullptr);
    // Only the postcode and town differ, and that is not enough to make a new address.
    EXPECT_EQ(Add("80001", "Gdańsk", "Długa", "7"), nullptr);
    EXPECT_EQ(Messages(), (std::vector<QString>{"Taki adres już istnieje"}));
    ExpectErrorBoxes();
    EXPECT_EQ(Rows("adresy"), 1);
    EXPECT_EQ(Adresy->Rozmiar(), 1);
}

TEST_F(AdresyEdycjaTest, AddAfterEditStartsFromTheEditedTexts) {
    Object_Adres* a = Add("00950", "Warszawa", "Długa", "7");
    // Its result is not checked; it only ensures the form last held other texts before the edit.
    Add("00950", "Warszawa", "Krótka", "1");
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(Play(form,
                     {[&] {
                          EXPECT_EQ(form.windowTitle(), "Edycja adresu");
                          EXPECT_EQ(form.EditUlica->text(), "Długa");
                          form.EditNumer->setText("7a");
                          form.ButtonOk->click();
                      }},
                     [&] { return form.Edytuj(a->Id()); }));
    EXPECT_EQ(Row(a->Id()), "00950|Warszawa|Długa|7a");
    EXPECT_EQ(a->Numer.str(), "7a");

    // Dodaj starts from the texts left by the edit, so pressing OK at once repeats Długa 7a and
    // hits the duplicate check against the very address just edited.
    EXPECT_EQ(Play(form,
                   {[&] {
                        EXPECT_EQ(form.EditUlica->text(), "Długa");
                        EXPECT_EQ(form.EditNumer->text(), "7a");
                        form.ButtonOk->click();
                    }},
                   [&] { return form.Dodaj(); }),
              nullptr);
    EXPECT_EQ(Messages(), (std::vector<QString>{"Taki adres już istnieje"})) << "unchanged, it is the edited one";
}

TEST_F(AdresyEdycjaTest, EditingAnAddressWhoseRowWentTellsTheOperator) {
    Object_Adres* a = Add("", "Kraków", "Rynek", "1");
    ASSERT_NE(a, nullptr);
    // Every address row is removed, so the edit's update finds no row to change.
    exec("DELETE FROM adresy");
    EXPECT_FALSE(Play(form,
                      {[&] {
                           form.EditNumer->setText("2");
                           form.ButtonOk->click();
                       }},
                      [&] { return form.Edytuj(a->Id()); }));
    EXPECT_EQ(Messages(), (std::vector<QString>{
                              "Ten element został w międzyczasie usunięty z bazy danych. Zmiany nie zostały zapisane."}));
    // After the refused save, the element keeps its old number.
    EXPECT_EQ(a->Numer.str(), "1");
}

TEST_F(AdresyEdycjaTest, AnEditReachesTheEncodersSnapshot) {
    Object_Adres* a = Add("00950", "Warszawa", "Długa", "7");
    ASSERT_NE(a, nullptr);
    // Builds a chain for the snapshot to hold: central 5, an encoder under it, and a flat at
    // address a, which ZnajdzPin(5, 1234) later finds.
    KontenerGlobalny(NrCentrale)->Nowy(5);
    Enkodery->Dodaj(1, "Furtka", 0x7f000001, 5000, 5001, 443, 4443, 5);
    Lokale->DodajRekord(10, a->Id(), "12", 5, 1234, true, 1, false, "", 0, false, true, 0)->Polacz();
    // Published before the edit, so the new texts in the snapshot can only come from the edit
    // publishing it again.
    OpublikujMigawkeEnkoderow();
    ASSERT_TRUE(Play(form,
                     {[&] {
                          Type("31000", "Kraków", "Floriańska", "3");
                          form.ButtonOk->click();
                      }},
                     [&] { return form.Edytuj(a->Id()); }));
    const LokalMigawki* lokal = MigawkaEnkoderowTeraz()->ZnajdzPin(5, 1234);
    ASSERT_NE(lokal, nullptr);
    EXPECT_EQ(lokal->KodPocztowy, "31000");
    EXPECT_EQ(lokal->Miejscowosc, "Kraków");
    // In the snapshot, Ulica joins street, building number and the flat's designation.
    EXPECT_EQ(lokal->Ulica, "Floriańska 3 12");
    EXPECT_EQ(static_cast<Object_Lokal*>(Lokale->Znajdz(10))->Adres, a) << "the flat keeps its address";
}
