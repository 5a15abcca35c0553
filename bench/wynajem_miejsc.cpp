// The main window's 10 ms logic timer, TimerMozg, over the large estate
// while the parking rentals of 1,000 spaces (a renter and a remote each) are
// applied, against the same timer idle in the same run: the ticks each gets
// per second and their ratio, which stays near 1 while the apply keeps off
// the tick. The pass's own length is reported for information.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <functional>
#include <utility>
#include <string>

#include "app/UnitMain.h"
#include "bench/support/DuzeOsiedle.h"
#include "bench/support/ScratchDatabase.h"
#include "cloud/TDMCloud.h"
#include "core/Mozg.h"
#include "core/Object_Miejsce_Parkingowe.h"
#include "core/TCPUMonitor.h"
#include "database/TDM.h"
#include "devices/Urzadzenia.h"
#include "tests/support/QtTestApplication.h"

namespace {

using namespace bench_osiedle;

constexpr int Wynajmy = 1'000;
constexpr int PierwszeMiejsce = 1'000'000;
constexpr int SekundyPomiaru = 3;

// Runs the event loop until koniec holds (checked every 10 ms) or the time
// runs out; the timer's timeouts per second and the seconds it ran.
std::pair<double, double> TaktyNaSekunde(QTimer& timer, const int& takty, const std::function<bool()>& koniec,
                                         std::chrono::seconds limit) {
    QEventLoop petla;
    QTimer sprawdz;
    QObject::connect(&sprawdz, &QTimer::timeout, [&] {
        if (koniec())
            petla.quit();
    });
    QTimer::singleShot(limit, Qt::PreciseTimer, &petla, &QEventLoop::quit);
    QElapsedTimer czas;
    czas.start();
    sprawdz.start(10);
    timer.start();
    petla.exec();
    timer.stop();
    const double sekundy = static_cast<double>(czas.elapsed()) / 1000.0;
    return {takty / sekundy, sekundy};
}

void BM_TimerMozg_PodczasWynajmu(benchmark::State& state) {
    ScratchDatabase baza("wynajem", ScratchDatabase::Schema::Desk);
    if (!baza.ready()) {
        state.SkipWithError("KANDOR_TEST_PG is not set");
        return;
    }
    TestApplication();
    InicjujGlobalne();
    RejestrujUrzadzenia();
    for (auto _ : state) {
        Osiedle osiedle;
        TFormMain okno;
        okno.Pokazane = true;
        UstawDaneModelu(&osiedle.dane);
        baza.configure(DM->FDConnection);
        TDMCloud chmura;
        DMCloud = &chmura;
        for (int i = 0; i < Wynajmy; ++i) {
            MiejscaParkingowe->DodajRekord(PierwszeMiejsce + i, 0, 0, "M", true, 0, 0, 1, 1, 0)->Polacz();
        }
        PGconn* c = PQconnectdb(baza.conninfo().c_str());
        // The renters and their remotes take ids the estate in memory does
        // not use.
        run(c, "ALTER SEQUENCE uzytkownicy_iduzytkownika_seq RESTART WITH 100000");
        run(c, "ALTER SEQUENCE identyfikatory_ididentyfikatora_seq RESTART WITH 1000000");
        run(c, ("INSERT INTO miejsca_parkingowe (IdMiejscaParkingowego, DoWynajecia, IdGrupyUzytkownikowWynajmujacy) "
                "SELECT g, true, 1 FROM generate_series(" + std::to_string(PierwszeMiejsce) + ", " +
                std::to_string(PierwszeMiejsce + Wynajmy - 1) + ") g").c_str());
        MozgStart();

        QObject::disconnect(okno.TimerMozg, &QTimer::timeout, nullptr, nullptr);
        int takty = 0;
        QObject::connect(okno.TimerMozg, &QTimer::timeout, &okno, [&] {
            okno.TimerMozgTimer();
            ++takty;
            osiedle.NoweKody();
        });
        const auto bezczynny = [&] { return !chmura.rentalsChanged && !DM->WynajemWToku(); };
        // The start's own pass (no rows yet) and the caches' first fill.
        TaktyNaSekunde(*okno.TimerMozg, takty, [] { return false; }, std::chrono::seconds(1));
        TaktyNaSekunde(*okno.TimerMozg, takty, bezczynny, std::chrono::seconds(10));
        takty = 0;
        const double spoczynek =
            TaktyNaSekunde(*okno.TimerMozg, takty, [] { return false; }, std::chrono::seconds(SekundyPomiaru)).first;

        run(c, ("INSERT INTO miejsca_parkingowe_wynajem (IdMiejscaParkingowego, Imie, Nazwisko, DataOd, DataDo, "
                "idRentIdentifier, IdentyfikatorRodzaj, IdentyfikatorNumerSeryjny, DataCzasAktualizacji) "
                "SELECT g, 'Imię', 'Nazwisko', NOW() - interval '1 day', NOW() + interval '1 day', 1, 1, "
                "'a' || g, NOW() FROM generate_series(" + std::to_string(PierwszeMiejsce) + ", " +
                std::to_string(PierwszeMiejsce + Wynajmy - 1) + ") g").c_str());
        PQfinish(c);
        chmura.rentalsChanged = true;
        takty = 0;
        const auto [wynajem, sekundy] = TaktyNaSekunde(*okno.TimerMozg, takty, bezczynny, std::chrono::seconds(120));

        int wynajete = 0;
        for (int i = 0; i < Wynajmy; ++i)
            if (static_cast<Object_Miejsce_Parkingowe*>(MiejscaParkingowe->Znajdz(PierwszeMiejsce + i))
                    ->UzytkownikWynajmujacy)
                ++wynajete;
        MozgStop();
        DMCloud = nullptr;
        if (wynajete != Wynajmy)
            state.SkipWithError("not every rental was applied");
        state.counters["takty_spoczynek_na_s"] = spoczynek;
        state.counters["takty_wynajem_na_s"] = wynajem;
        state.counters["stosunek"] = wynajem / spoczynek;
        state.counters["wynajem_s"] = sekundy;
        state.SetIterationTime(SekundyPomiaru + sekundy);
    }
}
BENCHMARK(BM_TimerMozg_PodczasWynajmu)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace
