#pragma once
#include <QDialog>
#include <QStringList>

#include <memory>

#include "visualisation/WizualizacjaElement.h"
#include "visualisation/engine/IrrlichtSceneDesigner.h"

class NarzedziaProjektowania;
class Objects;
class SchowekProjektowania;
struct WarstwaWizualizacji;
class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QTimer;
class QToolButton;
class QTreeWidgetItem;
class TFormObiektyPrzyciski;
class TFormObiektyRodzajeZdarzen;
class TreeViewStanow;

namespace platform::ui {
class DrawGrid;
}
namespace visualisation::engine {
class EngineWidget;
}

// The modal designer of the estate's 3D view: a tree of layers (buildings
// with their plans, and the layers of buttons and event kinds the viewer
// shows), the plan or a 3D preview of the layers that are shown, and the
// properties of the selected building. It reads the stored tree when it
// opens and stores it again whenever it closes. The system is stopped while
// it is open: its reads and its save run on the main thread.
class TFormProjektowanieWizualizacji : public QDialog {
    Q_OBJECT
public:
    explicit TFormProjektowanieWizualizacji(QWidget* owner);
    ~TFormProjektowanieWizualizacji() override;

    // Whether the 3D view started; without it the window closes at once,
    // storing nothing.
    bool Uruchomiony() const { return uruchomiony_; }
    int exec() override;
    // Every way of closing goes through here: the tree is stored first.
    void done(int wynik) override;

    // The record of a tree node.
    static WIZUALIZACJA_ELEMENT& Warstwa(QTreeWidgetItem* wezel);
    // The selected layer's tree node; null when none.
    QTreeWidgetItem* Wybrana() const;

    QTreeWidgetItem* DodajWarstwe(QTreeWidgetItem* rodzic, int rodzaj);
    void UtworzWezelWarstwy(QTreeWidgetItem* wezel);
    void UstawKolory(WIZUALIZACJA_ELEMENT& warstwa);
    void PokazWarstwe(QTreeWidgetItem* wezel, bool widoczna, bool rekurencyjnie);
    // With bezScian, the names of the layers whose walls are left out are
    // added to it.
    void UstawPodgladWarstwy(QTreeWidgetItem* wezel, bool wlaczony, bool rekurencyjnie,
                             QStringList* bezScian = nullptr);
    void UstawPodglad(bool wlaczony);
    void PokazPrzyciskiWarstwy();
    void PokazRodzajeZdarzenWarstwy();
    // The stored tree in place of the window's; false when it cannot be read.
    bool Wczytaj();
    // False when the database refuses the tree; it then holds the tree of
    // before.
    bool Zapisz();
    void UsunWarstwe();
    // The layer with its sublayers as the storage and the clipboard carry it.
    WarstwaWizualizacji RekordWarstwy(QTreeWidgetItem* wezel) const;
    // A new layer's fields, name, footprint and ids from a record (not its
    // sublayers); hidden, as its unchecked box says.
    void WypelnijWarstwe(QTreeWidgetItem* wezel, const WarstwaWizualizacji& rekord);
    // Cancels the shape being drawn and an edit of a triangle.
    void Anuluj();
    bool DrzewoMaFokus() const;
    // Whether a key typed into the height edit is taken, given the text, the
    // caret and the decimal separator.
    static bool KlawiszWysokosci(QChar znak, const QString& tekst, int kursor, QChar separator);

    void ToolButtonBuildingAddClick();
    void ToolButtonObjectEditClick();
    void ToolButtonShowSubClick();
    void ToolButtonRemoveClick();
    void ToolButtonPreviewClick();
    void ToolButtonBackgroundClick();
    void ToolButtonBackgroundRemoveClick();
    void ButtonBuildingsButtonsEditClick();
    void ButtonBuildingsEventsEditClick();
    void PrzelaczWidocznosc();

    IrrlichtSceneDesigner Scena;
    std::unique_ptr<NarzedziaProjektowania> Narzedzia;
    std::unique_ptr<SchowekProjektowania> Schowek;
    visualisation::engine::DesignerPictureNode Podklad;

