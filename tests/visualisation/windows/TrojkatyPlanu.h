#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>
#include <vector>

#include "visualisation/engine/DesignerSceneNodes.h"

// A point of the designer's plan.
struct P {
    float x, z;
};

// A triangle's corners in the plan, sorted: compared whatever its winding.
using Trojkat = std::array<std::pair<float, float>, 3>;

inline Trojkat Rogi(P a, P b, P c) {
    Trojkat t{{{a.x, a.z}, {b.x, b.z}, {c.x, c.z}}};
    std::sort(t.begin(), t.end());
    return t;
}

inline std::vector<Trojkat> Trojkaty(const visualisation::engine::LayerGeometry& g) {
    std::vector<Trojkat> t;
    for (std::size_t i = 0; i + 3 <= g.indices.size(); i += 3) {
        const auto& a = g.vertices[g.indices[i]];
        const auto& b = g.vertices[g.indices[i + 1]];
        const auto& c = g.vertices[g.indices[i + 2]];
        t.push_back(Rogi({a.PosX, a.PosZ}, {b.PosX, b.PosZ}, {c.PosX, c.PosZ}));
    }
    return t;
}
