/*
 * Exercises IrrlichtSceneDesigner's cameras on the Null driver in an 800 × 600 window. It covers
 * the plan view's orthographic camera and its zoom, conversion of window pixels to plan points,
 * fitting the visible layers into view, and the lines a frame draws for the snap marker and the
 * shape. Each test starts from a fresh scene built in SetUp, and ortho rebuilds the projection the
 * plan camera is expected to hold at a given zoom.
 */
#include <gtest/gtest.h>

#include <irrlicht/irrlicht.h>

#include "tests/support/QtTestApplication.h"
#include "visualisation/engine/IrrlichtSceneDesigner.h"
#include "visualisation/engine/ObjectNodeBuildingDesigner.h"

using irr::core::vector3df;
using visualisation::engine::EngineDriver;

namespace {

class IrrlichtSceneDesignerTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestApplication();
        ASSERT_TRUE(scene.init(0, 800, 600, EngineDriver::Null));
    }

    // Zoom divides the visible extent: at 1, 800 × 600 units fill 800 × 600 pixels, and at 4 only
    // 200 × 150 units do. Near 50 and far 200000000 enclose the plan camera's height of 100000000.
    irr::core::matrix4 ortho(float zoom) const {
        irr::core::matrix4 m;
        m.buildProjectionMatrixOrthoLH(800 / zoom, 600 / zoom, 50, 200000000);
        return m;
    }

    IrrlichtSceneDesigner scene;
};

} // namespace

// The plan view first, straight down at 1 pixel a unit; each view keeps its
// own camera across switches.
TEST_F(IrrlichtSceneDesignerTest, StartsInThePlanViewAndKeepsEachViewsCamera) {
    auto* camera = scene.camera();
    EXPECT_TRUE(scene.planMode());
    EXPECT_EQ(camera->getPosition(), vector3df(0, 100000000, 0));
    EXPECT_EQ(camera->getTarget(), vector3df(0, 0, 0));
    EXPECT_EQ(camera->getUpVector(), vector3df(0, 0, 1));
    EXPECT_TRUE(camera->isOrthogonal());
    EXPECT_EQ(camera->getProjectionMatrix(), ortho(1));
    EXPECT_EQ(scene.clearColor(), irr::video::SColor(255, 255, 255, 255));

    // The pan moves the plan camera by the negated offset, as the plan view below shows at (-10,
    // -20); the perspective camera keeps its own place.
    scene.panPlan({10, 0, 20});
    scene.setPerspectiveView();
    EXPECT_EQ(camera->getPosition(), vector3df(0, 150, -200));
    EXPECT_EQ(camera->getUpVector(), vector3df(0, 1, 0));
    scene.setPlanView();
    EXPECT_EQ(camera->getPosition(), vector3df(-10, 100000000, -20));
    EXPECT_EQ(camera->getTarget(), vector3df(-10, 0, -20));
}

