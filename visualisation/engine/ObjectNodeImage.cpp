#include "visualisation/engine/ObjectNodeImage.h"

#include <QImage>
#include <QImageReader>

namespace {

// Below anything a layer may stand on, so the plan view draws it behind.
constexpr float Depth = -100000;

} // namespace

ObjectNodeImage::ObjectNodeImage(irr::scene::ISceneNode* parent, irr::scene::ISceneManager* manager, irr::s32 id)
    : irr::scene::ISceneNode(parent, manager, id) {
    material_.Lighting = true;
    material_.NormalizeNormals = true;
    material_.MaterialType = irr::video::EMT_SOLID;
    material_.DiffuseColor = irr::video::SColor(255, 255, 255, 255);
    setVisible(false);
}

bool ObjectNodeImage::loadTexture(const char* fileName, std::string* reason) {
    // The reader's allocation limit bounds what a picked file may cost.
    QImageReader reader(QString::fromUtf8(fileName ? fileName : ""));
    QImage picture = reader.read();
    if (picture.isNull()) {
        if (reason) *reason = reader.errorString().toStdString();
        return false;
    }
    // Qt's ARGB32 is the engine's A8R8G8B8: one 32-bit word a pixel, and a
    // row of whole words has no padding.
    picture.convertTo(QImage::Format_ARGB32);
    const irr::core::dimension2du size(static_cast<irr::u32>(picture.width()), static_cast<irr::u32>(picture.height()));
    auto* driver = SceneManager->getVideoDriver();
    irr::video::ITexture* made = nullptr;
    if (irr::video::IImage* image = driver->createImageFromData(irr::video::ECF_A8R8G8B8, size, picture.bits())) {
        made = driver->addTexture(fileName, image);
        image->drop();
    }
    if (!made) {
        if (reason) *reason = "nie udało się utworzyć tekstury";
        return false;
    }
    if (texture_) driver->removeTexture(texture_);
    texture_ = made;
    // The picture's own size places it: a driver may hold the texture scaled
    // to powers of two, and the null driver holds no pixels at all.
    pictureSize_ = size;
    setMaterialTexture(0, texture_);
    return true;
}

irr::core::dimension2du ObjectNodeImage::getTextureSize() const {
    return texture_ ? pictureSize_ : irr::core::dimension2du(0, 0);
}

void ObjectNodeImage::setSize(float x, float z) {
    size_.set(x, origin_.Y - 0.1f, z);
    rebuildQuad();
}

void ObjectNodeImage::setOrigin(const irr::core::vector3df& origin) {
    origin_ = origin;
    rebuildQuad();
}

void ObjectNodeImage::rebuildQuad() {
    const auto& o = origin_;
    const auto& s = size_;
    const irr::core::vector3df corners[4] = {
        {o.X, Depth, o.Z}, {o.X + s.X, Depth, o.Z}, {o.X + s.X, Depth, o.Z + s.Z}, {o.X, Depth, o.Z + s.Z}};
    const irr::core::vector2df uv[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    for (int i = 0; i < 4; ++i)
        vertices_[i] = irr::video::S3DVertex(corners[i], {0, 1, 0}, irr::video::SColor(255, 255, 255, 255), uv[i]);
    box_ = irr::core::aabbox3df(o.X, o.Y + s.Y, o.Z, o.X + s.X, o.Y + s.Y, o.Z + s.Z);
}

void ObjectNodeImage::OnRegisterSceneNode() {
    if (IsVisible) SceneManager->registerNodeForRendering(this, irr::scene::ESNRP_AUTOMATIC);
    ISceneNode::OnRegisterSceneNode();
}

void ObjectNodeImage::render() {
    auto* driver = SceneManager->getVideoDriver();
    driver->setTransform(irr::video::ETS_WORLD, irr::core::IdentityMatrix);
    driver->setMaterial(material_);
    driver->drawVertexPrimitiveList(vertices_, 4, indices_, 2, irr::video::EVT_STANDARD, irr::scene::EPT_TRIANGLES,
                                    irr::video::EIT_16BIT);
}
