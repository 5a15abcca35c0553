/*
 * Checks the building scene node on the null engine. A plan enters through setFootprint, and
 * buildGeometry then derives walls on outline edges, plus a floor and a roof at the given level
 * and height. The tests check the counts, positions, box and triangle selector that result.
 * Further tests cover the three materials and their colours, translucency, and alarm blinking
 * driven by a settable clock. They also cover how an alarm spreads to child nodes and the caption
 * node's visibility and size. Every node hangs under the scene root or under another test node, so
 * the scene owns it and no test deletes one.
 */
#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>

#include "tests/support/SettableClock.h"
#include "tests/visualisation/NullEngine.h"
#include "visualisation/engine/ObjectNodeBuilding.h"

using irr::video::SColor;

namespace {

// Holds a NullEngine whose scene manager parents every node made by node() and building().
class ObjectNodeBuildingTest : public ::testing::Test {
protected:
    // A node owned by the scene, as the viewer makes them.
    ObjectNodeBuilding* node(irr::scene::ISceneNode* parent = nullptr, irr::s32 id = 1) {
        auto* made = new ObjectNodeBuilding(parent ? parent : null.scene->getRootSceneNode(), null.scene, id);
        // new hands back one reference and adding to a parent grabs another, so dropping ours
        // leaves the node alive and owned by the scene, as Irrlicht reference counting works.
        made->drop();
        return made;
    }

    // The steps run in the order a building needs: level and height, then the plan, then
    // buildGeometry. With level 2 and height 5 the floor lies at Y 2 and the roof at Y 7.
    ObjectNodeBuilding* building(const Plan& plan, float level = 2, float height = 5) {
        auto* made = node();
        made->setLevelAndHeight(level, height);
        made->setFootprint(plan.vertices.data(), static_cast<int>(plan.vertices.size()), plan.indices.data(),
                           static_cast<int>(plan.indices.size()));
        made->buildGeometry();
        return made;
    }

    NullEngine null;
};

// Corners (0,0), (4,0) and (0,3) form one triangle whose three edges are all outline edges, so it
// gets three walls.
Plan singleTriangle() {
    Plan plan;
    plan.triangle(plan.point(0, 0), plan.point(4, 0), plan.point(0, 3));
    return plan;
}

// A rectangle of two triangles; the second one's diagonal ends are moved by
// `offset` and, when `reversed`, run the other way.
Plan rectangle(float offset, bool reversed) {
    Plan plan;
    // Corners a, b, c and d take indices 0 to 3, and the first triangle is a, b, c.
    const auto a = plan.point(0, 0), b = plan.point(10, 0), c = plan.point(10, 10), d = plan.point(0, 10);
    plan.triangle(a, b, c);
    // a2 and c2 are new vertices, indices 4 and 5, at a's and c's place shifted by offset. The
    // diagonal is therefore shared only by position, and the cases below show that a zero or tiny
    // offset still counts as one inner edge.
    const auto a2 = plan.point(0 + offset, 0), c2 = plan.point(10 + offset, 10);
    if (reversed)
        plan.triangle(c2, d, a2);
    else
        plan.triangle(a2, c2, d);
    return plan;
}

} // namespace

