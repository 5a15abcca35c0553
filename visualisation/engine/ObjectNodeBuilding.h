#pragma once
// Engine side (C++17): includes the engine's scene headers.
#include <irrlicht/irrlicht.h>

#include <memory>
#include <optional>
#include <string>

#include "visualisation/engine/ObjectNodeDescription.h"

// A layer of the viewer drawn as a prism: a floor at its level, a roof at
// level plus height and walls along the outline of its plan. Without a plan
// it stands, invisible, for one of a layer's buttons or event kinds. It
// carries three colours, glows in an alarm colour, can be made translucent,
// owns its caption and answers picking through a triangle selector.
class ObjectNodeBuilding : public irr::scene::ISceneNode {
public:
    ObjectNodeBuilding(irr::scene::ISceneNode* parent, irr::scene::ISceneManager* manager, irr::s32 id);
    ~ObjectNodeBuilding() override;

    void setObjectId(int id) { objectId_ = id; }
    int getObjectId() const { return objectId_; }
    // UTF-8; null leaves no caption.
    void setCaption(const char* caption);
    const char* getCaption() const { return name_ ? name_->c_str() : nullptr; }
    void setColors(irr::video::SColor floor, irr::video::SColor walls, irr::video::SColor roof);
    // Taking effect at the next buildGeometry.
    void setLevelAndHeight(float level, float height);
    float getLevel() const { return level_; }
    float getHeight() const { return height_; }
    void setView(int view) { view_ = view; }
    int getView() const { return view_; }
    void setKind(int kind) { kind_ = kind; }
    int getKind() const { return kind_; }
    void setButtonId(int id) { buttonId_ = id; }
    int getButtonId() const { return buttonId_; }
    void setEventKindId(int id) { eventKindId_ = id; }
    int getEventKindId() const { return eventKindId_; }
    void setCaptionPlacement(int placement) { captionPlacement_ = placement; }
    int getCaptionPlacement() const { return captionPlacement_; }

    // The plan: three indices a triangle, the rest dropped. A plan the
    // 16-bit buffers cannot hold (over 65,535 indices, an index past the
    // vertices) is refused and leaves the plan empty; false then.
    bool setFootprint(const irr::video::S3DVertex* vertices, int vertexCount, const irr::u16* indices, int indexCount);
    // Walls, floor and roof from the plan, level and height, then picking and
    // the box. A plan of more outline edges than the walls' 16-bit indices
    // reach (10,922) gets floor and roof without walls; false then.
    bool buildGeometry();
    // The plan copied at the floor's and at the roof's level: the part of
    // buildGeometry that no plan can do without.
    void buildFloorAndRoof();
    void updateBoundingBox();

    void setTranslucent(bool translucent);
    void setAlarm(irr::video::SColor color, bool active);
    void clearAlarm();
    bool isAlarm() const { return alarm_; }
    irr::video::SColor getAlarmColor() const { return alarmColor_; }
    // Glows in the alarm colour in the second half of every second of the
    // tick count.
    void updateBlink();

    void setCaptionPosition(const irr::core::vector3df& anchor);
    void showCaption(bool show);
    irr::core::dimension2df getCaptionSize() const;
    ObjectNodeDescription* getCaptionNode() const { return caption_.get(); }

    const irr::scene::SMesh& getMesh() const { return *mesh_; }
    const irr::scene::SMeshBuffer& getFootprint() const { return *footprint_; }
    irr::scene::SMeshBuffer& getWalls() const { return *walls_; }
    irr::scene::SMeshBuffer& getRoof() const { return *roof_; }
    irr::scene::SMeshBuffer& getFloor() const { return *floor_; }

    void OnRegisterSceneNode() override;
    void render() override;
    const irr::core::aabbox3d<irr::f32>& getBoundingBox() const override;
    irr::video::SMaterial& getMaterial(irr::u32 i) override;
    irr::u32 getMaterialCount() const override { return 3; }

private:
    void clearGeometry();
    void fillLevel(irr::scene::SMeshBuffer& buffer, float y);
    void setEmissive(irr::video::SColor color);
    template <typename Visit> void forSameKindChildren(Visit visit);

    int objectId_ = 0;
    irr::scene::SMesh* mesh_;
    irr::scene::SMeshBuffer* footprint_;
    irr::scene::SMeshBuffer* walls_;
    irr::scene::SMeshBuffer* roof_;
    irr::scene::SMeshBuffer* floor_;
    std::optional<std::string> name_;
    float level_ = 0;
    float height_ = 0;
    int view_ = 0;
    int kind_ = 0;
    int buttonId_ = 0;
    int eventKindId_ = 0;
    bool alarm_ = false;
    irr::video::SColor alarmColor_{0, 0, 0, 0};
    bool alarmLatch_ = false;
    std::unique_ptr<ObjectNodeDescription> caption_;
    int captionPlacement_ = 0;
};
