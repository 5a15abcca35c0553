/*
 * Holds a building plan being edited as triangles split between an unselected and a selected
 * buffer. Moving a triangle copies its three vertices into one buffer before erasing its three
 * indices from the other, so moved or deleted triangles leave unused vertices behind until
 * separate compacts them. Triangle numbers run across both buffers, unselected first, and locate
 * turns a number into a buffer and an index position. buildPreview derives walls from the plan's
 * outline edges and copies the plan flat at floor and roof level. setPreview chooses whether
 * render draws those three buffers or the two plan buffers, and whether they count towards the
 * mesh box.
 */
#include "visualisation/engine/ObjectNodeBuildingDesigner.h"

#include <algorithm>
#include <vector>

#include "visualisation/engine/FootprintEdges.h"

using irr::video::S3DVertex;
using irr::video::SColor;

namespace {

const SColor White(255, 255, 255, 255);

// ECM_NONE keeps vertex colours from standing in for the diffuse colour, so lighting shades the
// colour set here and by setColors.
void setMaterial(irr::video::SMaterial& material, SColor diffuse, irr::video::E_MATERIAL_TYPE type) {
    material.DiffuseColor = diffuse;
    material.MaterialType = type;
    material.ColorMaterial = irr::video::ECM_NONE;
    material.NormalizeNormals = true;
    material.Lighting = true;
}

// set_used(0) drops the contents but keeps the capacity; setDirty marks the buffer so the driver
// refreshes any copy it holds.
void empty(irr::scene::SMeshBuffer& buffer) {
    buffer.Vertices.set_used(0);
    buffer.Indices.set_used(0);
    buffer.setDirty();
}

void move(irr::scene::SMeshBuffer& buffer, const irr::core::vector3df& d) {
    for (irr::u32 i = 0; i < buffer.Vertices.size(); ++i) buffer.Vertices[i].Pos += d;
    buffer.setDirty();
}

// Every index its own copy of its vertex, in index order.
void separate(irr::scene::SMeshBuffer& buffer) {
    // Equal counts are taken as already separated and leave the buffer as it is. Otherwise, four
    // vertices under six indices (two triangles sharing an edge) become six vertices with indices
    // 0 to 5, and vertices that no index names are dropped.
    if (buffer.Vertices.size() == buffer.Indices.size()) return;
    irr::core::array<S3DVertex> vertices;
    vertices.reallocate(buffer.Indices.size());
    for (irr::u32 i = 0; i < buffer.Indices.size(); ++i) {
        vertices.push_back(buffer.Vertices[buffer.Indices[i]]);
        // The cast holds while the index count stays within MaxIndices.
        buffer.Indices[i] = static_cast<irr::u16>(i);
    }
    buffer.Vertices = vertices;
    buffer.setDirty();
}

void copyOut(const irr::scene::SMeshBuffer& buffer, S3DVertex* vertices, irr::u16* indices, irr::u32 offset) {
    std::copy(buffer.Vertices.const_pointer(), buffer.Vertices.const_pointer() + buffer.Vertices.size(), vertices);
    // offset is the number of vertices written before this buffer's, so its indices point into its
    // own block of the joined array.
    for (irr::u32 i = 0; i < buffer.Indices.size(); ++i)
        indices[i] = static_cast<irr::u16>(buffer.Indices[i] + offset);
}

} // namespace

ObjectNodeBuildingDesigner::ObjectNodeBuildingDesigner(irr::scene::ISceneNode* parent,
                                                       irr::scene::ISceneManager* manager, irr::s32 id)
    : ObjectNodeDesigner(parent, manager, id),
      mesh_(new irr::scene::SMesh),
      unselected_(new irr::scene::SMeshBuffer),
      selected_(new irr::scene::SMeshBuffer),
      walls_(new irr::scene::SMeshBuffer),
      roof_(new irr::scene::SMeshBuffer),
      floor_(new irr::scene::SMeshBuffer) {
    // Material numbers 0 to 4.
    for (auto* buffer : {unselected_, selected_, walls_, roof_, floor_}) mesh_->addMeshBuffer(buffer);
    // Selected triangles are drawn half transparent through the alpha channel; setColors later
    // replaces these diffuse colours.
    setMaterial(unselected_->Material, SColor(255, 200, 0, 0), irr::video::EMT_SOLID);
    setMaterial(selected_->Material, SColor(128, 200, 0, 0), irr::video::EMT_TRANSPARENT_ALPHA_CHANNEL);
    setMaterial(roof_->Material, White, irr::video::EMT_SOLID);
    setMaterial(walls_->Material, SColor(0, 0, 0, 0), irr::video::EMT_SOLID);
    setMaterial(floor_->Material, White, irr::video::EMT_SOLID);
    // With every buffer empty, nothing is counted and the zero box is padded to (-1,-1,-1) to
    // (1,1,1).
    ObjectNodeBuildingDesigner::updateBoundingBox(false);
}

ObjectNodeBuildingDesigner::~ObjectNodeBuildingDesigner() {
    // The mesh took its own reference to each buffer when the buffer was added, so the node drops
    // only the reference it got from new, and dropping the mesh last releases the rest.
    for (auto* buffer : {floor_, roof_, walls_, selected_, unselected_}) buffer->drop();
    mesh_->drop();
}

bool ObjectNodeBuildingDesigner::fits(irr::u32 vertices, irr::u32 indices) const {
    // Both plan buffers are counted together because getGeometry joins them into one array under
    // 16-bit indices.
    return unselected_->Vertices.size() + selected_->Vertices.size() + vertices <= MaxVertices &&
           unselected_->Indices.size() + selected_->Indices.size() + indices <= MaxIndices;
}

bool ObjectNodeBuildingDesigner::add(irr::scene::SMeshBuffer& buffer, S3DVertex* v, const irr::u16* indices,
                                     float level) {
    // Separating can shrink the vertex count when moved or deleted triangles left vertices behind;
    // a triangle is refused only if it still does not fit.
    if (!fits(3, 3)) separateVertices();
    if (!fits(3, 3)) return false;
    for (int i = 0; i < 3; ++i) {
        // append offsets these indices by the buffer's vertex count, so each must name one of the
        // three given vertices.
        if (indices[i] > 2) return false;
        // The caller's vertices are overwritten in place with an upward normal, half-transparent
        // white and Y at level.
        v[i].Normal.set(0, 1, 0);
        v[i].Color = SColor(128, 255, 255, 255);
        v[i].Pos.Y = level;
    }
    buffer.append(v, 3, indices, 3);
    buffer.setDirty();
    updateBoundingBox(preview_);
    return true;
}

bool ObjectNodeBuildingDesigner::addTriangle(S3DVertex* v, const irr::u16* indices, float level) {
    return add(*unselected_, v, indices, level);
}

bool ObjectNodeBuildingDesigner::addSelectedTriangle(S3DVertex* v, const irr::u16* indices, float level) {
    return add(*selected_, v, indices, level);
}

irr::scene::SMeshBuffer* ObjectNodeBuildingDesigner::locate(irr::u32 t, irr::u32& position) const {
    const irr::u32 nU = unselectedCount();
    if (t < nU) {
        position = 3 * t;
        return unselected_;
    }
    // With 4 unselected and 2 selected triangles, t = 5 gives the selected buffer at position 3,
    // and t = 6 gives null. Here t is at least nU, so the subtraction cannot wrap.
    if (t - nU < selectedCount()) {
        position = 3 * (t - nU);
        return selected_;
    }
    return nullptr;
}

void ObjectNodeBuildingDesigner::deleteTriangle(irr::u32 t) {
    irr::u32 position = 0;
    auto* buffer = locate(t, position);
    if (!buffer) return;
    // Only the three indices go; the vertices stay until separate drops them, and the number of
    // every later triangle falls by one.
    buffer->Indices.erase(position, 3);
    buffer->setDirty();
    updateBoundingBox(preview_);
}

void ObjectNodeBuildingDesigner::separateVertices() {
    separate(*unselected_);
    separate(*selected_);
}

void ObjectNodeBuildingDesigner::clearSelected() { empty(*selected_); }

bool ObjectNodeBuildingDesigner::findTriangle(irr::u32 start, const irr::core::vector3df& point, irr::u32& out) {
    const irr::u32 nU = unselectedCount(), nS = selectedCount();
    for (irr::u32 t = start; t < nU; ++t)
        if (getTriangle(t).isPointInside(point)) {
            out = t;
            return true;
        }
    // The selected search starts at start - nU, or at 0 when start lies among the unselected. With
    // nU = 3, nS = 2 and start = 4, the first loop is skipped and only triangle 4 is tested.
    for (irr::u32 s = start > nU ? start - nU : 0; s < nS; ++s)
        if (getTriangle(nU + s).isPointInside(point)) {
            out = nU + s;
            return true;
        }
    // On failure out is nU, the first selected number, whatever start was.
    out = nU;
    return false;
}

