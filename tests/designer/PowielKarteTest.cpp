/*
 * Tests the copying of a board's setup, first through the free functions that build a copy's name
 * from a pattern and check its length, then through the copy window run against a seeded database
 * and the in-memory containers. The fixture writes two buses, a source board with inputs and a
 * board with outputs, both as rows and as container records. Copy fills the window's address and
 * count, presses OK and runs any further steps. The tests check the question shown, the rows
 * written and how the new records link to their bus and board. They also check refusals that stop
 * before any write, and that a database refusal takes back the tables, the containers and the
 * transaction.
 */
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core/Object_Karta.h"
#include "core/Object_Magistrala.h"
#include "core/Object_Wejscie.h"
#include "core/Object_Wyjscie.h"
#include "core/Objects_globals.h"
#include "database/PowielKarte.h"
#include "designer/UnitPowielKarte.h"
#include "tests/designer/DesignerFixture.h"

namespace {

using platform::ui::Icon;

// In every case the address passed in is 10. Only the first {A} becomes that address. The first
// {N} becomes the number only when one is given. Lowercase markers are never touched.
TEST(NazwaZWzoru, ReplacesTheFirstMarkerOfEachKindExactlyAsTyped) {
    struct Case {
        const char* name;
        const char* wzor;
        std::optional<int> numer;
        const char* nazwa;
    };
    // A worked case: "{N}{N}:{A}" with number 4 gives "4{N}:10". The second {N} stays because only
    // the first of each kind is replaced.
    const Case cases[] = {
        {"board default", "Karta {A}", std::nullopt, "Karta 10"},
        {"input default", "Wejście {A}/{N}", 5, "Wejście 10/5"},
        {"only the first {A}", "{A}-{A}", std::nullopt, "10-{A}"},
        {"a board name keeps {N}", "Karta {A}/{N}", std::nullopt, "Karta 10/{N}"},
        {"case-sensitive", "{a} {n} {A}", 3, "{a} {n} 10"},
        {"{N} first", "{N}{N}:{A}", 4, "4{N}:10"},
        {"no marker", "Karta", 1, "Karta"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NazwaZWzoru(c.wzor, 10, c.numer), c.nazwa);
    }
}

// The check builds the longest names a copy can get, using the last address and the highest input
// number, and counts characters. It returns std::nullopt when every name fits in 40, and otherwise
// the name that is too long.
TEST(NazwaKopiiZaDluga, CountsCharactersOfTheLongestNames) {
    PowielanieKarty opis;
    // Address 9 with 2 copies makes the last address 10, so {A} adds two characters to every
    // pattern below.
    opis.PierwszyAdres = 9;
    opis.Ilosc = 2; // the last address has two digits
    opis.Wejscia = {1, 12};
    opis.WzorKarty = std::string(38, 'k') + "{A}";
    opis.WzorWejscia = std::string(36, 'w') + "{A}{N}";
    opis.WzorWyjscia = std::string(60, 'x'); // no outputs: not used
    // 38 'k' plus "10" is exactly 40 characters.
    EXPECT_EQ(NazwaKopiiZaDluga(opis), std::nullopt) << "40 characters fit";
    opis.WzorKarty = std::string(39, 'k') + "{A}";
    // 39 'k' plus "10" is 41 characters, so the filled-in board name is returned.
    EXPECT_EQ(NazwaKopiiZaDluga(opis), std::string(39, 'k') + "10");

    opis.WzorKarty = "Karta {A}";
    opis.WzorWejscia = std::string(37, 'w') + "{A}{N}";
    // The input name uses the highest address (10) and the highest input number (12), so 37 + 2 +
    // 2 = 41.
    EXPECT_EQ(NazwaKopiiZaDluga(opis), std::string(37, 'w') + "1012");
    opis.WzorWejscia = "Wejście ąęśćżźńół {A}/{N}" + std::string(17, '.'); // 40 characters, more bytes
    // "Wejście " is 8 characters, "ąęśćżźńół " is 10, "10/12" is 5 and there are 17 dots, which
    // makes 40. It passes because characters are counted, not bytes.
    EXPECT_EQ(NazwaKopiiZaDluga(opis), std::nullopt);
    opis.WzorWejscia += '.';
    EXPECT_NE(NazwaKopiiZaDluga(opis), std::nullopt);
}

// Bus 1 of version 1 and bus 2 of version 2; board 5 ("Wzór", kind 1, bus
// 1, address 3) with inputs 5, 1 and 2 and no outputs; board 6 on bus 2 with
// outputs 1 and 6.
class PowielKarteTest : public DesignerTest {
protected:
    // The rows keep their explicit ids, and each sequence is set to 100 so the first copy gets id
    // 101. The containers then get the same buses, boards, inputs and outputs, so memory and
    // database agree before each test.
    void SetUp() override {
        DesignerTest::SetUp();
        // A skipped or failed base setup leaves no database to seed.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The setval calls explain why the tests expect new boards 101 and 102 and new input or
        // output ids above 100.
        exec("INSERT INTO magistrale (IdMagistrali, Com, Wersja, Predkosc, Nazwa) VALUES (1, 1, 1, 19200, 'M1'),"
             " (2, 2, 2, 19200, 'M2');"
             "INSERT INTO karty (IdKarty, IdRodzajKarty, IdMagistrali, Adres, Nazwa) VALUES (5, 1, 1, 3, 'Wzór'),"
             " (6, 2, 2, 3, 'Wyjściowa');"
             "SELECT setval('karty_idkarty_seq', 100);"
             "INSERT INTO wejscia (IdWejscia, IdKarty, Wejscie, Nazwa) VALUES (50, 5, 5, 'a'), (51, 5, 1, 'b'),"
             " (52, 5, 2, 'c');"
             "SELECT setval('wejscia_idwejscia_seq', 100);"
             "INSERT INTO wyjscia (IdWyjscia, IdKarty, IdCentralaZarvoGsm, Wyjscie, Nazwa) VALUES (60, 6, 0, 1, 'x'),"
             " (61, 6, 0, 6, 'y');"
             "SELECT setval('wyjscia_idwyjscia_seq', 100)");
        Magistrale->Dodaj(1, 1, 1, 19200, "M1");
        Magistrale->Dodaj(2, 2, 2, 19200, "M2");
        Karty->DodajRekord(5, 1, 1, 3, "Wzór")->Polacz();
        Karty->DodajRekord(6, 2, 2, 3, "Wyjściowa")->Polacz();
        Wejscia->DodajRekord(50, 5, 5, "a")->Polacz();
        Wejscia->DodajRekord(51, 5, 1, "b")->Polacz();
        Wejscia->DodajRekord(52, 5, 2, "c")->Polacz();
        Wyjscia->DodajRekord(60, 6, 0, 1, "x", 0, 0)->Polacz();
        Wyjscia->DodajRekord(61, 6, 0, 6, "y", 0, 0)->Polacz();
        // Only the input and output tables of the data module are opened here.
        for (db::Table* table : {&DM->TableWejscia, &DM->TableWyjscia})
            table->open();
    }
    // The id must be in Karty: a missing id would dereference the null that Znajdz gives.
    Object_Karta& Karta(int id) { return *static_cast<Object_Karta*>(Karty->Znajdz(id)); }
    // Fills the window's fields, presses OK, then whatever follows.
    bool Copy(int idKarty, const QString& adres, const QString& ilosc, std::vector<std::function<void()>> then = {}) {
        // The address and count are captured by value, while window is captured by reference.
        std::vector<std::function<void()>> steps{[&, adres, ilosc] {
            window.EditAdres->setText(adres);
            window.EditIloscKart->setText(ilosc);
            window.ButtonOk->click();
        }};
        // Extra steps run after OK, for example Cancel to close a window that a refusal left open.
        steps.insert(steps.end(), then.begin(), then.end());
        // Play shows the window through UstawKarte on the chosen board and runs the steps in
        // order. Copy returns UstawKarte's answer, which the tests read as true after a copy and
        // false after Cancel.
        return Play(window, steps, [&] { return window.UstawKarte(Karta(idKarty)); });
    }
    // Refusals keep the window open, so each refusal case ends with this click.
    std::function<void()> Cancel() {
        return [&] { window.ButtonAnuluj->click(); };
    }
    // Only boards with ids above the two seeded ones are listed, each as "kind,bus,address,name",
    // joined with ';' in id order.
    std::string Boards() {
        return scalar("SELECT string_agg(concat_ws(',', IdRodzajKarty, IdMagistrali, Adres, Nazwa), ';' ORDER BY "
                      "IdKarty) FROM karty WHERE IdKarty > 6");
    }
    TFormPowielKarte window;
};

TEST_F(PowielKarteTest, TheWindowShowsTheBoardAndItsNumbers) {
    Play(window,
         {[&] {
              EXPECT_EQ(window.windowTitle(), "Powielanie karty");
              EXPECT_EQ(window.EditNazwa->text(), "Wzór");
              EXPECT_TRUE(window.EditNazwa->isReadOnly());
              // Inputs were added as 5, 1 and 2, but the label lists them sorted with a trailing
              // comma.
              EXPECT_EQ(window.LabelWejscia->text(), "1,2,5,");
              EXPECT_EQ(window.LabelWyjscia->text(), "");
              // Board 5 has inputs and no outputs, so only the input name pattern can be edited.
              EXPECT_TRUE(window.EditNazwaWejsciaNowa->isEnabled());
              EXPECT_FALSE(window.EditNazwaWyjsciaNowa->isEnabled());
              EXPECT_EQ(window.EditAdres->text(), "0");
              EXPECT_EQ(window.EditIloscKart->text(), "1");
              EXPECT_EQ(window.EditNazwaNowa->text(), "Karta {A}");
              EXPECT_TRUE(window.ButtonOk->isDefault());
              window.ButtonAnuluj->click();
          }},
         [&] { return window.UstawKarte(Karta(5)); });
    // Cancelling straight away shows no message at all.
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(PowielKarteTest, CopiesAreWrittenAndJoinTheContainersLinked) {
    const int karty = Karty->Rozmiar();
    // Address 10 and count 2 make boards at 10 and 11, which is the "od 10 do 11" range in the
    // question.
    ASSERT_TRUE(Copy(5, "10", "2"));

    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].caption, "Powielanie kart");
    EXPECT_EQ(dialogs.messages[0].text, "Czy powielić konfigurację karty 2 razy?\nZostaną utworzone karty o adresach "
                                        "od 10 do 11 wraz z wejściami i wyjściami.");
    EXPECT_EQ(dialogs.messages[0].icon, Icon::Question);
    // Both copies keep kind 1 and bus 1 from board 5, and their names come from the default
    // pattern "Karta {A}".
    EXPECT_EQ(Boards(), "1,1,10,Karta 10;1,1,11,Karta 11");
    // Each new board gets inputs 1, 2 and 5, named from the input pattern with its own address and
    // each input's number.
    EXPECT_EQ(scalar("SELECT string_agg(concat_ws(',', IdKarty, Wejscie, Nazwa), ';' ORDER BY IdWejscia) FROM "
                     "wejscia WHERE IdWejscia > 100"),
              "101,1,Wejście 10/1;101,2,Wejście 10/2;101,5,Wejście 10/5;"
              "102,1,Wejście 11/1;102,2,Wejście 11/2;102,5,Wejście 11/5");
    // Board 5 has no outputs, so only the two seeded output rows remain.
    EXPECT_EQ(Rows("wyjscia"), 2);

    ASSERT_EQ(Karty->Rozmiar(), karty + 2);
    EXPECT_EQ(Ids(*Karty).back(), 102) << "added in the order written";
    EXPECT_EQ(Karta(101).Magistrala, Magistrale->Znajdz(1));
    EXPECT_EQ(Karta(101).Nazwa.str(), "Karta 10");
    EXPECT_EQ(Karta(102).Adres, 11);
    // 3 seeded inputs plus 2 × 3 copies makes 9. The copies follow the seeded ones, so Element(3)
    // is the first copy, with id 101.
    ASSERT_EQ(Wejscia->Rozmiar(), 9);
    const auto& wejscie = *static_cast<Object_Wejscie*>(Wejscia->Element(3));
    EXPECT_EQ(wejscie.Id(), 101);
    EXPECT_EQ(wejscie.Karta, &Karta(101));
    EXPECT_EQ(wejscie.Wejscie, 1);
    EXPECT_EQ(wejscie.Nazwa.str(), "Wejście 10/1");
    // The copy's transaction must be closed once the write has succeeded.
    EXPECT_FALSE(DM->FDConnection.inTransaction());
}

TEST_F(PowielKarteTest, OutputsAreCopiedWithoutControllerOrPulse) {
    // The output pattern puts the output number before the address, for example "1. 4095".
    window.EditNazwaWyjsciaNowa->setText("{N}. {A}");
    // 4095 is the last address on a version 2 bus, so one copy there is accepted.
    ASSERT_TRUE(Copy(6, "4095", "1"));
    EXPECT_EQ(Boards(), "2,2,4095,Karta 4095") << "a version 2 bus polls 4095";
    EXPECT_EQ(scalar("SELECT string_agg(concat_ws(',', IdKarty, IdCentralaZarvoGsm, Wyjscie, Nazwa, ImpulsCzasAktywny, "
                     "ImpulsCzasNieaktywny), ';' ORDER BY IdWyjscia) FROM wyjscia WHERE IdWyjscia > 100"),
              "101,0,1,1. 4095,0,0;101,0,6,6. 4095,0,0");
    // 2 seeded outputs plus 2 copies makes 4. Element(3) is the copy of output 6.
    ASSERT_EQ(Wyjscia->Rozmiar(), 4);
    const auto& wyjscie = *static_cast<Object_Wyjscie*>(Wyjscia->Element(3));
    EXPECT_EQ(wyjscie.Karta, &Karta(101));
    EXPECT_EQ(wyjscie.Wyjscie, 6);
    EXPECT_EQ(wyjscie.IdCentralaZarvoGsm, 0);
    EXPECT_EQ(wyjscie.ImpulsCzasAktywny, 0u);
}

