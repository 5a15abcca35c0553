// A controller programmed through the window-less run, as the programming
// window drives it: the run stepped by a 1 ms timer of the event loop and
// the answers brought by the 10 ms logic tick's controller step, against an
// emulated controller that answers at the wire time of 19200 8N1.
//
// Words: the run's words per second against a bare command/answer loop over
// the same emulator in the same run, which sends the next word the moment
// the answer is read and so goes as fast as the line allows.
// Tick: the tick's timeouts per second while a run goes on, against the
// same timer with nothing else on the event loop.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <array>
#include <chrono>
#include <memory>
#include <thread>

#include "core/Objects_globals.h"
#include "devices/Object_Zarvo_Centrala.h"
#include "devices/ProgramowanieCentral.h"
#include "devices/Urzadzenia.h"
#include "tests/support/ControllerEmulator.h"
#include "tests/support/PtyPeer.h"

namespace {

constexpr std::uint16_t Serial = 0x1234;
// Type 1, version 112: 496 header words and no camera table.
constexpr int TypWersja = 1 * 256 + 112;
constexpr int SekundyTaktow = 5;

QCoreApplication& Aplikacja() {
    static int argc = 1;
    static char nazwa[] = "programowanie_centrali_bench";
    static char* argv[] = {nazwa, nullptr};
    static QCoreApplication aplikacja(argc, argv);
    return aplikacja;
}

// One emulated controller on its line, in the model, its port open.
struct Linia {
    Linia() {
        static const bool zarejestrowane = (RejestrujUrzadzenia(), true);
        (void)zarejestrowane;
        ObiektyUtworz();
        emulator.add(Serial, 1, 112);
        centrala = Centrale->Dodaj(1, "Klatka 1", line.com(), 0x00FE, Serial, 11, TypWersja, false, {},
                                   std::vector<std::uint8_t>(Object_Zarvo_Centrala::DlugoscKonfiguracji, 0x5A), {},
                                   {}, {});
        centrala->Polacz();
        centrala->StanProgramowania = stan_programowania::Wybrana;
        Centrale->PrzygotujCentrale();
    }
    ~Linia() { ObiektyUsun(); }

    PtyPeer line{61};
    ControllerEmulator emulator{line, true};
    Object_Zarvo_Centrala* centrala = nullptr;
};

// The window's way: a 1 ms step timer for the run, the 10 ms tick for the
// answers; the tick's timeouts are counted. Returns when the run ended or
// after the seconds.
int Przebieg(ProgramowanieCentral* run, double sekundy, double& trwal) {
    QEventLoop petla;
    int takty = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        Centrale->Krok();
        ++takty;
    });
    QTimer krok;
    krok.setTimerType(Qt::PreciseTimer);
    krok.setInterval(1);
    QObject::connect(&krok, &QTimer::timeout, [&] {
        if (!run->Krok())
            petla.quit();
    });
    QTimer::singleShot(std::chrono::milliseconds(static_cast<int>(sekundy * 1000)), Qt::PreciseTimer, &petla,
                       &QEventLoop::quit);
    QElapsedTimer czas;
    czas.start();
    tick.start();
    if (run)
        krok.start();
    petla.exec();
    trwal = czas.elapsed() / 1000.0;
    return takty;
}

void BM_ProgramowanieCentrali_SlowaWobecGolejPetli(benchmark::State& state) {
    Aplikacja();
    for (auto _ : state) {
        Linia linia;
        Object_Zarvo_Centrala& c = *linia.centrala;

        // The bare loop: each word sent the moment the last one's answer is read.
        const int slowa = 496;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < slowa; ++i) {
            const std::array<std::uint8_t, 4> dane{std::uint8_t(i), 1, 2, 3};
            c.ZapiszPamiec(static_cast<std::uint16_t>(4 * i), dane);
            while (!c.SprawdzOdpowiedz()) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                Centrale->Krok();
            }
        }
        const double gola = slowa / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

        ProgramowanieCentral run({true, false, false, false}, {});
        double trwal = 0;
        Przebieg(&run, 120, trwal);
        if (!run.Ukonczony() || run.WyslaneSlowa() != slowa) {
            state.SkipWithError("the run did not program every word");
            return;
        }
        const double przebiegu = run.WyslaneSlowa() / trwal;
        state.counters["slowa_na_s_przebieg"] = przebiegu;
        state.counters["slowa_na_s_gola_petla"] = gola;
        state.counters["stosunek"] = przebiegu / gola;
        state.SetIterationTime(trwal + slowa / gola);
    }
}
BENCHMARK(BM_ProgramowanieCentrali_SlowaWobecGolejPetli)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_ProgramowanieCentrali_TaktyWTrakcieWobecBezczynnosci(benchmark::State& state) {
    Aplikacja();
    for (auto _ : state) {
        Linia linia;
        double bezczynnie = 0;
        const int taktyBezczynne = Przebieg(nullptr, SekundyTaktow, bezczynnie);
        // A run long enough for the whole measurement: every slot too.
        ProgramowanieCentral run({true, true, false, false}, {});
        double wTrakcie = 0;
        const int taktyWTrakcie = Przebieg(&run, SekundyTaktow, wTrakcie);
        const double bazowy = taktyBezczynne / bezczynnie;
        const double przebiegu = taktyWTrakcie / wTrakcie;
        state.counters["takty_na_s_w_trakcie"] = przebiegu;
        state.counters["takty_na_s_bezczynnie"] = bazowy;
        state.counters["stosunek"] = przebiegu / bazowy;
        state.counters["slowa_w_trakcie"] = run.WyslaneSlowa();
        state.SetIterationTime(bezczynnie + wTrakcie);
    }
}
BENCHMARK(BM_ProgramowanieCentrali_TaktyWTrakcieWobecBezczynnosci)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace
