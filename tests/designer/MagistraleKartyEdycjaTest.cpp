/*
 * Drives the bus and board edit dialogs through the fixture's Play, which runs its steps in turn
 * against the open dialog and returns what the starting call returns. After each attempt the tests
 * compare the messages shown, the stored database row and the in-memory object. Add fills the form
 * and then presses OK, and Row reads the stored columns as one comma-joined string. The fixtures
 * insert each bus both in the database and in Magistrale, and successive adds and edits share one
 * form, so values left by an earlier call carry into the next. One test runs a bus against
 * simulated boards on pseudo-terminals to see polling move to the new port.
 */
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <chrono>
#include <thread>
#include <tuple>

#include "core/Object_Karta.h"
#include "core/Object_Magistrala.h"
#include "core/Objects_globals.h"
#include "designer/UnitKartyEdycja.h"
#include "designer/UnitMagistraleEdycja.h"
#include "devices/RamkaMagistrali.h"
#include "tests/designer/DesignerFixture.h"
#include "tests/support/BoardSimulator.h"
#include "tests/support/PtyPeer.h"

namespace {

// Generous: the sanitizer builds poll many times slower.
template <class Condition>
bool Eventually(Condition condition) {
    // Checks the condition every millisecond against a 20 second deadline on the steady clock. A
    // timeout returns false, so the caller's EXPECT fails instead of the test hanging.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class MagistraleEdycjaTest : public DesignerTest {
protected:
    // Two steps: the caller's fill, then OK. A refused OK ends with no bus, and the call returns
    // null.
    Object_Magistrala* Add(std::function<void()> fill) {
        return Play(form, {fill, [&] { form.ButtonOk->click(); }}, [&] { return form.Dodaj(); });
    }
    // Gives one string such as "3,0,19200,Parking", so a single comparison checks every stored
    // column.
    std::string Row(int id) {
        return scalar("SELECT concat_ws(',', Com, Wersja, Predkosc, Nazwa) FROM magistrale WHERE IdMagistrali = " +
                      std::to_string(id));
    }
    TFormMagistraleEdycja form;
};

class KartyEdycjaTest : public DesignerTest {
protected:
    void SetUp() override {
        DesignerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Two buses, M1 with version 1 and M2 with version 2, which allow different address ranges
        // for boards.
        exec("INSERT INTO magistrale (IdMagistrali, Com, Wersja, Predkosc, Nazwa) VALUES (1, 1, 1, 19200, 'M1'), "
             "(2, 2, 2, 19200, 'M2')");
        Magistrale->Dodaj(1, 1, 1, 19200, "M1");
        Magistrale->Dodaj(2, 2, 2, 19200, "M2");
    }
    // The same fill-then-OK pattern as the bus fixture; a refused add returns null.
    Object_Karta* Add(std::function<void()> fill) {
        return Play(form, {fill, [&] { form.ButtonOk->click(); }}, [&] { return form.Dodaj(); });
    }
    std::string Row(int id) {
        return scalar("SELECT concat_ws(',', IdRodzajKarty, IdMagistrali, Adres, Nazwa) FROM karty WHERE IdKarty = " +
                      std::to_string(id));
    }
    TFormKartyEdycja form;
};

} // namespace