// Each case fills the window and expects exactly one error message. Cancel then closes the window,
// and at the end nothing must have been written.
TEST_F(PowielKarteTest, RefusedBeforeAnythingIsWritten) {
    struct Case {
        const char* name;
        int idKarty;
        const char* adres;
        const char* ilosc;
        const char* wzorKarty;
        QString message;
    };
    // A worked case: 127 with 2 copies on a version 1 bus would end at 128, and 4000 with 100
    // copies on a version 2 bus would end at 4099. Both are outside the bus's range. In the
    // long-name case, address 1000 gives a 41-character name.
    const Case cases[] = {
        {"count 0", 5, "10", "0", "Karta {A}", "Ilość nowych kart musi być co najmniej 1."},
        {"count no number", 5, "10", "dwie", "Karta {A}", "Ilość nowych kart musi być co najmniej 1."},
        {"empty address", 5, "", "1", "Karta {A}", "Adres karty musi być z zakresu 0 do 65535."},
        {"address 65536", 5, "65536", "1", "Karta {A}", "Adres karty musi być z zakresu 0 do 65535."},
        {"version 1 bus polls 127", 5, "127", "2", "Karta {A}", "Adres karty musi być z zakresu 0 do 127."},
        {"version 2 bus polls 4095", 6, "4000", "100", "Karta {A}", "Adres karty musi być z zakresu 0 do 4095."},
        {"huge count", 5, "0", "2147483647", "Karta {A}", "Adres karty musi być z zakresu 0 do 127."},
        {"name over 40", 6, "1000", "1", "Karta o bardzo długiej nazwie, dla: {A}.",
         "Nazwa „Karta o bardzo długiej nazwie, dla: 1000.” jest dłuższa niż 40 znaków."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.messages.clear();
        window.EditNazwaNowa->setText(c.wzorKarty);
        EXPECT_FALSE(Copy(c.idKarty, c.adres, c.ilosc, {Cancel()}));
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(dialogs.messages[0].text, c.message);
        ExpectErrorBoxes();
    }
    // None of the refusals left a row or a container record behind.
    EXPECT_EQ(Rows("karty"), 2);
    EXPECT_EQ(Karty->Rozmiar(), 2);

    dialogs.messages.clear();
    // A queued No answer must still end with exactly one message and no new row.
    dialogs.messageAnswers = {platform::ui::No};
    window.EditNazwaNowa->setText("Karta {A}");
    EXPECT_FALSE(Copy(5, "65535", "1", {Cancel()})) << "a No to the question";
    EXPECT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(Rows("karty"), 2);
}

// Each case makes the write fail part way. The test then expects the question and an error, with
// rows, container ids and the data module's board table back as they were before the copy.
TEST_F(PowielKarteTest, ADatabaseRefusalRollsEverythingBack) {
    struct Case {
        const char* name;
        std::function<void()> prepare;
        int idKarty;
        QString message;
    };
    const Case cases[] = {
        {"a board at 11 already",
         [&] {
             // Copying board 5 to 10 and 11 runs into this board at 11, so board 10 is written and
             // has to be taken back.
             exec("INSERT INTO karty (IdKarty, IdRodzajKarty, IdMagistrali, Adres, Nazwa) VALUES (7, 1, 1, 11, 'J')");
         },
         5, "Karta o adresie 11 już istnieje na tej magistrali."},
        {"an input number twice in memory", [&] { Wejscia->DodajRekord(53, 5, 2, "d")->Polacz(); }, 5,
         "Wejście 2 na karcie 10 już istnieje na w systemie."},
        {"an output number twice in memory", [&] { Wyjscia->DodajRekord(62, 6, 0, 6, "z", 0, 0)->Polacz(); }, 6,
         "Wyjście 6 na karcie 10 już istnieje na w systemie."},
        {"any other error",
         [&] {
             // The trigger rejects every output insert, which gives a generic database error.
             exec("CREATE FUNCTION odmowa() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION 'odmowa'; "
                  "END $$; CREATE TRIGGER odmowa BEFORE INSERT ON wyjscia FOR EACH ROW EXECUTE FUNCTION odmowa()");
         },
         6, "Zapis do bazy danych nie powiódł się:\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.messages.clear();
        // Each case's preparation stays in place for the later cases, so the baseline is read
        // after it runs.
        c.prepare();
        const int boards = Rows("karty");
        const std::vector<int> karty = Ids(*Karty), wejscia = Ids(*Wejscia), wyjscia = Ids(*Wyjscia);
        EXPECT_FALSE(Copy(c.idKarty, "10", "2", {Cancel()})) << "the window stays open";
        ASSERT_EQ(dialogs.messages.size(), 2u);
        // Only the start is compared, because the generic message ends with the database's own
        // text.
        EXPECT_TRUE(dialogs.messages[1].text.startsWith(c.message)) << dialogs.messages[1].text.toStdString();
        EXPECT_EQ(dialogs.messages[1].caption, "Błąd");
        EXPECT_EQ(dialogs.messages[1].icon, Icon::Error);
        EXPECT_EQ(Rows("karty"), boards) << "the board at 10 went back too";
        // The duplicates made in memory were never written, so the seeded counts of 3 and 2 still
        // hold.
        EXPECT_EQ(Rows("wejscia"), 3);
        EXPECT_EQ(Rows("wyjscia"), 2);
        EXPECT_EQ(Ids(*Karty), karty);
        EXPECT_EQ(Ids(*Wejscia), wejscia);
        EXPECT_EQ(Ids(*Wyjscia), wyjscia);
        EXPECT_EQ(DM->TableKarty.recordCount(), boards) << "the table's rows read again";
        EXPECT_EQ(DM->TableKarty.state(), db::TableState::Browse);
        EXPECT_FALSE(DM->FDConnection.inTransaction());
    }
}

} // namespace
