/*
 * Writes a layer tree as text, one line per layer, with each child written after its parent and
 * indented two spaces deeper; OpisWarstw starts at depth 0 and returns the string.
 */
#pragma once
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/WarstwaWizualizacji.h"

// A layer tree as text, every field in full precision, one layer a line
// indented by depth: for comparing trees with readable failures.
inline void OpiszWarstwy(std::ostream& out, const std::vector<WarstwaWizualizacji>& warstwy, int glebokosc, bool zId) {
    // With 17 significant digits, any two different doubles print differently.
    out.precision(17);
    for (const auto& w : warstwy) {
        // The object id is written only when zId is set, so without it only the other fields take
        // part in a comparison.
        out << std::string(glebokosc * 2, ' ') << (zId ? std::to_string(w.IdObiekt) + " " : "") << w.Nazwa << " r"
            << w.Rodzaj << " k" << w.KolorDach << "/" << w.KolorSciany << "/" << w.KolorPodloga << " p" << w.X << ","
            << w.Y << "," << w.Z << " h" << w.Wysokosc << " l" << w.Poziom << " v" << w.Widok << " n"
            << w.NazwaPolozenie << " [";
        for (const auto& v : w.Wierzcholki)
            out << v.PosX << " " << v.PosY << " " << v.PosZ << " " << v.NormalX << " " << v.NormalY << " "
                << v.NormalZ << ";";
        out << "] (";
        // Each list item is followed by a space, so an empty list shows nothing between its
        // markers.
        for (auto i : w.Indeksy) out << i << " ";
        out << ") b";
        for (auto i : w.IdPrzyciskow) out << i << " ";
        out << " e";
        for (auto i : w.IdRodzajowZdarzen) out << i << " ";
        out << "\n";
        // Depth-first: a layer's whole subtree comes before its next sibling.
        OpiszWarstwy(out, w.Dzieci, glebokosc + 1, zId);
    }
}

inline std::string OpisWarstw(const std::vector<WarstwaWizualizacji>& warstwy, bool zId = false) {
    std::ostringstream out;
    OpiszWarstwy(out, warstwy, 0, zId);
    return out.str();
}
