/*
 * Edits the tree of visualisation layers shown in the 3D view. Each tree item owns a
 * WIZUALIZACJA_ELEMENT record that holds the layer's properties and its scene node in Scena.
 * Construction builds the widgets, wires the tools and starts the scene. FormCreate then loads the
 * stored layers into the tree, and done turns the tree back into records and stores them.
 * Selecting an item fills the right-hand panel, whose edits write straight into the current
 * layer's record and node. Mouse input on the plan goes to NarzedziaProjektowania through the
 * event filter, and redrawing runs only once startup has succeeded (uruchomiony_).
 */
#include "visualisation/UnitProjektowanieWizualizacji.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <string>
#include <utility>

#include "core/Object_Przycisk.h"
#include "core/Object_Rodzaj_Zdarzenia.h"
#include "core/Objects_globals.h"
#include "core/WarstwaWizualizacji.h"
#include "database/TDM.h"
#include "database/WarstwyWizualizacji.h"
#include "designer/KolumnyListy.h"
#include "designer/TFormDwieListy.h"
#include "designer/UnitPrzyciskiLista.h"
#include "platform/db/DbError.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/DrawGrid.h"
#include "platform/ui/Kolory.h"
#include "platform/ui/RysowanieSiatki.h"
#include "visualisation/NarzedziaProjektowania.h"
#include "visualisation/SchowekProjektowania.h"
#include "visualisation/Treeviewcheckboxes.h"
#include "visualisation/UnitObiektyPrzyciski.h"
#include "visualisation/UnitObiektyRodzajeZdarzen.h"
#include "visualisation/engine/EngineWidget.h"
#include "visualisation/engine/FootprintEdges.h"

namespace ui = platform::ui;
using visualisation::engine::DesignerLayerNode;
using visualisation::engine::DesignerPictureNode;
using visualisation::engine::LayerGeometry;

// The name makes a round trip through std::string for ObetnijNazweWarstwy. Loading, saving and
// renaming all apply the same cut, so the caption and the stored name agree.
QString PrzytnijNazweWarstwy(const QString& nazwa) {
    return QString::fromStdString(ObetnijNazweWarstwy(nazwa.toStdString()));
}

namespace {

// A tree node owning its layer's record; the layer's scene node goes with it.
class WezelWarstwy : public QTreeWidgetItem {
public:
    // Deleting an item also deletes its child items, so deleting a subtree removes the scene node
    // of each layer in it.
    ~WezelWarstwy() override { Dane.Wezel.remove(); }
    // Warstwa reaches this field by casting any tree item, so every item in the tree must be made
    // by DodajWarstwe.
    WIZUALIZACJA_ELEMENT Dane;
};

// One row per layer kind. UtworzWezelWarstwy and ToolButtonBuildingAddClick index Domyslne
// directly by the kind value.
struct DomyslneWarstwy {
    // The colours use the same int32 form as the record's colour fields and go through ui::KolorQt
    // for display.
    std::int32_t dach, sciany, podloga;
    float wysokosc;
    // This is an index into TreeViewObjects->ImageList, which FormCreate sizes to 27 entries and
    // fills at 24, 25 and 26.
    int obraz;
};

// The colours, storey height and tree image a new layer of each kind takes.
constexpr DomyslneWarstwy Domyslne[] = {
    {0x00170B09, 0x00C0C0C0, 0x0047719A, 50.0f, 24},
    {0x000000FF, 0x00C0C0C0, 0x00FFFFFF, 5.0f, 25},
    {0x000000FF, 0x00C0C0C0, 0x00FFFFFF, 5.0f, 26},
};

// The shortest text that reads back as the same float, within the edit's
// length. A value no such text holds is shown rounded, never cut: a cut
// text reads as another number, often of another magnitude.
QString Liczba(float liczba, int najwiecej) {
    // The default locale is the one the edits' change handlers parse with, so a shown text reads
    // back with the same decimal separator.
    QLocale jezyk;
    // Group separators would use up characters of the edit's limit.
    jezyk.setNumberOptions(QLocale::OmitGroupSeparator);
    const double wartosc = liczba;
    // A text qualifies only if it fits the limit and reads back, through the same locale, as the
    // identical float. For example, 50.0f gives "50" at zero places, and 0.1f fails as "0" but
    // passes as "0.1".
    const auto dokladny = [&](const QString& tekst) {
        return tekst.size() <= najwiecej && static_cast<float>(jezyk.toDouble(tekst)) == liczba;
    };
    // The plain form with the fewest decimals, else the exponent form with
    // the fewest digits (nine tell every float from its neighbours).
    for (int miejsca = 0; miejsca < najwiecej; ++miejsca)
        if (const QString tekst = jezyk.toString(wartosc, 'f', miejsca); dokladny(tekst))
            return tekst;
    // This is reached when every plain text is too long. For example, 1e20f with a limit of 9 has
    // plain forms of 21 digits, but 'g' with one digit gives "1e+20", which reads back as the same
    // float.
    for (int cyfry = 1; cyfry <= 9; ++cyfry)
        if (const QString tekst = jezyk.toString(wartosc, 'g', cyfry); dokladny(tekst))
            return tekst;
    // As a last resort, this takes the longest exponent form that fits, even though it is rounded
    // and will not read back exactly.
    for (int cyfry = 9; cyfry >= 1; --cyfry)
        if (const QString tekst = jezyk.toString(wartosc, 'g', cyfry); tekst.size() <= najwiecej)
            return tekst;
    // This is reached only when no one-digit exponent form fits in najwiecej; the panel's edits
    // allow nine characters.
    return {};
}

// Shows a value without taking it for the operator's input: only what is
// typed is written back (and a level moves the whole footprint).
void PokazLiczbe(QLineEdit* pole, float liczba) {
    const QSignalBlocker bez(pole);
    // The edit's own maxLength bounds the text, so setText never has to cut it.
    pole->setText(Liczba(liczba, pole->maxLength()));
}

// A small picture for each layer kind's tree image (24, 25, 26).
QPixmap ObrazWarstwy(QColor kolor, QSize rozmiar) {
    QPixmap obraz(rozmiar);
    obraz.fill(Qt::transparent);
    QPainter painter(&obraz);
    painter.setPen(kolor.darker());
    painter.setBrush(kolor);
    // The square is inset 2 pixels at the top left and ends 3 short at the right and bottom, which
    // leaves room for the darker outline. A 16×16 image gets an 11×11 box at (2,2).
    painter.drawRect(QRect(QPoint(2, 2), rozmiar - QSize(5, 5)));
    return obraz;
}

// These are the columns of the property panel's event grid. The group column shares
// NazwaGrupyZdarzen with the event picker.
std::vector<KolumnaListy> KolumnyZdarzenWarstwy() {
    return {
        {QStringLiteral("Zdarzenie"),
         [](const Object& e) {
             // The cast relies on the grid's list holding only kinds taken from RodzajeZdarzen.
             return QString::fromStdString(static_cast<const Object_Rodzaj_Zdarzenia&>(e).Nazwa.str());
         }},
        {QStringLiteral("Grupa zdarzeń"), NazwaGrupyZdarzen},
    };
}

// Visits only the direct children. Callers get recursion by passing a function that calls Dzieci
// again, as rozwin and usun do.
void Dzieci(QTreeWidgetItem* wezel, const std::function<void(QTreeWidgetItem*)>& dla) {
    for (int i = 0; i < wezel->childCount(); ++i)
        dla(wezel->child(i));
}

} // namespace

// The order matters. The borrowed lists must exist before UtworzPanelWlasciwosci hands getters for
// them to the grids, and the tools and clipboard must exist before their buttons are wired.
// FormCreate runs last because it needs every widget.
TFormProjektowanieWizualizacji::TFormProjektowanieWizualizacji(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("FormProjektowanieWizualizacji"));
    setWindowTitle(QStringLiteral("Projektowanie wizualizacji"));
    // The panel's grids list a subset of the global containers' elements; PokazElementyWarstwy
    // refills these lists from them.
    Objects_Przyciski = std::make_unique<ListaPozyczona>(*Przyciski);
    Objects_Rodzaje_Zdarzen = std::make_unique<ListaPozyczona>(*RodzajeZdarzen);
    Narzedzia = std::make_unique<NarzedziaProjektowania>(*this);
    Schowek = std::make_unique<SchowekProjektowania>(*this);
    UtworzKontrolki();
    PolaczNarzedzia();
    FormCreate();
}

TFormProjektowanieWizualizacji::~TFormProjektowanieWizualizacji() {
    // Stopping the timer first keeps Renderuj from drawing while the scene is torn down.
    TimerRefresh->stop();
    // The tools go before the widgets whose events they take.
    for (QObject* o : {static_cast<QObject*>(AnimationBox), static_cast<QObject*>(TreeViewObjects),
                       static_cast<QObject*>(LabeledEditBuildingHeight)})
        o->removeEventFilter(this);
    // With the tree's signals cut, clear() below cannot call TreeViewObjectsChanging with items
    // that are being destroyed.
    disconnect(TreeViewObjects, nullptr, this, nullptr);
    // The nodes leave the scene before its device, which frees them, closes.
    TreeViewObjects->clear();
    // The background node is also removed before the scene device closes.
    Podklad.remove();
    Scena.close();
}

