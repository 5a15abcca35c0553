/*
 * Tests the Vendrix import dialog against a test database. Each test writes a PostgreSQL-style
 * COPY dump to a temporary folder. A scripted operator then fills in the path, sets the four
 * checkboxes and clicks import while the dialog runs modally. The test reads back groups, users
 * and identifiers as pipe-joined rows. Message boxes and file dialogs go to ScriptedDialogs, whose
 * recorded messages and file requests the tests check.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/UnitImportVendrix.h"
#include "core/Object_Identyfikator.h"
#include "core/Object_Uzytkownik.h"
#include "core/Objects_globals.h"
#include "database/OdczytajBaze.h"
#include "tests/support/DialogScript.h"
#include "tests/support/ModelSupport.h"
#include "tests/support/QtTestApplication.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TestDataModule.h"

namespace ui = platform::ui;

namespace {

// Two groups; users 10 (remote of kind 1, group 1), 11 (remote of kind 5, a
// group not in the dump), 12 (only a transponder, kind 2) and 13 (nothing).
constexpr const char* Dump = R"(--
-- PostgreSQL database dump
--
SET client_encoding = 'UTF8';
SET standard_conforming_strings = on;

COPY public.grupy_uz_abon (id_grupy_ab, nazwa, opis) FROM stdin;
1	Abonenci	stali
2	Goście	\N
\.

COPY public.uzytkownicy (id_uzytkownika, id_grupy, nazwa, imie, nazwisko, adres, kod, miejscowosc, wojewodztwo) FROM stdin;
10	1	K-10	Jan	Kowalski	ul. Lipowa 7	00-950	Łódź	łódzkie
11	7	K-11	Ewa	Nowak	ul. Długa 1	01-001	Kraków	\N
12	2	K-12	Piotr	Wiśniewski	\N	\N	\N	\N
13	2	K-13	Anna	Zielińska	\N	\N	\N	\N
\.

COPY public.identyfikatory (id_identyfikatora, id_rodzaj_urzadzenia, nr_seryjny, licznik, id_uzytkownika, zablokowany) FROM stdin;
100	1	00ABCDEF	3	10	0
101	5	123456	0	11	0
102	2	FF00FF	0	12	0
103	1	DEAD	9	99	1
\.
)";

// Each test runs on TestSchema's database, read through scalar and written through exec; the dump
// file, the scripted dialogs and the form last as long as the test.
class ImportVendrixTest : public TestSchema {
protected:
    // The file always has the same name, so each call overwrites the one before. Binary mode keeps
    // the UTF-8, tabs and \N bytes unchanged, and the temporary stream is closed at the end of the
    // statement, before the path is returned.
    std::string Write(const std::string& text) {
        const std::string path = folder.filePath("vendrix.pdb").toStdString();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // The operator names the file, sets the options and imports; after a
    // failure, which leaves the dialog open, cancels it.
    int Import(const std::string& path, const std::function<void()>& options = [] {}, bool fails = false) {
        // The steps capture path and options by reference, which holds because Play returns exec's
        // result before Import returns.
        std::vector<std::function<void()>> steps{[&] {
            form.EditPlik->setText(QString::fromStdString(path));
            options();
            form.ButtonImportuj->click();
        }};
        // A failed import leaves the dialog open, so a second step cancels it; otherwise nothing
        // would close it.
        if (fails)
            steps.push_back([&] { form.ButtonAnuluj->click(); });
        return Play(form, steps, [&] { return form.exec(); });
    }

    // Wraps any one-column query as q(r) and joins its rows with " | " in the query's order; the
    // tests expect an empty string when there are no rows.
    std::string Rows(const std::string& sql) { return scalar("SELECT string_agg(r, ' | ') FROM (" + sql + ") q(r)"); }
    // concat_ws skips NULLs, so the empty fields in the expected rows are stored empty strings. A
    // group id with no matching group row shows as the raw id, for example 0.
    std::string Users() {
        return Rows("SELECT concat_ws(',', u.Nazwisko, u.Imie, u.Adres, u.KodPocztowy, u.Miejscowosc, u.Rodzaj, "
                    "coalesce(g.Nazwa, u.IdGrupyUzytkownikow::text)) FROM uzytkownicy u "
                    "LEFT JOIN grupy_uzytkownikow g USING (IdGrupyUzytkownikow) ORDER BY u.IdUzytkownika");
    }
    // The last field is t or f for whether a creation time was set, and an identifier with no
    // matching user shows the raw user id.
    std::string Identifiers() {
        return Rows("SELECT concat_ws(',', i.NumerSeryjny, i.Rodzaj, i.Licznik, i.IdLokalu, "
                    "coalesce(u.Imie, i.IdUzytkownika::text), i.DataCzasUtworzenia IS NOT NULL) "
                    "FROM identyfikatory i LEFT JOIN uzytkownicy u USING (IdUzytkownika) ORDER BY i.IdIdentyfikatora");
    }
    std::string Groups() { return Rows("SELECT Nazwa FROM grupy_uzytkownikow ORDER BY IdGrupyUzytkownikow"); }

    // Members are built in declaration order, so the application exists before the form makes its
    // widgets.
    QApplication& application = TestApplication(); // before the form
    QTemporaryDir folder;
    ScriptedDialogs dialogs;
    TFormImportVendrix form;
};

TEST_F(ImportVendrixTest, WithEveryOptionAsTheDialogOpens) {
    // With the default options all four boxes are checked.
    for (QCheckBox* option : {form.CBImportIdentyfikatory, form.CBImportUzytkownicy, form.CBPominUzytkownikowBezIdent,
                              form.CBMapowanieIndeksNazwisko})
        EXPECT_TRUE(option->isChecked()) << option->objectName().toStdString();
    EXPECT_EQ(form.windowTitle(), "Import bazy Vendrix");

    // The main thread's timers keep running while the import works under
    // the hourglass.
    int ticksWhileImporting = 0;
    // Fires every millisecond and counts only ticks where the form is disabled under the wait
    // cursor, which shows that the loop keeps turning during the import.
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const QCursor* cursor = QApplication::overrideCursor();
        if (!form.isEnabled() && cursor && cursor->shape() == Qt::WaitCursor)
            ++ticksWhileImporting;
    });
    tick.start(1);
    EXPECT_EQ(Import(Write(Dump)), QDialog::Accepted);
    EXPECT_GT(ticksWhileImporting, 0);
    // The wait cursor is removed once the import ends.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].caption, "Import bazy Vendrix");
    EXPECT_EQ(dialogs.messages[0].text, "Dane z bazy Vendrix zostały zaimportowane.");
    EXPECT_EQ(dialogs.messages[0].icon, ui::Icon::Information);

    EXPECT_EQ(Groups(), "Abonenci | Goście");
    EXPECT_EQ(Users(), "K-10,Jan,ul. Lipowa 7,00-950,Łódź,1,Abonenci | K-11,Ewa,ul. Długa 1,01-001,Kraków,1,0")
        << "only owners of a remote control, the index as surname, an unknown group as 0";
    // Serials are stored lower case without leading zeros, so 00ABCDEF becomes abcdef; the
    // counters 3 and 9 are kept, and DEAD, owned by user 99, gets 0.
    EXPECT_EQ(Identifiers(), "abcdef,1,3,0,Jan,t | 123456,1,0,0,Ewa,t | dead,1,9,0,0,t")
        << "kinds 1 and 5 as remote controls, the transponder left out, a user not imported as 0";
    // Only DEAD is unlinked.
    EXPECT_EQ(scalar("SELECT count(*) FROM identyfikatory WHERE IdUzytkownika = 0"), "1");
}

// The dump's address holds 35 characters, the column 30: it is cut to the
// column, never inside a character, and the user is imported.
TEST_F(ImportVendrixTest, ALongAddressIsCutToItsColumn) {
    std::string dump = Dump;
    const std::string lipowa = "ul. Lipowa 7";
    dump.replace(dump.find(lipowa), lipowa.size(), "ul. Źdźbła Żółtego Świętego Łukasza");
    EXPECT_EQ(Import(Write(dump)), QDialog::Accepted);
    // Counts characters, not bytes. The letters Ź, ź, Ż, ó, ł, ę, Ś and Ł take two bytes each, yet
    // the cut falls after the 30th character, at "Łu".
    EXPECT_EQ(scalar("SELECT Adres FROM uzytkownicy WHERE Imie = 'Jan'"), "ul. Źdźbła Żółtego Świętego Łu");
    // Jan and Ewa are imported, as with the unchanged dump.
    EXPECT_EQ(scalar("SELECT count(*) FROM uzytkownicy"), "2");
}

// The reader holds a number beyond 32 bits at the range's end, so two users
// (or groups) of such ids, like two of a key the dump repeats, share one id:
// a remote control or a user that refers to it cannot tell which is meant,
// and is linked to none, as to one not imported, never to the last of them.
TEST_F(ImportVendrixTest, AnIdTwoRowsShareLinksToNeither) {
    // The COPY lines lack the schema prefix and list only some columns. Group ids 8 and user id 20
    // repeat, and the large ids sit past the reader's range.
    const std::string dump = "COPY grupy_uz_abon (id_grupy_ab, nazwa) FROM stdin;\n"
                             "5000000000\tAbonenci\n"
                             "5000000001\tGoście\n"
                             "8\tStali\n"
                             "8\tInni\n"
                             "\\.\n"
                             "COPY uzytkownicy (id_uzytkownika, id_grupy, nazwa, imie) FROM stdin;\n"
                             "3000000000\t5000000000\tK-1\tJan\n"
                             "3000000001\t8\tK-2\tEwa\n"
                             "20\t1\tK-3\tOla\n"
                             "20\t1\tK-4\tIza\n"
                             "\\.\n"
                             "COPY identyfikatory (id_rodzaj_urzadzenia, nr_seryjny, id_uzytkownika) FROM stdin;\n"
                             "1\tAA\t3000000000\n"
                             "1\tBB\t3000000001\n"
                             "1\tCC\t20\n"
                             "\\.\n";
    EXPECT_EQ(Import(Write(dump)), QDialog::Accepted);
    // All four users are kept with group 0. Jan's and Ewa's groups are ambiguous, and group 1,
    // used by Ola and Iza, is not in the dump. The absent address columns stay empty.
    EXPECT_EQ(Users(), "K-1,Jan,,,,1,0 | K-2,Ewa,,,,1,0 | K-3,Ola,,,,1,0 | K-4,Iza,,,,1,0");
    // Every remote control is unlinked, and with no licznik column its counter is stored as -1.
    EXPECT_EQ(Identifiers(), "aa,1,-1,0,0,t | bb,1,-1,0,0,t | cc,1,-1,0,0,t");
}

TEST_F(ImportVendrixTest, OptionsChooseWhatIsWritten) {
    struct Case {
        std::string_view name;
        bool identyfikatory, uzytkownicy, pomin, indeks;
        std::string groups, users, identifiers;
    };
    // With the skip option off, users 12 and 13 are kept in Goście; with index mapping off, the
    // surname column holds nazwisko. Without users, no groups are written and every remote control
    // links to 0.
    const Case cases[] = {
        {"users without remote controls too, surname as the surname", true, true, false, false,
         "Abonenci | Goście",
         "Kowalski,Jan,ul. Lipowa 7,00-950,Łódź,1,Abonenci | Nowak,Ewa,ul. Długa 1,01-001,Kraków,1,0 | "
         "Wiśniewski,Piotr,,,,1,Goście | Zielińska,Anna,,,,1,Goście",
         "abcdef,1,3,0,Jan,t | 123456,1,0,0,Ewa,t | dead,1,9,0,0,t"},
        {"remote controls without users", true, false, true, true, "", "",
         "abcdef,1,3,0,0,t | 123456,1,0,0,0,t | dead,1,9,0,0,t"},
        {"users without remote controls", false, true, true, true, "Abonenci | Goście",
         "K-10,Jan,ul. Lipowa 7,00-950,Łódź,1,Abonenci | K-11,Ewa,ul. Długa 1,01-001,Kraków,1,0", ""},
    };
    const std::string path = Write(Dump);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptying the tables keeps each case from seeing the rows of the one before.
        exec("TRUNCATE grupy_uzytkownikow, uzytkownicy, identyfikatory");
        EXPECT_EQ(Import(path,
                         [&] {
                             form.CBImportIdentyfikatory->setChecked(c.identyfikatory);
                             form.CBImportUzytkownicy->setChecked(c.uzytkownicy);
                             form.CBPominUzytkownikowBezIdent->setChecked(c.pomin);
                             form.CBMapowanieIndeksNazwisko->setChecked(c.indeks);
                         }),
                  QDialog::Accepted);
        EXPECT_EQ(Groups(), c.groups);
        EXPECT_EQ(Users(), c.users);
        EXPECT_EQ(Identifiers(), c.identifiers);
    }
}

TEST_F(ImportVendrixTest, FailuresWriteNothingAndLeaveTheDialogOpen) {
    struct Case {
        std::string_view name;
        std::string path;
    };
    // The last remote control breaks a rule of the table: everything
    // before it goes back too.
    exec("ALTER TABLE identyfikatory ADD CONSTRAINT nie_dead CHECK (NumerSeryjny <> 'dead')");
    // The last case is 16<<20 dashes plus one, that is 16777217 characters before the first
    // newline.
    const Case cases[] = {
        {"a file that does not exist", folder.filePath("brak.pdb").toStdString()},
        {"a folder, which opens but cannot be read", folder.path().toStdString()},
        {"no file named", ""},
        {"a row the server refuses", Write(Dump)},
        {"a line longer than 16 MiB", Write(std::string(16 << 20, '-') + "-\n" + Dump)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.messages.clear();
        // The third argument makes the script cancel the dialog, so exec returns Rejected.
        EXPECT_EQ(Import(c.path, [] {}, true), QDialog::Rejected);
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(dialogs.messages[0].caption, "Błąd importu bazy Vendrix");
        EXPECT_EQ(dialogs.messages[0].text, "Import z bazy systemu Vendrix zakończył się niepowodzeniem.");
        EXPECT_EQ(dialogs.messages[0].icon, ui::Icon::Error);
        // The three counts are joined as strings, not added, so "000" means every table is empty.
        EXPECT_EQ(scalar("SELECT count(*) FROM grupy_uzytkownikow") + scalar("SELECT count(*) FROM uzytkownicy") +
                      scalar("SELECT count(*) FROM identyfikatory"),
                  "000");
        // The form is enabled again after each failure.
        EXPECT_TRUE(form.isEnabled());
    }
}

// A handler of the loop the import turns throws while the import works: the
// import's thread is joined before its locals go, the failure reaches the
// caller, and the dialog takes the next import and can still be closed.
TEST_F(ImportVendrixTest, AnExceptionLeavingTheImportsLoopLeavesTheDialogUsable) {
    const std::string path = Write(Dump);
    bool thrown = false;
    std::vector<std::function<void()>> steps{
        [&] {
            form.EditPlik->setText(QString::fromStdString(path));
            // Posted now, so the import's own loop runs it first.
            QTimer::singleShot(0, [] { throw std::runtime_error("handler"); });
            try {
                // The slot is called directly, so the exception thrown by the posted handler can
                // reach this try block.
                form.ButtonImportujClick();
            } catch (const std::runtime_error&) {
                thrown = true;
            }
        },
        [&] {
            EXPECT_TRUE(form.isEnabled());
            // A successful import closes the dialog; if it is still visible, the click did
            // nothing, and the dialog is closed here so that exec returns.
            form.ButtonImportuj->click();
            if (form.isVisible()) {
                ADD_FAILURE() << "the second import was refused";
                form.done(QDialog::Rejected);
            }
        },
    };
    EXPECT_EQ(Play(form, steps, [&] { return form.exec(); }), QDialog::Accepted);
    EXPECT_TRUE(thrown);
    // The import cut short by the exception showed no message, so this is the second import's.
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, "Dane z bazy Vendrix zostały zaimportowane.");
}

TEST_F(ImportVendrixTest, TheFileDialogFillsThePath) {
    // The first request answers as if cancelled, and the second returns a path.
    dialogs.fileAnswers = {std::nullopt, QStringLiteral("/srv/kopie/vendrix.pdb")};
    form.EditPlik->setText("/tmp/poprzedni.pdb");
    form.ButtonPlik->click();
    EXPECT_EQ(form.EditPlik->text(), "/tmp/poprzedni.pdb") << "cancelled: the path stays";
    form.ButtonPlik->click();
    EXPECT_EQ(form.EditPlik->text(), "/srv/kopie/vendrix.pdb");
    ASSERT_EQ(dialogs.files.size(), 2u);
    // The filter uses the description|pattern form.
    EXPECT_EQ(dialogs.files[0].filter, "Kopia bazy Vendrix (*.pdb)|*.pdb");
    // The file dialog opens at the path currently in the edit.
    EXPECT_EQ(dialogs.files[0].start, "/tmp/poprzedni.pdb");
    EXPECT_TRUE(dialogs.files[0].existingOnly);
}

// What the import wrote is what the logic finds when a board reports the
// remote control's code.
TEST_F(ImportVendrixTest, TheLoadedModelFindsImportedRemoteControlsByTheirCodes) {
    // Provides the global Identyfikatory and Uzytkownicy collections, which OdczytajBaze fills
    // from the imported rows.
    GlobalModel model;
    ASSERT_EQ(Import(Write(Dump)), QDialog::Accepted);
    OdczytajBaze();
    for (std::uint32_t code : {0xABCDEFu, 0x123456u}) {
        SCOPED_TRACE(code);
        char text[16];
        // Formats the code in lower-case hex without leading zeros, matching how the serials were
        // stored, for example abcdef.
        std::snprintf(text, sizeof text, "%x", code);
        const Object_Identyfikator* pilot = Identyfikatory->ZnajdzNumer(1, text);
        ASSERT_NE(pilot, nullptr);
        // Looking up by number, for kind 1, finds the same object as looking up the text.
        EXPECT_EQ(Identyfikatory->ZnajdzNumerHex(1, code), pilot);
        const auto* uzytkownik = static_cast<const Object_Uzytkownik*>(Uzytkownicy->Znajdz(pilot->IdUzytkownika));
        ASSERT_NE(uzytkownik, nullptr);
        // With index mapping on, the surname holds the dump's index.
        EXPECT_EQ(uzytkownik->Nazwisko.str(), code == 0xABCDEF ? "K-10" : "K-11");
    }
    // FF00FF was of kind 2.
    EXPECT_EQ(Identyfikatory->ZnajdzNumer(1, "ff00ff"), nullptr) << "the transponder was not imported";
}

} // namespace
