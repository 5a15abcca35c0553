#pragma once
#include <irrlicht/S3DVertex.h>

#include <cstdint>
#include <vector>

namespace visualisation::engine {

// Two footprint points are the same when every coordinate differs by at
// most this much.
constexpr double FootprintTolerance = 0.000001;

// The limits of a footprint the 16-bit index buffers can hold: indices are
// 16-bit, and every outline edge takes six wall vertices.
constexpr std::uint32_t MaxFootprintIndices = 65535;
constexpr std::uint32_t MaxOutlineEdges = 10922;

bool samePoint(const irr::core::vector3df& a, const irr::core::vector3df& b);

// For every index position p of a triangle list (the edge from the vertex at
// p to the next one of its triangle), how often a later or earlier triangle
// has the same edge: for each pair of triangles, each edge of the first is
// matched against the first edge of the second with the same two end points
// (either direction), and a match raises both edges' counts. A count of 0
// marks an outline edge. Only pairs of triangles that share an edge's end
// points are compared, so a large plan costs about its size, not its square.
// Every index must lie below vertexCount; a trailing partial triangle is
// ignored.
std::vector<std::uint16_t> countSharedEdges(const irr::video::S3DVertex* vertices, std::uint32_t vertexCount,
                                            const std::uint16_t* indices, std::uint32_t indexCount);

} // namespace visualisation::engine
