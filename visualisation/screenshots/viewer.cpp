// Renders the 3D view into PNG files, for people to look at
// (scripts/screenshots starts the X server it draws under):
//   kandor_viewer_screenshots FOLDER
// The whole estate with a fire alarm, then a block entered with a button's
// group open. A message box on the way is answered and named on the error
// output, and the program then ends as having failed.
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

#include "core/Czas.h"
#include "core/Object_Grupa_Zdarzen.h"
#include "core/Object_Rodzaj_Zdarzenia.h"
#include "core/Objects_globals.h"
#include "visualisation/SiatkaKafelkow.h"
#include "visualisation/UnitWizualizacja.h"
#include "visualisation/engine/EngineWidget.h"
#include "visualisation/screenshots/ScreenshotDialogs.h"

namespace {

void Pump(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

WarstwaWizualizacji Building(int id, const std::string& name, float x, float z, float w, float d, float height,
                             int roof, std::vector<int> buttons = {}, std::vector<int> kinds = {}) {
    WarstwaWizualizacji b;
    b.IdObiekt = id;
    b.Nazwa = name;
    b.Widok = 1;
    b.NazwaPolozenie = 1;
    b.Wysokosc = height;
    b.KolorDach = roof;
    b.KolorSciany = 0xD8E0E8;
    b.KolorPodloga = 0x909090;
    for (auto [px, pz] : {std::pair(x, z), {x + w, z}, {x + w, z + d}, {x, z + d}})
        b.Wierzcholki.push_back({px, 0, pz, 0, 1, 0});
    b.Indeksy = {0, 1, 2, 0, 2, 3};
    b.IdPrzyciskow = std::move(buttons);
    b.IdRodzajowZdarzen = std::move(kinds);
    return b;
}

std::vector<WarstwaWizualizacji> Estate() {
    WarstwaWizualizacji estate = Building(1, "Osiedle Zielone", -20, -20, 260, 200, 1, 0x70B070);
    WarstwaWizualizacji a = Building(2, "Blok A", 0, 0, 80, 40, 30, 0x3050C0, {3, 7}, {20});
    a.Dzieci.push_back(Building(5, "Klatka 1", 5, 5, 30, 30, 32, 0x2040A0));
    a.Dzieci.push_back(Building(6, "Klatka 2", 45, 5, 30, 30, 32, 0x2040A0));
    estate.Dzieci.push_back(std::move(a));
    estate.Dzieci.push_back(Building(3, "Blok B", 120, 0, 40, 100, 45, 0x3050C0));
    estate.Dzieci.push_back(Building(4, "Parking", 0, 80, 90, 60, 3, 0x808080));
    return {std::move(estate)};
}

void Save(TFormWizualizacja& view, const QDir& folder, const char* name) {
    const QPixmap shot = view.screen()->grabWindow(view.winId());
    const QString path = folder.filePath(QString::fromLatin1(name));
    if (!shot.save(path))
        std::exit(1);
    std::printf("%s\n", qPrintable(path));
}

// Software OpenGL draws slowly, and the view spaces its frames to match:
// until the camera has landed and a frame has been drawn in the blink's
// lit half, so the alarm shows in the picture.
void UntilLandedAndLit(TFormWizualizacja& view) {
    while (view.Scene.cameraMoving() || view.LiczbaKlatek == 0)
        Pump(10);
    for (;;) {
        const int frames = view.LiczbaKlatek;
        Pump(2);
        const std::uint32_t phase = Czas::TickMs() % 1000;
        if (view.LiczbaKlatek != frames && phase >= 600 && phase < 990 && !view.Scene.cameraMoving())
            return;
    }
}

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("KANDOR_3D_DRIVER", "opengl", 0);
    QApplication application(argc, argv);
    ScreenshotDialogs dialogs("kandor_viewer_screenshots");
    const QDir folder(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots"));
    if (!QDir().mkpath(folder.path()))
        return 1;

    ObiektyUtworz();
    GrupyZdarzen->DodajRekord(1, "Pożarowe", 1);
    auto* fire = RodzajeZdarzen->DodajRekord(20, "Dym w bloku A", 1, 0, 0x0000FF, 0, 0, "");
    RodzajeZdarzen->DodajRekord(21, "Awaria windy", 1, 0, 0x00C0FF, 0, 0, "");
    Przyciski->DodajRekord(3, "Brama wjazdowa", "", 0, 0x60A060, 0x00C0FF, 0, 0, false);
    Przyciski->DodajRekord(7, "Syrena", "", 0, 0xA0A0A0, 0xA0A0A0, 20, 0, false);
    Przyciski->DodajRekord(31, "Otwórz", "", 0, 0x60A060, 0x60A060, 0, 3, false);
    Przyciski->DodajRekord(32, "Zamknij", "", 0, 0x6060A0, 0x6060A0, 21, 3, false);
    for (Objects* container : {static_cast<Objects*>(RodzajeZdarzen), static_cast<Objects*>(Przyciski)})
        for (int i = 0; i < container->Rozmiar(); ++i)
            container->Element(i)->Polacz();

    auto* view = new TFormWizualizacja;
    // After a box (no 3-D view, a load that failed) there is nothing worth
    // a picture.
    const auto failed = [&] {
        if (dialogs.boxes() == 0)
            return false;
        delete view;
        ObiektyUsun();
        return true;
    };
    view->resize(1200, 800);
    view->Pokaz();
    if (failed())
        return 1;
    view->showNormal();
    view->resize(1200, 800);
    view->PokazWarstwy(Estate(), {});
    while (view->Wczytywanie())
        Pump(10);
    if (failed())
        return 1;
    fire->Wlacz();
    view->OdswiezZdarzenia();
    UntilLandedAndLit(*view);
    Save(*view, folder, "Wizualizacja-CalyWidok.png");

    // Blok A entered by a click on its roof, then the gate's tile pressed.
    const auto [x, y] = view->Scene.screenPoint(60, 30, 20);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent click(type, QPointF(x, y), view->AnimationBox->mapToGlobal(QPointF(x, y)), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view->AnimationBox, &click);
    }
    UntilLandedAndLit(*view);
    SiatkaKafelkow& tiles = *view->DrawGridPrzyciski;
    const QPoint first(tiles.columnWidth(0) / 2, tiles.rowHeight(0) / 2);
    QMouseEvent press(QEvent::MouseButtonPress, first, tiles.viewport()->mapToGlobal(first), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tiles.viewport(), &press);
    UntilLandedAndLit(*view);
    Save(*view, folder, "Wizualizacja-Grupa.png");
    fire->Wylacz();
    delete view;
    ObiektyUsun();
    return dialogs.boxes() == 0 ? 0 : 1;
}
