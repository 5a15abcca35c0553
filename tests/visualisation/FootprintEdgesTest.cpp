#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "tests/visualisation/NullEngine.h"
#include "visualisation/engine/FootprintEdges.h"

using visualisation::engine::countSharedEdges;
using visualisation::engine::samePoint;

namespace {

// Every pair of triangles, each edge of the first against the first
// matching edge of the second: the straightforward count the grid must
// equal.
std::vector<std::uint16_t> pairwiseCount(const Plan& plan) {
    const auto n = static_cast<std::uint32_t>(plan.indices.size() - plan.indices.size() % 3);
    std::vector<std::uint16_t> counts(n, 0);
    const auto point = [&](std::uint32_t p) { return plan.vertices[plan.indices[p]].Pos; };
    const auto next = [](std::uint32_t p) { return p % 3 == 2 ? p - 2 : p + 1; };
    for (std::uint32_t t = 0; t < n; t += 3)
        for (std::uint32_t u = t + 3; u < n; u += 3)
            for (std::uint32_t k = t; k < t + 3; ++k)
                for (std::uint32_t j = u; j < u + 3; ++j) {
                    const bool same = (samePoint(point(k), point(j)) && samePoint(point(next(k)), point(next(j)))) ||
                                      (samePoint(point(k), point(next(j))) && samePoint(point(next(k)), point(j)));
                    if (same) {
                        ++counts[k];
                        ++counts[j];
                        break;
                    }
                }
    return counts;
}

std::vector<std::uint16_t> gridCount(const Plan& plan) {
    return countSharedEdges(plan.vertices.data(), static_cast<std::uint32_t>(plan.vertices.size()),
                            plan.indices.data(), static_cast<std::uint32_t>(plan.indices.size()));
}

// Points on a coarse lattice, some moved by less than the tolerance, some by
// more, some in a fine run that crosses cell borders wherever a grid puts
// them, some repeated, some not finite; triangles drawn among them,
// degenerate ones included.
Plan randomPlan(std::mt19937& random, int pointCount, int triangleCount) {
    Plan plan;
    std::uniform_int_distribution<int> lattice(0, 4);
    std::uniform_int_distribution<int> kind(0, 9);
    for (int i = 0; i < pointCount; ++i) {
        float x = lattice(random), z = lattice(random);
        switch (kind(random)) {
        case 0: x += 0.0000009f; break;
        case 1: z -= 0.00001f; break;
        case 2: x = 0.0000005f * static_cast<float>(i % 200); break;
        case 3: z = std::numeric_limits<float>::quiet_NaN(); break;
        case 4: x += 0.0000011f; break;
        default: break;
        }
        plan.point(x, z);
    }
    std::uniform_int_distribution<int> pick(0, pointCount - 1);
    for (int i = 0; i < triangleCount; ++i)
        plan.triangle(static_cast<irr::u16>(pick(random)), static_cast<irr::u16>(pick(random)),
                      static_cast<irr::u16>(pick(random)));
    return plan;
}

} // namespace

TEST(FootprintEdges, GridCountEqualsEveryPairCompared) {
    std::mt19937 random(72);
    int shared = 0;
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        const Plan plan = randomPlan(random, 4 + round % 20, 1 + round % 40);
        const auto counts = pairwiseCount(plan);
        ASSERT_EQ(gridCount(plan), counts);
        for (auto c : counts) shared += c;
    }
    EXPECT_GT(shared, 1000); // the plans do share edges
}

TEST(FootprintEdges, GridCountEqualsEveryPairComparedAcrossCellBorders) {
    // Points half a tolerance apart along a run longer than any cell of a
    // grid, so that neighbours that are the same lie on both sides of
    // borders, wherever the grid puts them.
    std::mt19937 random(7200);
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        Plan plan;
        std::uniform_int_distribution<int> step(0, 400), side(0, 1);
        for (int i = 0; i < 60; ++i) plan.point(0.0000005f * step(random), static_cast<float>(side(random)));
        std::uniform_int_distribution<int> pick(0, 59);
        for (int t = 0; t < 200; ++t)
            plan.triangle(static_cast<irr::u16>(pick(random)), static_cast<irr::u16>(pick(random)),
                          static_cast<irr::u16>(pick(random)));
        ASSERT_EQ(gridCount(plan), pairwiseCount(plan));
    }
}

TEST(FootprintEdges, TrailingPartialTriangleIgnored) {
    Plan plan;
    plan.triangle(plan.point(0, 0), plan.point(1, 0), plan.point(0, 1));
    plan.indices.push_back(0);
    EXPECT_EQ(gridCount(plan).size(), 3u);
}

TEST(FootprintEdges, FanAroundOnePointCountsEachSharedSpokeOnce) {
    // Every triangle meets the centre, yet only neighbours share a spoke.
    Plan plan;
    const auto centre = plan.point(0, 0);
    const int spokes = 2000;
    for (int i = 0; i < spokes; ++i)
        plan.point(std::cos(i * 2 * M_PI / spokes) * 100, std::sin(i * 2 * M_PI / spokes) * 100);
    for (int i = 0; i < spokes; ++i)
        plan.triangle(centre, static_cast<irr::u16>(1 + i), static_cast<irr::u16>(1 + (i + 1) % spokes));
    const auto counts = gridCount(plan);
    for (int t = 0; t < spokes; ++t) {
        EXPECT_EQ(counts[3 * t], 1);
        EXPECT_EQ(counts[3 * t + 1], 0); // the rim
        EXPECT_EQ(counts[3 * t + 2], 1);
    }
}
