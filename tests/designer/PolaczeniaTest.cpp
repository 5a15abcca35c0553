// The designer's link menus and its connections tab.
#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <map>

#include "core/Object_Gfx_Symbol.h"
#include "core/Object_Karta.h"
#include "core/Object_Neuron.h"
#include "core/Object_Przycisk.h"
#include "core/Object_Rodzaj_Zdarzenia.h"
#include "core/Object_Synapsa.h"
#include "core/Object_Wejscie.h"
#include "core/Object_Wyjscie.h"
#include "core/UsunDoKosza.h"
#include "designer/ListaElementow.h"
#include "designer/TFormWyborElementu.h"
#include "designer/UnitPrzyciskiEdycja.h"
#include "designer/UnitRodzajZdarzeniaEdycja.h"
#include "tests/designer/ProjektowanieFixture.h"

namespace {

using E = ElementLogiki;

// The designer's sample network and more: node 92 "Dzień" (kind 0, 6:00 to
// 22:30, held 5 s), event kind 70 in group "Pożarowe" with symbol 1 (which has
// an icon), and links 102 (92 → output 50), 103 (92 → kind 70), 104 (node 91
// to itself), 105 (from kind 70 to 92), 106 (input 41 → kind 70) and 107
// (button 80 → 92), beside 100 (input 40 and button 81 → output 50) and
// 101 (node 90 → kind 71).
constexpr const char* Siec = R"sql(
INSERT INTO grupy_zdarzen (IdGrupyZdarzen, Nazwa, Priorytet) VALUES (40, 'Pożarowe', 1);
UPDATE rodzaj_zdarzenia SET Grupa = 40, Symbol = 1 WHERE IdRodzajZdarzenia = 70;
INSERT INTO neurony (IdNeuronu, Nazwa, Rodzaj, GodzinaOd, GodzinaDo, Podtrzymanie) VALUES
  (92, 'Dzień', 0, 1536, 5662, 5);
INSERT INTO synapsy (IdSynapsy, IdWejscia, IdNeuronuWe, IdPrzycisku, Negacja, Opoznienie, IdWyjscia, IdNeuronuWy,
  IdRodzajZdarzeniaWy, IdRodzajZdarzeniaWe) VALUES
  (102, 0, 92, 0, 0, 0, 50, 0, 0, 0), (103, 0, 92, 0, 0, 0, 0, 0, 70, 0), (104, 0, 91, 0, 0, 0, 0, 91, 0, 0),
  (105, 0, 0, 0, 0, 0, 0, 92, 0, 70), (106, 41, 0, 0, 0, 0, 0, 0, 70, 0), (107, 0, 0, 80, 0, 0, 0, 92, 0, 0);
SELECT setval('synapsy_idsynapsy_seq', 107);
)sql";

// The columns of a link in the order of the link dialog's presets.
constexpr std::array<const char*, 7> Kolumny = {"IdWejscia",   "IdNeuronuWe", "IdPrzycisku",        "IdRodzajZdarzeniaWe",
                                                "IdWyjscia",   "IdNeuronuWy", "IdRodzajZdarzeniaWy"};
using Presets = std::array<int, 7>;

// Builds the seven presets in Kolumny order, with zero in every column not named; each name is
// looked up in Kolumny, so it must be one of those seven strings. For example {{"IdWejscia", 40},
// {"IdWyjscia", 51}} gives {40, 0, 0, 0, 51, 0, 0}.
Presets Preset(std::initializer_list<std::pair<std::string_view, int>> ustawione) {
    Presets presets{};
    for (auto [kolumna, id] : ustawione)
        presets[std::find(Kolumny.begin(), Kolumny.end(), kolumna) - Kolumny.begin()] = id;
    return presets;
}

// Reads the link dialog's seven preset fields in the same order as Kolumny, so the result compares
// directly with a Preset value.
Presets DialogPresets() {
    const TFormSynapsaEdycja& f = *FormSynapsaEdycja;
    return {f.WstepneIdWejscia,  f.WstepneIdNeuronuWe, f.WstepneIdPrzycisku,        f.WstepneIdRodzajZdarzeniaWe,
            f.WstepneIdWyjscia, f.WstepneIdNeuronuWy, f.WstepneIdRodzajZdarzeniaWy};
}

// Returns the first action of the menu whose text equals the given one exactly, or nullptr when
// there is none.
QAction* Item(QMenu* menu, const QString& tekst) {
    for (QAction* action : menu->actions())
        if (action->text() == tekst)
            return action;
    return nullptr;
}

// Looks up a two-level item: the named submenu's action, then the item inside its menu; it gives
// nullptr when either level is missing or the action carries no menu.
QAction* Item(QMenu* menu, const QString& podmenu, const QString& tekst) {
    const QAction* action = Item(menu, podmenu);
    return action && action->menu() ? Item(action->menu(), tekst) : nullptr;
}

// Wraps a void call in a std::function that runs it and returns 0, so a plain action can be passed
// where an int-returning call is taken, such as the last argument of Play.
template <class Call>
std::function<int()> Returning(Call call) {
    return [call] {
        call();
        return 0;
    };
}

// Lines as drawn: the texts on one baseline, with the first one's place and
// font.
struct Line {
    // The merged text of every recorded piece that shares the line's baseline.
    QString text;
    QPointF position;
    QFont font;
    // Runs from the first piece's x to the right end of the last piece.
    double width;
};

// Merges consecutive recorded texts whose y is exactly equal into one Line, keeping the first
// piece's place and font. For pieces at x 5 (30 wide) and x 35 (20 wide) on one baseline the width
// becomes 35 + 20 - 5 = 50. Only neighbours merge: a text on a new y starts a new Line even if an
// earlier Line had that y.
std::vector<Line> Lines(const PaintRecorder& recorder) {
    std::vector<Line> lines;
    for (const PaintRecorder::Text& t : recorder.texts()) {
        const double width = QFontMetricsF(t.font).horizontalAdvance(t.text);
        if (!lines.empty() && lines.back().position.y() == t.position.y()) {
            lines.back().text += t.text;
            lines.back().width = t.position.x() + width - lines.back().position.x();
        } else {
            lines.push_back({t.text, t.position, t.font, width});
        }
    }
    return lines;
}

// Runs the designer fixture with the Siec statements added, symbol icons in a temporary folder,
// and the button and event-kind edit forms that its own SetUp creates and TearDown frees.
class PolaczeniaTest : public ProjektowanieTest {
protected:
    // The base runs first; when it skips or fails fatally the rest is not done, since the window
    // and data it relies on may not exist.
    void SetUp() override {
        ProjektowanieTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The icons are 24 by 20, the size the centre must draw an event kind's symbol at.
        DodajSymbole(ikony_, QSize(24, 20));
        if (HasFatalFailure())
            return;
        FormPrzyciskiEdycja = new TFormPrzyciskiEdycja;
        FormRodzajZdarzeniaEdycja = new TFormRodzajZdarzeniaEdycja;
        window.resize(915, 441);
        window.show();
    }
    const char* Dodatki() const override { return Siec; }
    // The two forms made in SetUp are freed before the base fixture tears down.
    void TearDown() override {
        Zwolnij(FormPrzyciskiEdycja);
        Zwolnij(FormRodzajZdarzeniaEdycja);
        ProjektowanieTest::TearDown();
    }

    // The focus chosen as "Pokaż połączenia" on its tab chooses it.
    void Show(QMenu* menu, DrawGrid* grid, const Objects* kontener, int id, const QString& pokaz) {
        RightClick(grid, kontener, id);
        menu->close();
        Item(menu, pokaz)->trigger();
    }
    // A right press on the view's grid at the link's row.
    void RightClickLink(DrawGrid* grid, const std::vector<int>& synapsy, int id) {
        const int row = static_cast<int>(std::find(synapsy.begin(), synapsy.end(), id) - synapsy.begin()) + 1;
        ASSERT_LE(row, static_cast<int>(synapsy.size()));
        const QRect rect = grid->rowRect(row);
        emit grid->customContextMenuRequested(QPoint(rect.left() + 5, rect.center().y()));
        window.PopupMenuPolaczenia->close();
    }
    // Ids in the order the container keeps them.
    static std::vector<int> InOrder(const Objects* kontener, std::vector<int> ids) {
        std::sort(ids.begin(), ids.end(),
                  [kontener](int a, int b) { return kontener->IndeksId(a) < kontener->IndeksId(b); });
        return ids;
    }
    // The seven end columns of the link with the highest id, joined by commas in Kolumny order, so
    // it compares with Joined of a Preset.
    std::string NewestLink() {
        return scalar("SELECT concat_ws(',', IdWejscia, IdNeuronuWe, IdPrzycisku, IdRodzajZdarzeniaWe, IdWyjscia, "
                      "IdNeuronuWy, IdRodzajZdarzeniaWy) FROM synapsy ORDER BY IdSynapsy DESC LIMIT 1");
    }
    // Joins the presets with commas and no leading comma, for example {40, 0, 0, 0, 51, 0, 0} as
    // "40,0,0,0,51,0,0".
    static std::string Joined(const Presets& presets) {
        std::string text;
        for (int id : presets)
            text += (text.empty() ? "" : ",") + std::to_string(id);
        return text;
    }
    // The centre as the paint box draws it.
    struct Centre {
        std::vector<Line> lines;
        std::vector<QRectF> pixmaps;
    };
    // Paints the centre into a recorder the paint box's size; the painter lives in its own scope
    // so painting has ended before the recorder's texts and pixmaps are read.
    Centre DrawnCentre() {
        PaintRecorder recorder(window.PaintBoxPolaczenie->size());
        {
            QPainter painter(&recorder);
            window.RysujPolaczenia(painter);
        }
        return {Lines(recorder), recorder.pixmaps()};
    }
    // Events are processed after the switch so that the tab is shown and laid out before its
    // widgets are measured or painted.
    void ShowConnections() {
        window.TabControlProjekt->setCurrentWidget(window.TabSheetPolaczenia);
        QApplication::processEvents();
    }

    QTemporaryDir ikony_;
    int number_ = 0; // of the inputs and outputs made on board 13
};

// Every link command of every element menu is run twice, once picking an existing element and once
// making a new one, and the dialog's presets, the stored row and the grids are checked each time.
TEST_F(PolaczeniaTest, EveryLinkCommandPresetsItsTwoEndsAndStoresTheLink) {
    // What each kind of other element is picked from or made with.
    struct Other {
        Objects* (*kontener)();
        QDialog* dialog;
        std::function<void()> fill;
        DrawGrid* grid;
    };
    // Puts a new input or output on board 13 with the next unused number, so no two made in this
    // test clash.
    const auto board = [this](QComboBox* combo, QLineEdit* number) {
        Choose(combo, Karty->IndeksId(13));
        number->setText(QString::number(++number_));
    };
    // For each other kind: its container, the dialog that makes it, the steps that fill that
    // dialog and press OK, and the grid that lists it.
    const std::map<E, Other> others = {
        {E::Wejscie,
         {Kontener<Wejscia>, FormWejsciaEdycja,
          [&] {
              FormWejsciaEdycja->EditNazwa->setText("Nowe wejście");
              board(FormWejsciaEdycja->ComboBoxIdKarty, FormWejsciaEdycja->EditWejscie);
              FormWejsciaEdycja->ButtonOk->click();
          },
          window.DrawGridWejscia}},
        {E::Wyjscie,
         {Kontener<Wyjscia>, FormWyjsciaEdycja,
          [&] {
              FormWyjsciaEdycja->EditNazwa->setText("Nowe wyjście");
              board(FormWyjsciaEdycja->ComboBoxIdKarty, FormWyjsciaEdycja->EditWyjscie);
              FormWyjsciaEdycja->ButtonOk->click();
          },
          window.DrawGridWyjscia}},
        {E::Przycisk,
         {Kontener<Przyciski>, FormPrzyciskiEdycja,
          [&] {
              FormPrzyciskiEdycja->EditEtykieta->setText("Nowy");
              Choose(FormPrzyciskiEdycja->ComboBoxRodzaj, 0);
              FormPrzyciskiEdycja->ButtonOk->click();
          },
          window.DrawGridPrzyciski}},
        {E::Zdarzenie,
         {Kontener<RodzajeZdarzen>, FormRodzajZdarzeniaEdycja,
          [&] {
              TFormRodzajZdarzeniaEdycja& f = *FormRodzajZdarzeniaEdycja;
              f.EditNazwa->setText("Nowe zdarzenie");
              Choose(f.ComboBoxSymbole, 0);
              Choose(f.ComboBoxGrupaZdarzen, 0);
              f.CheckBoxTrwaZawsze->setChecked(true);
              f.ButtonOk->click();
          },
          window.DrawGridRodzajeZdarzen}},
        {E::Neuron,
         {Kontener<Neurony>, FormNeuronEdycja,
          [&] {
              FormNeuronEdycja->EditNazwa->setText("Nowy neuron");
              Choose(FormNeuronEdycja->ComboBoxRodzaj, 0);
              for (QLineEdit* edit : {FormNeuronEdycja->EditOdGodzina, FormNeuronEdycja->EditOdMinuta,
                                      FormNeuronEdycja->EditDoGodzina, FormNeuronEdycja->EditDoMinuta,
                                      FormNeuronEdycja->EditPodtrzymanie})
                  edit->setText("0");
              FormNeuronEdycja->ButtonOk->click();
          },
          window.DrawGridNeurony}},
    };

    struct Case {
        QMenu* menu;
        DrawGrid* grid; // where the menu opens on the element
        const Objects* kontener;
        int id;
        const char* submenu;
        const char* existing;
        const char* made;
        E other;
        int picked;
        const char* column;      // of the element the menu opened on
        const char* otherColumn; // of the other element
    };
    // Each submenu of each element menu, with the element it opens on, the existing element picked
    // from the list and the two link columns the ends must land in.
    const Case cases[] = {
        {window.PopupMenuWejscia, window.DrawGridWejscia, Wejscia, 40, "Połącz z wyjściem", "Istniejącym", "Nowym",
         E::Wyjscie, 51, "IdWejscia", "IdWyjscia"},
        {window.PopupMenuWejscia, window.DrawGridWejscia, Wejscia, 40, "Połącz z neuronem", "Istniejącym", "Nowym",
         E::Neuron, 91, "IdWejscia", "IdNeuronuWy"},
        {window.PopupMenuWejscia, window.DrawGridWejscia, Wejscia, 40, "Połącz ze zdarzeniem", "Istniejącym", "Nowym",
         E::Zdarzenie, 70, "IdWejscia", "IdRodzajZdarzeniaWy"},
        {window.PopupMenuWyjscia, window.DrawGridWyjscia, Wyjscia, 51, "Do wyjścia przekieruj wejście", "Istniejące",
         "Nowe", E::Wejscie, 41, "IdWyjscia", "IdWejscia"},
        {window.PopupMenuWyjscia, window.DrawGridWyjscia, Wyjscia, 51, "Do wyjścia przekieruj neuron", "Istniejący",
         "Nowy", E::Neuron, 91, "IdWyjscia", "IdNeuronuWe"},
        {window.PopupMenuZdarzenia, window.DrawGridRodzajeZdarzen, RodzajeZdarzen, 71,
         "Do zdarzenia przekieruj wejście", "Istniejące", "Nowe", E::Wejscie, 41, "IdRodzajZdarzeniaWy", "IdWejscia"},
        {window.PopupMenuZdarzenia, window.DrawGridRodzajeZdarzen, RodzajeZdarzen, 71,
         "Do zdarzenia przekieruj neuron", "Istniejący", "Nowy", E::Neuron, 91, "IdRodzajZdarzeniaWy", "IdNeuronuWe"},
        {window.PopupMenuPrzyciski, window.DrawGridPrzyciski, Przyciski, 80, "Połącz z wyjściem", "Istniejącym",
         "Nowym", E::Wyjscie, 51, "IdPrzycisku", "IdWyjscia"},
        {window.PopupMenuPrzyciski, window.DrawGridPrzyciski, Przyciski, 80, "Połącz z neuronem", "Istniejącym",
         "Nowym", E::Neuron, 91, "IdPrzycisku", "IdNeuronuWy"},
        {window.PopupMenuPrzyciski, window.DrawGridPrzyciski, Przyciski, 80, "Połącz ze zdarzeniem", "Istniejącym",
         "Nowym", E::Zdarzenie, 70, "IdPrzycisku", "IdRodzajZdarzeniaWy"},
        {window.PopupMenuNeurony, window.DrawGridNeurony, Neurony, 90, "Do neuronu przekieruj wejście", "Istniejące",
         "Nowe", E::Wejscie, 41, "IdNeuronuWy", "IdWejscia"},
        {window.PopupMenuNeurony, window.DrawGridNeurony, Neurony, 90, "Do neuronu przekieruj przycisk", "Istniejący",
         "Nowy", E::Przycisk, 81, "IdNeuronuWy", "IdPrzycisku"},
        {window.PopupMenuNeurony, window.DrawGridNeurony, Neurony, 90, "Do neuronu przekieruj neuron", "Istniejący",
         "Nowy", E::Neuron, 91, "IdNeuronuWy", "IdNeuronuWe"},
        {window.PopupMenuNeurony, window.DrawGridNeurony, Neurony, 90, "Połącz z wyjściem", "Istniejącym", "Nowym",
         E::Wyjscie, 51, "IdNeuronuWe", "IdWyjscia"},
        {window.PopupMenuNeurony, window.DrawGridNeurony, Neurony, 90, "Połącz ze zdarzeniem", "Istniejącym", "Nowym",
         E::Zdarzenie, 70, "IdNeuronuWe", "IdRodzajZdarzeniaWy"},
        {window.PopupMenuNeurony, window.DrawGridNeurony, Neurony, 90, "Połącz z neuronem", "Istniejącym", "Nowym",
         E::Neuron, 91, "IdNeuronuWe", "IdNeuronuWy"},
    };
    // The existing element is linked first and a new one second, so each case adds two links.
    for (const Case& c : cases) {
        for (const bool made : {false, true}) {
            SCOPED_TRACE(c.menu->objectName().toStdString() + " / " + c.submenu + " / " +
                         (made ? c.made : c.existing));
            const Other& other = others.at(c.other);
            // What an earlier use left in the dialog is overwritten.
            FormSynapsaEdycja->WstepneIdRodzajZdarzeniaWe = 70;
            // Stale presets for two columns that none of the cases sets; the expected presets must
            // show them zeroed.
            FormSynapsaEdycja->WstepneIdPrzycisku = 81;
            // Opening the menu on the element stores that element's id in the menu's Tag, which
            // the link command reads.
            RightClick(c.grid, c.kontener, c.id);
            c.menu->close();
            ASSERT_EQ(c.menu->property("Tag").toInt(), c.id);
            QAction* item = Item(c.menu, c.submenu, made ? c.made : c.existing);
            ASSERT_NE(item, nullptr);
            // Taken before the command so the new element and the one added link can be found
            // afterwards.
            const std::vector<int> before = Ids(*other.kontener());
            const int links = Synapsy->Rozmiar();
            Presets seen{};
            // Plays the link dialog: its presets are recorded as it shows and OK is pressed; the
            // item is only triggered inside, after the handlers are set up, so the element dialog
            // or pick list comes first and the link dialog after it.
            const auto link = Returning([&] {
                Play(*FormSynapsaEdycja,
                     {[&] {
                         seen = DialogPresets();
                         FormSynapsaEdycja->ButtonOk->click();
                     }},
                     Returning([&] { item->trigger(); }));
            });
            // Stays the picked id for an existing element; a new element's id replaces it below.
            int otherId = c.picked;
            if (made) {
                Play(*other.dialog, {other.fill}, link);
                const std::vector<int> after = Ids(*other.kontener());
                ASSERT_EQ(after.size(), before.size() + 1);
                // The new element's id is the one in the list after that was not in the list
                // before.
                otherId = *std::find_if(after.begin(), after.end(), [&](int id) {
                    return std::find(before.begin(), before.end(), id) == before.end();
                });
                // The new element must sit at the container's last index, and its grid must have
                // one row per element plus the header.
                EXPECT_EQ(other.kontener()->IndeksId(otherId), other.kontener()->Rozmiar() - 1) << "not sorted";
                EXPECT_EQ(other.grid->rowCount(), other.kontener()->Rozmiar() + 1);
            } else {
                PlayIn<TFormWyborElementu>(window, [&] { link(); },
                                           {[&](TFormWyborElementu& list) {
                                               // Selects the picked element's grid row in the pick
                                               // list before OK.
                                               list.DrawGrid->setRow(Row(other.kontener(), c.picked));
                                               list.ButtonOk->click();
                                           }});
            }
            // Only the two ends are expected; the 70 and 81 written before the command must not
            // reach the dialog or the stored row.
            const Presets expected = Preset({{c.column, c.id}, {c.otherColumn, otherId}});
            EXPECT_EQ(seen, expected);
            EXPECT_EQ(NewestLink(), Joined(expected));
            EXPECT_EQ(Synapsy->Rozmiar(), links + 1);
            EXPECT_EQ(window.DrawGridSynapsy->rowCount(), Synapsy->Rozmiar() + 1);
        }
    }
    // None of the thirty-two links raised a message box.
    EXPECT_TRUE(dialogs.messages.empty());
}

// Editing link 100, which starts at both input 40 and button 81, must not leak its button into a
// later link made from input 40.
TEST_F(PolaczeniaTest, ALinkAfterEditingOneFromAButtonStartsOnlyAtTheInput) {
    Show(window.PopupMenuWyjscia, window.DrawGridWyjscia, Wyjscia, 50, "Pokaż połaczenia");
    // Link 100 is one of the links ending at output 50.
    RightClickLink(window.DrawGridPolaczeniaWejscia, window.SynapsyWchodzace(), 100);
    EXPECT_EQ(window.PopupMenuPolaczenia->property("Tag").toInt(), 100);
    // The edit dialog opens with link 100's own button, and its delay is set to 9.
    Play(*FormSynapsaEdycja,
         {[&] {
             EXPECT_EQ(FormSynapsaEdycja->WstepneIdPrzycisku, 81);
             FormSynapsaEdycja->EditOpoznienie->setText("9");
             FormSynapsaEdycja->ButtonOk->click();
         }},
         Returning([&] { window.MenuEdytujSynapse->trigger(); }));
    EXPECT_EQ(scalar("SELECT Opoznienie FROM synapsy WHERE IdSynapsy = 100"), "9");
    // Column 4 of the "Synapsy" grid shows the delay of the edited link.
    EXPECT_EQ(CellText(*window.DrawGridSynapsy, 4, Row(Synapsy, 100)), "9");

    RightClick(window.DrawGridWejscia, Wejscia, 40);
    window.PopupMenuWejscia->close();
    const int links = Rows("synapsy");
    // The new link's dialog must show only input 40 and the picked output 51 by name, with every
    // other list unselected; it is then cancelled.
    PlayIn<TFormWyborElementu>(
        window,
        [&] {
            Play(*FormSynapsaEdycja,
                 {[&] {
                     TFormSynapsaEdycja& f = *FormSynapsaEdycja;
                     EXPECT_EQ(f.ComboBoxWejscia->currentText(), "Pętla");
                     EXPECT_EQ(f.ComboBoxWyjscia->currentText(), "Furtka");
                     for (QComboBox* none : {f.ComboBoxNeuronyWe, f.ComboBoxPrzyciski, f.ComboBoxRodzajZdarzeniaWe,
                                             f.ComboBoxNeuronyWy, f.ComboBoxRodzajZdarzeniaWy})
                         EXPECT_EQ(none->currentIndex(), -1) << none->objectName().toStdString();
                     f.ButtonCancel->click();
                 }},
                 Returning([&] { Item(window.PopupMenuWejscia, "Połącz z wyjściem", "Istniejącym")->trigger(); }));
        },
        {[&](TFormWyborElementu& list) {
            list.DrawGrid->setRow(Row(Wyjscia, 51));
            list.ButtonOk->click();
        }});
    // Cancelling the link dialog adds no row.
    EXPECT_EQ(Rows("synapsy"), links) << "cancelled";
}

// An output made through "Nowym" is kept in the container, the table and its grid even when the
// link dialog that follows it is cancelled.
TEST_F(PolaczeniaTest, ANewElementStaysWhenItsLinkIsCancelled) {
    RightClick(window.DrawGridWejscia, Wejscia, 40);
    window.PopupMenuWejscia->close();
    const int outputs = Wyjscia->Rozmiar();
    const int links = Rows("synapsy");
    Play(*FormWyjsciaEdycja,
         {[&] {
             FormWyjsciaEdycja->EditNazwa->setText("Syrena");
             Choose(FormWyjsciaEdycja->ComboBoxIdKarty, Karty->IndeksId(13));
             FormWyjsciaEdycja->EditWyjscie->setText("1");
             FormWyjsciaEdycja->ButtonOk->click();
         }},
         Returning([&] {
             Play(*FormSynapsaEdycja, {[&] { FormSynapsaEdycja->ButtonCancel->click(); }},
                  Returning([&] { Item(window.PopupMenuWejscia, "Połącz z wyjściem", "Nowym")->trigger(); }));
         }));
    EXPECT_EQ(Wyjscia->Rozmiar(), outputs + 1);
    EXPECT_EQ(Rows("wyjscia WHERE Nazwa = 'Syrena'"), 1);
    // One row per output plus the header, counting the new one.
    EXPECT_EQ(window.DrawGridWyjscia->rowCount(), outputs + 2);
    EXPECT_EQ(Rows("synapsy"), links);
    // The container holds as many links as the table, none of them new.
    EXPECT_EQ(Synapsy->Rozmiar(), links);
}

// With both buttons in the trash the button pick list is empty: OK leaves it open, Cancel closes
// it, and accepting it directly links nothing either.
TEST_F(PolaczeniaTest, OkOverAnEmptyPickListLinksNothing) {
    UsunDoKosza(*Przyciski, 80);
    UsunDoKosza(*Przyciski, 81);
    RightClick(window.DrawGridNeurony, Neurony, 90);
    window.PopupMenuNeurony->close();
    QAction* item = Item(window.PopupMenuNeurony, "Do neuronu przekieruj przycisk", "Istniejący");
    // The link dialog is given no steps; the pick list's steps are the only ones played.
    const auto noLinkDialog = [&](std::vector<std::function<void(TFormWyborElementu&)>> steps) {
        Play(*FormSynapsaEdycja, {}, Returning([&] {
                 PlayIn<TFormWyborElementu>(window, [&] { item->trigger(); }, std::move(steps));
             }));
    };
    noLinkDialog({[](TFormWyborElementu& list) {
                      list.ButtonOk->click();
                      EXPECT_TRUE(list.isVisible()) << "OK waits for an element";
                  },
                  [](TFormWyborElementu& list) { list.ButtonAnuluj->click(); }});
    noLinkDialog({[](TFormWyborElementu& list) { list.accept(); }});
    // The eight links of the sample network are all that the table holds.
    EXPECT_EQ(Rows("synapsy"), 8);
}

// Each element menu, opened from its grid, shows the view item with its separator and hides the
// edit item; opened from the centre it shows the edit item instead and edits the focus.
TEST_F(PolaczeniaTest, TheMenusShowTheViewOnTheirTabsAndEditItsFocusOnIt) {
    struct Case {
        QMenu* menu;
        DrawGrid* grid;
        const Objects* kontener;
        int id;
        E kind;
        const char* pokaz;
        const char* edit;
        QDialog* dialog;
        QLineEdit* name; // as the edit shows it
        const char* shown;
    };
    const Case cases[] = {
        {window.PopupMenuWejscia, window.DrawGridWejscia, Wejscia, 41, E::Wejscie, "Pokaż połączenia", "Edytuj",
         FormWejsciaEdycja, FormWejsciaEdycja->EditNazwa, "Luźne"},
        {window.PopupMenuWyjscia, window.DrawGridWyjscia, Wyjscia, 52, E::Wyjscie, "Pokaż połaczenia", "Edycja",
         FormWyjsciaEdycja, FormWyjsciaEdycja->EditNazwa, "Lampa"},
        {window.PopupMenuZdarzenia, window.DrawGridRodzajeZdarzen, RodzajeZdarzen, 70, E::Zdarzenie,
         "Pokaż połączenia", "Edycja", FormRodzajZdarzeniaEdycja, FormRodzajZdarzeniaEdycja->EditNazwa, "Pożar"},
        {window.PopupMenuPrzyciski, window.DrawGridPrzyciski, Przyciski, 81, E::Przycisk, "Pokaż połączenia",
         "Edytuj", FormPrzyciskiEdycja, FormPrzyciskiEdycja->EditEtykieta, "Otwórz"},
        {window.PopupMenuNeurony, window.DrawGridNeurony, Neurony, 92, E::Neuron, "Pokaż połączenia", "Edycja",
         FormNeuronEdycja, FormNeuronEdycja->EditNazwa, "Dzień"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.menu->objectName().toStdString());
        QAction* pokaz = Item(c.menu, c.pokaz);
        QAction* edit = Item(c.menu, c.edit);
        ASSERT_TRUE(pokaz && edit);
        RightClick(c.grid, c.kontener, c.id);
        EXPECT_TRUE(c.menu->isVisible());
        EXPECT_TRUE(pokaz->isVisible());
        // The action just before the view item is its separator, and it must be visible along with
        // it.
        EXPECT_TRUE(c.menu->actions()[c.menu->actions().indexOf(pokaz) - 1]->isVisible()) << "the separator";
        EXPECT_FALSE(edit->isVisible());
        c.menu->close();
        pokaz->trigger();
        // The view item makes the element the focus and moves to the connections tab.
        EXPECT_EQ(window.Fokus(), (ElementSieci{c.kind, c.id}));
        EXPECT_EQ(window.TabControlProjekt->currentWidget(), window.TabSheetPolaczenia);

        // Tag is cleared first so the check below shows the centre's menu set the focus's id
        // itself.
        c.menu->setProperty("Tag", 0);
        emit window.PaintBoxPolaczenie->customContextMenuRequested(QPoint(20, 20));
        EXPECT_TRUE(c.menu->isVisible()) << "the centre opens the focus's menu";
        EXPECT_EQ(c.menu->property("Tag").toInt(), c.id);
        EXPECT_FALSE(pokaz->isVisible());
        EXPECT_TRUE(edit->isVisible());
        c.menu->close();
        // The edit dialog opens on the focus with its name or label filled in, and is cancelled.
        Play(*c.dialog,
             {[&] {
                 EXPECT_EQ(c.name->text(), c.shown);
                 static_cast<TFormEdycji*>(c.dialog)->ButtonCancel->click();
             }},
             Returning([&] { edit->trigger(); }));
        // Another kind's edit item does nothing for this focus.
        const bool inputs = c.menu == window.PopupMenuWejscia;
        // The input menu's focus is tested against the neuron menu, every other focus against the
        // input menu; that menu's last action is triggered and its kind's dialog is given no
        // steps.
        QMenu* other = inputs ? window.PopupMenuNeurony : window.PopupMenuWejscia;
        Play(inputs ? static_cast<QDialog&>(*FormNeuronEdycja) : *FormWejsciaEdycja, {},
             Returning([&] { other->actions().last()->trigger(); }));
    }
}

// A link made from the centre's menu appears in the view's list at once, without choosing the
// focus again.
TEST_F(PolaczeniaTest, ALinkMadeFromTheCentreIsListedAtOnce) {
    window.PokazPolaczenia({E::Wyjscie, 51});
    ShowConnections();
    // Output 51 has no incoming links, so the incoming grid starts disabled.
    EXPECT_TRUE(window.SynapsyWchodzace().empty());
    EXPECT_FALSE(window.DrawGridPolaczeniaWejscia->isEnabled());
    emit window.PaintBoxPolaczenie->customContextMenuRequested(QPoint(20, 20));
    window.PopupMenuWyjscia->close();
    PlayIn<TFormWyborElementu>(
        window,
        [&] {
            Play(*FormSynapsaEdycja, {[] { FormSynapsaEdycja->ButtonOk->click(); }}, Returning([&] {
                     Item(window.PopupMenuWyjscia, "Do wyjścia przekieruj wejście", "Istniejące")->trigger();
                 }));
        },
        {[&](TFormWyborElementu& list) {
            list.DrawGrid->setRow(Row(Wejscia, 41));
            list.ButtonOk->click();
        }});
    ASSERT_EQ(window.SynapsyWchodzace().size(), 1u);
    EXPECT_TRUE(window.DrawGridPolaczeniaWejscia->isEnabled());
    // Columns 1 and 2 of the first link row name the start and end with their kind.
    EXPECT_EQ(CellText(*window.DrawGridPolaczeniaWejscia, 1, 1), "Wejście: Luźne");
    EXPECT_EQ(CellText(*window.DrawGridPolaczeniaWejscia, 2, 1), "Wyjście: Furtka");
}

// The tab splits into two link grids around a centre 200 wide, each grid listing the links that
// end or start at the focus.
TEST_F(PolaczeniaTest, TheViewListsTheLinksThatEndAndStartAtItsFocus) {
    ShowConnections();
    const QWidget* tab = window.TabSheetPolaczenia;
    // The grids share what the centre leaves; for a tab 900 wide half is 350, the centre spans 350
    // to 550 and the right grid starts at 550. With an odd remainder the right grid starts at
    // width - half, one pixel past the centre's end.
    const int half = (tab->width() - 200) / 2;
    EXPECT_EQ(window.DrawGridPolaczeniaWejscia->geometry(), QRect(0, 0, half, tab->height()));
    EXPECT_EQ(window.PaintBoxPolaczenie->geometry(), QRect(half, 0, 200, tab->height()));
    EXPECT_EQ(window.DrawGridPolaczeniaWyjscia->geometry(), QRect(tab->width() - half, 0, half, tab->height()));
    // With no focus both grids are disabled, with the header and one empty row under four column
    // titles.
    for (DrawGrid* grid : {window.DrawGridPolaczeniaWejscia, window.DrawGridPolaczeniaWyjscia}) {
        EXPECT_FALSE(grid->isEnabled()) << "no focus";
        EXPECT_EQ(grid->rowCount(), 2);
        EXPECT_EQ(CellText(*grid, 0, 0) + CellText(*grid, 1, 0) + CellText(*grid, 2, 0) + CellText(*grid, 3, 0),
                  "L.p.PoczątekKoniecNegowanie");
        EXPECT_EQ(grid->columnCount(), 4);
    }
    EXPECT_TRUE(DrawnCentre().lines.empty());

    struct Case {
        ElementSieci focus;
        std::vector<int> incoming;
        std::vector<int> outgoing;
    };
    const Case cases[] = {
        {{E::Wejscie, 40}, {}, {100}},
        {{E::Przycisk, 81}, {}, {100}},
        {{E::Przycisk, 80}, {}, {107}},
        {{E::Wyjscie, 50}, {100, 102}, {}},
        {{E::Wyjscie, 51}, {}, {}},
        {{E::Zdarzenie, 70}, {103, 106}, {}}, // not 105, which starts there
        {{E::Neuron, 92}, {105, 107}, {102, 103}},
        {{E::Neuron, 91}, {104}, {104}},
    };
    for (const Case& c : cases) {
        // Kind times 1000 plus id tells the cases apart in a failure's trace.
        SCOPED_TRACE(static_cast<int>(c.focus.rodzaj) * 1000 + c.focus.id);
        window.PokazPolaczenia(c.focus);
        EXPECT_EQ(window.SynapsyWchodzace(), InOrder(Synapsy, c.incoming));
        EXPECT_EQ(window.SynapsyWychodzace(), InOrder(Synapsy, c.outgoing));
        for (auto [grid, count] : {std::pair{window.DrawGridPolaczeniaWejscia, c.incoming.size()},
                                   {window.DrawGridPolaczeniaWyjscia, c.outgoing.size()}}) {
            // An empty list still keeps one blank row, so a grid has max(count, 1) rows plus the
            // header.
            EXPECT_EQ(grid->rowCount(), static_cast<int>(std::max<std::size_t>(count, 1)) + 1);
            EXPECT_EQ(grid->isEnabled(), count > 0);
        }
    }
    // The node linked to itself, as the "Synapsy" tab shows the link.
    for (DrawGrid* grid : {window.DrawGridPolaczeniaWejscia, window.DrawGridPolaczeniaWyjscia})
        EXPECT_EQ(CellText(*grid, 0, 1) + "|" + CellText(*grid, 1, 1) + "|" + CellText(*grid, 2, 1) + "|" +
                      CellText(*grid, 3, 1),
                  "1|Neuron: Noc|Neuron: Noc|Bez zmian");
    // Column 1 of row 2 is empty, since node 91's lists hold only one link.
    EXPECT_EQ(CellText(*window.DrawGridPolaczeniaWejscia, 1, 2), "") << "past the list";
}

// The centre draws the focus's title in bold centred on the 200-wide box, the description in plain
// text from x 5 wrapped to the width, and an event kind's symbol icon below the text.
TEST_F(PolaczeniaTest, TheCentreDescribesTheFocusInBoldTitleAndWrappedLines) {
    ShowConnections();
    struct Case {
        ElementSieci focus;
        QString title;
        QString description;
        bool icon;
    };
    const Case cases[] = {
        {{E::Wejscie, 40}, "Wejście: Pętla", "Karta: Tablice\nNumer wejścia: 2", false},
        {{E::Wejscie, 41}, "Wejście: Luźne", "Karta: \nNumer wejścia: 3", false},
        {{E::Przycisk, 80}, "Przycisk: Grupa", "Rodzaj: bistabilny\nOpis: Wszystkie", false},
        {{E::Przycisk, 81}, "Przycisk: Otwórz", "Rodzaj: klik\nOpis: Brama", false},
        {{E::Wyjscie, 51}, "Wyjście: Furtka", "Karta: \nNumer wyjścia: 2", false},
        {{E::Zdarzenie, 70}, "Zdarzenie: Pożar", "Grupa zdarzeń: Pożarowe\nSymbol:", true},
        {{E::Zdarzenie, 71}, "Zdarzenie: Alarm", "Grupa zdarzeń: \nSymbol:", false}, // no such symbol
        {{E::Neuron, 92}, "Neuron: Dzień",
         "Reaguje na dowolne wejście\nAktywny w godzinach: 06:00 - 22:30\nPodtrzymanie aktywności: 5 sekund", false},
        {{E::Neuron, 91}, "Neuron: Noc",
         "Reaguje na wszystkie wejścia\nAktywny w godzinach: 22:00 - 06:30\nPodtrzymanie aktywności: 15 sekund",
         false},
        {{E::Neuron, 90}, "Neuron: Zawsze",
         "Reaguje na dowolne wejście\nAktywny w godzinach: zawsze\nPodtrzymanie aktywności: bez podtrzymania", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        window.PokazPolaczenia(c.focus);
        // The title and description texts are checked on their own before checking how they are
        // drawn.
        EXPECT_EQ(TytulElementu(c.focus), c.title);
        EXPECT_EQ(OpisElementu(c.focus).toStdString(), c.description.toStdString());
        const Centre drawn = DrawnCentre();
        const std::vector<Line>& lines = drawn.lines;
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0].text, c.title);
        EXPECT_TRUE(lines[0].font.bold());
        // The title's middle lies within 1.5 of x 100, the centre's midpoint.
        EXPECT_NEAR(lines[0].position.x() + lines[0].width / 2, 100, 1.5) << "centred";
        QStringList description;
        for (std::size_t i = 1; i < lines.size(); ++i) {
            EXPECT_FALSE(lines[i].font.bold());
            EXPECT_EQ(lines[i].position.x(), 5);
            description << lines[i].text;
        }
        // Drawn as it is, wrapped where the width ends.
        EXPECT_EQ(description.join(" ").simplified(), QString(c.description).replace("\n", " ").simplified());
        // Only event kind 70 has a symbol with an icon, so only it draws a pixmap.
        ASSERT_EQ(drawn.pixmaps.size(), c.icon ? 1u : 0u);
        if (c.icon) {
            // The icon keeps the 24 by 20 size it was made with, at x 5, and lies below the last
            // line of text.
            EXPECT_EQ(drawn.pixmaps[0], QRectF(5, drawn.pixmaps[0].top(), 24, 20)) << "its own size, at the left";
            EXPECT_GT(drawn.pixmaps[0].top(), lines.back().position.y());
        }
    }

    // A description of any length wraps within the centre.
    QString longText;
    // Adds six-character words until the text is at least 190 long: 32 of them, 192 characters.
    while (longText.size() < 190)
        longText += "słowo ";
    // The description is set on the button object directly, with no dialog or table write.
    static_cast<Object_Przycisk*>(Przyciski->Znajdz(81))->Opis = longText.trimmed().toStdString();
    window.PokazPolaczenia({E::Przycisk, 81});
    const std::vector<Line> lines = DrawnCentre().lines;
    EXPECT_GT(lines.size(), 5u);
    // No line's right edge passes 195.5 in the 200-wide centre.
    for (const Line& line : lines)
        EXPECT_LE(line.position.x() + line.width, 195.5) << line.text.toStdString();
}

