/*
 * Draws a scene node as a prism built from a triangulated footprint. The floor and the roof are
 * copies of the footprint at level_ and at level_ + height_, and the walls rise along the
 * footprint's outline edges. The footprint buffer is kept outside the mesh, so it is neither drawn
 * nor counted in the bounding box. The geometry changes only when buildGeometry runs, so
 * setFootprint and setLevelAndHeight must come before it. Alarm states spread down to child
 * buildings of the same kind and show as a blinking emissive colour, and the caption is a separate
 * description node whose visibility the node controls.
 */
#include "visualisation/engine/ObjectNodeBuilding.h"

#include <vector>

#include "core/Czas.h"
#include "visualisation/engine/FootprintEdges.h"

using irr::video::SColor;

namespace {

const SColor White(255, 255, 255, 255);

// With backface culling off, faces show from both sides whatever their winding. The walls get flat
// shading and the levels get Gouraud shading.
void setSharedMaterial(irr::video::SMaterial& material, bool gouraud) {
    material.MaterialType = irr::video::EMT_SOLID;
    material.Lighting = true;
    material.NormalizeNormals = true;
    material.ColorMaterial = irr::video::ECM_NONE;
    material.BackfaceCulling = false;
    material.GouraudShading = gouraud;
}

} // namespace

ObjectNodeBuilding::ObjectNodeBuilding(irr::scene::ISceneNode* parent, irr::scene::ISceneManager* manager, irr::s32 id)
    : irr::scene::ISceneNode(parent, manager, id),
      mesh_(new irr::scene::SMesh),
      footprint_(new irr::scene::SMeshBuffer),
      walls_(new irr::scene::SMeshBuffer),
      roof_(new irr::scene::SMeshBuffer),
      floor_(new irr::scene::SMeshBuffer) {
    // The mesh holds its own references: materials 0, 1, 2 are the walls',
    // the roof's and the floor's.
    mesh_->addMeshBuffer(walls_);
    mesh_->addMeshBuffer(roof_);
    mesh_->addMeshBuffer(floor_);
    setSharedMaterial(walls_->Material, false);
    setSharedMaterial(roof_->Material, true);
    setSharedMaterial(floor_->Material, true);
    // The caption starts hidden; showCaption decides when it appears.
    caption_ = std::make_unique<ObjectNodeDescription>(manager, static_cast<irr::u32>(id));
    caption_->setVisible(false);
    updateBoundingBox();
}

ObjectNodeBuilding::~ObjectNodeBuilding() {
    caption_.reset();
    // Only this node's own creation references are released here; the mesh releases its references
    // when it is dropped.
    floor_->drop();
    roof_->drop();
    walls_->drop();
    footprint_->drop();
    mesh_->drop();
}

void ObjectNodeBuilding::setCaption(const char* caption) {
    name_.reset();
    // A null caption leaves name_ empty.
    if (caption) name_ = caption;
    caption_->setText(caption);
}

void ObjectNodeBuilding::setColors(SColor floor, SColor walls, SColor roof) {
    floor_->Material.DiffuseColor = floor;
    walls_->Material.DiffuseColor = walls;
    roof_->Material.DiffuseColor = roof;
}

void ObjectNodeBuilding::setLevelAndHeight(float level, float height) {
    level_ = level;
    height_ = height;
}

bool ObjectNodeBuilding::setFootprint(const irr::video::S3DVertex* vertices, int vertexCount, const irr::u16* indices,
                                      int indexCount) {
    footprint_->Vertices.set_used(0);
    footprint_->Indices.set_used(0);
    // Indices are rounded down to whole triangles: 8 become 6. Empty or null input leaves an empty
    // footprint and counts as success.
    const int used = indexCount > 0 ? indexCount - indexCount % 3 : 0;
    if (vertexCount <= 0 || used <= 0 || !vertices || !indices) return true;
    // Indices are 16-bit: more would wrap, and an index past the vertices
    // would read outside them.
    if (static_cast<irr::u32>(used) > visualisation::engine::MaxFootprintIndices) return false;
    // A rejected footprint stays empty, because it was cleared above.
    for (int i = 0; i < used; ++i)
        if (indices[i] >= vertexCount) return false;
    // The count is capped at the span that 16-bit indices can reach.
    const irr::u32 kept = vertexCount > 65536 ? 65536 : static_cast<irr::u32>(vertexCount);
    footprint_->append(vertices, kept, indices, static_cast<irr::u32>(used));
    updateBoundingBox();
    return true;
}

