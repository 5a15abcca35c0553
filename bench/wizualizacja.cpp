// The main window's 10 ms logic timer driving the tick of the large estate
// while the 3D view shows 200 buildings with 20 all-layers buttons, over
// the ten seconds from its opening (the engine's device made, Pokaz, the
// load) and over ten seconds while it stands open, against the same timer
// with no view, in the same run: the ticks per second of each and their
// ratios, which stay near 1 while the view leaves the tick its time, and
// the longest gap between two ticks while the view opens and loads, which
// is what the opening holds the tick. The view draws with Mesa's software
// OpenGL on a fixed-size Xvfb; the time of one frame is reported for
// information.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>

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

constexpr int SekundyPomiaru = 10;
constexpr int Budynki = 200;
// Each of them hangs under every layer the view loads.
constexpr int PrzyciskiWszystkichWarstw = 20;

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
        polaczenie.execute("INSERT INTO przyciski (Etykieta, Rodzaj, Kolor, KolorGrupy, WszystkieWarstwy) "
                           "SELECT 'Wszystkie ' || n, 0, 0, 0, 1 FROM generate_series(1, " +
                           std::to_string(PrzyciskiWszystkichWarstw) + ") n");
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
        QElapsedTimer odOstatniego;
        std::int64_t najdluzszaPrzerwaNs = 0;
        QObject::connect(okno.TimerMozg, &QTimer::timeout, &okno, [&] {
            if (odOstatniego.isValid())
                najdluzszaPrzerwaNs = std::max<std::int64_t>(najdluzszaPrzerwaNs, odOstatniego.nsecsElapsed());
            odOstatniego.start();
            okno.TimerMozgTimer();
            ++takty;
            osiedle.NoweKody();
        });
        okno.TimerMozg->start();
        const auto nigdy = [] { return false; };
        TaktyNaSekunde(*okno.TimerMozg, takty, 1, nigdy);
        najdluzszaPrzerwaNs = 0;
        const double bezWidoku = TaktyNaSekunde(*okno.TimerMozg, takty, SekundyPomiaru, nigdy);
        const double przerwaBezWidokuMs = najdluzszaPrzerwaNs / 1e6;

        // The view opens from the event loop, between two ticks, as the
        // menu opens it; the ten seconds from then hold its opening, its
        // load and the first frames.
        TFormWizualizacja* widok = nullptr;
        QElapsedTimer wczytywanie;
        double msUrzadzenia = 0, msPokaz = 0, sekundyWczytywania = 0, przerwaOtwieraniaMs = 0;
        int taktyWczytywania = 0;
        QTimer::singleShot(0, [&] {
            najdluzszaPrzerwaNs = 0;
            wczytywanie.start();
            widok = new TFormWizualizacja;
            widok->resize(1024, 768);
            msUrzadzenia = wczytywanie.nsecsElapsed() / 1e6;
            widok->Pokaz();
            msPokaz = wczytywanie.nsecsElapsed() / 1e6 - msUrzadzenia;
        });
        const double podczasOtwierania = TaktyNaSekunde(*okno.TimerMozg, takty, SekundyPomiaru, [&] {
            if (widok && sekundyWczytywania == 0 && !widok->Wczytywanie()) {
                sekundyWczytywania = wczytywanie.nsecsElapsed() / 1e9;
                taktyWczytywania = takty;
                przerwaOtwieraniaMs = najdluzszaPrzerwaNs / 1e6;
            }
            return false;
        });
        if (!widok || sekundyWczytywania == 0) {
            delete widok;
            okno.TimerMozg->stop();
            MozgStop();
            state.SkipWithError("the view did not load within the measure");
            return;
        }
        const double podczasWczytywania = taktyWczytywania / sekundyWczytywania;
        const int klatkiPrzed = widok->LiczbaKlatek;
        const double zWidokiem = TaktyNaSekunde(*okno.TimerMozg, takty, SekundyPomiaru, nigdy);
        const double klatkiNaSekunde = (widok->LiczbaKlatek - klatkiPrzed) / static_cast<double>(SekundyPomiaru);

        // One frame on its own, for information: the mean, and the fastest,
        // which other work on the machine disturbs least.
        QElapsedTimer klatka;
        constexpr int Klatki = 20;
        std::int64_t razemNs = 0, najszybszaNs = 0;
        for (int i = 0; i < Klatki; ++i) {
            klatka.start();
            widok->Scene.refreshHighlight();
            widok->Scene.renderFrame();
            const std::int64_t ns = klatka.nsecsElapsed();
            razemNs += ns;
            najszybszaNs = i == 0 ? ns : std::min(najszybszaNs, ns);
        }
        const double msKlatki = razemNs / 1e6 / Klatki;
        delete widok;
        okno.TimerMozg->stop();
        MozgStop();

        state.counters["takty_bez_widoku_na_s"] = bezWidoku;
        state.counters["takty_z_widokiem_na_s"] = zWidokiem;
        state.counters["takty_podczas_wczytywania_na_s"] = podczasWczytywania;
        state.counters["stosunek_z_widokiem"] = zWidokiem / bezWidoku;
        state.counters["stosunek_podczas_wczytywania"] = podczasWczytywania / bezWidoku;
        state.counters["takty_otwieranie_10s_na_s"] = podczasOtwierania;
        state.counters["stosunek_otwieranie_10s"] = podczasOtwierania / bezWidoku;
        state.counters["przerwa_otwierania_ms"] = przerwaOtwieraniaMs;
        state.counters["przerwa_bez_widoku_ms"] = przerwaBezWidokuMs;
        state.counters["urzadzenie_ms"] = msUrzadzenia;
        state.counters["pokaz_ms"] = msPokaz;
        state.counters["wczytywanie_s"] = sekundyWczytywania;
        state.counters["klatka_ms"] = msKlatki;
        state.counters["klatka_najszybsza_ms"] = najszybszaNs / 1e6;
        state.counters["klatki_na_s"] = klatkiNaSekunde;
        state.SetIterationTime(3.0 * SekundyPomiaru);
    }
}
BENCHMARK(BM_TimerMozg_ZWidokiem3D)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace
