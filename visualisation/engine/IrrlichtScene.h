#pragma once
// Names no scene type: the viewer's window (C++20) includes it.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/WarstwaWizualizacji.h"
#include "visualisation/engine/EngineDevice.h"

namespace irr::scene {
class ISceneNode;
class ISceneManager;
class ISceneCollisionManager;
class ILightSceneNode;
} // namespace irr::scene
class ObjectNodeCamera;
class ObjectNodeDescription;
class ObjectNodeBuilding;
class QWidget;

// The 3D scene of the viewer: the device, the light, the orbit camera and
// the way through the tree of layers. Every layer is a building node under
// its parent's node, so the node tree is the layer tree; a layer's buttons
// and event kinds are invisible nodes under one hidden child of its node.
// One layer is current: it and everything below it are solid and pickable
// (unless its view is off), all else is translucent, and only its direct
// children show their captions. Main thread only.
class IrrlichtScene {
public:
    using Node = irr::scene::ISceneNode;
    // Nodes with this id are left out, with their subtrees, of every walk.
    static constexpr int SkippedId = 0xFFFFFF;
    static constexpr int PathCaptionId = 0x7FFFFFFF;
    // The hidden node under a layer that holds its buttons and event kinds.
    static constexpr int AttachmentsId = 0x7FFFFFFE;

    IrrlichtScene();
    ~IrrlichtScene();
    IrrlichtScene(const IrrlichtScene&) = delete;
    IrrlichtScene& operator=(const IrrlichtScene&) = delete;

    // Creates the device in the window (an X window id; none for the null
    // driver); false, and the scene stays without one, when it cannot.
    bool init(std::uintptr_t window, int width, int height, visualisation::engine::EngineDriver driver);
    // The window of a panel the driver draws into (0 for the null driver,
    // which needs none); nothing when there is no X window to draw into.
    static std::optional<std::uintptr_t> panelWindow(QWidget& panel, visualisation::engine::EngineDriver driver);
    bool hasDevice() const { return engine_ != nullptr; }
    void setupLights();
    void resize(int width, int height);
    // False without a device.
    bool renderFrame();
    void refreshHighlight();

    Node* getSceneRoot() const;
    // A layer's node under the parent, with the layer's look and plan (its
    // sublayers, buttons and event kinds are not made here).
    Node* createLayerNode(Node* parent, const WarstwaWizualizacji& layer);
    Node* createButtonNode(Node* parent, int buttonId);
    Node* createEventKindNode(Node* parent, int eventKindId);
    // Every layer's node leaves the scene, with its buttons and event kinds,
    // and so do the buttons hung at the root: a load may start again on the
    // empty scene.
    void removeLayers();
    void setTopLayer(Node* node) { topLayer_ = node; }
    Node* getTopLayer() const { return topLayer_; }
    Node* getCurrentLayer() const { return currentLayer_; }
    void setAlarmOnly(bool alarmOnly) { alarmOnly_ = alarmOnly; }
    bool getAlarmOnly() const { return alarmOnly_; }

    // True when the click at the panel point entered a layer.
    bool pickLayerAt(int x, int y);
    void enterLayer(Node* node);
    void showWholeView();
    void goBack();
    void dragCamera(int dx, int dy, bool pan);
    void zoomIn();
    void zoomOut();
    // Places the captions of the node's subtree (the engine root for all).
    void layoutLayer(Node* node);
    // The ids of the buttons attached to the layer, in child order; false
    // when there is none.
    bool collectLayerButtons(Node* layer, std::vector<int>& buttonIds) const;
    // The names of the current layer and its ancestors that have one, from
    // the top down.
    std::vector<std::string> currentLayerNames() const;
    void setPathText(const std::string& text);
    std::string getPathText() const;

    // Of a node the loader made: what it stands for.
    static int layerId(const Node* node);
    static int eventKindId(const Node* node);
    static bool isPickable(const Node* node);
    static bool isTranslucent(const Node* node);
    static bool isAlarm(const Node* node);
    static bool isCaptionShown(const Node* node);
    // A button's or an event kind's layer; any other node's parent.
    static Node* parentOf(const Node* node);
    // An event kind's node: its layer's alarm cleared, or set in an opaque
    // colour (0x00BBGGRR as stored) active or not.
    static void clearLayerAlarm(Node* eventKindNode);
    static void setLayerAlarm(Node* eventKindNode, std::int32_t color, bool active);

    // Where the camera looks and stands (x, y, z), and whether it is still
    // flying there.
    std::vector<float> cameraTarget() const;
    std::vector<float> cameraPosition() const;
    bool cameraMoving() const;
    // The panel point a scene point shows at.
    std::pair<int, int> screenPoint(float x, float y, float z) const;
    visualisation::engine::EngineDevice* engine() const { return engine_.get(); }

private:
    struct Box;
    void applyHighlight(Node* node, Node* target, int depth);
    void updateBlinking(Node* node);
    Box layout(Node* node);
    Node* attachmentsOf(Node* layer);
    static bool isAttachments(const Node* node);

    std::unique_ptr<visualisation::engine::EngineDevice> engine_;
    irr::scene::ISceneManager* sceneManager_ = nullptr;
    irr::scene::ISceneCollisionManager* collisionManager_ = nullptr;
    irr::scene::ILightSceneNode* light_ = nullptr;
    std::unique_ptr<ObjectNodeCamera> camera_;
    std::unique_ptr<ObjectNodeDescription> pathCaption_;
    std::vector<ObjectNodeDescription*> captions_;
    Node* topLayer_ = nullptr;
    Node* currentLayer_ = nullptr;
    bool alarmOnly_ = false;
    int width_ = 0, height_ = 0;
};
