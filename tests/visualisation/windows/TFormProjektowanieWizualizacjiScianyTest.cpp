// The designer's 3-D preview of a layer whose outline is too long for
// walls, offscreen with the engine's null driver.
#include <gtest/gtest.h>

#include <QToolButton>

#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "core/WarstwaWizualizacji.h"
#include "database/WarstwyWizualizacji.h"
#include "tests/designer/DesignerFixture.h"
#include "tests/visualisation/windows/DesignerOnNullEngine.h"
#include "visualisation/UnitProjektowanieWizualizacji.h"

namespace {

using DesignerWalls = DesignerOnNullEngine;

// A root with two buildings: "Dom" of one triangle and "Działki" of
// separate triangles, each edge an outline edge with a wall of its own.
std::vector<WarstwaWizualizacji> Osiedle(int dzialki) {
    WarstwaWizualizacji korzen;
    korzen.Nazwa = "Osiedle";
    korzen.Wysokosc = 1;
    WarstwaWizualizacji dom;
    dom.Nazwa = "Dom";
    dom.Wysokosc = 10;
    dom.Wierzcholki = {{0, 0, 0, 0, 1, 0}, {4, 0, 0, 0, 1, 0}, {0, 0, 3, 0, 1, 0}};
    dom.Indeksy = {0, 1, 2};
    WarstwaWizualizacji pola = dom;
    pola.Nazwa = "Działki";
    pola.Wierzcholki.clear();
    pola.Indeksy.clear();
    for (int t = 0; t < dzialki; ++t) {
        const float x = static_cast<float>(t) * 10;
        for (auto [px, pz] : {std::pair(x, 0.0f), {x + 1, 0.0f}, {x, 1.0f}}) {
            pola.Indeksy.push_back(static_cast<std::uint16_t>(pola.Wierzcholki.size()));
            pola.Wierzcholki.push_back({px, 0, pz, 0, 1, 0});
        }
    }
    korzen.Dzieci = {dom, pola};
    return {korzen};
}

TEST_F(DesignerWalls, ThePreviewWarnsOfALayerWhoseWallsCannotBeDrawn) {
    struct Case {
        const char* name;
        int dzialki;
        bool warned;
    };
    const Case cases[] = {
        {"10,920 outline edges: walls drawn", 3640, false},
        {"10,923 outline edges: floor and roof only", 3641, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZapiszWarstwy(DM->FDConnection, Osiedle(c.dzialki));
        dialogs.messages.clear();
        auto form = std::make_unique<TFormProjektowanieWizualizacji>(nullptr);
        ASSERT_TRUE(form->Uruchomiony());
        form->show();
        ASSERT_TRUE(dialogs.messages.empty());
        form->ToolButtonPreview->click();
        if (c.warned) {
            ASSERT_EQ(dialogs.messages.size(), 1u);
            EXPECT_EQ(dialogs.messages[0].icon, platform::ui::Icon::Warning);
            EXPECT_TRUE(dialogs.messages[0].text.contains("Działki")) << dialogs.messages[0].text.toStdString();
            EXPECT_FALSE(dialogs.messages[0].text.contains("Dom"));
        } else {
            EXPECT_TRUE(dialogs.messages.empty());
        }
        // Back to the plan, and into the preview again: said once a switch.
        form->ToolButtonPreview->click();
        form->ToolButtonPreview->click();
        EXPECT_EQ(dialogs.messages.size(), c.warned ? 2u : 0u);
        form->ToolButtonPreview->click();
        form->ButtonClose->click();
    }
}

} // namespace