namespace {

// The button's position in the bar follows call order, which the action indices in UtworzKontrolki
// depend on. A checkable button (przelacznik) stays down until it is clicked again or unchecked by
// its group.
QToolButton* Przycisk(QToolBar* pasek, const char* nazwa, const QString& tekst, const QString& podpowiedz,
                      bool przelacznik = false) {
    auto* przycisk = new QToolButton(pasek);
    przycisk->setObjectName(QLatin1String(nazwa));
    przycisk->setText(tekst);
    przycisk->setToolTip(podpowiedz);
    przycisk->setCheckable(przelacznik);
    pasek->addWidget(przycisk);
    return przycisk;
}

// An id outside the group, such as a stored Widok of 5 in a group of three, leaves the checked
// button as it was.
void ZaznaczPozycje(QButtonGroup* grupa, int pozycja) {
    if (QAbstractButton* przycisk = grupa->button(pozycja))
        przycisk->setChecked(true);
}

} // namespace

void TFormProjektowanieWizualizacji::UtworzKontrolki() {
    // The layer tree with its tool bar.
    auto* paskWarstw = new QToolBar(this);
    ToolButtonBuildingAdd = Przycisk(paskWarstw, "ToolButtonBuildingAdd", QStringLiteral("+B"),
                                     QStringLiteral("Tworzy warstwę budynek"));
    ToolButtonButtonAdd = Przycisk(paskWarstw, "ToolButtonButtonAdd", QStringLiteral("+P"),
                                   QStringLiteral("Tworzy warstwę przycisk"));
    ToolButtonAlertAdd = Przycisk(paskWarstw, "ToolButtonAlertAdd", QStringLiteral("+Z"),
                                  QStringLiteral("Tworzy warstwę zdarzenie"));
    ToolButtonObjectEdit = Przycisk(paskWarstw, "ToolButtonObjectEdit", QStringLiteral("Nazwa"),
                                    QStringLiteral("Edycja nazwy warstwy"));
    ToolButtonObjectRemove = Przycisk(paskWarstw, "ToolButtonObjectRemove", QStringLiteral("Usuń"),
                                      QStringLiteral("Usuwa warstwę"));
    ToolButtonShowSub = Przycisk(paskWarstw, "ToolButtonShowSub", QStringLiteral("Podwarstwy"),
                                 QStringLiteral("Pokaż wszystkie warstwy umieszczone na warstwie wybranej"), true);
    // It starts pressed, so visibility toggles and the button's own click reach the whole subtree.
    ToolButtonShowSub->setChecked(true);
    // Layers of buttons and event kinds come only from the database or the
    // clipboard.
    paskWarstw->actions()[1]->setVisible(false);
    paskWarstw->actions()[2]->setVisible(false);
    TreeViewObjects = new TreeViewStanow(this);
    TreeViewObjects->setObjectName(QStringLiteral("TreeViewObjects"));
    // Only the platform's edit key starts a rename, besides the editItem calls from the Nazwa
    // button and from new building layers; a double-click does not.
    TreeViewObjects->setEditTriggers(QAbstractItemView::EditKeyPressed);
    // The filter catches Space, which toggles the current layer's visibility (see eventFilter).
    TreeViewObjects->installEventFilter(this);
    auto* grupaWarstw = new QGroupBox(QStringLiteral("Warstwy wizualizacji"), this);
    auto* ukladWarstw = new QVBoxLayout(grupaWarstw);
    ukladWarstw->addWidget(paskWarstw);
    ukladWarstw->addWidget(TreeViewObjects);

    // The design tool bar; the drawing tools plug into its buttons.
    QToolBar* pasek = new QToolBar(this);
    QToolBar* pasekNarzedzi = pasek;
    ToolButtonPan = Przycisk(pasek, "ToolButtonPan", QStringLiteral("Przesuń"), QStringLiteral("Przesuwanie widoku"), true);
    ToolButtonSelectAll = Przycisk(pasek, "ToolButtonSelectAll", QStringLiteral("Wszystko"),
                                   QStringLiteral("Zaznacza wszystkie elementy na warstwie"));
    // QButtonGroup is exclusive by default, so only one drawing tool is down at a time. Pan stays
    // outside the group and is handled in PolaczNarzedzia.
    auto* narzedzia = new QButtonGroup(this);
    const auto narzedzie = [&](const char* nazwa, const QString& tekst, const QString& podpowiedz) {
        QToolButton* p = Przycisk(pasek, nazwa, tekst, podpowiedz, true);
        narzedzia->addButton(p);
        return p;
    };
    ToolButtonSelect = narzedzie("ToolButtonSelect", QStringLiteral("Zaznacz"),
                                 QStringLiteral("Zaznaczanie elementów na warstwie (przytrzymanie CTRL pozwala na "
                                                "zaznaczenie kilku elementów)"));
    // Select is checked before PolaczNarzedzia connects its toggled handler, so no handler runs
    // for this initial state.
    ToolButtonSelect->setChecked(true);
    ToolButtonMove = narzedzie("ToolButtonMove", QStringLiteral("Przesuń el."),
                               QStringLiteral("Przesuwanie zaznaczonych elementów"));
    ToolButtonMoveAll = narzedzie("ToolButtonMoveAll", QStringLiteral("Przesuń wsz."),
                                  QStringLiteral("Przesuwanie wszystkich elementów wybranych w drzewie"));
    ToolButtonDraw = narzedzie("ToolButtonDraw", QStringLiteral("Rysuj"), QStringLiteral("Rysowanie elementów"));
    ToolButtonDrawCilcular = narzedzie("ToolButtonDrawCilcular", QStringLiteral("Wachlarz"),
                                       QStringLiteral("Rysowanie elementów promieniowo"));
    ToolButtonDrawMulti = narzedzie("ToolButtonDrawMulti", QStringLiteral("Szereg"),
                                    QStringLiteral("Rysowanie szeregu elementów"));
    ToolButtonEdit = narzedzie("ToolButtonEdit", QStringLiteral("Modyfikuj"), QStringLiteral("Modyfikacja elementu"));
    // Element removal is a plain command, not a tool, so it sits outside the exclusive group.
    ToolButtonRemove = Przycisk(pasek, "ToolButtonRemove", QStringLiteral("Usuń el."),
                                QStringLiteral("Usuwanie zaznaczonych elementów"));
    pasek->addSeparator();
    auto* przyciaganie = new QButtonGroup(this);
    const auto tryb = [&](const char* nazwa, const QString& tekst, const QString& podpowiedz) {
        QToolButton* p = Przycisk(pasek, nazwa, tekst, podpowiedz, true);
        przyciaganie->addButton(p);
        return p;
    };
    ToolButtonNoSnap = tryb("ToolButtonNoSnap", QStringLiteral("Swobodnie"),
                            QStringLiteral("Bez przyciągania do istniejących elementów"));
    // Snapping starts off. The three snap buttons form their own exclusive group, separate from
    // the tools.
    ToolButtonNoSnap->setChecked(true);
    ToolButtonSnapVertex = tryb("ToolButtonSnapVertex", QStringLiteral("Wierzchołki"),
                                QStringLiteral("Przyciąganie do wierzchłków"));
    ToolButtonSnapEdge = tryb("ToolButtonSnapEdge", QStringLiteral("Krawędzie"),
                              QStringLiteral("Przycięganie do krawędzi elementu"));
    pasek->addSeparator();
    ToolButtonCut = Przycisk(pasek, "ToolButtonCut", QStringLiteral("Wytnij"),
                             QStringLiteral("Wycinanie zaznaczonych elementów do schowka"));
    ToolButtonCopy = Przycisk(pasek, "ToolButtonCopy", QStringLiteral("Kopiuj"),
                              QStringLiteral("Kopiowanie zaznaczonych elementów do schowka"));
    ToolButtonPaste = Przycisk(pasek, "ToolButtonPaste", QStringLiteral("Wklej"),
                               QStringLiteral("Wklejanie elementów ze schowka"));
    // The view commands, above the drawing area.
    pasek = new QToolBar(this);
    QToolBar* pasekWidoku = pasek;
    ToolButtonZoomIn = Przycisk(pasek, "ToolButtonZoomIn", QStringLiteral("+"), QStringLiteral("Powiększa widok"));
    ToolButtonZoomOut = Przycisk(pasek, "ToolButtonZoomOut", QStringLiteral("-"), QStringLiteral("Pomniejsza widok"));
    ToolButtonZoomAlll = Przycisk(pasek, "ToolButtonZoomAlll", QStringLiteral("Dopasuj"),
                                  QStringLiteral("Dopasowuje widok do obiektów"));
    ToolButtonZoom1 = Przycisk(pasek, "ToolButtonZoom1", QStringLiteral("1:1"), QStringLiteral("Widok bez powiększenia"));
    ToolButtonPreview = Przycisk(pasek, "ToolButtonPreview", QStringLiteral("3D"),
                                 QStringLiteral("Prezentacja 3D widocznych obieków"), true);
    ToolButtonBackground = Przycisk(pasek, "ToolButtonBackground", QStringLiteral("Podkład"),
                                    QStringLiteral("Otwieranie pliku graficznego jako podkład do odrysowania (mapa "
                                                   "budynku/ów)"));
    ToolButtonBackgroundRemove = Przycisk(pasek, "ToolButtonBackgroundRemove", QStringLiteral("Podkład wł."),
                                          QStringLiteral("Włączenie/wyłaczenie podkładu do odrysowania"), true);
    // It stays disabled until ToolButtonBackgroundClick loads a picture.
    ToolButtonBackgroundRemove->setEnabled(false);

    AnimationBox = new visualisation::engine::EngineWidget(this);
    AnimationBox->setObjectName(QStringLiteral("AnimationBox"));
    AnimationBox->setMinimumSize(320, 240);
    // This is the mouse-only focus that the tab-order comment describes.
    AnimationBox->setFocusPolicy(Qt::ClickFocus);
    // With tracking on, MouseMove reaches the tools with no button held, not only during drags.
    AnimationBox->setMouseTracking(true);
    // eventFilter passes the panel's mouse events to ZdarzenieObszaru.
    AnimationBox->installEventFilter(this);

    auto* panelDol = new QWidget(this);
    panelDol->setObjectName(QStringLiteral("PanelBottom"));
    LabelCoords = new QLabel(panelDol);
    LabelCoords->setObjectName(QStringLiteral("LabelCoords"));
    ButtonClose = new QPushButton(QStringLiteral("Zakończ"), panelDol);
    ButtonClose->setObjectName(QStringLiteral("ButtonClose"));
    // With autoDefault off, Return in a property field does not press Zakończ.
    ButtonClose->setAutoDefault(false);
    auto* ukladDol = new QHBoxLayout(panelDol);
    ukladDol->addWidget(LabelCoords, 1);
    ukladDol->addWidget(ButtonClose);

    auto* srodek = new QHBoxLayout;
    srodek->addWidget(grupaWarstw);
    auto* widok = new QVBoxLayout;
    widok->addWidget(pasekWidoku);
    widok->addWidget(AnimationBox, 1);
    srodek->addLayout(widok, 1);
    srodek->addWidget(UtworzPanelWlasciwosci());
    auto* uklad = new QVBoxLayout(this);
    uklad->addWidget(pasekNarzedzi);
    uklad->addLayout(srodek, 1);
    uklad->addWidget(panelDol);
    // Tab goes from the tree and the tool bars through the property panel
    // to the close button; the plan takes the focus by the mouse only.
    setTabOrder(ButtonBuildingsEventsEdit, ButtonClose);

    PopupMenu = new QMenu(this);
    const auto pozycja = [&](const char* nazwa, const QString& tekst, const char* skrot, auto dzialanie) {
        QAction* a = PopupMenu->addAction(tekst, this, dzialanie);
        a->setObjectName(QLatin1String(nazwa));
        a->setShortcut(QKeySequence(QLatin1String(skrot)));
        // The actions are also added to the dialog, and with this context their shortcuts work
        // anywhere inside the dialog, not only while the menu is open.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(a);
    };
    pozycja("PopupMenuSelectAll", QStringLiteral("Zaznacz wszystko na wartstwie"), "Ctrl+A",
            [this] { ToolButtonSelectAll->click(); });
    pozycja("PopupMenuCut", QStringLiteral("Wytnij"), "Ctrl+X", [this] { ToolButtonCut->click(); });
    pozycja("PopupMenuCopy", QStringLiteral("Kopiuj"), "Ctrl+C", [this] { ToolButtonCopy->click(); });
    pozycja("PopupMenuPaste", QStringLiteral("Wklej"), "Ctrl+V", [this] { ToolButtonPaste->click(); });
    PopupMenu->addSeparator();
    // Delete goes to ToolButtonRemoveClick, which picks between removing a layer and removing
    // elements by the tree's focus.
    pozycja("PopupMenuDelete", QStringLiteral("Usuń zaznaczone"), "Delete", [this] { ToolButtonRemoveClick(); });
    for (QWidget* w : {static_cast<QWidget*>(TreeViewObjects), static_cast<QWidget*>(AnimationBox)}) {
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        // The tree and the plan share one menu. The click point is mapped to screen coordinates
        // from the widget that asked.
        connect(w, &QWidget::customContextMenuRequested, this,
                [this, w](const QPoint& p) { PopupMenu->popup(w->mapToGlobal(p)); });
    }

    TimerRefresh = new QTimer(this);
    // A 50 ms interval gives at most 20 timer frames a second, on top of the frames the engine
    // widget requests.
    TimerRefresh->setInterval(50);
    connect(TimerRefresh, &QTimer::timeout, this, &TFormProjektowanieWizualizacji::Renderuj);
    connect(AnimationBox, &visualisation::engine::EngineWidget::frameRequested, this,
            &TFormProjektowanieWizualizacji::Renderuj);
    connect(AnimationBox, &visualisation::engine::EngineWidget::resized, this, [this](int w, int h) {
        // Resizes that come before the scene has started, or that report a zero size, are ignored,
        // so Scena is never resized before initSceneInWidget succeeds.
        if (w > 0 && h > 0 && uruchomiony_) {
            Scena.resize(w, h);
            Renderuj();
        }
    });

    connect(ToolButtonBuildingAdd, &QToolButton::clicked, this, &TFormProjektowanieWizualizacji::ToolButtonBuildingAddClick);
    connect(ToolButtonObjectEdit, &QToolButton::clicked, this, &TFormProjektowanieWizualizacji::ToolButtonObjectEditClick);
    connect(ToolButtonObjectRemove, &QToolButton::clicked, this, &TFormProjektowanieWizualizacji::UsunWarstwe);
    connect(ToolButtonShowSub, &QToolButton::clicked, this, &TFormProjektowanieWizualizacji::ToolButtonShowSubClick);
    connect(ToolButtonRemove, &QToolButton::clicked, this, &TFormProjektowanieWizualizacji::ToolButtonRemoveClick);
    connect(ToolButtonZoomIn, &QToolButton::clicked, this, [this] { Scena.zoomIn(); });
    connect(ToolButtonZoomOut, &QToolButton::clicked, this, [this] { Scena.zoomOut(); });
    connect(ToolButtonZoomAlll, &QToolButton::clicked, this, [this] { Scena.zoomAll(); });
    connect(ToolButtonZoom1, &QToolButton::clicked, this, [this] { Scena.resetZoom(); });
    connect(ToolButtonPreview, &QToolButton::clicked, this, &TFormProjektowanieWizualizacji::ToolButtonPreviewClick);
    connect(ToolButtonBackground, &QToolButton::clicked, this, &TFormProjektowanieWizualizacji::ToolButtonBackgroundClick);
    connect(ToolButtonBackgroundRemove, &QToolButton::clicked, this,
            &TFormProjektowanieWizualizacji::ToolButtonBackgroundRemoveClick);
    connect(ButtonClose, &QPushButton::clicked, this, &QWidget::close);
    // Qt passes the new item first. The previous layer is handled first, so an unchecked layer is
    // hidden before the newly selected one is shown.
    connect(TreeViewObjects, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* wybrany, QTreeWidgetItem* poprzedni) {
                TreeViewObjectsChanging(poprzedni);
                TreeViewObjectsChange(wybrany);
            });
    // itemChanged fires for any change to an item's data, including check marks;
    // TreeViewObjectsEdited returns early when the name is the same.
    connect(TreeViewObjects, &QTreeWidget::itemChanged, this, &TFormProjektowanieWizualizacji::TreeViewObjectsEdited);
    connect(TreeViewObjects, &TreeViewStanow::StateImageClicked, this, &TFormProjektowanieWizualizacji::PrzelaczWidocznosc);
}

void TFormProjektowanieWizualizacji::PolaczNarzedzia() {
    connect(ToolButtonSelect, &QToolButton::toggled, this, [this](bool wcisniety) {
        // The button that loses the check also emits toggled(false); ignoring it makes the reset
        // run once per switch.
        if (!wcisniety)
            return;
        // Pan reacts to clicked, not toggled, so unchecking it here does not run its handler.
        ToolButtonPan->setChecked(false);
        Anuluj();
        Narzedzia->UstawKursor();
    });
    // A tool taken up mid-edit would otherwise draw the edited corners into
    // the selected layer, or leave the triangle out of its own.
    for (QToolButton* p : {ToolButtonMove, ToolButtonMoveAll, ToolButtonDraw, ToolButtonDrawCilcular,
                           ToolButtonDrawMulti, ToolButtonEdit})
        connect(p, &QToolButton::toggled, this, [this, p](bool wcisniety) {
            if (!wcisniety)
                return;
            ToolButtonPan->setChecked(false);
            Anuluj();
            if (p == ToolButtonDrawMulti)
                Narzedzia->ZacznijSzereg();
            // Each tool change ends any edit in progress and sets the cursor for the new tool.
            // Only the row tool needs its state started first.
            Narzedzia->UstawKursor();
        });
    // Panning leaves no tool down; released, it gives the selection back.
    connect(ToolButtonPan, &QToolButton::clicked, this, [this](bool wcisniety) {
        if (wcisniety) {
            Anuluj();
            // An exclusive group refuses to uncheck its last checked button, so exclusivity is
            // lifted while all the tools are cleared, then restored.
            QButtonGroup* narzedzia = ToolButtonSelect->group();
            narzedzia->setExclusive(false);
            for (QAbstractButton* p : narzedzia->buttons())
                p->setChecked(false);
            narzedzia->setExclusive(true);
            Narzedzia->UstawKursor();
        } else {
            // Checking Select runs its toggled handler, which resets the edit and the cursor.
            ToolButtonSelect->setChecked(true);
        }
    });
    connect(ToolButtonSelectAll, &QToolButton::clicked, this, [this] {
        // The Ctrl+A shortcut also fires while the tree has focus; this guard keeps it from
        // selecting plan elements then.
        if (QTreeWidgetItem* wybrana = Wybrana(); wybrana && !DrzewoMaFokus())
            Warstwa(wybrana).Wezel.selectAll();
    });
    connect(ToolButtonCut, &QToolButton::clicked, this, [this] { Schowek->Wytnij(); });
    connect(ToolButtonCopy, &QToolButton::clicked, this, [this] { Schowek->Kopiuj(); });
    connect(ToolButtonPaste, &QToolButton::clicked, this, [this] { Schowek->Wklej(); });
}

QWidget* TFormProjektowanieWizualizacji::UtworzPanelWlasciwosci() {
    // Page 0 is the building page. The other two pages stay empty, and PokazWlasciwosci only ever
    // turns to page 0.
    NotebookOptions = new QStackedWidget(this);
    NotebookOptions->setObjectName(QStringLiteral("NotebookOptions"));
    PageControlBuilding = new QTabWidget;
    PageControlBuilding->setObjectName(QStringLiteral("Budynek"));
    NotebookOptions->addWidget(PageControlBuilding);
    // Pages for the layers of buttons and event kinds, which the designer
    // never shows.
    for (const char* strona : {"Przycisk", "Zdarzenie"}) {
        auto* s = new QWidget;
        s->setObjectName(QLatin1String(strona));
        NotebookOptions->addWidget(s);
    }

    auto* wlasciwosci = new QWidget;
    auto* uklad = new QVBoxLayout(wlasciwosci);
    auto* wysokosci = new QGroupBox(QStringLiteral("Wysokości - oś Y"));
    auto* ukladWysokosci = new QVBoxLayout(wysokosci);
    const auto pole = [&](const char* nazwa, const QString& podpis) {
        auto* edycja = new QLineEdit;
        edycja->setObjectName(QLatin1String(nazwa));
        // Nine characters also bound what Liczba may produce, since PokazLiczbe passes the edit's
        // maxLength.
        edycja->setMaxLength(9);
        ukladWysokosci->addWidget(new QLabel(podpis));
        ukladWysokosci->addWidget(edycja);
        return edycja;
    };
    LabeledEditBuildingHeight = pole("LabeledEditBuildingHeight", QStringLiteral("Wysokość kondygnacji"));
    // Only the height edit filters keys, through KlawiszWysokosci. The level edit accepts any
    // text, and text that is not a number sets level 0 (LabeledEditBuildingLevelChange).
    LabeledEditBuildingHeight->installEventFilter(this);
    LabeledEditBuildingLevel = pole("LabeledEditBuildingLevel", QStringLiteral("Poziom nad ziemią"));
    uklad->addWidget(wysokosci);

    auto* kolory = new QGroupBox(QStringLiteral("Kolory elementów"));
    auto* ukladKolorow = new QVBoxLayout(kolory);
    // A pointer to member selects which colour field a button writes, so the three buttons share
    // WybierzKolor.
    const auto kolor = [&](const char* nazwa, const QString& podpis, std::int32_t WIZUALIZACJA_ELEMENT::*pole) {
        auto* przycisk = new QPushButton(podpis);
        przycisk->setObjectName(QLatin1String(nazwa));
        przycisk->setAutoDefault(false);
        ukladKolorow->addWidget(przycisk);
        connect(przycisk, &QPushButton::clicked, this, [this, przycisk, pole] { WybierzKolor(przycisk, pole); });
        return przycisk;
    };
    ButtonColorBuildingRoof = kolor("ButtonColorBuildingRoof", QStringLiteral("Dach"), &WIZUALIZACJA_ELEMENT::KolorDach);
    ButtonColorBuildingWalls =
        kolor("ButtonColorBuildingWalls", QStringLiteral("Ściany"), &WIZUALIZACJA_ELEMENT::KolorSciany);
    ButtonColorBuildingFloor =
        kolor("ButtonColorBuildingFloor", QStringLiteral("Podłoga"), &WIZUALIZACJA_ELEMENT::KolorPodloga);
    uklad->addWidget(kolory);

    const auto grupa = [&](const char* nazwa, const QString& tytul, QStringList pozycje, QButtonGroup*& przyciski,
                           std::function<void(WIZUALIZACJA_ELEMENT&, int)> zapisz) {
        auto* ramka = new QGroupBox(tytul);
        ramka->setObjectName(QLatin1String(nazwa));
        auto* ukladRamki = new QVBoxLayout(ramka);
        // Each radio button's id is its position in pozycje, starting at 0, and that id is the
        // value stored in the record.
        przyciski = new QButtonGroup(ramka);
        for (int i = 0; i < pozycje.size(); ++i) {
            auto* r = new QRadioButton(pozycje[i]);
            przyciski->addButton(r, i);
            ukladRamki->addWidget(r);
        }
        // Only the button that becomes checked writes, and only when a layer is selected. For
        // example, checking "Pokaż z góry" (id 2) sets Widok to 2.
        connect(przyciski, &QButtonGroup::idToggled, this, [this, zapisz](int id, bool wlaczony) {
            if (QTreeWidgetItem* wybrana = Wybrana(); wybrana && wlaczony)
                zapisz(Warstwa(wybrana), id);
        });
        uklad->addWidget(ramka);
        return ramka;
    };
    RadioGroupBuildingView = grupa(
        "RadioGroupBuildingView", QStringLiteral("Sposób prezentacji 3D"),
        {QStringLiteral("Prezentacja wyłączona"), QStringLiteral("Pokaż z przodu"), QStringLiteral("Pokaż z góry")},
        RadioBuildingView, [](WIZUALIZACJA_ELEMENT& w, int i) { w.Widok = static_cast<std::uint8_t>(i); });
    RadioGroupDescriptionAlign =
        grupa("RadioGroupDescriptionAlign", QStringLiteral("Położenie opisu obiektu"),
              {QStringLiteral("Ukryj opis"), QStringLiteral("Nad obiektem"), QStringLiteral("Z lewej strony"),
               QStringLiteral("Z prawej strony")},
              RadioDescriptionAlign, [](WIZUALIZACJA_ELEMENT& w, int i) { w.NazwaPolozenie = i; });
    uklad->addStretch();
    PageControlBuilding->addTab(wlasciwosci, QStringLiteral("Właściwości"));

    const auto lista = [&](const char* nazwa, const char* edycja, const QString& zakladka, QPushButton*& przycisk) {
        auto* strona = new QWidget;
        auto* ukladStrony = new QVBoxLayout(strona);
        auto* siatka = new ui::DrawGrid(strona);
        siatka->setObjectName(QLatin1String(nazwa));
        przycisk = new QPushButton(QStringLiteral("Edytuj"));
        przycisk->setObjectName(QLatin1String(edycja));
        przycisk->setAutoDefault(false);
        ukladStrony->addWidget(siatka);
        ukladStrony->addWidget(przycisk);
        PageControlBuilding->addTab(strona, zakladka);
        return siatka;
    };
    DrawGridButtonsObject =
        lista("DrawGridButtonsObject", "ButtonBuildingsButtonsEdit", QStringLiteral("Przyciski"), ButtonBuildingsButtonsEdit);
    DrawGridEventsObject =
        lista("DrawGridEventsObject", "ButtonBuildingsEventsEdit", QStringLiteral("Zdarzenia"), ButtonBuildingsEventsEdit);
    // The getters hand the grids the borrowed lists, whose contents PokazElementyWarstwy replaces
    // for each layer.
    UstawSiatkeListy(*DrawGridButtonsObject, [this] { return Objects_Przyciski.get(); }, TFormPrzyciskiLista::Kolumny());
    UstawSiatkeListy(*DrawGridEventsObject, [this] { return Objects_Rodzaje_Zdarzen.get(); }, KolumnyZdarzenWarstwy());

    // textChanged fires for typed text and for setText alike, which is why PokazLiczbe blocks the
    // edit's signals.
    connect(LabeledEditBuildingHeight, &QLineEdit::textChanged, this,
            &TFormProjektowanieWizualizacji::LabeledEditBuildingHeightChange);
    connect(LabeledEditBuildingLevel, &QLineEdit::textChanged, this,
            &TFormProjektowanieWizualizacji::LabeledEditBuildingLevelChange);
    connect(ButtonBuildingsButtonsEdit, &QPushButton::clicked, this,
            &TFormProjektowanieWizualizacji::ButtonBuildingsButtonsEditClick);
    connect(ButtonBuildingsEventsEdit, &QPushButton::clicked, this,
            &TFormProjektowanieWizualizacji::ButtonBuildingsEventsEditClick);
    NotebookOptions->setFixedWidth(260);
    return NotebookOptions;
}

