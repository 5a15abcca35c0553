/*
 * Measures only the projection's frustum: each side is the shorter edge of a plane's rectangle,
 * and the depth is the far plane's distance from a point on the near plane.
 */
#include "visualisation/engine/ViewDepth.h"

#include <algorithm>
#include <cmath>

ViewDepth viewDepthOf(const irr::core::matrix4& projection) {
    const irr::scene::SViewFrustum f(projection);
    const auto& nearPlane = f.planes[irr::scene::SViewFrustum::VF_NEAR_PLANE];
    // With a unit normal, Normal·p + D = 0 puts Normal × −D on the plane; fabs drops the sign of
    // the distance.
    const irr::core::vector3df onNear = nearPlane.Normal * -nearPlane.D;
    return {std::min(f.getNearLeftUp().getDistanceFrom(f.getNearRightUp()),
                     f.getNearRightUp().getDistanceFrom(f.getNearRightDown())),
            std::min(f.getFarLeftUp().getDistanceFrom(f.getFarRightUp()),
                     f.getFarRightUp().getDistanceFrom(f.getFarRightDown())),
            std::fabs(f.planes[irr::scene::SViewFrustum::VF_FAR_PLANE].getDistanceTo(onNear))};
}
