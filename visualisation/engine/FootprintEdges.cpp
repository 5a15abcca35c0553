#include "visualisation/engine/FootprintEdges.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace visualisation::engine {

namespace {

// Points within the tolerance lie in the same cell or in the next one along
// each axis: a cell is wider than twice the reach of a query. The cells are
// much wider than that, so a point usually looks in its own cell alone, and
// their borders are offset from round numbers, on which plans are drawn.
constexpr double CellSize = 64 * FootprintTolerance;
constexpr double CellOffset = 0.37 * CellSize;
constexpr double Reach = 2 * FootprintTolerance;
constexpr std::uint32_t None = 0xffffffffu;

using Cell = std::array<std::int64_t, 3>;

// A coordinate's cell, and whether it lies within the reach of the cell's
// border. Far-away coordinates share the outermost cells: only the exact
// comparison decides a match, so they cost time, never a wrong count.
std::int64_t cellIndex(double coordinate, bool* nearBorder = nullptr) {
    constexpr double limit = 4.0e18;
    constexpr double reach = Reach / CellSize;
    const double scaled = (coordinate + CellOffset) * (1 / CellSize);
    const double cell = std::floor(scaled);
    if (nearBorder && (scaled - cell < reach || scaled - cell > 1 - reach) && std::fabs(scaled) < limit)
        *nearBorder = true;
    return static_cast<std::int64_t>(std::clamp(cell, -limit, limit));
}

std::size_t hashOf(const Cell& c) {
    std::uint64_t h = 0;
    for (auto v : c) h = (h ^ static_cast<std::uint64_t>(v)) * 0x9e3779b97f4a7c15ull;
    return static_cast<std::size_t>(h ^ (h >> 29));
}

inline bool same(const irr::core::vector3df& a, const irr::core::vector3df& b) {
    return std::fabs(a.X - b.X) <= FootprintTolerance && std::fabs(a.Y - b.Y) <= FootprintTolerance &&
           std::fabs(a.Z - b.Z) <= FootprintTolerance;
}

// The footprint's vertices on the grid: a dense number for every cell that
// holds one, and for each vertex its cell and whether it lies near enough
// to a border that a point the same as it may lie in a neighbouring cell.
class Grid {
public:
    void build(const irr::video::S3DVertex* vertices, std::uint32_t count) {
        std::size_t size = 16;
        while (size < 2 * static_cast<std::size_t>(count)) size *= 2;
        slots_.assign(size, None);
        cells_.clear();
        cells_.reserve(count);
        entries_.assign(count, None);
        for (std::uint32_t v = 0; v < count; ++v) {
            const auto& p = vertices[v].Pos;
            if (!std::isfinite(p.X) || !std::isfinite(p.Y) || !std::isfinite(p.Z)) continue;
            bool nearBorder = false;
            const Cell cell{cellIndex(p.X, &nearBorder), cellIndex(p.Y, &nearBorder), cellIndex(p.Z, &nearBorder)};
            entries_[v] = add(cell) | (nearBorder ? NearBorder : 0);
        }
    }

    std::uint32_t cellCount() const { return static_cast<std::uint32_t>(cells_.size()); }
    // A vertex's cell, with NearBorder set when a point the same as it may
    // lie in a neighbouring cell; None for a vertex that is no finite point
    // (it is the same as no point).
    std::uint32_t entry(std::uint32_t vertex) const { return entries_[vertex]; }
    static constexpr std::uint32_t NearBorder = 1u << 31;

