/*
 * Keeps the cloud's rental rows and applies the active ones to residents, identifiers and parking
 * spaces. ZapiszWynajmy rewrites miejsca_parkingowe_wynajem, and AktywneWynajmy later reads only
 * the rows that rewrite confirmed. WynajemMiejsc runs one pass at a time on a thread and
 * connection of its own. PrzebiegWynajmu commits each space's changes and hands them in timed
 * batches to zmiany_, and the main thread takes them with Odbierz and applies them through
 * ZastosujZmianyWynajmu. The two threads share zmiany_ and the three flags under blokada_, plus
 * przerwij_ and the eventfd that Przerwij and Zakoncz use to stop a pass.
 */
#include "database/WynajemMiejsc.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <functional>
#include <stdexcept>
#include <map>
#include <unordered_map>

#include "core/Object_Identyfikator.h"
#include "core/Object_Miejsce_Parkingowe.h"
#include "core/Object_Uzytkownik.h"
#include "core/Objects_globals.h"
#include "core/Tekst.h"
#include "core/TekstStaly.h"
#include "core/UsunDoKosza.h"
#include "core/ZapiszWyjatek.h"
#include "database/TDM.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/Table.h"
#include "platform/db/Transaction.h"

namespace {

// Source name ZapiszWyjatek logs for failures of the download rewrite; ZrodloDM below is the one
// for failures of the pass.
constexpr const char* ZrodloChmury = "UnitDMCloud";
// Least time between hand-overs to the main thread: a change committed 100 ms after the last
// hand-over waits in the batch, and the first change committed 250 ms or more after it flushes the
// whole batch.
constexpr std::chrono::milliseconds OdstepPartii{250};
constexpr const char* ZrodloDM = "UnitDM";
// The characters of Imie and Nazwisko, in the rentals' rows as in the
// residents' own.
constexpr std::size_t DlugoscNazwiska = 55;

// Upsert keyed on the constraint over space and date; on conflict it sets DataCzasAktualizacji
// again, re-confirming a row the rewrite has just cleared, but it leaves DataOd, DataDo and
// idRentIdentifier unchanged. The address columns are always NULL.
constexpr const char* WstawWynajem =
    "INSERT INTO miejsca_parkingowe_wynajem (Id, IdMiejscaParkingowego, Imie, Nazwisko, Adres, KodPocztowy, "
    "Miejscowosc, DataOd, DataDo, idRentIdentifier, IdentyfikatorRodzaj, IdentyfikatorNumerSeryjny, "
    "IdentyfikatorDataCzasUtworzenia, DataCzasAktualizacji) VALUES (NULL, :IdMiejscaParkingowego, :Imie, "
    ":Nazwisko, NULL, NULL, NULL, :DataOd, :DataDo, :idRentIdentifier, :IdentyfikatorRodzaj, "
    ":IdentyfikatorNumerSeryjny, :IdentyfikatorDataCzasUtworzenia, NOW()) "
    "ON CONFLICT ON CONSTRAINT miejsca_parkingowe_wynajem_idmiejscaparkingowego_dataczas_key DO UPDATE SET "
    "DataCzasAktualizacji=NOW(), Imie=:Imie, Nazwisko=:Nazwisko, Adres=NULL, KodPocztowy=NULL, Miejscowosc=NULL, "
    "IdentyfikatorRodzaj=:IdentyfikatorRodzaj, IdentyfikatorNumerSeryjny=:IdentyfikatorNumerSeryjny, "
    "IdentyfikatorDataCzasUtworzenia=:IdentyfikatorDataCzasUtworzenia";

// A row is active when now lies within [DataOd, DataDo] or either bound is NULL, and the last
// rewrite confirmed it; sorting by space lets Wykonaj group consecutive rows.
constexpr const char* AktywneWynajmy =
    "SELECT * FROM miejsca_parkingowe_wynajem WHERE (NOW() BETWEEN DataOd AND DataDo OR DataOd IS NULL OR "
    "DataDo IS NULL) AND DataCzasAktualizacji IS NOT NULL ORDER BY IdMiejscaParkingowego";

// Zakoncz runs it with 0 to leave the space without a renter.
constexpr const char* UstawWynajmujacego =
    "UPDATE miejsca_parkingowe SET IdUzytkownikaWynajmujacego=:IdUzytkownikaWynajmujacego "
    "WHERE IdMiejscaParkingowego=:IdMiejscaParkingowego";

// An identifier of the renter: kept when a row still names it.
struct Posiadany {
    // Row id in identyfikatory.
    int id = 0;
    int rodzaj = 0;
    std::string numer;
    // Set once a row of the space's group names this identifier; those still false after the rows
    // are deleted.
    bool nazwany = false;
};

// Kinds must be equal; serials are compared after MaleLitery on both sides, so the match does not
// depend on how the cloud cased the serial.
bool TakiSam(const Posiadany& p, int rodzaj, const std::string& numer) {
    return p.rodzaj == rodzaj && MaleLitery(p.numer) == MaleLitery(numer);
}

} // namespace

