#include "database/TDM.h"

#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "core/Object_Miejsce_Parkingowe.h"
#include "core/Objects_globals.h"
#include "core/ZapiszWyjatek.h"
#include "database/OtwarteNaChwile.h"
#include "platform/db/Transaction.h"
#include "platform/db/DateTime.h"
#include "platform/db/DbError.h"

TDM* DM = nullptr;

namespace {

std::recursive_timed_mutex& SekcjaKrytyczna() {
    static std::recursive_timed_mutex sekcja;
    return sekcja;
}

} // namespace

TDM::TDM() {
    // The logs are opened only to be appended to.
    for (db::Table* log : {&TableZdarzenia, &TableZdarzeniaCentrali, &TableRejestrZmian, &TableRejestrZmianZmiana})
        log->setRowLimit(100);
    // The windows' statements run on the main thread, which also runs the
    // tick: they wait for the server only so long, and not at all while the
    // writer knows it is away.
    FDConnection.setConnectTimeout(CzasPolaczenia);
    FDConnection.setStatementTimeout(CzasPolecenia);
    FDConnection.setServerAway(&Pisarz.SerwerNieodpowiada());
    Pisarz.SledzPolaczenie(FDConnection);
    UstawDaneModelu(this);
}

TDM::~TDM() {
    if (Dane() == this)
        UstawDaneModelu(nullptr);
    // What waits is written while the server answers, for a moment at most.
    Pisarz.Zatrzymaj(std::chrono::seconds(3));
    FDConnection.close();
}

void TDM::Zablokuj() { SekcjaKrytyczna().lock(); }
void TDM::Odblokuj() { SekcjaKrytyczna().unlock(); }

bool TDM::Zablokuj(const std::atomic<bool>& przerwij) {
    // The holder may be a download of many rows: the waiter looks at its
    // flag meanwhile.
    while (!przerwij)
        if (SekcjaKrytyczna().try_lock_for(std::chrono::milliseconds(10)))
            return true;
    return false;
}

// The flat as the register writes it: street, number and designation, each
// empty when missing, the blanks between them kept. Nothing when the flat
// has no row.
std::optional<std::string> TDM::TekstLokalu(std::int32_t idLokalu) {
    const auto lokal = TableLokale.lookup("IdLokalu", idLokalu, "IdAdresu;Lokal");
    if (!lokal)
        return std::nullopt;
    std::string ulica, numer;
    const db::Value& idAdresu = (*lokal)[0];
    if (!idAdresu.isNull())
        if (const auto adres = TableAdresy.lookup("IdAdresu", idAdresu, "Ulica;Numer")) {
            ulica = (*adres)[0].asString();
            numer = (*adres)[1].asString();
        }
    return ulica + " " + numer + " " + (*lokal)[1].asString();
}

bool TDM::ZapiszRejestr(int zmiana, std::int32_t idLokalu, const db::Value& numerSeryjny,
                       std::optional<std::string> obszar) {
    OtwarteNaChwile otwarte{&TableRejestrZmian, &TableLokale, &TableAdresy};
    try {
        std::optional<std::string> lokal = TekstLokalu(idLokalu);
        if (!lokal && obszar)
            return false;
        TableRejestrZmian.append();
        TableRejestrZmian.field("IdRejestrZmianZmiana") = zmiana;
        TableRejestrZmian.field("DataCzasWystapienie") = db::localNow();
        // Cut to the column by the table: a long street must not lose the row.
        TableRejestrZmian.field("lokal") = lokal.value_or("  ");
        TableRejestrZmian.field("nr_seryjny") = numerSeryjny;
        TableRejestrZmian.field("obszar") = obszar ? db::Value(*obszar) : db::Value();
        TableRejestrZmian.post();
        return true;
    } catch (...) {
        if (TableRejestrZmian.state() == db::TableState::Insert)
            try {
                TableRejestrZmian.cancel();
            } catch (...) {
            }
        throw;
    }
}

bool TDM::RejestrujZmianeLokalu(bool dodany, std::int32_t numerSeryjny, std::int32_t, std::int32_t idLokalu) {
    return ZapiszRejestr(dodany ? 1 : 2, idLokalu, numerSeryjny, std::nullopt);
}

bool TDM::RejestrujZmianeObszaru(bool dodany, std::int32_t idLokalu, const std::string& obszar) {
    return ZapiszRejestr(dodany ? 3 : 4, idLokalu, db::Value(), obszar);
}

namespace {

// Appends one row to the table component, with the fields set by pola, and
// reads its new key: the key, or 0 when the database refused the row, which
// is then cancelled (duplikat: as a duplicate). A table opened for the call
// is closed again.
int DodajWiersz(db::Table& tabela, const char* klucz, bool& duplikat, const std::function<void(db::Table&)>& pola,
                std::optional<db::DbError>* blad) {
    duplikat = false;
    const bool bylaOtwarta = tabela.active();
    try {
        if (!bylaOtwarta)
            tabela.open(false);
        tabela.append();
        pola(tabela);
        tabela.post();
        const int id = tabela.field(klucz).asInt();
        if (!bylaOtwarta)
            tabela.close();
        return id;
    } catch (const db::DbError& odmowa) {
        if (odmowa.hasKind(db::DbError::UniqueKeyViolation))
            duplikat = true;
        if (blad)
            *blad = odmowa;
        if (tabela.state() == db::TableState::Insert)
            tabela.cancel();
        if (!bylaOtwarta)
            tabela.close();
        return 0;
    }
}

} // namespace

int TDM::DodajUzytkownika(bool& duplikat, int idGrupyUzytkownikow, const std::string& imie, const std::string& nazwisko,
                          const std::string& adres, const std::string& miejscowosc, const std::string& kodPocztowy,
                          const std::string& email, int rodzaj, bool wynajmujacy, const std::string& komentarz,
                          std::optional<db::DbError>* blad) {
    return DodajUzytkownika(TableUzytkownicy, duplikat, idGrupyUzytkownikow, imie, nazwisko, adres, miejscowosc,
                            kodPocztowy, email, rodzaj, wynajmujacy, komentarz, blad);
}

int TDM::DodajUzytkownika(db::Table& tabela, bool& duplikat, int idGrupyUzytkownikow, const std::string& imie,
                          const std::string& nazwisko, const std::string& adres, const std::string& miejscowosc,
                          const std::string& kodPocztowy, const std::string& email, int rodzaj, bool wynajmujacy,
                          const std::string& komentarz, std::optional<db::DbError>* blad) {
    return DodajWiersz(tabela, "IdUzytkownika", duplikat, [&](db::Table& t) {
        t.field("IdGrupyUzytkownikow") = idGrupyUzytkownikow;
        t.field("Imie") = imie;
        t.field("Nazwisko") = nazwisko;
        t.field("Adres") = adres;
        t.field("Miejscowosc") = miejscowosc;
        t.field("KodPocztowy") = kodPocztowy;
        t.field("Email") = email;
        t.field("Rodzaj") = rodzaj;
        t.field("Wynajmujacy") = wynajmujacy;
        t.field("Komentarz") = komentarz;
    }, blad);
}

int TDM::DodajIdentyfikatorWynajmu(db::Connection& polaczenie, bool& uniqueKeyViolated, int userId, int flatId,
                                   const std::string& serial, int counter, int kind, DataCzas created) {
    db::Table tabela(polaczenie, "identyfikatory");
    std::optional<db::DbError> blad;
    const int id = DodajWiersz(tabela, "IdIdentyfikatora", uniqueKeyViolated, [&](db::Table& t) {
        t.field("IdUzytkownika") = userId;
        t.field("IdLokalu") = flatId;
        t.field("NumerSeryjny") = serial;
        t.field("Licznik") = counter;
        t.field("Rodzaj") = kind;
        t.field("DataCzasUtworzenia") = DataCzasDoBazy(created);
    }, &blad);
    if (blad)
        ZapiszWyjatek(*blad, "UnitDM", __LINE__);
    return id;
}

namespace {

bool UsunWiersz(db::Query& q, const char* sql, const char* klucz, int id) {
    try {
        q.setSql(sql);
        q.param(klucz) = id;
        q.execSql();
        return true;
    } catch (const db::DbError& blad) {
        ZapiszWyjatek(blad, "UnitDM", __LINE__);
        return false;
    }
}

} // namespace

bool TDM::UsunIdentyfikator(db::Query& q, int id) {
    return UsunWiersz(q, "DELETE FROM identyfikatory WHERE IdIdentyfikatora=:IdIdentyfikatora", "IdIdentyfikatora", id);
}

bool TDM::UsunUzytkownika(db::Query& q, int id) {
    return UsunWiersz(q, "DELETE FROM uzytkownicy WHERE IdUzytkownika=:IdUzytkownika", "IdUzytkownika", id);
}

TDM::WynikWynajmu TDM::SynchronizujWynajemMiejsc(bool rozpocznij) {
    WynikWynajmu wynik;
    WynajemMiejsc::Odbior odbior = wynajem_.Odbierz();
    wynik.zmiany = ZastosujZmianyWynajmu(odbior.zmiany, pokolenieTabel_);
    wynik.brakMiejsca = odbior.brakMiejsca;
    if (!rozpocznij || wynajem_.WToku() || !MiejscaParkingowe)
        return wynik;
    std::vector<MiejsceWynajmu> miejsca;
    miejsca.reserve(static_cast<std::size_t>(MiejscaParkingowe->Rozmiar()));
    for (int i = 0; i < MiejscaParkingowe->Rozmiar(); ++i) {
        const auto* m = static_cast<const Object_Miejsce_Parkingowe*>(MiejscaParkingowe->Element(i));
        miejsca.push_back({m->Id(), m->DoWynajecia, m->IdUzytkownikaWynajmujacego, m->UzytkownikWynajmujacy != nullptr,
                           m->IdGrupyUzytkownikowWynajmujacy});
    }
    wynik.rozpoczety = wynajem_.Uruchom(ParametryPolaczenia::Z(FDConnection), std::move(miejsca), pokolenieTabel_);
    return wynik;
}

namespace {

// The tables as they stand, by the files that hold their rows: a table
// dropped and made anew, and one emptied (which keeps its oid), each gets
// a new one. None without a server or an answer. The new database's command
// begins with the connection closed and opens it at once: without the files
// the writer could not tell the new tables from the old.
PisarzBazy::Oidy OidyTabel(db::Connection& polaczenie) {
    PisarzBazy::Oidy oidy;
    try {
        if (!polaczenie.connected())
            polaczenie.open();
        db::Query q(polaczenie);
        q.setSql("SELECT relname::text, pg_relation_filenode(oid)::text FROM pg_class WHERE "
                 "relnamespace = 'public'::regnamespace AND relkind = 'r'");
        q.open();
        for (; !q.eof(); q.next())
            oidy.emplace(q.field(0).asString(), q.field(1).asString());
    } catch (const std::exception&) {
        oidy.clear();
    }
    return oidy;
}

} // namespace

void TDM::PrzedZastapieniemTabel() {
    wynajem_.Zakoncz();
    ++pokolenieTabel_;
    Pisarz.PrzedZastapieniemTabel(OidyTabel(FDConnection));
}

namespace {

// One row per resident with an e-mail, flat and keypad of the flat's area
// that the configuration implies, from areas holding flats and from areas
// holding flat groups.
constexpr const char* WstawUrzadzenia =
    "INSERT INTO uzytkownicy_urzadzenia "
    "(Rodzaj, Istnieje, IdUzytkownika, Email, IdLokalu, IdZarvoKlawiatury, DataCzasAktualizacji) "
    "SELECT DISTINCT 1, 1, u.IdUzytkownika, u.Email, l.IdLokalu, ook.IdZarvoKlawiatury, NOW() "
    "FROM obszary_obiekty oo "
    "LEFT JOIN obszary_obiekty ook ON ook.IdObszaru = oo.IdObszaru AND ook.IdZarvoKlawiatury > 0 "
    "LEFT JOIN lokale l ON l.IdLokalu = oo.IdLokalu "
    "LEFT JOIN uzytkownicy_lokale ul ON ul.IdLokalu = l.IdLokalu "
    "LEFT JOIN uzytkownicy u ON u.IdUzytkownika = ul.IdUzytkownika "
    "WHERE oo.IdLokalu > 0 AND u.Email <> '' "
    "UNION "
    "SELECT DISTINCT 1, 1, u.IdUzytkownika, u.Email, l.IdLokalu, ook.IdZarvoKlawiatury, NOW() "
    "FROM obszary_obiekty oo "
    "LEFT JOIN obszary_obiekty ook ON ook.IdObszaru = oo.IdObszaru AND ook.IdZarvoKlawiatury > 0 "
    "LEFT JOIN grupy_lokali_lokale gll ON gll.IdGrupyLokali = oo.IdGrupyLokali "
    "LEFT JOIN lokale l ON l.IdLokalu = gll.IdLokalu "
    "LEFT JOIN uzytkownicy_lokale ul ON ul.IdLokalu = l.IdLokalu "
    "LEFT JOIN uzytkownicy u ON u.IdUzytkownika = ul.IdUzytkownika "
    "WHERE oo.IdGrupyLokali > 0 AND u.Email <> '' "
    "ON CONFLICT ON CONSTRAINT uzytkownicy_urzadzenia_idlokalu_email_idzarvoklawiatury_key "
    "DO UPDATE SET Istnieje=1";

} // namespace

// The three steps run as one transaction (a savepoint inside a caller's):
// a failure half-way must not leave every device marked gone.
bool TDM::OdswiezUrzadzeniaUzytkownikow() {
    int linia = 843;
    try {
        db::Transaction transakcja(FDConnection);
        FDConnection.execute("UPDATE uzytkownicy_urzadzenia SET Istnieje=0");
        linia = 868;
        FDConnection.execute(WstawUrzadzenia);
        linia = 878;
        FDConnection.execute("DELETE FROM uzytkownicy_urzadzenia WHERE Istnieje=0 AND "
                             "(IdUserDeviceCloud IS NULL OR IdUserDeviceCloud=0)");
        transakcja.commit();
        return true;
    } catch (const std::exception& wyjatek) {
        ZapiszWyjatek(wyjatek, "UnitDM", linia);
        return false;
    }
}
