/*
 * Turns the mouse and the designer window's tool buttons into plan edits: panning, snapping to
 * building triangles, selecting, moving, drawing new triangles and reshaping existing ones.
 * ObsluzRuchMyszy runs on every move and sets punkt_, the current plan point, snapping it where a
 * tool needs that. ObsluzWcisniecie and ObsluzKlikniecie then act on that point. The tools share
 * state with the scene's shape: pointCount counts the fixed corners (0–3), and the slots above it
 * follow the cursor. Layers are kept as scene-node pointers and found again through DlaBudynkow,
 * so an item that has gone away turns into null.
 */
#include "visualisation/NarzedziaProjektowania.h"

#include <QLabel>
#include <QPixmap>
#include <QToolButton>
#include <QTreeWidget>

#include <cmath>
#include <limits>

#include "core/Object_Gfx_Symbol.h"
#include "core/SchowekWarstw.h"
#include "platform/ui/Dialogs.h"
#include "visualisation/Treeviewcheckboxes.h"
#include "visualisation/UnitProjektowanieWizualizacji.h"
#include "visualisation/engine/EngineWidget.h"

using irr::core::vector3df;
using irr::video::S3DVertex;

namespace {

// Means "nothing found yet". Przyciagnij checks for it after the walk to tell whether any layer
// gave a snap point.
constexpr float Najwiecej = std::numeric_limits<float>::max();

// Every vertex the tools put into the shape: opaque red, otherwise default.
S3DVertex CzerwonyWierzcholek(const vector3df& pozycja) {
    // The vertex starts default-constructed, and only Pos and Color change; SColor takes alpha,
    // red, green, blue, so 255,255,0,0 is opaque red.
    S3DVertex v;
    v.Pos = pozycja;
    v.Color = irr::video::SColor(255, 255, 0, 0);
    return v;
}

// Compares only X and Z, within 1e-6. A corner raised to a layer's height still matches
// przyciagniety_, which is kept at Y 0.
bool RowneWPlanie(const vector3df& a, const vector3df& b) {
    return std::abs(a.X - b.X) <= 0.000001f && std::abs(a.Z - b.Z) <= 0.000001f;
}

} // namespace

// Loads the drawing cursor once, from the icon folder of this program, and keeps it for
// UstawKursor.
NarzedziaProjektowania::NarzedziaProjektowania(TFormProjektowanieWizualizacji& okno)
    : okno_(okno),
      kursorRysowania_(KursorRysowania(Objects_Gfx_Symbole::FolderIkon(Objects_Gfx_Symbole::ProgramWlasny()))) {}

QCursor NarzedziaProjektowania::KursorRysowania(const std::filesystem::path& folderIkon) {
    const QPixmap obraz(QString::fromStdString((folderIkon / "CURSOR_DRAW.png").string()));
    // Falls back to a crosshair when the folder is empty or the image fails to load. Otherwise the
    // hot spot is the pen's tip near the bottom-left corner: for a 32-pixel image that is (1, 30).
    if (folderIkon.empty() || obraz.isNull())
        return QCursor(Qt::CrossCursor);
    // The pen's tip.
    return QCursor(obraz, 1, obraz.height() - 2);
}

void NarzedziaProjektowania::UstawKursor() {
    QWidget* obszar = okno_.AnimationBox;
    // The order decides: Pan wins over Move, and Move wins over the drawing and edit tools.
    if (okno_.ToolButtonPan->isChecked())
        obszar->setCursor(Qt::PointingHandCursor);
    else if (okno_.ToolButtonMove->isChecked() || okno_.ToolButtonMoveAll->isChecked())
        obszar->setCursor(Qt::SizeAllCursor);
    else if (Rysowanie() || okno_.ToolButtonEdit->isChecked())
        obszar->setCursor(kursorRysowania_);
    else
        obszar->setCursor(Qt::ArrowCursor);
}

bool NarzedziaProjektowania::Rysowanie() const {
    // True for any of the three drawing modes that Rysuj tells apart after a triangle is added.
    return okno_.ToolButtonDraw->isChecked() || okno_.ToolButtonDrawCilcular->isChecked() ||
           okno_.ToolButtonDrawMulti->isChecked();
}

void NarzedziaProjektowania::DlaBudynkow(const std::function<void(QTreeWidgetItem*)>& dla) const {
    // Runs an iterative depth-first walk in tree order: children are pushed in reverse, so the
    // first child is popped first. Every item is descended into, so a building nested under a
    // layer of another kind is still reached. The callback runs only for WarstwaBudynek items.
    std::vector<QTreeWidgetItem*> stos;
    for (int i = okno_.TreeViewObjects->topLevelItemCount() - 1; i >= 0; --i)
        stos.push_back(okno_.TreeViewObjects->topLevelItem(i));
    while (!stos.empty()) {
        QTreeWidgetItem* wezel = stos.back();
        stos.pop_back();
        if (TFormProjektowanieWizualizacji::Warstwa(wezel).Rodzaj == WarstwaBudynek)
            dla(wezel);
        for (int i = wezel->childCount() - 1; i >= 0; --i)
            stos.push_back(wezel->child(i));
    }
}

QTreeWidgetItem* NarzedziaProjektowania::WarstwaWezla(const ObjectNodeDesigner* wezel) const {
    // Searches every building layer for the one that owns the node. If more than one matches, the
    // last wins. A null node, or one no longer in the tree, gives nullptr.
    QTreeWidgetItem* znaleziona = nullptr;
    if (wezel)
        DlaBudynkow([&](QTreeWidgetItem* w) {
            if (TFormProjektowanieWizualizacji::Warstwa(w).Wezel.node() == wezel)
                znaleziona = w;
        });
    return znaleziona;
}

void NarzedziaProjektowania::ObsluzRuchMyszy(Qt::MouseButtons przyciski, QPointF pozycja) {
    IrrlichtSceneDesigner& scena = okno_.Scena;
    punkt_ = scena.screenToPlan(vector3df(static_cast<float>(pozycja.x()), 0, static_cast<float>(pozycja.y())));
    if (okno_.ToolButtonPan->isChecked()) {
        if (przyciski & Qt::LeftButton) {
            // The pan offset builds up over the whole drag, starting from ostatniPan_, which the
            // left press records in ObsluzWcisniecie.
            akumulatorPan_ += punkt_ - ostatniPan_;
            scena.panPlan(akumulatorPan_);
            ostatniPan_ = punkt_;
        }
        return;
    }
    // Snapping applies to the drawing, edit and Move tools, but not to Move All.
    if (Rysowanie() || okno_.ToolButtonEdit->isChecked() || okno_.ToolButtonMove->isChecked())
        Przyciagnij();
    okno_.LabelCoords->setText(QString::asprintf("x:%f, z:%f", static_cast<double>(punkt_.X),
                                                 static_cast<double>(punkt_.Z)));
    // Hovering highlights candidates only before an edit starts. Once a corner is picked up, the
    // shape follows instead.
    if (okno_.ToolButtonEdit->isChecked() && !edycja_)
        PodswietlDoEdycji();
    const bool przesun = okno_.ToolButtonMove->isChecked(), wszystko = okno_.ToolButtonMoveAll->isChecked();
    // Moves are incremental: each mouse move applies only the change since the last one. Going
    // from (0,0) to (1,0) to (3,0) applies 1 and then 2. Move All moves every triangle of the
    // chosen layer and its subtree; Move moves only the selected triangles of the chosen layer.
    if ((przesun || wszystko) && przesuwanie_) {
        const vector3df delta(punkt_.X - poczatekPrzesuwania_.X, 0, punkt_.Z - poczatekPrzesuwania_.Z);
        PrzesunWarstwe(okno_.Wybrana(), delta, true, wszystko, wszystko);
        poczatekPrzesuwania_ = punkt_;
        return;
    }
    if (Rysowanie() || (okno_.ToolButtonEdit->isChecked() && edycja_))
        PodazajKsztaltem();
}

// Only to the triangle under the cursor: there is no snapping distance.
void NarzedziaProjektowania::Przyciagnij() {
    IrrlichtSceneDesigner& scena = okno_.Scena;
    const vector3df grunt(punkt_.X, 0, punkt_.Z);
    const bool przesun = okno_.ToolButtonMove->isChecked();
    // Vertex snapping takes priority: when both snap buttons are on, only corners are tried.
    const bool warunek = Rysowanie() || przesun || (okno_.ToolButtonEdit->isChecked() && edycja_);
    const bool wierzcholki = warunek && okno_.ToolButtonSnapVertex->isChecked();
    const bool krawedzie = warunek && okno_.ToolButtonSnapEdge->isChecked();
    float najblizej = Najwiecej;
    int trojkat = -1;
    DlaBudynkow([&](QTreeWidgetItem* wezel) {
        auto& w = TFormProjektowanieWizualizacji::Warstwa(wezel).Wezel;
        if (!w.isVisible())
            return;
        // Move keeps the selection, because moveSelected works on it. Every other tool clears it
        // in each visible layer as the cursor passes.
        if (!przesun)
            w.unselectAll();
        std::uint32_t t = 0;
        if (!w.findTriangle(grunt, t) || !(wierzcholki || krawedzie))
            return;
        // The triangles being moved are under the cursor all the time.
        if (przesuwanie_ && przesun && w.isSelected(t)) {
            // With no snap target, punkt_ stays at the raw cursor point.
            indeks_ = -1;
            scena.hideSnapMarker();
            return;
        }
        const irr::core::triangle3df rogi = w.getTriangle(t);
        if (wierzcholki) {
            if (PrzyciagnijDoRogu(rogi, grunt, najblizej))
                trojkat = static_cast<int>(t);
        } else {
            // Edge snapping moves punkt_ to the point closestPointOnTriangle gives. It leaves
            // trojkat at -1, so indeks_ comes only from corner snaps.
            const vector3df q = rogi.closestPointOnTriangle(grunt);
            const float d = q.getDistanceFrom(grunt);
            if (d < najblizej) {
                najblizej = d;
                punkt_.X = q.X;
                punkt_.Z = q.Z;
                scena.setSnapMarker(q, 1);
            }
        }
    });
    // The index belongs to whichever layer supplied the nearest corner, because najblizej carries
    // over from one layer to the next.
    indeks_ = trojkat;
    if (najblizej == Najwiecej) {
        indeks_ = -1;
        scena.hideSnapMarker();
    }
}

// najblizej is shared across calls, so over one walk the nearest corner from all layers wins.
// punkt_ and the marker are rewritten on each call, so after the walk they hold that nearest
// corner.
bool NarzedziaProjektowania::PrzyciagnijDoRogu(const irr::core::triangle3df& rogi, const vector3df& grunt,
                                               float& najblizej) {
    bool blizej = false;
    for (const vector3df& rog : {rogi.pointA, rogi.pointB, rogi.pointC}) {
        const float d = rog.getDistanceFrom(grunt);
        if (d < najblizej) {
            przyciagniety_ = vector3df(rog.X, 0, rog.Z);
            najblizej = d;
            blizej = true;
        }
    }
    punkt_.X = przyciagniety_.X;
    punkt_.Z = przyciagniety_.Z;
    okno_.Scena.setSnapMarker(przyciagniety_, 1);
    return blizej;
}

// Every visible layer under the cursor gets its triangle selected as a highlight. Only the layer
// with the nearest corner is remembered, together with that triangle's corners in
// najechanyTrojkat_, so that Edytuj can find the triangle again by its corners.
void NarzedziaProjektowania::PodswietlDoEdycji() {
    const vector3df grunt(punkt_.X, 0, punkt_.Z);
    float najblizej = Najwiecej;
    int trojkat = -1;
    const ObjectNodeDesigner* warstwa = nullptr;
    DlaBudynkow([&](QTreeWidgetItem* wezel) {
        auto& w = TFormProjektowanieWizualizacji::Warstwa(wezel).Wezel;
        if (!w.isVisible())
            return;
        w.unselectAll();
        std::uint32_t t = 0;
        if (!w.findTriangle(grunt, t))
            return;
        const irr::core::triangle3df rogi = w.getTriangle(t);
        if (PrzyciagnijDoRogu(rogi, grunt, najblizej)) {
            trojkat = static_cast<int>(t);
            warstwa = w.node();
            najechanyTrojkat_ = rogi;
        }
        w.selectTriangle(t);
        w.separateVertices();
    });
    indeks_ = trojkat;
    najechana_ = warstwa;
    if (!warstwa)
        okno_.Scena.hideSnapMarker();
}

void NarzedziaProjektowania::UstawPunktKsztaltu(int i, const vector3df& pozycja) {
    // Only X and Z change; height and colour stay as they are.
    okno_.Scena.shape.points[i].Pos.X = pozycja.X;
    okno_.Scena.shape.points[i].Pos.Z = pozycja.Z;
}

void NarzedziaProjektowania::PodazajKsztaltem() {
    IrrlichtSceneDesigner::Shape& k = okno_.Scena.shape;
    // The cases fall through, so every slot from pointCount up to 2 follows the cursor. With 0
    // fixed points, all three corners sit on the cursor. A pointCount of 3, left by Rysuj, freezes
    // the shape.
    switch (k.pointCount) {
    case 0:
        k.joins[0] = 0;
        k.joins[1] = 1;
        k.joins[2] = 2;
        k.points[0] = CzerwonyWierzcholek(vector3df(punkt_.X, 0, punkt_.Z));
        k.points[1] = k.points[0];
        k.points[2] = k.points[1];
        [[fallthrough]];
    case 1:
        UstawPunktKsztaltu(1, punkt_);
        k.points[2] = k.points[1];
        [[fallthrough]];
    case 2:
        UstawPunktKsztaltu(2, punkt_);
        break;
    default:
        break;
    }
    if (k.pointCount != 2)
        return;
    // Drawn triangles keep one winding with respect to the view.
    const vector3df& a = k.points[k.joins[0]].Pos;
    const vector3df& b = k.points[k.joins[1]].Pos;
    const vector3df& c = k.points[k.joins[2]].Pos;
    // The normal is taken through the current joins, so once a swap is made it holds on later
    // moves. For a=(0,0,0), b=(1,0,0), c=(0,0,1) the normal is (0,-1,0). A reference point with
    // positive Y then gives a dot product of 0 or less, and joins 0 and 2 swap.
    const vector3df normalna = (b - a).crossProduct(c - a).normalize();
    if (normalna.dotProduct(okno_.Scena.getCameraReferencePoint()) <= 0)
        std::swap(k.joins[0], k.joins[2]);
}

void NarzedziaProjektowania::ObsluzWcisniecie(Qt::MouseButton przycisk, QPointF pozycja) {
    // A right press cancels any drawing or edit. A left press with Pan records where the drag
    // starts.
    if (przycisk == Qt::RightButton) {
        Anuluj();
        okno_.AnimationBox->setFocus();
    } else if (przycisk == Qt::LeftButton && okno_.ToolButtonPan->isChecked()) {
        ostatniPan_ = okno_.Scena.screenToPlan(
            vector3df(static_cast<float>(pozycja.x()), 0, static_cast<float>(pozycja.y())));
    }
}

void NarzedziaProjektowania::ObsluzKlikniecie(bool ctrl) {
    // Tools are checked in order: Move, Select, Edit, then drawing.
    okno_.AnimationBox->setFocus();
    if (okno_.ToolButtonPan->isChecked())
        return;
    if (okno_.ToolButtonMove->isChecked() || okno_.ToolButtonMoveAll->isChecked()) {
        // The first click starts a move from the current point; the second ends it.
        if (!przesuwanie_)
            poczatekPrzesuwania_ = punkt_;
        przesuwanie_ = !przesuwanie_;
    } else if (okno_.ToolButtonSelect->isChecked()) {
        Zaznacz(ctrl);
    } else if (okno_.ToolButtonEdit->isChecked()) {
        Edytuj();
    } else if (Rysowanie()) {
        Rysuj();
    }
}

void NarzedziaProjektowania::Zaznacz(bool ctrl) {
    const vector3df grunt(punkt_.X, 0, punkt_.Z);
    QTreeWidgetItem* wybrana = okno_.Wybrana();
    DlaBudynkow([&](QTreeWidgetItem* wezel) {
        auto& w = TFormProjektowanieWizualizacji::Warstwa(wezel).Wezel;
        // Without Ctrl, the selection is cleared in every layer, hidden ones included. The toggle
        // under the cursor applies only to the chosen tree item.
        if (!ctrl) {
            w.unselectAll();
            w.separateVertices();
        }
        if (!w.isVisible())
            return;
        std::uint32_t t = 0;
        if (wezel == wybrana && w.findTriangle(grunt, t)) {
            if (!w.isSelected(t)) {
                w.selectTriangle(t);
            } else {
                w.unselectTriangle(t);
                indeks_ = -1;
            }
        }
        w.separateVertices();
    });
}

