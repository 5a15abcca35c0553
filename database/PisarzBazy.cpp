#include "database/PisarzBazy.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <limits>
#include <string>

#include "core/Tekst.h"
#include "core/ZapiszWyjatek.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/TextFormat.h"

namespace db = platform::db;
using namespace std::chrono_literals;

namespace {

constexpr std::string_view Zrodlo = "TDM";
// Where the event log has always logged its refused rows and closings.
constexpr std::string_view ZrodloZdarzen = "Object_Zdarzenia";
constexpr int LiniaZakonczenia = 95;

// A connect that takes longer is a server that is away.
constexpr auto CzasPolaczenia = 2s;
// A batch of rows takes milliseconds; longer is a server in trouble.
constexpr auto CzasPartii = 5s;
// A lock another session holds is given up before the batch's own
// time-out, so that it tells a busy table (tried again later, as long as it
// takes) from a write that cannot finish.
constexpr auto CzasBlokady = 4s;
// Between attempts while the server is away or busy, from the end of one
// attempt to the start of the next, doubling up to the longest.
constexpr auto PierwszyOdstep = 250ms;
constexpr auto NajdluzszyOdstep = 4s;
// Ids reserved from a sequence at once.
constexpr std::size_t Rezerwa = 256;
// A row is given a fresh id this many times at most, and a write cancelled
// at the writer's time-out is tried this many times at most.
constexpr int Proby = 3;

struct Tabela {
    const char* nazwa;
    const char* klucz;
    const char* kolumnaSekwencji; // as the catalogue spells it
};
constexpr Tabela Tabele[2] = {{"zdarzenia", "IdZdarzenia", "idzdarzenia"},
                              {"zdarzenia_centrali", "IdZdarzeniaCentrali", "idzdarzeniacentrali"}};

int NumerTabeli(TabelaZdarzen tabela) { return tabela == TabelaZdarzen::ZdarzeniaCentrali ? 1 : 0; }

const std::string UstawBlokade =
    "SET lock_timeout = " + std::to_string(std::chrono::milliseconds(CzasBlokady).count()) + ";\n";

// The session is lost, or a new one refused: the server is away for the
// writer, whatever the reason (stopped, unreachable, the role's password
// changed, the database renamed).
bool BrakSesji(const db::DbError& e) {
    return e.hasKind(db::DbError::ServerGone) || e.hasKind(db::DbError::UserPasswordInvalid) ||
           e.sqlstate() == "3D000";
}

// The server is away, or busy with a lock or short of resources: the same
// writes are tried again later. Anything else refuses the write itself,
// a statement cancelled at its own time-out too.
bool Przejsciowy(const db::DbError& e) {
    const std::string& stan = e.sqlstate();
    return BrakSesji(e) || e.hasKind(db::DbError::RecordLocked) || stan.starts_with("53") || stan == "40001";
}

// A text may come from outside (a controller's frame, an import, the
// cloud). A NUL, where libpq would end the text and which the server keeps
// in no text, and a byte that begins no UTF-8 character, which the server
// refuses, become U+FFFD, as in the desk's other texts from outside: the row
// keeps the rest of its text instead of being cut short or refused.
std::string TekstDoZapisu(std::string tekst) {
    if (tekst.find('\0') == std::string::npos && PoprawnyUtf8(tekst))
        return tekst;
    return Utf8BezBledow(tekst);
}

} // namespace

PisarzBazy::PisarzBazy() : przerwanie_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

PisarzBazy::~PisarzBazy() {
    Zatrzymaj(2s);
    if (przerwanie_ >= 0)
        ::close(przerwanie_);
}

void PisarzBazy::UstawPolaczenie(const db::Connection& wzor) {
    if (ustawienia_.host == wzor.host() && ustawienia_.port == wzor.port() && ustawienia_.database == wzor.database() &&
        ustawienia_.user == wzor.user() && ustawienia_.password == wzor.password())
        return;
    ustawienia_ = {wzor.host(), wzor.database(), wzor.user(), wzor.password(), wzor.port()};
}

void PisarzBazy::Zapisz(WierszZdarzenia wiersz, const IdWiersza& id) {
    Wpis wpis{Wpis::Rodzaj::Wiersz};
    wpis.linia = wiersz.linia;
    wpis.wiersz = std::move(wiersz);
    wpis.id = id;
    Dolacz(std::move(wpis));
}

