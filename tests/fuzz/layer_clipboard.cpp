// Clipboard text pasted into the visualisation designer (core/SchowekWarstw):
// items, quotes, blocks, runs of vertices and triangles, ids. Input: a byte
// whose lowest bit says whether the selected layer is a root, then the text.
// What the reader accepts must be sound, and the writer's text of it must
// read back equal.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/SchowekWarstw.h"
#include "core/Tekst.h"
#include "tests/fuzz/FuzzInput.h"
#include "tests/support/DrzewoWklejenia.h"

namespace {

void sprawdzGeometrie(const GeometriaWarstwy& g) {
    fuzz::check(g.Indeksy.size() % 3 == 0);
    fuzz::check(g.Wierzcholki.size() <= MaksWierzcholkowWarstwy && g.Indeksy.size() <= MaksIndeksowWarstwy);
    fuzz::check(g.Indeksy.empty() == g.Wierzcholki.empty());
    for (const std::uint16_t i : g.Indeksy)
        fuzz::check(i < g.Wierzcholki.size());
    for (const auto& v : g.Wierzcholki)
        for (const float f : {v.PosX, v.PosY, v.PosZ, v.NormalX, v.NormalY, v.NormalZ})
            fuzz::check(std::isfinite(f));
}

// Six decimals are written: a number reads back within half a millionth,
// plus the double's own rounding.
bool bliskie(double a, double b) { return std::fabs(a - b) <= 1e-6 + std::fabs(a) * 1e-15; }

void porownajGeometrie(const GeometriaWarstwy& a, const GeometriaWarstwy& b) {
    fuzz::check(a.Indeksy == b.Indeksy && a.Wierzcholki.size() == b.Wierzcholki.size());
    for (std::size_t i = 0; i < a.Wierzcholki.size(); ++i) {
        const auto &x = a.Wierzcholki[i], &y = b.Wierzcholki[i];
        fuzz::check(bliskie(x.PosX, y.PosX) && bliskie(x.PosY, y.PosY) && bliskie(x.PosZ, y.PosZ) &&
                    bliskie(x.NormalX, y.NormalX) && bliskie(x.NormalY, y.NormalY) && bliskie(x.NormalZ, y.NormalZ));
    }
}

void porownaj(const std::vector<WarstwaWizualizacji>& a, const std::vector<WarstwaWizualizacji>& b) {
    fuzz::check(a.size() == b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto &x = a[i], &y = b[i];
        fuzz::check(x.Nazwa == y.Nazwa && x.Rodzaj == y.Rodzaj && x.Widok == y.Widok && x.KolorDach == y.KolorDach &&
                    x.KolorPodloga == y.KolorPodloga && x.KolorSciany == y.KolorSciany &&
                    x.NazwaPolozenie == y.NazwaPolozenie && x.IdPrzyciskow == y.IdPrzyciskow &&
                    x.IdRodzajowZdarzen == y.IdRodzajowZdarzen);
        fuzz::check(bliskie(x.Wysokosc, y.Wysokosc) && bliskie(x.Poziom, y.Poziom));
        porownajGeometrie({x.Wierzcholki, x.Indeksy}, {y.Wierzcholki, y.Indeksy});
        porownaj(x.Dzieci, y.Dzieci);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const bool korzen = data[0] & 1;
    const std::string_view tekst = fuzz::text(std::span(data + 1, size - 1));

    const Wklejenie w = WklejElementy(tekst, korzen);
    if (!w.Blad.empty()) {
        fuzz::check(w.Warstwy.empty() && w.PrzebiegiWybranej.empty() && w.IdPrzyciskowWybranej.empty() &&
                    w.IdRodzajowZdarzenWybranej.empty());
        return 0;
    }
    fuzz::check(w.Warstwy.size() <= MaksWarstwWklejenia);
    fuzz::check(w.IdPrzyciskowWybranej.size() <= MaksIdWklejenia &&
                w.IdRodzajowZdarzenWybranej.size() <= MaksIdWklejenia);
    for (const auto& g : w.PrzebiegiWybranej)
        sprawdzGeometrie(g);
    for (std::size_t i = 0; i < w.Warstwy.size(); ++i) {
        const auto& n = w.Warstwy[i];
        // Each after its parent; beside a root is below it.
        fuzz::check(n.Rodzic >= WklejDoRodzicaWybranej && n.Rodzic < static_cast<int>(i));
        fuzz::check(!(korzen && n.Rodzic == WklejDoRodzicaWybranej));
        fuzz::check(ObetnijNazweWarstwy(n.Warstwa.Nazwa) == n.Warstwa.Nazwa && PoprawnyUtf8(n.Warstwa.Nazwa) &&
                    n.Warstwa.Nazwa.find('\0') == std::string::npos);
        fuzz::check(n.Warstwa.IdPrzyciskow.size() <= MaksIdWklejenia &&
                    n.Warstwa.IdRodzajowZdarzen.size() <= MaksIdWklejenia);
        fuzz::check(n.Warstwa.Rodzaj == 0 || n.Przebiegi.empty());
        fuzz::check(std::isfinite(n.Warstwa.Wysokosc) && std::isfinite(n.Warstwa.Poziom));
        for (const auto& g : n.Przebiegi)
            sprawdzGeometrie(g);
    }
    if (!ZmiesciSieWklejenie(w, 0, 0))
        return 0;

    // Copied back: the selected layer's triangles, then the new layers.
    const GeometriaWarstwy wybrana = ZlaczPrzebiegi(w.PrzebiegiWybranej);
    const std::vector<WarstwaWizualizacji> drzewo = DrzewoWklejenia(w);
    std::string kopia = KopiujGeometrie(wybrana);
    for (const auto& warstwa : drzewo)
        kopia += KopiujWarstwe(warstwa);
    const Wklejenie znowu = WklejElementy(kopia, korzen);
    fuzz::check(znowu.Blad.empty());
    porownajGeometrie(wybrana, ZlaczPrzebiegi(znowu.PrzebiegiWybranej));
    porownaj(drzewo, DrzewoWklejenia(znowu));
    return 0;
}
