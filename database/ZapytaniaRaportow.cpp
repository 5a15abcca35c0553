/*
 * Builds the SQL text and the parameter list of the report queries. Parametry appends each value
 * to ZapytanieRaportu::parametry and returns its numbered placeholder, and it sends each list as
 * one text-encoded array with a cast, used with = ANY. The event report joins a vehicle select
 * over zdarzenia and a pedestrian select over zdarzenia_centrali with UNION, using one parameter
 * set. Filters that only one side has are added to that side alone.
 */
#include "database/ZapytaniaRaportow.h"

#include <algorithm>
#include <cctype>
#include <chrono>

#include "platform/db/TextFormat.h"

namespace db = platform::db;
namespace text_format = platform::db::text_format;
using namespace std::chrono;

namespace {

// Its columns must match WybierzPieszy in number and order for the UNION; a column only the other
// side has is NULL here.
constexpr char WybierzKolowy[] =
    "SELECT z.IdZdarzenia AS IdZdarzenia, z.DataCzasWystapienie, z.DataCzasZakonczenie, "
    "CASE WHEN COALESCE(z.IdRodzajZdarzenia, 0) > 0 THEN rz.Nazwa ELSE rzw.Nazwa END AS NazwaZdarzenia, "
    "gz.Nazwa AS GrupaZdarzenia, i.numerseryjny AS Identyfikator, NULL AS lokal, NULL AS klatkazrodlo, "
    "NULL AS klatkacel, NULL AS kodpin, NULL AS CentralaZarvoGsm, NULL AS ZarvoKlawiatura, "
    "CONCAT(u.imie, ' ', u.nazwisko) AS Uzytkownik, NULL AS Lokal, u.imie AS UzytkownikImie, "
    "u.Nazwisko AS UzytkownikNazwisko, u.adres AS AdresUlica, B.Nazwa AS Brama "
    "FROM zdarzenia AS z "
    "LEFT JOIN rodzaj_zdarzenia AS rz ON z.IdRodzajZdarzenia=rz.IdRodzajZdarzenia "
    "LEFT JOIN rodzaj_zdarzenia_wbudowane AS rzw ON z.IdRodzajZdarzeniaWbudowane=rzw.IdRodzajZdarzeniaWbudowane "
    "LEFT JOIN grupy_zdarzen AS gz ON rz.Grupa=gz.IdGrupyZdarzen "
    "LEFT JOIN identyfikatory AS i ON z.IdIdentyfikatora=i.IdIdentyfikatora "
    "LEFT JOIN uzytkownicy AS u ON z.IdUzytkownika=u.IdUzytkownika "
    "LEFT JOIN bramy AS b ON z.IdBramy=b.IdBramy ";

// The transponder becomes a hex text, so identifiers are compared as text on both sides.
constexpr char WybierzPieszy[] =
    "SELECT z.IdZdarzeniaCentrali AS IdZdarzenia, z.DataCzasWystapienie, NULL AS DataCzasZakonczenie, "
    "rzw.Nazwa AS NazwaZdarzenia, NULL AS GrupaZdarzenia, "
    "cast(TO_HEX(z.Transponder) AS VARCHAR(32)) AS Identyfikator, z.Lokal, z.KlatkaZrodlo, z.KlatkaCel, "
    "z.KodPin, czg.nazwa AS CentralaZarvoGsm, zk.nazwa AS ZarvoKlawiatura, NULL AS Uzytkownik, "
    "l.lokal AS Lokal, NULL AS UzytkownikImie, NULL AS UzytkownikNazwisko, "
    "CONCAT(a.ulica, ' ', a.numer) AS AdresUlica, NULL AS Brama "
    "FROM zdarzenia_centrali AS z "
    "LEFT JOIN rodzaj_zdarzenia_wbudowane AS rzw ON z.IdRodzajZdarzeniaWbudowane=rzw.IdRodzajZdarzeniaWbudowane "
    "LEFT JOIN lokale AS l ON z.idlokalu=l.idlokalu "
    "LEFT JOIN adresy AS a ON l.IdAdresu=A.IdAdresu "
    "LEFT JOIN centrala_zarvo_gsm czg ON z.IdCentralaZarvoGsm=czg.IdCentralaZarvoGsm "
    "LEFT JOIN zarvo_klawiatury zk ON z.IdZarvoKlawiatury=zk.IdZarvoKlawiatury ";

// Indexed by the filter's sortowanie, which must be 0 to 2. Each order ends with IdZdarzenia, so
// rows with equal keys keep a fixed order.
constexpr const char* SortowanieZdarzen[] = {
    "DataCzasWystapienie, IdZdarzenia",
    "NazwaZdarzenia, DataCzasWystapienie, IdZdarzenia",
    "GrupaZdarzenia, DataCzasWystapienie, IdZdarzenia",
};

// Appends values and names their placeholders.
class Parametry {
public:
    explicit Parametry(std::vector<db::Value>& wartosci) : wartosci_(wartosci) {}
    std::string operator()(db::Value wartosc) {
        wartosci_.push_back(std::move(wartosc));
        // Numbered by position after the append: the first value is $1, the third is $3.
        return "$" + std::to_string(wartosci_.size());
    }
    std::string operator()(const std::vector<int>& lista) {
        // The whole list is sent as one parameter.
        return (*this)(text_format::encodeArray(lista)) + "::integer[]";
    }
    std::string operator()(const std::vector<std::string>& lista) {
        return (*this)(text_format::encodeArray(lista)) + "::text[]";
    }

private:
    std::vector<db::Value>& wartosci_;
};

// Lowercases byte by byte, so the values match the lower() the SQL applies to the column.
std::vector<std::string> MalymiLiterami(std::vector<std::string> lista) {
    for (std::string& tekst : lista)
        std::transform(tekst.begin(), tekst.end(), tekst.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lista;
}

// Digit texts as numbers for an integer column: more digits than a bigint
// holds cannot match one and would only fail the statement.
std::string Liczby(Parametry& p, const std::vector<std::string>& cyfry) {
    // Example: "007" becomes "7" and "000" becomes "0". An 18-digit number always fits a bigint,
    // while a 19-digit text could exceed it, so it is dropped.
    std::vector<std::string> liczby;
    for (const std::string& tekst : cyfry)
        if (const auto start = tekst.find_first_not_of('0'); start == std::string::npos)
            liczby.push_back("0");
        else if (tekst.size() - start <= 18)
            liczby.push_back(tekst.substr(start));
    return p(text_format::encodeArray(liczby)) + "::bigint[]";
}

DataCzas DoMinuty(DataCzas czas) { return floor<minutes>(czas); }

} // namespace

ZapytanieRaportu ZapytanieRodzajowTagow(const std::vector<int>& tagi) {
    ZapytanieRaportu z;
    Parametry p(z.parametry);
    z.sql = "SELECT DISTINCT IdRodzajZdarzenia FROM rodzaj_zdarzenia_tagi WHERE IdTag = ANY(" + p(tagi) + ")";
    return z;
}

ZapytanieRaportu ZapytanieRaportuZdarzen(const FiltrRaportuZdarzen& f) {
    ZapytanieRaportu z;
    // With neither kind of traffic chosen, the result has empty SQL and no parameters.
    if (!f.ruchKolowy && !f.ruchPieszy)
        return z;
    Parametry p(z.parametry);
    // [from minute, to minute + 1 min): nothing of the last minute is lost
    // to fractions of a second.
    const std::string czas = "z.DataCzasWystapienie >= " + p(DoMinuty(f.od)) +
                             " AND z.DataCzasWystapienie < " + p(DoMinuty(f.doCzasu) + minutes(1));
    // One parameter used by both halves of the union.
    const std::string wbudowane = p(f.wbudowane);
    // Added only when identifiers are given; both halves share it.
    const std::string identyfikatory = f.identyfikatory.empty() ? "" : p(MalymiLiterami(f.identyfikatory));
    if (f.ruchKolowy) {
        z.sql += WybierzKolowy;
        z.sql += "WHERE " + czas + " AND (z.IdRodzajZdarzenia = ANY(" + p(f.rodzaje) +
                 ") OR z.IdRodzajZdarzeniaWbudowane = ANY(" + wbudowane + ")) AND (z.IdBramy = ANY(" + p(f.bramy) +
                 ") OR z.IdBramy IS NULL)";
        if (!identyfikatory.empty())
            z.sql += " AND lower(i.numerseryjny) = ANY(" + identyfikatory + ")";
    }
    // UNION rather than UNION ALL removes identical rows.
    if (f.ruchKolowy && f.ruchPieszy)
        z.sql += " UNION ";
    if (f.ruchPieszy) {
        z.sql += WybierzPieszy;
        z.sql += "WHERE " + czas + " AND z.IdRodzajZdarzeniaWbudowane = ANY(" + wbudowane +
                 ") AND z.IdCentralaZarvoGsm = ANY(" + p(f.centrale) + ") AND (z.IdZarvoKlawiatury = ANY(" +
                 p(f.klawiatury) + ")" + (f.bezKlawiatury ? " OR z.IdZarvoKlawiatury IS NULL" : "") + ")";
        if (!identyfikatory.empty()) {
            // An identifier matches the transponder or, when codes are given, the PIN code; codes
            // alone add no filter.
            z.sql += " AND (lower(to_hex(z.Transponder)) = ANY(" + identyfikatory + ")";
            if (!f.kody.empty())
                z.sql += " OR z.KodPin = ANY(" + Liczby(p, f.kody) + ")";
            z.sql += ")";
        }
        if (!f.lokale.empty())
            z.sql += " AND z.Lokal = ANY(" + Liczby(p, f.lokale) + ")";
    }
    // Applies to the whole union, by output column names.
    z.sql += std::string(" ORDER BY ") + SortowanieZdarzen[f.sortowanie];
    return z;
}

ZapytanieRaportu ZapytanieRaportuZmian(DataCzas od, DataCzas doDnia, const std::vector<int>& rodzaje,
                                       SortowanieZmian sortowanie) {
    ZapytanieRaportu z;
    Parametry p(z.parametry);
    // Whole days: from midnight of od up to, but not including, midnight after doDnia. The serial
    // is shown as upper-case hex padded with zeros to 32 characters.
    z.sql = "SELECT rz.DataCzasWystapienie, rzz.Opis, lpad(upper(to_hex(rz.Nr_seryjny)), 32, '0') AS Nr_seryjny, "
            "rz.Lokal, rz.Obszar FROM rejestr_zmian AS rz "
            "LEFT JOIN rejestr_zmian_zmiana AS rzz ON rz.IdRejestrZmianZmiana=rzz.IdRejestrZmianZmiana "
            "WHERE rz.DataCzasWystapienie >= " + p(floor<days>(od)) +
            " AND rz.DataCzasWystapienie < " + p(floor<days>(doDnia) + days(1)) +
            " AND rz.IdRejestrZmianZmiana = ANY(" + p(rodzaje) + ") ORDER BY " +
            (sortowanie == SortowanieZmian::PoDacie ? "rz.DataCzasWystapienie" : "rzz.Opis, rz.DataCzasWystapienie");
    return z;
}
