#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "core/Uslugi.h"
#include "database/PisarzBazy.h"
#include "database/WynajemMiejsc.h"
#include "platform/db/Command.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/Table.h"

namespace db = platform::db;

// The data module: the one connection to the database, a table component
// for each table that is appended to or edited row by row, and the queries
// and command through which SQL runs. Every part of the program reaches the
// database through the components of its one instance DM, by name. It
// belongs to the main thread; threads that need the database open their own
// connection.
class TDM : public DaneModelu {
public:
    // The bounds of the windows' own statements: longer work (the loader,
    // imports, reports, the schema steps) sets its own.
    static constexpr std::chrono::milliseconds CzasPolaczenia{2000};
    static constexpr std::chrono::milliseconds CzasPolecenia{5000};
    // The load, the imports and the schema steps read or change whole
    // tables; a server that does not answer still ends them.
    static constexpr std::chrono::milliseconds CzasDlugiejPracy{600'000};

    TDM();
    ~TDM() override;
    TDM(const TDM&) = delete;
    TDM& operator=(const TDM&) = delete;

    db::Connection FDConnection;

    db::Table TableRodzajZdarzenia{FDConnection, "rodzaj_zdarzenia"};
    db::Table TableZdarzenia{FDConnection, "zdarzenia"};
    db::Table TableWejscia{FDConnection, "wejscia"};
    db::Table TableWyjscia{FDConnection, "wyjscia"};
    db::Table TableNeurony{FDConnection, "neurony"};
    db::Table TableSynapsy{FDConnection, "synapsy"};
    db::Table TableKarty{FDConnection, "karty"};
    db::Table TableUzytkownicy{FDConnection, "uzytkownicy"};
    db::Table TablePrzyciski{FDConnection, "przyciski"};
    db::Table TableObiekty{FDConnection, "obiekty"};
    db::Table TableObiektyVertices{FDConnection, "obiekty_vertices"};
    db::Table TableObiektyIndices{FDConnection, "obiekty_indices"};
    db::Table TableObiektyPrzyciski{FDConnection, "obiekty_przyciski"};
    db::Table TableObiektyRodzajeZdarzen{FDConnection, "obiekty_rodzaje_zdarzen"};
    db::Table TableGrupyZdarzen{FDConnection, "grupy_zdarzen"};
    db::Table TableTagi{FDConnection, "tagi"};
    db::Table RodzajZdarzeniaTag{FDConnection, "rodzaj_zdarzenia_tagi"};
    db::Table TableParametry{FDConnection, "parametry"};
    db::Table Tabela{FDConnection, ""}; // its user names the table
    db::Table TableAdministratorzy{FDConnection, "administratorzy"};
    db::Table TableBramy{FDConnection, "bramy"};
    db::Table TablePrzejazdy{FDConnection, "przejazdy"};
    db::Table TableGrupyUzytkownikowBramy{FDConnection, "grupy_uzytkownikow_bramy"};
    db::Table TableGrupyUzytkownikow{FDConnection, "grupy_uzytkownikow"};
    db::Table TableIdentyfikatory{FDConnection, "identyfikatory"};
    db::Table TablePrzejazdyPodtrzymanie{FDConnection, "przejazdy_podtrzymanie"};
    db::Table TableCzytniki{FDConnection, "czytniki"};
    db::Table TableRodzajZdarzeniaWbudowane{FDConnection, "rodzaj_zdarzenia_wbudowane"};
    db::Table TableMagistrale{FDConnection, "magistrale"};
    db::Table TableCentralaZarvoGsm{FDConnection, "centrala_zarvo_gsm"};
    db::Table TableLokale{FDConnection, "lokale"};
    db::Table TableAdresy{FDConnection, "adresy"};
    db::Table TableZarvoKlawiatury{FDConnection, "zarvo_klawiatury"};
    db::Table TableObszary{FDConnection, "obszary"};
    db::Table TableObszaryObiekty{FDConnection, "obszary_obiekty"};
    db::Table TableGrupyLokali{FDConnection, "grupy_lokali"};
    db::Table TableGrupyLokaliLokale{FDConnection, "grupy_lokali_lokale"};
    db::Table TableZdarzeniaCentrali{FDConnection, "zdarzenia_centrali"};
    db::Table TableGrupyUzytkownikowUzytkownicy{FDConnection, "grupy_uzytkownikow_uzytkownicy"};
    db::Table TableRejestrZmian{FDConnection, "rejestr_zmian"};
    db::Table TableRejestrZmianZmiana{FDConnection, "rejestr_zmian_zmiana"};
    db::Table TablePrzejazdyPosrednie{FDConnection, "przejazdy_posrednie"};
    db::Table TableZdarzeniaAkcja{FDConnection, "zdarzenia_akcje"};
    db::Table TableEnkodery{FDConnection, "enkodery"};
    db::Table TableMiejscaParkingowe{FDConnection, "miejsca_parkingowe"};
    db::Table TableUrzadzenia{FDConnection, "urzadzenia"};
    db::Table TableUzytkownicyUrzadzenia{FDConnection, "uzytkownicy_urzadzenia"};

    db::Query Query{FDConnection};
    db::Query SubQuery{FDConnection};
    db::Query QueryRaport{FDConnection};
    db::Query QueryZdarzenia{FDConnection};
    db::Command Command{FDConnection};

    // What the tick and the devices write goes through the writer, which
    // follows this connection's settings and never makes the tick wait.
    void ZapiszZdarzenie(WierszZdarzenia wiersz, const IdWiersza& id) override { Pisarz.Zapisz(std::move(wiersz), id); }
    void ZakonczZdarzenie(const IdWiersza& id, DataCzas koniec) override { Pisarz.Zakoncz(id, koniec); }
    void ZapiszZmiane(ZmianaWiersza zmiana) override { Pisarz.Zmien(std::move(zmiana)); }
    // Follows FDConnection's settings; FDConnection, declared first,
    // outlives it.
    PisarzBazy Pisarz;

    // Serialises the two parking-rental operations of the cloud link; held
    // by nothing else and never while waiting for the operator.
    static void Zablokuj();
    static void Odblokuj();
    // The same for a thread that must end when told to: false, without the
    // lock, once przerwij is set.
    static bool Zablokuj(const std::atomic<bool>& przerwij);

    // A row of the change register, from which the controllers learn of
    // the change: the caller writes it in the transaction of the change it
    // records (a refused row takes the change back) or reports its failure.
    // A refusal throws.
    bool RejestrujZmianeLokalu(bool dodany, std::int32_t numerSeryjny, std::int32_t idUzytkownika, std::int32_t idLokalu);
    // The caller names the area: inside an area's save the model does not
    // hold its new name yet. False, and no row, for a flat that is not
    // there.
    bool RejestrujZmianeObszaru(bool dodany, std::int32_t idLokalu, const std::string& obszar);
    // A resident's row with the comment in it; the new id, or 0 when the
    // database refused the row (duplikat: as a duplicate), which is then
    // cancelled and, when asked for, handed back in blad.
    int DodajUzytkownika(bool& duplikat, int idGrupyUzytkownikow, const std::string& imie, const std::string& nazwisko,
                         const std::string& adres, const std::string& miejscowosc, const std::string& kodPocztowy,
                         const std::string& email, int rodzaj, bool wynajmujacy, const std::string& komentarz = {},
                         std::optional<db::DbError>* blad = nullptr);
    // The same through the given table component of the users, for a
    // thread with a connection of its own.
    static int DodajUzytkownika(db::Table& tabela, bool& duplikat, int idGrupyUzytkownikow, const std::string& imie,
                                const std::string& nazwisko, const std::string& adres, const std::string& miejscowosc,
                                const std::string& kodPocztowy, const std::string& email, int rodzaj, bool wynajmujacy,
                                const std::string& komentarz = {}, std::optional<db::DbError>* blad = nullptr);
    // A rented identifier's row on the connection; the new id, or 0 when the
    // database refused it (uniqueKeyViolated: as a duplicate), logged.
    static int DodajIdentyfikatorWynajmu(db::Connection& polaczenie, bool& uniqueKeyViolated, int userId, int flatId,
                                         const std::string& serial, int counter, int kind, DataCzas created);
    // Deletes the row through the query; false, logged, when the database
    // refused.
    static bool UsunIdentyfikator(db::Query& q, int id);
    static bool UsunUzytkownika(db::Query& q, int id);
    bool OdswiezUrzadzeniaUzytkownikow();

    // The rentals' apply, from the main window's timer: takes what the pass
    // under way has committed into the model, and starts a pass over the
    // active rental rows when asked and none is under way. The pass runs on
    // a thread of its own, so the timer never waits for the server.
    struct WynikWynajmu {
        // A pass was started at this call.
        bool rozpoczety = false;
        // Changes taken into the model at this call.
        int zmiany = 0;
        // A pass that ended met a rented space the model lacks: the spaces
        // need the cloud's attention.
        bool brakMiejsca = false;
    };
    WynikWynajmu SynchronizujWynajemMiejsc(bool rozpocznij = true);
    // A pass is under way or its changes still wait for the model.
    bool WynajemWToku() const { return wynajem_.WToku(); }

    // Every command that replaces the tables (a new database, the imports
    // that replace the data, a restore) calls this before it touches them:
    // the rentals' pass over the old tables ends, what it had not handed
    // over is dropped, and a change of the old tables' generation is
    // refused, since the old ids name other rows in the new tables; the
    // writer's closings and changes handed over before land only in the
    // tables they were meant for. Main thread.
    void PrzedZastapieniemTabel();
    // Grows with every replacement: work computed from the tables carries
    // the generation it began with and is dropped when it changed. Main
    // thread.
    std::uint64_t PokolenieTabel() const { return pokolenieTabel_; }

private:
    std::optional<std::string> TekstLokalu(std::int32_t idLokalu);
    bool ZapiszRejestr(int zmiana, std::int32_t idLokalu, const db::Value& numerSeryjny,
                       std::optional<std::string> obszar);

    // Counts the replacements of the tables.
    std::uint64_t pokolenieTabel_ = 0;
    WynajemMiejsc wynajem_;
};

extern TDM* DM;

// The program's data module's table generation, 0 without a data module.
// Main thread.
inline std::uint64_t PokolenieTabelDM() { return DM ? DM->PokolenieTabel() : 0; }