void ObjectNodeBuildingDesigner::selectTriangle(irr::u32 t) {
    if (t >= unselectedCount()) return;
    S3DVertex v[3];
    // The vertices are copied before add, which may separate the buffer. Separation rewrites index
    // values but keeps their positions, so 3 * t still marks this triangle afterwards.
    for (int i = 0; i < 3; ++i) v[i] = unselected_->Vertices[unselected_->Indices[3 * t + i]];
    const irr::u16 corners[3] = {0, 1, 2};
    // The triangle is added before it is erased, so a triangle that the limits refuse stays
    // unselected instead of being lost. The new copy takes the last number of all.
    if (!addSelectedTriangle(v, corners, v[0].Pos.Y)) return;
    unselected_->Indices.erase(3 * t, 3);
    unselected_->setDirty();
}

void ObjectNodeBuildingDesigner::unselectTriangle(irr::u32 t) {
    irr::u32 position = 0;
    // Numbers below nU are unselected, and locate rejects numbers past the end.
    if (t < unselectedCount() || locate(t, position) != selected_) return;
    S3DVertex v[3];
    for (int i = 0; i < 3; ++i) v[i] = selected_->Vertices[selected_->Indices[position + i]];
    const irr::u16 corners[3] = {0, 1, 2};
    if (!addTriangle(v, corners, v[0].Pos.Y)) return;
    selected_->Indices.erase(position, 3);
    selected_->setDirty();
}

void ObjectNodeBuildingDesigner::selectAll() {
    // append offsets the copied indices past the selected buffer's vertices. The totals do not
    // change, so the limits still hold; former selected triangles keep the first numbers and the
    // rest follow.
    selected_->append(unselected_->Vertices.const_pointer(), unselected_->Vertices.size(),
                      unselected_->Indices.const_pointer(), unselected_->Indices.size());
    selected_->setDirty();
    empty(*unselected_);
}

void ObjectNodeBuildingDesigner::unselectAll() {
    unselected_->append(selected_->Vertices.const_pointer(), selected_->Vertices.size(),
                        selected_->Indices.const_pointer(), selected_->Indices.size());
    unselected_->setDirty();
    clearSelected();
}

irr::core::triangle3df ObjectNodeBuildingDesigner::getTriangle(irr::u32 t) {
    irr::u32 position = 0;
    const auto* buffer = locate(t, position);
    // Past the last triangle the base class answers.
    if (!buffer) return ObjectNodeDesigner::getTriangle(t);
    const auto& v = buffer->Vertices;
    const auto& i = buffer->Indices;
    return irr::core::triangle3df(v[i[position]].Pos, v[i[position + 1]].Pos, v[i[position + 2]].Pos);
}

void ObjectNodeBuildingDesigner::setLevel(float y) {
    for (auto* buffer : {unselected_, selected_}) {
        // Every vertex is moved, whether an index uses it or not.
        for (irr::u32 i = 0; i < buffer->Vertices.size(); ++i) buffer->Vertices[i].Pos.Y = y;
        buffer->setDirty();
    }
}

// Both plans are concatenated into one buffer, flattened to y and whitened so that the material
// colour alone shows. Their joint limit keeps the appended indices within 16 bits.
void ObjectNodeBuildingDesigner::fillLevel(irr::scene::SMeshBuffer& buffer, float y) {
    empty(buffer);
    for (auto* plan : {unselected_, selected_})
        buffer.append(plan->Vertices.const_pointer(), plan->Vertices.size(), plan->Indices.const_pointer(),
                      plan->Indices.size());
    for (irr::u32 i = 0; i < buffer.Vertices.size(); ++i) {
        buffer.Vertices[i].Pos.Y = y;
        buffer.Vertices[i].Color = White;
    }
}