void TFormProjektowanieWizualizacji::FormCreate() {
    const QSize rozmiar = TreeViewObjects->ImageSize;
    // The list has 27 entries so that indices 24 to 26 exist. The other entries are empty pixmaps,
    // including 0, which layers of unknown kind use.
    TreeViewObjects->ImageList.assign(27, QPixmap());
    TreeViewObjects->ImageList[24] = ObrazWarstwy(QColor(0x9A, 0x71, 0x47), rozmiar);
    TreeViewObjects->ImageList[25] = ObrazWarstwy(QColor(0x40, 0x80, 0xFF), rozmiar);
    TreeViewObjects->ImageList[26] = ObrazWarstwy(QColor(0xFF, 0x40, 0x40), rozmiar);
    InitTreeViewCheckBoxes(*TreeViewObjects);
    // Gives the panel a size before the scene starts in it.
    AnimationBox->resize(640, 480);
    // On failure uruchomiony_ stays false. exec then returns Rejected without showing the dialog,
    // done skips saving, and Renderuj draws nothing.
    if (!visualisation::engine::initSceneInWidget(Scena, *AnimationBox,
                                                  visualisation::engine::engineDriverFromEnvironment())) {
        ui::MessageBox(this, QStringLiteral("Błąd"), QStringLiteral("Nie udało się uruchomić widoku 3D."),
                       ui::Icon::Error);
        return;
    }
    // The designer starts in plan view, with the same lights UstawPodglad(false) sets.
    Scena.setPlanLights();
    // The background node starts without a picture; ToolButtonBackgroundClick loads one.
    Podklad = DesignerPictureNode::create(Scena, IrrlichtSceneDesigner::PictureId);
    // A failed load also leaves uruchomiony_ false, so the empty tree is never stored.
    if (!Wczytaj())
        return;
    uruchomiony_ = true;
    // A database with no layers gets one root building layer named "Wizualizacja".
    if (TreeViewObjects->topLevelItemCount() == 0) {
        QTreeWidgetItem* korzen = DodajWarstwe(nullptr, WarstwaBudynek);
        TreeViewObjects->setCurrentItem(korzen);
        korzen->setText(0, QStringLiteral("Wizualizacja"));
        Warstwa(korzen).Nazwa = korzen->text(0);
        UstawKolory(Warstwa(korzen));
    }
    // Expands every level under the first top-level item.
    std::function<void(QTreeWidgetItem*)> rozwin = [&](QTreeWidgetItem* w) {
        w->setExpanded(true);
        Dzieci(w, rozwin);
    };
    rozwin(TreeViewObjects->topLevelItem(0));
    // The current layer and its whole subtree are shown and checked.
    if (QTreeWidgetItem* wybrana = Wybrana())
        PokazWarstwe(wybrana, true, true);
    // After layout, the scene takes the panel's actual size.
    Scena.resize(AnimationBox->width(), AnimationBox->height());
    TimerRefresh->start();
}

int TFormProjektowanieWizualizacji::exec() { return uruchomiony_ ? QDialog::exec() : QDialog::Rejected; }

void TFormProjektowanieWizualizacji::done(int wynik) {
    // A triangle whose corner is being moved is held only by the tools: it
    // goes back into its layer before the layer is stored.
    if (uruchomiony_)
        Anuluj();
    // If the save fails, the operator chooses: No keeps the dialog open with the edits, and Yes
    // (the default) closes it without them.
    if (uruchomiony_ && !Zapisz() &&
        ui::MessageBox(this, QStringLiteral("Błąd zapisu zmian"),
                       QStringLiteral("Nie udało się zapisać zmian na wizualizacji. Czy chcesz zamknąć projektanta?"),
                       ui::Icon::Question, ui::Yes | ui::No, ui::Yes) != ui::Yes)
        return;
    TimerRefresh->stop();
    QDialog::done(wynik);
}

// The cast is unchecked; it holds because every item comes from DodajWarstwe.
WIZUALIZACJA_ELEMENT& TFormProjektowanieWizualizacji::Warstwa(QTreeWidgetItem* wezel) {
    return static_cast<WezelWarstwy*>(wezel)->Dane;
}

QTreeWidgetItem* TFormProjektowanieWizualizacji::Wybrana() const { return TreeViewObjects->currentItem(); }

QTreeWidgetItem* TFormProjektowanieWizualizacji::DodajWarstwe(QTreeWidgetItem* rodzic, int rodzaj) {
    auto* wezel = new WezelWarstwy;
    wezel->setText(0, QStringLiteral("Nowy"));
    // editItem only opens an editor on items that carry ItemIsEditable.
    wezel->setFlags(wezel->flags() | Qt::ItemIsEditable);
    if (rodzic)
        rodzic->addChild(wezel);
    else
        TreeViewObjects->addTopLevelItem(wezel);
    // New layers start unchecked, and PokazWarstwe keeps the check and the node's visibility in
    // step.
    SetTreeNodeChecked(wezel, false);
    // The kind must be set before UtworzWezelWarstwy, which reads it.
    wezel->Dane.Rodzaj = rodzaj;
    UtworzWezelWarstwy(wezel);
    return wezel;
}

// Any kind but a building gets a node without a plan, so whatever reaches
// the node finds one; a kind the designer does not know keeps image 0 and
// its own colours.
void TFormProjektowanieWizualizacji::UtworzWezelWarstwy(QTreeWidgetItem* wezel) {
    WIZUALIZACJA_ELEMENT& w = Warstwa(wezel);
    // The flag gives a plan only to building layers.
    w.Wezel = DesignerLayerNode::create(Scena, w.Rodzaj == WarstwaBudynek);
    if (w.Rodzaj < WarstwaBudynek || w.Rodzaj > WarstwaZdarzenie) {
        TreeViewObjects->SetImageIndex(wezel, 0);
        return;
    }
    // The kind value is the row index, so the kinds from WarstwaBudynek to WarstwaZdarzenie must
    // follow Domyslne's row order.
    const DomyslneWarstwy& d = Domyslne[w.Rodzaj];
    w.KolorDach = d.dach;
    w.KolorSciany = d.sciany;
    w.KolorPodloga = d.podloga;
    w.Wysokosc = d.wysokosc;
    TreeViewObjects->SetImageIndex(wezel, d.obraz);
    // Non-building layers take the caption "Nowy" as their name here. Building layers get their
    // name from the caption edit or from the stored record.
    if (w.Rodzaj != WarstwaBudynek) {
        w.Nazwa = wezel->text(0);
        w.Wezel.setLayerName(w.Nazwa.toUtf8().constData());
    }
}

void TFormProjektowanieWizualizacji::UstawKolory(WIZUALIZACJA_ELEMENT& warstwa) {
    warstwa.Wezel.setColors(warstwa.KolorDach, warstwa.KolorSciany, warstwa.KolorPodloga);
}

void TFormProjektowanieWizualizacji::PokazWarstwe(QTreeWidgetItem* wezel, bool widoczna, bool rekurencyjnie) {
    SetTreeNodeChecked(wezel, widoczna);
    WIZUALIZACJA_ELEMENT& w = Warstwa(wezel);
    // A layer being shown is first switched to the current mode, plan or 3D, together with its
    // subtree, so it matches the layers already on screen.
    if (widoczna && w.Wezel.isPreview() != ToolButtonPreview->isChecked())
        UstawPodgladWarstwy(wezel, ToolButtonPreview->isChecked(), true);
    w.Wezel.setVisible(widoczna);
    if (rekurencyjnie)
        Dzieci(wezel, [&](QTreeWidgetItem* d) { PokazWarstwe(d, widoczna, true); });
}

void TFormProjektowanieWizualizacji::UstawPodgladWarstwy(QTreeWidgetItem* wezel, bool wlaczony, bool rekurencyjnie,
                                                         QStringList* bezScian) {
    WIZUALIZACJA_ELEMENT& w = Warstwa(wezel);
    // A layer whose preview cannot build its walls is listed by caption. Only UstawPodglad passes
    // a list; PokazWarstwe passes none, so it gives no warning.
    if (wlaczony && !w.Wezel.buildPreview(w.Poziom, w.Wysokosc) && bezScian)
        *bezScian << wezel->text(0);
    w.Wezel.setPreview(wlaczony);
    if (rekurencyjnie)
        Dzieci(wezel, [&](QTreeWidgetItem* d) { UstawPodgladWarstwy(d, wlaczony, true, bezScian); });
}

void TFormProjektowanieWizualizacji::UstawPodglad(bool wlaczony) {
    // The layers whose walls are left out.
    QStringList bezScian;
    // Only the first top-level tree is switched here.
    if (QTreeWidgetItem* korzen = TreeViewObjects->topLevelItem(0))
        UstawPodgladWarstwy(korzen, wlaczony, true, &bezScian);
    if (wlaczony) {
        // The selected layer is set again, which also covers a selection outside the first
        // top-level tree.
        if (QTreeWidgetItem* wybrana = Wybrana())
            Warstwa(wybrana).Wezel.setPreview(true);
        Scena.setPerspectiveView();
        Scena.setPerspectiveLights();
        Scena.setPerspectiveProjection();
    } else {
        Scena.setPlanView();
        Scena.setPlanLights();
        Scena.setOrthoProjection();
    }
    // The viewer leaves out the same walls: the operator hears it here.
    if (wlaczony && !bezScian.isEmpty())
        ui::MessageBox(this, QStringLiteral("Podgląd"),
                       QStringLiteral("Ściany tych warstw nie będą rysowane, bo ich obrys ma więcej niż %1 "
                                      "krawędzie (widać tylko podłogę i dach):\n%2")
                           .arg(visualisation::engine::MaxOutlineEdges)
                           .arg(bezScian.join('\n')),
                       ui::Icon::Warning);
}

// A grid lists the layer's elements in the container's order; an id
// without an element leaves its row empty.
void PokazElementyWarstwy(const Objects& zrodlo, Objects& lista, const std::vector<int>& ids, ui::DrawGrid& siatka) {
    // The old rows are forgotten, then the source is scanned in its own order, keeping the
    // elements whose id the layer lists.
    lista.Zapomnij();
    for (int i = 0; i < zrodlo.Rozmiar(); ++i)
        if (std::find(ids.begin(), ids.end(), zrodlo.Element(i)->Id()) != ids.end())
            lista.Dodaj(zrodlo.Element(i));
    // Rows are sorted by the first column.
    lista.Sortuj(0);
    // The row count is the number of ids, not of matches. For example, ids {3, 7, 9} with no
    // element 9 give three rows, two of them filled.
    ui::UstawLiczbeWierszy(siatka, static_cast<int>(ids.size()));
    siatka.viewport()->update();
}

void TFormProjektowanieWizualizacji::PokazPrzyciskiWarstwy() {
    // With no selected layer, the grid keeps what it showed.
    if (QTreeWidgetItem* wybrana = Wybrana())
        PokazElementyWarstwy(*Przyciski, *Objects_Przyciski, Warstwa(wybrana).IdPrzyciskow, *DrawGridButtonsObject);
}

void TFormProjektowanieWizualizacji::PokazRodzajeZdarzenWarstwy() {
    if (QTreeWidgetItem* wybrana = Wybrana())
        PokazElementyWarstwy(*RodzajeZdarzen, *Objects_Rodzaje_Zdarzen, Warstwa(wybrana).IdRodzajowZdarzen,
                             *DrawGridEventsObject);
}

bool TFormProjektowanieWizualizacji::Wczytaj() {
    std::vector<WarstwaWizualizacji> warstwy;
    try {
        // Reading from the database may throw; only DbError is caught.
        warstwy = WczytajWarstwy(DM->FDConnection);
    } catch (const platform::db::DbError& e) {
        // Nothing was read, so nothing may be stored over the tree.
        ui::MessageBox(this, QStringLiteral("Błąd"), QString::fromStdString(e.what()), ui::Icon::Error);
        return false;
    }
    // An empty result keeps the tree as it is, and FormCreate then adds the root layer.
    if (warstwy.empty())
        return true;
    // Updates are off while the tree is rebuilt.
    TreeViewObjects->setUpdatesEnabled(false);
    // Clearing deletes the old items, and their scene nodes go with them.
    TreeViewObjects->clear();
    std::function<void(QTreeWidgetItem*, const WarstwaWizualizacji&)> dodaj = [&](QTreeWidgetItem* rodzic,
                                                                                  const WarstwaWizualizacji& s) {
        // DodajWarstwe sets the kind's defaults, which WypelnijWarstwe then overwrites with the
        // stored values.
        QTreeWidgetItem* wezel = DodajWarstwe(rodzic, s.Rodzaj);
        WypelnijWarstwe(wezel, s);
        wezel->setExpanded(true);
        for (const WarstwaWizualizacji& d : s.Dzieci)
            dodaj(wezel, d);
    };
    for (const WarstwaWizualizacji& s : warstwy)
        dodaj(nullptr, s);
    TreeViewObjects->setUpdatesEnabled(true);
    // Making the first layer current fires currentItemChanged, which fills the property panel.
    TreeViewObjects->setCurrentItem(TreeViewObjects->topLevelItem(0));
    return true;
}

void TFormProjektowanieWizualizacji::WypelnijWarstwe(QTreeWidgetItem* wezel, const WarstwaWizualizacji& s) {
    WIZUALIZACJA_ELEMENT& w = Warstwa(wezel);
    // A stored name is cut the same way as a typed one.
    wezel->setText(0, PrzytnijNazweWarstwy(QString::fromStdString(s.Nazwa)));
    // Every loaded layer starts hidden; FormCreate shows the current subtree.
    w.Wezel.setVisible(false);
    w.Nazwa = wezel->text(0);
    w.IdObiekt = s.IdObiekt;
    w.KolorDach = s.KolorDach;
    w.KolorSciany = s.KolorSciany;
    w.KolorPodloga = s.KolorPodloga;
    w.Wysokosc = static_cast<float>(s.Wysokosc);
    w.Poziom = static_cast<float>(s.Poziom);
    w.Widok = static_cast<std::uint8_t>(s.Widok);
    w.Wezel.setPosition(s.X, s.Y, s.Z);
    w.NazwaPolozenie = s.NazwaPolozenie;
    UstawKolory(w);
    // Geometry is applied only when both vertices and indices are stored; one without the other is
    // ignored.
    if (!s.Wierzcholki.empty() && !s.Indeksy.empty())
        w.Wezel.setUnselectedGeometry(LayerGeometry{s.Wierzcholki, s.Indeksy});
    w.IdPrzyciskow = s.IdPrzyciskow;
    w.IdRodzajowZdarzen = s.IdRodzajowZdarzen;
}

WarstwaWizualizacji TFormProjektowanieWizualizacji::RekordWarstwy(QTreeWidgetItem* wezel) const {
    const WIZUALIZACJA_ELEMENT& w = Warstwa(wezel);
    WarstwaWizualizacji s;
    // The stored row it came from, whose rows the designer did not read.
    s.IdObiekt = w.IdObiekt;
    // The caption is cut again, so the stored name always fits.
    s.Nazwa = PrzytnijNazweWarstwy(wezel->text(0)).toStdString();
    s.Rodzaj = w.Rodzaj;
    s.KolorDach = w.KolorDach;
    s.KolorSciany = w.KolorSciany;
    s.KolorPodloga = w.KolorPodloga;
    s.Wysokosc = w.Wysokosc;
    s.Poziom = w.Poziom;
    s.Widok = w.Widok;
    // The position is read back from the scene node, which may have moved it.
    w.Wezel.position(s.X, s.Y, s.Z);
    s.NazwaPolozenie = w.NazwaPolozenie;
    // Only building layers store geometry; records of other kinds leave both arrays empty.
    if (w.Rodzaj == WarstwaBudynek) {
        LayerGeometry g = w.Wezel.geometry();
        s.Wierzcholki = std::move(g.vertices);
        s.Indeksy = std::move(g.indices);
    }
    s.IdPrzyciskow = w.IdPrzyciskow;
    s.IdRodzajowZdarzen = w.IdRodzajowZdarzen;
    // Children are stored in tree order, so the record nesting mirrors the tree.
    for (int i = 0; i < wezel->childCount(); ++i)
        s.Dzieci.push_back(RekordWarstwy(wezel->child(i)));
    return s;
}

bool TFormProjektowanieWizualizacji::Zapisz() {
    std::vector<WarstwaWizualizacji> warstwy;
    // Every top-level tree is stored, not only the first.
    for (int i = 0; i < TreeViewObjects->topLevelItemCount(); ++i)
        warstwy.push_back(RekordWarstwy(TreeViewObjects->topLevelItem(i)));
    try {
        ZapiszWarstwy(DM->FDConnection, warstwy);
        return true;
    } catch (const platform::db::DbError&) {
        return false;
    }
}

void TFormProjektowanieWizualizacji::TreeViewObjectsChanging(QTreeWidgetItem* poprzedni) {
    // An unchecked layer was shown only because it was selected (TreeViewObjectsChange); when the
    // selection leaves, it is hidden again.
    if (poprzedni && !IsTreeNodeChecked(poprzedni))
        Warstwa(poprzedni).Wezel.setVisible(false);
}

void TFormProjektowanieWizualizacji::TreeViewObjectsChange(QTreeWidgetItem* wybrany) {
    if (!wybrany)
        return;
    WIZUALIZACJA_ELEMENT& w = Warstwa(wybrany);
    // The selected layer is always visible, even while unchecked.
    if (!IsTreeNodeChecked(wybrany))
        w.Wezel.setVisible(true);
    const bool budynek = w.Rodzaj == WarstwaBudynek;
    for (QToolButton* p : {ToolButtonBuildingAdd, ToolButtonButtonAdd, ToolButtonAlertAdd, ToolButtonSelectAll,
                           ToolButtonMove, ToolButtonDraw, ToolButtonEdit, ToolButtonRemove, ToolButtonNoSnap,
                           ToolButtonSnapVertex, ToolButtonSnapEdge, ToolButtonCut, ToolButtonCopy, ToolButtonPaste})
        p->setEnabled(budynek);
    // The panel is refilled only for building layers.
    if (budynek)
        PokazWlasciwosci(w);
}

void TFormProjektowanieWizualizacji::PokazWlasciwosci(const WIZUALIZACJA_ELEMENT& w) {
    // The radio groups' handlers write the same values back as the
    // controls take them.
    const WIZUALIZACJA_ELEMENT wartosci = w;
    NotebookOptions->setCurrentIndex(0);
    // PokazLiczbe blocks the edits' signals, so showing a value neither writes it nor moves the
    // level.
    PokazLiczbe(LabeledEditBuildingHeight, wartosci.Wysokosc);
    PokazLiczbe(LabeledEditBuildingLevel, wartosci.Poziom);
    ZaznaczPozycje(RadioBuildingView, wartosci.Widok);
    ZaznaczPozycje(RadioDescriptionAlign, wartosci.NazwaPolozenie);
    PokazKolor(ButtonColorBuildingRoof, wartosci.KolorDach);
    PokazKolor(ButtonColorBuildingWalls, wartosci.KolorSciany);
    PokazKolor(ButtonColorBuildingFloor, wartosci.KolorPodloga);
    PokazPrzyciskiWarstwy();
    PokazRodzajeZdarzenWarstwy();
}

void TFormProjektowanieWizualizacji::PokazKolor(QPushButton* przycisk, std::int32_t kolor) {
    QPixmap probka(24, 12);
    probka.fill(ui::KolorQt(static_cast<ui::Kolor>(kolor)));
    przycisk->setIcon(QIcon(probka));
    // The colour is kept on the button itself; WybierzKolor reads it as the dialog's starting
    // colour.
    przycisk->setProperty("kolor", kolor);
}

void TFormProjektowanieWizualizacji::WybierzKolor(QPushButton* przycisk, std::int32_t WIZUALIZACJA_ELEMENT::*kolor) {
    QTreeWidgetItem* wybrana = Wybrana();
    if (!wybrana)
        return;
    const auto nowy = ui::ColourDialog(
        {this, ui::KolorQt(static_cast<ui::Kolor>(przycisk->property("kolor").toInt()))});
    // Cancelling the dialog changes nothing.
    if (!nowy)
        return;
    const auto wartosc = static_cast<std::int32_t>(ui::KolorZQt(*nowy));
    PokazKolor(przycisk, wartosc);
    WIZUALIZACJA_ELEMENT& w = Warstwa(wybrana);
    // The member pointer picks the roof, wall or floor field that this button edits.
    w.*kolor = wartosc;
    // The node is repainted at once with all three colours.
    UstawKolory(w);
}

void TFormProjektowanieWizualizacji::LabeledEditBuildingHeightChange() {
    bool liczba = false;
    const double wartosc = QLocale().toDouble(LabeledEditBuildingHeight->text(), &liczba);
    // Text that is not a number, such as "" or "-", leaves the height as it was.
    if (QTreeWidgetItem* wybrana = Wybrana(); wybrana && liczba)
        Warstwa(wybrana).Wysokosc = static_cast<float>(wartosc);
}

void TFormProjektowanieWizualizacji::LabeledEditBuildingLevelChange() {
    QTreeWidgetItem* wybrana = Wybrana();
    if (!wybrana)
        return;
    bool liczba = false;
    const double wartosc = QLocale().toDouble(LabeledEditBuildingLevel->text(), &liczba);
    WIZUALIZACJA_ELEMENT& w = Warstwa(wybrana);
    // Text that is not a number sets level 0 and moves the footprint there. For example, clearing
    // the edit gives "" and so level 0.
    w.Poziom = liczba ? static_cast<float>(wartosc) : 0.0f;
    w.Wezel.setLevel(w.Poziom);
}

bool TFormProjektowanieWizualizacji::KlawiszWysokosci(QChar znak, const QString& tekst, int kursor, QChar separator) {
    // Accepts backspace and digits. A minus is accepted only at the start and only once, and the
    // separator only once. For example, "-" with text "12" and cursor 0 passes, while with text
    // "-12" it is refused.
    if (znak == QChar('\b') || (znak >= QChar('0') && znak <= QChar('9')))
        return true;
    if (znak == QChar('-'))
        return kursor == 0 && !tekst.startsWith(QChar('-'));
    if (znak == separator)
        return !tekst.contains(separator);
    return false;
}

void TFormProjektowanieWizualizacji::ToolButtonBuildingAddClick() {
    // The new building goes under the selected layer, or under the first top-level layer when
    // nothing is selected. It copies the parent's colours, height, view and label position, but
    // not its level.
    QTreeWidgetItem* rodzic = Wybrana();
    WIZUALIZACJA_ELEMENT wzor;
    wzor.KolorDach = Domyslne[WarstwaBudynek].dach;
    wzor.KolorSciany = Domyslne[WarstwaBudynek].sciany;
    wzor.KolorPodloga = Domyslne[WarstwaBudynek].podloga;
    wzor.Wysokosc = Domyslne[WarstwaBudynek].wysokosc;
    if (rodzic) {
        const WIZUALIZACJA_ELEMENT& w = Warstwa(rodzic);
        wzor.KolorDach = w.KolorDach;
        wzor.KolorSciany = w.KolorSciany;
        wzor.KolorPodloga = w.KolorPodloga;
        wzor.Wysokosc = w.Wysokosc;
        wzor.Widok = w.Widok;
        wzor.NazwaPolozenie = w.NazwaPolozenie;
    } else {
        // With no selection and an empty tree this is null, so the new layer becomes a top-level
        // item.
        rodzic = TreeViewObjects->topLevelItem(0);
    }
    QTreeWidgetItem* nowa = DodajWarstwe(rodzic, WarstwaBudynek);
    // Making it current fires TreeViewObjectsChange, which shows the new layer's kind defaults.
    // The lines below then show the inherited values over them.
    TreeViewObjects->setCurrentItem(nowa);
    PokazKolor(ButtonColorBuildingRoof, wzor.KolorDach);
    PokazKolor(ButtonColorBuildingWalls, wzor.KolorSciany);
    PokazKolor(ButtonColorBuildingFloor, wzor.KolorPodloga);
    PokazLiczbe(LabeledEditBuildingHeight, wzor.Wysokosc);
    // The radio groups' handlers write a newly checked position into the current layer, which by
    // now is the new one.
    ZaznaczPozycje(RadioBuildingView, wzor.Widok);
    ZaznaczPozycje(RadioDescriptionAlign, wzor.NazwaPolozenie);
    WIZUALIZACJA_ELEMENT& w = Warstwa(nowa);
    w.KolorDach = wzor.KolorDach;
    w.KolorSciany = wzor.KolorSciany;
    w.KolorPodloga = wzor.KolorPodloga;
    w.Wysokosc = wzor.Wysokosc;
    UstawKolory(w);
    // The operator names the new layer right away.
    TreeViewObjects->editItem(nowa);
    // The new layer is shown although it is unchecked.
    w.Wezel.setVisible(true);
}

void TFormProjektowanieWizualizacji::ToolButtonObjectEditClick() {
    if (QTreeWidgetItem* wybrana = Wybrana())
        TreeViewObjects->editItem(wybrana);
}

// The caption is the layer's name: cut to what the tables keep, so a save
// never fails for it.
void TFormProjektowanieWizualizacji::TreeViewObjectsEdited(QTreeWidgetItem* wezel) {
    // The name is cut to what the tables keep.
    const QString nazwa = PrzytnijNazweWarstwy(wezel->text(0));
    if (nazwa != wezel->text(0)) {
        // When the name is cut, the second pass finds it unchanged and stores it. For example, an
        // over-long name is shortened here and saved on re-entry.
        wezel->setText(0, nazwa); // comes back here
        return;
    }
    WIZUALIZACJA_ELEMENT& w = Warstwa(wezel);
    // Check-mark changes also reach this handler; an unchanged name does nothing.
    if (w.Nazwa == nazwa)
        return;
    w.Nazwa = nazwa;
    w.Wezel.setLayerName(nazwa.toUtf8().constData());
}

void TFormProjektowanieWizualizacji::UsunWarstwe() {
    QTreeWidgetItem* wezel = Wybrana();
    // The first top-level layer cannot be removed.
    if (!wezel || wezel == TreeViewObjects->topLevelItem(0))
        return;
    if (ui::MessageBox(this, QStringLiteral("Usuwanie warstwy"),
                       QStringLiteral("Czu usunąć wybraną warstwę i wszystkie powiązane z nią elementy"),
                       ui::Icon::Question, ui::Yes | ui::No, ui::No) != ui::Yes)
        return;
    QTreeWidgetItem* rodzic = wezel->parent();
    const int pozycja = rodzic ? rodzic->indexOfChild(wezel) : TreeViewObjects->indexOfTopLevelItem(wezel);
    const auto rodzenstwo = [&](int i) -> QTreeWidgetItem* {
        if (i < 0)
            return nullptr;
        return rodzic ? rodzic->child(i) : TreeViewObjects->topLevelItem(i);
    };
    // The next sibling is chosen, else the previous one, else the parent. A lone top-level layer
    // leaves no current item.
    QTreeWidgetItem* nastepna = rodzenstwo(pozycja + 1);
    if (!nastepna)
        nastepna = rodzenstwo(pozycja - 1);
    if (!nastepna)
        nastepna = rodzic;
    // The subtree is hidden before it goes.
    PokazWarstwe(wezel, false, true);
    // The selection moves before the deletion, so currentItemChanged never reports the deleted
    // item.
    TreeViewObjects->setCurrentItem(nastepna);
    // The tools drop their references to the layer before it is deleted.
    Narzedzia->ZapomnijWarstwe(wezel);
    // Deleting the item removes its subtree, and the items' destructors remove their scene nodes.
    delete wezel;
}

void TFormProjektowanieWizualizacji::UsunZaznaczone() {
    if (ui::MessageBox(this, QStringLiteral("Usuwanie elementów"),
                       QStringLiteral("Czy usunąć zaznaczone elementy z warstwy?"), ui::Icon::Question,
                       ui::Yes | ui::No, ui::No) != ui::Yes)
        return;
    std::function<void(QTreeWidgetItem*)> usun = [&](QTreeWidgetItem* wezel) {
        WIZUALIZACJA_ELEMENT& w = Warstwa(wezel);
        // Selected elements are cleared on every visible building layer in the whole tree, not
        // only on the selected layer.
        if (w.Rodzaj == WarstwaBudynek && w.Wezel.isVisible())
            w.Wezel.clearSelected();
        Dzieci(wezel, usun);
    };
    for (int i = 0; i < TreeViewObjects->topLevelItemCount(); ++i)
        usun(TreeViewObjects->topLevelItem(i));
}

void TFormProjektowanieWizualizacji::ToolButtonRemoveClick() {
    // Focus decides the meaning: in the tree, Delete removes the layer; elsewhere it removes the
    // selected elements.
    if (DrzewoMaFokus())
        UsunWarstwe();
    else
        UsunZaznaczone();
}

void TFormProjektowanieWizualizacji::PrzelaczWidocznosc() {
    if (QTreeWidgetItem* wybrana = Wybrana())
        PokazWarstwe(wybrana, !IsTreeNodeChecked(wybrana), ToolButtonShowSub->isChecked());
}

void TFormProjektowanieWizualizacji::ToolButtonShowSubClick() {
    // Pressing Podwarstwy gives the subtree the current layer's state; releasing it changes
    // nothing.
    if (QTreeWidgetItem* wybrana = Wybrana(); wybrana && ToolButtonShowSub->isChecked())
        PokazWarstwe(wybrana, IsTreeNodeChecked(wybrana), true);
}

void TFormProjektowanieWizualizacji::ToolButtonPreviewClick() {
    // Any move in progress is finished before the view changes mode.
    Narzedzia->ZakonczPrzesuwanie();
    UstawPodglad(ToolButtonPreview->isChecked());
}

void TFormProjektowanieWizualizacji::ToolButtonBackgroundClick() {
    ui::FileDialogRequest pytanie;
    pytanie.owner = this;
    pytanie.kind = ui::FileDialogKind::Open;
    // Only what this installation's image readers take (TIFF needs a Qt
    // plugin that may be missing).
    static const std::pair<const char*, const char*> rodzaje[] = {
        {"GIF Image", "gif"},       {"Portable Network Graphics", "png"}, {"JPEG Image File", "jpg"},
        {"JPEG Image File", "jpeg"}, {"Bitmaps", "bmp"},                  {"TIFF Images", "tif"},
        {"TIFF Images", "tiff"}};
    // Each listed extension enters the filter only if an image reader here supports it.
    const QList<QByteArray> czytane = QImageReader::supportedImageFormats();
    QStringList wszystkie, osobno;
    for (const auto& [opis, rozszerzenie] : rodzaje)
        if (czytane.contains(rozszerzenie)) {
            const QString wzorzec = QStringLiteral("*.") + QLatin1String(rozszerzenie);
            wszystkie << wzorzec;
            // The filter is a pipe-separated list of label and pattern pairs. With only PNG
            // readable it reads "All (*.png)|*.png|Portable Network Graphics (*.png)|*.png".
            osobno << QStringLiteral("%1 (%2)|%2").arg(QLatin1String(opis), wzorzec);
        }
    pytanie.filter = QStringLiteral("All (%1)|%1|").arg(wszystkie.join(';')) + osobno.join('|');
    const std::optional<QString> plik = ui::FileDialog(pytanie);
    if (!plik)
        return;
    std::string powod;
    // On failure the engine's reason is shown with the file name, and the previous picture is
    // kept.
    if (!Podklad.loadTexture(plik->toUtf8().constData(), &powod)) {
        ui::MessageBox(this, QStringLiteral("Błąd"),
                       QStringLiteral("Nie udało się wczytać obrazu %1.\n%2").arg(*plik, QString::fromStdString(powod)),
                       ui::Icon::Error);
        return;
    }
    Podklad.setVisible(true);
    int w = 0, h = 0;
    Podklad.textureSize(w, h);
    // One scene unit per pixel.
    Podklad.setSize(static_cast<float>(w), static_cast<float>(h));
    // The picture is centred on the origin, 10 units below the layers on the Y axis. An 800×600
    // image starts at (-400, -10, -300).
    Podklad.setOrigin(-w / 2.0f, -10.0f, -h / 2.0f);
    ToolButtonBackgroundRemove->setEnabled(true);
    ToolButtonBackgroundRemove->setChecked(true);
}

void TFormProjektowanieWizualizacji::ToolButtonBackgroundRemoveClick() {
    // Without a loaded picture, the toggle is undone.
    if (Podklad.hasTexture())
        Podklad.setVisible(ToolButtonBackgroundRemove->isChecked());
    else
        ToolButtonBackgroundRemove->setChecked(false);
}

void TFormProjektowanieWizualizacji::ButtonBuildingsButtonsEditClick() {
    QTreeWidgetItem* wybrana = Wybrana();
    if (!wybrana)
        return;
    // The picker is created once and reused; it edits the layer's id list in place.
    if (!FormObiektyPrzyciski)
        FormObiektyPrzyciski = std::make_unique<TFormObiektyPrzyciski>(this);
    // The grid is refreshed only when OK is pressed.
    if (FormObiektyPrzyciski->Wybierz(Warstwa(wybrana)))
        PokazPrzyciskiWarstwy();
}

void TFormProjektowanieWizualizacji::ButtonBuildingsEventsEditClick() {
    QTreeWidgetItem* wybrana = Wybrana();
    if (!wybrana)
        return;
    if (!FormObiektyRodzajeZdarzen)
        FormObiektyRodzajeZdarzen = std::make_unique<TFormObiektyRodzajeZdarzen>(this);
    if (FormObiektyRodzajeZdarzen->Wybierz(Warstwa(wybrana)))
        PokazRodzajeZdarzenWarstwy();
}

// Ends the current tool's edit, and puts back any triangle that the tools hold.
void TFormProjektowanieWizualizacji::Anuluj() { Narzedzia->Anuluj(); }

// Frames only while the window is shown: a hidden window's panel has
// nothing to draw into.
void TFormProjektowanieWizualizacji::Renderuj() {
    if (uruchomiony_ && isVisible())
        Scena.renderFrame();
}

bool TFormProjektowanieWizualizacji::DrzewoMaFokus() const { return TreeViewObjects->hasFocus(); }

void TFormProjektowanieWizualizacji::keyPressEvent(QKeyEvent* zdarzenie) {
    // Escape cancels the tool's edit. QWidget's handler is used instead of QDialog's, so the
    // dialog does not reject.
    if (zdarzenie->key() == Qt::Key_Escape) {
        Anuluj();
        return;
    }
    // Neither Return nor Escape closes the window: only its close button
    // and its frame do.
    QWidget::keyPressEvent(zdarzenie);
}

void TFormProjektowanieWizualizacji::wheelEvent(QWheelEvent* zdarzenie) {
    QWidget* fokus = focusWidget();
    // Wheel turns while the tree or a grid has focus are left to those widgets.
    if (fokus == TreeViewObjects || fokus == DrawGridButtonsObject || fokus == DrawGridEventsObject) {
        zdarzenie->ignore();
        return;
    }
    // Scrolling down zooms out and scrolling up zooms in; a turn with no vertical part only gets
    // accepted.
    if (zdarzenie->angleDelta().y() < 0)
        Scena.zoomOut();
    else if (zdarzenie->angleDelta().y() > 0)
        Scena.zoomIn();
    zdarzenie->accept();
}

// The drawing area's mouse; a click is the left button's release.
bool TFormProjektowanieWizualizacji::ZdarzenieObszaru(QEvent* zdarzenie) {
    const QEvent::Type typ = zdarzenie->type();
    // Only mouse moves, presses and releases go to the tools.
    if (typ != QEvent::MouseMove && typ != QEvent::MouseButtonPress && typ != QEvent::MouseButtonRelease)
        return false;
    const auto* mysz = static_cast<const QMouseEvent*>(zdarzenie);
    const QPointF pozycja = mysz->position();
    // A move passes the buttons held, a press passes the pressed button, and a left release passes
    // Ctrl for adding to the selection. Other releases are ignored.
    if (typ == QEvent::MouseMove)
        Narzedzia->ObsluzRuchMyszy(mysz->buttons(), pozycja);
    else if (typ == QEvent::MouseButtonPress)
        Narzedzia->ObsluzWcisniecie(mysz->button(), pozycja);
    else if (mysz->button() == Qt::LeftButton)
        Narzedzia->ObsluzKlikniecie(mysz->modifiers().testFlag(Qt::ControlModifier));
    // Returns false so the engine widget still gets the event.
    return false;
}

bool TFormProjektowanieWizualizacji::eventFilter(QObject* obiekt, QEvent* zdarzenie) {
    // The null check covers filtering after the panel is gone.
    if (obiekt == AnimationBox && AnimationBox && ZdarzenieObszaru(zdarzenie))
        return true;
    if (zdarzenie->type() != QEvent::KeyPress)
        return QDialog::eventFilter(obiekt, zdarzenie);
    auto* klawisz = static_cast<QKeyEvent*>(zdarzenie);
    // While the caption is being edited, Space types a space.
    if (obiekt == TreeViewObjects && klawisz->key() == Qt::Key_Space &&
        !TreeViewObjects->Edytowany()) {
        PrzelaczWidocznosc();
        return true;
    }
    // Tab and Backtab go on to the next control, as from every other one.
    if (obiekt == LabeledEditBuildingHeight && !klawisz->text().isEmpty() && klawisz->key() != Qt::Key_Tab &&
        klawisz->key() != Qt::Key_Backtab) {
        const QString separator = QLocale().decimalPoint();
        // A refused key is swallowed by returning true. Keys without text, such as arrows, never
        // get here.
        return !KlawiszWysokosci(klawisz->text().at(0), LabeledEditBuildingHeight->text(),
                                 LabeledEditBuildingHeight->cursorPosition(), separator.at(0));
    }
    return QDialog::eventFilter(obiekt, zdarzenie);
}
