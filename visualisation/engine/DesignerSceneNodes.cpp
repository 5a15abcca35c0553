#include "visualisation/engine/DesignerSceneNodes.h"

#include "visualisation/engine/EngineWidget.h"
#include "visualisation/engine/IrrlichtSceneDesigner.h"
#include "visualisation/engine/ObjectNodeBuildingDesigner.h"
#include "visualisation/engine/ObjectNodeImage.h"

namespace visualisation::engine {

namespace {

irr::video::SColor opaque(std::int32_t colour) {
    const auto c = static_cast<std::uint32_t>(colour);
    return irr::video::SColor(255, c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

LayerGeometry taken(irr::video::S3DVertex* vertices, int vertexCount, irr::u16* indices, int indexCount) {
    LayerGeometry g;
    for (int i = 0; i < vertexCount; ++i) {
        const auto& v = vertices[i];
        g.vertices.push_back({v.Pos.X, v.Pos.Y, v.Pos.Z, v.Normal.X, v.Normal.Y, v.Normal.Z});
    }
    g.indices.assign(indices, indices + indexCount);
    delete[] vertices;
    delete[] indices;
    return g;
}

} // namespace

DesignerLayerNode DesignerLayerNode::create(IrrlichtSceneDesigner& scene, bool building) {
    if (!scene.sceneManager()) return {};
    return DesignerLayerNode(building ? scene.addBuildingNode(0) : scene.addDesignerNode(0));
}

void DesignerLayerNode::remove() {
    if (node_) node_->remove();
    node_ = nullptr;
}

void DesignerLayerNode::setColors(std::int32_t roof, std::int32_t walls, std::int32_t floor) {
    if (node_) node_->setColors(opaque(roof), opaque(walls), opaque(floor));
}

void DesignerLayerNode::setLevel(float level) {
    if (node_) node_->setLevel(level);
}

void DesignerLayerNode::buildPreview(float level, float height) {
    if (node_) node_->buildPreview(level, height);
}

void DesignerLayerNode::setPreview(bool on) {
    if (node_) node_->setPreview(on);
}

bool DesignerLayerNode::isPreview() const { return node_ && node_->isPreview(); }

void DesignerLayerNode::updateBoundingBox(bool preview) {
    if (node_) node_->updateBoundingBox(preview);
}

void DesignerLayerNode::setVisible(bool visible) {
    if (node_) node_->setVisible(visible);
}

bool DesignerLayerNode::isVisible() const { return node_ && node_->isVisible(); }

void DesignerLayerNode::setLayerName(const char* name) {
    if (node_) node_->setLayerName(name);
}

void DesignerLayerNode::setPosition(double x, double y, double z) {
    if (node_)
        node_->setPosition(irr::core::vector3df(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)));
}

void DesignerLayerNode::position(double& x, double& y, double& z) const {
    const irr::core::vector3df p = node_ ? node_->getPosition() : irr::core::vector3df();
    x = p.X;
    y = p.Y;
    z = p.Z;
}

LayerGeometry DesignerLayerNode::geometry() const {
    if (!node_) return {};
    irr::video::S3DVertex* vertices = nullptr;
    irr::u16* indices = nullptr;
    int vertexCount = 0, indexCount = 0;
    node_->getGeometry(vertices, vertexCount, indices, indexCount);
    return taken(vertices, vertexCount, indices, indexCount);
}

void DesignerLayerNode::setUnselectedGeometry(const LayerGeometry& geometry) {
    if (!node_) return;
    std::vector<irr::video::S3DVertex> vertices;
    for (const auto& v : geometry.vertices) {
        vertices.emplace_back();
        vertices.back().Pos.set(v.PosX, v.PosY, v.PosZ);
        vertices.back().Normal.set(v.NormalX, v.NormalY, v.NormalZ);
    }
    node_->setUnselectedGeometry(vertices.data(), static_cast<int>(vertices.size()), geometry.indices.data(),
                                 static_cast<int>(geometry.indices.size()));
}

void DesignerLayerNode::selectAll() {
    if (node_) node_->selectAll();
}

void DesignerLayerNode::unselectAll() {
    if (node_) node_->unselectAll();
}

void DesignerLayerNode::clearSelected() {
    if (node_) node_->clearSelected();
}

DesignerPictureNode DesignerPictureNode::create(IrrlichtSceneDesigner& scene, int id) {
    if (!scene.sceneManager()) return {};
    ObjectNodeImage* node = scene.addImageNode(id);
    node->setVisible(false);
    return DesignerPictureNode(node);
}

void DesignerPictureNode::remove() {
    if (node_) node_->remove();
    node_ = nullptr;
}

bool DesignerPictureNode::loadTexture(const char* fileName) {
    if (!node_) return false;
    node_->loadTexture(fileName);
    return hasTexture();
}

bool DesignerPictureNode::hasTexture() const { return node_ && node_->getMaterial(0).getTexture(0) != nullptr; }

void DesignerPictureNode::textureSize(int& width, int& height) const {
    const irr::core::dimension2du size = node_ ? node_->getTextureSize() : irr::core::dimension2du(0, 0);
    width = static_cast<int>(size.Width);
    height = static_cast<int>(size.Height);
}

void DesignerPictureNode::setSize(float x, float z) {
    if (node_) node_->setSize(x, z);
}

void DesignerPictureNode::setOrigin(float x, float y, float z) {
    if (node_) node_->setOrigin(irr::core::vector3df(x, y, z));
}

void DesignerPictureNode::setVisible(bool visible) {
    if (node_) node_->setVisible(visible);
}

bool DesignerPictureNode::isVisible() const { return node_ && node_->isVisible(); }

bool initSceneInWidget(IrrlichtSceneDesigner& scene, EngineWidget& panel, EngineDriver driver) {
    std::uintptr_t window = 0;
    return panel.windowFor(driver, window) && scene.init(window, panel.width(), panel.height(), driver);
}

} // namespace visualisation::engine