void NarzedziaProjektowania::Edytuj() {
    IrrlichtSceneDesigner& scena = okno_.Scena;
    IrrlichtSceneDesigner::Shape& k = scena.shape;
    // This click fixes the moving corner. A repeated point leaves the edit open with pointCount
    // unchanged. On the third corner the triangle goes back into the layer it came from; if that
    // layer is gone, the triangle is dropped.
    if (edycja_) {
        edycja_ = false;
        if (OdrzucPowtorzonyPunkt())
            edycja_ = true;
        if (++k.pointCount != 3)
            return;
        QTreeWidgetItem* warstwa = WarstwaWezla(edytowana_);
        k.pointCount = 0;
        scena.hideSnapMarker();
        if (!warstwa)
            return;
        najechana_ = edytowana_;
        DodajKsztalt(warstwa);
        return;
    }
    // An edit can start only from a snapped corner on a hovered layer that still exists.
    QTreeWidgetItem* warstwa = indeks_ >= 0 ? WarstwaWezla(najechana_) : nullptr;
    if (!warstwa)
        return;
    auto& w = TFormProjektowanieWizualizacji::Warstwa(warstwa).Wezel;
    w.unselectAll();
    std::uint32_t t = 0;
    if (!w.findTriangle(najechanyTrojkat_, t))
        return;
    edycja_ = true;
    edytowana_ = najechana_;
    scena.hideSnapMarker();
    const irr::core::triangle3df rogi = w.getTriangle(t);
    // The triangle leaves the layer while it is being reshaped. kopia_ keeps it, so that Anuluj
    // can put it back.
    w.deleteTriangle(t);
    // The corner at the snap point goes to the slot that follows the cursor;
    // the triangle keeps its winding.
    const int p = RowneWPlanie(rogi.pointB, przyciagniety_) ? 1 : RowneWPlanie(rogi.pointC, przyciagniety_) ? 0 : 2;
    const vector3df c[3] = {rogi.pointA, rogi.pointB, rogi.pointC};
    for (int i = 0; i < 3; ++i) {
        k.points[(p + i) % 3] = CzerwonyWierzcholek(c[i]);
        k.joins[(p + i) % 3] = static_cast<irr::u16>(i);
    }
    k.pointCount = 2;
    kopia_ = k;
}

bool NarzedziaProjektowania::OdrzucPowtorzonyPunkt() {
    IrrlichtSceneDesigner::Shape& k = okno_.Scena.shape;
    const S3DVertex* v = k.points;
    // Compares whole vertices. If the cursor has not left the last fixed corner, the count steps
    // back, so the following increment makes no progress.
    if ((k.pointCount == 1 && v[1] == v[0]) || (k.pointCount == 2 && (v[2] == v[0] || v[2] == v[1]))) {
        --k.pointCount;
        return true;
    }
    return false;
}

void NarzedziaProjektowania::Rysuj() {
    IrrlichtSceneDesigner& scena = okno_.Scena;
    IrrlichtSceneDesigner::Shape& k = scena.shape;
    OdrzucPowtorzonyPunkt();
    // Each click fixes one more corner. The third adds the triangle.
    if (++k.pointCount < 3)
        return;
    QTreeWidgetItem* wybrana = okno_.Wybrana();
    if (!wybrana || TFormProjektowanieWizualizacji::Warstwa(wybrana).Rodzaj != WarstwaBudynek) {
        k.pointCount = 3; // stays until cancelled
        return;
    }
    // The positions are saved before DodajKsztalt raises the points to the layer's height.
    for (int i = 0; i < 3; ++i)
        ostatniTrojkat_[i] = k.points[i].Pos;
    if (!DodajKsztalt(wybrana)) {
        k.pointCount = 0;
        scena.hideSnapMarker();
        return;
    }
    // The layer rewrote the vertices it took; the shape's stay red on the
    // ground, so that a repeated point compares equal whole.
    for (int i = 0; i < 3; ++i)
        k.points[i] = CzerwonyWierzcholek(ostatniTrojkat_[i]);
    const vector3df* t = ostatniTrojkat_;
    // Circular keeps the first and last corners, building a fan: (A,B,C), then (A,C,D), then
    // (A,D,E). Multi alternates between keeping t[0],t[2] and t[1],t[2], building a strip:
    // (A,B,C), (A,C,D), (C,D,E). szereg_ changes only in Multi mode.
    if (okno_.ToolButtonDrawCilcular->isChecked()) {
        k.points[0] = CzerwonyWierzcholek(t[0]);
        k.points[1] = CzerwonyWierzcholek(t[2]);
        k.pointCount = 2;
    } else if (okno_.ToolButtonDrawMulti->isChecked()) {
        k.points[0] = CzerwonyWierzcholek(szereg_ == 1 ? t[1] : t[0]);
        k.points[1] = CzerwonyWierzcholek(t[2]);
        szereg_ = 1 - szereg_;
        k.pointCount = 2;
    } else {
        k.pointCount = 0;
        scena.hideSnapMarker();
    }
}

bool NarzedziaProjektowania::DodajKsztalt(QTreeWidgetItem* warstwa) {
    WIZUALIZACJA_ELEMENT& w = TFormProjektowanieWizualizacji::Warstwa(warstwa);
    IrrlichtSceneDesigner::Shape& k = okno_.Scena.shape;
    // Sets every corner to the layer's Poziom before adding. If addTriangle refuses, the user sees
    // KomunikatLimituWarstwy in an error box, and the caller drops the shape.
    for (S3DVertex& v : k.points)
        v.Pos.Y = w.Poziom;
    if (w.Wezel.addTriangle(k.points, k.joins, w.Poziom))
        return true;
    platform::ui::MessageBox(&okno_, QStringLiteral("Błąd"), QString::fromUtf8(KomunikatLimituWarstwy),
                             platform::ui::Icon::Error);
    return false;
}

void NarzedziaProjektowania::Anuluj() {
    if (edycja_) {
        if (QTreeWidgetItem* warstwa = WarstwaWezla(edytowana_)) {
            WIZUALIZACJA_ELEMENT& w = TFormProjektowanieWizualizacji::Warstwa(warstwa);
            // Restores the triangle removed in Edytuj from a local copy, so kopia_ stays unchanged
            // whatever addTriangle does with the arrays.
            IrrlichtSceneDesigner::Shape kopia = kopia_;
            w.Wezel.addTriangle(kopia.points, kopia.joins, w.Poziom);
        }
        edycja_ = false;
    }
    okno_.Scena.shape.pointCount = 0;
    okno_.Scena.hideSnapMarker();
}

void NarzedziaProjektowania::ZapomnijWarstwe(QTreeWidgetItem* usuwana) {
    // True when the node's item is usuwana or lies beneath it. A null node, or one whose item is
    // already gone, gives false.
    const auto zawiera = [&](const ObjectNodeDesigner* wezel) {
        for (QTreeWidgetItem* w = WarstwaWezla(wezel); w; w = w->parent())
            if (w == usuwana)
                return true;
        return false;
    };
    if (edycja_ && zawiera(edytowana_)) {
        edycja_ = false;
        okno_.Scena.shape.pointCount = 0;
        okno_.Scena.hideSnapMarker();
    }
    // Cleared even when no edit is running, so a later Anuluj or Edytuj cannot reach the removed
    // layer.
    if (zawiera(edytowana_))
        edytowana_ = nullptr;
    if (zawiera(najechana_)) {
        najechana_ = nullptr;
        indeks_ = -1;
    }
}

void NarzedziaProjektowania::PrzesunWarstwe(QTreeWidgetItem* wezel, const vector3df& delta, bool zaznaczone,
                                            bool niezaznaczone, bool rekurencyjnie) {
    if (!wezel)
        return;
    WIZUALIZACJA_ELEMENT& w = TFormProjektowanieWizualizacji::Warstwa(wezel);
    // Only building layers move. With recursion, the children of other kinds of layer are still
    // visited.
    if (w.Rodzaj == WarstwaBudynek) {
        if (zaznaczone)
            w.Wezel.moveSelected(delta);
        if (niezaznaczone)
            w.Wezel.moveUnselected(delta);
    }
    if (rekurencyjnie)
        for (int i = 0; i < wezel->childCount(); ++i)
            PrzesunWarstwe(wezel->child(i), delta, zaznaczone, niezaznaczone, true);
}
