#include "database/ImportAdmin.h"

#include <cstdint>
#include <exception>
#include <limits>
#include <stdexcept>
#include <unordered_map>

#include "core/Tekst.h"
#include "database/Sekwencje.h"
#include "database/TDM.h"
#include "platform/db/DateTime.h"
#include "platform/db/Transaction.h"

namespace db = platform::db;
namespace mdb = platform::access;

namespace {

constexpr int kTransponder = 2;

constexpr const char* kCentrale = "Centrale";
constexpr const char* kIdent = "Ident";
constexpr const char* kCzytniki = "Czytniki";
constexpr const char* kObszary = "Obszary";
constexpr const char* kGrupyOsob = "GrupyOsob";
constexpr const char* kOsoby = "Osoby";
constexpr const char* kOsobyWGrupach = "Osoby_w_grupach";
constexpr const char* kOsobyWObszarze = "Osoby_w_obszarze";
constexpr const char* kGrupyWObszarze = "Grupy_w_obszarze";
constexpr const char* kTabeleZrodla[] = {kCentrale, kIdent,         kCzytniki,       kObszary,       kGrupyOsob,
                                         kOsoby,    kOsobyWGrupach, kOsobyWObszarze, kGrupyWObszarze};

// Emptied when replacing: the residents and their groups
// too, as the question before the import warns.
constexpr const char* kCzyszczone[] = {
    "grupy_lokali", "grupy_lokali_lokale", "centrala_zarvo_gsm", "identyfikatory", "zarvo_klawiatury", "adresy",
    "lokale", "obszary", "grupy_uzytkownikow", "uzytkownicy", "grupy_uzytkownikow_uzytkownicy", "obszary_obiekty"};

// A controller the database holds already, configured otherwise.
class Niezgodnosc : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One row of a source table; its values are checked as they are taken, and
// a value that does not fit fails the import naming the table and the row.
class WierszZrodla {
public:
    WierszZrodla(const mdb::Table& tabela, std::size_t numer) : tabela_(tabela), numer_(numer) {}

    std::int32_t Liczba(const char* kolumna) const { return Klucz(kolumna, 0); }
    // The number plus the offset, which must still be a key.
    std::int32_t Klucz(const char* kolumna, int offset) const {
        const std::optional<std::int64_t> liczba = Pole(kolumna).toInteger();
        if (!liczba)
            throw std::runtime_error(Miejsce() + ": kolumna " + kolumna + " nie zawiera liczby.");
        const std::int64_t klucz = *liczba + offset;
        if (klucz < std::numeric_limits<std::int32_t>::min() || klucz > std::numeric_limits<std::int32_t>::max())
            throw std::runtime_error(Miejsce() + ": liczba w kolumnie " + kolumna + " jest poza zakresem.");
        return static_cast<std::int32_t>(klucz);
    }
    // The key as above, or nothing for NULL.
    std::optional<std::int32_t> KluczLubBrak(const char* kolumna, int offset) const {
        if (Pole(kolumna).isNull())
            return std::nullopt;
        return Klucz(kolumna, offset);
    }
    // NULL stays NULL; a number becomes its text.
    platform::db::Value Tekst(const char* kolumna) const {
        const mdb::Value& pole = Pole(kolumna);
        if (pole.isNull())
            return {};
        return pole.toString();
    }

private:
    const mdb::Value& Pole(const char* kolumna) const {
        const std::optional<std::size_t> i = tabela_.column(kolumna);
        if (!i)
            throw std::runtime_error("W tabeli " + tabela_.name + " nie ma kolumny " + kolumna + ".");
        return tabela_.rows[numer_][*i];
    }
    std::string Miejsce() const { return "Tabela " + tabela_.name + ", wiersz " + std::to_string(numer_ + 1); }

    const mdb::Table& tabela_;
    std::size_t numer_;
};

} // namespace

std::string KodIdentyfikatora(std::string_view wartosc) {
    const std::size_t cyfry = wartosc.find_first_not_of('0');
    if (cyfry == std::string_view::npos)
        return wartosc.empty() ? std::string() : "0";
    return MaleLitery(std::string(wartosc.substr(cyfry)));
}

ImportAdmin::ImportAdmin(db::Connection& polaczenie, mdb::Source& zrodlo, int comCentrali, int adresCentraliPC,
                         bool dolacz)
    : polaczenie_(polaczenie), zapytanie_(polaczenie), polecenie_(polaczenie), zrodlo_(zrodlo),
      comCentrali_(comCentrali), adresCentraliPC_(adresCentraliPC), dolacz_(dolacz) {}

