#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/WarstwaWizualizacji.h"

// The plain text in which the designer carries layers and triangles through
// the system clipboard, between designers on one machine or on several.
// Items end in ';': NODE("name",Wysokosc,Poziom,Widok,Rodzaj,KolorDach,
// KolorPodloga,KolorSciany,NazwaPolozenie), V(x,y,z,nx,ny,nz), I(a,b,c),
// BTN(ids), EVK(ids), and "{" before a NODE opening its layer's block of
// sublayers, which "};" closes. Numbers have '.' as the decimal separator
// whatever the locale.

// Footprint triangles: every index below the vertex count.
struct GeometriaWarstwy {
    std::vector<WierzcholekWarstwy> Wierzcholki;
    std::vector<std::uint16_t> Indeksy;
};

// The layer with its sublayers: its NODE item, its footprint (a building's
// only), its BTN and EVK items when the lists are not empty, then its
// sublayers in one block. The clipboard text of the layer tree's copy.
std::string KopiujWarstwe(const WarstwaWizualizacji& warstwa);

// V items of the vertices in order, then one I item per whole triangle:
// the drawing area's copy of the selected triangles.
std::string KopiujGeometrie(const GeometriaWarstwy& geometria);

// Where a pasted layer goes: as the last child of the layer selected when
// paste was chosen, of that layer's parent, or of a layer pasted before it
// (its position in Wklejenie::Warstwy).
constexpr int WklejDoWybranej = -1;
constexpr int WklejDoRodzicaWybranej = -2;

struct WklejanaWarstwa {
    int Rodzic = WklejDoRodzicaWybranej;
    // Fields, name (cut to 40 characters) and ids as read; no footprint and
    // no sublayers: those are the runs below and the later entries.
    WarstwaWizualizacji Warstwa;
    // Runs of pasted triangles, a building's only, applied in order: each
    // first makes all the layer's triangles unselected, then becomes its
    // selected triangles.
    std::vector<GeometriaWarstwy> Przebiegi;
};

// What a paste does, read whole before the tree is touched.
struct Wklejenie {
    // Why the text is refused; empty when it can be pasted. A refused paste
    // holds nothing else.
    std::string Blad;
    // Runs for the selected layer (applied as above when it is a building)
    // and ids appended to its lists.
    std::vector<GeometriaWarstwy> PrzebiegiWybranej;
    std::vector<int> IdPrzyciskowWybranej;
    std::vector<int> IdRodzajowZdarzenWybranej;
    // New layers in text order, each after its parent.
    std::vector<WklejanaWarstwa> Warstwy;
};

// The most one paste creates, and the most ids it gives one list.
constexpr std::size_t MaksWarstwWklejenia = 10000;
constexpr std::size_t MaksIdWklejenia = 65535;
// Blocks deeper than this are refused.
constexpr std::size_t MaksZagniezdzeniaWklejenia = 100;

// Reads clipboard text to be pasted at the selected layer. A NODE item
// goes beside the layer before it, or, with "{", below it; beside a root
// means below it. The text is untrusted: a malformed V or I item ends its
// run (which keeps the vertices read before it and the triangles whose
// indices are all below their count), a NODE item of fewer than nine fields
// ends the paste (what came before stays), and too many layers, ids,
// vertices or indices, or blocks nested too deeply, refuse it whole.
Wklejenie WklejElementy(std::string_view tekst, bool wybranaJestKorzeniem);

// Whether every layer the paste adds triangles to stays within the
// designer's limits: the selected one holding the given counts in its two
// buffers, the new ones from nothing. When not, nothing may be pasted.
bool ZmiesciSieWklejenie(const Wklejenie& wklejenie, std::size_t wierzcholkowWybranej, std::size_t indeksowWybranej);

// The message for a paste or a triangle the limits refuse.
extern const char* const KomunikatLimituWarstwy;
