#pragma once
// Engine side (C++17): includes the engine's scene headers.
#include <irrlicht/irrlicht.h>

// How a projection's view widens with distance: the smaller side of its
// near and of its far plane's rectangle, and the depth between the planes.
// Only the projection shapes them, so they hold whatever view the camera
// had at its last frame.
struct ViewDepth {
    float nearSide;
    float farSide;
    float depth;
};

ViewDepth viewDepthOf(const irr::core::matrix4& projection);
