#include <gtest/gtest.h>

#include <irrlicht/irrlicht.h>

#include "tests/support/QtTestApplication.h"
#include "tests/support/SettableClock.h"
#include "visualisation/engine/IrrlichtScene.h"
#include "visualisation/engine/ObjectNodeBuilding.h"

using visualisation::engine::EngineDriver;
using Node = IrrlichtScene::Node;

namespace {

// The scene manager tells its light manager of every node it draws, just
// before drawing it: what a frame costs, node by node.
class DrawnBuildings : public irr::scene::ILightManager {
public:
    void OnPreRender(irr::core::array<irr::scene::ISceneNode*>&) override {}
    void OnPostRender() override {}
    void OnRenderPassPreRender(irr::scene::E_SCENE_NODE_RENDER_PASS) override {}
    void OnRenderPassPostRender(irr::scene::E_SCENE_NODE_RENDER_PASS) override {}
    void OnNodePreRender(irr::scene::ISceneNode* node) override {
        if (dynamic_cast<ObjectNodeBuilding*>(node)) ++count;
    }
    void OnNodePostRender(irr::scene::ISceneNode*) override {}
    int count = 0;
};

// The nodes the scene manager calls on in a frame: it animates and
// registers every child of a visible node, and goes no further down a
// hidden one.
int NodesWalkedPerFrame(irr::scene::ISceneNode* node) {
    int walked = 0;
    if (!node->isVisible()) return walked;
    const auto& children = node->getChildren();
    for (auto it = children.begin(); it != children.end(); ++it) walked += 1 + NodesWalkedPerFrame(*it);
    return walked;
}

// A node hung among a layer's hidden buttons that counts the walks that
// look at it: the engine's frame does not, so any look in a frame is one of
// the scene's own walks going down a hidden node.
class HiddenProbe : public irr::scene::ISceneNode {
public:
    HiddenProbe(irr::scene::ISceneNode* parent, irr::scene::ISceneManager* manager, int& looks)
        : ISceneNode(parent, manager, 0), looks_(looks) {}
    irr::s32 getID() const override {
        ++looks_;
        return ISceneNode::getID();
    }
    bool isVisible() const override {
        ++looks_;
        return ISceneNode::isVisible();
    }
    void render() override {}
    const irr::core::aabbox3df& getBoundingBox() const override { return box_; }

private:
    int& looks_;
    irr::core::aabbox3df box_{0, 0, 0, 0, 0, 0};
};

WarstwaWizualizacji Square(int id, float x, float z) {
    WarstwaWizualizacji l;
    l.IdObiekt = id;
    l.Widok = 1;
    l.Wysokosc = 10;
    for (auto [px, pz] : {std::pair(x, z), {x + 10, z}, {x + 10, z + 10}, {x, z + 10}})
        l.Wierzcholki.push_back({px, 0, pz, 0, 1, 0});
    l.Indeksy = {0, 1, 2, 0, 2, 3};
    return l;
}

struct FrameCost {
    int drawn = 0;
    int walked = 0;
    int hiddenLooked = 0; // looks at the hidden nodes by the scene's own walks
};

// What one frame costs, in an estate of a top layer and ten buildings
// around the origin, where every layer carries a button and an event kind
// of its own and each of the all-layers buttons, as the viewer loads them.
// Hidden, they still serve the tiles and the alarms.
FrameCost PerFrame(int allLayersButtons) {
    SettableClock clock;
    int looks = 0;
    IrrlichtScene scene;
    EXPECT_TRUE(scene.init(0, 640, 480, EngineDriver::Null));
    auto* drawn = new DrawnBuildings;
    scene.engine()->device()->getSceneManager()->setLightManager(drawn);
    drawn->drop();

    Node* top = scene.createLayerNode(scene.getSceneRoot(), Square(1, -50, -50));
    scene.setTopLayer(top);
    std::vector<Node*> layers{top};
    for (int i = 0; i < 10; ++i)
        layers.push_back(scene.createLayerNode(top, Square(2 + i, static_cast<float>(i % 5) * 20 - 50,
                                                           static_cast<float>(i / 5) * 20)));
    for (Node* layer : layers) {
        for (int b = 0; b < allLayersButtons; ++b)
            scene.createButtonNode(layer, 100 + b);
        scene.createButtonNode(layer, IrrlichtScene::layerId(layer));
        Node* kind = scene.createEventKindNode(layer, IrrlichtScene::layerId(layer));
        EXPECT_EQ(IrrlichtScene::parentOf(kind), layer);
        (new HiddenProbe(kind->getParent(), scene.engine()->device()->getSceneManager(), looks))->drop();
    }
    std::vector<int> buttons;
    scene.collectLayerButtons(layers[3], buttons);
    EXPECT_EQ(buttons.size(), static_cast<std::size_t>(allLayersButtons + 1));
    EXPECT_EQ(buttons.back(), 4);
    scene.layoutLayer(scene.getSceneRoot());
    scene.showWholeView();
    scene.renderFrame();
    clock.advance(1);
    scene.refreshHighlight();
    scene.renderFrame();

    drawn->count = 0;
    looks = 0;
    scene.refreshHighlight();
    scene.renderFrame();
    const int hiddenLooked = looks;
    return {drawn->count, NodesWalkedPerFrame(scene.getSceneRoot()), hiddenLooked};
}

} // namespace

TEST(IrrlichtSceneFrame, HiddenButtonsAndEventKindsCostAFrameNothing) {
    TestApplication();
    const FrameCost without = PerFrame(0);
    const FrameCost with = PerFrame(20);
    EXPECT_EQ(without.drawn, 11);
    EXPECT_EQ(with.drawn, 11);
    EXPECT_EQ(with.walked, without.walked);
    EXPECT_EQ(with.hiddenLooked, 0);
}
