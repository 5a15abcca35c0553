// The controller dialog with its keypads, and the keypad dialog.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "controllers/UnitZarvoCentraleGsmEdycja.h"
#include "controllers/UnitZarvoKlawiaturaEdycja.h"
#include "core/Mozg.h"
#include "core/Objects_globals.h"
#include "database/OdczytajBaze.h"
#include "designer/ListaElementow.h"
#include "designer/UnitProjektowanie.h"
#include "devices/Object_Com.h"
#include "devices/Object_Sim_Modem.h"
#include "devices/Object_Zarvo_Centrala.h"
#include "tests/designer/DesignerFixture.h"
#include "tests/designer/GridCell.h"
#include "tests/support/ControllerPeer.h"
#include "tests/support/PtyPeer.h"
#include "tests/support/RecordingWindow.h"
#include "tests/support/SettableClock.h"
#include "tests/support/TickUntil.h"

namespace {

using namespace std::chrono_literals;
using platform::ui::Icon;

// Controller A (0x145 reported, a GSM module on COM 8) with keypads 1-3, the
// first of them in an area that also holds a flat; B (no type yet, no
// module) and C (0x201, outside the list's families).
constexpr const char* Zasiew = R"sql(
INSERT INTO centrala_zarvo_gsm (IdCentralaZarvoGsm, Nazwa, ComCentralaZarvo, AdresCentraliPC, ComGsm, Pin,
  NumerSeryjny, Adres, TypWersja, ProtokolNrSeryjny) VALUES
  (60, 'Centrala A', 7, 2, 8, 1234, 5555, 3, 325, false), (61, 'Centrala B', 9, 1, 0, 0, 6666, 4, 0, false),
  (62, 'Centrala C', 10, 1, 0, 0, 7777, 5, 513, false);
INSERT INTO zarvo_klawiatury (IdZarvoKlawiatury, IdCentralaZarvoGsm, Numer, Nazwa, IdDeviceCloud) VALUES
  (70, 60, 1, 'Klatka 1', 0), (71, 60, 2, 'Klatka 2', 0), (72, 60, 3, 'Klatka 3', 17);
INSERT INTO obszary (IdObszaru, Nazwa) VALUES (80, 'Osiedle');
INSERT INTO lokale (IdLokalu, Lokal, IdCentralaZarvoGsm, Pin) VALUES (90, '1', 60, 1);
INSERT INTO obszary_obiekty (IdObszaryObiekty, IdObszaru, IdZarvoKlawiatury, IdGrupyLokali, IdLokalu) VALUES
  (81, 80, 70, 0, 0), (82, 80, 0, 0, 90);
)sql";

// Each test starts from Zasiew loaded the way the designer leaves it, with one controller dialog
// constructed in form. Play, PlayIn and Edit drive that dialog while it is open.
class CentraleGsmTest : public DesignerTest {
protected:
    void SetUp() override {
        DesignerTest::SetUp();
        // A skipped or failed base SetUp returns before any SQL runs, and nothing else is set up.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The seed rows are written before Wczytaj, so the model and the tables are read with them
        // in place.
        exec(Zasiew);
        Wczytaj();
        form.emplace();
    }
    void TearDown() override {
        // Only some tests start the system, so it is stopped only when it is running.
        if (MozgIsRunning())
            MozgStop();
        // The dialog is destroyed before the base fixture tears down, which reverses the order of
        // SetUp.
        form.reset();
        DesignerTest::TearDown();
    }
    // As the designer's menu leaves the model and the tables.
    static void Wczytaj() {
        OdczytajBaze();
        ObiektyInicjalizuj();
        ObiektySortuj();
        DM->TableCentralaZarvoGsm.open();
        DM->TableZarvoKlawiatury.open();
    }
    // The cast is unchecked. Callers pass only seeded or just-added controller ids.
    static Object_Zarvo_Centrala* C(int id) { return static_cast<Object_Zarvo_Centrala*>(Centrale->Znajdz(id)); }
    // "number name" of each keypad of the controller: in the table, in the
    // model, and in the dialog's list.
    std::string KeypadRows(int controller) {
        // Keypads are ordered by Numer, and coalesce turns a controller with no keypads into ""
        // instead of NULL. Controller 60 starts as "1 Klatka 1,2 Klatka 2,3 Klatka 3".
        return scalar("SELECT coalesce(string_agg(Numer || ' ' || Nazwa, ',' ORDER BY Numer), '') FROM "
                      "zarvo_klawiatury WHERE IdCentralaZarvoGsm = " + std::to_string(controller));
    }
    // A controller of -1 takes every keypad in the list. The entries are sorted as strings, which
    // matches numeric order only because keypad numbers here stay within 1 to 7.
    static std::string Keypads(const Objects& lista, int controller = -1) {
        std::vector<std::string> all;
        for (int i = 0; i < lista.Rozmiar(); ++i) {
            // Every element of the list is assumed to be an Object_Zarvo_Klawiatura.
            const auto& k = static_cast<const Object_Zarvo_Klawiatura&>(*lista.Element(i));
            if (controller < 0 || k.IdCentralaZarvoGsm == controller)
                all.push_back(std::to_string(k.Numer) + " " + k.Nazwa.str());
        }
        std::sort(all.begin(), all.end());
        std::string text;
        for (const std::string& k : all)
            text += (text.empty() ? "" : ",") + k;
        return text;
    }
    // The keypad dialog as the operator fills it from the controller
    // dialog's button.
    void Keypad(QPushButton* button, const QString& name, const QString& number) {
        // If OK is refused, the keypad dialog stays visible and reject closes it. The refusal's
        // box stays recorded, and the caller's step goes on.
        PlayIn<TFormZarvoKlawiaturaEdycja>(*form, [button] { button->click(); },
                                           {[name, number](TFormZarvoKlawiaturaEdycja& k) {
                                               k.EditNazwa->setText(name);
                                               k.EditNumer->setText(number);
                                               k.ButtonOk->click();
                                               if (k.isVisible())
                                                   k.reject();
                                           }});
    }
    // The list's row of the keypad with that name made current.
    void Select(const std::string& name) {
        // Row 0 is the header, so list index i is grid row i + 1. With duplicate names, the last
        // match stays current.
        for (int i = 0; i < form->KlawiaturyCentrali.Rozmiar(); ++i)
            if (static_cast<const Object_Zarvo_Klawiatura&>(*form->KlawiaturyCentrali.Element(i)).Nazwa.str() == name)
                form->DrawGridZarvoKlawiatury->setRow(i + 1);
    }
    bool Edit(int id, std::vector<std::function<void()>> steps) {
        // Edit returns what Edytuj returns: true when the edit was saved.
        return Play(*form, std::move(steps), [&] { return form->Edytuj(id); });
    }

    // The dialog is held in an optional so SetUp can build it after the load and TearDown or a
    // test can destroy it early.
    std::optional<TFormZarvoCentraleGsmEdycja> form;
};

} // namespace

