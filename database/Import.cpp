#include "database/Import.h"

#include <fcntl.h>
#include <libpq-fe.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

#include "core/Tekst.h"
#include "core/ZapiszWyjatek.h"
#include "database/Database.h"
#include "database/Sekwencje.h"
#include "database/SkryptWersji1.h"
#include "database/TDM.h"
#include "platform/db/Query.h"
#include "platform/db/SqlTokens.h"

namespace {

// While the file's lines run, the residents table is out of the way and the
// operator table stands under its 1.0 name, so that the file's operator rows
// land in administratorzy. The import brings its own event groups.
constexpr const char* kPrzedLiniami[] = {
    "ALTER TABLE uzytkownicy RENAME TO tmp_uzytkowny",
    "DELETE FROM administratorzy",
    "ALTER TABLE administratorzy RENAME COLUMN IdAdministratora TO IdUzytkownika",
    "ALTER TABLE administratorzy RENAME TO uzytkownicy",
    "DELETE FROM grupy_zdarzen",
};
constexpr const char* kPoLiniach[] = {
    "ALTER TABLE uzytkownicy RENAME TO administratorzy",
    "ALTER TABLE administratorzy RENAME COLUMN IdUzytkownika TO IdAdministratora",
    "ALTER TABLE tmp_uzytkowny RENAME TO uzytkownicy",
};
// What the file's lines leave for the commit to run, run before the last
// look at the settings: deferred triggers, and the cursors kept past the
// commit, whose queries the commit would run to their end.
constexpr const char* kPrzedZatwierdzeniem[] = {
    "SET CONSTRAINTS ALL IMMEDIATE",
    "CLOSE ALL",
};

bool WykonajWszystkie(const auto& polecenia) {
    for (const char* polecenie : polecenia)
        if (!WykonajSql(polecenie))
            return false;
    return true;
}

// Ends the import's transaction after a failure that WykonajSql has not
// already rolled back (a long line, a read error, an exception).
void Wycofaj() {
    try {
        if (DM->FDConnection.inTransaction()) {
            DM->Command.setText("ROLLBACK");
            DM->Command.execute();
        }
    } catch (const std::exception&) {
        // The session was lost, and the transaction with it.
    }
}

// --- What a line of the file holds ---------------------------------------

// The first two words of each statement of a line, in capitals; a token that
// is not a word (a literal, a quoted name, a bracket) counts as an empty
// word. The server reads quotes as forEachSqlToken does because the import
// keeps standard_conforming_strings: it skips SET lines and fails at a line
// that changes the setting otherwise.
using Poczatek = std::array<std::string, 2>;

std::vector<Poczatek> PoczatkiPolecen(std::string_view sql) {
    std::vector<Poczatek> wynik;
    Poczatek biezacy;
    int tokeny = 0;
    const auto koniecPolecenia = [&] {
        if (tokeny > 0)
            wynik.push_back(std::move(biezacy));
        biezacy = {};
        tokeny = 0;
    };
    db::forEachSqlToken(sql, [&](const db::SqlToken& token) {
        if (token.kind == db::SqlToken::Kind::Semicolon)
            return koniecPolecenia();
        if (tokeny < 2 && token.kind == db::SqlToken::Kind::Word)
            for (char c : sql.substr(token.begin, token.end - token.begin))
                biezacy[tokeny] += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        ++tokeny;
    });
    koniecPolecenia();
    return wynik;
}

// Statements of the file that the import does not run:
// - those that would end the import's one transaction or open another inside
//   it (BEGIN, START TRANSACTION, COMMIT, END, ROLLBACK, ABORT, the savepoint
//   statements, and the two-phase ones, which cannot run in a transaction
//   anyway); a file written as one transaction runs as this one;
// - SET and RESET: the desk's connection keeps its settings. A file's client
//   encoding would garble the lines converted to UTF-8 here, a file's string
//   escaping would make the server read quotes differently from the check
//   above, and after the commit either would outlive the import.
bool Pomijane(const Poczatek& p) {
    static constexpr std::string_view slowa[] = {"ABORT", "BEGIN",    "COMMIT", "END", "RELEASE",
                                                  "RESET", "ROLLBACK", "SAVEPOINT", "SET", "START"};
    if (std::find(std::begin(slowa), std::end(slowa), p[0]) != std::end(slowa))
        return true;
    return p[0] == "PREPARE" && p[1] == "TRANSACTION";
}

using Linia = LiniaImportu::Rodzaj;

Linia Rozpoznaj(std::string_view sql) {
    const std::vector<Poczatek> polecenia = PoczatkiPolecen(sql);
    const auto pomijane = std::count_if(polecenia.begin(), polecenia.end(), Pomijane);
    if (pomijane == static_cast<std::ptrdiff_t>(polecenia.size()))
        return Linia::Pomin; // also an empty line or one of comments only
    // Running the rest of such a line would lose part of what it says, and
    // running all of it would end the transaction.
    return pomijane == 0 ? Linia::Wykonaj : Linia::Odrzuc;
}

bool WykonajLinie(std::string_view bajty) {
    const LiniaImportu linia = RozpoznajLinieImportu(bajty);
    switch (linia.rodzaj) {
    case Linia::Pomin:
        return true;
    case Linia::Odrzuc:
        return false;
    case Linia::Wykonaj:
        break;
    }
    // Still in the transaction: if anything the check missed has ended it,
    // stop before another line runs on its own.
    return WykonajSql(linia.tekst, true) && DM->FDConnection.inTransaction();
}

// --- The session's settings ----------------------------------------------

// A line can change a setting of the desk's session where no SET shows: by
// set_config, an UPDATE of pg_settings, a function of the file's own. The
// settings the server reports after every statement decide how it reads the
// lines after it: their bytes (sent as UTF-8), their quotes (the check above
// reads them as standard strings) and their dates. A change of one fails the
// import at the line that made it, before another line runs; the rollback
// takes the change back with everything else.
constexpr const char* kUstawieniaZglaszane[] = {"client_encoding", "standard_conforming_strings", "DateStyle"};
using Zglaszane = std::array<std::string, std::size(kUstawieniaZglaszane)>;

Zglaszane UstawieniaZglaszane() {
    Zglaszane wynik;
    PGconn* sesja = DM->FDConnection.native();
    for (std::size_t i = 0; i < wynik.size(); ++i)
        if (const char* wartosc = sesja ? PQparameterStatus(sesja, kUstawieniaZglaszane[i]) : nullptr)
            wynik[i] = wartosc;
    return wynik;
}

// Every setting and the role the statements run as, which the desk's session
// would keep after the commit (a search path, the output of binary columns):
// compared once the lines have run and again before the commit. Settings a
// library loaded meanwhile brings (plpgsql's) are new, not changed.
using Ustawienia = std::map<std::string, std::string>;

Ustawienia WszystkieUstawienia() {
    Ustawienia wynik;
    db::Query zapytanie(DM->FDConnection);
    zapytanie.setSql("SELECT name, setting FROM pg_settings "
                     "UNION ALL SELECT ' current_user', CAST(current_user AS text) "
                     "UNION ALL SELECT ' session_user', CAST(session_user AS text)");
    zapytanie.open();
    for (; !zapytanie.eof(); zapytanie.next())
        wynik.emplace(zapytanie.field("name").asString(), zapytanie.field("setting").asString());
    zapytanie.close();
    return wynik;
}

bool TeSameUstawienia(const Ustawienia& przed) {
    const Ustawienia teraz = WszystkieUstawienia();
    for (const auto& [nazwa, wartosc] : przed) {
        const auto znalezione = teraz.find(nazwa);
        if (znalezione == teraz.end() || znalezione->second != wartosc) {
            ZapiszWyjatek("Import: a line of the file changed the session's setting " + nazwa, "Import", __LINE__);
            return false;
        }
    }
    return true;
}

bool Importuj(std::FILE* plik) {
    if (!DM->FDConnection.connected())
        DM->FDConnection.open();
    const std::unique_ptr<char[]> bufor(new char[ImportRozmiarBufora]);
    if (!WykonajSql("BEGIN"))
        return false;
    const Ustawienia ustawienia = WszystkieUstawienia();
    const Zglaszane zglaszane = UstawieniaZglaszane();
    const auto linia = [&](std::string_view bajty) {
        if (!WykonajLinie(bajty))
            return false;
        if (UstawieniaZglaszane() == zglaszane)
            return true;
        ZapiszWyjatek("Import: a line of the file changed the session's encoding, string escaping or date style",
                      "Import", __LINE__);
        return false;
    };
    // In the import's transaction, so that a failed import leaves every
    // table as it was.
    UsunTabele(DM->FDConnection);
    if (!WykonajWszystkie(SkryptWersji1) || !WykonajWszystkie(kPrzedLiniami) ||
        !CzytajLinieImportu(plik, {bufor.get(), ImportRozmiarBufora}, linia) || !TeSameUstawienia(ustawienia) ||
        !WykonajWszystkie(kPoLiniach))
        return false;
    UstawSekwencje(DM->FDConnection);
    return WykonajWszystkie(kPrzedZatwierdzeniem) && TeSameUstawienia(ustawienia) && WykonajSql("COMMIT");
}

} // namespace

