#include <gtest/gtest.h>

#include <irrlicht/irrlicht.h>

#include "tests/support/QtTestApplication.h"
#include "tests/support/SettableClock.h"
#include "visualisation/engine/IrrlichtScene.h"
#include "visualisation/engine/ObjectNodeBuilding.h"

using irr::core::vector3df;
using visualisation::engine::EngineDriver;
using Node = IrrlichtScene::Node;

namespace {

// A square layer from (x, z) to (x + side, z + side), as the storage gives
// it: four vertices, two triangles.
WarstwaWizualizacji Layer(int id, float x, float z, float side, int view, float height = 10) {
    WarstwaWizualizacji l;
    l.IdObiekt = id;
    l.Nazwa = "Warstwa " + std::to_string(id);
    l.Widok = view;
    l.Wysokosc = height;
    l.NazwaPolozenie = 1;
    for (auto [px, pz] : {std::pair(x, z), {x + side, z}, {x + side, z + side}, {x, z + side}})
        l.Wierzcholki.push_back({px, 0, pz, 0, 1, 0});
    l.Indeksy = {0, 1, 2, 0, 2, 3};
    return l;
}

// The estate: the top layer (view 1) with child A (view 1) holding the
// grandchild A1, and child B whose view is off.
class IrrlichtSceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestApplication();
        ASSERT_TRUE(scene.init(0, 640, 480, EngineDriver::Null));
        top = scene.createLayerNode(scene.getSceneRoot(), Layer(1, 0, 0, 300, 1, 1));
        scene.setTopLayer(top);
        a = scene.createLayerNode(top, Layer(2, 0, 0, 100, 1));
        b = scene.createLayerNode(top, Layer(3, 200, 200, 100, 0));
        a1 = scene.createLayerNode(a, Layer(4, 40, 40, 20, 2, 30));
        scene.layoutLayer(scene.getSceneRoot());
        scene.showWholeView();
        settle();
    }

    // The camera's flight over and a frame drawn, which brings the view's
    // matrices up to date.
    void settle() {
        scene.renderFrame();
        clock.advance(0.3);
        scene.renderFrame();
        scene.refreshHighlight();
        scene.renderFrame();
    }

    // Where a point of the scene shows on the panel.
    irr::core::position2di OnScreen(const vector3df& point) {
        auto* manager = scene.engine()->device()->getSceneManager();
        return manager->getSceneCollisionManager()->getScreenCoordinatesFrom3DPosition(point,
                                                                                       manager->getActiveCamera());
    }
    bool ClickAt(const vector3df& point) {
        const auto p = OnScreen(point);
        return scene.pickLayerAt(p.X, p.Y);
    }

    SettableClock clock;
    IrrlichtScene scene;
    Node* top = nullptr;
    Node* a = nullptr;
    Node* b = nullptr;
    Node* a1 = nullptr;
};

} // namespace

TEST_F(IrrlichtSceneTest, TheWholeViewShowsTheTopLayerSolidWithItsChildrenCaptioned) {
    EXPECT_EQ(scene.getCurrentLayer(), top);
    for (Node* n : {top, a, b, a1})
        EXPECT_FALSE(IrrlichtScene::isTranslucent(n));
    EXPECT_FALSE(IrrlichtScene::isCaptionShown(top));
    EXPECT_TRUE(IrrlichtScene::isCaptionShown(a));
    EXPECT_TRUE(IrrlichtScene::isCaptionShown(b));
    EXPECT_FALSE(IrrlichtScene::isCaptionShown(a1));
    // A view of 0 is never pickable.
    EXPECT_TRUE(IrrlichtScene::isPickable(a));
    EXPECT_FALSE(IrrlichtScene::isPickable(b));
}

TEST_F(IrrlichtSceneTest, AClickOnAGrandchildEntersTheChildThatHoldsIt) {
    ASSERT_TRUE(ClickAt({50, 30, 50}));
    EXPECT_EQ(scene.getCurrentLayer(), a);
    settle();
    EXPECT_EQ(scene.currentLayerNames(), (std::vector<std::string>{"Warstwa 1", "Warstwa 2"}));
    EXPECT_TRUE(IrrlichtScene::isTranslucent(top));
    EXPECT_TRUE(IrrlichtScene::isTranslucent(b));
    EXPECT_FALSE(IrrlichtScene::isTranslucent(a1));
    EXPECT_TRUE(IrrlichtScene::isCaptionShown(a1));
    // The camera flew to A's box (A1 within it): its centre.
    const auto target = scene.cameraTarget();
    EXPECT_NEAR(target[0], 50, 0.01);
    EXPECT_NEAR(target[2], 50, 0.01);

    // Back: the top layer again; back at the top stays there.
    scene.goBack();
    EXPECT_EQ(scene.getCurrentLayer(), top);
    scene.goBack();
    EXPECT_EQ(scene.getCurrentLayer(), top);
}

TEST_F(IrrlichtSceneTest, AClickOnALayerWhoseViewIsOffOrOnNothingChangesNothing) {
    EXPECT_FALSE(ClickAt({250, 10, 250}));
    EXPECT_FALSE(ClickAt({-5000, 0, -5000}));
    EXPECT_EQ(scene.getCurrentLayer(), top);
}

TEST_F(IrrlichtSceneTest, AlarmOnlyWithoutAnAlarmLeavesEverythingTranslucentAndNothingPickable) {
    scene.setAlarmOnly(true);
    scene.refreshHighlight();
    for (Node* n : {top, a, b, a1}) {
        EXPECT_TRUE(IrrlichtScene::isTranslucent(n));
        EXPECT_FALSE(IrrlichtScene::isPickable(n));
    }
    settle();
    EXPECT_FALSE(ClickAt({50, 30, 50}));

    // An alarm on A (through an event kind's node) makes it solid again.
    Node* kind = scene.createEventKindNode(a, 7);
    IrrlichtScene::setLayerAlarm(kind, 0x0000FF, true);
    scene.refreshHighlight();
    EXPECT_FALSE(IrrlichtScene::isTranslucent(a));
    EXPECT_TRUE(IrrlichtScene::isPickable(a));
    EXPECT_TRUE(IrrlichtScene::isAlarm(a));
    EXPECT_EQ(IrrlichtScene::eventKindId(kind), 7);
    IrrlichtScene::clearLayerAlarm(kind);
    EXPECT_FALSE(IrrlichtScene::isAlarm(a));
}

TEST_F(IrrlichtSceneTest, ALayerWithoutGeometryFliesToTheDefaultBox) {
    WarstwaWizualizacji empty;
    empty.IdObiekt = 9;
    empty.Widok = 1;
    Node* bare = scene.createLayerNode(top, empty);
    scene.enterLayer(bare);
    settle();
    const auto target = scene.cameraTarget();
    for (float t : target)
        EXPECT_NEAR(t, 0, 0.001);
}

TEST_F(IrrlichtSceneTest, CaptionsArePlacedBesideTheirLayersBox) {
    auto* building = dynamic_cast<ObjectNodeBuilding*>(a);
    ASSERT_NE(building, nullptr);
    const auto size = building->getCaptionSize();
    ASSERT_GT(size.Width, 0);
    struct Case {
        int placement;
        vector3df anchor;
    };
    // A's box: (0, 0, 0) to (100, 30, 100), A1's walls included.
    for (const Case& c : {Case{0, {50, 15, 50}}, Case{1, {50, 30 + size.Height * 2 / 3, 50}},
                          Case{2, {-size.Width * 2 / 3, 15, 50}}, Case{3, {100 + size.Width * 2 / 3, 15, 50}}}) {
        building->setCaptionPlacement(c.placement);
        scene.layoutLayer(scene.getSceneRoot());
        const vector3df anchor = building->getCaptionNode()->getPosition();
        EXPECT_NEAR(anchor.X, c.anchor.X, 0.01) << c.placement;
        EXPECT_NEAR(anchor.Y, c.anchor.Y, 0.01) << c.placement;
        EXPECT_NEAR(anchor.Z, c.anchor.Z, 0.01) << c.placement;
    }
}

TEST_F(IrrlichtSceneTest, ALayersButtonsComeInChildOrderAndSkippedSubtreesAreLeftOut) {
    std::vector<int> ids;
    EXPECT_FALSE(scene.collectLayerButtons(a, ids));
    scene.createButtonNode(a, 7);
    scene.createEventKindNode(a, 8);
    scene.createButtonNode(a, 3);
    EXPECT_TRUE(scene.collectLayerButtons(a, ids));
    EXPECT_EQ(ids, (std::vector<int>{7, 3}));

    // A subtree under an id the walks skip keeps what it had.
    a1->setID(IrrlichtScene::SkippedId);
    scene.setAlarmOnly(true);
    scene.refreshHighlight();
    EXPECT_FALSE(IrrlichtScene::isTranslucent(a1));
    EXPECT_TRUE(IrrlichtScene::isTranslucent(a));
}

// The view builds a scene as the tables give it, the estate's buttons hung
// at every level, the root's too, and after a restore removes it all and
// builds again: the root keeps only what the scene itself set up, so
// nothing is left over from the old tables and nothing piles up per reload.
TEST(IrrlichtSceneReload, RemovingTheLayersLeavesTheRootAsTheSceneSetItUp) {
    TestApplication();
    IrrlichtScene scene;
    ASSERT_TRUE(scene.init(0, 640, 480, EngineDriver::Null));
    Node* root = scene.getSceneRoot();
    const irr::u32 ownNodes = root->getChildren().size();
    for (int reload = 0; reload < 2; ++reload) {
        SCOPED_TRACE(reload);
        Node* top = scene.createLayerNode(root, Layer(1, 0, 0, 300, 1));
        scene.setTopLayer(top);
        for (int id : {5, 6}) {
            scene.createButtonNode(root, id);
            scene.createButtonNode(top, id);
        }
        scene.createEventKindNode(top, 8);
        scene.layoutLayer(root);
        scene.showWholeView();
        scene.removeLayers();
        EXPECT_EQ(root->getChildren().size(), ownNodes);
        EXPECT_EQ(scene.getTopLayer(), nullptr);
        EXPECT_EQ(scene.getCurrentLayer(), nullptr);
        EXPECT_TRUE(scene.currentLayerNames().empty());
    }
}

TEST(IrrlichtSceneWithoutDevice, EveryOperationIsSafe) {
    IrrlichtScene scene;
    EXPECT_FALSE(scene.renderFrame());
    scene.resize(100, 100);
    scene.refreshHighlight();
    scene.showWholeView();
    scene.goBack();
    scene.removeLayers();
    EXPECT_FALSE(scene.pickLayerAt(1, 1));
    EXPECT_EQ(scene.getCurrentLayer(), nullptr);
}
