#pragma once
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/SchowekWarstw.h"

// What a paste would leave in the designer, as plain records: the runs of a
// layer one after another in one footprint (the earlier ones unselected,
// the last selected, as the designer hands them out: unselected first), and
// the new layers as the tree they make.

inline GeometriaWarstwy ZlaczPrzebiegi(const std::vector<GeometriaWarstwy>& przebiegi) {
    GeometriaWarstwy wynik;
    for (const auto& g : przebiegi) {
        const auto przesuniecie = static_cast<std::uint16_t>(wynik.Wierzcholki.size());
        wynik.Wierzcholki.insert(wynik.Wierzcholki.end(), g.Wierzcholki.begin(), g.Wierzcholki.end());
        for (const std::uint16_t i : g.Indeksy)
            wynik.Indeksy.push_back(static_cast<std::uint16_t>(przesuniecie + i));
    }
    return wynik;
}

// The new layers placed under the selected layer or its parent, in order,
// each with its sublayers.
inline std::vector<WarstwaWizualizacji> DrzewoWklejenia(const Wklejenie& wklejenie) {
    const auto& nowe = wklejenie.Warstwy;
    std::vector<std::vector<std::size_t>> dzieci(nowe.size());
    std::vector<std::size_t> gorne;
    for (std::size_t i = 0; i < nowe.size(); ++i)
        (nowe[i].Rodzic < 0 ? gorne : dzieci[static_cast<std::size_t>(nowe[i].Rodzic)]).push_back(i);
    struct Budowa {
        const std::vector<WklejanaWarstwa>& nowe;
        const std::vector<std::vector<std::size_t>>& dzieci;
        WarstwaWizualizacji operator()(std::size_t i) const {
            WarstwaWizualizacji w = nowe[i].Warstwa;
            GeometriaWarstwy g = ZlaczPrzebiegi(nowe[i].Przebiegi);
            w.Wierzcholki = std::move(g.Wierzcholki);
            w.Indeksy = std::move(g.Indeksy);
            for (const std::size_t d : dzieci[i])
                w.Dzieci.push_back((*this)(d));
            return w;
        }
    } zbuduj{nowe, dzieci};
    std::vector<WarstwaWizualizacji> wynik;
    for (const std::size_t i : gorne)
        wynik.push_back(zbuduj(i));
    return wynik;
}
