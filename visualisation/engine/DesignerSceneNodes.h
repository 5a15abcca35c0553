#pragma once
// Names no scene type: the designer's window (C++20) includes it.
#include <irrlicht/S3DVertex.h>
#include <irrlicht/triangle3d.h>
#include <irrlicht/vector3d.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/WarstwaWizualizacji.h"
#include "visualisation/engine/EngineDevice.h"

class IrrlichtSceneDesigner;
class ObjectNodeDesigner;
class ObjectNodeImage;

namespace visualisation::engine {

class EngineWidget;

// A layer's footprint: three indices a triangle, each below the vertex count.
struct LayerGeometry {
    std::vector<WierzcholekWarstwy> vertices;
    std::vector<std::uint16_t> indices;
};

// The scene node of one designer layer, as the window holds it: a building
// node for a layer of kind 0, a plain designer node (no plan, never drawn)
// for any other. A handle, not an owner: remove() detaches the node, and
// the scene's device takes every node still attached with it when it
// closes. An empty handle does nothing and reports nothing.
class DesignerLayerNode {
public:
    DesignerLayerNode() = default;
    // A new node under the scene's root, with id 0; empty when the scene has
    // no device.
    static DesignerLayerNode create(IrrlichtSceneDesigner& scene, bool building);
    void remove();
    explicit operator bool() const { return node_ != nullptr; }

    // Colours as the tables keep them (0x00BBGGRR), opaque.
    void setColors(std::int32_t roof, std::int32_t walls, std::int32_t floor);
    void setLevel(float level);
    // False when the walls are left out (an outline of more edges than they
    // can hold); floor and roof are built all the same.
    bool buildPreview(float level, float height);
    void setPreview(bool on);
    bool isPreview() const;
    void updateBoundingBox(bool preview);
    void setVisible(bool visible);
    bool isVisible() const;
    void setLayerName(const char* name);
    void setPosition(double x, double y, double z);
    void position(double& x, double& y, double& z) const;

    // The triangles, unselected first, then selected.
    LayerGeometry geometry() const;
    // Replaces the unselected triangles; the selected ones stay.
    void setUnselectedGeometry(const LayerGeometry& geometry);
    void selectAll();
    void unselectAll();
    // Deletes the selected triangles.
    void clearSelected();

    // The drawing tools' operations. Triangles are numbered over the
    // unselected ones first, then the selected ones; selecting or
    // unselecting one renumbers them.
    // The first triangle holding the plan point; false when none does.
    bool findTriangle(const irr::core::vector3df& point, std::uint32_t& triangle) const;
    // The triangle with exactly these corners in this order; false when the
    // layer holds none.
    bool findTriangle(const irr::core::triangle3df& corners, std::uint32_t& triangle) const;
    irr::core::triangle3df getTriangle(std::uint32_t triangle) const;
    bool isSelected(std::uint32_t triangle) const;
    void selectTriangle(std::uint32_t triangle);
    void unselectTriangle(std::uint32_t triangle);
    void deleteTriangle(std::uint32_t triangle);
    // False, nothing added, when the layer is at its limits. Rewrites the
    // vertices' normal, colour and y as the layer keeps them.
    bool addTriangle(irr::video::S3DVertex* vertices, const irr::u16* indices, float level);
    void moveSelected(const irr::core::vector3df& delta);
    void moveUnselected(const irr::core::vector3df& delta);
    void separateVertices();
    // The selected triangles alone.
    LayerGeometry selectedGeometry() const;
    // Replaces the selected triangles.
    void setSelectedGeometry(const LayerGeometry& geometry);
    // Vertices and indices of both buffers together, without those of
    // deleted triangles (which it drops).
    void counts(std::size_t& vertices, std::size_t& indices);

    ObjectNodeDesigner* node() const { return node_; }

private:
    explicit DesignerLayerNode(ObjectNodeDesigner* node) : node_(node) {}
    ObjectNodeDesigner* node_ = nullptr;
};

// The tracing picture below the layers, as the window holds it (a handle
// like the layer's).
class DesignerPictureNode {
public:
    DesignerPictureNode() = default;
    // Hidden, under the scene's root; empty when the scene has no device.
    static DesignerPictureNode create(IrrlichtSceneDesigner& scene, int id);
    void remove();
    explicit operator bool() const { return node_ != nullptr; }

    // False, the picture as it was, when the file cannot be read as a
    // picture; the reason in `reason` when given.
    bool loadTexture(const char* fileName, std::string* reason = nullptr);
    bool hasTexture() const;
    // Pixels of the picture; 0 × 0 without one.
    void textureSize(int& width, int& height) const;
    void setSize(float x, float z);
    void setOrigin(float x, float y, float z);
    void setVisible(bool visible);
    bool isVisible() const;

private:
    explicit DesignerPictureNode(ObjectNodeImage* node) : node_(node) {}
    ObjectNodeImage* node_ = nullptr;
};

// Starts the scene in the panel's window at the panel's size (with the null
// driver without a window); false when the engine cannot, or when there is
// no X window to draw into.
bool initSceneInWidget(IrrlichtSceneDesigner& scene, EngineWidget& panel, EngineDriver driver);

} // namespace visualisation::engine
