#include "visualisation/engine/ObjectNodeCamera.h"

#include <algorithm>
#include <cmath>

#include "core/Czas.h"
#include "visualisation/engine/ViewDepth.h"

namespace {

// atan2(x, z) in degrees, in [0, 360): the heading of a vector in the plan.
double heading(const irr::core::vector3df& v) {
    double yaw = std::atan2(static_cast<double>(v.X), static_cast<double>(v.Z)) * irr::core::RADTODEG64;
    if (yaw < 0) yaw += 360;
    if (yaw >= 360) yaw -= 360;
    return yaw;
}

} // namespace

ObjectNodeCamera::ObjectNodeCamera(irr::scene::ISceneManager* manager)
    : camera_(manager->addCameraSceneNode(nullptr, {0, 0, 0}, {0, 0, 0}, -1, true)) {
    camera_->setUpVector({0, 1, 0});
    updateCamera();
    // The engine takes radians: 32 gives the view the system has always
    // shown (1 / tan(16) is the projection of about 33.46 degrees).
    camera_->setFOV(32.0f);
    camera_->setNearValue(50.0f);
    camera_->setFarValue(100000.0f);
}

void ObjectNodeCamera::setViewportSize(int width, int height) {
    width_ = width;
    height_ = height;
    // No aspect ratio for an empty view: it would divide by zero.
    if (width > 0 && height > 0) camera_->setAspectRatio(static_cast<float>(width) / static_cast<float>(height));
}

void ObjectNodeCamera::orbit(float dx, float dy) {
    if (dx != 0 && width_ > 0) position_.rotateXZBy(-dx / width_ * 360.0, target_);
    if (dy != 0 && height_ > 0) {
        // The heading of the position itself, seen from the scene's origin.
        const double yaw = heading(position_);
        position_.rotateXZBy(yaw, target_);
        position_.rotateYZBy(-dy / height_ * 180.0, target_);
        position_.rotateXZBy(-yaw, target_);
    }
    updateCamera();
}

void ObjectNodeCamera::pan(float dx, float dy) {
    const double azimuth = position_.getSphericalCoordinateAngles().Y;
    irr::core::vector3df d(-dy, 0, -dx);
    d.rotateXZBy(azimuth);
    position_ += d;
    target_ += d;
    updateCamera();
}

void ObjectNodeCamera::startMove(const irr::core::vector3df& endPosition, const irr::core::vector3df& endTarget) {
    startPosition_ = position_;
    startTarget_ = target_;
    endPosition_ = endPosition;
    endTarget_ = endTarget;
    endTime_ = Czas::TickMs() + duration_;
    moving_ = true;
}

void ObjectNodeCamera::zoomIn() { startMove(target_ + (position_ - target_) / 2, target_); }

void ObjectNodeCamera::zoomOut() { startMove(target_ + (position_ - target_) * 2, target_); }

void ObjectNodeCamera::flyToBox(const irr::core::aabbox3df& box, bool fromAbove) {
    irr::core::vector3df dir = position_ - target_;
    dir.normalize();
    const irr::core::vector3df endTarget = box.getCenter();
    const irr::core::vector3df extent = box.getExtent();
    const float s = std::max({extent.X, extent.Y, extent.Z});

    // The smaller side of the view's cross-section grows linearly from the
    // near plane to the far one.
    const ViewDepth view = viewDepthOf(camera_->getProjectionMatrix());
    const float nearSide = view.nearSide;
    const float farSide = view.farSide;
    const float nearValue = camera_->getNearValue();
    const float farValue = camera_->getFarValue();
    const float distance = nearValue + (s - nearSide) / (farSide - nearSide) * (farValue - nearValue);

    irr::core::vector3df endPosition = endTarget + dir * distance;
    if (fromAbove) {
        const float dx = endPosition.X - endTarget.X;
        const float dz = endPosition.Z - endTarget.Z;
        endPosition.Y = endTarget.Y + std::sqrt(dx * dx + dz * dz);
    } else {
        const float bottom = std::trunc(endTarget.Y - extent.Y / 2);
        endPosition.Y = bottom + extent.Y / 5 * 3;
    }
    startMove(endPosition, endTarget);
}

void ObjectNodeCamera::animate() {
    if (!moving_) return;
    const irr::u32 now = Czas::TickMs();
    // Unsigned difference: the tick count wraps every 49.7 days.
    const irr::u32 left = endTime_ - now;
    if (left != 0 && left <= duration_) {
        const double r = static_cast<double>(left) / duration_;
        position_ = startPosition_.getInterpolated(endPosition_, r);
        target_ = startTarget_.getInterpolated(endTarget_, r);
        updateCamera();
        return;
    }
    position_ = endPosition_;
    target_ = endTarget_;
    updateCamera();
    moving_ = false;
}

irr::core::vector3df ObjectNodeCamera::getLightRotation() const {
    return {45, static_cast<irr::f32>(heading(target_ - position_)), 0};
}

void ObjectNodeCamera::updateCamera() {
    camera_->setPosition(position_);
    camera_->setTarget(target_);
}
