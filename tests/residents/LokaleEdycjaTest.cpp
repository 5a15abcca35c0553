// The flat dialog and the cell painter of the flats grids.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "core/Mozg.h"
#include "core/Object_Adres.h"
#include "core/Object_Identyfikator.h"
#include "core/Object_Lokal.h"
#include "core/Object_Uzytkownik_Lokal.h"
#include "core/Objects_globals.h"
#include "database/OdczytajBaze.h"
#include "devices/MigawkaEnkoderow.h"
#include "devices/Object_Enkoder.h"
#include "devices/Object_Zarvo_Centrala.h"
#include "residents/KolumnyLokali.h"
#include "residents/UnitLokaleEdycja.h"
#include "residents/UnitWyborUzytkownikow.h"
#include "tests/designer/GridCell.h"
#include "tests/residents/ResidentsFixture.h"

namespace {

// Two addresses and two controllers; flat A1 (10) of Długa 7 at Klatka A
// with PIN 1, number 1, phone 555 and cloud place 77, linked to Jan (5),
// holding the transponders ff and 1f without a resident and a0 of Jan's;
// Anna (6) of no flat. The model is read from the tables.
class LokaleEdycjaTest : public ResidentsTest {
protected:
    // The base fixture may skip or fail, for example without a database. The seed below runs only
    // on a working connection.
    void SetUp() override {
        ResidentsTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        exec("INSERT INTO adresy (IdAdresu, KodPocztowy, Miejscowosc, Ulica, Numer) VALUES "
             "(1, '00950', 'Warszawa', 'Długa', '7'), (2, '00950', 'Warszawa', 'Krótka', '1')");
        exec("INSERT INTO centrala_zarvo_gsm (IdCentralaZarvoGsm, Nazwa, NumerSeryjny) VALUES (1, 'Klatka A', 1), "
             "(2, 'Klatka B', 2)");
        exec("INSERT INTO lokale (IdLokalu, IdAdresu, Lokal, IdCentralaZarvoGsm, Pin, PinWlaczony, "
             "LokalCentralaZarvo, Wylaczony, TelefonDomofonu, KodDomofonu, KodDomofonuWlaczony, "
             "PowiadamianieWlaczone, IdPlaceCloud) VALUES (10, 1, 'A1', 1, 1, true, 1, false, '555', 0, false, "
             "false, 77)");
        exec("INSERT INTO uzytkownicy (IdUzytkownika, IdGrupyUzytkownikow, Imie, Nazwisko, Email, Rodzaj, "
             "Wynajmujacy) VALUES (5, 1, 'Jan', 'Nowak', 'jan@example.pl', 1, false), "
             "(6, 1, 'Anna', 'Lis', 'anna@example.pl', 1, false)");
        exec("INSERT INTO uzytkownicy_lokale (IdUzytkownika, IdLokalu) VALUES (5, 10)");
        exec("INSERT INTO identyfikatory (IdIdentyfikatora, Rodzaj, NumerSeryjny, Licznik, IdUzytkownika, IdLokalu, "
             "LicznikUzycia) VALUES (200, 2, 'ff', 0, 0, 10, 0), (201, 2, 'a0', 0, 5, 10, 0), "
             "(202, 2, '1f', 0, 0, 10, 0)");
        // The sequences are moved to 1000 so that every flat or link a test adds gets a key above
        // 1000. Flats("IdLokalu > 1000") relies on this.
        exec("SELECT setval(pg_get_serial_sequence('lokale', 'idlokalu'), 1000)");
        exec("SELECT setval(pg_get_serial_sequence('uzytkownicy_lokale', 'iduzytkowniklokal'), 1000)");
        // The model is read only after every row above is in, then linked. Rows a test inserts
        // later exist only in the table.
        OdczytajBaze();
        ObiektyInicjalizuj();
        DM->TableLokale.open();
    }

