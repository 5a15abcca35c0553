// A building's geometry from a 20,000-triangle plan: the whole buildGeometry
// (shared-edge counting, walls, floor, roof, normals, picking, box) against
// building the same node's floor and roof alone, which every plan costs at
// the least. The edges are counted on a grid, so the whole stays a small
// multiple of the copy instead of growing with the square of the plan.
#include <benchmark/benchmark.h>

#include <vector>

#include "visualisation/engine/EngineDevice.h"
#include "visualisation/engine/ObjectNodeBuilding.h"

namespace {

constexpr int Side = 100; // 100 × 100 squares of two triangles

struct Building {
    Building() {
        std::vector<irr::video::S3DVertex> vertices;
        std::vector<irr::u16> indices;
        for (int z = 0; z <= Side; ++z)
            for (int x = 0; x <= Side; ++x)
                vertices.push_back(irr::video::S3DVertex(x * 10.f, 0, z * 10.f, 0, 1, 0, 0xffffffff, 0, 0));
        const auto at = [](int x, int z) { return static_cast<irr::u16>(z * (Side + 1) + x); };
        for (int z = 0; z < Side; ++z)
            for (int x = 0; x < Side; ++x)
                indices.insert(indices.end(), {at(x, z), at(x + 1, z), at(x + 1, z + 1), at(x, z), at(x + 1, z + 1),
                                               at(x, z + 1)});
        node = new ObjectNodeBuilding(engine->device()->getSceneManager()->getRootSceneNode(),
                                      engine->device()->getSceneManager(), 1);
        node->drop();
        node->setLevelAndHeight(0, 30);
        node->setFootprint(vertices.data(), static_cast<int>(vertices.size()), indices.data(),
                           static_cast<int>(indices.size()));
    }

    std::unique_ptr<visualisation::engine::EngineDevice> engine =
        visualisation::engine::EngineDevice::create(0, 640, 480, visualisation::engine::EngineDriver::Null);
    ObjectNodeBuilding* node = nullptr;
};

void FloorAndRoof(benchmark::State& state) {
    Building building;
    for (auto _ : state) building.node->buildFloorAndRoof();
    state.counters["triangles"] = building.node->getFootprint().getIndexCount() / 3;
}
BENCHMARK(FloorAndRoof)->Unit(benchmark::kMillisecond);

void BuildGeometry(benchmark::State& state) {
    Building building;
    for (auto _ : state) building.node->buildGeometry();
    state.counters["triangles"] = building.node->getFootprint().getIndexCount() / 3;
    state.counters["wall vertices"] = building.node->getWalls().getVertexCount();
}
BENCHMARK(BuildGeometry)->Unit(benchmark::kMillisecond);

} // namespace