TEST_F(MagistraleEdycjaTest, ComIsCheckedAndVersionAndSpeedFallBack) {
    Object_Magistrala* m = Play(form,
                                {[&] {
                                     EXPECT_EQ(form.windowTitle(), "Dodawanie magistrali");
                                     EXPECT_EQ(form.EditCom->text(), "1");
                                     EXPECT_EQ(form.ComboBoxWersjaMagistrali->currentIndex(), -1);
                                     // The focus check is skipped when the dialog is not the
                                     // active window, where focus cannot be observed.
                                     EXPECT_TRUE(form.EditCom->hasFocus() || !form.isActiveWindow());
                                     // Zero, 256 and a number too large for an int all give the
                                     // same range message, and the dialog stays open for the next
                                     // step.
                                     form.EditCom->setText("0");
                                     form.ButtonOk->click();
                                 },
                                 [&] {
                                     form.EditCom->setText("256");
                                     form.ButtonOk->click();
                                 },
                                 [&] {
                                     form.EditCom->setText("99999999999");
                                     form.ButtonOk->click();
                                 },
                                 [&] {
                                     form.EditCom->setText("3");
                                     // An empty speed is accepted and later read back as 19200.
                                     form.ComboBoxPredkoscMagistrali->setEditText("");
                                     form.EditNazwa->setText("Parking");
                                     form.ButtonOk->click();
                                 }},
                                [&] { return form.Dodaj(); });
    ASSERT_NE(m, nullptr);
    const QString com = "Numer portu COM musi być z zakresu 1 do 255.";
    EXPECT_EQ(Messages(), (std::vector<QString>{com, com, com}));
    ExpectErrorBoxes();
    EXPECT_EQ(Row(m->Id()), "3,0,19200,Parking") << "no version chosen stores 0; an empty speed 19200";
    EXPECT_EQ(m->Com, 3);
    EXPECT_EQ(Magistrale->Znajdz(m->Id()), m);

    // Text that is not a number falls back to 19200, while a number, even one as large as 250000,
    // is stored as entered.
    const std::pair<const char*, int> speeds[] = {{"bez liczby", 19200}, {"250000", 250000}, {"9600", 9600}};
    // Each loop bus needs its own COM, because a second bus on one COM is refused. com_ gives 11,
    // 12 and 13, clear of COM 3 above.
    int com_ = 10;
    for (const auto& [text, stored] : speeds) {
        SCOPED_TRACE(text);
        // The lambda takes a copy: clang 14 cannot capture a structured binding.
        const char* const speed = text;
        Object_Magistrala* bus = Add([&] {
            form.EditCom->setText(QString::number(++com_));
            // Combo position 1 is stored as version 2.
            Choose(form.ComboBoxWersjaMagistrali, 1);
            form.ComboBoxPredkoscMagistrali->setEditText(speed);
        });
        ASSERT_NE(bus, nullptr);
        EXPECT_EQ(bus->Predkosc, stored);
        EXPECT_EQ(bus->Wersja, 2);
        EXPECT_EQ(scalar("SELECT Predkosc FROM magistrale WHERE IdMagistrali = " + std::to_string(bus->Id())),
                  std::to_string(stored));
    }
}

TEST_F(MagistraleEdycjaTest, ASecondBusOnOneComIsRefusedAndNothingIsWritten) {
    ASSERT_NE(Add([&] { form.EditCom->setText("4"); }), nullptr);
    // Add starts from the last bus's values, so COM is still 4 and the duplicate is refused
    // without writing a row.
    EXPECT_EQ(Add([&] { form.EditNazwa->setText("Druga"); }), nullptr);
    EXPECT_EQ(Messages(), std::vector<QString>{"Taka magistrala już istnieje"});
    ExpectErrorBoxes();
    EXPECT_EQ(Rows("magistrale"), 1);
    EXPECT_EQ(Magistrale->Ilosc(), 1);

    // The name "Druga" carries over from the refused add, which is why the row below reads
    // "5,0,19200,Druga".
    Object_Magistrala* other = Add([&] { form.EditCom->setText("5"); });
    ASSERT_NE(other, nullptr);
    // Editing the second bus onto COM 4 is refused too. The message count reaches two, and both
    // its object and its row keep COM 5.
    EXPECT_FALSE(Play(form, {[&] { form.EditCom->setText("4"); }, [&] { form.ButtonOk->click(); }},
                      [&] { return form.Edytuj(other->Id()); }));
    EXPECT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(other->Com, 5);
    EXPECT_EQ(Row(other->Id()), "5,0,19200,Druga");
}

TEST_F(MagistraleEdycjaTest, EditLoadsTheBusAndAddStartsFromIt) {
    Object_Magistrala* m = Add([&] {
        form.EditCom->setText("7");
        Choose(form.ComboBoxWersjaMagistrali, 1);
        form.ComboBoxPredkoscMagistrali->setEditText("57600");
        form.EditNazwa->setText("Garaż");
    });
    ASSERT_NE(m, nullptr);
    Add([&] {
        form.EditCom->setText("8");
        // Position 0 stores version 1. This bus only makes sure the next add starts from the
        // edited bus, not from the last bus added.
        Choose(form.ComboBoxWersjaMagistrali, 0);
        form.ComboBoxPredkoscMagistrali->setEditText("9600");
        form.EditNazwa->setText("Inna");
    });

    EXPECT_TRUE(Play(form,
                     {[&] {
                          EXPECT_EQ(form.windowTitle(), "Edycja magistrali");
                          EXPECT_EQ(form.EditCom->text(), "7");
                          EXPECT_EQ(form.ComboBoxWersjaMagistrali->currentIndex(), 1);
                          EXPECT_EQ(form.ComboBoxPredkoscMagistrali->currentText(), "57600");
                          EXPECT_EQ(form.EditNazwa->text(), "Garaż");
                          form.EditNazwa->setText("Garaż A");
                          form.ButtonOk->click();
                      }},
                     [&] { return form.Edytuj(m->Id()); }));
    EXPECT_EQ(m->Nazwa.str(), "Garaż A");
    EXPECT_EQ(Row(m->Id()), "7,2,57600,Garaż A");

    // After editing m, Add starts from m's version, speed and name. Only COM changes, giving
    // "9,2,57600,Garaż A".
    Object_Magistrala* next = Add([&] {
        EXPECT_EQ(form.ComboBoxWersjaMagistrali->currentIndex(), 1);
        EXPECT_EQ(form.ComboBoxPredkoscMagistrali->currentText(), "57600");
        EXPECT_EQ(form.EditNazwa->text(), "Garaż A");
        form.EditCom->setText("9");
    });
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(Row(next->Id()), "9,2,57600,Garaż A");
}

TEST_F(MagistraleEdycjaTest, EditingABusDeletedMeanwhileTellsTheOperator) {
    Object_Magistrala* m = Add([&] { form.EditCom->setText("6"); });
    ASSERT_NE(m, nullptr);
    // Removes the row behind m. Editing it must then report the deletion and leave both the object
    // and the database as they were.
    exec("DELETE FROM magistrale");
    EXPECT_FALSE(Play(form, {[&] { form.EditCom->setText("16"); }, [&] { form.ButtonOk->click(); }},
                      [&] { return form.Edytuj(m->Id()); }));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages[0].text.contains("usunięty"));
    EXPECT_EQ(m->Com, 6);
    EXPECT_EQ(Rows("magistrale"), 0);
}

