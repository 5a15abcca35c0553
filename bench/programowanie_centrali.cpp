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
// Flats: a controller's 300 flats written back, as a run does once its
// controller is programmed, to a server behind a relay that adds 1 ms to
// each round trip, while the main window's TimerMozg drives the large
// estate's tick: the longest gap between two ticks while the flats are
// written, and TimerMozg's ticks per second against its idle rate.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "app/UnitMain.h"
#include "bench/support/DuzeOsiedle.h"
#include "bench/support/ScratchDatabase.h"
#include "core/Mozg.h"
#include "core/Object_Lokal.h"
#include "core/Objects_globals.h"
#include "core/TCPUMonitor.h"
#include "database/TDM.h"
#include "devices/KonfiguracjaPamieciCentrali.h"
#include "devices/Object_Zarvo_Centrala.h"
#include "devices/ProgramowanieCentral.h"
#include "devices/Urzadzenia.h"
#include "devices/ZapisProgramowania.h"
#include "tests/support/ControllerEmulator.h"
#include "tests/support/PtyPeer.h"
#include "tests/support/QtTestApplication.h"
#include "tests/support/ServerRelay.h"

namespace {

constexpr std::uint16_t Serial = 0x1234;
// Type 1, version 112: 496 header words and no camera table.
constexpr int TypWersja = 1 * 256 + 112;
constexpr int SekundyTaktow = 5;

// The main window's timer needs the windows' application.
QCoreApplication& Aplikacja() {
    return TestApplication();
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

// A save every 250 ms, far more often than a run, whose controllers take
// seconds each on their line, ever writes them.
constexpr auto OdstepZapisow = std::chrono::milliseconds(250);
constexpr int SekundyPomiaruLokali = 3;

void BM_ProgramowanieCentrali_ZapisLokaliPrzezPrzekaznik(benchmark::State& state) {
    using namespace bench_osiedle;
    Aplikacja();
    InicjujGlobalne();
    RejestrujUrzadzenia();
    ScratchDatabase baza("lokale_centrali", ScratchDatabase::Schema::Desk);
    if (!baza.ready()) {
        state.SkipWithError("KANDOR_TEST_PG is not set; scripts/bench starts a PostgreSQL server and sets it");
        return;
    }
    constexpr int IdCentrali = 2;
    const int lokale = pamiec::liczbaLokali;
    for (auto _ : state) {
        Osiedle osiedle;
        TFormMain okno;
        okno.Pokazane = true;
        UstawDaneModelu(&osiedle.dane);
        baza.configure(DM->FDConnection);
        ServerRelay przekaznik(DM->FDConnection.host(), DM->FDConnection.port());
        DM->FDConnection.setHost("127.0.0.1");
        DM->FDConnection.setPort(przekaznik.port());
        DM->FDConnection.open();
        DM->FDConnection.execute("INSERT INTO lokale (IdLokalu, Lokal, IdCentralaZarvoGsm, Pin) SELECT f, f::text, " +
                                 std::to_string(IdCentrali) + ", f FROM generate_series(1, " +
                                 std::to_string(lokale) + ") f");
        Object_Zarvo_Centrala* centrala =
            Centrale->Dodaj(IdCentrali, "Klatka 1", 3, 258, 0xA001, 11, 4 * 256 + 18, false, {}, {}, {}, {}, {});
        for (int f = 1; f <= lokale; ++f)
            Lokale->DodajRekord(f, 0, std::to_string(f), IdCentrali, static_cast<std::uint16_t>(f), false, 0, false,
                                "", 0, false, false, 0);
        KonfiguracjaPamieciCentrali obraz(4, 18, 0xA001);
        for (int p = 1; p <= lokale; ++p) {
            obraz.Mapa->UstawNumerLokalu(p, static_cast<std::uint16_t>(100 + p));
            obraz.Mapa->UstawKodLokalu(p, static_cast<std::uint16_t>(1000 + p));
            obraz.Mapa->UstawFlagaPin(p, p % 2 == 0);
        }
        int bledy = 0;
        ProgramowanieCentral::Uslugi uslugi =
            UslugiProgramowania(DM->FDConnection, {}, [&](const Object_Lokal&, const platform::db::DbError&) { ++bledy; });
        przekaznik.setLatency(std::chrono::milliseconds(1));
        MozgStart();

        // Gaps between ticks are taken while saves are due, from the first
        // tick after the measurement starts.
        using Zegar = std::chrono::steady_clock;
        QObject::disconnect(okno.TimerMozg, &QTimer::timeout, nullptr, nullptr);
        int takty = 0;
        bool mierz = false;
        std::optional<Zegar::time_point> poprzedni;
        Zegar::duration najdluzsza{0};
        QObject::connect(okno.TimerMozg, &QTimer::timeout, &okno, [&] {
            const auto teraz = Zegar::now();
            if (mierz && poprzedni)
                najdluzsza = std::max(najdluzsza, teraz - *poprzedni);
            poprzedni = teraz;
            okno.TimerMozgTimer();
            osiedle.NoweKody();
            ++takty;
        });
        auto taktyNaSekunde = [&](bool zapisy, int sekundy) {
            QEventLoop petla;
            QTimer zapis;
            int zapisane = 0;
            Zegar::duration zapisywal{0};
            QObject::connect(&zapis, &QTimer::timeout, [&] {
                const auto poczatek = Zegar::now();
                uslugi.ZapiszLokale(*centrala, *obraz.Mapa);
                zapisywal += Zegar::now() - poczatek;
                ++zapisane;
            });
            QTimer::singleShot(std::chrono::seconds(sekundy), Qt::PreciseTimer, &petla, &QEventLoop::quit);
            takty = 0;
            poprzedni.reset();
            mierz = zapisy;
            QElapsedTimer czas;
            czas.start();
            okno.TimerMozg->start();
            if (zapisy)
                zapis.start(OdstepZapisow);
            petla.exec();
            okno.TimerMozg->stop();
            mierz = false;
            if (zapisy) {
                state.counters["zapisy"] = zapisane;
                state.counters["zapis_lokali_ms"] =
                    zapisane ? std::chrono::duration<double, std::milli>(zapisywal).count() / zapisane : 0.0;
            }
            return takty * 1000.0 / static_cast<double>(czas.elapsed());
        };
        // A first second unmeasured: the first passages and events fill the
        // containers and the caches.
        taktyNaSekunde(false, 1);
        const double bezczynnie = taktyNaSekunde(false, SekundyPomiaruLokali);
        const double wTrakcie = taktyNaSekunde(true, SekundyPomiaruLokali);
        MozgStop();
        if (bledy) {
            state.SkipWithError("the server refused flats");
            return;
        }
        state.counters["takty_na_s_bezczynnie"] = bezczynnie;
        state.counters["takty_na_s_w_trakcie"] = wTrakcie;
        state.counters["stosunek"] = wTrakcie / bezczynnie;
        state.counters["najdluzsza_przerwa_ms"] = std::chrono::duration<double, std::milli>(najdluzsza).count();
        state.counters["rundy_przekaznika"] = przekaznik.roundTrips();
        state.SetIterationTime(2.0 * SekundyPomiaruLokali);
    }
}
BENCHMARK(BM_ProgramowanieCentrali_ZapisLokaliPrzezPrzekaznik)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace
