/*
 * Runs the designer's view: one Irrlicht device, one camera and one directional light, switched
 * between a top-down orthographic plan and a perspective view. Each view keeps its own camera
 * pose, so switching back restores where the user was. init must come first; every other call
 * checks for a device or camera and does nothing without one. Each frame draws the scene, then the
 * outline of the shape being drawn and the snap marker over it, and records those lines for
 * lastFrameLines.
 */
#include "visualisation/engine/IrrlichtSceneDesigner.h"

#include <irrlicht/irrlicht.h>

#include <algorithm>
#include <cmath>

#include "visualisation/engine/ObjectNodeBuildingDesigner.h"
#include "visualisation/engine/ObjectNodeImage.h"
#include "visualisation/engine/ViewDepth.h"

using irr::core::vector3df;
using irr::video::SColor;
using irr::video::SColorf;
using visualisation::engine::EngineDevice;
using visualisation::engine::EngineDriver;

// Line materials for the snap marker and the shape outline; init fills them in.
struct IrrlichtSceneDesigner::Materials {
    irr::video::SMaterial marker;
    irr::video::SMaterial shape;
};

namespace {

// With lighting off, the lines keep their own colour whatever the scene's lights are.
void setLineMaterial(irr::video::SMaterial& material, SColor diffuse) {
    material.DiffuseColor = diffuse;
    material.ColorMaterial = irr::video::ECM_NONE;
    material.NormalizeNormals = true;
    material.Lighting = false;
}

// The node kinds whose boxes make up the scene when fitting the view;
// lights and cameras are not among them.
bool countsForTheView(irr::scene::ESCENE_NODE_TYPE type) {
    using namespace irr::scene;
    switch (type) {
    case ESNT_MD3_SCENE_NODE: case ESNT_CUBE: case ESNT_Q3SHADER_SCENE_NODE: case ESNT_MESH:
    case ESNT_ANIMATED_MESH: case ESNT_PARTICLE_SYSTEM: case ESNT_BILLBOARD: case ESNT_UNKNOWN:
    case ESNT_SPHERE: case ESNT_WATER_SURFACE: case ESNT_TEXT:
        return true;
    default:
        return false;
    }
}

// Grows box over every visible descendant whose kind counts and whose box is not empty. The first
// such box replaces the caller's initial box, and started records that. The root layer's node is
// skipped together with its whole subtree, because the continue also skips the recursion.
void collectBox(irr::scene::ISceneNode* node, irr::core::aabbox3df& box, bool& started) {
    const auto& children = node->getChildren();
    for (auto it = children.begin(); it != children.end(); ++it) {
        irr::scene::ISceneNode* c = *it;
        if (!c->isVisible() || c->getID() == IrrlichtSceneDesigner::RootLayerId) continue;
        if (!c->getBoundingBox().isEmpty() && countsForTheView(c->getType())) {
            if (started)
                box.addInternalBox(c->getBoundingBox());
            else
                box = c->getBoundingBox();
            started = true;
        }
        collectBox(c, box, started);
    }
}

} // namespace

IrrlichtSceneDesigner::IrrlichtSceneDesigner() : materials_(std::make_unique<Materials>()) {}

IrrlichtSceneDesigner::~IrrlichtSceneDesigner() { close(); }

bool IrrlichtSceneDesigner::init(std::uintptr_t window, int width, int height, EngineDriver driver) {
    // Dropping any earlier device first lets init be called again on the same object.
    close();
    hideSnapMarker();
    // Clearing the flag makes setPlanView below take its switching branch: the default pose (0,
    // 150, -200) is kept as the perspective pose and the camera moves to the plan pose high above
    // the origin.
    planMode_ = false;
    width_ = width > 0 ? static_cast<irr::u32>(width) : 0;
    height_ = height > 0 ? static_cast<irr::u32>(height) : 0;
    engine_ = EngineDevice::create(window, width, height, driver);
    if (!engine_) return false;
    planZoom_ = 1;
    driver_ = engine_->driver();
    manager_ = engine_->device()->getSceneManager();
    position_.set(0, 150, -200);
    target_.set(0, 0, 0);
    planPosition_.set(0, 100000000, 0);
    planTarget_.set(0, 0, 0);
    // The camera must exist before setPlanView and setOrthoProjection, which do nothing without
    // it. The light must likewise exist before setPlanLights, which uses it.
    camera_ = manager_->addCameraSceneNode(nullptr, position_, target_, -1, true);
    setPlanView();
    near_ = 50;
    far_ = 200000000;
    setOrthoProjection();
    light_ = manager_->addLightSceneNode(nullptr, {0, 0, 0}, SColorf(1, 1, 1, 1), 100, -1);
    setPlanLights();
    setLineMaterial(materials_->marker, SColor(255, 0, 0, 128));
    setLineMaterial(materials_->shape, SColor(128, 0, 0, 255));
    shape.pointCount = 0;
    return true;
}

void IrrlichtSceneDesigner::close() {
    engine_.reset();
    driver_ = nullptr;
    manager_ = nullptr;
    camera_ = nullptr;
    light_ = nullptr;
}

void IrrlichtSceneDesigner::placeCamera(const vector3df& up) {
    if (!camera_) return;
    camera_->setPosition(position_);
    camera_->setUpVector(up);
    camera_->setTarget(target_);
}

void IrrlichtSceneDesigner::setPlanView() {
    if (!planMode_) {
        perspectivePosition_ = position_;
        perspectiveTarget_ = target_;
        planMode_ = true;
        position_ = planPosition_;
        target_ = planTarget_;
    }
    // The plan camera looks straight down the Y axis, so +Y cannot serve as up. With +Z as up, the
    // plan's +Z points to the top of the window.
    placeCamera({0, 0, 1});
}

void IrrlichtSceneDesigner::setPerspectiveView() {
    if (planMode_) {
        planPosition_ = position_;
        planTarget_ = target_;
        planMode_ = false;
        position_ = perspectivePosition_;
        target_ = perspectiveTarget_;
    }
    placeCamera({0, 1, 0});
}

void IrrlichtSceneDesigner::setPlanLights() {
    if (!manager_) return;
    manager_->setAmbientLight(SColorf(0, 0, 0, 1));
    manager_->setShadowColor(SColor(255, 30, 30, 30));
    light_->setPosition({0, 1, 0});
    light_->setRotation({90, 0, 0});
    irr::video::SLight data;
    data.Type = irr::video::ELT_DIRECTIONAL;
    data.AmbientColor = SColorf(0.1f, 0.1f, 0.1f, 1.0f);
    data.DiffuseColor = SColorf(1, 1, 1, 1);
    data.SpecularColor = SColorf(0.4f, 0.4f, 0.4f, 1.0f);
    data.Position.set(0, 0, 0);
    data.CastShadows = false;
    light_->setLightData(data);
    clearColor_ = SColor(255, 255, 255, 255);
}

void IrrlichtSceneDesigner::setPerspectiveLights() {
    if (!manager_) return;
    manager_->setAmbientLight(SColorf(SColor(128, 98, 105, 116)));
    manager_->setShadowColor(SColor(255, 30, 30, 30));
    light_->setRotation({45, 10, 3});
    irr::video::SLight data;
    data.Type = irr::video::ELT_DIRECTIONAL;
    data.DiffuseColor = SColorf(SColor(128, 200, 200, 160));
    data.AmbientColor = SColorf(0, 0, 0, 0);
    data.SpecularColor = SColorf(0, 0, 0, 0);
    data.CastShadows = true;
    light_->setLightData(data);
    clearColor_ = SColor(255, 201, 226, 246);
}

void IrrlichtSceneDesigner::setPerspectiveProjection() {
    if (!camera_) return;
    // Radians, as the viewer's camera: a vertical view of about 33.46°.
    camera_->setFOV(32.0f);
    camera_->setNearValue(near_);
    camera_->setFarValue(far_);
}

void IrrlichtSceneDesigner::setOrthoProjection() {
    if (!camera_) return;
    irr::core::matrix4 projection;
    // The view spans width_/planZoom_ by height_/planZoom_ scene units, so one pixel is
    // 1/planZoom_ units. For example, 800 pixels at zoom 2 show 400 units.
    projection.buildProjectionMatrixOrthoLH(width_ / planZoom_, height_ / planZoom_, near_, far_);
    camera_->setProjectionMatrix(projection, true);
}

void IrrlichtSceneDesigner::drawLine(const vector3df& start, const vector3df& end, SColor color) {
    driver_->draw3DLine(start, end, color);
    lines_.push_back({start, end, color});
}

void IrrlichtSceneDesigner::renderFrame() {
    if (!driver_) return;
    // Emptied first so that lastFrameLines holds only the lines of the frame being drawn.
    lines_.clear();
    driver_->beginScene(true, true, clearColor_);
    manager_->drawAll();
    // The outline and the marker are given in scene coordinates; this undoes whatever transform
    // the last drawn node left behind.
    driver_->setTransform(irr::video::ETS_WORLD, irr::core::IdentityMatrix);
    if (shape.pointCount >= 1) {
        driver_->setMaterial(materials_->shape);
        // Join indices are clamped to 2, so a join can never read past the three points.
        const auto point = [&](int join) { return shape.points[std::min<irr::u16>(shape.joins[join], 2)].Pos; };
        const SColor blue(255, 0, 0, 255); // alpha, red, green, blue
        // One point draws just the edge from the first to the second join. Two or more close the
        // triangle.
        drawLine(point(0), point(1), blue);
        if (shape.pointCount >= 2) {
            drawLine(point(1), point(2), blue);
            drawLine(point(0), point(2), blue);
        }
    }
    drawSnapMarker();
    driver_->endScene();
}

void IrrlichtSceneDesigner::drawSnapMarker() {
    if (markerKind_ != 1) return;
    driver_->setMaterial(materials_->marker);
    // Just inside the plan camera's near plane: over everything.
    const float y = camera_->getPosition().Y - camera_->getNearValue();
    // Five pixels converted to scene units. At zoom 2 the arms reach 2.5 units from the point, so
    // the cross keeps the same size on screen at any zoom.
    const float d = 5 / planZoom_; // 5 pixels
    const float x = markerPoint_.X, z = markerPoint_.Z;
    const SColor color(255, 50, 50, 200);
    drawLine({x - d, y, z - d}, {x + d, y, z + d}, color);
    drawLine({x - d, y, z + d}, {x + d, y, z - d}, color);
}

void IrrlichtSceneDesigner::setSnapMarker(const vector3df& point, int kind) {
    markerPoint_ = point;
    markerKind_ = kind;
}

void IrrlichtSceneDesigner::resize(int width, int height) {
    // Sizes that are zero or negative are ignored, so the last valid size stays in use.
    if (!driver_ || width <= 0 || height <= 0) return;
    width_ = static_cast<irr::u32>(width);
    height_ = static_cast<irr::u32>(height);
    engine_->resize(width, height);
    if (planMode_) {
        setOrthoProjection();
    } else {
        camera_->setAspectRatio(static_cast<float>(width) / static_cast<float>(height));
        setPerspectiveProjection();
    }
}

vector3df IrrlichtSceneDesigner::screenToPlan(const vector3df& point) const {
    const float w = static_cast<float>(width_), h = static_cast<float>(height_);
    // Worked example in an 800×600 window with zoom 2 and target (100, 0, 50): window point (500,
    // _, 100) gives X = 100 + 100/2 = 150 and Z = 50 + (500 − 300)/2 = 150. Window y grows
    // downward, and plan Z grows upward.
    return {target_.X + (point.X - w / 2) / planZoom_, 0, target_.Z + ((h - point.Z) - h / 2) / planZoom_};
}

void IrrlichtSceneDesigner::panPlan(const vector3df& offset) {
    // Position and target move together, so the viewing direction stays the same; subtracting
    // moves the view opposite to the offset.
    position_.X -= offset.X;
    position_.Z -= offset.Z;
    target_.X -= offset.X;
    target_.Z -= offset.Z;
    if (camera_) {
        camera_->setPosition(position_);
        camera_->setTarget(target_);
    }
}

void IrrlichtSceneDesigner::centerPlanOn(const vector3df& point) {
    // Only X and Z change, so the camera keeps its height.
    position_.X = target_.X = point.X;
    position_.Z = target_.Z = point.Z;
    if (camera_) {
        camera_->setPosition(position_);
        camera_->setTarget(target_);
    }
}

void IrrlichtSceneDesigner::setPerspectiveCamera(const vector3df& position, const vector3df& target) {
    perspectivePosition_ = position;
    perspectiveTarget_ = target;
    setPerspectiveView();
}

void IrrlichtSceneDesigner::zoomIn() {
    if (planMode_) {
        // In plan, doubling the zoom halves the span of scene units the window shows.
        planZoom_ *= 2;
        setOrthoProjection();
        return;
    }
    // In perspective the camera moves halfway toward the target along its line of sight. zoomOut
    // doubles that distance instead.
    position_ = target_ + (position_ - target_) / 2;
    if (camera_) camera_->setPosition(position_);
    setPerspectiveProjection();
}

void IrrlichtSceneDesigner::zoomOut() {
    if (planMode_) {
        planZoom_ /= 2;
        setOrthoProjection();
        return;
    }
    position_ = target_ + (position_ - target_) * 2;
    if (camera_) camera_->setPosition(position_);
    setPerspectiveProjection();
}

void IrrlichtSceneDesigner::resetZoom() {
    // Only the plan view has a zoom factor; the perspective zoom lives in the camera distance.
    if (!planMode_) return;
    planZoom_ = 1;
    setOrthoProjection();
}

void IrrlichtSceneDesigner::zoomAll() {
    if (!manager_) return;
    // If no node counts, this two-unit cube around the origin is what gets fitted.
    irr::core::aabbox3df box(-1, -1, -1, 1, 1, 1);
    bool started = false;
    collectBox(manager_->getRootSceneNode(), box, started);
    const vector3df extent = box.getExtent();
    // The 0.98 leaves a 2% margin. Worked example: in 800×600 with an extent of 400 in X and 200
    // in Z, min(2, 3) gives a zoom of 1.96.
    planZoom_ = 0.98f * std::min(width_ / extent.X, height_ / extent.Z);
    if (planMode_) {
        setOrthoProjection();
        centerPlanOn(box.getCenter());
        return;
    }
    // The perspective camera keeps its current viewing direction and is moved along it, to face
    // the box's centre.
    vector3df dir = position_ - target_;
    dir.normalize();
    const vector3df target = box.getCenter();
    float sides[3] = {extent.X, extent.Y, extent.Z};
    std::sort(sides, sides + 3);
    // s is the diagonal over the box's two longest sides. It is mapped linearly between the view's
    // near and far sides onto its depth, and that result is added to the near distance to place
    // the camera.
    const float M = sides[2], m = sides[1];
    const float s = std::sqrt(M * M + m * m);
    const ViewDepth view = viewDepthOf(camera_->getProjectionMatrix());
    const float distance = camera_->getNearValue() + (s - view.nearSide) / (view.farSide - view.nearSide) * view.depth;
    setPerspectiveCamera(target + dir * distance, target);
}

ObjectNodeBuildingDesigner* IrrlichtSceneDesigner::addBuildingNode(int id) {
    auto* node = new ObjectNodeBuildingDesigner(manager_->getRootSceneNode(), manager_, id);
    // From here on the pointer stays valid only while the node is in the scene; removeNode ends
    // that.
    node->drop(); // the scene holds it
    return node;
}

ObjectNodeDesigner* IrrlichtSceneDesigner::addDesignerNode(int id) {
    auto* node = new ObjectNodeDesigner(manager_->getRootSceneNode(), manager_, id);
    node->drop();
    return node;
}

ObjectNodeImage* IrrlichtSceneDesigner::addImageNode(int id) {
    auto* node = new ObjectNodeImage(manager_->getRootSceneNode(), manager_, id);
    node->drop();
    return node;
}

void IrrlichtSceneDesigner::removeNode(irr::scene::ISceneNode* node) {
    // A null node is ignored.
    if (node) node->remove();
}
