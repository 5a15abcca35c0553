/*
 * Checks the orbiting camera wrapper on the null engine. The wrapper creates and activates an
 * engine camera, and its zooms and fly-tos start timed moves that animate() advances by the
 * settable clock, ending 250 ms after they start. Orbit and pan act at once and scale with the
 * viewport size, so most tests set 800 × 600 first; with a zero size, orbit does nothing. The
 * wrapper's own position and target are checked alongside the engine camera's, and the light
 * rotation follows the heading.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/SettableClock.h"
#include "tests/visualisation/NullEngine.h"
#include "visualisation/engine/ObjectNodeCamera.h"

using irr::core::vector3df;

namespace {

// Compares axis by axis within a tolerance, because orbit and zoom go through floating-point
// trigonometry.
void expectNear(const vector3df& actual, const vector3df& expected, float tolerance = 0.001f) {
    EXPECT_NEAR(actual.X, expected.X, tolerance);
    EXPECT_NEAR(actual.Y, expected.Y, tolerance);
    EXPECT_NEAR(actual.Z, expected.Z, tolerance);
}

class ObjectNodeCameraTest : public ::testing::Test {
protected:
    // Moves end 250 ms after they start: the test moves the clock there.
    void finishMove() {
        // advance takes seconds, so 0.25 is the full 250 ms of a move.
        clock.advance(0.25);
        camera.animate();
    }

    // Declared before the engine and the camera, so it is constructed before them and destroyed
    // after them.
    SettableClock clock;
    NullEngine null;
    ObjectNodeCamera camera{null.scene};
};

} // namespace

TEST_F(ObjectNodeCameraTest, StartPoseAndProjection) {
    auto* engineCamera = camera.getCamera();
    EXPECT_EQ(null.scene->getActiveCamera(), engineCamera);
    // The start pose is 10 up and 20 back from the origin, a distance of √500 ≈ 22.36.
    expectNear(engineCamera->getPosition(), {0, 10, -20});
    expectNear(engineCamera->getTarget(), {0, 0, 0});
    EXPECT_EQ(engineCamera->getUpVector(), vector3df(0, 1, 0));
    EXPECT_EQ(engineCamera->getNearValue(), 50.0f);
    EXPECT_EQ(engineCamera->getFarValue(), 100000.0f);
    // 32 taken as radians: the projection of a 33.46 degree view.
    EXPECT_EQ(engineCamera->getFOV(), 32.0f);
    // tan repeats every π, so a projection built from 32 rad equals one built from 32 − 10π ≈
    // 0.584 rad. Half of that, 16 − 5π ≈ 0.292, gives 1/tan ≈ 3.326 for entry 5.
    const float vertical = static_cast<float>(32 - 10 * M_PI);
    EXPECT_NEAR(vertical * irr::core::RADTODEG, 33.46f, 0.01f);
    EXPECT_NEAR(engineCamera->getProjectionMatrix()[5], 3.32632f, 0.0001f);
    EXPECT_NEAR(engineCamera->getProjectionMatrix()[5], 1 / std::tan(vertical / 2), 0.0001f);
    EXPECT_FALSE(camera.isMoving());
}

TEST_F(ObjectNodeCameraTest, ZoomsHalveAndDoubleTheDistance) {
    const float first = camera.getPosition().getDistanceFrom(camera.getTarget());
    // Each zoom is finished before the next one starts. Two halvings and one doubling leave half
    // the first distance.
    camera.zoomIn();
    finishMove();
    camera.zoomIn();
    finishMove();
    EXPECT_NEAR(camera.getPosition().getDistanceFrom(camera.getTarget()), first / 4, 0.001f);
    camera.zoomOut();
    finishMove();
    EXPECT_NEAR(camera.getPosition().getDistanceFrom(camera.getTarget()), first / 2, 0.001f);
    expectNear(camera.getCamera()->getPosition(), camera.getPosition());
}

TEST_F(ObjectNodeCameraTest, ZoomAfterPanKeepsThePannedTarget) {
    camera.setViewportSize(800, 600);
    // Panning shifts the position and the target together. The zoom then halves the distance
    // toward the shifted target, not toward the origin.
    camera.pan(10, 5);
    const vector3df before = camera.getPosition();
    const vector3df target = camera.getTarget();
    camera.zoomIn();
    finishMove();
    expectNear(camera.getTarget(), target);
    expectNear(camera.getPosition(), target + (before - target) / 2);
}

TEST_F(ObjectNodeCameraTest, AnimateHalfwayAndAtTheEnd) {
    camera.zoomIn();
    EXPECT_TRUE(camera.isMoving());
    // An animate at the start time changes nothing. At 125 of 250 ms the camera is halfway from
    // (0,10,-20) to (0,5,-10), that is (0,7.5,-15), and at 250 ms the move ends.
    camera.animate();
    expectNear(camera.getPosition(), {0, 10, -20});
    clock.advance(0.125);
    camera.animate();
    expectNear(camera.getPosition(), {0, 7.5f, -15});
    expectNear(camera.getCamera()->getPosition(), {0, 7.5f, -15});
    EXPECT_TRUE(camera.isMoving());
    clock.advance(0.125);
    camera.animate();
    expectNear(camera.getPosition(), {0, 5, -10});
    EXPECT_FALSE(camera.isMoving());
}

TEST_F(ObjectNodeCameraTest, OrbitAcrossTheWholeWidthTurnsOnce) {
    camera.setViewportSize(800, 600);
    // 800 px of width is one turn, so 200 px is 90°, taking (0,10,-20) to (-20,10,0). The next 600
    // px completes the turn.
    camera.orbit(200, 0); // a quarter turn
    expectNear(camera.getPosition(), {-20, 10, 0});
    camera.orbit(600, 0);
    expectNear(camera.getPosition(), {0, 10, -20});
    expectNear(camera.getCamera()->getPosition(), {0, 10, -20});
}

TEST_F(ObjectNodeCameraTest, OrbitUpTiltsInTheVerticalPlane) {
    camera.setViewportSize(800, 600);
    const float distance = camera.getPosition().getLength();
    // 100 of 600 px tilts upward while X stays 0 and the distance from the origin is kept.
    camera.orbit(0, 100); // a sixth of the height: 30 degrees up
    EXPECT_NEAR(camera.getPosition().X, 0, 0.001f);
    EXPECT_NEAR(camera.getPosition().getLength(), distance, 0.001f);
    EXPECT_GT(camera.getPosition().Y, 10);
}

TEST_F(ObjectNodeCameraTest, PanMovesOneUnitAPixelAlongTheAzimuth) {
    camera.setViewportSize(800, 600);
    // 10 px moves 10 units: the position's z goes from -20 to -10 and the target's from 0 to 10.
    camera.pan(10, 0); // position.x is 0, z negative: azimuth 180
    expectNear(camera.getPosition(), {0, 10, -10});
    expectNear(camera.getTarget(), {0, 0, 10});

    ObjectNodeCamera side(null.scene);
    // This orbit comes before any viewport size, so it leaves the camera at its start pose.
    side.orbit(0, 0);
    side.setViewportSize(800, 600);
    side.orbit(200, 0); // to (-20, 10, 0)
    // 400 px is half a turn, from (-20,10,0) to (20,10,0).
    side.orbit(400, 0); // to (20, 10, 0)
    expectNear(side.getPosition(), {20, 10, 0});
    side.pan(10, 0);
    // From this side the same pan moves both position and target along −z.
    expectNear(side.getPosition(), {20, 10, -10});
    expectNear(side.getTarget(), {0, 0, -10});
}

TEST_F(ObjectNodeCameraTest, NoViewportSizeNoTurnsAndNoAspect) {
    const float aspect = camera.getCamera()->getAspectRatio();
    // A zero size is ignored for the aspect ratio, keeps orbit from turning, and leaves the
    // projection finite.
    camera.setViewportSize(0, 0);
    EXPECT_EQ(camera.getCamera()->getAspectRatio(), aspect);
    camera.orbit(30, 40);
    expectNear(camera.getPosition(), {0, 10, -20});
    EXPECT_TRUE(std::isfinite(camera.getCamera()->getProjectionMatrix()[0]));
}

TEST_F(ObjectNodeCameraTest, FlyToBoxFromAboveLooksDownAtFortyFiveDegrees) {
    camera.setViewportSize(800, 600);
    // The box centre is (200,25,150), and the fly-to must aim there.
    const irr::core::aabbox3df box(100, 0, 100, 300, 50, 200);
    camera.flyToBox(box, true);
    finishMove();
    const vector3df centre = box.getCenter();
    expectNear(camera.getTarget(), centre);
    const vector3df offset = camera.getPosition() - centre;
    // A vertical offset equal to the horizontal distance means looking down at 45°.
    EXPECT_NEAR(offset.Y, std::sqrt(offset.X * offset.X + offset.Z * offset.Z), 0.01f);
    EXPECT_GT(offset.Y, 50);

    // From the front: three fifths of the box's height above its bottom.
    camera.flyToBox(box, false);
    finishMove();
    // Three fifths of the box height of 50, above its bottom at 0, gives 30.
    EXPECT_NEAR(camera.getPosition().Y, 30, 0.001f);
}

TEST_F(ObjectNodeCameraTest, LightFollowsTheViewHeading) {
    expectNear(camera.getLightRotation(), {45, 0, 0});
    camera.setViewportSize(800, 600);
    camera.orbit(200, 0); // at (-20, 10, 0), looking along +x
    // The light keeps a pitch of 45 and takes the heading, which is 90 after a quarter turn.
    expectNear(camera.getLightRotation(), {45, 90, 0});
}