void PisarzBazy::Zakoncz(const IdWiersza& id, DataCzas koniec) {
    Wpis wpis{Wpis::Rodzaj::Koniec};
    wpis.id = id;
    wpis.koniec = koniec;
    wpis.linia = LiniaZakonczenia;
    Dolacz(std::move(wpis));
}

void PisarzBazy::Zmien(ZmianaWiersza zmiana) {
    Wpis wpis{Wpis::Rodzaj::Zmiana};
    wpis.zrodlo = zmiana.zrodlo;
    wpis.linia = zmiana.linia;
    wpis.zmiana = std::move(zmiana);
    Dolacz(std::move(wpis));
}

void PisarzBazy::Wykonaj(std::string sql, std::chrono::milliseconds limit, std::string_view zrodlo, int linia) {
    Wpis wpis{Wpis::Rodzaj::Polecenie};
    wpis.sql = std::move(sql);
    wpis.limit = limit;
    wpis.zrodlo = zrodlo;
    wpis.linia = linia;
    Dolacz(std::move(wpis));
}

void PisarzBazy::NoweTabele() {
    std::lock_guard lock(mutex_);
    noweTabele_ = true;
}

void PisarzBazy::PrzedZastapieniemTabel(Oidy oidy) {
    std::lock_guard lock(mutex_);
    oidyPokolen_[pokolenie_] = std::move(oidy);
    ++pokolenie_;
}

// The log is written after the lock is let go: the tick hands over here.
void PisarzBazy::Dolacz(Wpis wpis) {
    if (wzor_)
        UstawPolaczenie(*wzor_);
    if (!watku_ || *watku_ != ustawienia_)
        Uruchom();
    const bool polecenie = wpis.rodzaj == Wpis::Rodzaj::Polecenie;
    Tor& tor = polecenie ? polecenia_ : wiersze_;
    bool pierwszyOdrzucony = false;
    {
        std::lock_guard lock(mutex_);
        if (CzekaBezBlokady() >= Pojemnosc) {
            pierwszyOdrzucony = odrzucone_++ == 0;
        } else {
            wpis.pokolenie = pokolenie_;
            tor.kolejka.push_back(std::move(wpis));
            tor.jest.notify_one();
            return;
        }
    }
    if (pierwszyOdrzucony)
        ZapiszWyjatek("event log queue full: event rows are dropped until the database answers", Zrodlo, __LINE__);
}

std::size_t PisarzBazy::Czeka() const {
    std::lock_guard lock(mutex_);
    return CzekaBezBlokady();
}

std::size_t PisarzBazy::CzekaBezBlokady() const {
    return wiersze_.kolejka.size() + wiersze_.wToku + polecenia_.kolejka.size() + polecenia_.wToku;
}

// (Re)starts the threads with the current settings. What waits stays
// queued; moved to another server or database, the ids reserved on the old
// one mean nothing there.
void PisarzBazy::Uruchom() {
    const bool inna = watku_ && (watku_->host != ustawienia_.host || watku_->port != ustawienia_.port ||
                                 watku_->database != ustawienia_.database);
    Zakoncz();
    if (inna) {
        std::lock_guard lock(mutex_);
        noweTabele_ = true;
    }
    eventfd_t wartosc;
    eventfd_read(przerwanie_, &wartosc); // clears an earlier stop
    stop_ = false;
    watku_ = ustawienia_;
    Polacz(wiersze_);
    Polacz(polecenia_);
    wiersze_.watek = std::thread([this] { Petla(wiersze_); });
    polecenia_.watek = std::thread([this] { Petla(polecenia_); });
}

void PisarzBazy::Polacz(Tor& tor) {
    tor.polaczenie.emplace();
    db::Connection& p = *tor.polaczenie;
    p.setHost(ustawienia_.host);
    p.setPort(ustawienia_.port);
    p.setDatabase(ustawienia_.database);
    p.setUser(ustawienia_.user);
    p.setPassword(ustawienia_.password);
    p.setConnectTimeout(CzasPolaczenia);
    p.setReconnectInterval(0ms); // the thread keeps its own pace
    p.setStatementTimeout(CzasPartii);
    p.setInterrupt(przerwanie_);
}

// Stops the threads now; what they had taken goes back to their batches,
// to be written first by the next threads.
void PisarzBazy::Zakoncz() {
    if (!wiersze_.watek.joinable())
        return;
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    eventfd_write(przerwanie_, 1);
    for (Tor* tor : {&wiersze_, &polecenia_}) {
        tor->jest.notify_all();
        tor->watek.join();
        tor->polaczenie.reset();
    }
    watku_.reset();
}

bool PisarzBazy::Zatrzymany() const {
    std::lock_guard lock(mutex_);
    return stop_;
}

void PisarzBazy::Petla(Tor& tor) {
    const bool wiersze = &tor == &wiersze_;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            const auto praca = [&] {
                return stop_ || !tor.kolejka.empty() || !tor.partia.empty() ||
                       (wiersze && (nieodpowiada_ || WstrzymaneDoPonowienia()));
            };
            if (wiersze && !wstrzymane_.empty())
                tor.jest.wait_until(lock, ponowienie_, praca);
            else
                tor.jest.wait(lock, praca);
            if (stop_)
                return;
            if (!praca())
                continue;
            if (tor.partia.empty()) {
                // What was set aside goes first: it was handed over before
                // anything still queued.
                if (wiersze && WstrzymaneDoPonowienia()) {
                    tor.partia = std::exchange(wstrzymane_, {});
                    ponowione_ = true;
                }
                // A long statement goes alone.
                while (!tor.kolejka.empty() && (tor.partia.empty() || (wiersze && tor.partia.size() < Partia))) {
                    tor.partia.push_back(std::move(tor.kolejka.front()));
                    tor.kolejka.pop_front();
                }
                tor.wToku = tor.partia.size() + (wiersze ? wstrzymane_.size() : 0);
            }
        }
        if (wiersze ? RundaWierszy() : RundaPolecenia()) {
            tor.odstep = 0ms;
            continue;
        }
        tor.odstep = tor.odstep == 0ms ? std::chrono::milliseconds(PierwszyOdstep)
                                       : std::min<std::chrono::milliseconds>(tor.odstep * 2, NajdluzszyOdstep);
        std::unique_lock lock(mutex_);
        if (tor.jest.wait_for(lock, tor.odstep, [&] { return stop_; }))
            return;
    }
}

// Any failure to open or reopen the session (a refused login, a database
// that is not there, no answer) leaves the writes for later.
void PisarzBazy::Sesja(Tor& tor) {
    try {
        tor.polaczenie->open();
        tor.polaczenie->native();
    } catch (const db::DbError& e) {
        throw db::DbError({{db::DbError::ServerGone, e.sqlstate(), e.what()}});
    }
}

bool PisarzBazy::RundaWierszy() {
    try {
        Sesja(wiersze_);
        if (wiersze_.partia.empty()) {
            wiersze_.polaczenie->execute("SELECT 1"); // is the server back?
        } else {
            NoweTabeleWatku();
            Numeruj();
            try {
                ZapiszPartie();
            } catch (const db::DbError& e) {
                if (Przejsciowy(e))
                    throw;
                // One write refused, or a key found taken, spoils the
                // batch's transaction: each alone, to find it.
                Wycofaj();
                ZapiszPojedynczo();
            } catch (const std::exception&) {
                // The writer itself failed on a write: the same, so that
                // only that one is refused.
                Wycofaj();
                ZapiszPojedynczo();
            }
        }
    } catch (const db::DbError& e) {
        Wycofaj();
        // An interrupted wait is the stop, not an outage.
        if (BrakSesji(e) && !Zatrzymany())
            Nieobecny(e);
        return false;
    } catch (const std::exception& e) {
        // Nothing may leave the thread: that would end the program. The
        // batch is tried again later.
        Wycofaj();
        ZapiszWyjatek(e, Zrodlo, __LINE__);
        return false;
    }
    Obecny();
    ZaplanujWstrzymane();
    Zrobione(wiersze_);
    return true;
}

bool PisarzBazy::RundaPolecenia() {
    Wpis& wpis = polecenia_.partia.front();
    try {
        Sesja(polecenia_);
        db::StatementTimeoutScope czas(*polecenia_.polaczenie, wpis.limit);
        polecenia_.polaczenie->execute(wpis.sql);
    } catch (const db::DbError& e) {
        if (Przejsciowy(e))
            return false;
        Odrzucony(wpis, e);
    } catch (const std::exception& e) {
        Odrzucony(wpis, e);
    }
    Zrobione(polecenia_);
    return true;
}

void PisarzBazy::Zrobione(Tor& tor) {
    tor.partia.clear();
    std::size_t odrzucone = 0;
    {
        std::lock_guard lock(mutex_);
        tor.wToku = &tor == &wiersze_ ? wstrzymane_.size() : 0;
        if (CzekaBezBlokady() == 0) {
            odrzucone = std::exchange(odrzucone_, 0);
            zrobione_.notify_all();
        }
    }
    if (odrzucone > 0)
        ZapiszWyjatek("event log queue full during the outage: " + std::to_string(odrzucone) +
                          " event rows were not written",
                      Zrodlo, __LINE__);
}