// The checks in their order, each keeping the dialog open with its error
// box, until an add without a module stores the row without module columns
// and the controller with a modem record of COM 0.
TEST_F(CentraleGsmTest, AddChecksInOrderThenStoresTheController) {
    // There is one message per refused click, in the order of the checks. The PC-address message
    // appears twice because both 0 and 70000 fall outside 1 to 65535.
    const QStringList expected = {
        "Należy wpisać nazwę Centrali Zarvo.",
        "Należy wpisać numer seryjny Centrali Zarvo.",
        "Należy wpisać adres sieciowy Centrali Zarvo.",
        "Należy wpisać numer portu COM Centrali Zarvo.",
        "Należy wpisać adres centrali przypisanej do Kandoro (1-65535).",
        "Należy wpisać adres centrali przypisanej do Kandoro (1-65535).",
        "Należy wpisać numer portu COM modułu GSM.",
    };
    TFormZarvoCentraleGsmEdycja& f = *form;
    QString caption;
    // Each flag starts at the value the test rejects, so a step that never ran fails the
    // expectations below.
    bool typeListEnabled = false, pcEnabledBefore = true;
    const auto ok = [&f] { f.ButtonOk->click(); };
    Object_Zarvo_Centrala* added = Play(
        f,
        {[&] {
             caption = f.windowTitle();
             // A new controller has no type yet, so the type list is enabled with no item chosen.
             typeListEnabled = f.ComboBoxTypWersja->isEnabled() && f.ComboBoxTypWersja->currentIndex() == -1;
             pcEnabledBefore = f.EditAdresCentraliPC->isEnabled();
             // The PC address starts at 65535 and is disabled. ButtonZmienAdresCentraliPC must be
             // clicked before it can be changed.
             EXPECT_EQ(f.EditAdresCentraliPC->text(), "65535");
             ok();
         },
         [&] { f.EditNazwa->setText("Klatka D"), ok(); }, [&] { f.EditNumerSeryjny->setText("8888"), ok(); },
         [&] { f.EditAdres->setText("6"), ok(); },
         [&] {
             f.EditComCentralaZarvo->setText("11");
             f.ButtonZmienAdresCentraliPC->click();
             EXPECT_TRUE(f.EditAdresCentraliPC->isEnabled());
             f.EditAdresCentraliPC->setText("0");
             ok();
         },
         [&] { f.EditAdresCentraliPC->setText("70000"), ok(); },
         [&] {
             f.EditAdresCentraliPC->setText("65535");
             // Checking the module enables its COM and PIN fields. PIN is filled but GSM COM is
             // not, which produces the last message.
             f.CheckBoxModulGSM->setChecked(true);
             EXPECT_TRUE(f.EditComGsm->isEnabled() && f.LabelComGsm->isEnabled() && f.EditPin->isEnabled() &&
                         f.LabelGsmPin->isEnabled());
             f.EditPin->setText("4321");
             ok();
         },
         [&] {
             // Unchecking the module means its empty COM no longer blocks the save, so this click
             // stores the controller.
             f.CheckBoxModulGSM->setChecked(false);
             EXPECT_FALSE(f.EditComGsm->isEnabled() || f.LabelGsmPin->isEnabled());
             ok();
         }},
        [&] { return f.Dodaj(); });
    EXPECT_EQ(caption, "Dodawanie Centrali ZARVO i modułu GSM");
    EXPECT_TRUE(typeListEnabled);
    EXPECT_FALSE(pcEnabledBefore);
    QStringList shown;
    for (const QString& m : Messages())
        shown << m;
    EXPECT_EQ(shown, expected);
    ExpectErrorBoxes();
    ASSERT_NE(added, nullptr);
    // TypWersja is stored as 0. ComGsm and Pin are NULL, which coalesce shows as '-'.
    EXPECT_EQ(scalar("SELECT Nazwa || '|' || NumerSeryjny || '|' || Adres || '|' || TypWersja || '|' || "
                     "ComCentralaZarvo || '|' || AdresCentraliPC || '|' || ProtokolNrSeryjny || '|' || "
                     "coalesce(ComGsm::text, '-') || '|' || coalesce(Pin::text, '-') FROM centrala_zarvo_gsm "
                     "WHERE IdCentralaZarvoGsm = " + std::to_string(added->Id())),
              "Klatka D|8888|6|0|11|65535|false|-|-");
    EXPECT_EQ(C(added->Id()), added);
    EXPECT_EQ(added->AdresCentraliPC, 65535);
    // With no type stored, Pojemnosc stays 0.
    EXPECT_EQ(added->Pojemnosc, 0) << "no type: capacity unknown";
    ASSERT_NE(added->Modem, nullptr) << "the add always makes the modem record";
    EXPECT_EQ(added->Modem->ComGsm, 0);
    ASSERT_NE(added->Port, nullptr);
    EXPECT_EQ(added->Port->Com(), 11);

    // Edited right after: the module shows checked with COM "0"; once
    // loaded again, unchecked; the type list is still offered.
    const int id = added->Id();
    bool checked = false, enabled = false;
    QString com;
    // Right after the add, the dialog reads the modem record kept in memory with COM 0, so the box
    // shows checked with "0".
    Edit(id, {[&] {
             checked = form->CheckBoxModulGSM->isChecked();
             com = form->EditComGsm->text();
             form->reject();
         }});
    EXPECT_TRUE(checked);
    EXPECT_EQ(com, "0");
    // Loading again rebuilds the model from the row whose ComGsm is NULL, and after that the
    // module shows unchecked with an empty COM.
    Wczytaj();
    Edit(id, {[&] {
             checked = form->CheckBoxModulGSM->isChecked();
             enabled = form->ComboBoxTypWersja->isEnabled();
             com = form->EditComGsm->text();
             form->reject();
         }});
    EXPECT_FALSE(checked);
    EXPECT_TRUE(com.isEmpty());
    EXPECT_TRUE(enabled);
}