int ImportAdmin::NajwiekszyKlucz(const char* tabela, const char* kolumna) {
    zapytanie_.setSql(std::string("SELECT max(") + kolumna + ") AS id FROM " + tabela);
    zapytanie_.open();
    const int id = zapytanie_.field("id").asInt();
    zapytanie_.close();
    return id;
}

void ImportAdmin::WykonajPolecenie(const std::string& sql) {
    polecenie_.setText(sql);
    polecenie_.execute();
}

template <class Krok>
bool ImportAdmin::Wykonaj(Krok krok) {
    try {
        krok();
        return true;
    } catch (const Niezgodnosc& e) {
        blad_ = Komunikat{kNiezgodnosc, e.what()};
    } catch (const std::exception& e) {
        blad_ = Komunikat{kBladImportu, e.what()};
    }
    return false;
}

template <class Wiersz>
bool ImportAdmin::Przepisz(const char* zrodlo, const char* cel, Wiersz wiersz) {
    return Wykonaj([&] {
        const mdb::Table& z = Zrodlo(zrodlo);
        db::Table tabela(polaczenie_, cel);
        tabela.open(false);
        for (std::size_t i = 0; i < z.rows.size(); ++i) {
            tabela.append();
            wiersz(tabela, WierszZrodla(z, i));
            tabela.post();
        }
    });
}

const mdb::Table& ImportAdmin::Zrodlo(const char* nazwa) const { return tabele_.at(nazwa); }

bool ImportAdmin::RunImport() {
    blad_.reset();
    // Read before the transaction: a file that fails half-way has changed
    // nothing, and the reader's waits hold no transaction open.
    if (!CzytajZrodlo())
        return false;
    teraz_ = platform::db::localNow();
    bool zatwierdzony = false;
    const bool bezWyjatku = Wykonaj([&] {
        if (!polaczenie_.connected())
            polaczenie_.open();
        db::StatementTimeoutScope czas(polaczenie_, TDM::CzasDlugiejPracy);
        db::Transaction transakcja(polaczenie_);
        // A step that fails has said why; leaving rolls everything back.
        if (!Kroki())
            return;
        transakcja.commit();
        zatwierdzony = true;
    });
    return bezWyjatku && zatwierdzony;
}

bool ImportAdmin::Kroki() {
    return (dolacz_ ? ReadIdOffsets() : ClearTables()) && ImportControllers() && ImportIdentifiers() &&
           ImportReaders() && ImportAreas() && ImportGroups() && ImportPersons() && ImportPersonsInGroups() &&
           ImportPersonsInAreas() && ImportGroupsInAreas() && AssignFlatControllers() && ResetSequences();
}

bool ImportAdmin::CzytajZrodlo() {
    tabele_.clear();
    return Wykonaj([&] {
        const std::vector<std::string> nazwy(std::begin(kTabeleZrodla), std::end(kTabeleZrodla));
        std::vector<mdb::Table> tabele = zrodlo_.tables(nazwy);
        for (std::size_t i = 0; i < nazwy.size(); ++i)
            tabele_[nazwy[i]] = std::move(tabele.at(i));
    });
}

bool ImportAdmin::ClearTables() {
    offsetGrupyLokali_ = offsetCentrali_ = offsetLokali_ = offsetObszarow_ = 0;
    return Wykonaj([&] {
        // One statement for all of them: one round trip, one lock request.
        std::string sql;
        for (const char* tabela : kCzyszczone)
            sql += (sql.empty() ? "TRUNCATE TABLE " : ", ") + std::string(tabela);
        WykonajPolecenie(sql);
    });
}

// Only the offsets of the tables whose keys the import sets; every other
// row takes its key from its sequence.
bool ImportAdmin::ReadIdOffsets() {
    return Wykonaj([&] {
        offsetGrupyLokali_ = NajwiekszyKlucz("grupy_lokali", "idgrupylokali");
        offsetCentrali_ = NajwiekszyKlucz("centrala_zarvo_gsm", "idcentralazarvogsm");
        offsetLokali_ = NajwiekszyKlucz("lokale", "idlokalu");
        offsetObszarow_ = NajwiekszyKlucz("obszary", "idobszaru");
    });
}

bool ImportAdmin::ImportControllers() {
    return Wykonaj([&] {
        const mdb::Table& centrale = Zrodlo(kCentrale);
        db::Table tabela(polaczenie_, "centrala_zarvo_gsm");
        tabela.open(false);
        for (std::size_t i = 0; i < centrale.rows.size(); ++i) {
            const WierszZrodla w(centrale, i);
            const std::int32_t nr = w.Liczba("Nr");
            const std::int32_t adres = w.Liczba("Id");
            const std::int32_t klucz = w.Klucz("Nr", offsetCentrali_);
            if (CentralaJuzJest(nr, adres, klucz, w.Tekst("Nazwa").asString()))
                continue;
            tabela.append();
            tabela.field("IdCentralaZarvoGsm") = klucz;
            tabela.field("Nazwa") = w.Tekst("Nazwa");
            tabela.field("ComCentralaZarvo") = comCentrali_;
            tabela.field("AdresCentraliPC") = adresCentraliPC_;
            tabela.field("NumerSeryjny") = nr;
            tabela.field("Adres") = adres;
            tabela.post();
        }
    });
}

// True when the database holds the controller just as it would be
// imported; a controller of that serial number configured otherwise ends
// the import.
bool ImportAdmin::CentralaJuzJest(std::int32_t nr, std::int32_t adres, std::int32_t klucz, const std::string& nazwa) {
    zapytanie_.setSql("SELECT IdCentralaZarvoGsm, Adres FROM centrala_zarvo_gsm WHERE NumerSeryjny = :Nr");
    zapytanie_.param("Nr") = nr;
    zapytanie_.open();
    const bool jest = !zapytanie_.eof();
    const platform::db::Value id = zapytanie_.field("IdCentralaZarvoGsm");
    const platform::db::Value zapisany = zapytanie_.field("Adres");
    zapytanie_.close();
    if (!jest)
        return false;
    if (!id.isNull() && id.asInt() == klucz && !zapisany.isNull() && zapisany.asInt() == adres)
        return true;
    throw Niezgodnosc("Centrala " + nazwa + " o numerze seryjnym " + std::to_string(nr) + " (numer sieciowy " +
                      std::to_string(adres) + ") ma już konigurację w bazie (numer sieciowy " + zapisany.asString() +
                      ") i tam posiada inną konfigurację niż importowana.\r\n"
                      "Nie można zaimportować tych danych.");
}

bool ImportAdmin::ImportIdentifiers() {
    return Przepisz(kIdent, "identyfikatory", [&](platform::db::Table& t, const WierszZrodla& w) {
        const platform::db::Value wartosc = w.Tekst("wartosc");
        t.field("IdLokalu") = w.Klucz("Osoba", offsetLokali_);
        t.field("NumerSeryjny") =
            wartosc.isNull() ? wartosc : platform::db::Value(KodIdentyfikatora(wartosc.asString()));
        t.field("Rodzaj") = kTransponder;
        t.field("DataCzasUtworzenia") = teraz_;
    });
}

// A reader becomes a keypad of its controller and, when it names an area,
// a member of that area.
bool ImportAdmin::ImportReaders() {
    return Wykonaj([&] {
        const mdb::Table& czytniki = Zrodlo(kCzytniki);
        db::Table klawiatury(polaczenie_, "zarvo_klawiatury");
        db::Table obiekty(polaczenie_, "obszary_obiekty");
        klawiatury.open(false);
        obiekty.open(false);
        for (std::size_t i = 0; i < czytniki.rows.size(); ++i) {
            const WierszZrodla w(czytniki, i);
            klawiatury.append();
            klawiatury.field("IdCentralaZarvoGsm") = w.Klucz("centrala", offsetCentrali_);
            klawiatury.field("Numer") = w.Liczba("nr");
            klawiatury.field("Nazwa") = w.Tekst("nazwa");
            klawiatury.post();
            const std::optional<std::int32_t> obszar = w.KluczLubBrak("obszar", offsetObszarow_);
            if (!obszar)
                continue;
            obiekty.append();
            obiekty.field("IdZarvoKlawiatury") = klawiatury.field("IdZarvoKlawiatury").asInt();
            obiekty.field("IdObszaru") = *obszar;
            obiekty.post();
        }
    });
}

bool ImportAdmin::ImportAreas() {
    return Przepisz(kObszary, "obszary", [&](platform::db::Table& t, const WierszZrodla& w) {
        t.field("IdObszaru") = w.Klucz("Nr", offsetObszarow_);
        t.field("Nazwa") = w.Tekst("Nazwa");
    });
}

bool ImportAdmin::ImportGroups() {
    return Przepisz(kGrupyOsob, "grupy_lokali", [&](platform::db::Table& t, const WierszZrodla& w) {
        t.field("IdGrupyLokali") = w.Klucz("nr", offsetGrupyLokali_);
        t.field("Nazwa") = w.Tekst("Nazwa");
    });
}

// A person becomes a flat named after the surname, at the address whose
// street is the first name (ADMIN kept the street there). Addresses are
// found by street in a map read once; a street without one gets a new
// address, found in the map by the persons after.
bool ImportAdmin::ImportPersons() {
    return Wykonaj([&] {
        const mdb::Table& osoby = Zrodlo(kOsoby);
        db::Table lokale(polaczenie_, "lokale");
        db::Table adresy(polaczenie_, "adresy");
        lokale.open(false);
        adresy.open(false);
        std::unordered_map<std::string, int> adres = Adresy();
        for (std::size_t i = 0; i < osoby.rows.size(); ++i) {
            const WierszZrodla w(osoby, i);
            lokale.append();
            lokale.field("IdLokalu") = w.Klucz("Id", offsetLokali_);
            lokale.field("Lokal") = w.Tekst("Nazwisko");
            const platform::db::Value ulica = w.Tekst("Imie");
            if (!ulica.isNull()) {
                auto znaleziony = adres.find(ulica.asString());
                if (znaleziony == adres.end()) {
                    adresy.append();
                    adresy.field("Ulica") = ulica;
                    adresy.post();
                    znaleziony = adres.emplace(ulica.asString(), adresy.field("IdAdresu").asInt()).first;
                }
                lokale.field("IdAdresu") = znaleziony->second;
            }
            lokale.post();
        }
    });
}

// Each street with the lowest key of its addresses.
std::unordered_map<std::string, int> ImportAdmin::Adresy() {
    std::unordered_map<std::string, int> adresy;
    zapytanie_.setSql("SELECT IdAdresu, Ulica FROM adresy WHERE Ulica IS NOT NULL ORDER BY IdAdresu");
    zapytanie_.open();
    for (; !zapytanie_.eof(); zapytanie_.next())
        adresy.emplace(zapytanie_.field("Ulica").asString(), zapytanie_.field("IdAdresu").asInt());
    zapytanie_.close();
    return adresy;
}

bool ImportAdmin::ImportPersonsInGroups() {
    return Przepisz(kOsobyWGrupach, "grupy_lokali_lokale", [&](platform::db::Table& t, const WierszZrodla& w) {
        t.field("IdGrupyLokali") = w.Klucz("grupa", offsetGrupyLokali_);
        t.field("IdLokalu") = w.Klucz("osoba", offsetLokali_);
    });
}

bool ImportAdmin::ImportPersonsInAreas() {
    return Przepisz(kOsobyWObszarze, "obszary_obiekty", [&](platform::db::Table& t, const WierszZrodla& w) {
        t.field("IdObszaru") = w.Klucz("obszar", offsetObszarow_);
        t.field("IdLokalu") = w.Klucz("osoba", offsetLokali_);
    });
}

bool ImportAdmin::ImportGroupsInAreas() {
    return Przepisz(kGrupyWObszarze, "obszary_obiekty", [&](platform::db::Table& t, const WierszZrodla& w) {
        t.field("IdObszaru") = w.Klucz("obszar", offsetObszarow_);
        t.field("IdGrupyLokali") = w.Klucz("grupa", offsetGrupyLokali_);
    });
}

// Every imported flat that shares an area with a keypad, itself or through
// a flat group, takes that keypad's controller; of several keypads the one
// with the lowest key, so the same data always give the same result. Flats
// that were there before a merge keep theirs.
bool ImportAdmin::AssignFlatControllers() {
    return Wykonaj([&] {
        polecenie_.setText("UPDATE lokale l SET IdCentralaZarvoGsm = w.IdCentralaZarvoGsm FROM ("
                            " SELECT DISTINCT ON (c.IdLokalu) c.IdLokalu, zk.IdCentralaZarvoGsm"
                            " FROM zarvo_klawiatury zk"
                            " JOIN obszary_obiekty ok ON ok.IdZarvoKlawiatury = zk.IdZarvoKlawiatury"
                            " JOIN (SELECT IdObszaru, IdLokalu FROM obszary_obiekty WHERE IdLokalu IS NOT NULL"
                            "  UNION SELECT oo.IdObszaru, gll.IdLokalu FROM obszary_obiekty oo"
                            "  JOIN grupy_lokali_lokale gll ON gll.IdGrupyLokali = oo.IdGrupyLokali) c"
                            " ON c.IdObszaru = ok.IdObszaru"
                            " ORDER BY c.IdLokalu, zk.IdZarvoKlawiatury) w"
                            " WHERE l.IdLokalu = w.IdLokalu AND l.IdLokalu > :Od");
        polecenie_.param("Od") = offsetLokali_;
        polecenie_.execute();
    });
}

// Every table the import empties but the addresses, whose keys came from
// their sequence anyway; an empty table leaves its sequence where it was.
bool ImportAdmin::ResetSequences() {
    return Wykonaj([&] {
        std::vector<std::string> tabele;
        for (const char* tabela : kCzyszczone)
            if (std::string_view(tabela) != "adresy")
                tabele.emplace_back(tabela);
        UstawSekwencje(polaczenie_, tabele);
    });
}
