#include "visualisation/engine/FootprintEdges.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace visualisation::engine {

namespace {

// Points within the tolerance lie in the same cell or in the next one along
// each axis: a cell is wider than twice the reach of a query.
constexpr double CellSize = 8 * FootprintTolerance;
constexpr double Reach = 2 * FootprintTolerance;
constexpr std::uint32_t None = 0xffffffffu;

std::int64_t cellOf(double coordinate) {
    // Far-away coordinates share the outermost cells: only the exact
    // comparison decides a match, so they cost time, never a wrong count.
    constexpr double limit = 4.0e18;
    return static_cast<std::int64_t>(std::clamp(std::floor(coordinate / CellSize), -limit, limit));
}

// Where a vertex lies in the grid: its own cell, and the cells that may hold
// a point the same as it (one or two per axis).
struct GridPoint {
    bool finite = false;
    std::int64_t cell[3]{};
    std::int64_t lo[3]{};
    std::int64_t hi[3]{};
};

GridPoint gridPoint(const irr::core::vector3df& p) {
    GridPoint g;
    const double c[3] = {p.X, p.Y, p.Z};
    g.finite = std::isfinite(c[0]) && std::isfinite(c[1]) && std::isfinite(c[2]);
    if (!g.finite) return g;
    for (int axis = 0; axis < 3; ++axis) {
        g.cell[axis] = cellOf(c[axis]);
        g.lo[axis] = cellOf(c[axis] - Reach);
        g.hi[axis] = cellOf(c[axis] + Reach);
    }
    return g;
}

std::uint64_t mix(std::uint64_t h, std::int64_t v) {
    h ^= static_cast<std::uint64_t>(v) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    h ^= h >> 31;
    h *= 0xbf58476d1ce4e5b9ull;
    return h ^ (h >> 29);
}

// Key of a directed edge by the cells of its ends. Equal keys of edges in
// different cells only add candidates that the exact comparison turns down.
std::uint64_t edgeKey(const std::int64_t* from, const std::int64_t* to) {
    std::uint64_t h = 0;
    for (int i = 0; i < 3; ++i) h = mix(h, from[i]);
    for (int i = 0; i < 3; ++i) h = mix(h, to[i]);
    return h;
}

// The edges of a footprint filed by key: an open-addressed table of chains.
class EdgeTable {
public:
    explicit EdgeTable(std::uint32_t edges) : next_(edges, None) {
        std::size_t size = 16;
        while (size < 2 * static_cast<std::size_t>(edges)) size *= 2;
        keys_.assign(size, 0);
        heads_.assign(size, None);
    }

    void add(std::uint64_t key, std::uint32_t edge) {
        std::size_t slot = find(key);
        keys_[slot] = key;
        next_[edge] = heads_[slot];
        heads_[slot] = edge;
    }

    std::uint32_t first(std::uint64_t key) const { return heads_[find(key)]; }
    std::uint32_t next(std::uint32_t edge) const { return next_[edge]; }

private:
    std::size_t find(std::uint64_t key) const {
        const std::size_t mask = keys_.size() - 1;
        std::size_t slot = key & mask;
        while (heads_[slot] != None && keys_[slot] != key) slot = (slot + 1) & mask;
        return slot;
    }

    std::vector<std::uint64_t> keys_;
    std::vector<std::uint32_t> heads_;
    std::vector<std::uint32_t> next_;
};

} // namespace

bool samePoint(const irr::core::vector3df& a, const irr::core::vector3df& b) {
    return std::fabs(a.X - b.X) <= FootprintTolerance && std::fabs(a.Y - b.Y) <= FootprintTolerance &&
           std::fabs(a.Z - b.Z) <= FootprintTolerance;
}

std::vector<std::uint16_t> countSharedEdges(const irr::video::S3DVertex* vertices, std::uint32_t vertexCount,
                                            const std::uint16_t* indices, std::uint32_t indexCount) {
    const std::uint32_t n = indexCount - indexCount % 3;
    std::vector<std::uint16_t> counts(n, 0);
    std::vector<GridPoint> grid(vertexCount);
    for (std::uint32_t v = 0; v < vertexCount; ++v) grid[v] = gridPoint(vertices[v].Pos);
    const auto from = [&](std::uint32_t p) { return indices[p]; };
    const auto to = [&](std::uint32_t p) { return indices[p % 3 == 2 ? p - 2 : p + 1]; };

    // Every edge under the cells of its two ends, in the direction it runs.
    // An end that is no finite point is the same as no other point, so such
    // an edge never matches.
    EdgeTable table(n);
    for (std::uint32_t p = 0; p < n; ++p) {
        const auto& a = grid[from(p)];
        const auto& b = grid[to(p)];
        if (a.finite && b.finite) table.add(edgeKey(a.cell, b.cell), p);
    }

    // For one edge: the first matching edge of every later triangle.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> firstMatch; // (triangle, edge within it)
    for (std::uint32_t p = 0; p < n; ++p) {
        const auto& ga = grid[from(p)];
        const auto& gb = grid[to(p)];
        if (!ga.finite || !gb.finite) continue;
        const auto& a = vertices[from(p)].Pos;
        const auto& b = vertices[to(p)].Pos;
        const std::uint32_t t = p - p % 3;
        firstMatch.clear();
        const auto look = [&](std::uint64_t key) {
            for (std::uint32_t q = table.first(key); q != None; q = table.next(q)) {
                const std::uint32_t u = q - q % 3;
                if (u <= t) continue;
                const auto& c = vertices[from(q)].Pos;
                const auto& d = vertices[to(q)].Pos;
                if (!((samePoint(a, c) && samePoint(b, d)) || (samePoint(a, d) && samePoint(b, c)))) continue;
                auto found = std::find_if(firstMatch.begin(), firstMatch.end(),
                                          [u](const auto& m) { return m.first == u; });
                if (found == firstMatch.end())
                    firstMatch.push_back({u, q - u});
                else
                    found->second = std::min(found->second, q - u);
            }
        };
        std::int64_t ca[3], cb[3];
        for (ca[0] = ga.lo[0]; ca[0] <= ga.hi[0]; ++ca[0])
            for (ca[1] = ga.lo[1]; ca[1] <= ga.hi[1]; ++ca[1])
                for (ca[2] = ga.lo[2]; ca[2] <= ga.hi[2]; ++ca[2])
                    for (cb[0] = gb.lo[0]; cb[0] <= gb.hi[0]; ++cb[0])
                        for (cb[1] = gb.lo[1]; cb[1] <= gb.hi[1]; ++cb[1])
                            for (cb[2] = gb.lo[2]; cb[2] <= gb.hi[2]; ++cb[2]) {
                                look(edgeKey(ca, cb));
                                look(edgeKey(cb, ca));
                            }
        for (const auto& [u, j] : firstMatch) {
            ++counts[p];
            ++counts[u + j];
        }
    }
    return counts;
}

} // namespace visualisation::engine
