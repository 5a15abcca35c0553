/*
 * Wraps the engine's designer and image nodes in small handles that expose only plain types to the
 * designer window. Each method of DesignerLayerNode and DesignerPictureNode forwards to the raw
 * node when the handle holds one; otherwise it does nothing or returns an empty, zero or false
 * result. Geometry crosses the boundary as LayerGeometry in both directions: taken() copies a
 * node's arrays out and frees them, and given() converts plain vertices and passes them to a node
 * setter. The operations that only buildings support find the building subclass by dynamic_cast
 * and give up on any other node. initSceneInWidget binds a scene to an EngineWidget's native
 * window.
 */
#include "visualisation/engine/DesignerSceneNodes.h"

#include "visualisation/engine/EngineWidget.h"
#include "visualisation/engine/IrrlichtSceneDesigner.h"
#include "visualisation/engine/ObjectNodeBuildingDesigner.h"
#include "visualisation/engine/ObjectNodeImage.h"

namespace visualisation::engine {

namespace {

// The tables store 0x00BBGGRR, so red is the low byte. For example, 0x0000FF80 gives red 0x80,
// green 0xFF and blue 0, with alpha forced to 255; the top byte is ignored.
irr::video::SColor opaque(std::int32_t colour) {
    const auto c = static_cast<std::uint32_t>(colour);
    return irr::video::SColor(255, c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// Only position and normal are filled in; every other field stays as a default-constructed
// S3DVertex has it.
std::vector<irr::video::S3DVertex> engineVertices(const LayerGeometry& geometry) {
    std::vector<irr::video::S3DVertex> vertices;
    for (const auto& v : geometry.vertices) {
        vertices.emplace_back();
        vertices.back().Pos.set(v.PosX, v.PosY, v.PosZ);
        vertices.back().Normal.set(v.NormalX, v.NormalY, v.NormalZ);
    }
    return vertices;
}

using GeometryGetter = void (ObjectNodeDesigner::*)(irr::video::S3DVertex*&, int&, irr::u16*&, int&);

// The node's arrays as plain vertices and indices; the arrays are freed.
LayerGeometry taken(ObjectNodeDesigner* node, GeometryGetter get) {
    // A handle without a node yields empty geometry, and the getter is never called.
    if (!node) return {};
    irr::video::S3DVertex* vertices = nullptr;
    irr::u16* indices = nullptr;
    int vertexCount = 0, indexCount = 0;
    (node->*get)(vertices, vertexCount, indices, indexCount);
    LayerGeometry g;
    for (int i = 0; i < vertexCount; ++i) {
        const auto& v = vertices[i];
        g.vertices.push_back({v.Pos.X, v.Pos.Y, v.Pos.Z, v.Normal.X, v.Normal.Y, v.Normal.Z});
    }
    // Indices are copied unchanged; they still point at the right vertices because the vertices
    // are copied in the same order.
    g.indices.assign(indices, indices + indexCount);
    delete[] vertices;
    delete[] indices;
    return g;
}

using GeometrySetter = void (ObjectNodeDesigner::*)(const irr::video::S3DVertex*, int, const irr::u16*, int);

// Plain vertices and indices handed to the node through one of its setters.
void given(ObjectNodeDesigner* node, GeometrySetter set, const LayerGeometry& geometry) {
    if (!node) return;
    // The converted vertices exist in this local vector only for the duration of the setter call.
    const std::vector<irr::video::S3DVertex> vertices = engineVertices(geometry);
    (node->*set)(vertices.data(), static_cast<int>(vertices.size()), geometry.indices.data(),
                 static_cast<int>(geometry.indices.size()));
}

} // namespace

// Without a scene manager no node can be made, so the result is an empty handle. The flag picks
// the building node or the plain designer node, and both get id 0.
DesignerLayerNode DesignerLayerNode::create(IrrlichtSceneDesigner& scene, bool building) {
    if (!scene.sceneManager()) return {};
    return DesignerLayerNode(building ? scene.addBuildingNode(0) : scene.addDesignerNode(0));
}

// Clearing the pointer after removal makes this handle empty, so its later calls do nothing
// instead of reaching the removed node.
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

bool DesignerLayerNode::buildPreview(float level, float height) {
    // An empty handle reports true because no walls were left out. A non-building node also gives
    // true, since the dynamic_cast below yields null.
    if (!node_) return true;
    node_->buildPreview(level, height);
    const auto* building = dynamic_cast<const ObjectNodeBuildingDesigner*>(node_);
    return !building || !building->wallsLeftOut();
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
    // An empty handle reports the origin (0, 0, 0).
    const irr::core::vector3df p = node_ ? node_->getPosition() : irr::core::vector3df();
    x = p.X;
    y = p.Y;
    z = p.Z;
}

LayerGeometry DesignerLayerNode::geometry() const { return taken(node_, &ObjectNodeDesigner::getGeometry); }

void DesignerLayerNode::setUnselectedGeometry(const LayerGeometry& geometry) {
    given(node_, &ObjectNodeDesigner::setUnselectedGeometry, geometry);
}

void DesignerLayerNode::setSelectedGeometry(const LayerGeometry& geometry) {
    given(node_, &ObjectNodeDesigner::setSelectedGeometry, geometry);
}

LayerGeometry DesignerLayerNode::selectedGeometry() const {
    return taken(node_, &ObjectNodeDesigner::getSelectedGeometry);
}

bool DesignerLayerNode::findTriangle(const irr::core::vector3df& point, std::uint32_t& triangle) const {
    irr::u32 found = 0;
    // The output argument is written only on success, so the caller's value is left untouched when
    // no triangle holds the point.
    if (!node_ || !node_->findTriangle(0, point, found)) return false;
    triangle = found;
    return true;
}

bool DesignerLayerNode::findTriangle(const irr::core::triangle3df& corners, std::uint32_t& triangle) const {
    auto* building = dynamic_cast<ObjectNodeBuildingDesigner*>(node_);
    if (!building) return false;
    // This is a linear scan over the combined numbering. With 3 unselected and 2 selected
    // triangles, t runs from 0 to 4 and compares the corners of each in order.
    const irr::u32 count = building->unselectedCount() + building->selectedCount();
    for (irr::u32 t = 0; t < count; ++t)
        if (building->getTriangle(t) == corners) {
            triangle = t;
            return true;
        }
    return false;
}

irr::core::triangle3df DesignerLayerNode::getTriangle(std::uint32_t triangle) const {
    // An empty handle gives a degenerate triangle with all three corners at the origin.
    if (!node_) return irr::core::triangle3df({0, 0, 0}, {0, 0, 0}, {0, 0, 0});
    return node_->getTriangle(triangle);
}

bool DesignerLayerNode::isSelected(std::uint32_t triangle) const { return node_ && node_->isSelected(triangle); }

void DesignerLayerNode::selectTriangle(std::uint32_t triangle) {
    if (node_) node_->selectTriangle(triangle);
}

void DesignerLayerNode::unselectTriangle(std::uint32_t triangle) {
    if (node_) node_->unselectTriangle(triangle);
}

void DesignerLayerNode::deleteTriangle(std::uint32_t triangle) {
    if (node_) node_->deleteTriangle(triangle);
}

bool DesignerLayerNode::addTriangle(irr::video::S3DVertex* vertices, const irr::u16* indices, float level) {
    return node_ && node_->addTriangle(vertices, indices, level);
}

void DesignerLayerNode::moveSelected(const irr::core::vector3df& delta) {
    if (node_) node_->moveSelected(delta);
}

void DesignerLayerNode::moveUnselected(const irr::core::vector3df& delta) {
    if (node_) node_->moveUnselected(delta);
}

void DesignerLayerNode::separateVertices() {
    if (node_) node_->separateVertices();
}

void DesignerLayerNode::counts(std::size_t& vertices, std::size_t& indices) {
    // The counts are zeroed first, so a non-building node or an empty handle reports 0 and 0. The
    // call is not const because separateVertices reshapes the buffers before they are measured.
    vertices = indices = 0;
    auto* building = dynamic_cast<ObjectNodeBuildingDesigner*>(node_);
    if (!building) return;
    building->separateVertices();
    vertices = building->getUnselected().Vertices.size() + building->getSelected().Vertices.size();
    indices = building->getUnselected().Indices.size() + building->getSelected().Indices.size();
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
    // The picture starts hidden and appears only after setVisible(true).
    node->setVisible(false);
    return DesignerPictureNode(node);
}

void DesignerPictureNode::remove() {
    if (node_) node_->remove();
    node_ = nullptr;
}

bool DesignerPictureNode::loadTexture(const char* fileName, std::string* reason) {
    if (!node_) return false;
    return node_->loadTexture(fileName, reason);
}

// Whether a picture is present is read from the first texture slot of the node's first material.
bool DesignerPictureNode::hasTexture() const { return node_ && node_->getMaterial(0).getTexture(0) != nullptr; }

void DesignerPictureNode::textureSize(int& width, int& height) const {
    // An empty handle reports 0 × 0.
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
    // The && means init is not attempted when the panel cannot supply a window for the driver. The
    // panel's current width and height become the scene's starting size.
    return panel.windowFor(driver, window) && scene.init(window, panel.width(), panel.height(), driver);
}

} // namespace visualisation::engine
