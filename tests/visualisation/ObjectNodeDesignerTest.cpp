/*
 * Checks the footprint designer node, which keeps plan triangles in two buffers, unselected and
 * selected, numbered across both. Adding, selecting, unselecting and deleting move triangles
 * between or out of the buffers, which together stay within the 16-bit vertex and index limit.
 * getGeometry joins both buffers into new arrays the caller then owns, and buildPreview derives
 * walls, floor and roof from them. A separate test checks the flat picture node's corners, box and
 * texture size after a failed load.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/visualisation/NullEngine.h"
#include "visualisation/engine/ObjectNodeBuildingDesigner.h"
#include "visualisation/engine/ObjectNodeImage.h"

using irr::core::vector3df;
using irr::video::S3DVertex;
using irr::video::SColor;

namespace {

class ObjectNodeDesignerTest : public ::testing::Test {
protected:
    ObjectNodeBuildingDesigner* node() {
        auto* made = new ObjectNodeBuildingDesigner(null.scene->getRootSceneNode(), null.scene, 1);
        // Dropping the creation reference leaves the node owned by the scene root, as in the
        // building tests.
        made->drop();
        return made;
    }

    // A triangle of the plan at (x, z) points, unselected or selected.
    static bool add(ObjectNodeBuildingDesigner& n, std::initializer_list<std::pair<float, float>> points,
                    bool selected = false) {
        S3DVertex v[3];
        int i = 0;
        // Each corner is added at Y 7 with normal (0,0,1) and a fully transparent black colour;
        // the tests later show what the designer stores instead.
        for (const auto& [x, z] : points) v[i++] = S3DVertex(x, 7, z, 0, 0, 1, SColor(0, 0, 0, 0), 0, 0);
        const irr::u16 corners[3] = {0, 1, 2};
        // Returns whether the designer accepted the triangle.
        return selected ? n.addSelectedTriangle(v, corners, 0) : n.addTriangle(v, corners, 0);
    }

    NullEngine null;
};

} // namespace

// Triangles are numbered across both buffers, the unselected first; a
// selected triangle leaves its vertices behind until they are separated.
TEST_F(ObjectNodeDesignerTest, TrianglesAreNumberedAcrossBothBuffers) {
    auto& n = *node();
    add(n, {{0, 0}, {10, 0}, {0, 10}});
    add(n, {{20, 0}, {30, 0}, {20, 10}});
    add(n, {{40, 0}, {50, 0}, {40, 10}});
    // The second triangle added moves to the selected buffer. Unselected triangles now number 0
    // (first added) and 1 (third added), and the selected one is 2.
    n.selectTriangle(1);
    EXPECT_EQ(n.unselectedCount(), 2u);
    EXPECT_EQ(n.selectedCount(), 1u);
    EXPECT_TRUE(n.isSelected(2));
    EXPECT_FALSE(n.isSelected(1));
    // Stored at Y 0 although it was added at Y 7.
    EXPECT_EQ(n.getTriangle(2).pointA, vector3df(20, 0, 0));
    EXPECT_EQ(n.getTriangle(1).pointA, vector3df(40, 0, 0));
    // All 9 vertices stay in the unselected buffer while its indices drop to 6.
    EXPECT_EQ(n.getUnselected().getVertexCount(), 9u);
    EXPECT_EQ(n.getUnselected().getIndexCount(), 6u);

    // The joined geometry points at the right vertices.
    S3DVertex* vertices = nullptr;
    irr::u16* indices = nullptr;
    int vertexCount = 0, indexCount = 0;
    n.getGeometry(vertices, vertexCount, indices, indexCount);
    // The arrays become the caller's; unique_ptr of an array type frees them with delete[].
    std::unique_ptr<S3DVertex[]> ownedVertices(vertices);
    std::unique_ptr<irr::u16[]> ownedIndices(indices);
    ASSERT_EQ(indexCount, 9);
    EXPECT_EQ(vertexCount, 9);
    const float firstX[3] = {0, 40, 20};
    // Unselected triangles come first, then selected ones, so the first corners have X 0, 40 and
    // 20.
    for (int t = 0; t < 3; ++t) EXPECT_EQ(vertices[indices[3 * t]].Pos.X, firstX[t]);
    EXPECT_EQ(vertices[0].Normal, vector3df(0, 1, 0));
    // The output normal points up and the colour is white with alpha 128, whatever the input
    // carried.
    EXPECT_EQ(vertices[0].Color, SColor(128, 255, 255, 255));
    // Joining the geometry also compacts the unselected buffer to the 6 vertices it uses.
    EXPECT_EQ(n.getUnselected().getVertexCount(), 6u);

    // Selected and unselected again: the triangle is unselected, last.
    n.unselectTriangle(2);
    // Index 0 is not selected, so this call changes nothing.
    n.unselectTriangle(0); // not selected: nothing
    EXPECT_EQ(n.unselectedCount(), 3u);
    EXPECT_EQ(n.getTriangle(2).pointA, vector3df(20, 0, 0));
}

TEST_F(ObjectNodeDesignerTest, FindTriangleSearchesFromStart) {
    auto& n = *node();
    add(n, {{0, 0}, {10, 0}, {0, 10}});
    add(n, {{20, 0}, {30, 0}, {20, 10}});
    add(n, {{20, 0}, {30, 0}, {20, 10}}, true);
    irr::u32 found = 99;
    // (22,0,2) lies in triangle 1 and in its duplicate, triangle 2. The search from 0 stops at 1,
    // and the search from 2 reaches 2.
    EXPECT_TRUE(n.findTriangle(0, {22, 0, 2}, found));
    EXPECT_EQ(found, 1u);
    EXPECT_TRUE(n.findTriangle(2, {22, 0, 2}, found));
    EXPECT_EQ(found, 2u);
    // A point on a corner counts as inside.
    EXPECT_TRUE(n.findTriangle(0, {10, 0, 0}, found)); // on a corner
    EXPECT_EQ(found, 0u);
    EXPECT_FALSE(n.findTriangle(0, {100, 0, 100}, found));
    // A miss returns false and leaves found as it was.
    EXPECT_EQ(found, 2u);
}

// Walls stand on the outline edges of each buffer: an edge an unselected
// and a selected triangle share gets a wall from both sides.
TEST_F(ObjectNodeDesignerTest, PreviewWallsPerBuffer) {
    const struct {
        const char* name;
        bool secondSelected;
        // Expected wall vertices: one triangle has 3 walls × 6 = 18. A square in one buffer has 4
        // outline walls (24), and a square split across buffers has 3 walls per triangle (36).
        irr::u32 wallVertices;
    } cases[] = {
        {"one triangle", false, 18},
        {"a square in one buffer", false, 24},
        {"a square across the buffers", true, 36},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& n = *node();
        add(n, {{0, 0}, {10, 0}, {10, 10}});
        // The case name decides whether a second triangle is added, and to which buffer.
        if (std::string(c.name) != "one triangle") add(n, {{0, 0}, {10, 10}, {0, 10}}, c.secondSelected);
        // Level 2 and height 5 put the roof at Y 7.
        EXPECT_TRUE(n.buildPreview(2, 5));
        EXPECT_EQ(n.getWalls().getVertexCount(), c.wallVertices);
        EXPECT_EQ(n.getFloor().getVertexCount(), n.getUnselected().getVertexCount() + n.getSelected().getVertexCount());
        EXPECT_EQ(n.getRoof().getVertices() ? static_cast<const S3DVertex*>(n.getRoof().getVertices())[0].Pos.Y : 0,
                  7);
    }
    // A designer with no triangles builds no preview.
    EXPECT_FALSE(node()->buildPreview(0, 5));
}

TEST_F(ObjectNodeDesignerTest, GeometryInAndOutAndTheBox) {
    auto& n = *node();
    const S3DVertex vertices[3] = {S3DVertex(0, 0, 0, 0, 1, 0, 0, 0, 0), S3DVertex(10, 0, 0, 0, 1, 0, 0, 0, 0),
                                   S3DVertex(10, 0, 10, 0, 1, 0, 0, 0, 0)};
    const irr::u16 indices[3] = {0, 1, 2};
    n.setUnselectedGeometry(vertices, 3, indices, 3);
    // The box is the points' extent, 0 to 10 in X and Z and 0 in Y, widened by 1 on every side.
    EXPECT_EQ(n.getBoundingBox(), irr::core::aabbox3df(-1, -1, -1, 11, 1, 11));
    // Zero indices empty the buffer.
    n.setUnselectedGeometry(vertices, 3, indices, 0);
    EXPECT_EQ(n.getUnselected().getVertexCount(), 0u);
    const irr::u16 outside[3] = {0, 1, 3};
    // Index 3 points past the three vertices, so the geometry is refused and the buffer stays
    // empty.
    n.setUnselectedGeometry(vertices, 3, outside, 3);
    EXPECT_EQ(n.getUnselected().getIndexCount(), 0u);

    // The first colour lands in material 3 and the second in materials 0, 1 and 2, with slot 1 at
    // alpha 100. The third lands in material 4.
    n.setColors(SColor(255, 255, 0, 0), SColor(255, 0, 255, 0), SColor(255, 0, 0, 255));
    EXPECT_EQ(n.getMaterial(3).DiffuseColor, SColor(255, 255, 0, 0));
    EXPECT_EQ(n.getMaterial(2).DiffuseColor, SColor(255, 0, 255, 0));
    EXPECT_EQ(n.getMaterial(0).DiffuseColor, SColor(255, 0, 255, 0));
    EXPECT_EQ(n.getMaterial(1).DiffuseColor, SColor(100, 0, 255, 0));
    EXPECT_EQ(n.getMaterial(4).DiffuseColor, SColor(255, 0, 0, 255));
    EXPECT_EQ(n.getMaterialCount(), 5u);
}

// The two buffers together never pass 65,535 vertices or indices: an add
// past that is refused once the vertices of deleted triangles are gone, and
// the geometry handed out keeps every triangle without them.
TEST_F(ObjectNodeDesignerTest, TheSixteenBitLimitsHold) {
    auto& n = *node();
    // Each buffer 10,922 separate triangles: 65,532 vertices and indices.
    const int half = 10922;
    std::vector<S3DVertex> vertices(3 * half);
    std::vector<irr::u16> indices(3 * half);
    for (int i = 0; i < 3 * half; ++i) {
        // Triangle t has corners (t,0), (t+1,0) and (t+2,1), each with vertices of its own.
        vertices[i] = S3DVertex(float(i / 3 + i % 3), 0, float(i % 3 == 2), 0, 1, 0, 0, 0, 0);
        indices[i] = static_cast<irr::u16>(i);
    }
    n.setUnselectedGeometry(vertices.data(), 3 * half, indices.data(), 3 * half);
    n.setSelectedGeometry(vertices.data(), 3 * half, indices.data(), 3 * half);
    const int triangles = 2 * half + 1;
    EXPECT_TRUE(add(n, {{0, 5}, {1, 5}, {0, 6}}));
    EXPECT_FALSE(add(n, {{0, 5}, {1, 5}, {0, 6}}));
    // Deleting two triangles frees six vertices, so two adds fit again before the limit refuses a
    // third.
    n.deleteTriangle(0);
    n.deleteTriangle(n.unselectedCount()); // the first selected one
    EXPECT_TRUE(add(n, {{0, 5}, {1, 5}, {0, 6}}));
    EXPECT_TRUE(add(n, {{0, 5}, {1, 5}, {0, 6}}, true));
    EXPECT_FALSE(add(n, {{0, 5}, {1, 5}, {0, 6}}));

    // Two more deletions leave 2 × 10922 + 1 − 2 triangles.
    n.deleteTriangle(3);
    n.deleteTriangle(4);
    S3DVertex* joinedVertices = nullptr;
    irr::u16* joined = nullptr;
    int vertexCount = 0, indexCount = 0;
    n.getGeometry(joinedVertices, vertexCount, joined, indexCount);
    std::unique_ptr<S3DVertex[]> ownedVertices(joinedVertices);
    std::unique_ptr<irr::u16[]> ownedIndices(joined);
    EXPECT_EQ(indexCount, 3 * (triangles - 2));
    EXPECT_EQ(vertexCount, indexCount);
    // Each joined triangle keeps its own three vertices, so the indices simply count up from 0.
    for (int i = 0; i < indexCount; ++i) ASSERT_EQ(joined[i], i);
}

TEST_F(ObjectNodeDesignerTest, ThePicturePlacedAsTheWindowDoes) {
    auto* image = new ObjectNodeImage(null.scene->getRootSceneNode(), null.scene, 16777214);
    image->drop();
    // A new picture node starts hidden.
    EXPECT_FALSE(image->isVisible());
    image->setSize(640, 480);
    // The corners span the size around the origin's X and Z at Y −100000, while the box lies 0.1
    // below the origin's Y, at −10.1. Texture coordinates run (0,0) at corner 3 to (1,0) at corner
    // 2.
    image->setOrigin({-320, -10, -240});
    const auto* v = image->getVertices();
    EXPECT_EQ(v[0].Pos, vector3df(-320, -100000, -240));
    EXPECT_EQ(v[2].Pos, vector3df(320, -100000, 240));
    EXPECT_EQ(v[2].TCoords, irr::core::vector2df(1, 0));
    EXPECT_EQ(v[3].TCoords, irr::core::vector2df(0, 0));
    EXPECT_EQ(v[3].Pos.Z, 240);
    const auto box = image->getBoundingBox();
    EXPECT_FLOAT_EQ(box.MinEdge.Y, -10.1f);
    EXPECT_FLOAT_EQ(box.MaxEdge.Y, -10.1f);
    EXPECT_EQ(box.MinEdge.X, -320);
    EXPECT_EQ(box.MaxEdge.Z, 240);
    // A file that fails to load leaves the texture size at 0 × 0.
    image->loadTexture("/nonexistent/plan.png");
    EXPECT_EQ(image->getTextureSize(), irr::core::dimension2du(0, 0));
}