TEST_F(CentraleGsmTest, TheTypeListKeepsAReportedVersionOfItsFamily) {
    struct Case {
        const char* name;
        int controller;
        bool enabled;
        QString shown;
        int choose; // -1: as shown
        int stored;
        int capacity;
    };
    const Case cases[] = {
        {"reported 0x145 shows 1 - 1k and is kept", 60, false, "1 - 1k", -1, 0x145, 1000},
        {"none yet, 1 - 2k chosen", 61, true, "", 1, 0x150, 2000},
        {"outside every family shows nothing and is stored as 0", 62, false, "", -1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The flag starts opposite to the expected value, so it can only match if the step ran.
        bool enabled = !c.enabled;
        QString shown;
        const bool saved = Edit(c.controller, {[&] {
                                    enabled = form->ComboBoxTypWersja->isEnabled();
                                    shown = form->ComboBoxTypWersja->currentText();
                                    if (c.choose >= 0)
                                        Choose(form->ComboBoxTypWersja, c.choose);
                                    form->ButtonOk->click();
                                }});
        EXPECT_TRUE(saved);
        EXPECT_EQ(enabled, c.enabled);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(scalar("SELECT TypWersja FROM centrala_zarvo_gsm WHERE IdCentralaZarvoGsm = " +
                         std::to_string(c.controller)),
                  std::to_string(c.stored));
        EXPECT_EQ(C(c.controller)->TypWersja, c.stored);
        // Typ is the high byte of TypWersja: 0x145 >> 8 = 1, and 0x150 >> 8 = 1.
        EXPECT_EQ(C(c.controller)->Typ, c.stored >> 8);
        EXPECT_EQ(C(c.controller)->Pojemnosc, c.capacity);
    }
    struct Family {
        int stored, item, saved;
    };
    // Expected mappings: with item 0, 0x001 and 0x14F are kept but 0x150 becomes 0x140. With item
    // 3, 0x171 becomes 0x170. Item 6 gives 0x401 whatever was stored, and item -1 gives 0.
    for (const Family& f : {Family{0x001, 0, 0x001}, Family{0x14F, 0, 0x14F}, Family{0x150, 0, 0x140},
                            Family{0x15F, 1, 0x15F}, Family{0x16A, 2, 0x16A}, Family{0x171, 3, 0x170},
                            Family{0x145, 6, 0x401}, Family{0x145, -1, 0}}) {
        EXPECT_EQ(TFormZarvoCentraleGsmEdycja::TypWersjaPozycji(f.item, f.stored), f.saved)
            << std::hex << f.stored << " with item " << f.item;
    }
    // 0x170 maps to item 3, but 0x172 and 0 map to no item, -1.
    EXPECT_EQ(TFormZarvoCentraleGsmEdycja::PozycjaTypu(0x170), 3);
    EXPECT_EQ(TFormZarvoCentraleGsmEdycja::PozycjaTypu(0x172), -1);
    EXPECT_EQ(TFormZarvoCentraleGsmEdycja::PozycjaTypu(0), -1);
}

// Unchecked, the module's COM and PIN are stored as 0 and the modem takes
// them; the dialog shows what the modem holds.
TEST_F(CentraleGsmTest, UncheckingTheModuleStoresZeros) {
    QString com, pin;
    bool checked = false;
    ASSERT_TRUE(Edit(60, {[&] {
        checked = form->CheckBoxModulGSM->isChecked();
        com = form->EditComGsm->text();
        pin = form->EditPin->text();
        // Unchecking and saving stores "0|0", and the modem in memory takes those zeros as well.
        form->CheckBoxModulGSM->setChecked(false);
        form->ButtonOk->click();
    }}));
    EXPECT_TRUE(checked);
    EXPECT_EQ(com, "8");
    EXPECT_EQ(pin, "1234");
    EXPECT_EQ(scalar("SELECT ComGsm || '|' || Pin FROM centrala_zarvo_gsm WHERE IdCentralaZarvoGsm = 60"), "0|0");
    ASSERT_NE(C(60)->Modem, nullptr);
    EXPECT_EQ(C(60)->Modem->ComGsm, 0);
    EXPECT_EQ(C(60)->Modem->Pin, 0);
    // Reopening shows COM "0" but an empty PIN for the stored 0.
    Edit(60, {[&] {
        checked = form->CheckBoxModulGSM->isChecked();
        com = form->EditComGsm->text();
        pin = form->EditPin->text();
        form->reject();
    }});
    EXPECT_TRUE(checked) << "the modem record stays until the next load";
    EXPECT_EQ(com, "0");
    EXPECT_TRUE(pin.isEmpty());
}

// A keypad an area names stays; one added in the dialog goes although the
// area holds a flat (whose row stores keypad 0); a removal is written only
// with OK.
TEST_F(CentraleGsmTest, KeypadRemovalGuardAndCancel) {
    // Two removals ask for confirmation, one answer each. The area guard on Klatka 1 only warns
    // and asks nothing.
    dialogs.messageAnswers = {platform::ui::Yes, platform::ui::Yes};
    std::string afterGuard, afterNew, afterRemoval;
    const bool saved = Edit(60, {[&] {
        EXPECT_EQ(form->DrawGridZarvoKlawiatury->rowCount(), 4);
        // Klatka 1 is named by area 80 through obszary_obiekty row 81, so its removal is refused.
        Select("Klatka 1");
        form->ButtonUsun->click();
        afterGuard = Keypads(form->KlawiaturyCentrali);
        // The new keypad 5 exists only in the dialog. afterNew equals the seeded list, so it went
        // even though area 80 also holds flat 90.
        Keypad(form->ButtonDodaj, "Nowa", "5");
        Select("Nowa");
        form->ButtonUsun->click();
        afterNew = Keypads(form->KlawiaturyCentrali);
        Select("Klatka 2");
        form->ButtonUsun->click();
        afterRemoval = Keypads(form->KlawiaturyCentrali);
        // Cancel discards the removal of Klatka 2, and both the table and the global model stay as
        // seeded.
        form->ButtonCancel->click();
    }});
    EXPECT_FALSE(saved);
    EXPECT_EQ(afterGuard, "1 Klatka 1,2 Klatka 2,3 Klatka 3");
    EXPECT_EQ(afterNew, "1 Klatka 1,2 Klatka 2,3 Klatka 3");
    EXPECT_EQ(afterRemoval, "1 Klatka 1,3 Klatka 3");
    ASSERT_EQ(dialogs.messages.size(), 3u);
    EXPECT_EQ(dialogs.messages[0].caption, "Usuwanie klawiatury");
    EXPECT_EQ(dialogs.messages[0].text,
              "Ta klawiatura występuje w konfiguracji obszarów. Usuń najpierw klawiaturę z obszaru.");
    EXPECT_EQ(dialogs.messages[0].icon, Icon::Warning);
    for (int i : {1, 2}) {
        EXPECT_EQ(dialogs.messages[i].text, "Czy na pewno usunąć wybraną klawiaturę?");
        EXPECT_EQ(dialogs.messages[i].icon, Icon::Question);
    }
    EXPECT_EQ(KeypadRows(60), "1 Klatka 1,2 Klatka 2,3 Klatka 3");
    EXPECT_EQ(Keypads(*Klawiatury, 60), "1 Klatka 1,2 Klatka 2,3 Klatka 3");

    // Confirmed, the removed keypad goes to Kosz and its row with it.
    dialogs.messageAnswers = {platform::ui::Yes};
    ASSERT_TRUE(Edit(60, {[&] {
        Select("Klatka 2");
        form->ButtonUsun->click();
        form->ButtonOk->click();
    }}));
    EXPECT_EQ(KeypadRows(60), "1 Klatka 1,3 Klatka 3");
    EXPECT_EQ(Keypads(*Klawiatury, 60), "1 Klatka 1,3 Klatka 3");
    // The removed keypad is gone from the global Klawiatury, not only from the dialog's list.
    EXPECT_EQ(Klawiatury->Znajdz(71), nullptr);
}

// Both keypad dialogs refuse a number the list holds and one outside 1..7;
// numbers traded between keypads are stored although each is unique per
// controller at every moment.
TEST_F(CentraleGsmTest, KeypadNumbersAreUniqueAndMayBeTraded) {
    QString caption;
    const bool saved = Edit(60, {[&] {
        // Number 2 belongs to Klatka 2, so this add is refused with the first message, and Keypad
        // rejects the dialog.
        Keypad(form->ButtonDodaj, "Druga", "2");
        PlayIn<TFormZarvoKlawiaturaEdycja>(*form, [this] { form->ButtonDodaj->click(); },
                                           {[&caption](TFormZarvoKlawiaturaEdycja& k) {
                                               caption = k.windowTitle();
                                               k.EditNazwa->setText("Ósma");
                                               // 8 falls outside 1 to 7, so the dialog stays open
                                               // with the range message. 7 is then accepted as
                                               // "Ósma".
                                               k.EditNumer->setText("8");
                                               k.ButtonOk->click();
                                               EXPECT_TRUE(k.isVisible());
                                               k.EditNumer->setText("7");
                                               k.ButtonOk->click();
                                           }});
        Select("Klatka 2");
        // Number 3 is held by Klatka 3, so this edit is refused with the third message.
        Keypad(form->ButtonEdytuj, "Klatka 2", "3");
        // 2 → 6, 3 → 2, 6 → 3.
        Keypad(form->ButtonEdytuj, "Klatka 2", "6");
        Select("Klatka 3");
        Keypad(form->ButtonEdytuj, "Klatka 3", "2");
        Select("Klatka 2");
        // The final edit also renames the keypad, and the stored row shows both the new name and
        // the traded number.
        Keypad(form->ButtonEdytuj, "Klatka 2b", "3");
        form->ButtonOk->click();
    }});
    EXPECT_TRUE(saved);
    EXPECT_EQ(caption, "Dodawanie klawiatury");
    const std::vector<QString> expected = {
        "Taki numer klawiatury dla tej centrali już istnieje.",
        "Należy wpisać poprawny numer klawiatury (od 1 do 7).",
        "Taki numer klawiatury dla tej centrali już istnieje.",
    };
    EXPECT_EQ(Messages(), expected);
    ASSERT_EQ(dialogs.messages.size(), 3u);
    EXPECT_EQ(dialogs.messages[0].caption, "Edycja klawiatury");
    EXPECT_EQ(dialogs.messages[0].icon, Icon::Warning);
    EXPECT_EQ(dialogs.messages[1].caption, "Błąd");
    EXPECT_EQ(KeypadRows(60), "1 Klatka 1,2 Klatka 3,3 Klatka 2b,7 Ósma");
    EXPECT_EQ(Keypads(*Klawiatury, 60), "1 Klatka 1,2 Klatka 3,3 Klatka 2b,7 Ósma");
    // Klatka 3 keeps id 72 and IdDeviceCloud 17, so a traded number updates the existing row
    // instead of writing a new one.
    EXPECT_EQ(scalar("SELECT IdZarvoKlawiatury || '/' || IdDeviceCloud FROM zarvo_klawiatury WHERE Nazwa = "
                     "'Klatka 3'"),
              "72/17")
        << "an edited keypad keeps its row";
    // The keypad added in the dialog ends up last in the global Klawiatury, attached to controller
    // 60, with an id above 0 after the save.
    const auto* nowa = static_cast<const Object_Zarvo_Klawiatura*>(Klawiatury->Element(Klawiatury->Rozmiar() - 1));
    EXPECT_EQ(nowa->Nazwa.str(), "Ósma");
    EXPECT_EQ(nowa->Centrala, C(60));
    EXPECT_GT(nowa->Id(), 0);
}

// The number fields take ten digits, more than their integer columns hold:
// a number past them is refused with the field's message, as an empty field
// is, and nothing is written, rather than stored as the largest number. The
// largest itself is a number like any other.
TEST_F(CentraleGsmTest, ANumberPastItsColumnIsRefusedNotSaturated) {
    using F = TFormZarvoCentraleGsmEdycja;
    struct Case {
        const char* name;
        // A pointer to member lets one loop try each number field with its own message.
        QLineEdit* F::*field;
        QString message;
    };
    const Case cases[] = {
        {"serial number", &F::EditNumerSeryjny, "Należy wpisać numer seryjny Centrali Zarvo."},
        {"network number", &F::EditAdres, "Należy wpisać adres sieciowy Centrali Zarvo."},
        {"COM", &F::EditComCentralaZarvo, "Należy wpisać numer portu COM Centrali Zarvo."},
        {"GSM COM", &F::EditComGsm, "Należy wpisać numer portu COM modułu GSM."},
        {"GSM PIN", &F::EditPin, "Należy wpisać poprawny PIN modułu GSM."},
    };
    const auto row = [this] {
        return scalar("SELECT NumerSeryjny || '|' || Adres || '|' || ComCentralaZarvo || '|' || ComGsm || '|' || Pin "
                      "FROM centrala_zarvo_gsm WHERE IdCentralaZarvoGsm = 60");
    };
    ASSERT_EQ(row(), "5555|3|7|8|1234");
    for (const Case& c : cases)
        for (const QString& value : {QStringLiteral("2147483648"), QStringLiteral("9999999999")}) {
            SCOPED_TRACE(std::string(c.name) + " " + value.toStdString());
            dialogs.messages.clear();
            bool open = false;
            EXPECT_FALSE(Edit(60, {[&] {
                ((*form).*c.field)->setText(value);
                form->ButtonOk->click();
                // A visible dialog after OK means the save was refused. reject then closes it so
                // Edit returns.
                open = form->isVisible();
                if (open)
                    form->reject();
            }}));
            EXPECT_TRUE(open);
            EXPECT_EQ(Messages(), std::vector<QString>{c.message});
            // Both the table row and the model keep their seeded values after each refused value.
            EXPECT_EQ(row(), "5555|3|7|8|1234");
            EXPECT_EQ(C(60)->NumerSeryjny, 5555);
            ASSERT_NE(C(60)->Modem, nullptr);
            EXPECT_EQ(C(60)->Modem->Pin, 1234);
        }

    dialogs.messages.clear();
    EXPECT_TRUE(Edit(60, {[&] {
        // 2147483647, the largest 32-bit signed value, is accepted and stored unchanged.
        form->EditNumerSeryjny->setText("2147483647");
        form->EditPin->setText("2147483647");
        form->ButtonOk->click();
    }}));
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(row(), "2147483647|3|7|8|2147483647");
}

// The serial number is the controller's unique key: a second controller with
// it is refused with the message the desk has always shown, and nothing of
// the dialog is written.
TEST_F(CentraleGsmTest, ADuplicateSerialWritesNothing) {
    // Counts are taken before the dialog, so the test can show that the refused add wrote no
    // controller, keypad or model entry.
    const int rows = Rows("centrala_zarvo_gsm");
    const int keypads = Rows("zarvo_klawiatury");
    const int controllers = Centrale->Rozmiar();
    Object_Zarvo_Centrala* added = Play(*form,
                                        {[&] {
                                            form->EditNazwa->setText("Kopia");
                                            // 5555 is the serial number of Centrala A, row 60.
                                            form->EditNumerSeryjny->setText("5555");
                                            form->EditAdres->setText("9");
                                            form->EditComCentralaZarvo->setText("12");
                                            form->EditAdresCentraliPC->setText("3");
                                            // A keypad added inside the dialog must not be written
                                            // either.
                                            Keypad(form->ButtonDodaj, "Wejście", "1");
                                            form->ButtonOk->click();
                                        }},
                                        [&] { return form->Dodaj(); });
    // Dodaj returns nullptr when the add is refused.
    EXPECT_EQ(added, nullptr);
    EXPECT_EQ(Messages(), std::vector<QString>{"Centrala na wybranym porcie COM już istnieje."});
    ExpectErrorBoxes();
    EXPECT_EQ(Rows("centrala_zarvo_gsm"), rows);
    EXPECT_EQ(Rows("zarvo_klawiatury"), keypads);
    EXPECT_EQ(Centrale->Rozmiar(), controllers);
}

// The third keypad row is refused by a check of this database: the
// controller's row and the two keypads written before go back, the model
// keeps what it had, and the operator reads that nothing was stored.
TEST_F(CentraleGsmTest, ARefusedKeypadRowTakesTheWholeSaveBack) {
    // The constraint refuses only the name 'Zła', so the third keypad write fails after the two
    // before it have gone through.
    exec("ALTER TABLE zarvo_klawiatury ADD CONSTRAINT zadna_zla CHECK (Nazwa <> 'Zła')");
    const bool saved = Edit(60, {[&] {
        form->EditNazwa->setText("Zmieniona");
        Select("Klatka 1");
        Keypad(form->ButtonEdytuj, "Klatka 1a", "1");
        Select("Klatka 2");
        Keypad(form->ButtonEdytuj, "Klatka 2a", "2");
        Select("Klatka 3");
        Keypad(form->ButtonEdytuj, "Zła", "3");
        form->ButtonOk->click();
    }});
    // The save reports failure, and the controller's name, its keypad rows and the model all keep
    // their earlier values.
    EXPECT_FALSE(saved);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages[0].text.startsWith("Zapis do bazy danych nie powiódł się"));
    ExpectErrorBoxes();
    EXPECT_EQ(scalar("SELECT Nazwa FROM centrala_zarvo_gsm WHERE IdCentralaZarvoGsm = 60"), "Centrala A");
    EXPECT_EQ(KeypadRows(60), "1 Klatka 1,2 Klatka 2,3 Klatka 3");
    EXPECT_EQ(C(60)->Nazwa.str(), "Centrala A");
    EXPECT_EQ(Keypads(*Klawiatury, 60), "1 Klatka 1,2 Klatka 2,3 Klatka 3");

    // The table reads its rows again after the rollback: the next save finds
    // them.
    ASSERT_TRUE(Edit(60, {[&] {
        // A save after the rollback must find the table's rows, and only Klatka 3's name changes.
        Select("Klatka 3");
        Keypad(form->ButtonEdytuj, "Klatka 3a", "3");
        form->ButtonOk->click();
    }}));
    EXPECT_EQ(KeypadRows(60), "1 Klatka 1,2 Klatka 2,3 Klatka 3a");
}

