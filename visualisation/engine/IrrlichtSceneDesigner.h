#pragma once
// Names no scene type: the designer's window (C++20) includes it.
#include <irrlicht/S3DVertex.h>
#include <irrlicht/SColor.h>
#include <irrlicht/aabbox3d.h>
#include <irrlicht/vector3d.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "visualisation/engine/EngineDevice.h"

namespace irr::scene {
class ISceneManager;
class ISceneNode;
class ICameraSceneNode;
class ILightSceneNode;
} // namespace irr::scene
class ObjectNodeDesigner;
class ObjectNodeBuildingDesigner;
class ObjectNodeImage;

// The engine's side of the visualisation designer: one camera that is
// either a top-down orthographic plan view or a perspective view (each
// keeps its own pose across switches), the lights of each view, frames with
// the outline of the shape being drawn and the snap marker, plan points of
// window points, pans, zooms and the scene's nodes.
class IrrlichtSceneDesigner {
public:
    // The id of the root layer's node, which fitting the view leaves out,
    // and of the background picture.
    static constexpr int RootLayerId = 16777215;
    static constexpr int PictureId = 16777214;

    // The shape the drawing tools are placing: its points and how they join.
    struct Shape {
        int pointCount = 0;
        irr::video::S3DVertex points[3];
        irr::u16 joins[3] = {0, 1, 2};
    };
    // A line of the last frame drawn over the scene.
    struct Line {
        irr::core::vector3df start, end;
        irr::video::SColor color;
    };

    IrrlichtSceneDesigner();
    ~IrrlichtSceneDesigner();

    // Creates the device in the window (an X window id; none for the null
    // driver), starting in the plan view; false when the engine cannot.
    bool init(std::uintptr_t window, int width, int height, visualisation::engine::EngineDriver driver);
    void close();

    void setPlanView();
    void setPerspectiveView();
    void setPlanLights();
    void setPerspectiveLights();
    void setPerspectiveProjection();
    void setOrthoProjection();
    void renderFrame();
    void setSnapMarker(const irr::core::vector3df& point, int kind);
    void hideSnapMarker() { markerKind_ = 0; }
    void resize(int width, int height);
    // A window point given as (x, any, y), pixels from the top-left corner.
    irr::core::vector3df screenToPlan(const irr::core::vector3df& point) const;
    void panPlan(const irr::core::vector3df& offset);
    void centerPlanOn(const irr::core::vector3df& point);
    void setPerspectiveCamera(const irr::core::vector3df& position, const irr::core::vector3df& target);
    void zoomIn();
    void zoomOut();
    void resetZoom();
    void zoomAll();
    irr::core::vector3df getCameraReferencePoint() const { return position_ + target_; }

    ObjectNodeBuildingDesigner* addBuildingNode(int id);
    ObjectNodeDesigner* addDesignerNode(int id);
    ObjectNodeImage* addImageNode(int id);
    void removeNode(irr::scene::ISceneNode* node);

    Shape shape;

    bool planMode() const { return planMode_; }
    float planZoom() const { return planZoom_; }
    const irr::core::vector3df& position() const { return position_; }
    const irr::core::vector3df& target() const { return target_; }
    irr::video::SColor clearColor() const { return clearColor_; }
    const std::vector<Line>& lastFrameLines() const { return lines_; }
    irr::scene::ICameraSceneNode* camera() const { return camera_; }
    irr::scene::ISceneManager* sceneManager() const { return manager_; }
    visualisation::engine::EngineDevice* engine() const { return engine_.get(); }

private:
    struct Materials;
    void drawLine(const irr::core::vector3df& start, const irr::core::vector3df& end, irr::video::SColor color);
    void drawSnapMarker();
    void placeCamera(const irr::core::vector3df& up);

    std::unique_ptr<visualisation::engine::EngineDevice> engine_;
    std::unique_ptr<Materials> materials_;
    irr::video::IVideoDriver* driver_ = nullptr;
    irr::scene::ISceneManager* manager_ = nullptr;
    irr::scene::ICameraSceneNode* camera_ = nullptr;
    irr::scene::ILightSceneNode* light_ = nullptr;
    irr::video::SColor clearColor_{255, 255, 255, 255};
    bool planMode_ = false;
    irr::core::vector3df position_{0, 150, -200}, target_{0, 0, 0};
    irr::core::vector3df perspectivePosition_{0, 150, -200}, perspectiveTarget_{0, 0, 0};
    irr::core::vector3df planPosition_{0, 100000000, 0}, planTarget_{0, 0, 0};
    irr::u32 width_ = 0, height_ = 0;
    float near_ = 50, far_ = 200000000;
    float planZoom_ = 1;
    int markerKind_ = 0;
    irr::core::vector3df markerPoint_;
    std::vector<Line> lines_;
};