void PisarzBazy::ZapiszPartie() {
    // The rows whose writes wait already keep the batch's writes to them;
    // the others it writes to are looked at first, except those the batch
    // adds itself, which no other session can hold.
    std::set<Cel> zajete = CeleWstrzymanych();
    std::set<Cel> cele;
    std::set<std::int32_t> dodane;
    for (const Wpis& wpis : wiersze_.partia) {
        if (wpis.rodzaj == Wpis::Rodzaj::Wiersz && NumerTabeli(wpis.wiersz.tabela) == 0)
            dodane.insert(wpis.numer);
        else if (const std::optional<Cel> cel = CelWpisu(wpis);
                 cel && !zajete.contains(*cel) && !(cel->tabela == Tabele[0].nazwa && dodane.contains(cel->id)))
            cele.insert(*cel);
    }
    // Statements of one simple query run as one transaction; with rows to
    // look at first, it is opened before.
    const bool transakcja = !cele.empty();
    if (transakcja) {
        wiersze_.polaczenie->execute(UstawBlokade + "BEGIN");
        zajete.merge(Zajete(cele));
    }
    Wstrzymaj(zajete);
    std::string sql;
    for (Wpis& wpis : wiersze_.partia) {
        std::string tekst = Tekst(wpis);
        if (!tekst.empty())
            sql += tekst + ";\n";
    }
    if (sql.empty()) {
        if (transakcja)
            wiersze_.polaczenie->execute("COMMIT");
        return;
    }
    for (Wpis& wpis : wiersze_.partia)
        wpis.wyslany = true;
    wiersze_.polaczenie->execute(transakcja ? sql + "COMMIT" : UstawBlokade + sql);
}

void PisarzBazy::ZapiszPojedynczo() {
    std::vector<Wpis>& partia = wiersze_.partia;
    std::size_t zapisane = 0;
    try {
        while (zapisane < partia.size()) {
            Wpis& wpis = partia[zapisane];
            try {
                if (const std::optional<Cel> cel = CelWpisu(wpis)) {
                    if (!ZapiszWolny(*cel, Tekst(wpis))) {
                        wstrzymane_.push_back(std::move(wpis));
                        partia.erase(partia.begin() + static_cast<std::ptrdiff_t>(zapisane));
                        continue;
                    }
                } else if (std::string tekst = Tekst(wpis); !tekst.empty()) {
                    wpis.wyslany = true;
                    wiersze_.polaczenie->execute(UstawBlokade + tekst);
                }
            } catch (const db::DbError& e) {
                Wycofaj();
                if (Przejsciowy(e))
                    throw;
                if (e.hasKind(db::DbError::CommandAborted) && ++wpis.przekroczenia < Proby)
                    throw; // tried again in a later round
                if (wpis.rodzaj == Wpis::Rodzaj::Wiersz && e.hasKind(db::DbError::UniqueKeyViolation)) {
                    const Klucz klucz = KluczZajety(wpis);
                    if (klucz == Klucz::Nowy)
                        continue; // written next under its fresh id
                    if (klucz == Klucz::Swoj) {
                        ++zapisane;
                        continue;
                    }
                }
                Odrzucony(wpis, e);
            } catch (const std::exception& e) {
                // Refused here rather than by the server; the others go on.
                Wycofaj();
                Odrzucony(wpis, e);
            }
            ++zapisane;
        }
    } catch (...) {
        partia.erase(partia.begin(), partia.begin() + static_cast<std::ptrdiff_t>(zapisane));
        PoliczWToku();
        throw;
    }
}

bool PisarzBazy::ZapiszWolny(const Cel& cel, const std::string& tekst) {
    if (CeleWstrzymanych().contains(cel))
        return false;
    wiersze_.polaczenie->execute(UstawBlokade + "BEGIN");
    if (!Zajete({cel}).empty()) {
        wiersze_.polaczenie->execute("ROLLBACK");
        return false;
    }
    wiersze_.polaczenie->execute(tekst + ";\nCOMMIT");
    return true;
}

std::optional<PisarzBazy::Cel> PisarzBazy::CelWpisu(const Wpis& wpis) {
    switch (wpis.rodzaj) {
    case Wpis::Rodzaj::Koniec: {
        const std::int32_t id = wpis.id ? wpis.id->load() : 0;
        if (id <= 0)
            return std::nullopt;
        return Cel{Tabele[0].nazwa, Tabele[0].klucz, id};
    }
    case Wpis::Rodzaj::Zmiana:
        return Cel{wpis.zmiana.tabela, wpis.zmiana.klucz, wpis.zmiana.id};
    default:
        return std::nullopt;
    }
}

std::set<PisarzBazy::Cel> PisarzBazy::Zajete(const std::set<Cel>& cele) {
    // One round trip for every table: the rows of a table are next to each
    // other in the set.
    const auto wiersze = [&](const std::set<Cel>& ktore, bool zablokuj) {
        std::vector<const Cel*> tabele;
        std::string sql;
        for (auto it = ktore.begin(); it != ktore.end();) {
            const Cel& tabela = *it;
            std::string numery;
            for (; it != ktore.end() && it->tabela == tabela.tabela && it->klucz == tabela.klucz; ++it)
                numery += (numery.empty() ? "" : ",") + std::to_string(it->id);
            if (!sql.empty())
                sql += " UNION ALL ";
            const std::string n = std::to_string(tabele.size());
            sql += "SELECT " + n + ", k FROM (SELECT " + std::string(tabela.klucz) + " AS k FROM " +
                   std::string(tabela.tabela) + " WHERE " + std::string(tabela.klucz) + " IN (" + numery + ")" +
                   (zablokuj ? " FOR NO KEY UPDATE SKIP LOCKED" : "") + ") AS w" + n;
            tabele.push_back(&tabela);
        }
        std::set<Cel> wynik;
        db::Query q(*wiersze_.polaczenie);
        q.setSql(sql);
        q.open();
        for (; !q.eof(); q.next()) {
            const Cel& tabela = *tabele.at(static_cast<std::size_t>(q.field(0).asInt()));
            wynik.insert({tabela.tabela, tabela.klucz, q.field(1).asInt()});
        }
        return wynik;
    };
    const std::set<Cel> wolne = wiersze(cele, true);
    if (wolne.size() == cele.size())
        return {};
    // A row neither locked nor there is gone (deleted meanwhile): its
    // write changes nothing and waits for nothing.
    std::set<Cel> reszta;
    std::set_difference(cele.begin(), cele.end(), wolne.begin(), wolne.end(), std::inserter(reszta, reszta.end()));
    return wiersze(reszta, false);
}

void PisarzBazy::Wstrzymaj(const std::set<Cel>& zajete) {
    if (zajete.empty())
        return;
    std::vector<Wpis>& partia = wiersze_.partia;
    const auto wolny = [&](const Wpis& wpis) {
        const std::optional<Cel> cel = CelWpisu(wpis);
        return !cel || !zajete.contains(*cel);
    };
    const auto od = std::stable_partition(partia.begin(), partia.end(), wolny);
    std::move(od, partia.end(), std::back_inserter(wstrzymane_));
    partia.erase(od, partia.end());
}

std::set<PisarzBazy::Cel> PisarzBazy::CeleWstrzymanych() const {
    std::set<Cel> cele;
    for (const Wpis& wpis : wstrzymane_)
        if (const std::optional<Cel> cel = CelWpisu(wpis))
            cele.insert(*cel);
    return cele;
}

bool PisarzBazy::WstrzymaneDoPonowienia() const {
    return !wstrzymane_.empty() && std::chrono::steady_clock::now() >= ponowienie_;
}

// Rows are held for as long as a deletion or an editor takes: the attempts
// thin out as they go on, and each costs one short look.
void PisarzBazy::ZaplanujWstrzymane() {
    if (wstrzymane_.empty()) {
        odstepWstrzymanych_ = 0ms;
    } else if (ponowione_ || odstepWstrzymanych_ == 0ms) {
        odstepWstrzymanych_ = odstepWstrzymanych_ == 0ms
                                  ? std::chrono::milliseconds(PierwszyOdstep)
                                  : std::min<std::chrono::milliseconds>(odstepWstrzymanych_ * 2, NajdluzszyOdstep);
        ponowienie_ = std::chrono::steady_clock::now() + odstepWstrzymanych_;
    }
    ponowione_ = false;
}

void PisarzBazy::PoliczWToku() {
    std::lock_guard lock(mutex_);
    wiersze_.wToku = wiersze_.partia.size() + wstrzymane_.size();
}

