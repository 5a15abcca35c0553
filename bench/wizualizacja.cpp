// The main window's 10 ms logic timer driving the tick of the large estate
// while the 3D view shows 200 buildings, and while it loads them, against
// the same timer with no view, in the same run: the ticks per second of
// each and their ratios, which stay near 1 while the view leaves the tick
// its time. The view draws with Mesa's software OpenGL on a fixed-size
// Xvfb; the time of one frame is reported for information.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <cstdlib>

#include "app/UnitMain.h"
#include "bench/support/DuzeOsiedle.h"
#include "bench/support/ScratchDatabase.h"
#include "core/Mozg.h"
#include "core/TCPUMonitor.h"
#include "database/TDM.h"
#include "database/WarstwyWizualizacji.h"
#include "devices/Urzadzenia.h"
#include "tests/support/XcbTestApplication.h"
#include "visualisation/UnitWizualizacja.h"

namespace {

using namespace bench_osiedle;

constexpr int SekundyPomiaru = 5;
constexpr int Budynki = 200;

// 20 blocks of 10 buildings on a grid, each an L of 16 triangles, with a
// button and an event kind each.
std::vector<WarstwaWizualizacji> Budynki200() {
    std::vector<WarstwaWizualizacji> osiedle(1);
    WarstwaWizualizacji& gora = osiedle[0];
    gora.Nazwa = "Osiedle";
    gora.Widok = 1;
    for (int blok = 0; blok < Budynki / 10; ++blok) {
        WarstwaWizualizacji b;
        b.Nazwa = "Blok " + std::to_string(blok);
        b.Widok = 1;
        b.NazwaPolozenie = 1;
        for (int n = 0; n < 10; ++n) {
            WarstwaWizualizacji d;
            d.Nazwa = "Dom " + std::to_string(blok * 10 + n);
            d.Widok = 1;
            d.NazwaPolozenie = 1;
            d.Wysokosc = 12;
            d.KolorDach = 0x0000C0;
            d.IdPrzyciskow = {blok * 10 + n + 1};
            d.IdRodzajowZdarzen = {n + 1};
            const float x = static_cast<float>((blok % 5) * 120 + n * 11), z = static_cast<float>((blok / 5) * 120);
            for (int k = 0; k <= 8; ++k) {
                d.Wierzcholki.push_back({x + k, 0, z, 0, 1, 0});
                d.Wierzcholki.push_back({x + k, 0, z + 10, 0, 1, 0});
            }
            for (std::uint16_t k = 0; k < 8; ++k)
                d.Indeksy.insert(d.Indeksy.end(), {static_cast<std::uint16_t>(2 * k), static_cast<std::uint16_t>(2 * k + 1),
                                                   static_cast<std::uint16_t>(2 * k + 2), static_cast<std::uint16_t>(2 * k + 1),
                                                   static_cast<std::uint16_t>(2 * k + 3), static_cast<std::uint16_t>(2 * k + 2)});
            b.Dzieci.push_back(std::move(d));
        }
        gora.Dzieci.push_back(std::move(b));
    }
    return osiedle;
}

// Runs the event loop until done or the time is up; the timer's ticks per
// second meanwhile.
template <class Koniec>
double TaktyNaSekunde(QTimer& timer, int& takty, int sekundy, Koniec koniec) {
    takty = 0;
    QEventLoop petla;
    QTimer::singleShot(std::chrono::seconds(sekundy), Qt::PreciseTimer, &petla, &QEventLoop::quit);
    QTimer sprawdz;
    QObject::connect(&sprawdz, &QTimer::timeout, [&] {
        if (koniec())
            petla.quit();
    });
    sprawdz.start(1);
    QElapsedTimer czas;
    czas.start();
    petla.exec();
    return takty * 1000.0 / static_cast<double>(czas.elapsed());
}

void BM_TimerMozg_ZWidokiem3D(benchmark::State& state) {
    if (!XcbTestApplication()) {
        state.SkipWithError("no X server");
        return;
    }
    ScratchDatabase baza("wizualizacja", ScratchDatabase::Schema::Desk);
    if (!baza.ready()) {
        state.SkipWithError("KANDOR_TEST_PG is not set");
        return;
    }
    {
        platform::db::Connection polaczenie;
        baza.configure(polaczenie);
        polaczenie.open();
        ZapiszWarstwy(polaczenie, Budynki200());
    }
    setenv("KANDOR_3D_DRIVER", "opengl", 1);
    InicjujGlobalne();
    RejestrujUrzadzenia();
    for (auto _ : state) {
        Osiedle osiedle;
        TFormMain okno;
        okno.Pokazane = true; // no connection: the estate is in memory
        UstawDaneModelu(&osiedle.dane);
        baza.configure(DM->FDConnection);
        MozgStart();
        QObject::disconnect(okno.TimerMozg, &QTimer::timeout, nullptr, nullptr);
        int takty = 0;
        QObject::connect(okno.TimerMozg, &QTimer::timeout, &okno, [&] {
            okno.TimerMozgTimer();
            ++takty;
            osiedle.NoweKody();
        });
        okno.TimerMozg->start();
        const auto nigdy = [] { return false; };
        TaktyNaSekunde(*okno.TimerMozg, takty, 1, nigdy);
        const double bezWidoku = TaktyNaSekunde(*okno.TimerMozg, takty, SekundyPomiaru, nigdy);

        auto* widok = new TFormWizualizacja;
        widok->resize(1024, 768);
        QElapsedTimer wczytywanie;
        wczytywanie.start();
        widok->Pokaz();
        const double podczasWczytywania =
            TaktyNaSekunde(*okno.TimerMozg, takty, 60, [&] { return !widok->Wczytywanie(); });
        const double sekundyWczytywania = wczytywanie.elapsed() / 1000.0;
        const int klatkiPrzed = widok->LiczbaKlatek;
        const double zWidokiem = TaktyNaSekunde(*okno.TimerMozg, takty, SekundyPomiaru, nigdy);
        const double klatkiNaSekunde = (widok->LiczbaKlatek - klatkiPrzed) / static_cast<double>(SekundyPomiaru);

        // One frame on its own, for information.
        QElapsedTimer klatka;
        klatka.start();
        constexpr int Klatki = 20;
        for (int i = 0; i < Klatki; ++i) {
            widok->Scene.refreshHighlight();
            widok->Scene.renderFrame();
        }
        const double msKlatki = klatka.nsecsElapsed() / 1e6 / Klatki;
        delete widok;
        okno.TimerMozg->stop();
        MozgStop();

        state.counters["takty_bez_widoku_na_s"] = bezWidoku;
        state.counters["takty_z_widokiem_na_s"] = zWidokiem;
        state.counters["takty_podczas_wczytywania_na_s"] = podczasWczytywania;
        state.counters["stosunek_z_widokiem"] = zWidokiem / bezWidoku;
        state.counters["stosunek_podczas_wczytywania"] = podczasWczytywania / bezWidoku;
        state.counters["wczytywanie_s"] = sekundyWczytywania;
        state.counters["klatka_ms"] = msKlatki;
        state.counters["klatki_na_s"] = klatkiNaSekunde;
        state.SetIterationTime(2.0 * SekundyPomiaru + sekundyWczytywania);
    }
}
BENCHMARK(BM_TimerMozg_ZWidokiem3D)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace
