/*
 * Tests the administrator edit dialog and the administrators window against the test database. The
 * fixture's Play and PlayOk helpers run scripted steps while a dialog is open and return what
 * Dodaj or Edytuj returned. Each test then compares three things: the stored row, the in-memory
 * Object_Administrator, and the messages the fake dialog layer recorded. The row keeps the whole
 * name and digest, while the element keeps only the first 20 characters of the name and the first
 * 16 of the digest. The second fixture registers its own edit form as the global one, so the
 * window's buttons open that form.
 */
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "core/MD5.h"
#include "core/Object_Administrator.h"
#include "core/Objects_globals.h"
#include "residents/UnitAdministratorzy.h"
#include "residents/UnitAdministratorzyEdycja.h"
#include "tests/designer/GridCell.h"
#include "tests/residents/ResidentsFixture.h"

namespace {

class AdministratorzyTest : public ResidentsTest {
protected:
    // Fills the name, both password fields and the role, then presses OK through PlayOk; it
    // returns the element Dodaj produced, or nullptr when a check refused it.
    Object_Administrator* Add(const QString& name, const QString& password, int role) {
        return PlayOk(
            form, *form.ButtonOk,
            [&] {
                form.EditNazwa->setText(name);
                form.EditHaslo->setText(password);
                form.EditHasloPonownie->setText(password);
                // The combo is zero-based and roles start at 1, so role 5 picks index 4; editing
                // an account of role 5 later shows index 4 again.
                Choose(form.ComboBoxRodzaj, role - 1);
            },
            [&] { return form.Dodaj(); });
    }
    // Runs the script while Edytuj(id) has the dialog open, then presses OK; true means Edytuj
    // reported the change saved.
    bool Edit(int id, const std::function<void()>& type) {
        return PlayOk(form, *form.ButtonOk, type, [&] { return form.Edytuj(id); });
    }
    // concat_ws keeps empty texts, so an empty field still leaves its '|' separator in the result.
    std::string Row(int id) {
        return scalar("SELECT concat_ws('|', Nazwa, Haslo, Rodzaj) FROM administratorzy WHERE IdAdministratora = " +
                      std::to_string(id));
    }
    TFormAdministratorzyEdycja form;
};

} // namespace