// While the system runs, a controller moved to another COM number is talked
// to on that port from the next tick: it asks the controller for its type,
// and the answer lands in the record.
TEST_F(CentraleGsmTest, AComChangeWhileRunningOpensTheNewPort) {
    SettableClock clock;
    PtyPeer line{31};
    ControllerPeer peer{line};
    RecordingWindow window;
    // The model is loaded again and then the system starts.
    Wczytaj();
    ASSERT_TRUE(MozgStart());
    // Controller 61 is moved from COM 9 to the simulated line's port while the system runs.
    ASSERT_TRUE(Edit(61, {[&] {
        form->EditComCentralaZarvo->setText(QString::number(line.com()));
        form->ButtonOk->click();
    }}));
    Object_Zarvo_Centrala* b = C(61);
    ASSERT_NE(b->Port, nullptr);
    EXPECT_EQ(b->Port->Com(), line.com());
    EXPECT_TRUE(b->Port->PortOtwarty());
    std::vector<centrala::Decoded> sent;
    // Ticks run until the peer has received at least one frame from the controller's new port.
    ASSERT_TRUE(TickUntil([&] {
        for (const auto& frame : peer.receive(1ms))
            sent.push_back(frame);
        return !sent.empty();
    }));
    EXPECT_EQ(sent[0].values.code, 9);
    // Field a carries 6666, the serial number of controller 61. The address is 1, its
    // AdresCentraliPC.
    EXPECT_EQ(sent[0].values.a, 6666);
    EXPECT_EQ(sent[0].values.address, 1) << "from the desk address of the controller";
    // The reply comes from address 4, controller 61's network address, and carries 0x0150, which
    // must end up in TypWersja.
    peer.send(centrala::FrameValues{9, 0, 0x0150, {1, 0, 0, 0}, 4});
    EXPECT_TRUE(TickUntil([&] { return C(61)->TypWersja == 0x150; }));
}

// A modem's COM number above 255 names no port while the system runs: cut
// to a byte, 261 would start the modem on COM5, whatever device is there.
TEST_F(CentraleGsmTest, AModemMovedToACOMNumberOutOfRangeOpensNoOtherPort) {
    using namespace std::chrono_literals;
    SettableClock clock;
    // inny holds COM5, so any bytes the system sends there show up in readAll.
    PtyPeer inny{5};
    RecordingWindow window;
    Wczytaj();
    ASSERT_TRUE(MozgStart());
    ASSERT_TRUE(Edit(60, {[&] {
        // 261 − 256 = 5, so a COM number cut to one byte would name inny's port.
        form->EditComGsm->setText("261");
        form->ButtonOk->click();
    }}));
    // Five ticks give the running system chances to start the modem on its new COM number.
    for (int i = 0; i < 5; ++i)
        MozgTick();
    EXPECT_TRUE(inny.readAll(20ms).empty()) << "something went to COM5";
    ASSERT_NE(C(60)->Modem, nullptr);
    EXPECT_FALSE(C(60)->Modem->PortOtwarty());
}

// The designer's buttons reach the dialog the desk installs.
TEST_F(CentraleGsmTest, TheDesignersButtonsOpenTheDialog) {
    // The designer's buttons open the dialog installed here, form.
    UstawEdycjeCentrali(&*form);
    TFormProjektowanie designer(nullptr, TFormProjektowanie::Zakres::TylkoCentrale);
    designer.show();
    EXPECT_TRUE(designer.ButtonZarvoCentraleGsmDodaj->isEnabled());
    EXPECT_TRUE(designer.ButtonZarvoCentraleGsmEdytuj->isEnabled());
    QString added, edited, name;
    Play(*form, {[&] { added = form->windowTitle(), form->reject(); }},
         [&] { return designer.ButtonZarvoCentraleGsmDodaj->click(), 0; });
    // Grid row 0 is the header, so controller 62 sits at its list index + 1.
    designer.DrawGridZarvoCentraleGsm->setRow(Centrale->IndeksId(62) + 1);
    Play(*form, {[&] { edited = form->windowTitle(), name = form->EditNazwa->text(), form->reject(); }},
         [&] { return designer.ButtonZarvoCentraleGsmEdytuj->click(), 0; });
    EXPECT_EQ(added, "Dodawanie Centrali ZARVO i modułu GSM");
    EXPECT_EQ(edited, "Edycja Centrali ZARVO i modułu GSM");
    EXPECT_EQ(name, "Centrala C");
    form.reset();
    // Destroying the dialog removes it from the designer's install, so EdycjaCentraliTeraz returns
    // nullptr.
    EXPECT_EQ(EdycjaCentraliTeraz(), nullptr) << "the dialog takes itself away as it goes";
}