// Time-outs are not copied: Ustaw sets TDM's own.
ParametryPolaczenia ParametryPolaczenia::Z(const db::Connection& wzor) {
    return {wzor.host(), wzor.database(), wzor.user(), wzor.password(), wzor.port()};
}

void ParametryPolaczenia::Ustaw(db::Connection& polaczenie) const {
    polaczenie.setHost(host);
    polaczenie.setPort(port);
    polaczenie.setDatabase(database);
    polaczenie.setUser(user);
    polaczenie.setPassword(password);
    polaczenie.setConnectTimeout(TDM::CzasPolaczenia);
    polaczenie.setStatementTimeout(TDM::CzasPolecenia);
}

std::optional<int> ZapiszWynajmy(db::Connection& polaczenie, const std::vector<WierszWynajmu>& wiersze) {
    // Locked before the try; both the failure return and the normal return unlock.
    TDM::Zablokuj();
    int zapisane = 0;
    try {
        db::Transaction transakcja(polaczenie);
        // Rows the download no longer contains stay with NULL here, so AktywneWynajmy no longer
        // treats them as active.
        polaczenie.execute("UPDATE miejsca_parkingowe_wynajem SET DataCzasAktualizacji=NULL");
        // One statement reused for every row; each iteration overwrites all its parameters.
        db::Query q(polaczenie);
        q.setSql(WstawWynajem);
        for (const WierszWynajmu& w : wiersze) {
            // A refused row is taken back alone: the rest still count.
            db::Transaction wiersz(polaczenie);
            try {
                q.param("IdMiejscaParkingowego") = w.idMiejsca;
                // The cloud bounds no name: one longer than its column is
                // cut to it, as every fixed-length text is.
                q.param("Imie") = TekstStaly<DlugoscNazwiska>(w.imie).str();
                q.param("Nazwisko") = TekstStaly<DlugoscNazwiska>(w.nazwisko).str();
                q.param("DataOd") = w.dataOd;
                q.param("DataDo") = w.dataDo;
                q.param("idRentIdentifier") = w.idRentIdentifier;
                q.param("IdentyfikatorRodzaj") = w.rodzaj;
                q.param("IdentyfikatorNumerSeryjny") = w.numerSeryjny;
                q.param("IdentyfikatorDataCzasUtworzenia") = DataCzasDoBazy(w.dataUtworzenia);
                q.execSql();
                wiersz.commit();
                // Counts only committed rows: 10 rows of which 2 are refused give 8. An empty
                // download commits and gives 0, which differs from the nullopt of a failed
                // rewrite.
                ++zapisane;
            } catch (const db::DbError& blad) {
                wiersz.rollback();
                // The row is skipped and the loop goes on to the next one.
                ZapiszWyjatek(blad, ZrodloChmury, __LINE__);
            }
        }
        transakcja.commit();
    } catch (const std::exception& blad) {
        ZapiszWyjatek(blad, ZrodloChmury, __LINE__);
        TDM::Odblokuj();
        return std::nullopt;
    }
    TDM::Odblokuj();
    return zapisane;
}

int ZastosujZmianyWynajmu(const std::vector<ZmianaWynajmu>& zmiany, std::uint64_t pokolenieTabel) {
    // Pointers keep the batch's order; changes of any other table generation are dropped here.
    std::vector<const ZmianaWynajmu*> przyjete;
    for (const ZmianaWynajmu& z : zmiany)
        if (z.pokolenie == pokolenieTabel)
            przyjete.push_back(&z);
    // Counted before the model check, so the changes are reported as taken even when a model
    // collection is missing and nothing is applied.
    const int liczba = static_cast<int>(przyjete.size());
    if (przyjete.empty() || !Uzytkownicy || !Identyfikatory || !MiejscaParkingowe)
        return liczba;
    // A pass adds an identifier only once no row holds its serial, which a
    // rental before it in the pass may just have freed: the identifiers
    // leave before any comes, as they did change by change.
    std::vector<int> usunieteIdentyfikatory, usunieciUzytkownicy;
    // The steps run in this order: add renters, delete identifiers, add identifiers, delete
    // renters, then set the spaces' renters.
    for (const ZmianaWynajmu* z : przyjete) {
        // A renter the model already holds (e.g. read by a reload) is not added twice.
        if (z->nowy && !Uzytkownicy->Znajdz(z->nowy->id)) {
            const NowyWynajmujacy& n = *z->nowy;
            Uzytkownicy
                ->DodajRekord(n.id, n.idGrupy, n.imie, n.nazwisko, n.adres, n.kodPocztowy, n.miejscowosc, n.email, 1,
                              true, {})
                ->Polacz();
        }
        // Every deletion of the batch is gathered so that one UsunDoKosza call covers them all.
        usunieteIdentyfikatory.insert(usunieteIdentyfikatory.end(), z->usuniete.begin(), z->usuniete.end());
        if (z->usunietyUzytkownik)
            usunieciUzytkownicy.push_back(z->usunietyUzytkownik);
    }
    if (!usunieteIdentyfikatory.empty())
        UsunDoKosza(*Identyfikatory, usunieteIdentyfikatory);
    // An identifier a later change of the batch deletes (a rental begun and
    // ended before the batch was taken) does not come at all.
    std::unordered_map<int, std::size_t> ostatnieUsuniecie;
    for (std::size_t i = 0; i < przyjete.size(); ++i)
        for (const int id : przyjete[i]->usuniete)
            ostatnieUsuniecie[id] = i;
    for (std::size_t i = 0; i < przyjete.size(); ++i)
        for (const NowyIdentyfikatorWynajmu& d : przyjete[i]->dodane) {
            const auto u = ostatnieUsuniecie.find(d.id);
            // Example: change 0 adds id 7 and change 2 deletes it, so the map holds 2 > 0 and 7 is
            // skipped; if change 3 adds 7 again, 2 <= 3 and it is added. It is also skipped when
            // the model already holds it.
            if ((u == ostatnieUsuniecie.end() || u->second <= i) && !Identyfikatory->Znajdz(d.id))
                Identyfikatory
                    ->DodajRekord(d.id, d.idUzytkownika, 0, d.rodzaj, MaleLitery(d.numerSeryjny), 0, 0,
                                  d.dataUtworzenia, {}, {})
                    ->Polacz();
        }
    if (!usunieciUzytkownicy.empty())
        UsunDoKosza(*Uzytkownicy, usunieciUzytkownicy);
    // Applied in batch order, so the last change for a space sets its renter; spaces the model
    // lacks are skipped.
    for (const ZmianaWynajmu* z : przyjete)
        if (auto* m = static_cast<Object_Miejsce_Parkingowe*>(MiejscaParkingowe->Znajdz(z->idMiejsca))) {
            m->IdUzytkownikaWynajmujacego = z->idWynajmujacego;
            m->Polacz();
        }
    return liczba;
}

// ---------------------------------------------------------------- the pass

WynajemMiejsc::WynajemMiejsc() : przerwanie_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

// Przerwij joins the thread before the descriptor is closed, so the pass's connection never waits
// on a closed eventfd.
WynajemMiejsc::~WynajemMiejsc() {
    Przerwij();
    if (przerwanie_ >= 0)
        ::close(przerwanie_);
}

void WynajemMiejsc::Przerwij() {
    // The flag is set before the wake-up, so the pass already sees it when its wait ends; if the
    // eventfd could not be made, the flag alone stops the pass.
    przerwij_ = true;
    if (przerwanie_ >= 0)
        eventfd_write(przerwanie_, 1);
    // Joining means no commit of the pass follows the return.
    if (watek_.joinable())
        watek_.join();
}

void WynajemMiejsc::Zakoncz() {
    Przerwij();
    std::lock_guard b(blokada_);
    // Changes left untaken are dropped, and with all flags false WToku turns false and Uruchom
    // accepts a new pass.
    zmiany_.clear();
    biegnie_ = zakonczony_ = brakMiejsca_ = false;
    // Ready for the next pass: its connection must not find the descriptor
    // readable.
    eventfd_t odczyt = 0;
    // A read of a non-semaphore eventfd resets its counter to zero; the descriptor is
    // non-blocking, so the read does not wait when nothing was written.
    if (przerwanie_ >= 0)
        eventfd_read(przerwanie_, &odczyt);
    // Cleared only after the thread has ended, so the old pass cannot miss it.
    przerwij_ = false;
}

bool WynajemMiejsc::Uruchom(const ParametryPolaczenia& parametry, std::vector<MiejsceWynajmu> miejsca,
                            std::uint64_t pokolenie) {
    {
        std::lock_guard b(blokada_);
        // Also refused while the end of the last pass has not been taken by Odbierz, so its last
        // changes and brakMiejsca are not lost.
        if (biegnie_ || !zmiany_.empty() || zakonczony_)
            return false;
        // Claimed under the lock, so two callers cannot both start a pass.
        biegnie_ = true;
    }
    // The previous pass's thread has finished but may still be joinable, and assigning to a
    // joinable std::thread terminates the program.
    if (watek_.joinable())
        watek_.join();
    try {
        watek_ = std::thread([this, parametry, miejsca = std::move(miejsca), pokolenie]() mutable {
            Przebieg(std::move(parametry), std::move(miejsca), pokolenie);
        });
    } catch (...) {
        // No pass runs: a flag left set would hold every later pass off.
        std::lock_guard b(blokada_);
        biegnie_ = false;
        // The caller sees the failure to create the thread.
        throw;
    }
    return true;
}

bool WynajemMiejsc::WToku() const {
    std::lock_guard b(blokada_);
    // The same test by which Uruchom refuses to start.
    return biegnie_ || !zmiany_.empty() || zakonczony_;
}

WynajemMiejsc::Odbior WynajemMiejsc::Odbierz() {
    Odbior odbior;
    std::lock_guard b(blokada_);
    // The swap takes every pending change and leaves zmiany_ empty for the pass to fill.
    odbior.zmiany.swap(zmiany_);
    // Przebieg hands over its last batch before it sets zakonczony_, so the call that reports the
    // end also carries all of that pass's changes. The end and brakMiejsca are reported once.
    if (zakonczony_) {
        odbior.zakonczony = true;
        odbior.brakMiejsca = brakMiejsca_;
        zakonczony_ = brakMiejsca_ = false;
    }
    return odbior;
}

void WynajemMiejsc::Dodaj(ZmianaWynajmu zmiana) {
    std::lock_guard b(blokada_);
    // Called from the pass thread with each change of a batch.
    zmiany_.push_back(std::move(zmiana));
}

namespace {

// One pass over the active rows on its own connection.
class PrzebiegWynajmu {
public:
    PrzebiegWynajmu(db::Connection& polaczenie, const std::vector<MiejsceWynajmu>& miejsca,
                    const std::function<void(ZmianaWynajmu)>& oddaj, const std::atomic<bool>& przerwij)
        : c_(polaczenie), oddaj_(oddaj), przerwij_(przerwij) {
        // Keyed by space id: a duplicate id keeps its first entry, and the ending loop visits
        // spaces in ascending id order.
        for (const MiejsceWynajmu& m : miejsca)
            miejsca_.emplace(m.id, m);
    }