    // The cells that may hold a point the same as the vertex.
    void cellsNear(const irr::core::vector3df& p, std::vector<std::uint32_t>& out) const {
        out.clear();
        const double c[3] = {p.X, p.Y, p.Z};
        Cell lo{}, hi{};
        for (int axis = 0; axis < 3; ++axis) {
            lo[axis] = cellIndex(c[axis] - Reach);
            hi[axis] = cellIndex(c[axis] + Reach);
        }
        Cell cell{};
        for (cell[0] = lo[0]; cell[0] <= hi[0]; ++cell[0])
            for (cell[1] = lo[1]; cell[1] <= hi[1]; ++cell[1])
                for (cell[2] = lo[2]; cell[2] <= hi[2]; ++cell[2])
                    if (const auto id = slots_[slotOf(cell)]; id != None) out.push_back(id);
    }

private:
    std::size_t slotOf(const Cell& cell) const {
        const std::size_t mask = slots_.size() - 1;
        std::size_t slot = hashOf(cell) & mask;
        while (slots_[slot] != None && cells_[slots_[slot]] != cell) slot = (slot + 1) & mask;
        return slot;
    }
    std::uint32_t add(const Cell& cell) {
        const std::size_t slot = slotOf(cell);
        if (slots_[slot] == None) {
            slots_[slot] = static_cast<std::uint32_t>(cells_.size());
            cells_.push_back(cell);
        }
        return slots_[slot];
    }

    std::vector<std::uint32_t> slots_;
    std::vector<Cell> cells_;
    std::vector<std::uint32_t> entries_;
};

// Kept from one plan to the next: the viewer builds its buildings one after
// another, and fresh memory for each would cost more than the counting.
struct Workspace {
    Grid grid;
    std::vector<std::uint32_t> start, fill, lookedBy, firstEdge, matched, nearA, nearB;
    std::vector<std::uint64_t> packed, order;
};

} // namespace

bool samePoint(const irr::core::vector3df& a, const irr::core::vector3df& b) { return same(a, b); }