void ObjectNodeBuilding::clearGeometry() {
    // The footprint is left untouched, so the geometry can be rebuilt from it.
    for (auto* buffer : {walls_, floor_, roof_}) {
        buffer->Vertices.set_used(0);
        buffer->Indices.set_used(0);
    }
}

void ObjectNodeBuilding::fillLevel(irr::scene::SMeshBuffer& buffer, float y) {
    buffer.Vertices.set_used(0);
    buffer.Indices.set_used(0);
    // A flat copy of the footprint at height y, with every vertex set to white.
    buffer.append(footprint_->getVertices(), footprint_->getVertexCount(), footprint_->getIndices(),
                  footprint_->getIndexCount());
    for (irr::u32 i = 0; i < buffer.Vertices.size(); ++i) {
        buffer.Vertices[i].Pos.Y = y;
        buffer.Vertices[i].Color = White;
    }
}

void ObjectNodeBuilding::buildFloorAndRoof() {
    fillLevel(*floor_, level_);
    fillLevel(*roof_, level_ + height_);
}

bool ObjectNodeBuilding::buildGeometry() {
    const auto* vertices = static_cast<const irr::video::S3DVertex*>(footprint_->getVertices());
    const auto* indices = footprint_->getIndices();
    const irr::u32 n = footprint_->getIndexCount();
    const auto counts = visualisation::engine::countSharedEdges(vertices, footprint_->getVertexCount(), indices, n);

    std::vector<irr::u32> outline;
    // Edges that countSharedEdges counts as 0 form the outline. Edge p runs from corner p to the
    // next corner of its triangle, wrapping, so edge 5 joins indices[5] to indices[3]. A square
    // made of two triangles has 6 edges; the diagonal is shared, which leaves 4 outline edges and
    // 24 wall vertices.
    for (irr::u32 p = 0; p < n; ++p)
        if (counts[p] == 0) outline.push_back(p);
    // Past this many edges the walls' 16-bit indices would wrap: the walls
    // are left out, while floor and roof still stand (and can be picked).
    const bool walls = outline.size() <= visualisation::engine::MaxOutlineEdges;

    clearGeometry();
    if (walls) {
        walls_->Vertices.reallocate(static_cast<irr::u32>(outline.size() * 6));
        walls_->Indices.reallocate(static_cast<irr::u32>(outline.size() * 6));
        const float top = level_ + height_;
        for (irr::u32 p : outline) {
            const auto& a = vertices[indices[p]].Pos;
            const auto& b = vertices[indices[p % 3 == 2 ? p - 2 : p + 1]].Pos;
            // Each edge becomes two triangles with vertices of their own. Because no vertices are
            // shared, the recalculated normals stay per wall.
            const irr::core::vector3df corners[6] = {{a.X, level_, a.Z}, {b.X, level_, b.Z}, {b.X, top, b.Z},
                                                     {a.X, level_, a.Z}, {b.X, top, b.Z},    {a.X, top, a.Z}};
            for (const auto& corner : corners) {
                walls_->Indices.push_back(static_cast<irr::u16>(walls_->Vertices.size()));
                walls_->Vertices.push_back(irr::video::S3DVertex(corner, {0, 0, 0}, White, {0, 0}));
            }
        }
        SceneManager->getMeshManipulator()->recalculateNormals(walls_, false, false);
    }
    buildFloorAndRoof();
    for (auto* buffer : {walls_, roof_, floor_}) buffer->setDirty();

    // The selector is rebuilt from the new mesh, so picking matches the new geometry. The node
    // keeps its own reference, which is why this one is dropped.
    irr::scene::ITriangleSelector* selector = SceneManager->createTriangleSelector(mesh_, this);
    setTriangleSelector(selector);
    if (selector) selector->drop();
    updateBoundingBox();
    // The result is false when the walls were left out.
    return walls;
}

void ObjectNodeBuilding::updateBoundingBox() {
    footprint_->BoundingBox.reset(0, 0, 0);
    bool found = false;
    irr::core::aabbox3df box(0, 0, 0, 0, 0, 0);
    for (irr::u32 i = 0; i < mesh_->getMeshBufferCount(); ++i) {
        auto* buffer = mesh_->getMeshBuffer(i);
        buffer->recalculateBoundingBox();
        // Empty buffers are skipped. If every buffer is empty, the box stays a single point at the
        // origin.
        if (buffer->getVertexCount() == 0 || buffer->getBoundingBox().isEmpty()) continue;
        if (found)
            box.addInternalBox(buffer->getBoundingBox());
        else
            box = buffer->getBoundingBox();
        found = true;
    }
    mesh_->setBoundingBox(box);
}

