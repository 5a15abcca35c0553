/*
 * Writes copies of an I/O board as new rows through three table components inside one transaction,
 * then makes the matching in-memory elements. Each copy writes its board row first, and the key
 * the server gives that row fills IdKarty of the copy's inputs and outputs. What was written is
 * kept in local lists and turned into elements only after the commit, so a refused row leaves the
 * containers untouched; the position reached is returned with the error instead. Name templates
 * are filled by replacing a marker's first occurrence, and name lengths are counted in UTF-8
 * characters.
 */
#include "database/PowielKarte.h"

#include "core/Object_Karta.h"
#include "core/Object_Wejscie.h"
#include "core/Object_Wyjscie.h"
#include "core/Objects_globals.h"
#include "platform/db/Table.h"
#include "platform/db/Transaction.h"

namespace db = platform::db;

namespace {

// Counts characters rather than bytes by skipping UTF-8 continuation bytes (10xxxxxx): "Łódź"
// takes 7 bytes and gives 4.
std::size_t LiczbaZnakow(std::string_view tekst) {
    std::size_t znaki = 0;
    for (const char c : tekst)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++znaki;
    return znaki;
}

// Replaces only the first occurrence, and a template without the marker stays unchanged:
// "K{A}/{A}" with 5 gives "K5/{A}".
void ZamienPierwszy(std::string& tekst, std::string_view znacznik, int wartosc) {
    if (const std::size_t pozycja = tekst.find(znacznik); pozycja != std::string::npos)
        tekst.replace(pozycja, znacznik.size(), std::to_string(wartosc));
}

// One row written, as its element is made after the commit.
struct NowaKarta {
    int id;
    int adres;
    std::string nazwa;
};
struct NowyElement {
    int id;
    int idKarty;
    int numer;
    std::string nazwa;
};

// Names the last argument of DopiszElement at its call.
constexpr bool Wyjscie = true;

// An input or output row of a new board; its key as the server gave it.
NowyElement DopiszElement(db::Table& tabela, const char* klucz, const char* kolumnaNumeru, int idKarty, int numer,
                          std::string nazwa, bool wyjscie = false) {
    tabela.append();
    tabela.field("IdKarty") = idKarty;
    tabela.field(kolumnaNumeru) = numer;
    tabela.field("Nazwa") = nazwa;
    // A copied output has no controller and does not pulse: stored so, the
    // row is what the element holds, and the key over board, controller
    // and number refuses a second output of one number.
    if (wyjscie) {
        tabela.field("IdCentralaZarvoGsm") = 0;
        tabela.field("ImpulsCzasAktywny") = 0;
        tabela.field("ImpulsCzasNieaktywny") = 0;
    }
    tabela.post();
    return {tabela.field(klucz).asInt(), idKarty, numer, std::move(nazwa)};
}

} // namespace

std::string NazwaZWzoru(std::string_view wzor, int adres, std::optional<int> numer) {
    std::string nazwa(wzor);
    ZamienPierwszy(nazwa, "{A}", adres);
    // Without a number, any "{N}" stays in the name as typed.
    if (numer)
        ZamienPierwszy(nazwa, "{N}", *numer);
    return nazwa;
}

std::optional<std::string> NazwaKopiiZaDluga(const PowielanieKarty& opis) {
    // With no copies there is no name to check.
    if (opis.Ilosc < 1)
        return std::nullopt;
    // Addresses only grow, so the last one gives the longest names.
    const int adres = opis.PierwszyAdres + opis.Ilosc - 1;
    std::vector<std::string> nazwy{NazwaZWzoru(opis.WzorKarty, adres)};
    for (const int n : opis.Wejscia)
        nazwy.push_back(NazwaZWzoru(opis.WzorWejscia, adres, n));
    for (const int n : opis.Wyjscia)
        nazwy.push_back(NazwaZWzoru(opis.WzorWyjscia, adres, n));
    for (std::string& nazwa : nazwy)
        if (LiczbaZnakow(nazwa) > DlugoscNazwyKopii)
            return std::move(nazwa);
    return std::nullopt;
}

std::optional<BladPowielania> PowielKarte(const PowielanieKarty& opis, db::Table& karty, db::Table& wejscia,
                                          db::Table& wyjscia) {
    std::vector<NowaKarta> noweKarty;
    std::vector<NowyElement> noweWejscia;
    std::vector<NowyElement> noweWyjscia;
    // A negative count writes no rows and commits an empty transaction.
    const auto ilosc = static_cast<std::size_t>(std::max(opis.Ilosc, 0));
    noweKarty.reserve(ilosc);
    // Room for every copy's elements: 3 copies of a board with 8 inputs need 24.
    noweWejscia.reserve(ilosc * opis.Wejscia.size());
    noweWyjscia.reserve(ilosc * opis.Wyjscia.size());

    // These three follow the row being written, so the catch can report, for example, address 17
    // and input 3 when that input's row is refused; numer stays 0 while a board row is written.
    auto wiersz = BladPowielania::Wiersz::Karta;
    int adres = 0;
    int numer = 0;
    try {
        db::Transaction transakcja(karty.connection());
        for (db::Table* tabela : {&karty, &wejscia, &wyjscia})
            transakcja.refreshAfterRollback(*tabela);
        for (std::size_t i = 0; i < ilosc; ++i) {
            adres = opis.PierwszyAdres + static_cast<int>(i);
            wiersz = BladPowielania::Wiersz::Karta;
            numer = 0;
            std::string nazwa = NazwaZWzoru(opis.WzorKarty, adres);
            karty.append();
            karty.field("IdRodzajKarty") = opis.IdRodzajKarty;
            karty.field("IdMagistrali") = opis.IdMagistrali;
            karty.field("Adres") = adres;
            karty.field("Nazwa") = nazwa;
            karty.post();
            // The key the server gave the board row; its inputs and outputs point to it.
            const int idKarty = karty.field("IdKarty").asInt();
            noweKarty.push_back({idKarty, adres, std::move(nazwa)});

            wiersz = BladPowielania::Wiersz::Wejscie;
            for (const int n : opis.Wejscia) {
                numer = n;
                noweWejscia.push_back(DopiszElement(wejscia, "IdWejscia", "Wejscie", idKarty, n,
                                                    NazwaZWzoru(opis.WzorWejscia, adres, n)));
            }
            wiersz = BladPowielania::Wiersz::Wyjscie;
            for (const int n : opis.Wyjscia) {
                numer = n;
                noweWyjscia.push_back(DopiszElement(wyjscia, "IdWyjscia", "Wyjscie", idKarty, n,
                                                    NazwaZWzoru(opis.WzorWyjscia, adres, n), Wyjscie));
            }
        }
        // Until here nothing has entered the containers, so a failure needs no undoing on that
        // side.
        transakcja.commit();
    } catch (const db::DbError& blad) {
        // The transaction's rollback has cancelled the pending row.
        return BladPowielania{wiersz, adres, numer, blad};
    }

    for (const NowaKarta& k : noweKarty)
        Karty->DodajRekord(k.id, opis.IdRodzajKarty, opis.IdMagistrali, k.adres, k.nazwa)->Polacz();
    for (const NowyElement& e : noweWejscia)
        Wejscia->DodajRekord(e.id, e.idKarty, e.numer, e.nazwa)->Polacz();
    // Outputs get 0 for the controller and both pulse times, matching the row DopiszElement
    // stored.
    for (const NowyElement& e : noweWyjscia)
        Wyjscia->DodajRekord(e.id, e.idKarty, 0, e.numer, e.nazwa, 0, 0)->Polacz();
    return std::nullopt;
}