std::vector<std::uint16_t> countSharedEdges(const irr::video::S3DVertex* vertices, std::uint32_t vertexCount,
                                            const std::uint16_t* indices, std::uint32_t indexCount) {
    const std::uint32_t n = indexCount - indexCount % 3;
    std::vector<std::uint16_t> counts(n, 0);
    static thread_local Workspace w;
    w.grid.build(vertices, vertexCount);
    const Grid& grid = w.grid;
    const auto next = [](std::uint32_t p) { return p % 3 == 2 ? p - 2 : p + 1; };

    // Every edge keyed by the cells of its two ends, in either direction (a
    // plan has at most 65536 vertices, so at most as many cells), in one
    // number with its index and whether an end lies near a border. An edge
    // with an end that is no finite point has no key: it never matches.
    constexpr std::uint64_t Unkeyed = ~std::uint64_t{0};
    auto& packed = w.packed;
    packed.resize(n);
    auto& start = w.start;
    start.assign(grid.cellCount() + 1, 0);
    for (std::uint32_t p = 0; p < n; ++p) {
        const std::uint32_t ea = grid.entry(indices[p]), eb = grid.entry(indices[next(p)]);
        if (ea == None || eb == None) {
            packed[p] = Unkeyed;
            continue;
        }
        const std::uint32_t a = ea & ~Grid::NearBorder, b = eb & ~Grid::NearBorder;
        const std::uint64_t key = std::min(a, b) << 16 | std::max(a, b);
        packed[p] = key << 32 | p << 1 | (ea | eb) >> 31;
        ++start[std::min(a, b) + 1];
    }
    // Counted out into runs by the lower cell, in index order within a run.
    // A run holds the edges of a few keys; a long run (the hub of a fan) is
    // sorted, by key and then index.
    for (std::size_t c = 1; c < start.size(); ++c) start[c] += start[c - 1];
    auto& order = w.order;
    order.resize(start.back());
    w.fill.assign(start.begin(), start.end() - 1);
    for (std::uint32_t p = 0; p < n; ++p)
        if (packed[p] != Unkeyed) order[w.fill[packed[p] >> 48]++] = packed[p];
    constexpr std::size_t LongRun = 16;
    for (std::size_t c = 0; c + 1 < start.size(); ++c)
        if (start[c + 1] - start[c] > LongRun) std::sort(order.begin() + start[c], order.begin() + start[c + 1]);
    const auto edgeAt = [&](std::size_t i) { return static_cast<std::uint32_t>(order[i] & 0xffffffffu) >> 1; };
    const auto borderAt = [&](std::size_t i) { return (order[i] & 1) != 0; };
    const auto keyAt = [&](std::size_t i) { return static_cast<std::uint32_t>(order[i] >> 32); };
    // Where to look for the edges of one key: its part of a sorted run, or
    // the whole of a short one.
    const auto partOf = [&](std::uint32_t key) {
        const std::size_t begin = start[key >> 16], end = start[(key >> 16) + 1];
        if (end - begin <= LongRun) return std::pair{begin, end};
        const auto first = order.begin() + begin, last = order.begin() + end;
        const auto low = std::lower_bound(first, last, std::uint64_t{key} << 32);
        const auto high = std::lower_bound(low, last, (std::uint64_t{key} + 1) << 32);
        return std::pair{static_cast<std::size_t>(low - order.begin()), static_cast<std::size_t>(high - order.begin())};
    };

    const auto matches = [&](std::uint32_t p, std::uint32_t q) {
        // Ends that are the same vertex are the same (finite) point.
        const std::uint32_t ia = indices[p], ib = indices[next(p)], ic = indices[q], id = indices[next(q)];
        if ((ia == ic && ib == id) || (ia == id && ib == ic)) return true;
        const auto& a = vertices[ia].Pos;
        const auto& b = vertices[ib].Pos;
        const auto& c = vertices[ic].Pos;
        const auto& d = vertices[id].Pos;
        return (same(a, c) && same(b, d)) || (same(a, d) && same(b, c));
    };

    // An edge whose ends lie clear of the cells' borders can only match an
    // edge of its own key, later in its run. There a later triangle's edges
    // follow one another in index order, so the first that matches is the
    // triangle's first matching edge.
    bool anyNearBorder = false;
    for (std::size_t k = 0; k < order.size(); ++k) {
        if (borderAt(k)) {
            anyNearBorder = true;
            continue;
        }
        const std::uint32_t p = edgeAt(k), key = keyAt(k);
        const std::size_t end = partOf(key).second;
        std::uint32_t counted = p / 3;
        for (std::size_t l = k + 1; l < end; ++l) {
            const std::uint32_t q = edgeAt(l);
            if (keyAt(l) != key || q / 3 == counted || !matches(p, q)) continue;
            counted = q / 3;
            ++counts[p];
            ++counts[q];
        }
    }
    if (!anyNearBorder) return counts;

    // Near a border the same points may lie in neighbouring cells: every
    // pair of cells near the two ends, so one later triangle may turn up in
    // several runs. For one edge p, `firstEdge` holds the first matching edge
    // of every later triangle in `matched`, and `lookedBy` which edge looked
    // last.
    auto& lookedBy = w.lookedBy;
    auto& firstEdge = w.firstEdge;
    auto& matched = w.matched;
    lookedBy.assign(n / 3, None);
    firstEdge.assign(n / 3, 0);
    for (std::uint32_t p = 0; p < n; ++p) {
        if (packed[p] == Unkeyed || (packed[p] & 1) == 0) continue;
        matched.clear();
        grid.cellsNear(vertices[indices[p]].Pos, w.nearA);
        grid.cellsNear(vertices[indices[next(p)]].Pos, w.nearB);
        for (auto ca : w.nearA)
            for (auto cb : w.nearB) {
                const std::uint64_t key = std::min(ca, cb) << 16 | std::max(ca, cb);
                const auto [begin, end] = partOf(static_cast<std::uint32_t>(key));
                for (std::size_t i = begin; i < end; ++i) {
                    if (keyAt(i) != key) continue;
                    const std::uint32_t q = edgeAt(i), u = q / 3;
                    if (u <= p / 3 || !matches(p, q)) continue;
                    if (lookedBy[u] != p) {
                        lookedBy[u] = p;
                        firstEdge[u] = q % 3;
                        matched.push_back(u);
                    } else {
                        firstEdge[u] = std::min(firstEdge[u], q % 3);
                    }
                }
            }
        for (auto u : matched) {
            ++counts[p];
            ++counts[3 * u + firstEdge[u]];
        }
    }
    return counts;
}

} // namespace visualisation::engine