LiniaImportu RozpoznajLinieImportu(std::string_view bajty) {
    LiniaImportu linia;
    // libpq would end the statement at a NUL and run only what comes before.
    if (bajty.find('\0') != std::string_view::npos)
        return linia;
    linia.tekst = Cp1250NaUtf8(bajty);
    linia.rodzaj = Rozpoznaj(linia.tekst);
    return linia;
}

// A line is taken where it lies in the buffer, and only the unread start of
// a line is moved to the front before more is read.
bool CzytajLinieImportu(std::FILE* plik, std::span<char> bufor,
                        const std::function<bool(std::string_view)>& linia) {
    std::size_t poczatek = 0; // of the current line
    std::size_t szukaj = 0;   // where the search for its line feed goes on
    std::size_t koniec = 0;   // of the bytes read
    bool koniecPliku = false;
    for (;;) {
        const void* lf = std::memchr(bufor.data() + szukaj, '\n', koniec - szukaj);
        if (lf) {
            const std::size_t pozycja = static_cast<const char*>(lf) - bufor.data();
            if (!linia(std::string_view(bufor.data() + poczatek, pozycja - poczatek)))
                return false;
            poczatek = szukaj = pozycja + 1;
            continue;
        }
        if (koniecPliku)
            return poczatek == koniec || linia(std::string_view(bufor.data() + poczatek, koniec - poczatek));
        std::memmove(bufor.data(), bufor.data() + poczatek, koniec - poczatek);
        koniec -= poczatek;
        poczatek = 0;
        szukaj = koniec;
        // A full buffer without a line feed: the line has no room for one.
        if (koniec == bufor.size())
            return false;
        const std::size_t przeczytane = std::fread(bufor.data() + koniec, 1, bufor.size() - koniec, plik);
        if (przeczytane == 0) {
            if (std::ferror(plik))
                return false;
            koniecPliku = true;
        }
        koniec += przeczytane;
    }
}

PlikImportu OtworzPlikImportu(const std::string& sciezka) {
    const int fd = ::open(sciezka.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat stan {};
    int blad = 0;
    if (::fstat(fd, &stan) != 0)
        blad = errno;
    else if (!S_ISREG(stan.st_mode))
        blad = S_ISDIR(stan.st_mode) ? EISDIR : EINVAL;
    else if (const int flagi = ::fcntl(fd, F_GETFL); flagi < 0 || ::fcntl(fd, F_SETFL, flagi & ~O_NONBLOCK) != 0)
        blad = errno;
    std::FILE* plik = blad == 0 ? ::fdopen(fd, "rb") : nullptr;
    if (!plik) {
        if (blad == 0)
            blad = errno;
        ::close(fd);
        errno = blad;
    }
    return PlikImportu(plik);
}

bool ImportujBaze(const std::string& sciezka) {
    // Opened before anything is dropped: a file that cannot be read changes
    // nothing.
    const PlikImportu plik = OtworzPlikImportu(sciezka);
    if (!plik)
        return false;
    DM->PrzedZastapieniemTabel();
    bool zaimportowane = false;
    try {
        db::StatementTimeoutScope czas(DM->FDConnection, TDM::CzasDlugiejPracy);
        zaimportowane = Importuj(plik.get());
    } catch (const std::exception& e) {
        // A catalogue query or a drop the server refused, a line with a :name the
        // command layer takes for a parameter, a lost session: all of it
        // ends as a failed import, and the log says why.
        ZapiszWyjatek(e, "Import", __LINE__);
    }
    if (!zaimportowane)
        Wycofaj();
    // Even a failed COMMIT may have replaced the event tables; a reserved
    // block forgotten for nothing costs only ids.
    DM->Pisarz.NoweTabele();
    return zaimportowane;
}
