/*
 * Builds and drives the 3D view of nested layers on one engine device: init makes the device,
 * camera, light and path caption, and the layer, button and event-kind nodes are then added under
 * the scene root. Each layer is a building node, and its buttons and event kinds hang, hidden,
 * under one empty attachments node of that layer. Highlighting picks the layer in focus, makes
 * everything outside it translucent and sets bit 1 of the IDs inside it, which is the mask that
 * ray picking uses. renderFrame moves the camera, turns the light with it, blinks the alarms, then
 * draws the scene and the captions over it.
 */
#include "visualisation/engine/IrrlichtScene.h"

#include <irrlicht/irrlicht.h>

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include "visualisation/engine/ObjectNodeBuilding.h"
#include "visualisation/engine/ObjectNodeCamera.h"
#include "visualisation/engine/ObjectNodeDescription.h"

using irr::core::aabbox3df;
using irr::core::vector3df;
using irr::video::SColor;
using irr::video::SColorf;
using visualisation::engine::EngineDevice;
using visualisation::engine::EngineDriver;

namespace {

// Clears every frame to white and gives each footprint vertex its colour.
const SColor White(255, 255, 255, 255);

// Null for any node that is not a building node, and for a null node, so callers can chain it onto
// parentOf.
ObjectNodeBuilding* building(const irr::scene::ISceneNode* node) {
    return dynamic_cast<ObjectNodeBuilding*>(const_cast<irr::scene::ISceneNode*>(node));
}

// A stored colour (0x00BBGGRR) as an opaque engine colour.
SColor opaque(std::int32_t color) {
    // For example 0x00332211 gives red 0x11, green 0x22 and blue 0x33.
    const auto c = static_cast<std::uint32_t>(color);
    return SColor(255, c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// Goes down hidden children too, unlike forDrawnChildren; it skips only nodes with SkippedId.
template <typename Visit> void forWalkedChildren(irr::scene::ISceneNode* node, Visit visit) {
    const auto& children = node->getChildren();
    for (auto it = children.begin(); it != children.end(); ++it)
        if ((*it)->getID() != IrrlichtScene::SkippedId) visit(*it);
}

// The walks that run every frame go down no hidden node, as the engine's
// own frame does not: under one hangs every button and event kind of a
// layer (each all-layers button on every layer), whose look and
// pickability matter to no one.
template <typename Visit> void forDrawnChildren(irr::scene::ISceneNode* node, Visit visit) {
    forWalkedChildren(node, [&](irr::scene::ISceneNode* child) {
        if (child->isVisible()) visit(child);
    });
}

// Every building node with a box in the walk from the node.
void collectBoundingBox(irr::scene::ISceneNode* node, aabbox3df& box, bool& found) {
    // Takes the first non-empty box as a whole and widens it with later ones, so when nothing is
    // found the caller's starting box is left as it was.
    if (auto* b = building(node)) {
        const aabbox3df& own = b->getBoundingBox();
        if (!own.isEmpty()) {
            if (found)
                box.addInternalBox(own);
            else
                box = own;
            found = true;
        }
    }
    forWalkedChildren(node, [&](irr::scene::ISceneNode* child) { collectBoundingBox(child, box, found); });
}

std::vector<float> triple(const vector3df& v) { return {v.X, v.Y, v.Z}; }

} // namespace

// The flag keeps the zero box from being merged in: addInternalBox on it would always stretch the
// result to the origin.
struct IrrlichtScene::Box {
    aabbox3df box{0, 0, 0, 0, 0, 0};
    bool empty = true;
    void add(const aabbox3df& other) {
        if (empty)
            box = other;
        else
            box.addInternalBox(other);
        empty = false;
    }
};

IrrlichtScene::IrrlichtScene() = default;

IrrlichtScene::~IrrlichtScene() {
    // The captions and the camera use the device: they go first.
    captions_.clear();
    pathCaption_.reset();
    camera_.reset();
    engine_.reset();
}

// Calling winId makes Qt create the panel's native window. The null driver needs no window, so it
// gets 0; any platform other than xcb gets no value.
std::optional<std::uintptr_t> IrrlichtScene::panelWindow(QWidget& panel, EngineDriver driver) {
    if (driver == EngineDriver::Null) return 0;
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return std::nullopt;
    const auto window = static_cast<std::uintptr_t>(panel.winId());
    // The window must exist on the server before the engine's own
    // connection looks at it.
    if (auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>())
        if (auto* connection = x11->connection()) xcb_flush(connection);
    return window;
}

// When the device cannot be made this returns false with engine_ null, so every later call that
// checks engine_ or camera_ does nothing.
bool IrrlichtScene::init(std::uintptr_t window, int width, int height, EngineDriver driver) {
    topLayer_ = currentLayer_ = nullptr;
    width_ = width;
    height_ = height;
    engine_ = EngineDevice::create(window, width, height, driver);
    if (!engine_) return false;
    sceneManager_ = engine_->device()->getSceneManager();
    camera_ = std::make_unique<ObjectNodeCamera>(sceneManager_);
    camera_->setViewportSize(width, height);
    light_ = sceneManager_->addLightSceneNode(nullptr, {0, 0, 0}, SColorf(1, 1, 1), 100, -1);
    setupLights();
    collisionManager_ = sceneManager_->getSceneCollisionManager();
    pathCaption_ = std::make_unique<ObjectNodeDescription>(sceneManager_, PathCaptionId);
    pathCaption_->setPosition({2, 2, 0});
    pathCaption_->setVisible(true);
    return true;
}

// The light is turned again every frame in renderFrame, so the rotation set here holds only until
// the first frame. Callers must have light_ set whenever sceneManager_ is.
void IrrlichtScene::setupLights() {
    if (!sceneManager_) return;
    sceneManager_->setAmbientLight(SColorf(98 / 255.0f, 105 / 255.0f, 116 / 255.0f, 1));
    sceneManager_->setShadowColor(SColor(150, 0, 0, 0));
    light_->setRotation({45, 10, 3});
    irr::video::SLight data;
    data.Type = irr::video::ELT_DIRECTIONAL;
    data.DiffuseColor = SColorf(SColor(128, 200, 200, 160));
    data.AmbientColor = SColorf(0, 0, 0, 0);
    data.SpecularColor = SColorf(0, 0, 0, 0);
    data.CastShadows = true;
    light_->setLightData(data);
}

// Does nothing before a successful init. The device and the camera both take the new size so that
// picking rays and drawing agree.
void IrrlichtScene::resize(int width, int height) {
    if (!engine_) return;
    width_ = width;
    height_ = height;
    engine_->resize(width, height);
    camera_->setViewportSize(width, height);
}

// The camera moves first so the light follows its new pose. The captions in captions_ and the path
// caption are drawn after drawAll, so they lie on top of the scene.
bool IrrlichtScene::renderFrame() {
    if (!engine_) return false;
    camera_->animate();
    light_->setRotation(camera_->getLightRotation());
    if (topLayer_) updateBlinking(topLayer_);
    auto* driver = engine_->driver();
    driver->beginScene(true, true, White);
    sceneManager_->drawAll();
    for (ObjectNodeDescription* caption : captions_) caption->draw();
    pathCaption_->drawAt({2, 2});
    driver->endScene();
    return true;
}

// Only drawn nodes are visited, so hidden attachments are never walked.
void IrrlichtScene::updateBlinking(Node* node) {
    if (auto* b = building(node)) b->updateBlink();
    forDrawnChildren(node, [&](Node* child) { updateBlinking(child); });
}

void IrrlichtScene::refreshHighlight() {
    if (engine_ && topLayer_) applyHighlight(topLayer_, currentLayer_, 0);
}

// Depth grows only inside the target, so captions show on the target's direct children. With
// target A under top: top is translucent, A is opaque without a caption, and A's child B at depth
// 1 shows its caption and gets ID bit 1 when its view is not 0. In alarm-only mode, every alarm
// node and its children count as inside.
void IrrlichtScene::applyHighlight(Node* node, Node* target, int depth) {
    auto* b = building(node);
    const bool inside = alarmOnly_ ? b && b->isAlarm() : node == target;
    if (b && node != getSceneRoot()) {
        b->setTranslucent(!inside);
        b->showCaption(inside && depth == 1);
        const int id = b->getID();
        b->setID(inside && b->getView() != 0 ? id | 1 : id & ~1);
    }
    forDrawnChildren(node, [&](Node* child) {
        if (inside)
            applyHighlight(child, child, depth + 1);
        else
            applyHighlight(child, target, depth);
    });
}

IrrlichtScene::Node* IrrlichtScene::getSceneRoot() const {
    return sceneManager_ ? sceneManager_->getRootSceneNode() : nullptr;
}

// The footprint is set only when both vertices and indices exist; texture coordinates are zero.
// Only nodes with a caption placement above 0 join captions_, which renderFrame draws.
IrrlichtScene::Node* IrrlichtScene::createLayerNode(Node* parent, const WarstwaWizualizacji& layer) {
    auto* node = new ObjectNodeBuilding(parent, sceneManager_, 1);
    node->drop(); // its parent holds it
    node->setObjectId(layer.IdObiekt);
    node->setCaption(layer.Nazwa.c_str());
    node->setCaptionPlacement(layer.NazwaPolozenie);
    node->setKind(layer.Rodzaj);
    node->setColors(opaque(layer.KolorPodloga), opaque(layer.KolorSciany), opaque(layer.KolorDach));
    node->setLevelAndHeight(static_cast<float>(layer.Poziom), static_cast<float>(layer.Wysokosc));
    node->setView(layer.Widok);
    node->setPosition(vector3df(static_cast<float>(layer.X), static_cast<float>(layer.Y), static_cast<float>(layer.Z)));
    if (!layer.Wierzcholki.empty() && !layer.Indeksy.empty()) {
        std::vector<irr::video::S3DVertex> vertices;
        vertices.reserve(layer.Wierzcholki.size());
        for (const WierzcholekWarstwy& w : layer.Wierzcholki)
            vertices.emplace_back(w.PosX, w.PosY, w.PosZ, w.NormalX, w.NormalY, w.NormalZ, White, 0, 0);
        node->setFootprint(vertices.data(), static_cast<int>(vertices.size()), layer.Indeksy.data(),
                           static_cast<int>(layer.Indeksy.size()));
    }
    node->buildGeometry();
    if (layer.NazwaPolozenie > 0) captions_.push_back(node->getCaptionNode());
    return node;
}

// A button's or an event kind's node has nothing to draw. They hang under
// one hidden node of the layer's, so a frame, which goes down no hidden
// node, costs one step a layer for all of them, and picking passes them by.
IrrlichtScene::Node* IrrlichtScene::attachmentsOf(Node* layer) {
    // Searches from the last child backwards; stepping back past the first child reaches the
    // list's end. A new node is made only when none exists, so each layer has at most one.
    const auto& children = layer->getChildren();
    for (auto it = children.getLast(); it != children.end(); --it)
        if (isAttachments(*it)) return *it;
    Node* attachments = sceneManager_->addEmptySceneNode(layer, AttachmentsId);
    attachments->setVisible(false);
    return attachments;
}

// The type test keeps a building node that happens to carry AttachmentsId from being taken for
// one.
bool IrrlichtScene::isAttachments(const Node* node) {
    return node && node->getID() == AttachmentsId && node->getType() == irr::scene::ESNT_EMPTY;
}

// Kind 1 is what collectLayerButtons looks for.
IrrlichtScene::Node* IrrlichtScene::createButtonNode(Node* parent, int buttonId) {
    auto* node = new ObjectNodeBuilding(attachmentsOf(parent), sceneManager_, 0);
    node->drop();
    node->setVisible(false);
    node->setButtonId(buttonId);
    node->setKind(1);
    return node;
}

// Kind 2 marks an event kind; its parentOf is the layer whose alarm it drives.
IrrlichtScene::Node* IrrlichtScene::createEventKindNode(Node* parent, int eventKindId) {
    auto* node = new ObjectNodeBuilding(attachmentsOf(parent), sceneManager_, 0);
    node->drop();
    node->setVisible(false);
    node->setEventKindId(eventKindId);
    node->setKind(2);
    return node;
}

// Nodes are gathered first and removed afterwards, because remove() changes the child list being
// walked. Only building and attachments nodes go, so the camera, light and path caption stay.
void IrrlichtScene::removeLayers() {
    topLayer_ = currentLayer_ = nullptr;
    captions_.clear();
    if (!sceneManager_) return;
    std::vector<Node*> layers;
    const auto& children = getSceneRoot()->getChildren();
    for (auto it = children.begin(); it != children.end(); ++it)
        if (building(*it) || isAttachments(*it)) layers.push_back(*it);
    for (Node* layer : layers) layer->remove();
}

// Mask 1 limits the ray to nodes that applyHighlight marked pickable. A hit outside the current
// layer climbs past the root to null and is rejected.
bool IrrlichtScene::pickLayerAt(int x, int y) {
    if (!engine_ || !currentLayer_) return false;
    const irr::core::line3df ray = collisionManager_->getRayFromScreenCoordinates({x, y}, camera_->getCamera());
    vector3df point;
    irr::core::triangle3df triangle;
    Node* hit = collisionManager_->getSceneNodeAndCollisionPointFromRay(ray, point, triangle, 1, getSceneRoot());
    // Up to the child of the current layer that holds the hit.
    while (hit && hit->getParent() != currentLayer_) hit = hit->getParent();
    if (!hit || hit->getID() < 1) return false;
    currentLayer_ = hit;
    enterLayer(hit);
    return true;
}

// Highlights before measuring, and flies to the subtree's union of building boxes, or to the ±1
// cube when none has a box. Viewing mode 2 is passed on to the camera.
void IrrlichtScene::enterLayer(Node* node) {
    if (!engine_ || !node) return;
    if (topLayer_) applyHighlight(topLayer_, node, 0);
    aabbox3df box(-1, -1, -1, 1, 1, 1);
    bool found = false;
    collectBoundingBox(node, box, found);
    const ObjectNodeBuilding* b = building(node);
    camera_->flyToBox(box, b && b->getView() == 2);
}

void IrrlichtScene::showWholeView() {
    currentLayer_ = topLayer_;
    if (currentLayer_) enterLayer(currentLayer_);
}

// Moves one level up at most, never above the top layer, and flies there again.
void IrrlichtScene::goBack() {
    if (currentLayer_ && currentLayer_ != topLayer_) currentLayer_ = currentLayer_->getParent();
    if (currentLayer_) enterLayer(currentLayer_);
}

void IrrlichtScene::dragCamera(int dx, int dy, bool pan) {
    if (!camera_) return;
    if (pan)
        camera_->pan(static_cast<float>(dx), static_cast<float>(dy));
    else
        camera_->orbit(static_cast<float>(dx), static_cast<float>(dy));
}

void IrrlichtScene::zoomIn() {
    if (camera_) camera_->zoomIn();
}

void IrrlichtScene::zoomOut() {
    if (camera_) camera_->zoomOut();
}

void IrrlichtScene::layoutLayer(Node* node) {
    if (node) layout(node);
}

// Works bottom-up: each box joins the node's own box with its children's. For placement 1, a box
// 10 high and a caption 3 high, the anchor sits 5 + 2 = 7 above the centre. Placements 2 and 3 use
// the width to the left and right; any other value leaves the caption at the centre.
IrrlichtScene::Box IrrlichtScene::layout(Node* node) {
    ObjectNodeBuilding* b = node == getSceneRoot() ? nullptr : building(node);
    Box box;
    if (b && !b->getBoundingBox().isEmpty()) box.add(b->getBoundingBox());
    forWalkedChildren(node, [&](Node* child) {
        const Box inner = layout(child);
        if (!inner.empty) box.add(inner.box);
    });
    if (b) {
        vector3df anchor = box.box.getCenter();
        const vector3df extent = box.box.getExtent();
        const irr::core::dimension2df caption = b->getCaptionSize();
        switch (b->getCaptionPlacement()) {
        case 1: anchor.Y += extent.Y / 2 + caption.Height / 3 * 2; break;
        case 2: anchor.X -= extent.X / 2 + caption.Width / 3 * 2; break;
        case 3: anchor.X += extent.X / 2 + caption.Width / 3 * 2; break;
        default: break;
        }
        b->setCaptionPosition(anchor);
    }
    return box;
}

// Only attachments nodes that are direct children are read, so buttons of inner layers are not
// included.
bool IrrlichtScene::collectLayerButtons(Node* layer, std::vector<int>& buttonIds) const {
    buttonIds.clear();
    if (!layer) return false;
    // Buttons hang only under the layer's attachments node.
    const auto& children = layer->getChildren();
    for (auto it = children.begin(); it != children.end(); ++it) {
        if (!isAttachments(*it)) continue;
        const auto& attached = (*it)->getChildren();
        for (auto a = attached.begin(); a != attached.end(); ++a)
            if (const ObjectNodeBuilding* b = building(*a); b && b->getKind() == 1)
                buttonIds.push_back(b->getButtonId());
    }
    return !buttonIds.empty();
}

// Inserting at the front orders the names from the outermost layer down to the current one; nodes
// without a caption are skipped.
std::vector<std::string> IrrlichtScene::currentLayerNames() const {
    std::vector<std::string> names;
    for (Node* node = currentLayer_; node; node = node->getParent()) {
        const ObjectNodeBuilding* b = building(node);
        if (b && b->getCaption() && *b->getCaption()) names.insert(names.begin(), b->getCaption());
    }
    return names;
}

void IrrlichtScene::setPathText(const std::string& text) {
    if (pathCaption_) pathCaption_->setText(text.c_str());
}

std::string IrrlichtScene::getPathText() const {
    return pathCaption_ && pathCaption_->getText() ? pathCaption_->getText() : "";
}

// 0 for a node that is not a building node.
int IrrlichtScene::layerId(const Node* node) {
    const ObjectNodeBuilding* b = building(node);
    return b ? b->getObjectId() : 0;
}

int IrrlichtScene::eventKindId(const Node* node) {
    const ObjectNodeBuilding* b = building(node);
    return b ? b->getEventKindId() : 0;
}

// Reads the bit that applyHighlight sets and pickLayerAt's mask selects.
bool IrrlichtScene::isPickable(const Node* node) { return node && (node->getID() & 1) != 0; }

// Judged only by the material type of the node's first material.
bool IrrlichtScene::isTranslucent(const Node* node) {
    ObjectNodeBuilding* b = building(node);
    return b && b->getMaterial(0).MaterialType == irr::video::EMT_TRANSPARENT_ALPHA_CHANNEL;
}

bool IrrlichtScene::isAlarm(const Node* node) {
    const ObjectNodeBuilding* b = building(node);
    return b && b->isAlarm();
}

bool IrrlichtScene::isCaptionShown(const Node* node) {
    const ObjectNodeBuilding* b = building(node);
    return b && b->getCaptionNode()->isVisible();
}

// Buttons and event kinds hang under an attachments node, so this skips it and returns the layer
// itself.
IrrlichtScene::Node* IrrlichtScene::parentOf(const Node* node) {
    Node* parent = node ? node->getParent() : nullptr;
    return isAttachments(parent) ? parent->getParent() : parent;
}

void IrrlichtScene::clearLayerAlarm(Node* eventKindNode) {
    if (ObjectNodeBuilding* layer = building(parentOf(eventKindNode))) layer->clearAlarm();
}

void IrrlichtScene::setLayerAlarm(Node* eventKindNode, std::int32_t color, bool active) {
    if (ObjectNodeBuilding* layer = building(parentOf(eventKindNode))) layer->setAlarm(opaque(color), active);
}

// Zeros before init.
std::vector<float> IrrlichtScene::cameraTarget() const {
    return camera_ ? triple(camera_->getTarget()) : std::vector<float>{0, 0, 0};
}

std::vector<float> IrrlichtScene::cameraPosition() const {
    return camera_ ? triple(camera_->getPosition()) : std::vector<float>{0, 0, 0};
}

// Before init there is no collision manager, and the result is (0, 0).
std::pair<int, int> IrrlichtScene::screenPoint(float x, float y, float z) const {
    if (!collisionManager_) return {0, 0};
    const auto p = collisionManager_->getScreenCoordinatesFrom3DPosition({x, y, z}, camera_->getCamera());
    return {p.X, p.Y};
}

bool IrrlichtScene::cameraMoving() const { return camera_ && camera_->isMoving(); }