    // The operator picks the address and the controller by their lines.
    void Place(int address, int controller) {
        // The combo line is taken as the id's position in the container. This assumes the combo
        // lists addresses and controllers in container order.
        Choose(form.ComboBoxIdAdresu, Adresy->IndeksId(address));
        Choose(form.ComboBoxIdCentraliZarvoGsm, Centrale->IndeksId(controller));
    }
    // An empty count is what a single-flat add leaves.
    void Type(const QString& flat, const QString& pin, const QString& number, const QString& count = {}) {
        form.EditLokal->setText(flat);
        form.EditPin->setText(pin);
        form.EditLokalCentrala->setText(number);
        form.EditLokalIlosc->setText(count);
    }
    // Each flat reads "designation|PIN|number|disabled". PostgreSQL prints the disabled flag as t
    // or f.
    std::string Flats(const std::string& where) {
        return scalar("SELECT string_agg(concat_ws('|', Lokal, Pin, LokalCentralaZarvo, Wylaczony), ',' ORDER BY "
                      "IdLokalu) FROM lokale WHERE " + where);
    }
    Object_Lokal* Add(const std::function<void()>& type) {
        // PlayOk clicks OK after the typing step. It returns the flat that Dodaj gave, the last of
        // a series, or null.
        return PlayOk(form, *form.ButtonOk, type, [&] { return form.Dodaj(); });
    }
    bool Edit(int id, std::vector<std::function<void()>> steps, int identifier = 0) {
        // A non-zero identifier id makes Edytuj select that identifier's row. Id 200 ("ff") lands
        // on row 3 of the list sorted 1f, a0, ff.
        return Play(form, std::move(steps), [&] { return form.Edytuj(id, identifier); });
    }
    // The serials come in the dialog's own list order, which is the order its grid shows.
    std::vector<std::string> Listed() const {
        std::vector<std::string> serials;
        for (int i = 0; i < form.IdentyfikatoryLokalu.Rozmiar(); ++i)
            serials.push_back(
                static_cast<const Object_Identyfikator*>(form.IdentyfikatoryLokalu.Element(i))->NumerSeryjny().str());
        return serials;
    }

    TFormLokaleEdycja form;
    // A bare grid with no dialog around it, for the painter test.
    platform::ui::DrawGrid ui_grid;
};

} // namespace

// With neither radio checked, Dodaj takes a series. From "5" with count 3 it gives designations 5,
// 6, 7, PINs 10, 11, 12 and numbers 20, 21, 22.
TEST_F(LokaleEdycjaTest, AFirstAddWithNoChoiceIsASeriesCountingUpDesignationPinAndNumber) {
    Object_Lokal* last = Add([&] {
        EXPECT_FALSE(form.RBLokalJeden->isChecked() || form.RBLokalWiele->isChecked());
        EXPECT_EQ(form.windowTitle(), "Dodawanie lokalu");
        Place(2, 2);
        form.CheckBoxWylaczony->setChecked(true);
        Type("5", "10", "20", "3");
    });
    ASSERT_NE(last, nullptr);
    EXPECT_TRUE(dialogs.messages.empty());
    // The disabled box is checked above, yet no flat of the series is stored disabled.
    EXPECT_EQ(Flats("IdLokalu > 1000"), "5|10|20|f,6|11|21|f,7|12|22|f") << "none disabled";
    EXPECT_EQ(last->Lokal.str(), "7");
    EXPECT_EQ(last->Pin, 12);
    EXPECT_EQ(last->LokalCentralaZarvo, 22);
    EXPECT_EQ(last->Adres, Adresy->Znajdz(2));
    // The seeded flat plus the three new ones.
    EXPECT_EQ(Lokale->Rozmiar(), 4);
    // New flats store the defaults: no cloud place, PIN and code enabled, notification off. They
    // also take the chosen address and controller.
    EXPECT_EQ(scalar("SELECT count(*) FROM lokale WHERE IdPlaceCloud = 0 AND PinWlaczony AND KodDomofonuWlaczony "
                     "AND NOT PowiadamianieWlaczone AND IdAdresu = 2 AND IdCentralaZarvoGsm = 2"),
              "3");
}

TEST_F(LokaleEdycjaTest, MoreThanTenFlatsAreAskedForFirst) {
    // The answers are used in order: No to the first OK, then Yes to the second.
    dialogs.messageAnswers = {platform::ui::No, platform::ui::Yes};
    Object_Lokal* last = Play(form,
                              {[&] {
                                  Place(1, 2);
                                  form.RBLokalWiele->click();
                                  Type("1", "100", "100", "11");
                                  form.ButtonOk->click();
                                  EXPECT_TRUE(form.isVisible()) << "No keeps the dialog open";
                                  form.ButtonOk->click();
                              }},
                              [&] { return form.Dodaj(); });
    ASSERT_NE(last, nullptr);
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.messages[0].caption, "Dodawanie dużej ilości danych");
    EXPECT_EQ(dialogs.messages[0].text, "Dodać 11 lokali do bazy?");
    EXPECT_EQ(dialogs.messages[0].icon, platform::ui::Icon::Question);
    EXPECT_EQ(dialogs.messages[0].defaultButton, platform::ui::No);
    // The seeded flat plus eleven.
    EXPECT_EQ(Rows("lokale"), 12);

    dialogs.messages.clear();
    ASSERT_NE(Add([&] {
                  // After an add, the combos start empty rather than on the previous choice.
                  EXPECT_EQ(form.ComboBoxIdAdresu->currentIndex(), -1) << "an add takes the last edited flat's";
                  Place(1, 2);
                  Type("20", "200", "200", "10");
              }),
              nullptr);
    // The question is asked only for more than ten flats, so exactly ten passes without one.
    EXPECT_TRUE(dialogs.messages.empty()) << "ten are not asked for";
    EXPECT_EQ(Rows("lokale"), 22);
}

TEST_F(LokaleEdycjaTest, AnExistingPinStopsTheSeriesWithOneMessage) {
    // Flat X goes into the table only. Its PIN 12 on controller 2 is the third PIN of the series
    // below (10, 11, 12).
    exec("INSERT INTO lokale (IdLokalu, IdAdresu, Lokal, IdCentralaZarvoGsm, Pin) VALUES (11, 1, 'X', 2, 12)");
    Object_Lokal* last = Add([&] {
        Place(1, 2);
        form.RBLokalWiele->click();
        Type("5", "10", "20", "3");
    });
    ASSERT_NE(last, nullptr);
    // The first two flats are written, and the series stops at the third.
    EXPECT_EQ(last->Lokal.str(), "6") << "the second flat";
    EXPECT_EQ(Messages(), std::vector<QString>{"Taka konfiguracja \"Pinu\" dla wybranej \"Centrali ZARVO\" już "
                                               "istnieje. Wprowadź inny \"Pin\" dla tej centrali."});
    ExpectErrorBoxes();
    EXPECT_EQ(Flats("IdLokalu > 1000"), "5|10|20|f,6|11|21|f");
    // X is not in the model, so it holds the seed and two new flats.
    EXPECT_EQ(Lokale->Rozmiar(), 3);
}

TEST_F(LokaleEdycjaTest, OkChecksTheRangesAndTheOrder) {
    struct Case {
        const char* name;
        std::function<void()> type;
        // An empty message means OK must close the dialog and store a flat.
        QString message; // empty: accepted
    };
    const auto one = [&](const QString& flat, const QString& pin, const QString& number) {
        Place(1, 2);
        form.RBLokalJeden->click();
        Type(flat, pin, number);
    };
    const auto series = [&](const QString& first, const QString& count, const QString& pin, const QString& number) {
        Place(1, 2);
        form.RBLokalWiele->click();
        Type(first, pin, number, count);
    };
    // The range checks also apply to a series' last values. From PIN 299, three flats reach 301.
    // From number 9998, three reach 10000.
    const QString pinRange = "Należy wpisać numer pin (1-300).";
    const QString numberRange = "Należy wpisać numer lokalu w centrali Zarvo (1-9999).";
    // Each case opens a fresh Add. The accepted cases use distinct PINs and numbers on controller
    // 2, so none clashes with an earlier one.
    const std::vector<Case> cases = {
        {"no address", [&] { one("1", "1", "1"); form.ComboBoxIdAdresu->setCurrentIndex(-1); },
         "Należy wybrać adres dla lokalu."},
        {"no controller", [&] { one("1", "1", "1"); form.ComboBoxIdCentraliZarvoGsm->setCurrentIndex(-1); },
         "Należy wybrać centralę ZARVO lokalu."},
        {"no designation", [&] { one("", "0", "0"); }, "Należy wpisać numer lokalu."},
        {"PIN 0", [&] { one("1", "0", "1"); }, pinRange},
        {"PIN 301", [&] { one("1", "301", "1"); }, pinRange},
        {"PIN 1", [&] { one("1", "1", "5"); }, ""},
        {"PIN 300", [&] { one("2", "300", "6"); }, ""},
        {"number 0", [&] { one("3", "2", "0"); }, numberRange},
        {"number 10000", [&] { one("3", "2", "10000"); }, numberRange},
        {"number 1", [&] { one("3", "2", "1"); }, ""},
        {"number 9999", [&] { one("4", "3", "9999"); }, ""},
        {"series not a number", [&] { series("A", "2", "0", "0"); }, "Należy wpisać numer lokalu i ilość."},
        {"series of 0", [&] { series("5", "0", "0", "0"); }, "Ilość musi być większa od 1."},
        {"series from PIN 299 of 3", [&] { series("5", "3", "299", "50"); }, pinRange},
        {"series up to number 10000", [&] { series("5", "3", "20", "9998"); }, numberRange},
        {"series of 1", [&] { series("5", "1", "4", "7"); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.messages.clear();
        // ExpectChecked compares either the one message shown or a stored flat, according to the
        // case.
        ExpectChecked(Add(c.type), c.message);
    }
    // Only the five accepted cases are stored, in the order they ran.
    EXPECT_EQ(Flats("IdCentralaZarvoGsm = 2"), "1|1|5|f,2|300|6|f,3|2|1|f,4|3|9999|f,5|4|7|f");
}

// A series counts its designations up in whole numbers: a first number
// past them, or a series whose last number would pass them, is refused as
// no number is, rather than saturated to another number or wrapped.
TEST_F(LokaleEdycjaTest, ASeriesKeepsToTheWholeNumbersItCountsIn) {
    struct Case {
        const char* name;
        QString first, count;
        QString message; // empty: accepted
    };
    const QString refused = "Należy wpisać numer lokalu i ilość.";
    // 2147483647 is the largest 32-bit signed value. A count of 2 from it needs 2147483648. From
    // 2147483646, the last flat is exactly 2147483647.
    const Case cases[] = {
        {"a first number past them", "99999999999", "1", refused},
        {"the largest first number plus one", "2147483648", "1", refused},
        {"a second flat past them", "2147483647", "2", refused},
        {"the last flat the largest", "2147483646", "2", ""},
    };
    // The PIN steps by two per case, so no two series share a PIN. The accepted last case uses
    // PINs 7 and 8.
    int pin = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.messages.clear();
        ExpectChecked(Add([&] {
                          Place(1, 2);
                          form.RBLokalWiele->click();
                          Type(c.first, QString::number(pin), QString::number(pin), c.count);
                      }),
                      c.message);
        pin += 2;
    }
    EXPECT_EQ(Flats("IdCentralaZarvoGsm = 2"), "2147483646|7|7|f,2147483647|8|8|f");
}

TEST_F(LokaleEdycjaTest, AnEditClearsTheCloudPlaceOnlyForANewPhoneAndReachesTheEncoders) {
    // An encoder is published first so that the edit's PIN change has a snapshot in which to
    // appear.
    Enkodery->Dodaj(1, "Furtka", 0x7f000001, 5000, 5001, 443, 4443, 1);
    OpublikujMigawkeEnkoderow();
    ASSERT_TRUE(Edit(10, {[&] {
                          EXPECT_EQ(form.windowTitle(), "Edycja lokalu");
                          EXPECT_FALSE(form.RBLokalWiele->isEnabled());
                          EXPECT_EQ(form.ComboBoxIdAdresu->currentText(), "00950 Warszawa, Długa 7");
                          EXPECT_EQ(form.ComboBoxIdCentraliZarvoGsm->currentText(), "Klatka A");
                          // A stored door code of 0 appears as an empty field, not as "0".
                          EXPECT_EQ(form.EditKodDomofonu->text(), "") << "a code of 0 shows empty";
                          EXPECT_EQ(form.EditTelefon->text(), "555");
                          form.EditPin->setText("7");
                          form.ButtonOk->click();
                      }}));
    auto* flat = static_cast<Object_Lokal*>(Lokale->Znajdz(10));
    // Only the PIN changed: the phone is still 555, so cloud place 77 stays.
    EXPECT_EQ(scalar("SELECT concat_ws('|', Pin, IdPlaceCloud) FROM lokale WHERE IdLokalu = 10"), "7|77")
        << "the same phone keeps the place";
    EXPECT_EQ(flat->IdPlaceCloud, 77);
    // After saving, the current encoder snapshot finds PIN 7 at controller 1.
    EXPECT_NE(MigawkaEnkoderowTeraz()->ZnajdzPin(1, 7), nullptr);

    ASSERT_TRUE(Edit(10, {[&] {
                          form.EditTelefon->setText("600100200");
                          form.ButtonOk->click();
                      }}));
    // A different phone resets the cloud place to 0, in the table and in the object alike.
    EXPECT_EQ(scalar("SELECT concat_ws('|', TelefonDomofonu, IdPlaceCloud) FROM lokale WHERE IdLokalu = 10"),
              "600100200|0");
    EXPECT_EQ(flat->IdPlaceCloud, 0);
    EXPECT_EQ(flat->TelefonDomofonu.str(), "600100200");
}

TEST_F(LokaleEdycjaTest, RemovingAnIdentifierDeletesItOnlyWithoutAResident) {
    // Kosz is counted from what the fixture already parked.
    const int trashed = Kosz->Ilosc();
    ASSERT_TRUE(Edit(
        10,
        {[&] {
            ASSERT_EQ(Listed(), (std::vector<std::string>{"1f", "a0", "ff"}));
            EXPECT_EQ(form.DrawGridIdentyfikatory->row(), 3) << "the identifier given";
            // Column 5 shows the owner's e-mail for a0, Jan's transponder on row 2.
            ExpectCells(*form.DrawGridIdentyfikatory, {{5, 2, "jan@example.pl", platform::ui::DoLewej}});
            // One Yes for each of the two removals: ff on row 3 first, then a0 on row 2.
            dialogs.messageAnswers = {platform::ui::Yes, platform::ui::Yes};
            form.ButtonUsun->click();
            form.DrawGridIdentyfikatory->setRow(2);
            form.ButtonUsun->click();
            EXPECT_EQ(Listed(), std::vector<std::string>{"1f"});
            form.ButtonOk->click();
        }},
        200));
    EXPECT_EQ(Messages(), (std::vector<QString>{"Czy na pewno usunąć wybrany identyfikator?",
                                                "Czy na pewno usunąć wybrany identyfikator?"}));
    // Removing ff, which has no resident, deletes its row. Removing a0, which belongs to Jan, only
    // takes it off the flat's list; its row stays.
    EXPECT_EQ(scalar("SELECT string_agg(NumerSeryjny, ',' ORDER BY NumerSeryjny) FROM identyfikatory"), "1f,a0")
        << "the resident's stays";
    // The register row carries the serial ff read as hexadecimal, 255, and the flat as street,
    // number and designation.
    EXPECT_EQ(scalar("SELECT concat_ws('|', IdRejestrZmianZmiana, nr_seryjny, lokal) FROM rejestr_zmian"),
              "2|255|Długa 7 A1");
    EXPECT_EQ(Identyfikatory->Znajdz(200), nullptr);
    EXPECT_NE(Identyfikatory->Znajdz(201), nullptr);
    // Only ff is deleted, so one object goes to Kosz.
    EXPECT_EQ(Kosz->Ilosc(), trashed + 1);
}

TEST_F(LokaleEdycjaTest, ARefusedRegisterRowTakesTheWholeSaveBack) {
    // Serial 1f is 31 in hexadecimal, so removing 1f is the only thing that writes a refused
    // register row.
    exec("ALTER TABLE rejestr_zmian ADD CONSTRAINT bez_rejestru CHECK (nr_seryjny <> 31)");
    EXPECT_FALSE(Edit(10, {[&] {
                           dialogs.messageAnswers = {platform::ui::Yes};
                           form.DrawGridIdentyfikatory->setRow(1);
                           form.ButtonUsun->click();
                           form.EditLokal->setText("A9");
                           form.ButtonOk->click();
                       }}));
    // The removal question first, then the failure of the save.
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_TRUE(dialogs.messages[1].text.startsWith("Zapis do bazy danych nie powiódł się:\n"));
    // The identifier delete, the register row and the designation change A9 all went back
    // together.
    EXPECT_EQ(scalar("SELECT count(*) FROM identyfikatory"), "3");
    EXPECT_EQ(scalar("SELECT Lokal FROM lokale WHERE IdLokalu = 10"), "A1");
    EXPECT_NE(Identyfikatory->Znajdz(202), nullptr);
    EXPECT_EQ(static_cast<Object_Lokal*>(Lokale->Znajdz(10))->Lokal.str(), "A1");
}

TEST_F(LokaleEdycjaTest, ZmienWritesTheLinksAtOnce) {
    Play(form,
         {[&] {
             // Outside an edit, Zmien only shows a warning.
             form.ButtonUzytkownicyZmien->click();
             form.reject();
         }},
         [&] { return form.Dodaj(); });
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].caption, "Informacja");
    EXPECT_EQ(dialogs.messages[0].text,
              "Możliwość zmiany użytkowników do lokalu jest możliwa tylko podczas edycji lokalu.");
    EXPECT_EQ(dialogs.messages[0].icon, platform::ui::Icon::Warning);

    const auto toggle = [](TFormWyborUzytkownikow& chooser, std::initializer_list<int> users) {
        for (int id : users)
            ClickCell(*chooser.DrawGrid, 1, chooser.Lista().IndeksId(id) + 1);
        chooser.ButtonOk->click();
    };
    dialogs.messages.clear();
    EXPECT_FALSE(Edit(10, {[&] {
                           EXPECT_EQ(form.UzytkownicyLokalu.Rozmiar(), 1);
                           PlayIn<TFormWyborUzytkownikow>(form, [&] { form.ButtonUzytkownicyZmien->click(); },
                                                          {[&](TFormWyborUzytkownikow& c) { toggle(c, {5, 6}); }});
                           EXPECT_EQ(Ids(form.UzytkownicyLokalu), std::vector<int>{6});
                           form.ButtonCancel->click();
                       }}));
    // The links were written when the chooser closed, so Cancel of the flat dialog leaves them.
    EXPECT_EQ(scalar("SELECT string_agg(IdUzytkownika::text, ',') FROM uzytkownicy_lokale WHERE IdLokalu = 10"), "6")
        << "kept after Cancel";
    EXPECT_TRUE(dialogs.messages.empty());

    // The constraint refuses user 5, so putting Jan back on fails at once.
    exec("ALTER TABLE uzytkownicy_lokale ADD CONSTRAINT bez_jana CHECK (IdUzytkownika <> 5)");
    EXPECT_FALSE(Edit(10, {[&] {
                           PlayIn<TFormWyborUzytkownikow>(form, [&] { form.ButtonUzytkownicyZmien->click(); },
                                                          {[&](TFormWyborUzytkownikow& c) { toggle(c, {5}); }});
                           // The dialog's list stays at Anna alone after the failed write.
                           EXPECT_EQ(Ids(form.UzytkownicyLokalu), std::vector<int>{6});
                           form.ButtonCancel->click();
                       }}));
    EXPECT_EQ(Messages(), std::vector<QString>{"Zapis do bazy danych nie powiódł się."});
    ExpectErrorBoxes();
    // The model's link list still holds one link after the failure.
    EXPECT_EQ(UzytkownicyLokale->Rozmiar(), 1);
}

