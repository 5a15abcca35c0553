#pragma once
// Engine side (C++17): includes the engine's scene headers.
#include "visualisation/engine/ObjectNodeDesigner.h"

// A building layer of the designer: its plan as triangles in two buffers,
// unselected and selected, numbered across both (the unselected first),
// and a preview of floor, walls and roof built as the viewer builds them.
// The two buffers together hold at most 65,535 vertices and as many
// indices, so no 16-bit index wraps, in the node or in what it hands out.
class ObjectNodeBuildingDesigner : public ObjectNodeDesigner {
public:
    static constexpr irr::u32 MaxVertices = 65535;
    static constexpr irr::u32 MaxIndices = 65535;

    ObjectNodeBuildingDesigner(irr::scene::ISceneNode* parent, irr::scene::ISceneManager* manager, irr::s32 id);
    ~ObjectNodeBuildingDesigner() override;

    // False, nothing added, when the two buffers would pass the limits even
    // without the vertices of deleted triangles.
    bool addTriangle(irr::video::S3DVertex* v, const irr::u16* indices, float level) override;
    bool addSelectedTriangle(irr::video::S3DVertex* v, const irr::u16* indices, float level) override;
    void deleteTriangle(irr::u32 t) override;
    void separateVertices() override;
    void clearSelected() override;
    bool findTriangle(irr::u32 start, const irr::core::vector3df& point, irr::u32& out) override;
    bool isSelected(irr::u32 t) override { return t >= unselectedCount(); }
    void selectTriangle(irr::u32 t) override;
    void selectAll() override;
    void unselectTriangle(irr::u32 t) override;
    void unselectAll() override;
    irr::core::triangle3df getTriangle(irr::u32 t) override;
    void setLevel(float y) override;
    bool buildPreview(float level, float height) override;
    // The last preview left the walls out: its outline has more edges than
    // the walls' 16-bit indices reach, as in the viewer.
    bool wallsLeftOut() const { return wallsLeftOut_; }
    void setColors(irr::video::SColor roof, irr::video::SColor walls, irr::video::SColor floor) override;
    void setPreview(bool on) override;
    void updateBoundingBox(bool preview) override;
    void moveSelected(const irr::core::vector3df& d) override;
    void moveUnselected(const irr::core::vector3df& d) override;
    // Geometry the limits or its own vertices cannot hold leaves the buffer
    // empty.
    void setUnselectedGeometry(const irr::video::S3DVertex* vertices, int vertexCount, const irr::u16* indices,
                               int indexCount) override;
    // Separates the vertices first when the buffers hold some no triangle
    // uses.
    void getGeometry(irr::video::S3DVertex*& vertices, int& vertexCount, irr::u16*& indices,
                     int& indexCount) override;
    void setSelectedGeometry(const irr::video::S3DVertex* vertices, int vertexCount, const irr::u16* indices,
                             int indexCount) override;
    void getSelectedGeometry(irr::video::S3DVertex*& vertices, int& vertexCount, irr::u16*& indices,
                             int& indexCount) override;
    bool isPreview() override { return preview_; }

    void OnRegisterSceneNode() override;
    void render() override;
    const irr::core::aabbox3d<irr::f32>& getBoundingBox() const override { return mesh_->getBoundingBox(); }
    irr::video::SMaterial& getMaterial(irr::u32 i) override;
    irr::u32 getMaterialCount() const override { return 5; }

    irr::u32 unselectedCount() const { return unselected_->getIndexCount() / 3; }
    irr::u32 selectedCount() const { return selected_->getIndexCount() / 3; }
    const irr::scene::SMeshBuffer& getUnselected() const { return *unselected_; }
    const irr::scene::SMeshBuffer& getSelected() const { return *selected_; }
    const irr::scene::SMeshBuffer& getWalls() const { return *walls_; }
    const irr::scene::SMeshBuffer& getRoof() const { return *roof_; }
    const irr::scene::SMeshBuffer& getFloor() const { return *floor_; }

private:
    bool add(irr::scene::SMeshBuffer& buffer, irr::video::S3DVertex* v, const irr::u16* indices, float level);
    bool fits(irr::u32 vertices, irr::u32 indices) const;
    void setGeometry(irr::scene::SMeshBuffer& buffer, const irr::video::S3DVertex* vertices, int vertexCount,
                     const irr::u16* indices, int indexCount);
    // The buffer holding triangle t, and t's first index position in it;
    // null past the last triangle.
    irr::scene::SMeshBuffer* locate(irr::u32 t, irr::u32& position) const;
    void fillLevel(irr::scene::SMeshBuffer& buffer, float y);

    irr::scene::SMesh* mesh_;
    irr::scene::SMeshBuffer* unselected_;
    irr::scene::SMeshBuffer* selected_;
    irr::scene::SMeshBuffer* walls_;
    irr::scene::SMeshBuffer* roof_;
    irr::scene::SMeshBuffer* floor_;
    bool preview_ = false;
    bool wallsLeftOut_ = false;
};
