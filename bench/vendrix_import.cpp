// Taking over a Vendrix parking system of 20 user groups, 100,000 users and
// 200,000 remote controls: the whole import (reading the dump, then the rows
// through table components in one transaction) against writing the same
// rows through bare prepared libpq statements in one transaction, in the
// same run. Rates are of wall-clock time: the round trips are most of the
// cost.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/support/ScratchDatabase.h"
#include "database/VendrixImportZapis.h"
#include "platform/db/Connection.h"

namespace {

constexpr int Grupy = 20;
constexpr int Uzytkownicy = 100'000;
// There are two controls per user, so each iteration writes 20 + 100,000 + 200,000 = 300,020 rows.
constexpr int Piloty = 2 * Uzytkownicy;

// grupa is the group's 1-based position in Dane::grupy, and the baseline reads noweGrupy[grupa -
// 1] with it.
struct Uzytkownik {
    int grupa;
    std::string nazwisko, imie, adres, kod, miejscowosc;
};
// uzytkownik is the owner's 1-based position in Dane::uzytkownicy, and licznik runs from 0 to 99.
struct Pilot {
    int uzytkownik;
    std::string numer;
    int licznik;
};

// Every user owns two remote controls (of the other system's kinds 1 and
// 5), so the import writes every row.
struct Dane {
    std::vector<std::string> grupy;
    std::vector<Uzytkownik> uzytkownicy;
    std::vector<Pilot> piloty;

    Dane() {
        for (int g = 1; g <= Grupy; ++g)
            grupy.push_back("Abonenci " + std::to_string(g));
        // User u goes to group 1 + u % 20, so user 1 lands in group 2 and user 20 in group 1. Each
        // of the 20 groups gets 5,000 users.
        for (int u = 1; u <= Uzytkownicy; ++u)
            uzytkownicy.push_back({1 + u % Grupy, "Idx-" + std::to_string(u), "Imię " + std::to_string(u % 500),
                                   "ul. Źródlana " + std::to_string(u % 300), "00-" + std::to_string(100 + u % 900),
                                   "Łódź"});
        for (int p = 0; p < Piloty; ++p) {
            char numer[16];
            // Serials are hexadecimal, starting at 0x100000 and stepping by 7919. The largest, for
            // p = 199,999, is 1,584,840,657, which still fits an int and takes eight hex digits in
            // the 16-byte buffer.
            std::snprintf(numer, sizeof numer, "%x", 0x100000 + p * 7919);
            // p / 2 is integer division, so controls 2u - 2 and 2u - 1 belong to user u. For
            // example, p = 0 and p = 1 both go to user 1.
            piloty.push_back({1 + p / 2, numer, p % 100});
        }
    }

    // Each table is a COPY ... FROM stdin block of tab-separated rows ended by a line holding a
    // backslash and a dot. The user's nazwa column receives nazwisko, the nazwisko column receives
    // the fixed text Nazwisko, and wojewodztwo is the null marker \N.
    std::string Zrzut() const {
        std::string tekst = "SET client_encoding = 'UTF8';\n"
                            "COPY public.grupy_uz_abon (id_grupy_ab, nazwa) FROM stdin;\n";
        for (int g = 0; g < Grupy; ++g)
            tekst += std::to_string(g + 1) + "\t" + grupy[g] + "\n";
        tekst += "\\.\nCOPY public.uzytkownicy (id_uzytkownika, id_grupy, nazwa, imie, nazwisko, adres, kod, "
                 "miejscowosc, wojewodztwo) FROM stdin;\n";
        for (int u = 0; u < Uzytkownicy; ++u) {
            const Uzytkownik& x = uzytkownicy[u];
            tekst += std::to_string(u + 1) + "\t" + std::to_string(x.grupa) + "\t" + x.nazwisko + "\t" + x.imie +
                     "\tNazwisko\t" + x.adres + "\t" + x.kod + "\t" + x.miejscowosc + "\t\\N\n";
        }
        tekst += "\\.\nCOPY public.identyfikatory (id_identyfikatora, id_rodzaj_urzadzenia, nr_seryjny, licznik, "
                 "id_uzytkownika, zablokowany) FROM stdin;\n";
        for (int p = 0; p < Piloty; ++p)
            tekst += std::to_string(p + 1) + (p % 2 ? "\t5\t" : "\t1\t") + piloty[p].numer + "\t" +
                     std::to_string(piloty[p].licznik) + "\t" + std::to_string(piloty[p].uzytkownik) + "\t0\n";
        return tekst + "\\.\n";
    }
};

class Srodowisko {
public:
    Srodowisko() : baza_("vendrix", ScratchDatabase::Schema::Desk) {
        // The file is named by process id so parallel runs never share one. It is written once per
        // process, even when no database is available, and removed in the destructor.
        plik_ = (std::filesystem::temp_directory_path() / ("vendrix_" + std::to_string(getpid()) + ".pdb")).string();
        std::ofstream(plik_, std::ios::binary) << dane_.Zrzut();
    }
    ~Srodowisko() { std::filesystem::remove(plik_); }

    bool gotowe() const { return baza_.ready(); }
    const ScratchDatabase& baza() const { return baza_; }
    const Dane& dane() const { return dane_; }
    const std::string& plik() const { return plik_; }

private:
    // Members are built in declaration order, so the database exists before the 300,000 rows are
    // generated and is destroyed last.
    ScratchDatabase baza_;
    Dane dane_;
    std::string plik_;
};

Srodowisko& srodowisko() {
    // This function-local static builds the database and the dump on first use only, and both
    // benchmarks share them.
    static Srodowisko s;
    return s;
}

bool Gotowe(benchmark::State& state) {
    if (srodowisko().gotowe())
        return true;
    state.SkipWithError("KANDOR_TEST_PG is not set; scripts/bench starts a PostgreSQL server and sets it");
    return false;
}

// RESTART IDENTITY resets the sequences, so every iteration receives the same new keys. The
// benchmarks run it with timing paused.
constexpr const char* Wyczysc = "TRUNCATE grupy_uzytkownikow, uzytkownicy, identyfikatory RESTART IDENTITY";

void Wykonaj(PGconn* conn, const char* sql) {
    PGresult* wynik = PQexec(conn, sql);
    const bool ok = PQresultStatus(wynik) == PGRES_COMMAND_OK;
    PQclear(wynik);
    if (!ok)
        throw std::runtime_error(std::string(sql) + ": " + PQerrorMessage(conn));
}

// Parameter types are left for the server to infer. The name is what Wstaw later passes to
// PQexecPrepared.
void Przygotuj(PGconn* conn, const char* nazwa, const char* sql, int parametry) {
    PGresult* wynik = PQprepare(conn, nazwa, sql, parametry, nullptr);
    const bool ok = PQresultStatus(wynik) == PGRES_COMMAND_OK;
    PQclear(wynik);
    if (!ok)
        throw std::runtime_error(PQerrorMessage(conn));
}

// The new key when the statement returns one, else 0.
int Wstaw(PGconn* conn, const char* nazwa, std::initializer_list<std::string> wartosci) {
    std::vector<const char*> teksty;
    for (const std::string& w : wartosci)
        teksty.push_back(w.c_str());
    // Every value is sent as text, with no lengths and no formats, which is why the numbers go
    // through std::to_string.
    PGresult* wynik = PQexecPrepared(conn, nazwa, static_cast<int>(teksty.size()), teksty.data(), nullptr, nullptr, 0);
    const auto status = PQresultStatus(wynik);
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
        throw std::runtime_error(PQerrorMessage(conn));
    // With RETURNING, the key is read as text from row 0, column 0 and converted with atoi.
    const int id = status == PGRES_TUPLES_OK ? std::atoi(PQgetvalue(wynik, 0, 0)) : 0;
    PQclear(wynik);
    return id;
}

void BM_VendrixBazowy_PreparedLibpq(benchmark::State& state) {
    if (!Gotowe(state))
        return;
    const Dane& dane = srodowisko().dane();
    PGconn* conn = PQconnectdb(srodowisko().baza().conninfo().c_str());
    Przygotuj(conn, "grupa", "INSERT INTO grupy_uzytkownikow (Nazwa) VALUES ($1) RETURNING IdGrupyUzytkownikow", 1);
    Przygotuj(conn, "uzytkownik",
              "INSERT INTO uzytkownicy (IdGrupyUzytkownikow, Nazwisko, Imie, Adres, Miejscowosc, KodPocztowy, Rodzaj) "
              "VALUES ($1, $2, $3, $4, $5, $6, 1) RETURNING IdUzytkownika",
              6);
    Przygotuj(conn, "pilot",
              "INSERT INTO identyfikatory (Rodzaj, IdUzytkownika, IdLokalu, NumerSeryjny, Licznik, DataCzasUtworzenia) "
              "VALUES (1, $1, 0, $2, $3, localtimestamp)",
              3);
    for (auto _ : state) {
        state.PauseTiming();
        Wykonaj(conn, Wyczysc);
        state.ResumeTiming();
        // The whole load runs in one transaction, as the import's does, so each insert costs a
        // round trip but not a commit.
        Wykonaj(conn, "BEGIN");
        std::vector<int> noweGrupy;
        for (const std::string& g : dane.grupy)
            noweGrupy.push_back(Wstaw(conn, "grupa", {g}));
        std::vector<int> nowiUzytkownicy;
        for (const Uzytkownik& u : dane.uzytkownicy)
            nowiUzytkownicy.push_back(Wstaw(conn, "uzytkownik",
                                            {std::to_string(noweGrupy[u.grupa - 1]), u.nazwisko, u.imie, u.adres,
                                             u.miejscowosc, u.kod}));
        for (const Pilot& p : dane.piloty)
            Wstaw(conn, "pilot", {std::to_string(nowiUzytkownicy[p.uzytkownik - 1]), p.numer, std::to_string(p.licznik)});
        Wykonaj(conn, "COMMIT");
    }
    state.SetItemsProcessed(state.iterations() * (Grupy + Uzytkownicy + Piloty));
    PQfinish(conn);
}
// Real time is measured because the server's work falls outside this process's CPU time. Two
// iterations of 300,020 rows each suffice.
BENCHMARK(BM_VendrixBazowy_PreparedLibpq)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_ImportujBazeVendrix(benchmark::State& state) {
    if (!Gotowe(state))
        return;
    platform::db::Connection polaczenie;
    // The project's Connection is configured from the parsed host, port, user and password, not
    // from conninfo().
    srodowisko().baza().configure(polaczenie);
    polaczenie.open();
    for (auto _ : state) {
        state.PauseTiming();
        polaczenie.execute(Wyczysc);
        state.ResumeTiming();
        // A false result reports the run as errored instead of throwing, and the items count is
        // still set afterwards.
        if (!ImportujBazeVendrix(polaczenie, srodowisko().plik(), OpcjeImportuVendrix{}))
            state.SkipWithError("the import failed (see the exception log)");
    }
    state.SetItemsProcessed(state.iterations() * (Grupy + Uzytkownicy + Piloty));
}
BENCHMARK(BM_ImportujBazeVendrix)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace
