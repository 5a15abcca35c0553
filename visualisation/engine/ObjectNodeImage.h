#pragma once
// Engine side (C++17): includes the engine's scene headers.
#include <irrlicht/irrlicht.h>

#include <string>

// A picture (a site plan, an aerial photograph) laid flat far below the
// designer's layers as a tracing background. Hidden until shown.
class ObjectNodeImage : public irr::scene::ISceneNode {
public:
    ObjectNodeImage(irr::scene::ISceneNode* parent, irr::scene::ISceneManager* manager, irr::s32 id);

    // Read through Qt's image readers (the engine lacks GIF and TIFF), so any
    // picture Qt reads will do. A file that cannot be read leaves the picture
    // as it was and gives false, with the reader's reason in `reason` when given.
    bool loadTexture(const char* fileName, std::string* reason = nullptr);
    irr::core::dimension2du getTextureSize() const;
    void setSize(float x, float z);
    void setOrigin(const irr::core::vector3df& origin);

    const irr::video::S3DVertex* getVertices() const { return vertices_; }

    void OnRegisterSceneNode() override;
    void render() override;
    const irr::core::aabbox3d<irr::f32>& getBoundingBox() const override { return box_; }
    irr::video::SMaterial& getMaterial(irr::u32) override { return material_; }
    irr::u32 getMaterialCount() const override { return 1; }

private:
    void rebuildQuad();

    irr::core::aabbox3df box_{0, 0, 0, 0, 0, 0};
    irr::video::S3DVertex vertices_[4];
    irr::u16 indices_[6] = {2, 1, 0, 3, 2, 0};
    irr::video::SMaterial material_;
    irr::video::ITexture* texture_ = nullptr;
    irr::core::dimension2du pictureSize_{0, 0};
    irr::core::vector3df size_{0, 0, 0};
    irr::core::vector3df origin_{0, 0, 0};
};