TEST_F(IrrlichtSceneDesignerTest, WindowPointsBecomePlanPoints) {
    // Centred on (100, 50) at zoom 2, one pixel is half a unit; window y grows downward while plan
    // z grows upward, and the window point's Y is ignored. For the corner, x = 100 − 400 × 0.5 =
    // −100 and z = 50 + 300 × 0.5 = 200.
    scene.centerPlanOn({100, 0, 50});
    scene.zoomIn();
    const struct {
        const char* name;
        vector3df window, plan;
    } cases[] = {
        {"the centre", {400, 7, 300}, {100, 0, 50}},
        {"one pixel right", {401, 0, 300}, {100.5f, 0, 50}},
        {"one pixel up", {400, 0, 299}, {100, 0, 50.5f}},
        {"the top-left corner", {0, 0, 0}, {-100, 0, 200}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(scene.screenToPlan(c.window), c.plan);
    }
}

TEST_F(IrrlichtSceneDesignerTest, Zooms) {
    // Each zoomIn doubles the plan zoom: 1, 2, 4.
    scene.zoomIn();
    scene.zoomIn();
    EXPECT_EQ(scene.planZoom(), 4);
    EXPECT_EQ(scene.camera()->getProjectionMatrix(), ortho(4));
    scene.resetZoom();
    EXPECT_EQ(scene.planZoom(), 1);
    EXPECT_EQ(scene.camera()->getProjectionMatrix(), ortho(1));

    scene.zoomIn();
    // Zooming in the perspective view leaves the plan zoom at the 2 set before the switch, and the
    // camera ends at half of its starting (0, 150, −200).
    scene.setPerspectiveView();
    scene.setPerspectiveProjection();
    scene.zoomIn();
    scene.resetZoom();
    EXPECT_EQ(scene.planZoom(), 2);
    EXPECT_EQ(scene.camera()->getPosition(), vector3df(0, 75, -100));
}

// The united box of the visible layers, the root layer's left out, fills
// the view: 1000 × 500 units in 800 × 600 pixels.
TEST_F(IrrlichtSceneDesignerTest, ZoomAllFitsTheScene) {
    auto* root = scene.addBuildingNode(IrrlichtSceneDesigner::RootLayerId);
    const irr::video::S3DVertex corners[3] = {irr::video::S3DVertex(-5000, 0, -5000, 0, 1, 0, 0, 0, 0),
                                              irr::video::S3DVertex(5000, 0, -5000, 0, 1, 0, 0, 0, 0),
                                              irr::video::S3DVertex(5000, 0, 5000, 0, 1, 0, 0, 0, 0)};
    const irr::u16 indices[3] = {0, 1, 2};
    root->setUnselectedGeometry(corners, 3, indices, 3);
    auto* layer = scene.addBuildingNode(1);
    const irr::video::S3DVertex plan[3] = {irr::video::S3DVertex(1, 0, 1, 0, 1, 0, 0, 0, 0),
                                           irr::video::S3DVertex(999, 0, 1, 0, 1, 0, 0, 0, 0),
                                           irr::video::S3DVertex(999, 0, 499, 0, 1, 0, 0, 0, 0)};
    layer->setUnselectedGeometry(plan, 3, indices, 3);
    // The visible layer spans x 1..999 and z 1..499, centred at (500, 250). The zoom is 0.98 ×
    // min(800 / 1000, 600 / 500) = 0.98 × 0.8 = 0.784.
    scene.zoomAll();
    EXPECT_FLOAT_EQ(scene.planZoom(), 0.784f);
    EXPECT_EQ(scene.target(), vector3df(500, 0, 250));

    scene.removeNode(reinterpret_cast<irr::scene::ISceneNode*>(layer));
    scene.zoomAll(); // the default box: 2 × 2 units
    // 0.98 × min(800 / 2, 600 / 2) = 0.98 × 300 = 294.
    EXPECT_FLOAT_EQ(scene.planZoom(), 0.98f * 300);
}

// The snap marker is an X of 10 by 10 pixels; the shape is one line for one
// point, a triangle for more.
TEST_F(IrrlichtSceneDesignerTest, FramesDrawTheShapeAndTheMarker) {
    scene.zoomIn();
    scene.setSnapMarker({10, 0, 20}, 1);
    scene.renderFrame();
    const auto& lines = scene.lastFrameLines();
    ASSERT_EQ(lines.size(), 2u);
    // At zoom 2 the 10-pixel marker is 5 units wide: 10 ± 2.5 in x and 20 ± 2.5 in z.
    EXPECT_EQ(lines[0].start.X, 7.5f);
    EXPECT_EQ(lines[0].end.X, 12.5f);
    EXPECT_EQ(lines[0].start.Z, 17.5f);
    EXPECT_EQ(lines[1].start.Z, 22.5f);
    // The marker lies on the near plane, just in front of the plan camera.
    EXPECT_EQ(lines[0].start.Y, scene.camera()->getPosition().Y - scene.camera()->getNearValue());
    scene.hideSnapMarker();

    scene.shape.points[0].Pos = {0, 0, 0};
    scene.shape.points[1].Pos = {10, 0, 0};
    scene.shape.points[2].Pos = {10, 0, 10};
    const struct {
        int points;
        size_t lines;
    } cases[] = {{0, 0}, {1, 1}, {2, 3}, {3, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.points);
        scene.shape.pointCount = c.points;
        scene.renderFrame();
        ASSERT_EQ(scene.lastFrameLines().size(), c.lines);
        if (c.lines == 3) {
            // The second line starts at point 1 and the third ends at point 2.
            EXPECT_EQ(scene.lastFrameLines()[1].start, vector3df(10, 0, 0));
            EXPECT_EQ(scene.lastFrameLines()[2].end, vector3df(10, 0, 10));
        }
    }
}
