/*
 * Drives the gate editor dialog and the picker of group rights to gates through scripted steps on
 * a test database, then checks the messages shown, the rows stored and the objects kept in memory.
 * Play takes a dialog, a list of steps and a call that opens it, runs the steps on the open dialog
 * and returns that call's result. BramyEdycjaTest provides a Polish locale with outputs 1 and 2
 * and inputs 11 and 12. Its Add fills a gate that passes every check and lets the test change
 * fields before OK, and Row reads the stored columns back as one string. BramyGrupyTest provides
 * three gates and a caller's list that holds one right.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>

#include <map>

#include "core/Object_Brama.h"
#include "core/Object_Miejsce_Parkingowe.h"
#include "core/Object_Wejscie.h"
#include "core/Object_Wyjscie.h"
#include "core/Objects_globals.h"
#include "core/Object_Grupa_Uzytkownikow_Brama.h"
#include "designer/UnitBramyEdycja.h"
#include "designer/UnitBramyGrupyUzytkownikow.h"
#include "platform/ui/DrawGrid.h"
#include "tests/designer/DesignerFixture.h"

namespace {

// Outputs 1 and 2, inputs 11 and 12, on a desk whose decimal separator is
// a comma.
class BramyEdycjaTest : public DesignerTest {
protected:
    // When the base setup was skipped or failed, nothing is added, so no records are written
    // without the base fixture's state.
    void SetUp() override {
        DesignerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The Polish locale makes the comma the decimal separator, so the coordinate checks below
        // accept "52,25" and refuse "52.25".
        QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
        // In the open-output combo, index 0 is output 1 and index 1 is output 2, as the ids stored
        // by the tests show.
        for (int id : {1, 2})
            Wyjscia->DodajRekord(id, 0, 0, id, "Wyjście " + std::to_string(id), 0, 0);
        // In ChecksRunInOrder, index 2 of a limit-switch combo selects input 12.
        for (int id : {11, 12})
            Wejscia->DodajRekord(id, 0, id - 10, "Wejście " + std::to_string(id));
        DM->TableBramy.open();
    }
    void TearDown() override {
        // Restoring the C locale keeps the comma separator out of later tests in the same process.
        QLocale::setDefault(QLocale::c());
        DesignerTest::TearDown();
    }

    // A complete gate on output 1; fill changes what the test is about.
    Object_Brama* Add(std::function<void()> fill) {
        // Both coordinates are set to 360, which Row shows as NULL and which Wspolrzedna returns
        // for unreadable text. Together with a name and the first output, this passes every check.
        // The result is the new gate, or nullptr when the dialog was closed without saving.
        return Play(form,
                    {[&] {
                         form.EditNazwa->setText("Wjazd");
                         Choose(form.ComboBoxWyjscieOtworz, 0);
                         form.EditGeoSzerokosc->setText("360");
                         form.EditGeoDlugosc->setText("360");
                         // fill runs after the defaults and before OK, so it can override any of
                         // them, for example by picking output 2 as the opening output.
                         fill();
                         form.ButtonOk->click();
                     }},
                    [&] { return form.Dodaj(); });
    }
    // Uses coalesce because concat_ws drops NULL arguments: a missing coordinate would shift every
    // later position instead of showing as NULL. The database prints decimals with a dot, for
    // example 52.25.
    std::string Row(int id) {
        return scalar("SELECT concat_ws(',', Nazwa, IdWyjsciaOtworz, IdWyjsciaZamknij, CzasImpulsOtworz, "
                      "CzasImpulsZamknij, CzasOtwierania, CzasZamykania, IdWejsciaKrancowkaOtwarcia, "
                      "IdWejsciaKrancowkaZamkniecia, coalesce(GeoSzerokosc::text, 'NULL'), "
                      "coalesce(GeoDlugosc::text, 'NULL')) FROM bramy WHERE IdBramy = " +
                      std::to_string(id));
    }
    // A single dialog serves every Play call in a test, so what one call leaves in its fields is
    // visible to the next.
    TFormBramyEdycja form;
};

} // namespace

// A coordinate is accepted only when its text reads back exactly as typed. "52,250" and "052,25"
// both parse to 52.25 but print as "52,25", so they are refused. Empty text and non-finite values
// are refused too.
TEST_F(BramyEdycjaTest, ACoordinateMustReadBackAsTyped) {
    const std::pair<const char*, bool> cases[] = {
        {"", false}, {"52,25", true}, {"52.25", false}, {"52,250", false}, {"052,25", false},
        {"360", true}, {"0", true},   {"-17,5", true},  {"abc", false}, {"nan", false},
        {"inf", false}, {"-inf", false},
    };
    for (const auto& [text, accepted] : cases)
        EXPECT_EQ(TFormBramyEdycja::PoprawnaWspolrzedna(text), accepted) << text;
    EXPECT_EQ(TFormBramyEdycja::TekstWspolrzednej(52.25), "52,25");
    EXPECT_EQ(TFormBramyEdycja::Wspolrzedna("abc"), 360.0);
}

// Each refused click shows one message for the first failing check and leaves the dialog open. The
// steps fix one field at a time, so the messages come in the order of the checks: name, opening
// output, latitude, longitude.
TEST_F(BramyEdycjaTest, ChecksRunInOrderAndTheRowHoldsEveryColumn) {
    Object_Brama* brama = Play(form,
                               {[&] {
                                    EXPECT_EQ(form.windowTitle(), "Dodawanie bramy");
                                    form.ButtonOk->click();
                                },
                                [&] {
                                    // A single blank counts as a name and is stored as " ", as the
                                    // first column of the expected row shows.
                                    form.EditNazwa->setText(" ");
                                    form.ButtonOk->click();
                                },
                                [&] {
                                    Choose(form.ComboBoxWyjscieOtworz, 1);
                                    form.ButtonOk->click();
                                },
                                [&] {
                                    form.EditGeoSzerokosc->setText("52,25");
                                    form.ButtonOk->click();
                                },
                                [&] {
                                    // Times are typed in seconds and stored in milliseconds: 3
                                    // becomes 3000 and 12 becomes 12000. Fields left empty are
                                    // stored as 0, and the longitude of 360 is stored as NULL.
                                    form.EditGeoDlugosc->setText("360");
                                    Choose(form.ComboBoxWyjscieZamknij, 1);
                                    form.EditCzasImpulsOtworz->setText("3");
                                    form.EditCzasOtwierania->setText("12");
                                    form.CheckBoxKrancowkaOtwarcia->click();
                                    Choose(form.ComboBoxKrancowkaOtwarcia, 2);
                                    // Ticked without a choice: no input.
                                    form.CheckBoxKrancowkaZamkniecia->click();
                                    form.ButtonOk->click();
                                }},
                               [&] { return form.Dodaj(); });
    ASSERT_NE(brama, nullptr);
    EXPECT_EQ(Messages(), (std::vector<QString>{"Nazwa bramy nie może być pusta.",
                                                "Proszę wybrać wyjście otwierające bramę.",
                                                "Nieprawidłowa wartość szerokość geograficzna.",
                                                "Nieprawidłowa wartość długość geograficzna."}));
    ExpectErrorBoxes();
    // Traced: name " ", opening output 2, closing output 1 (index 1 of its combo), pulse 3000,
    // travel 12000, opening limit input 12, closing limit 0, latitude 52.25, longitude NULL.
    EXPECT_EQ(Row(brama->Id()), " ,2,1,3000,0,12000,0,12,0,52.25,NULL");
    EXPECT_EQ(brama->CzasImpulsOtworz, 3000u);
    EXPECT_EQ(brama->GeoDlugosc, 360.0);
    EXPECT_EQ(brama->WyjscieOtworz, Wyjscia->Znajdz(2));
    EXPECT_EQ(brama->KrancowkaOtwarcia, Wejscia->Znajdz(12));
    EXPECT_EQ(Bramy->Znajdz(brama->Id()), brama);
}

// The times are typed in seconds and stored in milliseconds in integer
// columns: a time whose milliseconds pass them is refused, not stored as
// the largest number of milliseconds. The longest that fits is stored as
// typed.
TEST_F(BramyEdycjaTest, ATimePastWhatItsColumnHoldsIsRefused) {
    using F = TFormBramyEdycja;
    // Member pointers let one loop set each of the four time fields in turn on the same form.
    const std::pair<const char*, QLineEdit* F::*> fields[] = {
        {"opening pulse", &F::EditCzasImpulsOtworz},
        {"opening travel", &F::EditCzasOtwierania},
        {"closing pulse", &F::EditCzasImpulsZamknij},
        {"closing travel", &F::EditCzasZamykania},
    };
    // The row count taken before the loop shows that no refused time inserts a row.
    const int rows = Rows("bramy");
    for (const auto& [name, field] : fields)
        for (const QString& seconds : {QStringLiteral("2147484"), QStringLiteral("3000000")}) {
            SCOPED_TRACE(std::string(name) + " " + seconds.toStdString());
            dialogs.messages.clear();
            bool open = false;
            EXPECT_EQ(Play(form,
                           {[&, field = field] {
                               form.EditNazwa->setText("Wjazd");
                               Choose(form.ComboBoxWyjscieOtworz, 0);
                               form.EditGeoSzerokosc->setText("360");
                               form.EditGeoDlugosc->setText("360");
                               // Every time field is set to 1 and then only the one under test
                               // gets the large value, so that field alone can cause the refusal.
                               for (const auto& other : fields)
                                   (form.*other.second)->setText("1");
                               (form.*field)->setText(seconds);
                               form.ButtonOk->click();
                               // A refused value leaves the dialog visible. reject then closes it,
                               // so Play returns nullptr, which the EXPECT_EQ requires.
                               open = form.isVisible();
                               if (open)
                                   form.reject();
                           }},
                           [&] { return form.Dodaj(); }),
                      nullptr);
            EXPECT_TRUE(open);
            EXPECT_EQ(Messages(), std::vector<QString>{"Nieprawidłowa wartość czasu."});
            EXPECT_EQ(Rows("bramy"), rows);
        }

    dialogs.messages.clear();
    // 2147483 seconds is 2147483000 ms, the largest whole number of seconds whose milliseconds
    // still fit in the column.
    Object_Brama* brama = Add([&] {
        for (const auto& field : fields)
            (form.*field.second)->setText("2147483");
    });
    ASSERT_NE(brama, nullptr);
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(Row(brama->Id()), "Wjazd,1,0,2147483000,2147483000,2147483000,2147483000,0,0,NULL,NULL");
    EXPECT_EQ(brama->CzasOtwierania, 2147483000u);
}

TEST_F(BramyEdycjaTest, EditShowsTheGateAndAddKeepsAllButTheNameAndOutputs) {
    Object_Brama* brama = Add([&] {
        Choose(form.ComboBoxWyjscieZamknij, 2);
        form.CheckBoxKrancowkaZamkniecia->click();
        Choose(form.ComboBoxKrancowkaZamkniecia, 1);
        form.EditGeoSzerokosc->setText("52,25");
        form.EditCzasZamykania->setText("7");
    });
    ASSERT_NE(brama, nullptr);

    ASSERT_TRUE(Play(form,
                     {[&] {
                         EXPECT_EQ(form.windowTitle(), "Edycja bramy");
                         EXPECT_EQ(form.EditNazwa->text(), "Wjazd");
                         EXPECT_EQ(form.ComboBoxWyjscieZamknij->currentIndex(), 2);
                         EXPECT_FALSE(form.CheckBoxKrancowkaOtwarcia->isChecked());
                         EXPECT_FALSE(form.ComboBoxKrancowkaOtwarcia->isEnabled());
                         EXPECT_TRUE(form.CheckBoxKrancowkaZamkniecia->isChecked());
                         EXPECT_TRUE(form.ComboBoxKrancowkaZamkniecia->isEnabled());
                         EXPECT_EQ(form.ComboBoxKrancowkaZamkniecia->currentIndex(), 1);
                         EXPECT_EQ(form.EditGeoSzerokosc->text(), "52,25");
                         EXPECT_EQ(form.EditCzasZamykania->text(), "7");
                         form.ButtonOk->click();
                     }},
                     [&] { return form.Edytuj(brama->Id()); }));

    // Opening Dodaj right after Edytuj clears the name and both outputs. The limit switches, the
    // latitude and the other fields keep what the edited gate showed.
    Play(form,
         {[&] {
             EXPECT_EQ(form.EditNazwa->text(), "");
             EXPECT_EQ(form.ComboBoxWyjscieOtworz->currentIndex(), -1);
             EXPECT_EQ(form.ComboBoxWyjscieZamknij->currentIndex(), 0);
             EXPECT_TRUE(form.CheckBoxKrancowkaZamkniecia->isChecked());
             EXPECT_EQ(form.ComboBoxKrancowkaZamkniecia->currentIndex(), 1);
             EXPECT_EQ(form.EditGeoSzerokosc->text(), "52,25");
             form.reject();
         }},
         [&] { return form.Dodaj(); });
}

TEST_F(BramyEdycjaTest, AGateWhoseOpenOutputIsGoneAsksForOne) {
    Object_Brama* brama = Add([&] { Choose(form.ComboBoxWyjscieOtworz, 1); });
    ASSERT_NE(brama, nullptr);
    // Odlacz removes output 2 from the list and returns it, and delete frees it. After that, the
    // gate's opening output no longer resolves.
    delete Wyjscia->Odlacz(Wyjscia->Znajdz(2));

    EXPECT_TRUE(Play(form,
                     {[&] {
                          // An output that no longer exists shows as no choice, so a bare OK is
                          // refused with the opening-output message.
                          EXPECT_EQ(form.ComboBoxWyjscieOtworz->currentIndex(), -1);
                          form.ButtonOk->click();
                      },
                      [&] {
                          Choose(form.ComboBoxWyjscieOtworz, 0);
                          form.ButtonOk->click();
                      }},
                     [&] { return form.Edytuj(brama->Id()); }));
    EXPECT_EQ(Messages(), std::vector<QString>{"Proszę wybrać wyjście otwierające bramę."});
    // Index 0 is output 1, so the edit saves the new output in place of the one that is gone.
    EXPECT_EQ(brama->IdWyjsciaOtworz, 1);
}

namespace {

// Three gates; the caller's list holds a right to gate 2 with buttons 1 and 3.
class BramyGrupyTest : public DesignerTest {
protected:
    void SetUp() override {
        DesignerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        for (int id : {1, 2, 3})
            Bramy->DodajRekord(id, "Brama " + std::to_string(id), 0, 0, 0, 0, 0, 0, 0, 0, BrakPolozenia,
                               BrakPolozenia);
        // Right id 7 gives gate 2 the mask 0b0101, which means buttons 1 and 3.
        lista.DodajRekord(7, 5, 2, 0b0101)->Polacz();
    }
    const Object_Grupa_Uzytkownikow_Brama& Prawo(const Objects& l, int i) {
        return *static_cast<const Object_Grupa_Uzytkownikow_Brama*>(l.Element(i));
    }
    Objects_Grupy_Uzytkownikow_Bramy lista;
    TFormBramyGrupyUzytkownikow picker{nullptr};
};

} // namespace

TEST_F(BramyGrupyTest, GatesMoveBothWaysWithTemporaryIdsAndTheirButtons) {
    const bool wybrano = Play(picker,
                              {[&] {
                                   EXPECT_EQ(picker.windowTitle(), "Uprawnienia grup użytkowników do bram");
                                   // Gate 2 already has a right in the list, so it is not offered
                                   // as available.
                                   EXPECT_EQ(picker.DrawGridBramyDostepne->rowCount(), 3); // header and two gates
                                   EXPECT_TRUE(picker.CheckBoxPrzycisk[0]->isChecked());
                                   EXPECT_FALSE(picker.CheckBoxPrzycisk[1]->isChecked());
                                   EXPECT_TRUE(picker.CheckBoxPrzycisk[2]->isChecked());
                                   // Gates 1 and 3 go over: ids -1 and -2.
                                   picker.DrawGridBramyDostepne->setRow(1);
                                   picker.ButtonAddClick();
                                   picker.DrawGridBramyDostepne->setRow(1);
                                   picker.ButtonAddClick();
                                   EXPECT_EQ(picker.DrawGridBramyDostepne->rowCount(), 2);
                                   // The new right's buttons are clear; a click stores its box.
                                   EXPECT_FALSE(picker.CheckBoxPrzycisk[0]->isChecked());
                                   // Box index 3 is button 4, which is bit 0b1000 of the right
                                   // under the cursor.
                                   picker.CheckBoxPrzycisk[3]->click();
                               },
                               [&] { picker.ButtonOk->click(); }},
                              [&] { return picker.Wybierz(lista); });
    ASSERT_TRUE(wybrano);
    ASSERT_EQ(lista.Rozmiar(), 3);
    std::map<int, std::pair<int, int>> prawa; // gate -> id, mask
    for (int i = 0; i < lista.Rozmiar(); ++i)
        prawa[Prawo(lista, i).IdBramy] = {Prawo(lista, i).Id(), Prawo(lista, i).Przycisk};
    EXPECT_EQ(prawa[2], std::make_pair(7, 0b0101));
    EXPECT_EQ(prawa[1].first, -1);
    EXPECT_EQ(prawa[3].first, -2);
    // The sum passes whichever new right received the bit, as long as exactly one got 0b1000 and
    // the other got nothing.
    EXPECT_EQ(prawa[1].second + prawa[3].second, 0b1000) << "the click went to the right under the cursor";
    // Bit i set gives the digit i+1, otherwise '-'. So 5 (0b0101) gives "1-3-", 0 gives "----" and
    // 15 gives "1234".
    EXPECT_EQ(TFormBramyGrupyUzytkownikow::TekstPrzyciskow(5), "1-3-");
    EXPECT_EQ(TFormBramyGrupyUzytkownikow::TekstPrzyciskow(0), "----");
    EXPECT_EQ(TFormBramyGrupyUzytkownikow::TekstPrzyciskow(15), "1234");
}

TEST_F(BramyGrupyTest, ARightTakenBackReturnsItsGateAndCancelKeepsTheCallersList) {
    const bool wybrano = Play(picker,
                              {[&] {
                                   picker.DrawGridBramyDostepne->setRow(1);
                                   picker.ButtonAddClick(); // gate 1 as -1
                                   // The last row is the right just added for gate 1.
                                   picker.DrawGridGrupyBramyWybrane->setRow(
                                       picker.DrawGridGrupyBramyWybrane->rowCount() - 1);
                                   picker.ButtonDelClick();
                                   picker.ButtonDelClick();
                                   // After both removals no right is left, and the list shows a
                                   // header and an "empty" row.
                                   EXPECT_EQ(picker.DrawGridGrupyBramyWybrane->rowCount(), 2); // header and "empty"
                                   // Four rows are shown: the header and all three gates, since
                                   // each removed right returns its gate to the available list.
                                   EXPECT_EQ(picker.DrawGridBramyDostepne->rowCount(), 4);
                               },
                               [&] { picker.ButtonAnuluj->click(); }},
                              [&] { return picker.Wybierz(lista); });
    // Cancel returns false and leaves the caller's list exactly as it was before the picker
    // opened.
    EXPECT_FALSE(wybrano);
    ASSERT_EQ(lista.Rozmiar(), 1);
    EXPECT_EQ(Prawo(lista, 0).Id(), 7);
    EXPECT_EQ(Prawo(lista, 0).Przycisk, 0b0101);
}

TEST_F(BramyEdycjaTest, AnEditOffersTheGatesParkingSpacesToTheCloudAnew) {
    Object_Brama* brama = Add([] {});
    ASSERT_NE(brama, nullptr);
    const std::string id = std::to_string(brama->Id());
    // Each space is added both to the table and to MiejscaParkingowe, so the database and memory
    // agree before the edit.
    exec("INSERT INTO miejsca_parkingowe (IdMiejscaParkingowego, Nazwa, IdParkingPlaceCloud, IdBramy) VALUES "
         "(1, 'P1', 501, " + id + "), (2, 'P2', 502, 0)");
    MiejscaParkingowe->DodajRekord(1, 0, 0, "P1", false, 0, 0, 501, 0, brama->Id());
    MiejscaParkingowe->DodajRekord(2, 0, 0, "P2", false, 0, 0, 502, 0, 0);

    // Saving the gate without changes still resets the cloud id of every space on it. Space 1 goes
    // from 501 to NULL in the table and to 0 in memory, while space 2, on gate 0, keeps 502.
    EXPECT_TRUE(Play(form, {[&] { form.ButtonOk->click(); }}, [&] { return form.Edytuj(brama->Id()); }));
    EXPECT_EQ(scalar("SELECT string_agg(coalesce(IdParkingPlaceCloud::text, 'NULL'), ',' ORDER BY IdMiejscaParkingowego) "
                     "FROM miejsca_parkingowe"),
              "NULL,502");
    EXPECT_EQ(static_cast<Object_Miejsce_Parkingowe*>(MiejscaParkingowe->Znajdz(1))->IdParkingPlaceCloud, 0);
    EXPECT_EQ(static_cast<Object_Miejsce_Parkingowe*>(MiejscaParkingowe->Znajdz(2))->IdParkingPlaceCloud, 502);
}

// The parking reset is in the gate's transaction: a refused reset keeps the
// gate's row, its element and the spaces as they were.
TEST_F(BramyEdycjaTest, ARefusedParkingResetKeepsTheGateAsItWas) {
    Object_Brama* brama = Add([] {});
    ASSERT_NE(brama, nullptr);
    const std::string id = std::to_string(brama->Id());
    exec("INSERT INTO miejsca_parkingowe (IdMiejscaParkingowego, Nazwa, IdParkingPlaceCloud, IdBramy) VALUES "
         "(1, 'P1', 501, " + id + ")");
    // This constraint makes setting the cloud id to NULL fail in the database, so the gate's save
    // fails along with it.
    exec("ALTER TABLE miejsca_parkingowe ADD CONSTRAINT w_chmurze CHECK (IdParkingPlaceCloud IS NOT NULL)");
    MiejscaParkingowe->DodajRekord(1, 0, 0, "P1", false, 0, 0, 501, 0, brama->Id());
    const std::string before = Row(brama->Id());
    dialogs.messages.clear();

    EXPECT_FALSE(Play(form,
                      {[&] {
                          form.EditNazwa->setText("Wyjazd");
                          form.ButtonOk->click();
                      }},
                      [&] { return form.Edytuj(brama->Id()); }));
    ASSERT_FALSE(dialogs.messages.empty());
    EXPECT_TRUE(dialogs.messages.back().text.startsWith("Zapis do bazy danych nie powiódł się"));
    // The failed transaction leaves the gate's row, its name in memory and the space's cloud id in
    // the table and in memory as they were before the edit.
    EXPECT_EQ(Row(brama->Id()), before);
    EXPECT_EQ(static_cast<Object_Brama*>(Bramy->Znajdz(brama->Id()))->Nazwa.str(), "Wjazd");
    EXPECT_EQ(scalar("SELECT IdParkingPlaceCloud FROM miejsca_parkingowe"), "501");
    EXPECT_EQ(static_cast<Object_Miejsce_Parkingowe*>(MiejscaParkingowe->Znajdz(1))->IdParkingPlaceCloud, 501);
}
