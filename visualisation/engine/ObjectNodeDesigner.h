#pragma once
// Engine side (C++17): includes the engine's scene headers.
#include <irrlicht/irrlicht.h>

// The base's operations name what they would take, and take nothing.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

// A layer of the visualisation designer. The base serves the layers of
// buttons and event kinds, which have no plan: its editing operations do
// nothing, and it is never drawn.
class ObjectNodeDesigner : public irr::scene::ISceneNode {
public:
    ObjectNodeDesigner(irr::scene::ISceneNode* parent, irr::scene::ISceneManager* manager, irr::s32 id);

    // False when the triangle is refused.
    virtual bool addTriangle(irr::video::S3DVertex* v, const irr::u16* indices, float level) { return false; }
    virtual bool addSelectedTriangle(irr::video::S3DVertex* v, const irr::u16* indices, float level) { return false; }
    virtual void deleteTriangle(irr::u32 t) {}
    virtual void separateVertices() {}
    virtual void clearSelected() {}
    virtual bool findTriangle(irr::u32 start, const irr::core::vector3df& point, irr::u32& out) { return false; }
    virtual bool isSelected(irr::u32 t) { return false; }
    virtual void selectTriangle(irr::u32 t) {}
    virtual void selectAll() {}
    virtual void unselectTriangle(irr::u32 t) {}
    virtual void unselectAll() {}
    virtual irr::core::triangle3df getTriangle(irr::u32 t) {
        return irr::core::triangle3df({0, 0, 0}, {0, 0, 0}, {0, 0, 0});
    }
    virtual void setLevel(float y) {}
    virtual bool buildPreview(float level, float height) { return false; }
    virtual void setColors(irr::video::SColor roof, irr::video::SColor walls, irr::video::SColor floor) {}
    virtual void setPreview(bool on) {}
    virtual void updateBoundingBox(bool preview) {}
    virtual void moveSelected(const irr::core::vector3df& d) {}
    virtual void moveUnselected(const irr::core::vector3df& d) {}
    virtual void setUnselectedGeometry(const irr::video::S3DVertex* vertices, int vertexCount, const irr::u16* indices,
                                       int indexCount) {}
    // Arrays the caller owns and frees with delete[]; null and 0 when empty.
    virtual void getGeometry(irr::video::S3DVertex*& vertices, int& vertexCount, irr::u16*& indices,
                             int& indexCount) {
        vertices = nullptr;
        indices = nullptr;
        vertexCount = indexCount = 0;
    }
    virtual void setSelectedGeometry(const irr::video::S3DVertex* vertices, int vertexCount, const irr::u16* indices,
                                     int indexCount) {}
    virtual void getSelectedGeometry(irr::video::S3DVertex*& vertices, int& vertexCount, irr::u16*& indices,
                                     int& indexCount) {
        ObjectNodeDesigner::getGeometry(vertices, vertexCount, indices, indexCount);
    }
    virtual void setLayerName(const char* name) {}
    virtual bool isPreview() { return false; }

    // Neither this node nor its children are drawn.
    void OnRegisterSceneNode() override {}
    void render() override {}
    const irr::core::aabbox3d<irr::f32>& getBoundingBox() const override { return box_; }
    irr::video::SMaterial& getMaterial(irr::u32) override { return material_; }
    irr::u32 getMaterialCount() const override { return 1; }

private:
    irr::core::aabbox3df box_{-1, -1, -1, 1, 1, 1};
    irr::video::SMaterial material_;
};

#pragma GCC diagnostic pop