// The boards' address limit from the bus's side: a version that polls fewer
// addresses than a board of the bus has would leave that board stored but
// never served after the next start.
TEST_F(MagistraleEdycjaTest, AVersionThatWouldLeaveABoardUnpolledIsRefused) {
    // Position 1 chooses the version that serves 4096 cards.
    const auto bus = [&](const char* com, const char* name) {
        return Add([&] {
            form.EditCom->setText(com);
            Choose(form.ComboBoxWersjaMagistrali, 1);
            form.EditNazwa->setText(name);
        });
    };
    Object_Magistrala* m = bus("20", "Duża");
    Object_Magistrala* n = bus("21", "Pusta");
    ASSERT_NE(m, nullptr);
    ASSERT_NE(n, nullptr);
    // Boards at 100 and 200 on bus m, each in both the database and Karty. Only bus n stays
    // without boards.
    for (const auto& [id, adres, nazwa] : {std::tuple{1, 100, "K100"}, std::tuple{2, 200, "K200"}}) {
        exec("INSERT INTO karty (IdKarty, IdRodzajKarty, IdMagistrali, Adres, Nazwa) VALUES (" + std::to_string(id) +
             ", 1, " + std::to_string(m->Id()) + ", " + std::to_string(adres) + ", '" + nazwa + "')");
        Karty->DodajRekord(id, 1, m->Id(), adres, nazwa)->Polacz();
    }
    // Only K200 is named: 100 fits in 0 to 127, and 200 does not.
    const QString refusal =
        "Karta „K200” ma adres 200, a magistrala obsługująca 128 kart obsługuje adresy od 0 do 127.";
    struct Case {
        const char* name;
        Object_Magistrala* bus;
        int version; // the combo box's position; -1: none chosen
        bool refused;
    };
    const Case cases[] = {
        {"128 cards under a board at 200", m, 0, true},
        {"no version under a board at 200", m, -1, true},
        {"128 cards on a bus without boards", n, 0, false},
        {"4096 cards keep every board", m, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.messages.clear();
        const int id = c.bus->Id();
        const std::string row = Row(id);
        std::vector<std::function<void()>> steps{[&] {
            Choose(form.ComboBoxWersjaMagistrali, c.version);
            form.ButtonOk->click();
        }};
        if (c.refused)
            steps.push_back([&] { form.reject(); });
        EXPECT_EQ(Play(form, steps, [&] { return form.Edytuj(id); }), !c.refused);
        if (c.refused) {
            EXPECT_EQ(Messages(), std::vector<QString>{refusal});
            ExpectErrorBoxes();
            // The row and the stored version stay at 2, since the refused edit writes nothing.
            EXPECT_EQ(Row(id), row);
            EXPECT_EQ(c.bus->Wersja, 2);
        } else {
            EXPECT_TRUE(dialogs.messages.empty());
            // The stored version is the combo position plus one.
            EXPECT_EQ(c.bus->Wersja, c.version + 1);
        }
    }

    // A new bus has no boards, whichever bus was edited before.
    Object_Magistrala* small = Add([&] {
        form.EditCom->setText("22");
        Choose(form.ComboBoxWersjaMagistrali, 0);
    });
    ASSERT_NE(small, nullptr);
    // Position 0 becomes version 1 and is accepted, although the last bus edited, m, has a board
    // at 200.
    EXPECT_EQ(small->Wersja, 1);
}

// Two adapters with a board at address 5 each: the old one answers a version
// 1 bus, the new one only a version 2 bus (two address bytes), so the new
// board's inputs arrive only once COM, version and speed all changed.
TEST_F(MagistraleEdycjaTest, ARunningBusPollsOnItsNewPortAfterTheEdit) {
    // The peers are numbered like the COM fields typed below, 61 for the first setup and 62 for
    // the edit.
    PtyPeer oldPeer(61), newPeer(62);
    BoardSimulator oldBoards(oldPeer, 1), newBoards(newPeer, 2);
    oldBoards.addBoard(5, bus::ioBoardKind);
    newBoards.addBoard(5, bus::ioBoardKind);
    newBoards.setInputs(5, 0x02);
    Object_Magistrala* m = Add([&] {
        form.EditCom->setText("61");
        Choose(form.ComboBoxWersjaMagistrali, 0);
        form.ComboBoxPredkoscMagistrali->setEditText("19200");
        form.EditNazwa->setText("Wjazd");
    });
    ASSERT_NE(m, nullptr);
    // The running bus is given board 5 so it polls that address once opened.
    m->DodajKarte(5, bus::ioBoardKind);
    ASSERT_TRUE(m->Otworz(false));
    // Waits until the old board has answered twice, so polling is known to run before the edit.
    ASSERT_TRUE(Eventually([&] { return oldBoards.board(5).answers >= 2; }));

    EXPECT_TRUE(Play(form,
                     {[&] {
                         form.EditCom->setText("62");
                         Choose(form.ComboBoxWersjaMagistrali, 1);
                         form.ComboBoxPredkoscMagistrali->setEditText("9600");
                         form.ButtonOk->click();
                     }},
                     [&] { return form.Edytuj(m->Id()); }));
    // Only the new board set these inputs, so seeing them shows the bus now speaks version 2 on
    // port 62.
    EXPECT_TRUE(Eventually([&] { return m->StanWejscia(5, 2); })) << "the new board's inputs";
    EXPECT_EQ(newPeer.lineSettings().baud, 9600u);
    // The counts are read after the switch. The new port must then take three more polls while the
    // old port takes none.
    const std::size_t oldPolls = oldBoards.board(5).polls;
    const std::size_t newPolls = newBoards.board(5).polls;
    EXPECT_TRUE(Eventually([&] { return newBoards.board(5).polls >= newPolls + 3; }));
    EXPECT_EQ(oldBoards.board(5).polls, oldPolls) << "nothing goes to the old port any more";
    EXPECT_EQ(Row(m->Id()), "62,2,9600,Wjazd");
    // Closes the bus while the peers and simulators still exist.
    m->Zamknij(false);
}

TEST_F(KartyEdycjaTest, ChecksRunInOrderAndTheAddressMustSuitTheBus) {
    Object_Karta* k = Play(form,
                           {[&] {
                                EXPECT_EQ(form.windowTitle(), "Dodawanie karty");
                                EXPECT_EQ(form.ComboBoxIdMagistrali->count(), 2);
                                EXPECT_EQ(form.EditAdres->text(), "0");
                                form.ButtonOk->click();
                            },
                            [&] {
                                Choose(form.ComboBoxIdRodzajKarty, 0);
                                form.ButtonOk->click();
                            },
                            [&] {
                                Choose(form.ComboBoxIdMagistrali, 0);
                                form.EditAdres->setText("65536");
                                form.ButtonOk->click();
                            },
                            [&] {
                                // M1 has version 1 and serves 128 boards, so 128 is refused and
                                // 127 is the highest accepted address.
                                form.EditAdres->setText("128");
                                form.ButtonOk->click();
                            },
                            [&] {
                                form.EditAdres->setText("127");
                                form.EditNazwa->setText("Wjazd");
                                form.ButtonOk->click();
                            }},
                           [&] { return form.Dodaj(); });
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(Messages(), (std::vector<QString>{
                              "Nalezy wybrać rodzaj karty.",
                              "Nalezy wybrać magistralę, do której podłączona jest karta.",
                              "Adres karty musi być z zakresu 0 do 65535.",
                              "Magistrala „M1” obsługuje 128 kart: adres karty musi być z zakresu 0 do 127.",
                          }));
    ExpectErrorBoxes();
    // Kind position 0 and bus position 0 are stored as ids 1 and 1.
    EXPECT_EQ(Row(k->Id()), "1,1,127,Wjazd");
    EXPECT_EQ(k->Magistrala, Magistrale->Znajdz(1)) << "the new board is linked";

    // The version 2 bus polls the whole image, and no more.
    struct Case {
        const char* address;
        bool accepted;
    };
    // M2 serves 4096 boards, so 0 to 4095 fits. 4096 and 65535 fail on the bus limit, not on the
    // general range.
    const Case cases[] = {{"128", true}, {"4095", true}, {"4096", false}, {"65535", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        dialogs.messages.clear();
        std::vector<std::function<void()>> steps = {[&] {
            Choose(form.ComboBoxIdMagistrali, 1);
            form.EditAdres->setText(c.address);
            form.ButtonOk->click();
        }};
        if (!c.accepted)
            steps.push_back([&] { form.reject(); });
        Object_Karta* board = Play(form, steps, [&] { return form.Dodaj(); });
        if (c.accepted) {
            EXPECT_NE(board, nullptr);
            EXPECT_TRUE(dialogs.messages.empty());
        } else {
            EXPECT_EQ(board, nullptr);
            EXPECT_EQ(Messages(), std::vector<QString>{"Magistrala „M2” obsługuje 4096 kart: adres karty musi być z "
                                                       "zakresu 0 do 4095."});
        }
    }
}

TEST_F(KartyEdycjaTest, OneAddressPerBus) {
    const auto add = [&](int bus) {
        // The bus index is copied into the step, while the form is shared by reference.
        return Add([&, bus] {
            Choose(form.ComboBoxIdRodzajKarty, 0);
            Choose(form.ComboBoxIdMagistrali, bus);
            form.EditAdres->setText("5");
        });
    };
    ASSERT_NE(add(0), nullptr);
    // The same address on the same bus is refused with one message, and no row or object is added.
    EXPECT_EQ(add(0), nullptr);
    EXPECT_EQ(Messages(), std::vector<QString>{"Taka karta już istnieje"});
    EXPECT_EQ(Rows("karty"), 1);
    EXPECT_EQ(Karty->Ilosc(), 1);
    EXPECT_NE(add(1), nullptr) << "the same address on another bus";
    EXPECT_EQ(Rows("karty"), 2);
}

TEST_F(KartyEdycjaTest, ThePresetBusAndTheEditedBoardCarryIntoTheNextAdd) {
    form.IdMagistrali = 2; // as the designer's "Dodaj kartę" of a bus
    Object_Karta* k = Add([&] {
        // The preset bus id 2 selects combo position 1.
        EXPECT_EQ(form.ComboBoxIdMagistrali->currentIndex(), 1);
        Choose(form.ComboBoxIdRodzajKarty, 1);
        form.EditAdres->setText("300");
        form.EditNazwa->setText("Tablice");
    });
    ASSERT_NE(k, nullptr);
    // Edytuj ignores these presets and shows the board's own kind and bus, as the checks below
    // confirm.
    form.IdMagistrali = 1;
    form.IdRodzajKarty = 3;

    EXPECT_TRUE(Play(form,
                     {[&] {
                          EXPECT_EQ(form.windowTitle(), "Edycja karty");
                          EXPECT_EQ(form.ComboBoxIdRodzajKarty->currentIndex(), 1);
                          EXPECT_EQ(form.ComboBoxIdMagistrali->currentIndex(), 1);
                          EXPECT_EQ(form.EditAdres->text(), "300");
                          form.EditAdres->setText("301");
                          form.ButtonOk->click();
                      }},
                     [&] { return form.Edytuj(k->Id()); }));
    EXPECT_EQ(k->Adres, 301);
    EXPECT_EQ(Row(k->Id()), "2,2,301,Tablice");

    // The next add starts from the edited board's kind, bus and name, not from the presets set
    // above.
    Object_Karta* next = Add([&] {
        EXPECT_EQ(form.ComboBoxIdRodzajKarty->currentIndex(), 1);
        EXPECT_EQ(form.ComboBoxIdMagistrali->currentIndex(), 1);
        EXPECT_EQ(form.EditNazwa->text(), "Tablice");
        form.EditAdres->setText("302");
    });
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(Row(next->Id()), "2,2,302,Tablice");
}

TEST_F(KartyEdycjaTest, EditingABoardDeletedMeanwhileTellsTheOperator) {
    Object_Karta* k = Add([&] {
        Choose(form.ComboBoxIdRodzajKarty, 0);
        Choose(form.ComboBoxIdMagistrali, 0);
    });
    ASSERT_NE(k, nullptr);
    // Removes the row behind k. The edit must then report the deletion, keep Adres at 0 and not
    // re-create the row.
    exec("DELETE FROM karty");
    EXPECT_FALSE(Play(form, {[&] { form.EditAdres->setText("9"); }, [&] { form.ButtonOk->click(); }},
                      [&] { return form.Edytuj(k->Id()); }));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages[0].text.contains("usunięty"));
    EXPECT_EQ(k->Adres, 0);
    EXPECT_EQ(Rows("karty"), 0);
}
