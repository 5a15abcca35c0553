// The event kind dialog with its tags, and the event kinds' pick list.
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include "core/Object_Gfx_Symbol.h"
#include "core/Object_Grupa_Zdarzen.h"
#include "core/Object_Rodzaj_Zdarzenia.h"
#include "core/Objects_globals.h"
#include "designer/PoleKoloru.h"
#include "designer/TagiZdarzen.h"
#include "designer/UnitRodzajZdarzeniaEdycja.h"
#include "designer/UnitRodzajZdarzeniaLista.h"
#include "platform/ui/DrawGrid.h"
#include "tests/designer/DesignerFixture.h"
#include "tests/designer/GridCell.h"

// Tests tag text parsing, the dialog that adds and edits event kinds with their tag links, and the
// grid that lists the kinds. The fixture writes groups, symbols, two kinds and one tag into both
// the database and the in-memory collections, so a check can compare a table row with its object.
// Each dialog test drives the form through Play: scripted steps act on the open dialog in turn, a
// refused OK leaves it open for the next step, and the call's result tells whether anything was
// stored. Messages shown along the way are collected and checked in order.
TEST(TagiZTekstu, ItemsAreTrimmedSkippedAndTakenOnceWhateverTheirCase) {
    const QString czterdziesci(40, 'x');
    struct Case {
        const char* name;
        QString text;
        std::optional<QStringList> tags;
    };
    // Duplicates are found without regard to letter case, and the first spelling wins: "brama,
    // Alarm, alarm" keeps Alarm. The result is sorted without regard to case. An item over 40
    // characters, counted after trimming, refuses the whole text with nullopt rather than being
    // cut.
    const Case cases[] = {
        {"letter case", "Alarm,alarm,brama", QStringList{"Alarm", "brama"}},
        {"twice at the start", "alarm,alarm,Brama", QStringList{"alarm", "Brama"}},
        {"blanks after commas", "brama, Alarm, alarm", QStringList{"Alarm", "brama"}},
        {"underscore for a blank", "a_b", QStringList{"a b"}},
        {"empty and blank items", ",, ,x,", QStringList{"x"}},
        {"nothing", " ", QStringList{}},
        {"a comma in quotes", "\"x,\"\"y\"\"\",z", QStringList{"x,\"y\"", "z"}},
        {"control characters separate", "a\tb", QStringList{"a", "b"}},
        {"40 characters", czterdziesci, QStringList{czterdziesci}},
        {"41 characters", czterdziesci + "y", std::nullopt},
        {"41 with the blanks at its ends", " " + czterdziesci + " ", QStringList{czterdziesci}},
        {"Polish letters count once", QString(40, QChar(0x17C)), QStringList{QString(40, QChar(0x17C))}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An optional holding an empty list differs from nullopt, so blank input must still give
        // an engaged empty list.
        EXPECT_EQ(TagiZTekstu(c.text), c.tags);
    }
}

namespace {

// Groups 1 and 2; symbol 1 with an icon, symbol 2 without; kind 5 without
// end tagged "alarm", kind 6 of 30 seconds handing over to 5.
class RodzajZdarzeniaEdycjaTest : public DesignerTest {
protected:
    void SetUp() override {
        DesignerTest::SetUp();
        // SetUp can't abort the test by itself, so a skip or fatal failure in the base setup must
        // stop the seeding here.
        if (IsSkipped() || HasFatalFailure())
            return;
        DodajSymbole(ikony_, QSize(16, 16));
        if (HasFatalFailure())
            return;
        // Kinds 5 and 6 point at these groups, so the groups must exist before the kind objects
        // are linked below.
        GrupyZdarzen->DodajRekord(1, "Alarm", 1);
        GrupyZdarzen->DodajRekord(2, "Informacja", 4);
        exec("INSERT INTO rodzaj_zdarzenia (IdRodzajZdarzenia, Nazwa, Grupa, Symbol, Kolor, CzasTrwania, "
             "IdRodzajZdarzeniaKolejne, Dzwiek) VALUES (5, 'Pożar', 1, 1, 255, 0, 0, ''), "
             "(6, 'Zalanie', 2, 2, 0, 30, 5, '/dzwieki/woda.wav')");
        // Moves the sequence past the explicit ids, so the next added kind gets id 7 rather than
        // colliding with 5 or 6.
        exec("SELECT setval('rodzaj_zdarzenia_idrodzajzdarzenia_seq', 6)");
        exec("INSERT INTO tagi (IdTag, Nazwa) VALUES (1, 'alarm')");
        // New tags then get ids from 2 upward, which is what the expected link strings assume.
        exec("SELECT setval('tagi_idtag_seq', 1)");
        exec("INSERT INTO rodzaj_zdarzenia_tagi (IdRodzajZdarzenia, IdTag) VALUES (5, 1)");
        // Each object mirrors a row inserted above. Polacz resolves the stored ids into pointers,
        // such as Kolejne, which later checks compare.
        RodzajeZdarzen->DodajRekord(5, "Pożar", 1, 1, 255, 0, 0, "")->Polacz();
        RodzajeZdarzen->DodajRekord(6, "Zalanie", 2, 2, 0, 30, 5, "/dzwieki/woda.wav")->Polacz();
        DM->TableRodzajZdarzenia.open();
    }

    Object_Rodzaj_Zdarzenia* Rodzaj(int id) {
        return static_cast<Object_Rodzaj_Zdarzenia*>(RodzajeZdarzen->Znajdz(id));
    }
    std::string Row(int id) {
        // concat_ws keeps empty strings, so an empty sound path shows as a trailing comma, as in
        // "1,1,255,Pożar,0,0,".
        return scalar("SELECT concat_ws(',', Grupa, Symbol, Kolor, Nazwa, CzasTrwania, IdRodzajZdarzeniaKolejne, "
                      "Dzwiek) FROM rodzaj_zdarzenia WHERE IdRodzajZdarzenia = " +
                      std::to_string(id));
    }
    // The kind's links as "IdTag:Nazwa", by id.
    std::string Links(int id) {
        // With no links, string_agg gives NULL, which the tests expect to read as an empty string.
        return scalar("SELECT string_agg(t.IdTag || ':' || t.Nazwa, ',' ORDER BY t.IdTag) FROM "
                      "rodzaj_zdarzenia_tagi l JOIN tagi t ON t.IdTag = l.IdTag WHERE l.IdRodzajZdarzenia = " +
                      std::to_string(id));
    }
    // One pass: type the tags and press OK. It returns Edytuj's result, which is true when the
    // kind was stored.
    bool EditTags(int id, const QString& tags) {
        return Play(form,
                    {[&] {
                        form.EditTagi->setText(tags);
                        form.ButtonOk->click();
                    }},
                    [&] { return form.Edytuj(id); });
    }

    // The temporary directory holds the symbol icons and must live as long as the form that loads
    // them.
    QTemporaryDir ikony_;
    TFormRodzajZdarzeniaEdycja form;
};

} // namespace

TEST_F(RodzajZdarzeniaEdycjaTest, ChecksRunInOrderAndTheRowHoldsEveryColumn) {
    dialogs.colourAnswers = {QColor(0, 255, 0)};
    const QString czterdziesci(40, 'x');
    Object_Rodzaj_Zdarzenia* rodzaj =
        Play(form,
             {[&] {
                  EXPECT_EQ(form.windowTitle(), "Dodawanie zdarzenia");
                  // 16777215 is 0xFFFFFF, the colour a new kind starts with.
                  EXPECT_EQ(form.PaintBoxKolor->Kolor(), 16777215);
                  EXPECT_TRUE(form.CheckBoxTrwaZawsze->isChecked());
                  EXPECT_FALSE(form.EditCzasTrwania->isEnabled());
                  EXPECT_FALSE(form.ComboBoxRodzajZdarzeniaKolejne->isEnabled());
                  // Index 0 is the empty item, so the kind with list index i sits at combo index i
                  // + 1.
                  EXPECT_EQ(form.ComboBoxRodzajZdarzeniaKolejne->count(), 3) << "the empty item and two kinds";
                  // The symbol combo's rows are 32 pixels tall, although the icons are created at
                  // 16 by 16.
                  EXPECT_EQ(form.ComboBoxSymbole->view()->sizeHintForRow(0), 32);
                  EXPECT_FALSE(form.ComboBoxSymbole->itemIcon(0).isNull());
                  EXPECT_TRUE(form.ComboBoxSymbole->itemIcon(1).isNull());
                  form.EditNazwa->setText("Dym w garażu");
                  // Each OK below fails one check in turn. The order of the expected messages
                  // fixes the order in which the dialog runs its checks.
                  form.ButtonOk->click();
              },
              [&] {
                  Choose(form.ComboBoxSymbole, 1);
                  form.ButtonOk->click();
              },
              [&] {
                  Choose(form.ComboBoxGrupaZdarzen, 0);
                  form.CheckBoxTrwaZawsze->click();
                  EXPECT_TRUE(form.EditCzasTrwania->isEnabled());
                  form.EditCzasTrwania->setText("abc");
                  form.ButtonOk->click();
              },
              [&] {
                  form.EditCzasTrwania->setText("12");
                  // Combo index 1 is kind 5, which gives the 5 in the stored row.
                  Choose(form.ComboBoxRodzajZdarzeniaKolejne, 1); // any kind may follow a new one
                  // One tag of 41 characters refuses the whole field, which yields the length
                  // message.
                  form.EditTagi->setText("dym," + czterdziesci + "y");
                  form.ButtonOk->click();
              },
              [&] {
                  form.EditTagi->setText("dym,alarm," + czterdziesci);
                  // The colour dialog answers green, which is stored as 65280 (0x00FF00).
                  form.ButtonKolory->click();
                  form.ButtonOk->click();
              }},
             [&] { return form.Dodaj(); });
    ASSERT_NE(rodzaj, nullptr);
    EXPECT_EQ(Messages(), (std::vector<QString>{
                              "Należy wybrać symbol zdarzenia.",
                              "Należy wybrać grupą zdarzeń, do której zdarzenie należy.",
                              "Należy podać czas trwania zdarzenia lub zaznaczyć opcję \"nie przerywaj zdarzenia\".",
                              "Maksymalna długość każdego z tagów zdarzenia to 40 znaków.",
                          }));
    ExpectErrorBoxes();
    // Group 1 and symbol 2 come from combo index 0 and combo index 1. The sound is empty because
    // the field was never set.
    EXPECT_EQ(Row(rodzaj->Id()), "1,2,65280,Dym w garażu,12,5,");
    // alarm reuses tag 1, while dym and the 40-character tag get ids 2 and 3 in sorted order.
    EXPECT_EQ(Links(rodzaj->Id()), "1:alarm,2:dym,3:" + czterdziesci.toStdString()) << "alarm is kind 5's tag";
    EXPECT_EQ(Links(5), "1:alarm");
    EXPECT_EQ(rodzaj->Kolejne, Rodzaj(5));
    EXPECT_EQ(rodzaj->GrupaZdarzen, GrupyZdarzen->Znajdz(1));
    EXPECT_EQ(rodzaj->CzasTrwania, 12);
}

TEST_F(RodzajZdarzeniaEdycjaTest, NoKindFollowsItselfAndAKindWithoutEndStoresNoDurationNorFollowUp) {
    const bool zapisano = Play(form,
                               {[&] {
                                    EXPECT_EQ(form.windowTitle(), "Edycja zdarzenia");
                                    EXPECT_EQ(form.EditCzasTrwania->text(), "30");
                                    EXPECT_FALSE(form.CheckBoxTrwaZawsze->isChecked());
                                    EXPECT_EQ(form.ComboBoxRodzajZdarzeniaKolejne->currentIndex(), 1);
                                    EXPECT_EQ(form.EditDzwiek->text(), "/dzwieki/woda.wav");
                                    // Combo index 2 is kind 6, the kind being edited.
                                    Choose(form.ComboBoxRodzajZdarzeniaKolejne, 2); // itself
                                    form.ButtonOk->click();
                                },
                                [&] {
                                    // With no end, the kind stores duration 0 and no follow-up,
                                    // although the combo still shows kind 5.
                                    form.CheckBoxTrwaZawsze->click();
                                    EXPECT_FALSE(form.ComboBoxRodzajZdarzeniaKolejne->isEnabled());
                                    form.ButtonOk->click();
                                }},
                               [&] { return form.Edytuj(6); });
    EXPECT_TRUE(zapisano);
    EXPECT_EQ(Messages(), std::vector<QString>{
                              "Zdarzenie nie może wywoływać samego siebie. Należy wybrać inne zdarzenie do wywołania."});
    EXPECT_EQ(Row(6), "2,2,0,Zalanie,0,0,/dzwieki/woda.wav");
    EXPECT_EQ(Rodzaj(6)->CzasTrwania, 0);
    EXPECT_EQ(Rodzaj(6)->Kolejne, nullptr);

    Play(form,
         {[&] {
             EXPECT_EQ(form.windowTitle(), "Dodawanie zdarzenia");
             // Dodaj on the same form keeps the fields left by the last edit, which is why the
             // name still reads Zalanie.
             EXPECT_EQ(form.EditNazwa->text(), "Zalanie") << "only the id is reset";
             EXPECT_EQ(form.EditCzasTrwania->text(), "0");
             EXPECT_EQ(form.ComboBoxRodzajZdarzeniaKolejne->currentIndex(), 0);
             form.reject();
         }},
         [&] { return form.Dodaj(); });
}

// A kind whose follow-ups lead back to it holds itself on: the chain's
// activation outlives the source's release, so the kind never opens an event
// again until the next start. A cycle stored among other kinds ends the walk
// without blaming the kind edited.
TEST_F(RodzajZdarzeniaEdycjaTest, NoKindFollowsItselfThroughOtherKindsEither) {
    // 7 of 10 seconds hands over to 6 (which hands over to 5); 8 and 9 hand
    // over to each other, and 10, without end, names 5, as a database
    // written elsewhere may hold them.
    exec("INSERT INTO rodzaj_zdarzenia (IdRodzajZdarzenia, Nazwa, Grupa, Symbol, Kolor, CzasTrwania, "
         "IdRodzajZdarzeniaKolejne, Dzwiek) VALUES (7, 'Dym', 1, 1, 0, 10, 6, ''), (8, 'A', 1, 1, 0, 10, 9, ''), "
         "(9, 'B', 1, 1, 0, 10, 8, ''), (10, 'Cisza', 1, 1, 0, 0, 5, '')");
    // The objects must mirror these rows, because the cycle walk follows the in-memory Kolejne
    // links.
    RodzajeZdarzen->DodajRekord(7, "Dym", 1, 1, 0, 10, 6, "")->Polacz();
    RodzajeZdarzen->DodajRekord(8, "A", 1, 1, 0, 10, 9, "")->Polacz();
    RodzajeZdarzen->DodajRekord(9, "B", 1, 1, 0, 10, 8, "")->Polacz();
    RodzajeZdarzen->DodajRekord(10, "Cisza", 1, 1, 0, 0, 5, "")->Polacz();
    const QString refusal =
        "Zdarzenie nie może wywoływać samego siebie. Należy wybrać inne zdarzenie do wywołania.";
    struct Case {
        const char* name;
        int kind;
        int followUp;
        bool refused;
    };
    // 5 to 6 returns to 5, and so does 5 to 7 to 6. From 7, the walk loops between 8 and 9 without
    // returning to 7. Kind 10 has duration 0, so the walk stops there even though 10 names 5.
    const Case cases[] = {
        {"5 through 6", 5, 6, true},
        {"5 through 7 and 6", 5, 7, true},
        {"7 into the cycle of 8 and 9", 7, 8, false},
        {"5 into the cycle of 8 and 9", 5, 8, false},
        {"5 to 10, which never runs out to hand over", 5, 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.messages.clear();
        const std::string row = Row(c.kind);
        // These are captured first, so a refusal can be shown to have changed neither the row nor
        // the object.
        const int before = Rodzaj(c.kind)->IdRodzajZdarzeniaKolejne;
        std::vector<std::function<void()>> steps{[&] {
            // Kind 5 has no end, and its follow-up combo stays disabled until this is unchecked.
            form.CheckBoxTrwaZawsze->setChecked(false);
            form.EditCzasTrwania->setText("10");
            // Adds 1 to skip the empty item at index 0.
            Choose(form.ComboBoxRodzajZdarzeniaKolejne, RodzajeZdarzen->IndeksId(c.followUp) + 1);
            form.ButtonOk->click();
        }};
        // A refusal leaves the dialog open, so an extra step must close it, or Play would run out
        // of steps.
        if (c.refused)
            steps.push_back([&] { form.reject(); });
        const bool stored = Play(form, steps, [&] { return form.Edytuj(c.kind); });
        EXPECT_EQ(stored, !c.refused);
        if (c.refused) {
            EXPECT_EQ(Messages(), std::vector<QString>{refusal});
            EXPECT_EQ(Row(c.kind), row);
            EXPECT_EQ(Rodzaj(c.kind)->IdRodzajZdarzeniaKolejne, before);
        } else {
            EXPECT_TRUE(dialogs.messages.empty());
            EXPECT_EQ(Rodzaj(c.kind)->Kolejne, Rodzaj(c.followUp));
        }
    }
}

TEST_F(RodzajZdarzeniaEdycjaTest, TagsAreSharedBetweenKindsAndAClearedFieldDropsOnlyTheLinks) {
    ASSERT_TRUE(Play(form,
                     {[&] {
                         EXPECT_EQ(form.EditTagi->text(), "alarm");
                         // Brama beats brama as the first spelling, and a_b becomes "a b". The new
                         // tags take ids in sorted order: "a b" gets 2, Brama gets 3.
                         form.EditTagi->setText("Brama,alarm,brama,a_b,,  ");
                         form.ButtonOk->click();
                     }},
                     [&] { return form.Edytuj(5); }));
    EXPECT_EQ(Links(5), "1:alarm,2:a b,3:Brama");
    // Parsing only drops duplicates inside one text. Against stored tags the match is exact, so
    // ALARM becomes a new tag 4.
    EXPECT_TRUE(EditTags(6, "ALARM, a b"));
    EXPECT_EQ(Links(6), "2:a b,4:ALARM") << "the same tagi row for \"a b\"; another letter case is another tag";

    Play(form,
         {[&] {
             // The field is filled from the kind's links, joined by commas in sorted order.
             EXPECT_EQ(form.EditTagi->text(), "a b,alarm,Brama");
             form.reject();
         }},
         [&] { return form.Edytuj(5); });

    // Clearing the field removes only kind 5's links. The tags rows stay, and kind 6 keeps "a b".
    EXPECT_TRUE(EditTags(5, ""));
    EXPECT_EQ(Links(5), "");
    EXPECT_EQ(Links(6), "2:a b,4:ALARM");
    EXPECT_EQ(Rows("tagi"), 4);
    // After saving, the tag tables are left closed.
    EXPECT_FALSE(DM->TableTagi.active());
    EXPECT_FALSE(DM->RodzajZdarzeniaTag.active());
}

TEST_F(RodzajZdarzeniaEdycjaTest, ALinkTheDatabaseRefusesTakesTheKindsRowBackWithIt) {
    // NOT VALID spares the existing link (5, 1) but rejects any new link, so the save fails only
    // when it adds one.
    exec("ALTER TABLE rodzaj_zdarzenia_tagi ADD CONSTRAINT bez_nowych CHECK (IdRodzajZdarzenia < 0) NOT VALID");
    EXPECT_FALSE(Play(form,
                      {[&] {
                          form.EditNazwa->setText("Pożar w garażu");
                          form.EditTagi->setText("alarm,nowy");
                          form.ButtonOk->click();
                      }},
                      [&] { return form.Edytuj(5); }));
    // The failed link rolls back the row and the object, so the name change never shows in either.
    EXPECT_EQ(Row(5), "1,1,255,Pożar,0,0,");
    EXPECT_EQ(Rodzaj(5)->Nazwa.str(), "Pożar");
    EXPECT_EQ(Links(5), "1:alarm");

    // The form still holds the refused fields. Adding fails the same way, leaving no row, no
    // object and no new tag nowy.
    EXPECT_EQ(Play(form, {[&] { form.ButtonOk->click(); }}, [&] { return form.Dodaj(); }), nullptr);
    EXPECT_EQ(Rows("rodzaj_zdarzenia"), 2);
    EXPECT_EQ(RodzajeZdarzen->Ilosc(), 2);
    EXPECT_EQ(Rows("tagi"), 1);
    ASSERT_EQ(dialogs.messages.size(), 2u);
    for (const auto& message : dialogs.messages)
        EXPECT_TRUE(message.text.startsWith("Zapis do bazy danych nie powiódł się")) << message.text.toStdString();
    ExpectErrorBoxes();
    // No transaction may be left open after the rollback.
    EXPECT_FALSE(DM->FDConnection.inTransaction());
    EXPECT_FALSE(DM->TableTagi.active());
}

TEST_F(RodzajZdarzeniaEdycjaTest, TheSoundFileIsChosenWholeOrRefused) {
    // The path is 256 characters long.
    const QString dluga = "/" + QString(255, 'd');
    // The answers are, in turn: a path that is too long, an accepted path, and a cancel that keeps
    // the accepted one.
    dialogs.fileAnswers = {dluga, "/dzwieki/syrena.wav", std::nullopt};
    ASSERT_TRUE(Play(form,
                     {[&] {
                         form.ButtonDzwiek->click();
                         EXPECT_EQ(form.EditDzwiek->text(), "/dzwieki/woda.wav") << "a path too long is not cut";
                         form.ButtonDzwiek->click();
                         form.ButtonDzwiek->click(); // cancelled
                         form.ButtonOk->click();
                     }},
                     [&] { return form.Edytuj(6); }));
    EXPECT_EQ(Messages(), std::vector<QString>{"Ścieżka pliku dźwiękowego jest za długa."});
    ASSERT_EQ(dialogs.files.size(), 3u);
    EXPECT_EQ(dialogs.files[0].filter, "Pliki dźwiękowe|*.wav");
    EXPECT_TRUE(dialogs.files[0].existingOnly);
    EXPECT_EQ(Rodzaj(6)->Dzwiek.str(), "/dzwieki/syrena.wav");

    ASSERT_TRUE(Play(form,
                     {[&] {
                         form.ButtonDzwiekUsun->click();
                         form.ButtonOk->click();
                     }},
                     [&] { return form.Edytuj(6); }));
    // The remove button empties the path, which is stored as an empty string.
    EXPECT_EQ(Row(6), "2,2,0,Zalanie,30,5,");
}

TEST_F(RodzajZdarzeniaEdycjaTest, ThePickListPaintsSymbolsAndColours) {
    // A value with the high byte set is drawn from the palette instead of as RGB.
    Rodzaj(6)->Kolor = static_cast<std::int32_t>(0xFF00000F); // a system colour
    Rodzaj(6)->Symbol = 9;                                    // no such symbol
    TFormRodzajZdarzeniaLista lista(nullptr);
    EXPECT_EQ(lista.windowTitle(), "Zdarzenia");
    ASSERT_EQ(lista.DrawGrid->columnCount(), 6);
    // Row 1 is kind 5 and row 2 is kind 6.
    EXPECT_TRUE(Painted(*lista.DrawGrid, 3, 1)) << "the symbol's icon and name";
    EXPECT_FALSE(Painted(*lista.DrawGrid, 3, 2)) << "a symbol that does not exist";
    // Kind 5's Kolor 255 shows as pure red, so the stored value keeps red in its lowest byte.
    EXPECT_EQ(GridCell(*lista.DrawGrid, 4, 1).pixelColor(5, 5), QColor(255, 0, 0));
    EXPECT_EQ(GridCell(*lista.DrawGrid, 4, 2).pixelColor(5, 5), QPalette().color(QPalette::Button));
    EXPECT_EQ(GridCell(*lista.DrawGrid, 3, 1).pixelColor(5, 5), QColor(Qt::red)) << "the icon at 1, 1";
    // Row 0 is the header, so row 2 selects the second kind.
    lista.DrawGrid->setRow(2);
    EXPECT_EQ(lista.Wybrany(), Rodzaj(6));
}