// A double click on a link row makes the link's other end the focus, and a link from an event kind
// leaves the focus where it is.
TEST_F(PolaczeniaTest, ADoubleClickWalksAlongTheLink) {
    ShowConnections();
    window.PokazPolaczenia({E::Wejscie, 40});
    // Finds the link's row in the grid's own list, plus one for the header, selects it and
    // double-clicks column 1 of that row.
    const auto walk = [&](DrawGrid* grid, int link) {
        const std::vector<int>& links = grid == window.DrawGridPolaczeniaWejscia ? window.SynapsyWchodzace()
                                                                                 : window.SynapsyWychodzace();
        grid->setRow(static_cast<int>(std::find(links.begin(), links.end(), link) - links.begin()) + 1);
        emit grid->cellDoubleClicked(1, grid->row());
    };
    struct Step {
        DrawGrid* grid;
        int link;
        ElementSieci focus;
    };
    // Starting from input 40, each step follows a link listed in the focus of the step before it.
    const Step steps[] = {
        {window.DrawGridPolaczeniaWyjscia, 100, {E::Wyjscie, 50}},
        {window.DrawGridPolaczeniaWejscia, 102, {E::Neuron, 92}},
        {window.DrawGridPolaczeniaWejscia, 105, {E::Neuron, 92}}, // from an event kind: stays
        {window.DrawGridPolaczeniaWyjscia, 103, {E::Zdarzenie, 70}},
        {window.DrawGridPolaczeniaWejscia, 106, {E::Wejscie, 41}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.link);
        walk(s.grid, s.link);
        EXPECT_EQ(window.Fokus(), s.focus);
    }
    window.PokazPolaczenia({E::Wyjscie, 50});
    // Link 100 starts at both input 40 and button 81; walking it from output 50 goes to the
    // button.
    walk(window.DrawGridPolaczeniaWejscia, 100);
    EXPECT_EQ(window.Fokus(), (ElementSieci{E::Przycisk, 81})) << "a button before the input it shares a link with";
    EXPECT_EQ(window.SynapsyWychodzace(), std::vector<int>{100});
}

// Deleting a link from the view's menu asks the same question as the "Synapsy" tab, moves the link
// to the trash and rebuilds both the view and that tab.
TEST_F(PolaczeniaTest, DeletingALinkFromTheViewIsTheSynapsyTabsDeletion) {
    ShowConnections();
    window.PokazPolaczenia({E::Neuron, 92});
    // The first question is answered No.
    dialogs.messageAnswers = {platform::ui::No};
    RightClickLink(window.DrawGridPolaczeniaWyjscia, window.SynapsyWychodzace(), 103);
    window.MenuUsunSynapse->trigger();
    EXPECT_NE(Synapsy->Znajdz(103), nullptr) << "answered No";

    // Triggered again without a new right-click: the menu's Tag still holds link 103.
    window.MenuUsunSynapse->trigger();
    // The first message is the refused question, the second the one answered now.
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.messages[1].text, "Czy na pewno usunąć tą synapsę?");
    EXPECT_EQ(dialogs.messages[1].caption, "Usuwanie synapsy");
    EXPECT_EQ(dialogs.messages[1].icon, platform::ui::Icon::Question);
    EXPECT_EQ(Synapsy->Znajdz(103), nullptr);
    EXPECT_EQ(Rows("synapsy WHERE IdSynapsy = 103"), 0);
    // The deleted link is held in the trash.
    EXPECT_EQ(Kosz->Ilosc(), 1);
    EXPECT_EQ(window.SynapsyWychodzace(), std::vector<int>{102});
    EXPECT_EQ(window.DrawGridPolaczeniaWyjscia->rowCount(), 2);
    EXPECT_EQ(window.DrawGridSynapsy->rowCount(), Synapsy->Rozmiar() + 1);

    // The "Synapsy" tab's own deletion rebuilds the view too.
    window.DrawGridSynapsy->setRow(Row(Synapsy, 102));
    window.ButtonSynapsyUsun->click();
    EXPECT_TRUE(window.SynapsyWychodzace().empty());
    EXPECT_FALSE(window.DrawGridPolaczeniaWyjscia->isEnabled());

    // A refusal of the database is reported and deletes nothing.
    exec("CREATE FUNCTION odmowa() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'odmowa'; END $$ LANGUAGE plpgsql;"
         "CREATE TRIGGER odmowa BEFORE DELETE ON synapsy FOR EACH ROW EXECUTE FUNCTION odmowa()");
    dialogs.messages.clear();
    RightClickLink(window.DrawGridPolaczeniaWejscia, window.SynapsyWchodzace(), 107);
    window.MenuUsunSynapse->trigger();
    // The question comes first, then the report of the failed write.
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_TRUE(dialogs.messages[1].text.startsWith("Zapis do bazy danych nie powiódł się:"));
    EXPECT_NE(Synapsy->Znajdz(107), nullptr);
    EXPECT_EQ(Rows("synapsy WHERE IdSynapsy = 107"), 1);
    // The refused link is still listed in its place among the focus's incoming links.
    EXPECT_EQ(window.SynapsyWchodzace(), InOrder(Synapsy, {105, 107}));
}

// Deleting the focused element from its own tab clears the focus, so the view no longer draws it
// or opens a menu for it.
TEST_F(PolaczeniaTest, DeletingTheFocusLetsGoOfIt) {
    Show(window.PopupMenuWyjscia, window.DrawGridWyjscia, Wyjscia, 52, "Pokaż połaczenia");
    ASSERT_EQ(window.Fokus(), (ElementSieci{E::Wyjscie, 52}));
    window.TabControlProjekt->setCurrentWidget(window.TabSheetWyjscia);
    window.DrawGridWyjscia->setRow(Row(Wyjscia, 52));
    window.ButtonWyjsciaUsun->click();
    ASSERT_EQ(Wyjscia->Znajdz(52), nullptr);
    EXPECT_EQ(window.Fokus(), ElementSieci{});
    // Freed now, as the next start would: the view must not reach it.
    Kosz->Oproznij();
    ShowConnections();
    // Grabbing the window and painting everything draw the connections tab with no focus.
    window.grab();
    PaintEverything();
    EXPECT_TRUE(DrawnCentre().lines.empty());
    // A right press on the centre with no focus opens none of the window's menus.
    emit window.PaintBoxPolaczenie->customContextMenuRequested(QPoint(20, 20));
    for (QMenu* menu : window.findChildren<QMenu*>())
        EXPECT_FALSE(menu->isVisible()) << menu->objectName().toStdString();
}

} // namespace