bool ObjectNodeBuildingDesigner::buildPreview(float level, float height) {
    // Only the unselected buffer is brought to level here.
    for (irr::u32 i = 0; i < unselected_->Vertices.size(); ++i) unselected_->Vertices[i].Pos.Y = level;
    unselected_->setDirty();
    wallsLeftOut_ = false;
    // With no triangles the result is false, and walls, floor and roof keep what the last preview
    // built.
    if (unselected_->Indices.size() + selected_->Indices.size() == 0) return false;

    // Each buffer's edges are counted among its own triangles only: an edge
    // one unselected and one selected triangle share is an outline on both
    // sides.
    std::vector<std::pair<const irr::scene::SMeshBuffer*, irr::u32>> outline;
    for (const auto* plan : {unselected_, selected_}) {
        const auto counts = visualisation::engine::countSharedEdges(
            plan->Vertices.const_pointer(), plan->Vertices.size(), plan->Indices.const_pointer(), plan->Indices.size());
        for (irr::u32 p = 0; p < counts.size(); ++p)
            if (counts[p] == 0) outline.emplace_back(plan, p);
    }
    empty(*walls_);
    // Six wall vertices an edge: past this many the walls' 16-bit indices
    // would wrap, and no walls are drawn.
    wallsLeftOut_ = outline.size() > visualisation::engine::MaxOutlineEdges;
    if (!wallsLeftOut_) {
        const float top = level + height;
        for (const auto& [plan, p] : outline) {
            const auto& a = plan->Vertices[plan->Indices[p]].Pos;
            // The next corner wraps within the triangle: position 5 pairs with 3, and position 4
            // pairs with 5.
            const auto& b = plan->Vertices[plan->Indices[p % 3 == 2 ? p - 2 : p + 1]].Pos;
            // Each quad is two triangles and each corner its own vertex, so the recalculated
            // normals stay flat per wall instead of being shared between neighbours.
            const irr::core::vector3df corners[6] = {{a.X, level, a.Z}, {b.X, level, b.Z}, {b.X, top, b.Z},
                                                     {a.X, level, a.Z}, {b.X, top, b.Z},   {a.X, top, a.Z}};
            for (const auto& corner : corners) {
                walls_->Indices.push_back(static_cast<irr::u16>(walls_->Vertices.size()));
                walls_->Vertices.push_back(S3DVertex(corner, {0, 0, 0}, White, {0, 0}));
            }
        }
        SceneManager->getMeshManipulator()->recalculateNormals(walls_, false, false);
    }
    // Floor and roof are rebuilt even when the walls are left out, and true is still returned.
    fillLevel(*floor_, level);
    fillLevel(*roof_, level + height);
    updateBoundingBox(preview_);
    return true;
}

// The argument order is roof, walls, floor. Unselected triangles take the wall colour; selected
// ones take the same colour at alpha 100 of 255, drawn through their transparent material.
void ObjectNodeBuildingDesigner::setColors(SColor roof, SColor walls, SColor floor) {
    roof_->Material.DiffuseColor = roof;
    walls_->Material.DiffuseColor = walls;
    floor_->Material.DiffuseColor = floor;
    unselected_->Material.DiffuseColor = walls;
    SColor translucent = walls;
    translucent.setAlpha(100);
    selected_->Material.DiffuseColor = translucent;
}

void ObjectNodeBuildingDesigner::setPreview(bool on) {
    // The box is rebuilt for the new mode only on a change, before preview_ takes it.
    if (on != preview_) updateBoundingBox(on);
    preview_ = on;
}

void ObjectNodeBuildingDesigner::updateBoundingBox(bool preview) {
    // A buffer whose box is reset to a point is skipped below. In preview the plan buffers are
    // reset so the walls count; otherwise the walls are reset so the plan counts. Floor and roof
    // are not reset and count whenever they hold vertices.
    if (preview) {
        unselected_->BoundingBox.reset(0, 0, 0);
        selected_->BoundingBox.reset(0, 0, 0);
        walls_->recalculateBoundingBox();
    } else {
        unselected_->recalculateBoundingBox();
        selected_->recalculateBoundingBox();
        walls_->BoundingBox.reset(0, 0, 0);
    }
    bool found = false;
    irr::core::aabbox3df box(0, 0, 0, 0, 0, 0);
    for (irr::u32 i = 0; i < mesh_->getMeshBufferCount(); ++i) {
        const auto* buffer = mesh_->getMeshBuffer(i);
        if (buffer->getVertexCount() == 0 || buffer->getBoundingBox().isEmpty()) continue;
        if (found)
            box.addInternalBox(buffer->getBoundingBox());
        else
            box = buffer->getBoundingBox();
        found = true;
    }
    // The box is padded by one unit each way; when nothing is found it is (-1,-1,-1) to (1,1,1).
    box.MinEdge -= irr::core::vector3df(1, 1, 1);
    box.MaxEdge += irr::core::vector3df(1, 1, 1);
    mesh_->setBoundingBox(box);
}

void ObjectNodeBuildingDesigner::moveSelected(const irr::core::vector3df& d) {
    move(*selected_, d);
    updateBoundingBox(preview_);
}

void ObjectNodeBuildingDesigner::moveUnselected(const irr::core::vector3df& d) {
    move(*unselected_, d);
    updateBoundingBox(preview_);
}