// Ends the transaction a failure left open; a lost session has ended it.
void PisarzBazy::Wycofaj() {
    if (!wiersze_.polaczenie->inTransaction())
        return;
    try {
        wiersze_.polaczenie->execute("ROLLBACK");
    } catch (const db::DbError&) {
    }
}

PisarzBazy::Klucz PisarzBazy::KluczZajety(Wpis& wpis) {
    const int t = NumerTabeli(wpis.wiersz.tabela);
    const Tabela& tabela = Tabele[t];
    if (wpis.wyslany) {
        std::string sql = std::string("SELECT 1 FROM ") + tabela.nazwa + " WHERE " + tabela.klucz + '=' +
                          std::to_string(wpis.numer);
        for (const auto& [kolumna, wartosc] : wpis.wiersz.kolumny)
            sql += " AND " + std::string(kolumna) + " IS NOT DISTINCT FROM " + Literal(wartosc);
        if (wiersze_.polaczenie->execute(sql) > 0)
            return Klucz::Swoj;
    }
    if (wpis.przenumerowania++ >= Proby)
        return Klucz::Odmowa;
    ZapiszWyjatek(std::string("event row id ") + std::to_string(wpis.numer) + " of " + tabela.nazwa +
                      " is held by another row: written under a new id",
                  ZrodloZdarzen, wpis.linia);
    // The block it came from is behind the sequence. Numbered again in the
    // next round should the reservation fail; meanwhile its closing has no
    // row, the other row least of all.
    zapas_[t].clear();
    wpis.numer = 0;
    wpis.wyslany = false;
    wpis.id->store(0);
    Rezerwuj(t, 1);
    wpis.numer = zapas_[t].front();
    zapas_[t].erase(zapas_[t].begin());
    najwyzszy_[t] = std::max(najwyzszy_[t], wpis.numer);
    wpis.id->store(wpis.numer);
    return Klucz::Nowy;
}

// The tables were replaced: every id reserved or used on the old ones is
// forgotten, and the rows not yet written are numbered anew.
void PisarzBazy::NoweTabeleWatku() {
    {
        std::lock_guard lock(mutex_);
        if (!std::exchange(noweTabele_, false))
            return;
        pokolenieNowych_ = pokolenie_;
    }
    // A row whose element and writes are gone will be closed no more.
    std::erase_if(przeniesione_, [](const auto& wiersz) { return wiersz.first.use_count() == 1; });
    for (int t = 0; t < 2; ++t) {
        zapas_[t].clear();
        najwyzszy_[t] = 0;
    }
    for (Wpis& wpis : wiersze_.partia) {
        wpis.numer = 0;
        wpis.wyslany = false;
    }
}

// Gives each new row an id of its table, in the order of the rows. A row
// keeps its id across attempts: that is what lets a repeated batch find
// what it had written. Rows of a table whose ids the server refuses (no
// such table, no right to its sequence) are refused.
void PisarzBazy::Numeruj() {
    std::vector<Wpis>& partia = wiersze_.partia;
    for (int t = 0; t < 2; ++t) {
        const auto nowy = [&](const Wpis& wpis) {
            return wpis.rodzaj == Wpis::Rodzaj::Wiersz && wpis.numer == 0 && NumerTabeli(wpis.wiersz.tabela) == t;
        };
        const auto potrzeba = static_cast<std::size_t>(std::count_if(partia.begin(), partia.end(), nowy));
        // The ids reserved before the refusal still number the first rows;
        // the rest are refused.
        std::optional<std::string> odmowa;
        try {
            Rezerwuj(t, potrzeba);
        } catch (const db::DbError& e) {
            if (Przejsciowy(e) || e.hasKind(db::DbError::CommandAborted))
                throw;
            odmowa = e.what();
        } catch (const std::exception& e) {
            odmowa = e.what();
        }
        std::size_t uzyte = 0;
        bool odmowaZapisana = false;
        for (auto it = partia.begin(); it != partia.end();) {
            Wpis& wpis = *it;
            if (!nowy(wpis)) {
                ++it;
                continue;
            }
            if (uzyte == zapas_[t].size()) {
                if (!std::exchange(odmowaZapisana, true))
                    ZapiszWyjatek(odmowa.value_or("no ids could be reserved"), ZrodloZdarzen, wpis.linia);
                wpis.id->store(0);
                it = partia.erase(it);
                continue;
            }
            wpis.numer = zapas_[t][uzyte++];
            najwyzszy_[t] = std::max(najwyzszy_[t], wpis.numer);
            wpis.id->store(wpis.numer);
            if (wpis.pokolenie < pokolenieNowych_)
                przeniesione_.insert_or_assign(wpis.id, pokolenieNowych_);
            ++it;
        }
        zapas_[t].erase(zapas_[t].begin(), zapas_[t].begin() + static_cast<std::ptrdiff_t>(uzyte));
        if (odmowaZapisana)
            PoliczWToku();
    }
}