TEST_F(ObjectNodeBuildingTest, WallsStandOnOutlineEdgesOnly) {
    Plan twice = singleTriangle();
    // The same three indices again give every edge a twin, so no edge is an outline edge and the
    // case expects no wall.
    twice.triangle(0, 1, 2);
    const struct {
        const char* name;
        Plan plan;
        irr::u32 walls;
    } cases[] = {
        {"one triangle", singleTriangle(), 3},
        {"rectangle", rectangle(0, false), 4},
        {"rectangle, diagonal reversed", rectangle(0, true), 4},
        {"rectangle, diagonal within the tolerance", rectangle(0.0000005f, true), 4},
        {"rectangle, diagonal 0.00001 apart", rectangle(0.00001f, false), 6},
        {"one triangle stored twice", twice, 0},
    };
    // Each wall is two triangles with six vertices of its own, hence six vertices and six indices
    // per wall. For example, the 0.00001 offset leaves the diagonal as two separate edges: 4 + 2 =
    // 6 walls and 36 vertices. Floor and roof repeat the plan's index count.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* b = building(c.plan);
        EXPECT_EQ(b->getWalls().getVertexCount(), 6 * c.walls);
        EXPECT_EQ(b->getWalls().getIndexCount(), 6 * c.walls);
        EXPECT_EQ(b->getFloor().getIndexCount(), c.plan.indices.size());
        EXPECT_EQ(b->getRoof().getIndexCount(), c.plan.indices.size());
    }
}

TEST_F(ObjectNodeBuildingTest, SingleTriangleGeometry) {
    auto* b = building(singleTriangle(), 2, 5);
    const auto& walls = b->getWalls();
    // Three walls of six vertices each.
    ASSERT_EQ(walls.getVertexCount(), 18u);
    // The first wall, on the edge from (0,0) to (4,0).
    const irr::core::vector3df expected[6] = {{0, 2, 0}, {4, 2, 0}, {4, 7, 0}, {0, 2, 0}, {4, 7, 0}, {0, 7, 0}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(walls.Vertices[i].Pos, expected[i]) << i;
        EXPECT_EQ(walls.Indices[i], i);
        EXPECT_EQ(walls.Vertices[i].Color, SColor(255, 255, 255, 255));
        // Flat normals across the wall, recalculated.
        EXPECT_FLOAT_EQ(std::fabs(walls.Vertices[i].Normal.Z), 1.0f);
    }
    // Floor at level 2 and roof at 2 + 5 = 7 for each of the three corners.
    for (irr::u32 i = 0; i < 3; ++i) {
        EXPECT_EQ(b->getFloor().Vertices[i].Pos.Y, 2);
        EXPECT_EQ(b->getRoof().Vertices[i].Pos.Y, 7);
        EXPECT_EQ(b->getFloor().Vertices[i].Color, SColor(255, 255, 255, 255));
        // The plan's normals and texture coordinates are kept.
        EXPECT_EQ(b->getRoof().Vertices[i].Normal, irr::core::vector3df(0, 1, 0));
        EXPECT_EQ(b->getRoof().Vertices[i].TCoords, b->getFootprint().Vertices[i].TCoords);
    }
    // The box spans the corners in X (0 to 4) and Z (0 to 3) and floor to roof in Y (2 to 7).
    const auto box = b->getBoundingBox();
    EXPECT_EQ(box.MinEdge, irr::core::vector3df(0, 2, 0));
    EXPECT_EQ(box.MaxEdge, irr::core::vector3df(4, 7, 3));
    EXPECT_NE(b->getTriangleSelector(), nullptr);
    // Six wall triangles, two per wall, plus one floor and one roof triangle.
    EXPECT_EQ(b->getTriangleSelector()->getTriangleCount(), 6u + 1 + 1);
}

TEST_F(ObjectNodeBuildingTest, HeightZeroPutsFloorAndRoofInOnePlane) {
    auto* b = building(singleTriangle(), 3, 0);
    // Height 0 still yields all three walls, 18 vertices, only flat at Y 3.
    EXPECT_EQ(b->getWalls().getVertexCount(), 18u);
    for (irr::u32 i = 0; i < 18; ++i) EXPECT_EQ(b->getWalls().Vertices[i].Pos.Y, 3);
    EXPECT_EQ(b->getFloor().Vertices[0].Pos.Y, b->getRoof().Vertices[0].Pos.Y);
}

TEST_F(ObjectNodeBuildingTest, FootprintKeepsWholeTrianglesOnly) {
    Plan plan = rectangle(0, false);
    // A seventh index starts a triangle that never closes; it is dropped, leaving the rectangle's
    // 6 indices.
    plan.indices.push_back(0);
    auto* b = building(plan);
    EXPECT_EQ(b->getFootprint().getIndexCount(), 6u);
    EXPECT_EQ(b->getFloor().getIndexCount(), 6u);
}

TEST_F(ObjectNodeBuildingTest, NoPlanDrawsNothing) {
    Plan plan = singleTriangle();
    // Two indices make no whole triangle, so this plan should behave like a node that was never
    // given one.
    plan.indices.resize(2);
    for (auto* b : {node(), building(plan)}) {
        // buildGeometry runs again on both nodes, including the one building() already built, and
        // must still leave no geometry. The empty box must sit at the origin.
        b->buildGeometry();
        EXPECT_EQ(b->getWalls().getVertexCount(), 0u);
        EXPECT_EQ(b->getFloor().getVertexCount(), 0u);
        EXPECT_TRUE(b->getBoundingBox().isEmpty());
        EXPECT_EQ(b->getBoundingBox().MinEdge, irr::core::vector3df(0, 0, 0));
    }
}

TEST_F(ObjectNodeBuildingTest, PlansTheSixteenBitBuffersCannotHoldAreRefused) {
    // Separate triangles: every edge is an outline edge with a wall.
    const auto separate = [](int triangles) {
        Plan plan;
        for (int t = 0; t < triangles; ++t) {
            const float x = static_cast<float>(t) * 10;
            plan.triangle(plan.point(x, 0), plan.point(x + 1, 0), plan.point(x, 1));
        }
        return plan;
    };
    Plan pastVertices = singleTriangle();
    // Index 3 points past the three vertices, so setFootprint refuses the plan and leaves the
    // footprint empty.
    pastVertices.indices[2] = 3;
    Plan tooManyIndices;
    tooManyIndices.point(0, 0);
    // 65538 indices, more than 65535, on a single vertex.
    tooManyIndices.indices.assign(65538, 0);

    auto* b = node();
    EXPECT_FALSE(b->setFootprint(pastVertices.vertices.data(), 3, pastVertices.indices.data(), 3));
    EXPECT_EQ(b->getFootprint().getIndexCount(), 0u);
    EXPECT_FALSE(b->setFootprint(tooManyIndices.vertices.data(), 1, tooManyIndices.indices.data(), 65538));
    EXPECT_EQ(b->getFootprint().getIndexCount(), 0u);

    // 3640 triangles × 3 edges = 10920 walls, × 6 = 65520 wall vertices, which stays under 65535.
    // The last index, 65519, shows that wall indices simply count up.
    const Plan most = separate(3640); // 10,920 outline edges
    EXPECT_TRUE(b->setFootprint(most.vertices.data(), static_cast<int>(most.vertices.size()), most.indices.data(),
                                static_cast<int>(most.indices.size())));
    EXPECT_TRUE(b->buildGeometry());
    EXPECT_EQ(b->getWalls().getVertexCount(), 6u * 10920);
    EXPECT_EQ(b->getWalls().Indices[6 * 10920 - 1], 6 * 10920 - 1);

    // 3641 × 3 = 10923 walls would need 65538 vertices, past 65535. The plan itself is accepted,
    // but buildGeometry gives up on the walls and reports false.
    const Plan tooMany = separate(3641); // 10,923
    EXPECT_TRUE(b->setFootprint(tooMany.vertices.data(), static_cast<int>(tooMany.vertices.size()),
                                tooMany.indices.data(), static_cast<int>(tooMany.indices.size())));
    EXPECT_FALSE(b->buildGeometry()) << "no walls";
    EXPECT_EQ(b->getWalls().getVertexCount(), 0u);
    // Floor and roof still stand, with a box and triangles to pick.
    EXPECT_EQ(b->getFloor().getIndexCount(), 3u * 3641);
    EXPECT_EQ(b->getRoof().getIndexCount(), 3u * 3641);
    EXPECT_FALSE(b->getBoundingBox().isEmpty());
    ASSERT_NE(b->getTriangleSelector(), nullptr);
    // Only floor and roof triangles remain, one of each per plan triangle: 2 × 3641.
    EXPECT_EQ(b->getTriangleSelector()->getTriangleCount(), 2 * 3641);
}

TEST_F(ObjectNodeBuildingTest, MaterialsAndColours) {
    auto* b = node();
    // setColors takes floor, walls and roof in that order, while the material slots are walls 0,
    // roof 1 and floor 2.
    b->setColors(SColor(255, 1, 2, 3), SColor(255, 4, 5, 6), SColor(255, 7, 8, 9));
    ASSERT_EQ(b->getMaterialCount(), 3u);
    EXPECT_EQ(b->getMaterial(0).DiffuseColor, SColor(255, 4, 5, 6)); // walls
    EXPECT_EQ(b->getMaterial(1).DiffuseColor, SColor(255, 7, 8, 9)); // roof
    EXPECT_EQ(b->getMaterial(2).DiffuseColor, SColor(255, 1, 2, 3)); // floor
    EXPECT_FALSE(b->getMaterial(0).GouraudShading);
    for (irr::u32 i = 0; i < 3; ++i) {
        const auto& m = b->getMaterial(i);
        EXPECT_EQ(m.MaterialType, irr::video::EMT_SOLID);
        EXPECT_TRUE(m.Lighting);
        EXPECT_TRUE(m.NormalizeNormals);
        EXPECT_EQ(m.ColorMaterial, irr::video::ECM_NONE);
        EXPECT_FALSE(m.BackfaceCulling);
        // Only the walls are flat shaded; roof and floor use Gouraud shading.
        EXPECT_EQ(m.GouraudShading, i != 0);
    }

    // Translucency switches all three materials to alpha-channel transparency with alpha 5.
    // Turning it off restores solid materials and the colours set before, alpha 255 included.
    b->setTranslucent(true);
    for (irr::u32 i = 0; i < 3; ++i) {
        EXPECT_EQ(b->getMaterial(i).MaterialType, irr::video::EMT_TRANSPARENT_ALPHA_CHANNEL);
        EXPECT_EQ(b->getMaterial(i).DiffuseColor.getAlpha(), 5u);
    }
    b->setTranslucent(false);
    EXPECT_EQ(b->getMaterial(0).MaterialType, irr::video::EMT_SOLID);
    EXPECT_EQ(b->getMaterial(0).DiffuseColor, SColor(255, 4, 5, 6));
    EXPECT_EQ(b->getMaterial(2).DiffuseColor, SColor(255, 1, 2, 3));
}

