/*
 * Copy, cut and paste for the designer through the system clipboard's text. Kopiuj and Wytnij
 * choose by the tree's focus between serialising the selected layer's record and serialising the
 * selected triangles of a building layer, and both go through DoSchowka, which skips empty text.
 * Wklej parses the clipboard with the free WklejElementy, telling it whether the selected node is
 * top-level. The member WklejElementy then checks the parse error and the layer's limits before it
 * changes anything, applies the runs and ids to the selected layer, and adds the new layers in
 * order. Pokaz rebuilds a node's bounds and shows it once its geometry has changed.
 */
#include "visualisation/SchowekProjektowania.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTreeWidgetItem>

#include "core/SchowekWarstw.h"
#include "platform/ui/Dialogs.h"
#include "visualisation/UnitProjektowanieWizualizacji.h"

using visualisation::engine::LayerGeometry;

namespace {

LayerGeometry GeometriaSilnika(const GeometriaWarstwy& g) { return LayerGeometry{g.Wierzcholki, g.Indeksy}; }

// Used after a node's triangles changed: the bounds are rebuilt first, then the node is shown.
void Pokaz(WIZUALIZACJA_ELEMENT& w) {
    w.Wezel.updateBoundingBox(w.Wezel.isPreview());
    w.Wezel.setVisible(true);
}

// Each run first unselects the layer's triangles, then becomes its selected
// ones.
void ZastosujPrzebiegi(WIZUALIZACJA_ELEMENT& w, const std::vector<GeometriaWarstwy>& przebiegi) {
    // An empty list leaves the layer's selection as it was.
    for (const GeometriaWarstwy& g : przebiegi) {
        w.Wezel.unselectAll();
        w.Wezel.setSelectedGeometry(GeometriaSilnika(g));
    }
}

// Empty text leaves the clipboard as it was.
bool DoSchowka(const std::string& tekst) {
    if (tekst.empty())
        return false;
    QGuiApplication::clipboard()->setText(QString::fromStdString(tekst));
    return true;
}

// Appends in order after the ids already there; duplicates are kept.
void Dopisz(std::vector<int>& lista, const std::vector<int>& idy) { lista.insert(lista.end(), idy.begin(), idy.end()); }

} // namespace

SchowekProjektowania::SchowekProjektowania(TFormProjektowanieWizualizacji& okno) : okno_(okno) {}

void SchowekProjektowania::Kopiuj() {
    if (okno_.DrzewoMaFokus())
        KopiujWarstwy();
    else
        KopiujZaznaczone();
}

void SchowekProjektowania::Wytnij() {
    if (okno_.DrzewoMaFokus()) {
        KopiujWarstwy();
        return;
    }
    QTreeWidgetItem* wybrana = okno_.Wybrana();
    // Triangles are cleared only after they reached the clipboard, so a failed copy or a missing
    // selection leaves the layer untouched.
    if (!KopiujZaznaczone() || !wybrana)
        return;
    WIZUALIZACJA_ELEMENT& w = TFormProjektowanieWizualizacji::Warstwa(wybrana);
    w.Wezel.clearSelected();
    Pokaz(w);
}

bool SchowekProjektowania::KopiujWarstwy() {
    QTreeWidgetItem* wybrana = okno_.Wybrana();
    if (!wybrana)
        return false;
    // An empty serialisation puts nothing on the clipboard and gives false.
    return DoSchowka(KopiujWarstwe(okno_.RekordWarstwy(wybrana)));
}

bool SchowekProjektowania::KopiujZaznaczone() {
    QTreeWidgetItem* wybrana = okno_.Wybrana();
    // Only building layers have triangles to copy; any other kind gives false.
    if (!wybrana || TFormProjektowanieWizualizacji::Warstwa(wybrana).Rodzaj != WarstwaBudynek)
        return false;
    LayerGeometry g = TFormProjektowanieWizualizacji::Warstwa(wybrana).Wezel.selectedGeometry();
    // g is a local copy, so its buffers are moved rather than copied again.
    return DoSchowka(KopiujGeometrie(GeometriaWarstwy{std::move(g.vertices), std::move(g.indices)}));
}

void SchowekProjektowania::Wklej() {
    QTreeWidgetItem* wybrana = okno_.Wybrana();
    const QString tekst = QGuiApplication::clipboard()->text();
    if (!wybrana || tekst.isEmpty())
        return;
    // The flag is true when the selected node is top-level, that is, has no parent.
    const Wklejenie wklejenie = ::WklejElementy(tekst.toStdString(), wybrana->parent() == nullptr);
    // The layer is shown again only when the drawing area, not the tree, has the focus.
    if (WklejElementy(wklejenie, wybrana) && !okno_.DrzewoMaFokus())
        Pokaz(TFormProjektowanieWizualizacji::Warstwa(wybrana));
}

bool SchowekProjektowania::WklejElementy(const Wklejenie& wklejenie, QTreeWidgetItem* wybrana) {
    WIZUALIZACJA_ELEMENT& w = TFormProjektowanieWizualizacji::Warstwa(wybrana);
    const bool budynek = w.Rodzaj == WarstwaBudynek;
    std::size_t wierzcholkow = 0, indeksow = 0;
    // The layer's current counts, against which the pasted vertices and indices must still fit.
    w.Wezel.counts(wierzcholkow, indeksow);
    // A parse error is reported before the limit check; either one returns before any change.
    const std::string blad = !wklejenie.Blad.empty()                                   ? wklejenie.Blad
                             : !ZmiesciSieWklejenie(wklejenie, wierzcholkow, indeksow) ? KomunikatLimituWarstwy
                                                                                       : std::string();
    if (!blad.empty()) {
        platform::ui::MessageBox(&okno_, QStringLiteral("Błąd"), QString::fromStdString(blad),
                                 platform::ui::Icon::Error);
        return false;
    }
    // Triangle runs go only onto a building layer, while the ids are appended to a layer of any
    // kind.
    if (budynek)
        ZastosujPrzebiegi(w, wklejenie.PrzebiegiWybranej);
    Dopisz(w.IdPrzyciskow, wklejenie.IdPrzyciskowWybranej);
    Dopisz(w.IdRodzajowZdarzen, wklejenie.IdRodzajowZdarzenWybranej);
    std::vector<QTreeWidgetItem*> nowe;
    nowe.reserve(wklejenie.Warstwy.size());
    for (const WklejanaWarstwa& n : wklejenie.Warstwy) {
        // Any other Rodzic is an index into nowe, the layers this paste has added, so a parent
        // must come before its child in Warstwy. For example, Warstwy [A with WklejDoWybranej, B
        // with 0] puts A under the selected node and B under A.
        QTreeWidgetItem* rodzic = n.Rodzic == WklejDoWybranej         ? wybrana
                                  : n.Rodzic == WklejDoRodzicaWybranej ? wybrana->parent()
                                                                       : nowe[static_cast<std::size_t>(n.Rodzic)];
        QTreeWidgetItem* wezel = okno_.DodajWarstwe(rodzic, n.Warstwa.Rodzaj);
        // The node is made for the layer's kind and filled from its record before its runs are
        // applied.
        okno_.WypelnijWarstwe(wezel, n.Warstwa);
        ZastosujPrzebiegi(TFormProjektowanieWizualizacji::Warstwa(wezel), n.Przebiegi);
        nowe.push_back(wezel);
    }
    return true;
}