    // False when it stopped at a space the model lacks.
    bool Wykonaj() {
        // One group per run of consecutive rows of one space, which the ORDER BY of AktywneWynajmy
        // makes one group per space.
        std::vector<std::vector<std::map<std::string, db::Value>>> grupy;
        {
            db::Query q(c_);
            q.setSql(AktywneWynajmy);
            q.open();
            int poprzednie = 0;
            for (; !q.eof(); q.next()) {
                const int idMiejsca = q.field("IdMiejscaParkingowego").asInt();
                // The emptiness test starts the first group even when the first id equals the
                // initial 0.
                if (grupy.empty() || idMiejsca != poprzednie)
                    grupy.emplace_back();
                poprzednie = idMiejsca;
                // The rows are copied out, and the reading query goes out of scope before any
                // write on the connection.
                std::map<std::string, db::Value> wiersz;
                for (const char* pole : {"IdMiejscaParkingowego", "imie", "nazwisko", "adres", "miejscowosc",
                                         "KodPocztowy", "Email", "idRentIdentifier", "IdentyfikatorRodzaj",
                                         "IdentyfikatorNumerSeryjny", "IdentyfikatorDataCzasUtworzenia"})
                    wiersz[pole] = q.field(pole);
                grupy.back().push_back(std::move(wiersz));
            }
        }
        // Spaces that have active rows; every other rentable space with a renter has its rental
        // ended below.
        std::vector<int> aktywne;
        for (const auto& grupa : grupy) {
            // An interrupted pass returns true, so it never reports a missing space.
            if (przerwij_)
                return true;
            const int idMiejsca = grupa.front().at("IdMiejscaParkingowego").asInt();
            aktywne.push_back(idMiejsca);
            const auto miejsce = miejsca_.find(idMiejsca);
            // Stopping here also skips the ending loop, so no rental ends in this pass.
            if (miejsce == miejsca_.end())
                return false;
            Wynajmij(miejsce->second, grupa);
        }
        for (const auto& [id, m] : miejsca_) {
            if (przerwij_)
                return true;
            // Only spaces to rent whose renter id is positive and that have no active row.
            if (m.doWynajecia && m.idWynajmujacego > 0 &&
                std::find(aktywne.begin(), aktywne.end(), id) == aktywne.end())
                Zakoncz(m);
        }
        return true;
    }

private:
    using Wiersz = std::map<std::string, db::Value>;

    // The renter, identifiers and space of one rented space, in one
    // transaction.
    void Wynajmij(const MiejsceWynajmu& m, const std::vector<Wiersz>& grupa) {
        ZmianaWynajmu zmiana;
        zmiana.idMiejsca = m.id;
        db::Transaction transakcja(c_);
        // A renter the model lacks is not reused: a new one is made from the group's first row.
        int wynajmujacy = m.wynajmujacyJest ? m.idWynajmujacego : 0;
        if (!wynajmujacy) {
            // Another holder of the lock must not see a space without the
            // renter it has just been given.
            if (!TDM::Zablokuj(przerwij_))
                return;
            // Unlocks when NowyNajemca throws, so the lock is not held while the exception leaves.
            try {
                wynajmujacy = NowyNajemca(m, grupa.front(), zmiana);
            } catch (...) {
                TDM::Odblokuj();
                throw;
            }
            TDM::Odblokuj();
            // Refused renter: nothing of this space is committed in this pass.
            if (!wynajmujacy)
                return;
        }
        zmiana.idWynajmujacego = wynajmujacy;
        std::vector<Posiadany> posiadane = Identyfikatory(wynajmujacy);
        for (const Wiersz& w : grupa) {
            // Rows with no positive idRentIdentifier carry no identifier.
            if (w.at("idRentIdentifier").asInt() <= 0)
                continue;
            const int rodzaj = w.at("IdentyfikatorRodzaj").asInt();
            const std::string numer = w.at("IdentyfikatorNumerSeryjny").asString();
            const auto swoj = std::find_if(posiadane.begin(), posiadane.end(),
                                           [&](const Posiadany& p) { return TakiSam(p, rodzaj, numer); });
            if (swoj != posiadane.end()) {
                swoj->nazwany = true;
                continue;
            }
            // Another resident's identifier stays with that resident.
            if (Istnieje(rodzaj, numer))
                continue;
            const DataCzas utworzony = DataCzasZBazy(w.at("IdentyfikatorDataCzasUtworzenia"));
            // A refused identifier is taken back alone; the renter's other
            // changes stand.
            db::Transaction identyfikator(c_);
            bool duplikat = false;
            // A positive id means added; otherwise the inner transaction is not committed and the
            // renter's other changes go on.
            const int id = TDM::DodajIdentyfikatorWynajmu(c_, duplikat, wynajmujacy, 0, numer, 0, rodzaj, utworzony);
            if (id > 0) {
                identyfikator.commit();
                zmiana.dodane.push_back({id, wynajmujacy, rodzaj, numer, utworzony});
                // Kept as named, so the deletion loop keeps it, and a second row with the same
                // serial matches it through TakiSam rather than adding it again.
                posiadane.push_back({id, rodzaj, numer, true});
            }
        }
        db::Query q(c_);
        // Example: the renter holds A and B and the rows name A and C; C is added and B is
        // deleted. A failed deletion throws, which ends the whole pass.
        for (const Posiadany& p : posiadane)
            if (!p.nazwany) {
                if (!TDM::UsunIdentyfikator(q, p.id))
                    throw std::runtime_error("identifier " + std::to_string(p.id) + " not deleted");
                zmiana.usuniete.push_back(p.id);
            }
        // Told to end, it leaves the tables as they were: they may be about
        // to be replaced.
        if (przerwij_)
            return;
        transakcja.commit();
        // A space whose renter and identifiers did not change sends nothing.
        if (zmiana.nowy || !zmiana.dodane.empty() || !zmiana.usuniete.empty())
            oddaj_(std::move(zmiana));
    }

    // The renter's row and the space's link to it; 0 when the row was
    // refused (the space then gets no renter in this pass).
    int NowyNajemca(const MiejsceWynajmu& m, const Wiersz& w, ZmianaWynajmu& zmiana) {
        // The id is filled once the insert succeeds.
        NowyWynajmujacy n{0,
                          m.idGrupyWynajmujacych,
                          w.at("imie").asString(),
                          w.at("nazwisko").asString(),
                          w.at("adres").asString(),
                          w.at("miejscowosc").asString(),
                          w.at("KodPocztowy").asString(),
                          w.at("Email").asString()};
        bool duplikat = false;
        db::Table uzytkownicy(c_, "uzytkownicy");
        // The renter row and the space's link to it are committed together or not at all.
        db::Transaction wiersz(c_);
        n.id = TDM::DodajUzytkownika(uzytkownicy, duplikat, n.idGrupy, n.imie, n.nazwisko, n.adres, n.miejscowosc,
                                     n.kodPocztowy, n.email, 1, true);
        // 0 means the insert was refused; the link is not written and nothing is committed.
        if (!n.id)
            return 0;
        UstawNajemce(m.id, n.id);
        wiersz.commit();
        // Recorded only after the commit, so the model learns of a renter that exists in the
        // tables.
        zmiana.nowy = n;
        return n.id;
    }

    void UstawNajemce(int idMiejsca, int idUzytkownika) {
        db::Query q(c_);
        q.setSql(UstawWynajmujacego);
        q.param("IdUzytkownikaWynajmujacego") = idUzytkownika;
        q.param("IdMiejscaParkingowego") = idMiejsca;
        q.execSql();
    }

    std::vector<Posiadany> Identyfikatory(int idUzytkownika) {
        std::vector<Posiadany> wynik;
        db::Query q(c_);
        q.setSql("SELECT IdIdentyfikatora, Rodzaj, NumerSeryjny FROM identyfikatory WHERE IdUzytkownika=:Id "
                 "ORDER BY IdIdentyfikatora");
        q.param("Id") = idUzytkownika;
        for (q.open(); !q.eof(); q.next())
            wynik.push_back({q.field(0).asInt(), q.field(1).asInt(), q.field(2).asString()});
        return wynik;
    }

    // Some identifier of the kind has the serial, ignoring ASCII case.
    bool Istnieje(int rodzaj, const std::string& numer) {
        db::Query q(c_);
        // Matches identifiers of every resident, not just the renter.
        q.setSql("SELECT NumerSeryjny FROM identyfikatory WHERE Rodzaj=:Rodzaj AND lower(NumerSeryjny)=:Numer");
        q.param("Rodzaj") = rodzaj;
        q.param("Numer") = MaleLitery(numer);
        q.open();
        return !q.eof();
    }

    // The ended rental of a space: its renter and the renter's identifiers
    // go, and the space has no renter.
    void Zakoncz(const MiejsceWynajmu& m) {
        ZmianaWynajmu zmiana;
        zmiana.idMiejsca = m.id;
        db::Transaction transakcja(c_);
        db::Query q(c_);
        // Every identifier of the renter goes, then the renter, then the space's link; any failed
        // deletion throws and ends the pass.
        for (const Posiadany& p : Identyfikatory(m.idWynajmujacego)) {
            if (!TDM::UsunIdentyfikator(q, p.id))
                throw std::runtime_error("identifier " + std::to_string(p.id) + " not deleted");
            zmiana.usuniete.push_back(p.id);
        }
        if (!TDM::UsunUzytkownika(q, m.idWynajmujacego))
            throw std::runtime_error("renter " + std::to_string(m.idWynajmujacego) + " not deleted");
        zmiana.usunietyUzytkownik = m.idWynajmujacego;
        UstawNajemce(m.id, 0);
        // Interrupted, it commits nothing and hands nothing over.
        if (przerwij_)
            return;
        transakcja.commit();
        oddaj_(std::move(zmiana));
    }

    db::Connection& c_;
    std::function<void(ZmianaWynajmu)> oddaj_;
    const std::atomic<bool>& przerwij_;
    std::map<int, MiejsceWynajmu> miejsca_;
};

} // namespace

void WynajemMiejsc::Przebieg(ParametryPolaczenia parametry, std::vector<MiejsceWynajmu> miejsca,
                             std::uint64_t pokolenie) {
    bool brakMiejsca = false;
    // The committed changes go to the main thread in batches: each batch that
    // adds identifiers makes the tick rebuild the serials' index once, not
    // once per renter.
    std::vector<ZmianaWynajmu> partia;
    // Start of the first interval, measured from the start of the pass.
    auto oddane = std::chrono::steady_clock::now();
    const auto oddajPartie = [&] {
        for (ZmianaWynajmu& z : partia)
            Dodaj(std::move(z));
        partia.clear();
        oddane = std::chrono::steady_clock::now();
    };
    try {
        // The connection belongs to this thread and ends with the try block.
        db::Connection polaczenie;
        parametry.Ustaw(polaczenie);
        // Writing to przerwanie_ ends the connection's waits.
        polaczenie.setInterrupt(przerwanie_);
        polaczenie.open();
        PrzebiegWynajmu przebieg(
            polaczenie, miejsca,
            [&](ZmianaWynajmu z) {
                // Stamped with the generation of the tables the pass read, which
                // ZastosujZmianyWynajmu checks.
                z.pokolenie = pokolenie;
                partia.push_back(std::move(z));
                // A change committed less than 250 ms after the last hand-over waits for a later
                // change or for the final flush.
                if (std::chrono::steady_clock::now() - oddane >= OdstepPartii)
                    oddajPartie();
            },
            przerwij_);
        brakMiejsca = !przebieg.Wykonaj();
    } catch (const std::exception& blad) {
        // A failure after an interruption is not logged.
        if (!przerwij_)
            ZapiszWyjatek(blad, ZrodloDM, __LINE__);
    }
    // Also after a failure, so changes committed before it still reach the model.
    oddajPartie();
    std::lock_guard b(blokada_);
    biegnie_ = false;
    // Set after the flush, under the lock Odbierz takes.
    zakonczony_ = true;
    brakMiejsca_ = brakMiejsca;
}