TEST_F(ObjectNodeBuildingTest, AlarmBlinksInTheSecondHalfOfEverySecond) {
    SettableClock clock;
    auto* b = node();
    const SColor red(255, 255, 0, 0);
    b->setAlarm(red, true);
    const auto at = [&](std::uint32_t ms) {
        // The clock counts 100 ns units, so milliseconds are multiplied by 10000. The 5000 ms base
        // keeps every sample between 5 and 6 seconds, where only the milliseconds within the
        // second decide the blink.
        clock.set((5000 + ms) * 10'000ull); // 100 ns units
        b->updateBlink();
        return b->getMaterial(1).EmissiveColor;
    };
    // 499 ms is still the first half of the second, so emission is off (all zero). At 500 ms it
    // turns red on walls and floor as well as the roof.
    EXPECT_EQ(at(499), SColor(0, 0, 0, 0));
    EXPECT_EQ(at(500), red);
    EXPECT_EQ(b->getMaterial(0).EmissiveColor, red);
    EXPECT_EQ(b->getMaterial(2).EmissiveColor, red);
    EXPECT_EQ(at(999), red);
    b->clearAlarm();
    // clearAlarm leaves the materials as they are; the next updateBlink, even at 600 ms in the lit
    // half, switches them off.
    EXPECT_EQ(b->getMaterial(1).EmissiveColor, red); // until the next blink
    EXPECT_EQ(at(600), SColor(0, 0, 0, 0));
}

TEST_F(ObjectNodeBuildingTest, ActiveAlarmOutweighsInactiveUntilCleared) {
    auto* b = node();
    const SColor red(255, 255, 0, 0), green(255, 0, 255, 0);
    b->setAlarm(red, true);
    // An inactive alarm does not replace an active one. After clearAlarm the inactive one is
    // taken, colour included, but isAlarm stays false.
    b->setAlarm(green, false);
    EXPECT_TRUE(b->isAlarm());
    EXPECT_EQ(b->getAlarmColor(), red);
    b->clearAlarm();
    b->setAlarm(green, false);
    EXPECT_FALSE(b->isAlarm());
    EXPECT_EQ(b->getAlarmColor(), green);
}

TEST_F(ObjectNodeBuildingTest, AlarmReachesBuildingDescendantsOnly) {
    auto* top = node();
    auto* child = node(top);
    auto* grandchild = node(child);
    auto* button = node(top, 0);
    button->setKind(1);
    auto* belowButton = node(button);
    belowButton->setKind(0);
    auto* eventKind = node(child, 0);
    eventKind->setKind(2);

    // top's alarm reaches child and grandchild. It skips the kind-1 and kind-2 nodes and also the
    // kind-0 node under the kind-1 button, so the spread does not pass a skipped node.
    top->setAlarm(SColor(255, 255, 0, 0), true);
    EXPECT_TRUE(top->isAlarm());
    EXPECT_TRUE(child->isAlarm());
    EXPECT_TRUE(grandchild->isAlarm());
    EXPECT_FALSE(button->isAlarm());
    EXPECT_FALSE(belowButton->isAlarm());
    EXPECT_FALSE(eventKind->isAlarm());

    top->clearAlarm();
    // Clearing top clears its descendants too.
    EXPECT_FALSE(grandchild->isAlarm());
}

TEST_F(ObjectNodeBuildingTest, CaptionShownOnlyWithAPlacement) {
    auto* b = node();
    b->setCaption("Budynek A");
    EXPECT_STREQ(b->getCaption(), "Budynek A");
    EXPECT_FALSE(b->getCaptionNode()->isVisible());
    b->showCaption(true);
    // showCaption(true) alone does not show the caption; it shows only after
    // setCaptionPlacement(1).
    EXPECT_FALSE(b->getCaptionNode()->isVisible());
    b->setCaptionPlacement(1);
    b->showCaption(true);
    EXPECT_TRUE(b->getCaptionNode()->isVisible());
    b->showCaption(false);
    EXPECT_FALSE(b->getCaptionNode()->isVisible());
    b->setCaptionPosition({1, 2, 3});
    // The position is handed straight to the caption node.
    EXPECT_EQ(b->getCaptionNode()->getPosition(), irr::core::vector3df(1, 2, 3));
    // A null text is accepted and read back as null.
    b->setCaption(nullptr);
    EXPECT_EQ(b->getCaption(), nullptr);
}

TEST_F(ObjectNodeBuildingTest, CaptionSizeIsTheTextsPlusThree) {
    QFont font;
    font.setPixelSize(16);
    font.setBold(true);
    const QFontMetrics metrics(font);
    auto* b = node();
    b->setCaption("Blok Ż-3");
    const auto size = b->getCaptionSize();
    // The size must equal Qt's metrics for a bold 16-pixel font plus 3 in each direction. fromUtf8
    // matches the Ż, which only decodes correctly as UTF-8.
    EXPECT_EQ(size.Width, metrics.horizontalAdvance(QString::fromUtf8("Blok Ż-3")) + 3);
    EXPECT_EQ(size.Height, metrics.height() + 3);
}