void ObjectNodeBuilding::setTranslucent(bool translucent) {
    for (auto* buffer : {roof_, walls_, floor_}) {
        auto& material = buffer->Material;
        material.MaterialType = translucent ? irr::video::EMT_TRANSPARENT_ALPHA_CHANNEL : irr::video::EMT_SOLID;
        // At an alpha of 5 out of 255, the building is drawn almost invisible.
        material.DiffuseColor.setAlpha(translucent ? 5 : 255);
        material.BackfaceCulling = false;
    }
}

template <typename Visit> void ObjectNodeBuilding::forSameKindChildren(Visit visit) {
    // A copy: a visit may change the child list.
    std::vector<irr::scene::ISceneNode*> children;
    for (auto it = getChildren().begin(); it != getChildren().end(); ++it) children.push_back(*it);
    for (auto* child : children) {
        auto* building = dynamic_cast<ObjectNodeBuilding*>(child);
        // Only direct children of the same kind are visited here; deeper levels are reached
        // because each visit recurses through the child's own call.
        if (building && building->kind_ == kind_) visit(*building);
    }
}

void ObjectNodeBuilding::setAlarm(SColor color, bool active) {
    // One active event kind outweighs any inactive one, whatever their order.
    if (alarmLatch_ && !active) return;
    if (active) alarmLatch_ = true;
    alarm_ = active;
    alarmColor_ = color;
    updateBlink();
    forSameKindChildren([&](ObjectNodeBuilding& child) { child.setAlarm(color, active); });
}

void ObjectNodeBuilding::clearAlarm() {
    alarmLatch_ = false;
    alarm_ = false;
    forSameKindChildren([](ObjectNodeBuilding& child) { child.clearAlarm(); });
}

void ObjectNodeBuilding::setEmissive(SColor color) {
    for (auto* buffer : {roof_, walls_, floor_}) buffer->Material.EmissiveColor = color;
}

void ObjectNodeBuilding::updateBlink() {
    // The cycle is one second long, and the alarm colour shows in its second half. At tick 1700
    // the phase is 700, so it is lit; at tick 1250 the phase is 250, so it is dark. The node
    // blinks only as often as this is called.
    const irr::u32 t = Czas::TickMs() % 1000;
    setEmissive(alarm_ && t >= 500 ? alarmColor_ : SColor(0, 0, 0, 0));
}

void ObjectNodeBuilding::setCaptionPosition(const irr::core::vector3df& anchor) { caption_->setPosition(anchor); }

// While captionPlacement_ is not positive, the caption stays hidden even when show is true.
void ObjectNodeBuilding::showCaption(bool show) { caption_->setVisible(show && captionPlacement_ > 0); }

irr::core::dimension2df ObjectNodeBuilding::getCaptionSize() const {
    return caption_ ? caption_->getSize() : irr::core::dimension2df(0, 0);
}

void ObjectNodeBuilding::OnRegisterSceneNode() {
    // The node registers itself only when visible. The base class then registers its children.
    if (IsVisible) SceneManager->registerNodeForRendering(this, irr::scene::ESNRP_AUTOMATIC);
    ISceneNode::OnRegisterSceneNode();
}

void ObjectNodeBuilding::render() {
    auto* driver = SceneManager->getVideoDriver();
    // The buffers hold scene coordinates: they are drawn where they are,
    // whatever transform an earlier node left with the driver.
    driver->setTransform(irr::video::ETS_WORLD, irr::core::IdentityMatrix);
    for (auto* buffer : {floor_, walls_, roof_}) {
        driver->setMaterial(buffer->Material);
        driver->drawMeshBuffer(buffer);
    }
}

const irr::core::aabbox3d<irr::f32>& ObjectNodeBuilding::getBoundingBox() const { return mesh_->getBoundingBox(); }

irr::video::SMaterial& ObjectNodeBuilding::getMaterial(irr::u32 i) {
    // Materials 0–2 map to the mesh buffers (walls, roof, floor); other indices go to the base
    // class.
    if (i < 3) return mesh_->getMeshBuffer(i)->getMaterial();
    return ISceneNode::getMaterial(i);
}