void PisarzBazy::Rezerwuj(int t, std::size_t potrzeba) {
    if (potrzeba <= zapas_[t].size())
        return;
    wiersze_.polaczenie->execute(UstawBlokade);
    while (potrzeba > zapas_[t].size()) {
        bool pozaZakresem = false;
        std::vector<std::int32_t> nowe =
            Zarezerwuj(t == 1, std::max(potrzeba - zapas_[t].size(), Rezerwa), pozaZakresem);
        zapas_[t].insert(zapas_[t].end(), nowe.begin(), nowe.end());
        // The server refuses such an id in the column as well (22003).
        if (pozaZakresem && potrzeba > zapas_[t].size())
            throw db::DbError("22003", std::string("the sequence of ") + Tabele[t].nazwa +
                                           " hands out numbers beyond the 32-bit ids of " + Tabele[t].nazwa +
                                           ": the event row is not written");
        if (nowe.empty())
            throw db::DbError("55000", std::string("no ids could be reserved for ") + Tabele[t].nazwa);
    }
}

// A server that crashed may hand out again numbers it had given before
// they were safely logged. Numbers this writer has used are never taken
// twice: a sequence found behind them is moved past them first.
std::vector<std::int32_t> PisarzBazy::Zarezerwuj(bool centrali, std::size_t ile, bool& pozaZakresem) {
    const Tabela& t = Tabele[centrali ? 1 : 0];
    const std::string sekwencja =
        std::string("pg_get_serial_sequence('") + t.nazwa + "', '" + t.kolumnaSekwencji + "')";
    const std::int32_t najwyzszy = najwyzszy_[centrali ? 1 : 0];
    db::Connection& polaczenie = *wiersze_.polaczenie;
    // A sequence restored as a 64-bit one may hand out numbers no id holds.
    std::vector<std::int64_t> numery;
    for (int proba = 0; proba < 2; ++proba) {
        db::Query q(polaczenie);
        q.setSql("SELECT nextval(" + sekwencja + ") FROM generate_series(1, " + std::to_string(ile) + ")");
        q.open();
        numery.clear();
        for (; !q.eof(); q.next())
            numery.push_back(q.field(0).asInt64());
        if (numery.empty() || numery.front() > najwyzszy)
            break;
        polaczenie.execute("SELECT setval(" + sekwencja + ", GREATEST(" + std::to_string(najwyzszy) +
                           ", pg_sequence_last_value(" + sekwencja + ")))");
    }
    std::vector<std::int32_t> wynik;
    for (const std::int64_t numer : numery) {
        if (numer > std::numeric_limits<std::int32_t>::max())
            pozaZakresem = true;
        else if (numer > najwyzszy)
            wynik.push_back(static_cast<std::int32_t>(numer));
    }
    return wynik;
}

// Without a session there is nothing to quote with: the write waits for one.
std::string PisarzBazy::Literal(const db::Value& wartosc) {
    std::optional<std::string> tekst = db::text_format::encode(wartosc);
    if (!tekst)
        return "NULL";
    if (wartosc.type() == db::Value::Type::String)
        tekst = TekstDoZapisu(std::move(*tekst));
    PGconn* sesja = wiersze_.polaczenie->native();
    if (!sesja)
        throw db::DbError("08003", "no session to quote a value of the event log with");
    char* cytat = PQescapeLiteral(sesja, tekst->data(), tekst->size());
    if (!cytat)
        throw db::DbError("22000", "a value could not be quoted for the event log");
    std::string wynik(cytat);
    PQfreemem(cytat);
    return wynik;
}

