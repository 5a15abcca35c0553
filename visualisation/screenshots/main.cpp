// Renders the visualisation designer with a sample estate, in plan and in
// 3D preview, and the pickers of a layer's buttons and event kinds, into PNG
// files for people to look at (scripts/screenshots, under an X server of
// its own). The designer reads and stores its tree, so the program works in
// a database of its own on the server KANDOR_TEST_PG names:
//   kandor_visualisation_screenshots FOLDER
// A message box on the way is answered and named on the error output, and
// the program then ends as having failed.
#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "core/Object_Grupa_Zdarzen.h"
#include "core/Object_Przycisk.h"
#include "core/Object_Rodzaj_Zdarzenia.h"
#include "core/Objects_globals.h"
#include "database/Database.h"
#include "database/TDM.h"
#include "database/WarstwyWizualizacji.h"
#include "platform/ui/Application.h"
#include "visualisation/screenshots/ScreenshotDialogs.h"
#include "visualisation/Treeviewcheckboxes.h"
#include "visualisation/UnitObiektyPrzyciski.h"
#include "visualisation/UnitObiektyRodzajeZdarzen.h"
#include "visualisation/UnitProjektowanieWizualizacji.h"
#include "visualisation/engine/EngineWidget.h"

namespace {

// A building of the given footprint corners (x, z), two triangles a quad.
WarstwaWizualizacji Budynek(const char* nazwa, std::int32_t dach, std::int32_t sciany, float poziom, float wysokosc,
                            std::initializer_list<std::pair<float, float>> rogi) {
    WarstwaWizualizacji w;
    w.Nazwa = nazwa;
    w.KolorDach = dach;
    w.KolorSciany = sciany;
    w.KolorPodloga = 0x0047719A;
    w.Poziom = poziom;
    w.Wysokosc = wysokosc;
    w.Widok = 1;
    w.NazwaPolozenie = 1;
    for (const auto& [x, z] : rogi)
        w.Wierzcholki.push_back({x, poziom, z, 0, 1, 0});
    for (std::uint16_t q = 0; q + 3 < w.Wierzcholki.size() + 0u; q += 4)
        w.Indeksy.insert(w.Indeksy.end(), {q, std::uint16_t(q + 2), std::uint16_t(q + 1), q, std::uint16_t(q + 3),
                                           std::uint16_t(q + 2)});
    return w;
}

std::vector<WarstwaWizualizacji> Osiedle() {
    WarstwaWizualizacji osiedle = Budynek("Wizualizacja", 0x00808080, 0x00C0C0C0, 0, 1, {});
    osiedle.Widok = 0;
    WarstwaWizualizacji a = Budynek("Budynek A", 0x00170B09, 0x00C0C0C0, 0, 50,
                                    {{-300, -200}, {-100, -200}, {-100, 100}, {-300, 100}});
    a.IdPrzyciskow = {2, 1};
    a.IdRodzajowZdarzen = {1};
    a.Dzieci.push_back(Budynek("Piętro 1", 0x00170B09, 0x00A0C0E0, 50, 40,
                               {{-300, -200}, {-100, -200}, {-100, 0}, {-300, 0}}));
    osiedle.Dzieci.push_back(a);
    osiedle.Dzieci.push_back(Budynek("Budynek B", 0x000000A0, 0x00D0E0F0, 0, 80,
                                     {{50, -250}, {300, -250}, {300, -50}, {50, -50}, {50, 50}, {200, 50}, {200, 250},
                                      {50, 250}}));
    osiedle.Dzieci.push_back(Budynek("Garaże", 0x00404040, 0x00B0B0B0, 0, 25,
                                     {{-350, 150}, {-50, 150}, {-50, 250}, {-350, 250}}));
    return {osiedle};
}

bool Polacz(const char* adres) {
    std::istringstream pola(adres ? adres : "");
    std::string pole;
    DM = new TDM;
    while (pola >> pole) {
        const auto rowne = pole.find('=');
        const std::string klucz = pole.substr(0, rowne), wartosc = pole.substr(rowne + 1);
        if (klucz == "host") DM->FDConnection.setHost(wartosc);
        if (klucz == "port") DM->FDConnection.setPort(std::stoi(wartosc));
        if (klucz == "user") DM->FDConnection.setUser(wartosc);
        if (klucz == "password") DM->FDConnection.setPassword(wartosc);
    }
    try {
        DM->FDConnection.setDatabase("postgres");
        DM->FDConnection.open();
        DM->FDConnection.execute("DROP DATABASE IF EXISTS kandor_screenshots");
        DM->FDConnection.execute("CREATE DATABASE kandor_screenshots ENCODING 'UTF8' TEMPLATE template0");
        DM->FDConnection.close();
        DM->FDConnection.setDatabase("kandor_screenshots");
        DM->FDConnection.open();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "visualisation screenshots: %s\n", e.what());
        return false;
    }
    return UtworzBaze();
}

void Zapisz(QWidget& okno, const QString& plik) {
    QApplication::processEvents();
    QApplication::primaryScreen()->grabWindow(okno.winId()).save(plik);
    std::printf("%s\n", qPrintable(plik));
}

// Shows the picker on the layer and saves it once it is up.
template <class Picker>
void ZapiszWybor(Picker& wybor, WIZUALIZACJA_ELEMENT& warstwa, const QString& plik) {
    QTimer::singleShot(300, &wybor, [&] {
        Zapisz(wybor, plik);
        wybor.reject();
    });
    wybor.Wybierz(warstwa);
}

// The mouse over the drawing area at a plan point; a click with klik.
void Mysz(TFormProjektowanieWizualizacji& projektant, float x, float z, bool klik) {
    const auto o = projektant.Scena.screenToPlan({0, 0, 0});
    const auto j = projektant.Scena.screenToPlan({1, 0, 1});
    const QPointF p((x - o.X) / (j.X - o.X), (z - o.Z) / (j.Z - o.Z));
    const QPointF g = projektant.AnimationBox->mapToGlobal(p);
    QMouseEvent ruch(QEvent::MouseMove, p, g, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(projektant.AnimationBox, &ruch);
    if (!klik)
        return;
    QMouseEvent wcisniecie(QEvent::MouseButtonPress, p, g, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(projektant.AnimationBox, &wcisniecie);
    QMouseEvent puszczenie(QEvent::MouseButtonRelease, p, g, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(projektant.AnimationBox, &puszczenie);
}

// A triangle half drawn on the garages' layer between the garages and
// building B, its last corner snapped to a corner of B under the cursor.
void RysujTrojkat(TFormProjektowanieWizualizacji& projektant) {
    projektant.TreeViewObjects->setCurrentItem(
        projektant.TreeViewObjects->findItems("Garaże", Qt::MatchExactly | Qt::MatchRecursive).front());
    projektant.ToolButtonDraw->click();
    projektant.ToolButtonSnapVertex->click();
    Mysz(projektant, -60, 160, true);
    Mysz(projektant, 60, 60, true);
    Mysz(projektant, 65, 235, false);
    projektant.Scena.renderFrame();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kandor_visualisation_screenshots FOLDER\n");
        return 2;
    }
    // The 3-D view draws with OpenGL into a window of the X server, whatever
    // platform the rest of the desk's pictures were taken on.
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("KANDOR_3D_DRIVER", "opengl", 0);
    platform::ui::Application application(argc, argv);
    ScreenshotDialogs dialogs("kandor_visualisation_screenshots");
    if (!Polacz(std::getenv("KANDOR_TEST_PG")))
        return 1;
    ObiektyUtworz();
    GrupyZdarzen->DodajRekord(1, "Alarmowe", 1);
    RodzajeZdarzen->DodajRekord(1, "Pożar", 1, 0, 0x0000FF, 0, 0, "");
    RodzajeZdarzen->DodajRekord(2, "Zalanie", 1, 0, 0xFF0000, 0, 0, "");
    RodzajeZdarzen->DodajRekord(3, "Otwarte drzwi", 0, 0, 0x00FF00, 0, 0, "");
    Przyciski->DodajRekord(1, "Brama wjazdowa", "otwiera bramę", Object_Przycisk::Klik, 0, 0, 0, 0, false);
    Przyciski->DodajRekord(2, "Oświetlenie", "hol budynku A", Object_Przycisk::Bistabilny, 0, 0, 0, 0, false);
    Przyciski->DodajRekord(3, "Furtka", "od ulicy", Object_Przycisk::Klik, 0, 0, 0, 1, false);
    ZapiszWarstwy(DM->FDConnection, Osiedle());

    const QDir folder(QString::fromLocal8Bit(argv[1]));
    TFormProjektowanieWizualizacji projektant(nullptr);
    if (!projektant.Uruchomiony())
        return 1;
    projektant.resize(1280, 800);
    projektant.show();
    QApplication::processEvents();
    const auto budynekA = projektant.TreeViewObjects->findItems("Budynek A", Qt::MatchExactly | Qt::MatchRecursive);
    projektant.TreeViewObjects->setCurrentItem(budynekA.front());
    projektant.ToolButtonZoomAlll->click();
    projektant.Scena.renderFrame();
    Zapisz(projektant, folder.filePath("visualisation_designer_plan.png"));
    RysujTrojkat(projektant);
    Zapisz(projektant, folder.filePath("visualisation_designer_drawing.png"));
    projektant.ToolButtonSelect->click();
    // The pose the preview switches to, from the plan.
    projektant.Scena.setPerspectiveCamera({500, 450, -650}, {0, 0, 0});
    projektant.Scena.setPlanView();
    projektant.ToolButtonPreview->click();
    projektant.Scena.renderFrame();
    Zapisz(projektant, folder.filePath("visualisation_designer_preview.png"));

    WIZUALIZACJA_ELEMENT& warstwa = TFormProjektowanieWizualizacji::Warstwa(budynekA.front());
    TFormObiektyPrzyciski przyciski(&projektant);
    ZapiszWybor(przyciski, warstwa, folder.filePath("visualisation_buttons_picker.png"));
    TFormObiektyRodzajeZdarzen rodzaje(&projektant);
    ZapiszWybor(rodzaje, warstwa, folder.filePath("visualisation_event_kinds_picker.png"));
    projektant.ButtonClose->click();
    return dialogs.boxes() == 0 ? 0 : 1;
}