void ObjectNodeBuildingDesigner::setGeometry(irr::scene::SMeshBuffer& buffer, const S3DVertex* vertices,
                                             int vertexCount, const irr::u16* indices, int indexCount) {
    // The buffer is emptied first, so every rejection below leaves it empty, and fits counts only
    // the other buffer. With 60,000 vertices in the selected buffer, unselected geometry of 6,000
    // vertices is refused.
    empty(buffer);
    if (vertexCount < 1 || indexCount < 1 || !vertices || !indices) return;
    if (!fits(static_cast<irr::u32>(vertexCount), static_cast<irr::u32>(indexCount))) return;
    for (int i = 0; i < indexCount; ++i)
        if (indices[i] >= vertexCount) return;
    // The buffer is empty, so append adds no offset and the indices stay as given.
    buffer.append(vertices, static_cast<irr::u32>(vertexCount), indices, static_cast<irr::u32>(indexCount));
    buffer.setDirty();
    updateBoundingBox(preview_);
}

void ObjectNodeBuildingDesigner::setUnselectedGeometry(const S3DVertex* vertices, int vertexCount,
                                                       const irr::u16* indices, int indexCount) {
    setGeometry(*unselected_, vertices, vertexCount, indices, indexCount);
}

void ObjectNodeBuildingDesigner::setSelectedGeometry(const S3DVertex* vertices, int vertexCount,
                                                     const irr::u16* indices, int indexCount) {
    setGeometry(*selected_, vertices, vertexCount, indices, indexCount);
}

void ObjectNodeBuildingDesigner::getGeometry(S3DVertex*& vertices, int& vertexCount, irr::u16*& indices,
                                             int& indexCount) {
    // Deleted triangles leave their vertices behind: they are not handed
    // out, and the joined indices stay within 16 bits.
    separateVertices();
    // nv shifts the selected indices past the unselected vertices in the joined arrays.
    const irr::u32 nv = unselected_->Vertices.size(), ni = unselected_->Indices.size();
    vertexCount = static_cast<int>(nv + selected_->Vertices.size());
    indexCount = static_cast<int>(ni + selected_->Indices.size());
    // At least one element is allocated, so empty geometry still gets arrays. Both arrays come
    // from new[], for the caller to release with delete[].
    vertices = new S3DVertex[vertexCount > 0 ? vertexCount : 1];
    indices = new irr::u16[indexCount > 0 ? indexCount : 1];
    copyOut(*unselected_, vertices, indices, 0);
    copyOut(*selected_, vertices + nv, indices + ni, nv);
}

void ObjectNodeBuildingDesigner::getSelectedGeometry(S3DVertex*& vertices, int& vertexCount, irr::u16*& indices,
                                                     int& indexCount) {
    // The vertices are not separated, so vertices that no index uses are handed out too and the
    // indices keep their values.
    vertexCount = static_cast<int>(selected_->Vertices.size());
    indexCount = static_cast<int>(selected_->Indices.size());
    vertices = new S3DVertex[vertexCount > 0 ? vertexCount : 1];
    indices = new irr::u16[indexCount > 0 ? indexCount : 1];
    copyOut(*selected_, vertices, indices, 0);
}

void ObjectNodeBuildingDesigner::OnRegisterSceneNode() {
    // Only a visible node is queued for drawing; the base call then registers the children.
    if (IsVisible) SceneManager->registerNodeForRendering(this, irr::scene::ESNRP_AUTOMATIC);
    ISceneNode::OnRegisterSceneNode();
}

void ObjectNodeBuildingDesigner::render() {
    auto* driver = SceneManager->getVideoDriver();
    // The identity world transform draws the vertices as stored, in world coordinates, whatever
    // the node's own position.
    driver->setTransform(irr::video::ETS_WORLD, irr::core::IdentityMatrix);
    // Preview draws floor, then walls, then roof. Otherwise the solid unselected triangles go
    // before the translucent selected ones.
    const auto draw = {preview_ ? floor_ : unselected_, preview_ ? walls_ : selected_};
    for (auto* buffer : draw) {
        driver->setMaterial(buffer->Material);
        driver->drawMeshBuffer(buffer);
    }
    if (preview_) {
        driver->setMaterial(roof_->Material);
        driver->drawMeshBuffer(roof_);
    }
}

irr::video::SMaterial& ObjectNodeBuildingDesigner::getMaterial(irr::u32 i) {
    // Numbers 0 to 4 follow the order in which the constructor added the buffers; higher numbers
    // go to the base class.
    if (i < 5) return mesh_->getMeshBuffer(i)->getMaterial();
    return ObjectNodeDesigner::getMaterial(i);
}