// The statement of one write; empty when there is nothing to write (the
// closing of a row that was dropped).
std::string PisarzBazy::Tekst(const Wpis& wpis) {
    switch (wpis.rodzaj) {
    case Wpis::Rodzaj::Wiersz: {
        const Tabela& t = Tabele[NumerTabeli(wpis.wiersz.tabela)];
        std::string kolumny = t.klucz;
        std::string wartosci = std::to_string(wpis.numer);
        for (const auto& [kolumna, wartosc] : wpis.wiersz.kolumny) {
            kolumny += ',';
            kolumny += kolumna;
            wartosci += ',' + Literal(wartosc);
        }
        return "INSERT INTO " + std::string(t.nazwa) + " (" + kolumny + ") VALUES (" + wartosci + ")";
    }
    case Wpis::Rodzaj::Koniec: {
        const std::int32_t id = wpis.id ? wpis.id->load() : 0;
        if (id <= 0)
            return {};
        return "UPDATE zdarzenia SET DataCzasZakonczenie=" + Literal(wpis.koniec) +
               " WHERE IdZdarzenia=" + std::to_string(id) + Straz(wpis, Tabele[0].nazwa);
    }
    case Wpis::Rodzaj::Zmiana: {
        const std::string warunek = " WHERE " + std::string(wpis.zmiana.klucz) + '=' +
                                    std::to_string(wpis.zmiana.id) + Straz(wpis, wpis.zmiana.tabela);
        if (wpis.zmiana.usun)
            return "DELETE FROM " + std::string(wpis.zmiana.tabela) + warunek;
        std::string zmiany;
        for (const auto& [kolumna, wartosc] : wpis.zmiana.kolumny) {
            if (!zmiany.empty())
                zmiany += ',';
            zmiany += std::string(kolumna) + '=' + Literal(wartosc);
        }
        return "UPDATE " + std::string(wpis.zmiana.tabela) + " SET " + zmiany + warunek;
    }
    case Wpis::Rodzaj::Polecenie:
        return wpis.sql;
    }
    return {};
}

// The row's table as the replacement found it, by the file that held its
// rows: a table it replaced or emptied has another, so the write finds
// nothing, also when it waited on the replacement's locks and then read the
// new rows. A replacement that failed left the file, and the write lands.
std::string PisarzBazy::Straz(const Wpis& wpis, std::string_view tabela) {
    // The tables the write was meant for: those its row went to.
    std::uint64_t pokolenie = wpis.pokolenie;
    if (wpis.rodzaj == Wpis::Rodzaj::Koniec)
        if (const auto przeniesiony = przeniesione_.find(wpis.id); przeniesiony != przeniesione_.end())
            pokolenie = przeniesiony->second;
    std::string nazwa(tabela);
    std::transform(nazwa.begin(), nazwa.end(), nazwa.begin(), [](unsigned char c) { return std::tolower(c); });
    std::lock_guard lock(mutex_);
    if (pokolenie == pokolenie_)
        return {};
    const auto oidy = oidyPokolen_.find(pokolenie);
    if (oidy == oidyPokolen_.end())
        return {};
    const auto oid = oidy->second.find(nazwa);
    return oid == oidy->second.end() ? std::string() : " AND pg_relation_filenode(tableoid)=" + oid->second;
}

void PisarzBazy::Odrzucony(const Wpis& wpis, const std::exception& blad) {
    // A refused row keeps no id: the one it was last sent under may be
    // another row's, which its closing would change.
    if (wpis.rodzaj == Wpis::Rodzaj::Wiersz && wpis.id)
        wpis.id->store(0);
    const bool zdarzenie = wpis.rodzaj == Wpis::Rodzaj::Wiersz || wpis.rodzaj == Wpis::Rodzaj::Koniec;
    ZapiszWyjatek(blad, zdarzenie ? ZrodloZdarzen : wpis.zrodlo, wpis.linia);
}

// One entry in the exception log per outage, not one per row.
void PisarzBazy::Nieobecny(const std::exception& blad) {
    if (!nieodpowiada_.exchange(true))
        ZapiszWyjatek(blad, Zrodlo, __LINE__);
}

void PisarzBazy::Obecny() { nieodpowiada_ = false; }

bool PisarzBazy::Oproznij(std::chrono::milliseconds czas) {
    std::unique_lock lock(mutex_);
    return zrobione_.wait_for(lock, czas, [&] { return CzekaBezBlokady() == 0; });
}

void PisarzBazy::Zatrzymaj(std::chrono::milliseconds czas) {
    if (!wiersze_.watek.joinable())
        return;
    Oproznij(czas);
    Zakoncz();
    const std::size_t zostalo = Czeka();
    if (zostalo > 0)
        ZapiszWyjatek("the database did not answer before the writer stopped: " + std::to_string(zostalo) +
                          " writes were not written",
                      Zrodlo, __LINE__);
}
