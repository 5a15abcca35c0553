// Rows the designer does not read (a footprint past the 16-bit limits,
// layers no root leads to) outlive its close; what the operator removes
// goes. Offscreen with the engine's null driver, on the test's own database.
#include <gtest/gtest.h>

#include <QApplication>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tests/designer/DesignerFixture.h"
#include "tests/visualisation/windows/DesignerOnNullEngine.h"
#include "visualisation/Treeviewcheckboxes.h"
#include "visualisation/UnitProjektowanieWizualizacji.h"

namespace ui = platform::ui;

namespace {

class NieczytaneWarstwy : public DesignerOnNullEngine {
protected:
    // Under the first root: "Duży" with 65,536 vertex rows and one
    // triangle, and "Mały" with one triangle and a button. Beside them,
    // read by no one: a layer of an unknown parent with a sublayer, one
    // whose parent is NULL, and two that are each other's parent; each with
    // rows in the four tables.
    void StoreTree() {
        exec("INSERT INTO obiekty (IdObiekt, IdObiektRodzic, Rodzaj, Nazwa, Wysokosc) VALUES "
             "(1, 0, 0, 'Osiedle', 5), (2, 1, 0, 'Duży', 5), (3, 1, 0, 'Mały', 5), (4, 999, 0, 'Sierota', 5), "
             "(5, 4, 0, 'Dziecko sieroty', 5), (6, NULL, 0, 'Bez rodzica', 5), (7, 8, 0, 'Pętla A', 5), "
             "(8, 7, 0, 'Pętla B', 5)");
        exec("SELECT setval(pg_get_serial_sequence('obiekty', 'idobiekt'), 8)");
        exec("INSERT INTO obiekty_vertices (IdObiekt, PosX, PosY, PosZ, NormalX, NormalY, NormalZ) "
             "SELECT 2, i % 256, 0, i / 256, 0, 1, 0 FROM generate_series(0, 65535) AS i");
        exec("INSERT INTO obiekty_vertices (IdObiekt, PosX, PosY, PosZ, NormalX, NormalY, NormalZ) "
             "SELECT o, v, 0, v * v, 0, 1, 0 FROM generate_series(3, 8) AS o, generate_series(0, 2) AS v");
        exec("INSERT INTO obiekty_indices (IdObiekt, Index) SELECT o, i FROM generate_series(2, 8) AS o, "
             "generate_series(0, 2) AS i ORDER BY o, i");
        exec("INSERT INTO obiekty_przyciski (IdObiekt, IdPrzycisku) SELECT o, 40 + o FROM generate_series(3, 8) AS o");
        exec("INSERT INTO obiekty_rodzaje_zdarzen (IdObiekt, IdRodzajZdarzenia) "
             "SELECT o, 50 + o FROM generate_series(4, 8) AS o");
    }

    // Every stored layer by name, sorted: its parent (by name where there
    // is one, else the stored id) and its rows in the four tables.
    std::string Stored() {
        return scalar(
            "SELECT string_agg(Nazwa || ' <' || coalesce((SELECT p.Nazwa FROM obiekty p WHERE p.IdObiekt = "
            "o.IdObiektRodzic), o.IdObiektRodzic::text, 'NULL') || '> ' || "
            "(SELECT count(*) FROM obiekty_vertices v WHERE v.IdObiekt = o.IdObiekt) || '/' || "
            "(SELECT count(*) FROM obiekty_indices i WHERE i.IdObiekt = o.IdObiekt) || '/' || "
            "coalesce((SELECT string_agg(IdPrzycisku::text, ',') FROM obiekty_przyciski b "
            "WHERE b.IdObiekt = o.IdObiekt), '-') || '/' || "
            "coalesce((SELECT string_agg(IdRodzajZdarzenia::text, ',') FROM obiekty_rodzaje_zdarzen e "
            "WHERE e.IdObiekt = o.IdObiekt), '-'), '; ' ORDER BY Nazwa COLLATE \"C\") FROM obiekty o");
    }

    static std::string Sorted(std::vector<std::string> layers) {
        std::sort(layers.begin(), layers.end());
        std::string all;
        for (const auto& l : layers)
            all += (all.empty() ? "" : "; ") + l;
        return all;
    }
};

// Open and close, or remove a layer: the rows no reader reached stay with
// their layers, the removed layer's rows go.
TEST_F(NieczytaneWarstwy, ClosingKeepsWhatWasNotReadAndDropsWhatWasRemoved) {
    const std::vector<std::string> nieczytane = {
        "Sierota <999> 3/3/44/54", "Dziecko sieroty <Sierota> 3/3/45/55", "Bez rodzica <NULL> 3/3/46/56",
        "Pętla A <Pętla B> 3/3/47/57", "Pętla B <Pętla A> 3/3/48/58"};
    const std::string osiedle = "Osiedle <0> 0/0/-/-";
    const std::string duzy = "Duży <Osiedle> 65536/3/-/-";
    const std::string maly = "Mały <Osiedle> 3/3/43/-";
    const auto z = [&](std::vector<std::string> czytane) {
        czytane.insert(czytane.end(), nieczytane.begin(), nieczytane.end());
        return Sorted(czytane);
    };
    const struct {
        const char* name;
        const char* removed;
        std::string stored;
    } cases[] = {
        {"nothing changed", nullptr, z({osiedle, duzy, maly})},
        {"the small one removed", "Mały", z({osiedle, duzy})},
        {"the large one removed", "Duży", z({osiedle, maly})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        exec("TRUNCATE obiekty, obiekty_vertices, obiekty_indices, obiekty_przyciski, obiekty_rodzaje_zdarzen "
             "RESTART IDENTITY");
        StoreTree();
        // Twice: a close after a close keeps them as well.
        for (int otwarcie = 0; otwarcie < 2; ++otwarcie) {
            auto form = std::make_unique<TFormProjektowanieWizualizacji>(nullptr);
            ASSERT_TRUE(form->Uruchomiony());
            form->show();
            QApplication::processEvents();
            if (c.removed && otwarcie == 0) {
                const auto items =
                    form->TreeViewObjects->findItems(c.removed, Qt::MatchExactly | Qt::MatchRecursive);
                ASSERT_EQ(items.size(), 1);
                form->TreeViewObjects->setCurrentItem(items.front());
                dialogs.messageAnswers = {ui::Yes};
                form->ToolButtonObjectRemove->click();
            }
            dialogs.messages.clear();
            form->ButtonClose->click();
            ASSERT_FALSE(form->isVisible());
            for (const auto& m : dialogs.messages)
                ADD_FAILURE() << "asked: " << m.text.toStdString();
        }
        EXPECT_EQ(Stored(), c.stored);
    }
}

} // namespace