// The row's Haslo is compared with the full SkrotHasla digest, while the element's Haslo must
// equal only its first 16 characters.
TEST_F(AdministratorzyTest, AddStoresTheWholeDigestAndTheElementItsStart) {
    Object_Administrator* a = Add("anna", "Tajne1", 5);
    ASSERT_NE(a, nullptr);
    const std::string digest = SkrotHasla("Tajne1");
    EXPECT_EQ(Row(a->Id()), "anna|" + digest + "|5");
    EXPECT_EQ(a->Nazwa.str(), "anna");
    EXPECT_EQ(a->Haslo.str(), digest.substr(0, 16));
    EXPECT_EQ(a->Rodzaj, 5);
    EXPECT_EQ(Administratorzy->Znajdz(a->Id()), a);
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(AdministratorzyTest, ChecksRunInOrder) {
    // Inserted directly so that the duplicate-name check has an existing 'ola' to hit; its empty
    // digest does not matter here.
    exec("INSERT INTO administratorzy (Nazwa, Haslo, Rodzaj) VALUES ('ola', '', 5)");
    Object_Administrator* a = Play(form,
                                   {[&] {
                                        form.EditNazwa->setText("ola");
                                        form.EditHaslo->setText("Haslo");
                                        form.EditHasloPonownie->setText("haslo");
                                        // The passwords differ only in letter case, and that alone
                                        // must trigger the first message.
                                        form.ButtonOk->click();
                                    },
                                    [&] {
                                        form.EditHasloPonownie->setText("Haslo");
                                        form.ButtonOk->click();
                                    },
                                    [&] {
                                        // Index 3 stands for role 4; this clears the role check,
                                        // so the next OK reaches the duplicate-name check.
                                        Choose(form.ComboBoxRodzaj, 3);
                                        form.ButtonOk->click();
                                    },
                                    [&] {
                                        // 'Ola' differs from the stored 'ola' only in case and is
                                        // accepted, which is what makes the add succeed.
                                        form.EditNazwa->setText("Ola");
                                        form.ButtonOk->click();
                                    }},
                                   [&] { return form.Dodaj(); });
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(Messages(), (std::vector<QString>{"Hasło i hasło ponownie muszą być takie same.",
                                                "Nalezy wybrać rodzaj administratora.",
                                                "Taki administrator już istnieje"}))
        << "passwords differing in case are refused; the name matches exactly";
    ExpectErrorBoxes();
    // Three rows: the fixture's own account, the inserted 'ola' and the new 'Ola'.
    EXPECT_EQ(Rows("administratorzy"), 3);
}

TEST_F(AdministratorzyTest, APolishPasswordIsDigestedOverItsWindows1250Bytes) {
    Object_Administrator* a = Add("zofia", "żółć", 1);
    ASSERT_NE(a, nullptr);
    // The expected digest is built independently, by hashing these bytes with ObliczMD5 and
    // formatting the result with SkrotNaTekst.
    const unsigned char cp1250[] = {0xBF, 0xF3, 0xB3, 0xE6};
    EXPECT_EQ(Row(a->Id()), "zofia|" + SkrotNaTekst(ObliczMD5(cp1250, sizeof cp1250)) + "|1");
}

TEST_F(AdministratorzyTest, EmptyNameAndPasswordsAreStoredAsTheLoginLooksThemUp) {
    Object_Administrator* a = Add("", "", 4);
    ASSERT_NE(a, nullptr);
    // The login locates the row by the typed name and compares the digest
    // of the typed password with the row's.
    EXPECT_EQ(scalar("SELECT Haslo FROM administratorzy WHERE Nazwa = ''"), SkrotHasla(""));
    EXPECT_EQ(SkrotHasla(""), "D41D8CD98F00B204E9800998ECF8427E");
    // The duplicate check also applies to the empty name, so the second empty account is refused
    // and nullptr comes back.
    EXPECT_EQ(Add("", "", 4), nullptr) << "but only one account without a name";
}

TEST_F(AdministratorzyTest, EditingWithBlankPasswordsKeepsTheDigest) {
    Object_Administrator* a = Add("jan", "stare", 5);
    ASSERT_NE(a, nullptr);
    const std::string old = SkrotHasla("stare");
    // Both password fields are left blank, so only the role changes: index 2 gives role 3, and the
    // stored digest stays that of "stare".
    ASSERT_TRUE(Edit(a->Id(), [&] {
        EXPECT_EQ(form.windowTitle(), "Edycja administratora");
        EXPECT_EQ(form.ComboBoxRodzaj->currentIndex(), 4);
        EXPECT_TRUE(form.EditHaslo->text().isEmpty());
        Choose(form.ComboBoxRodzaj, 2);
    }));
    EXPECT_EQ(Row(a->Id()), "jan|" + old + "|3");
    EXPECT_EQ(a->Haslo.str(), old.substr(0, 16));
    EXPECT_EQ(a->Rodzaj, 3);

    // Filling both fields with the same new text replaces the digest in both the row and the
    // element.
    ASSERT_TRUE(Edit(a->Id(), [&] {
        form.EditHaslo->setText("nowe");
        form.EditHasloPonownie->setText("nowe");
    }));
    EXPECT_EQ(Row(a->Id()), "jan|" + SkrotHasla("nowe") + "|3");
    EXPECT_EQ(a->Haslo.str(), SkrotHasla("nowe").substr(0, 16));
}

TEST_F(AdministratorzyTest, LongNamesAreStoredWholeAndTellApartBeyondTheElementsWidth) {
    const QString first = QStringLiteral("administrator_osiedla_północ_1");
    const QString second = QStringLiteral("administrator_osiedla_północ_2");
    // Thirty characters, while the element keeps only twenty, so the two names look equal in
    // memory and differ only in the row.
    ASSERT_EQ(first.size(), 30);
    Object_Administrator* a = Add(first, "x", 1);
    ASSERT_NE(a, nullptr);
    EXPECT_NE(Add(second, "y", 1), nullptr) << "equal in the first 20 characters only";
    // The row keeps the name whole; the element keeps only its first 20 characters.
    EXPECT_EQ(scalar("SELECT Nazwa FROM administratorzy WHERE IdAdministratora = " + std::to_string(a->Id())),
              first.toStdString());
    EXPECT_EQ(QString::fromStdString(a->Nazwa.str()), first.left(20));

    // An edit shows the name the row holds, so it is not cut by writing
    // back what the element keeps; its own name is no duplicate.
    ASSERT_TRUE(Edit(a->Id(), [&] {
        EXPECT_EQ(form.EditNazwa->text(), first);
        // Index 4 sets role 5, so the saved row shows the full 30-character name with the new
        // role.
        Choose(form.ComboBoxRodzaj, 4);
    }));
    EXPECT_EQ(Row(a->Id()), first.toStdString() + "|" + SkrotHasla("x") + "|5");
    // The duplicate check compares the full typed name with the other row's, so renaming onto the
    // second account is refused.
    EXPECT_FALSE(Edit(a->Id(), [&] { form.EditNazwa->setText(second); })) << "another account's name";
    EXPECT_EQ(Messages().back(), "Taki administrator już istnieje");
}

TEST_F(AdministratorzyTest, EditingAnAccountWhoseRowWentTellsTheOperator) {
    Object_Administrator* a = Add("ewa", "", 5);
    ASSERT_NE(a, nullptr);
    // The row is deleted behind the element's back, so the edit finds nothing to update.
    exec("DELETE FROM administratorzy WHERE Nazwa = 'ewa'");
    EXPECT_FALSE(Edit(a->Id(), [&] { Choose(form.ComboBoxRodzaj, 0); }));
    EXPECT_EQ(Messages(), (std::vector<QString>{
                              "Ten element został w międzyczasie usunięty z bazy danych. Zmiany nie zostały zapisane."}));
    // A failed save leaves the element's role as it was, although index 0 would have set role 1.
    EXPECT_EQ(a->Rodzaj, 5);
}

namespace {

class AdministratorzyOknoTest : public AdministratorzyTest {
protected:
    // Returns early on a skip or a fatal failure, so nothing is inserted or registered for a test
    // that will not run.
    void SetUp() override {
        AdministratorzyTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The window's edit button opens whatever this global points to; TearDown resets it before
        // the member form is destroyed.
        FormAdministratorzyEdycja = &form;
        // Together with the fixture's own account these make three; the long name is there to test
        // the element's 20-character cut.
        exec("INSERT INTO administratorzy (Nazwa, Haslo, Rodzaj) VALUES ('basia', '', 5), "
             "('portier_z_bardzo_dluga_nazwa', '', 9)");
        DM->TableAdministratorzy.close(); // the window opens it itself
    }
    void TearDown() override {
        FormAdministratorzyEdycja = nullptr;
        AdministratorzyTest::TearDown();
    }
    // The grid row of the account named so.
    int RowOf(const std::string& name) {
        // Grid row 0 is the header, so element i sits at row i + 1; a result of 0 means no element
        // has that name. Nazwa keeps only 20 characters, so a long name must be looked up by its
        // first 20.
        for (int i = 0; i < Administratorzy->Rozmiar(); ++i)
            if (static_cast<Object_Administrator*>(Administratorzy->Element(i))->Nazwa == name)
                return i + 1;
        return 0;
    }
    TFormAdministratorzy window;
};

} // namespace

TEST_F(AdministratorzyOknoTest, TheLoggedInAccountCanBeNeitherEditedNorDeleted) {
    Play(window,
         {[&] {
              ASSERT_EQ(Administratorzy->Rozmiar(), 3) << "read afresh from the table";
              // Sorted by name, the ids come out as 2, 3, 1.
              EXPECT_EQ(Ids(*Administratorzy), (std::vector<int>{2, 3, 1})) << "by name";
              window.DrawGridAdministratorzy->setRow(RowOf("tusko"));
              // Account 1, passed to Pokaz as the logged-in one, cannot be edited or deleted, so
              // each of these two clicks yields only a warning.
              window.ButtonAdministratorEdytuj->click();
              window.ButtonAdministratorUsun->click();
              window.DrawGridAdministratorzy->setRow(RowOf("basia"));
              // Deleting another account asks for confirmation first; that question is the third
              // recorded message.
              window.ButtonAdministratorUsun->click();
          },
          [&] { window.ButtonZamknij->click(); }},
         [&] {
             window.Pokaz(1);
             return 0;
         });
    ASSERT_EQ(dialogs.messages.size(), 3u);
    EXPECT_EQ(dialogs.messages[0].caption, "Edycja administratora");
    EXPECT_EQ(dialogs.messages[0].text, "Nie można edytować administratora, które jest aktualnie zalogowany.");
    EXPECT_EQ(dialogs.messages[1].caption, "Usuwanie administratora");
    EXPECT_EQ(dialogs.messages[1].text, "Nie można usunąć administratora, które jest aktualnie zalogowany.");
    for (int i : {0, 1})
        EXPECT_EQ(dialogs.messages[i].icon, platform::ui::Icon::Warning);
    EXPECT_EQ(dialogs.messages[2].text, "Czy na pewno usunąć wybranego administratora?");
    // Only the selected account's row is gone; the logged-in account remains.
    EXPECT_EQ(scalar("SELECT string_agg(Nazwa, ',' ORDER BY Nazwa) FROM administratorzy"),
              "portier_z_bardzo_dluga_nazwa,tusko");
    EXPECT_EQ(Administratorzy->Rozmiar(), 2);
    EXPECT_FALSE(DM->TableAdministratorzy.active()) << "closed after the window";
}

TEST_F(AdministratorzyOknoTest, TheGridShowsTheElementsNameAndTheRolesName) {
    Play(window,
         {[&] {
              window.DrawGridAdministratorzy->setRow(RowOf("tusko"));
              // The name is cut to the element's 20 characters, because RowOf compares against the
              // element.
              const int row = RowOf("portier_z_bardzo_dlu");
              ASSERT_GT(row, 0) << "the element keeps 20 characters";
              // Column 2 shows the role's name; role 9 has no name, so nothing is painted in that
              // cell.
              EXPECT_FALSE(Painted(*window.DrawGridAdministratorzy, 2, row)) << "no name for role 9";
              EXPECT_TRUE(Painted(*window.DrawGridAdministratorzy, 2, RowOf("basia")));
              window.reject();
          }},
         [&] {
             window.Pokaz(1);
             return 0;
         });
    // Role 5 is the one the seeded accounts use, and its name is fixed here.
    EXPECT_EQ(TFormAdministratorzyEdycja::NazwaRodzaju(5), "Portier");
}
