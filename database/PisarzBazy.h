#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/Uslugi.h"
#include "platform/db/Connection.h"

// The writer: one thread with its own connection that writes everything
// the tick and the device steps produce (event rows and their closing
// updates, use counts, controller types), in the order they were handed
// over, and a second thread with a connection of its own for the program's
// long statements (the scheduled deletion of old events), so that rows never
// wait behind them. The main thread only queues; it never waits for the
// server.
//
// Rows wait in a bounded queue while the server is away or refuses the
// writer's login, and are written with their own times when it takes them
// again. Several writes go to the server in one transaction. A row carries
// an id reserved from its table's sequence before it is first sent; a row
// whose sequence hands out only numbers beyond the 32-bit ids is refused
// and logged, as the server refuses such an id in the column. A batch
// whose COMMIT answer was lost with the connection is sent again as it was:
// a row whose key is already there is skipped only when the stored row is
// the one sent; a key another row holds is logged and the row written under
// a fresh id.
//
// A write to a row another session holds (the closing of an event the
// deletion of old events has taken, a use count an editor holds) is set
// aside at once, with every later write to that row, and tried again now
// and then until the row is free: the rest goes on meanwhile. So the writes
// to one row keep their order, though not their place among the others.
//
// A text may come from outside: a NUL in it, and a byte that begins no
// UTF-8 character, are written as U+FFFD, so that the row is neither cut
// short nor refused.
class PisarzBazy {
public:
    // About a day of a busy installation's events; what does not fit is
    // dropped and logged.
    static constexpr std::size_t Pojemnosc = 100'000;
    // Writes sent in one transaction at most.
    static constexpr std::size_t Partia = 500;

    PisarzBazy();
    // Stops as Zatrzymaj with a short grace.
    ~PisarzBazy();
    PisarzBazy(const PisarzBazy&) = delete;
    PisarzBazy& operator=(const PisarzBazy&) = delete;

    // The session's settings (server, database, user) of the connection the
    // writer follows; the writer starts, or moves to them, at the next
    // write. Main thread.
    void UstawPolaczenie(const platform::db::Connection& wzor);
    // The connection whose settings every hand-over takes as they are then,
    // a statement handed over before any row too: without them the
    // writer's sessions would go wherever libpq's defaults lead. It outlives
    // the writer. Main thread.
    void SledzPolaczenie(const platform::db::Connection& wzor) { wzor_ = &wzor; }

    void Zapisz(WierszZdarzenia wiersz, const IdWiersza& id);
    void Zakoncz(const IdWiersza& id, DataCzas koniec);
    void Zmien(ZmianaWiersza zmiana);
    // A statement of the program's own (no outside text), run on the second
    // connection, beside the rows and in the order of the statements alone,
    // with its own time-out. Logged under zrodlo and linia when it fails
    // for another reason than the server being away, and not tried again
    // when the server cancelled it at that time-out.
    void Wykonaj(std::string sql, std::chrono::milliseconds limit, std::string_view zrodlo, int linia);

    // Every command that replaces the event tables (an import, a restore, a
    // new database) calls it once the new ones stand: the ids reserved from
    // the old sequences are forgotten before the next row is numbered. Main
    // thread.
    void NoweTabele();
    // Every command that replaces tables calls it before it touches them,
    // with the files of the tables' rows as they stand then, by the tables'
    // names (none when they could not be read). A closing or a change handed
    // over before it reaches its row only in the table it was meant for: in
    // a table the command replaced or emptied, the same id may name another
    // row. Main thread.
    using Oidy = std::map<std::string, std::string, std::less<>>;
    void PrzedZastapieniemTabel(Oidy oidy);

    // Waits until everything handed over so far is written or refused, up to
    // czas; true when it is.
    bool Oproznij(std::chrono::milliseconds czas);
    // Gives what waits up to czas to be written, then stops the threads;
    // what is left is logged as lost.
    void Zatrzymaj(std::chrono::milliseconds czas);

    // True from the writer's failure to reach or log in to the server until
    // it writes again. Read from any thread; the data module's connection
    // fails at once while it holds.
    const std::atomic<bool>& SerwerNieodpowiada() const { return nieodpowiada_; }
    std::size_t Czeka() const;

private:
    struct Wpis {
        enum class Rodzaj { Wiersz, Koniec, Zmiana, Polecenie } rodzaj;
        WierszZdarzenia wiersz;
        IdWiersza id;
        DataCzas koniec{};
        ZmianaWiersza zmiana;
        std::string sql;
        std::chrono::milliseconds limit{0};
        std::string_view zrodlo;
        int linia = 0;
        // The replacements of the tables before it was handed over.
        std::uint64_t pokolenie = 0;
        // The id reserved for a row, kept across attempts.
        std::int32_t numer = 0;
        // Sent under that id at least once: a key found taken may be its own.
        bool wyslany = false;
        // Times the row met a key another row holds, or the write was
        // cancelled at the writer's time-out.
        int przenumerowania = 0;
        int przekroczenia = 0;
    };
    // The row an update or a deletion writes.
    struct Cel {
        std::string_view tabela, klucz;
        std::int32_t id = 0;
        auto operator<=>(const Cel&) const = default;
    };
    struct Ustawienia {
        std::string host, database, user, password;
        int port = 0;
        bool operator==(const Ustawienia&) const = default;
    };
    // One thread, its connection and what it works through: the rows, or
    // the long statements.
    struct Tor {
        // Under mutex_.
        std::deque<Wpis> kolejka;
        std::size_t wToku = 0; // taken by the thread, not yet written
        std::condition_variable jest; // work, or the stop
        // Its thread's.
        std::thread watek;
        std::optional<platform::db::Connection> polaczenie;
        std::vector<Wpis> partia;
        std::chrono::milliseconds odstep{0};
    };

    void Dolacz(Wpis wpis);
    void Uruchom();
    void Polacz(Tor& tor);
    void Zakoncz();
    void Petla(Tor& tor);
    // One round: writes the batch. False when the server is away or busy
    // and the round should wait before the next.
    bool RundaWierszy();
    bool RundaPolecenia();
    // Opens or reopens the thread's session; a failure of that is an outage.
    void Sesja(Tor& tor);
    void ZapiszPartie();
    void ZapiszPojedynczo();
    // The update or deletion of one row, unless another session holds the
    // row or its earlier writes wait: false then, and nothing is written.
    bool ZapiszWolny(const Cel& cel, const std::string& tekst);
    // The row a closing or a change writes; none for a new row.
    static std::optional<Cel> CelWpisu(const Wpis& wpis);
    // Of the rows given, those another session holds: they are there and
    // cannot be locked at once. The others stay locked by the transaction
    // under way, so its writes to them do not wait.
    std::set<Cel> Zajete(const std::set<Cel>& cele);
    // Sets aside the writes of the batch to these rows.
    void Wstrzymaj(const std::set<Cel>& zajete);
    std::set<Cel> CeleWstrzymanych() const;
    bool WstrzymaneDoPonowienia() const;
    // Sets the time of the next attempt at the writes set aside.
    void ZaplanujWstrzymane();
    void PoliczWToku();
    void Wycofaj();
    // A row whose key was found taken: the stored row is the one sent (its
    // own earlier write), or the row gets a fresh id (a few times at most),
    // or it is refused.
    enum class Klucz { Swoj, Nowy, Odmowa };
    Klucz KluczZajety(Wpis& wpis);
    void NoweTabeleWatku();
    void Numeruj();
    void Rezerwuj(int tabela, std::size_t potrzeba);
    // The ids that fit a 32-bit id; pozaZakresem is set when the sequence
    // handed out numbers beyond them.
    std::vector<std::int32_t> Zarezerwuj(bool centrali, std::size_t ile, bool& pozaZakresem);
    std::string Tekst(const Wpis& wpis);
    // The condition that keeps a closing or a change handed over before a
    // replacement to its own table; empty when nothing is to be kept.
    std::string Straz(const Wpis& wpis, std::string_view tabela);
    std::string Literal(const platform::db::Value& wartosc);
    void Odrzucony(const Wpis& wpis, const std::exception& blad);
    void Nieobecny(const std::exception& blad);
    void Obecny();
    bool Zatrzymany() const;
    // Ends a round that wrote its batch.
    void Zrobione(Tor& tor);
    std::size_t CzekaBezBlokady() const;

    // Main thread.
    const platform::db::Connection* wzor_ = nullptr;
    Ustawienia ustawienia_;
    std::optional<Ustawienia> watku_; // those the running threads have

    // Shared, under mutex_.
    mutable std::mutex mutex_;
    std::condition_variable zrobione_; // the queues ran empty
    Tor wiersze_, polecenia_;
    std::size_t odrzucone_ = 0; // dropped since the queue last ran empty
    bool stop_ = false;
    bool noweTabele_ = false;
    std::uint64_t pokolenie_ = 0;             // replacements begun
    std::map<std::uint64_t, Oidy> oidyPokolen_; // the tables' files as each replacement began
    std::atomic<bool> nieodpowiada_{false};
    int przerwanie_ = -1; // eventfd that ends the connections' waits

    // The rows' thread.
    std::vector<std::int32_t> zapas_[2]; // reserved ids of zdarzenia, zdarzenia_centrali
    std::int32_t najwyzszy_[2] = {0, 0};  // the highest id used on these tables
    // Writes to rows another session held, in their order; counted in the
    // rows' wToku.
    std::vector<Wpis> wstrzymane_;
    std::chrono::steady_clock::time_point ponowienie_; // when they are tried again
    std::chrono::milliseconds odstepWstrzymanych_{0};
    bool ponowione_ = false; // the batch under way tries them again
    // Rows handed over before a replacement and numbered after it ended,
    // with the replacements begun when they were numbered: they are in the
    // tables of that generation, and so is what closes them, also after a
    // later replacement. Kept while anyone else holds the row's id.
    std::map<IdWiersza, std::uint64_t> przeniesione_;
    std::uint64_t pokolenieNowych_ = 0; // the replacements the rows' numbers follow
};