    TreeViewStanow* TreeViewObjects = nullptr;
    visualisation::engine::EngineWidget* AnimationBox = nullptr;
    QStackedWidget* NotebookOptions = nullptr;
    QTabWidget* PageControlBuilding = nullptr;
    QLineEdit* LabeledEditBuildingHeight = nullptr;
    QLineEdit* LabeledEditBuildingLevel = nullptr;
    QPushButton* ButtonColorBuildingRoof = nullptr;
    QPushButton* ButtonColorBuildingWalls = nullptr;
    QPushButton* ButtonColorBuildingFloor = nullptr;
    QGroupBox* RadioGroupBuildingView = nullptr;
    QGroupBox* RadioGroupDescriptionAlign = nullptr;
    QButtonGroup* RadioBuildingView = nullptr;
    QButtonGroup* RadioDescriptionAlign = nullptr;
    platform::ui::DrawGrid* DrawGridButtonsObject = nullptr;
    platform::ui::DrawGrid* DrawGridEventsObject = nullptr;
    QPushButton* ButtonBuildingsButtonsEdit = nullptr;
    QPushButton* ButtonBuildingsEventsEdit = nullptr;
    QLabel* LabelCoords = nullptr;
    QPushButton* ButtonClose = nullptr;
    QTimer* TimerRefresh = nullptr;
    QMenu* PopupMenu = nullptr;

    QToolButton* ToolButtonBuildingAdd = nullptr;
    QToolButton* ToolButtonButtonAdd = nullptr;
    QToolButton* ToolButtonAlertAdd = nullptr;
    QToolButton* ToolButtonObjectEdit = nullptr;
    QToolButton* ToolButtonObjectRemove = nullptr;
    QToolButton* ToolButtonShowSub = nullptr;
    QToolButton* ToolButtonPan = nullptr;
    QToolButton* ToolButtonSelectAll = nullptr;
    QToolButton* ToolButtonSelect = nullptr;
    QToolButton* ToolButtonMove = nullptr;
    QToolButton* ToolButtonMoveAll = nullptr;
    QToolButton* ToolButtonDraw = nullptr;
    QToolButton* ToolButtonDrawCilcular = nullptr;
    QToolButton* ToolButtonDrawMulti = nullptr;
    QToolButton* ToolButtonEdit = nullptr;
    QToolButton* ToolButtonRemove = nullptr;
    QToolButton* ToolButtonNoSnap = nullptr;
    QToolButton* ToolButtonSnapVertex = nullptr;
    QToolButton* ToolButtonSnapEdge = nullptr;
    QToolButton* ToolButtonCut = nullptr;
    QToolButton* ToolButtonCopy = nullptr;
    QToolButton* ToolButtonPaste = nullptr;
    QToolButton* ToolButtonZoomIn = nullptr;
    QToolButton* ToolButtonZoomOut = nullptr;
    QToolButton* ToolButtonZoomAlll = nullptr;
    QToolButton* ToolButtonZoom1 = nullptr;
    QToolButton* ToolButtonPreview = nullptr;
    QToolButton* ToolButtonBackground = nullptr;
    QToolButton* ToolButtonBackgroundRemove = nullptr;

protected:
    void keyPressEvent(QKeyEvent* zdarzenie) override;
    void wheelEvent(QWheelEvent* zdarzenie) override;
    bool eventFilter(QObject* obiekt, QEvent* zdarzenie) override;

private:
    void UtworzKontrolki();
    QWidget* UtworzPanelWlasciwosci();
    void FormCreate();
    void TreeViewObjectsChanging(QTreeWidgetItem* poprzedni);
    void TreeViewObjectsChange(QTreeWidgetItem* wybrany);
    void TreeViewObjectsEdited(QTreeWidgetItem* wezel);
    void PokazWlasciwosci(const WIZUALIZACJA_ELEMENT& warstwa);
    void LabeledEditBuildingHeightChange();
    void LabeledEditBuildingLevelChange();
    void WybierzKolor(QPushButton* przycisk, std::int32_t WIZUALIZACJA_ELEMENT::*kolor);
    void PokazKolor(QPushButton* przycisk, std::int32_t kolor);
    void Renderuj();
    void PolaczNarzedzia();
    bool ZdarzenieObszaru(QEvent* zdarzenie);
    void UsunZaznaczone();

    bool uruchomiony_ = false;
    bool wczytany_ = false;
    bool edycjaNazwy_ = false;
    std::unique_ptr<Objects> Objects_Przyciski;
    std::unique_ptr<Objects> Objects_Rodzaje_Zdarzen;
    std::unique_ptr<TFormObiektyPrzyciski> FormObiektyPrzyciski;
    std::unique_ptr<TFormObiektyRodzajeZdarzen> FormObiektyRodzajeZdarzen;
};