TEST_F(LokaleEdycjaTest, TheFlatsGridPaintsElevenColumns) {
    // The second flat is added to the model only, then linked. The painter reads the model, not
    // the table.
    Lokale->DodajRekord(11, 2, "B2", 9, 300, true, 0, true, "", 0, false, false, 0)->Polacz();
    // The identifier counts are computed so that column 7 has values. Flat A1 holds three.
    Identyfikatory->PoliczPrzypisania();
    ui_grid.resize(900, 200);
    ui_grid.setColumnCount(11);
    ui_grid.setCellPainter([&](QPainter& painter, int column, int row, const QRect& cell) {
        RysujKomorkeLokalu(*Lokale, ui_grid, painter, column, row, cell);
    });
    // Row count is the flats plus the header.
    platform::ui::UstawLiczbeWierszy(ui_grid, Lokale->Rozmiar());
    using platform::ui::DoLewej;
    using platform::ui::DoPrawej;
    // The second row's controller cell is empty, while its PIN 300 still shows. Column 8 shows
    // "Tak" or "Nie".
    ExpectCells(ui_grid, {
                             {1, 0, "Ulica", platform::ui::DoSrodka},
                             {10, 0, "Email użytkowników", platform::ui::DoSrodka},
                             {0, 1, "1", DoPrawej},
                             {1, 1, "Długa", DoLewej},
                             {2, 1, "7", DoLewej},
                             {3, 1, "A1", DoLewej},
                             {4, 1, "Klatka A", DoLewej},
                             {5, 1, "1", DoPrawej},
                             {6, 1, "1", DoPrawej},
                             {7, 1, "3", DoPrawej},
                             {8, 1, "Nie", platform::ui::DoSrodka},
                             {9, 1, "555", DoLewej},
                             {10, 1, "jan@example.pl", DoLewej},
                             {4, 2, "", DoLewej},
                             {5, 2, "300", DoPrawej},
                             {6, 2, "", DoPrawej},
                             {8, 2, "Tak", platform::ui::DoSrodka},
                         });
    // Only a zero identifier count is painted red.
    EXPECT_TRUE(PaintedRed(ui_grid, 7, 2)) << "a flat without identifiers";
    EXPECT_FALSE(PaintedRed(ui_grid, 7, 1));
}
