// The residents window's work while the large estate runs: the main
// window's TimerMozg ticks per second against its idle rate in the same run
// (1 when the work leaves the tick alone):
//  - while "Przepisz breloki z lokali do użytkowników" moves 20,000 flats'
//    transponders, written to a scratch database;
//  - over 3 s in which the flats grid, already shown, paints 1,000 rows
//    once;
//  - over 3 s in which the residents window is made once with the tables
//    the running command opens.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTabWidget>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <functional>
#include <string>

#include "app/UnitMain.h"
#include "bench/support/DuzeOsiedle.h"
#include "bench/support/ScratchDatabase.h"
#include "core/Mozg.h"
#include "core/Object_Lokal.h"
#include "core/Object_Uzytkownik_Lokal.h"
#include "core/TCPUMonitor.h"
#include "database/OtwarteNaChwile.h"
#include "database/TDM.h"
#include "devices/Urzadzenia.h"
#include "platform/ui/DrawGrid.h"
#include "residents/UnitUzytkownicyGrupy.h"
#include "tests/support/QtTestApplication.h"
#include "tests/support/ScriptedDialogs.h"

namespace {

using namespace bench_osiedle;

constexpr int LokaleN = 20'000;
constexpr int WierszeWWidoku = 1'000;
constexpr int SekundyPomiaru = 3;
// The flats' transponders take ids above the estate's identifiers.
constexpr int PierwszyTransponder = IdentyfikatoryN + 1;

// Flat f has resident 1 + f % UzytkownicyN alone and transponder
// PierwszyTransponder + f - 1 without a resident: in the model and in the
// scratch database alike.
void DodajLokale(platform::db::Connection& baza) {
    baza.execute("INSERT INTO uzytkownicy (IdUzytkownika, IdGrupyUzytkownikow, Imie, Nazwisko, Email, Rodzaj, "
                 "Wynajmujacy) SELECT u, 1, 'Imię', 'Nazwisko', 'u' || u || '@example.pl', 1, false "
                 "FROM generate_series(1, " + std::to_string(UzytkownicyN) + ") u");
    baza.execute("INSERT INTO lokale (IdLokalu, Lokal) SELECT f, f::text FROM generate_series(1, " +
                 std::to_string(LokaleN) + ") f");
    baza.execute("INSERT INTO uzytkownicy_lokale (IdUzytkownikLokal, IdUzytkownika, IdLokalu) SELECT f, 1 + f % " +
                 std::to_string(UzytkownicyN) + ", f FROM generate_series(1, " + std::to_string(LokaleN) + ") f");
    baza.execute("INSERT INTO identyfikatory (IdIdentyfikatora, Rodzaj, NumerSeryjny, Licznik, IdUzytkownika, "
                 "IdLokalu, LicznikUzycia) SELECT " + std::to_string(PierwszyTransponder - 1) +
                 " + f, 2, to_hex(f), 0, 0, f, 0 FROM generate_series(1, " + std::to_string(LokaleN) + ") f");
    for (int f = 1; f <= LokaleN; ++f) {
        Lokale->DodajRekord(f, 0, std::to_string(f), 0, 0, false, 0, false, "", 0, false, false, 0)->Polacz();
        UzytkownicyLokale->DodajRekord(f, 1 + f % UzytkownicyN, f, {})->Polacz();
        Identyfikatory->DodajRekord(PierwszyTransponder + f - 1, 0, f, 2, Hex(f), 0, 0, {}, {}, {})->Polacz();
    }
}

// TimerMozg's timeouts per second: while praca runs (its own loop turning
// the events), or over the measuring time with praca run once at its start.
enum class Pomiar { WTrakcie, RazWOkresie };

double Takty(TFormMain& okno, const std::function<void()>& praca, Pomiar pomiar) {
    int takty = 0;
    QObject kontekst;
    QObject::connect(okno.TimerMozg, &QTimer::timeout, &kontekst, [&] { ++takty; });
    okno.TimerMozg->start();
    QElapsedTimer czas;
    czas.start();
    if (pomiar == Pomiar::WTrakcie) {
        praca();
    } else {
        QEventLoop petla;
        QTimer::singleShot(std::chrono::seconds(SekundyPomiaru), &petla, &QEventLoop::quit);
        if (praca)
            QTimer::singleShot(0, &petla, praca);
        petla.exec();
    }
    const double sekundy = static_cast<double>(czas.elapsed()) / 1000.0;
    okno.TimerMozg->stop();
    return sekundy > 0 ? takty / sekundy : 0.0;
}

void BM_Mieszkancy_TaktyWobecBezczynnosci(benchmark::State& state) {
    TestApplication();
    InicjujGlobalne();
    RejestrujUrzadzenia();
    ScratchDatabase baza("mieszkancy", ScratchDatabase::Schema::Desk);
    if (!baza.ready()) {
        state.SkipWithError("KANDOR_TEST_PG is not set");
        return;
    }
    for (auto _ : state) {
        Osiedle osiedle;
        TFormMain okno;
        okno.Pokazane = true;
        UstawDaneModelu(&osiedle.dane);
        baza.configure(DM->FDConnection);
        DM->FDConnection.open();
        DodajLokale(DM->FDConnection);
        ScriptedDialogs dialogi; // "Tak" to the question of the run
        MozgStart();
        QObject::disconnect(okno.TimerMozg, &QTimer::timeout, nullptr, nullptr);
        QObject::connect(okno.TimerMozg, &QTimer::timeout, &okno, [&] {
            okno.TimerMozgTimer();
            osiedle.NoweKody();
        });

        const double bezczynnie = Takty(okno, {}, Pomiar::RazWOkresie);
        double przepisanie = 0, malowanie = 0, otwieranie = 0;
        {
            const OtwarteNaChwile bezWierszy({&DM->TableUzytkownicy, &DM->TableLokale, &DM->TableIdentyfikatory});
            TFormUzytkownicyGrupy mieszkancy;
            przepisanie = Takty(okno, [&] { mieszkancy.PrzepiszBreloki(); }, Pomiar::WTrakcie);
            platform::ui::DrawGrid& siatka = *mieszkancy.DrawGridLokale;
            mieszkancy.PageControlUzytkownicy->setCurrentWidget(mieszkancy.TabSheetLokale);
            mieszkancy.resize(1400, siatka.rowHeight(0) * (WierszeWWidoku + 1) + 200);
            mieszkancy.show();
            // The first expose fills every widget's background over the
            // whole tall window: a cost of its size, not of the rows painted.
            for (int i = 0; i < 3; ++i)
                QCoreApplication::processEvents();
            malowanie = Takty(okno, [&] { siatka.viewport()->repaint(); }, Pomiar::RazWOkresie);
            state.counters["wiersze_w_widoku"] = siatka.rowAt(siatka.viewport()->height() - 1) + 1;
            mieszkancy.hide();
        }
        otwieranie = Takty(
            okno,
            [] {
                const OtwarteNaChwile bezWierszy(
                    {&DM->TableUzytkownicy, &DM->TableLokale, &DM->TableIdentyfikatory});
                TFormUzytkownicyGrupy mieszkancy;
            },
            Pomiar::RazWOkresie);
        MozgStop();
        state.counters["takty_bezczynnie_na_s"] = bezczynnie;
        state.counters["stosunek_przepisanie"] = przepisanie / bezczynnie;
        state.counters["stosunek_malowanie"] = malowanie / bezczynnie;
        state.counters["stosunek_otwieranie"] = otwieranie / bezczynnie;
        state.SetIterationTime(4.0 * SekundyPomiaru);
    }
}
BENCHMARK(BM_Mieszkancy_TaktyWobecBezczynnosci)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace
