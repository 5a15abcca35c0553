#pragma once
// Engine side (C++17): includes the engine's scene headers.
#include <irrlicht/irrlicht.h>

// The viewer's orbit camera: drags turn it around its target or move both
// across the ground; zooms and flights to a box are moves of 250 ms timed by
// the tick count (Czas::TickMs), advanced by animate() once a frame.
class ObjectNodeCamera {
public:
    explicit ObjectNodeCamera(irr::scene::ISceneManager* manager);

    void setViewportSize(int width, int height);
    void orbit(float dx, float dy);
    void pan(float dx, float dy);
    void zoomIn();
    void zoomOut();
    void flyToBox(const irr::core::aabbox3df& box, bool fromAbove);
    void animate();
    irr::core::vector3df getLightRotation() const;
    void updateCamera();

    irr::scene::ICameraSceneNode* getCamera() const { return camera_; }
    const irr::core::vector3df& getPosition() const { return position_; }
    const irr::core::vector3df& getTarget() const { return target_; }
    bool isMoving() const { return moving_; }
    int getViewportWidth() const { return width_; }
    int getViewportHeight() const { return height_; }

private:
    void startMove(const irr::core::vector3df& endPosition, const irr::core::vector3df& endTarget);

    int width_ = 0;
    int height_ = 0;
    irr::scene::ICameraSceneNode* camera_;
    irr::core::vector3df position_{0, 10, -20};
    irr::core::vector3df target_{0, 0, 0};
    irr::core::vector3df startPosition_, startTarget_, endPosition_, endTarget_;
    irr::u32 endTime_ = 0;
    irr::u32 duration_ = 250;
    bool moving_ = false;
};
