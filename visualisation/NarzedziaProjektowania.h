#pragma once
#include <QCursor>
#include <QPointF>

#include <cstdint>
#include <filesystem>
#include <functional>

#include "visualisation/engine/DesignerSceneNodes.h"
#include "visualisation/engine/IrrlichtSceneDesigner.h"

class ObjectNodeDesigner;
class QTreeWidgetItem;
class TFormProjektowanieWizualizacji;

// The designer's drawing tools over its plan: panning, selecting, moving,
// drawing single triangles, fans and strips, moving one corner of a
// triangle, and snapping to the corners or edges of the triangle under the
// cursor. It reads which tool and snap mode are down from the window's
// buttons and writes the shape being drawn and the snap marker of the
// window's scene.
class NarzedziaProjektowania {
public:
    explicit NarzedziaProjektowania(TFormProjektowanieWizualizacji& okno);

    // Mouse over the drawing area, a pixel position of it.
    void ObsluzRuchMyszy(Qt::MouseButtons przyciski, QPointF pozycja);
    void ObsluzWcisniecie(Qt::MouseButton przycisk, QPointF pozycja);
    // A click, once the left button is released.
    void ObsluzKlikniecie(bool ctrl);
    // Cancels the shape being drawn and puts back the triangle being edited.
    void Anuluj();
    // Moves the layer's selected and/or unselected triangles, and with
    // rekurencyjnie those of every layer below it.
    void PrzesunWarstwe(QTreeWidgetItem* wezel, const irr::core::vector3df& delta, bool zaznaczone,
                        bool niezaznaczone, bool rekurencyjnie);
    // Before a layer and its sublayers are deleted: an edit of one of them
    // ends without putting anything back, and a hover on one is forgotten.
    void ZapomnijWarstwe(QTreeWidgetItem* usuwana);
    void ZakonczPrzesuwanie() { przesuwanie_ = false; }
    // The strip tool starts again from the first pair of corners.
    void ZacznijSzereg() { szereg_ = 0; }
    // The drawing area's cursor for the tool that is down.
    void UstawKursor();

    // The drawing tools' cursor, from the icons' folder; a cross without it.
    static QCursor KursorRysowania(const std::filesystem::path& folderIkon);

    int IndeksTrojkata() const { return indeks_; }
    bool Edycja() const { return edycja_; }
    bool Przesuwanie() const { return przesuwanie_; }
    const irr::core::vector3df& PunktPlanu() const { return punkt_; }

private:
    bool Rysowanie() const;
    void Przyciagnij();
    void PodswietlDoEdycji();
    // Snaps to the triangle's corner nearest the ground point; true when one
    // is nearer than najblizej, which it then becomes.
    bool PrzyciagnijDoRogu(const irr::core::triangle3df& rogi, const irr::core::vector3df& grunt, float& najblizej);
    void PodazajKsztaltem();
    void Zaznacz(bool ctrl);
    void Edytuj();
    void Rysuj();
    // Takes a point back when it repeats one fixed before; true when it did.
    bool OdrzucPowtorzonyPunkt();
    // Adds the shape to the layer; false (with the message) when the layer
    // is at its limits.
    bool DodajKsztalt(QTreeWidgetItem* warstwa);
    void UstawPunktKsztaltu(int i, const irr::core::vector3df& pozycja);
    // The tree node whose layer is this scene node; null when none is.
    QTreeWidgetItem* WarstwaWezla(const ObjectNodeDesigner* wezel) const;
    // Building layers in tree order, parents before children.
    void DlaBudynkow(const std::function<void(QTreeWidgetItem*)>& dla) const;

    TFormProjektowanieWizualizacji& okno_;
    const QCursor kursorRysowania_;
    irr::core::vector3df punkt_, ostatniPan_, akumulatorPan_, poczatekPrzesuwania_, przyciagniety_;
    int indeks_ = -1;
    const ObjectNodeDesigner* najechana_ = nullptr;
    const ObjectNodeDesigner* edytowana_ = nullptr;
    // The hovered triangle's corners: selecting it for the highlight
    // renumbers the layer's triangles, so the edit finds it by these.
    irr::core::triangle3df najechanyTrojkat_;
    bool edycja_ = false, przesuwanie_ = false;
    irr::core::vector3df ostatniTrojkat_[3];
    int szereg_ = 0;
    IrrlichtSceneDesigner::Shape kopia_;
};
