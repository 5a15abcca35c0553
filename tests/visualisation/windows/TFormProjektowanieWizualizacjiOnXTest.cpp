// The visualisation designer drawing under an Xvfb of the test's own with
// Mesa's software OpenGL; each test needs Qt's xcb platform, so a process
// of its own (as ctest gives every test).
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QScreen>
#include <QTemporaryDir>
#include <QToolButton>

#include <cstdlib>
#include <dlfcn.h>
#include <memory>

#include "tests/designer/DesignerFixture.h"
#include "tests/support/XcbTestApplication.h"
#include "visualisation/UnitProjektowanieWizualizacji.h"
#include "visualisation/engine/EngineWidget.h"

namespace {

// Qt on xcb before the fixture's application is made. Mesa's software
// driver stays loaded, so what it keeps per window stays attributed to it
// (tests/lsan.supp says why it is suppressed). A shown window makes Qt look
// for the session bus; without an address D-Bus would try to start one on
// the X server, and keep what that attempt allocated: the test has no bus.
struct OnXcb {
    bool xcb = [] {
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 0);
        static void* driver = dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_NODELETE);
        (void)driver;
        return XcbTestApplication();
    }();
};

class DesignerOnX : private OnXcb, public DesignerTest {
protected:
    void SetUp() override {
        if (!xcb)
            GTEST_SKIP() << "Qt already runs on another platform in this process";
        DesignerTest::SetUp();
    }

    // The pixels of the drawing area that are not the ground's colour (its
    // top left corner's, which the house leaves free).
    static int Drawn(TFormProjektowanieWizualizacji& form) {
        form.Scena.renderFrame();
        const QImage frame = QApplication::primaryScreen()->grabWindow(form.AnimationBox->winId()).toImage();
        const QRgb ground = frame.pixel(0, 0) & 0xFFFFFF;
        int drawn = 0;
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x)
                if ((frame.pixel(x, y) & 0xFFFFFF) != ground)
                    ++drawn;
        return drawn;
    }
};

TEST_F(DesignerOnX, AStoredBuildingIsDrawnInPlanAndInPreview) {
    setenv("KANDOR_3D_DRIVER", "opengl", 1);
    exec("INSERT INTO obiekty (IdObiektRodzic, Rodzaj, Nazwa, KolorDach, KolorSciany, KolorPodloga, X, Y, Z, "
         "Wysokosc, Poziom, Widok, NazwaPolozenie) VALUES (0, 0, 'Dom', 255, 65280, 16711680, 0, 0, 0, 40, 0, 0, 0)");
    exec("INSERT INTO obiekty_vertices (IdObiekt, PosX, PosY, PosZ, NormalX, NormalY, NormalZ) VALUES "
         "(1, -100, 0, -100, 0, 1, 0), (1, 100, 0, -100, 0, 1, 0), (1, 100, 0, 100, 0, 1, 0), (1, -100, 0, 100, 0, 1, 0)");
    exec("INSERT INTO obiekty_indices (IdObiekt, Index) VALUES (1, 0), (1, 2), (1, 1), (1, 0), (1, 3), (1, 2)");
    TFormProjektowanieWizualizacji form(nullptr);
    ASSERT_TRUE(form.Uruchomiony());
    form.resize(1000, 700);
    form.show();
    QApplication::processEvents();
    form.ToolButtonZoomAlll->click();
    EXPECT_EQ(form.Scena.clearColor().color & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_GT(Drawn(form), 1000) << "the plan";
    form.ToolButtonPreview->click();
    EXPECT_FALSE(form.Scena.planMode());
    EXPECT_TRUE(TFormProjektowanieWizualizacji::Warstwa(form.Wybrana()).Wezel.isPreview());
    EXPECT_GT(Drawn(form), 1000) << "the preview";

    // A picture lies with one plan unit a pixel.
    QTemporaryDir folder;
    QImage picture(64, 32, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    ASSERT_TRUE(picture.save(folder.filePath("plan.png")));
    dialogs.fileAnswers = {folder.filePath("plan.png")};
    form.ToolButtonBackground->click();
    int w = 0, h = 0;
    form.Podklad.textureSize(w, h);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 32);
    form.ButtonClose->click();
    EXPECT_EQ(Rows("obiekty_indices"), 6);
}

// A driver that cannot start: the message, no window, nothing written.
TEST_F(DesignerOnX, ADeviceThatCannotStartClosesTheDesignerStoringNothing) {
    exec("INSERT INTO obiekty (IdObiektRodzic, Rodzaj, Nazwa) VALUES (0, 0, 'Dom')");
    setenv("KANDOR_3D_DRIVER", "opengl", 1);
    const char* display = std::getenv("DISPLAY");
    const std::string kept = display ? display : "";
    TFormProjektowanieWizualizacji* form = nullptr;
    {
        // The engine's own connection finds no X server to draw on.
        unsetenv("DISPLAY");
        form = new TFormProjektowanieWizualizacji(nullptr);
        if (!kept.empty())
            setenv("DISPLAY", kept.c_str(), 1);
    }
    std::unique_ptr<TFormProjektowanieWizualizacji> owned(form);
    if (form->Uruchomiony())
        GTEST_SKIP() << "the engine started without a display";
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, "Nie udało się uruchomić widoku 3D.");
    EXPECT_EQ(form->exec(), QDialog::Rejected);
    EXPECT_FALSE(form->isVisible());
    form->done(QDialog::Rejected);
    EXPECT_EQ(scalar("SELECT string_agg(Nazwa, ',') FROM obiekty"), "Dom") << "nothing written";
}

} // namespace
