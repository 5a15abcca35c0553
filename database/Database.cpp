#include "database/Database.h"

#include <vector>

#include "core/MD5.h"
#include "database/SkryptBazy.h"
#include "database/TDM.h"
#include "platform/db/Transaction.h"
#include "platform/db/DbError.h"
#include "platform/db/SqlTokens.h"

namespace {

bool Wstawienie(std::string_view tekst) {
    if (tekst.size() < 7)
        return false;
    std::string poczatek(tekst.substr(0, 7));
    for (char& c : poczatek)
        if (c >= 'A' && c <= 'Z')
            c += 'a' - 'A';
    return poczatek == "insert ";
}

bool Wypelnienie(char c) { return static_cast<unsigned char>(c) < 33; }

void OtworzPolaczenie() {
    if (!DM->FDConnection.connected())
        DM->FDConnection.open();
}

} // namespace

std::string TekstSql(std::string_view tekst, bool wstawianie) {
    while (!tekst.empty() && Wypelnienie(tekst.front()))
        tekst.remove_prefix(1);
    while (!tekst.empty() && Wypelnienie(tekst.back()))
        tekst.remove_suffix(1);
    if (!wstawianie || !Wstawienie(tekst))
        return std::string(tekst);
    // Right after the statement's last token: appended to the whole text,
    // the clause would land inside a final comment or after the ';'.
    std::size_t koniec = 0;
    db::forEachSqlToken(tekst, [&](const db::SqlToken& token) {
        if (token.kind != db::SqlToken::Kind::Semicolon)
            koniec = token.end;
    });
    return std::string(tekst.substr(0, koniec)) + " ON CONFLICT DO NOTHING";
}

bool WykonajSql(std::string_view tekst, bool wstawianie) {
    try {
        DM->Command.setText(TekstSql(tekst, wstawianie));
        DM->Command.execute();
        return true;
    } catch (const db::DbError&) {
        DM->Command.setText("ROLLBACK");
        DM->Command.execute();
        return false;
    }
}

void UsunTabele(db::Connection& polaczenie) {
    db::Transaction transakcja(polaczenie);
    // Names quoted and qualified: a table named like a keyword, or one of
    // the same name in another schema on the search path, is no trap.
    db::Query lista(polaczenie);
    lista.setSql("SELECT 'DROP TABLE IF EXISTS public.' || quote_ident(tablename) || ' CASCADE' AS sql "
                 "FROM pg_tables WHERE schemaname = 'public'");
    lista.open();
    std::vector<std::string> polecenia;
    for (; !lista.eof(); lista.next())
        polecenia.push_back(lista.field("sql").asString());
    lista.close();
    for (const std::string& polecenie : polecenia)
        polaczenie.execute(polecenie);
    transakcja.commit();
}

namespace {

// The drops, the schema and its default rows in one transaction: a build
// that cannot be finished leaves every table as it was.
bool ZbudujSchemat() {
    if (!WykonajSql("BEGIN"))
        return false;
    UsunTabele(DM->FDConnection);
    for (const char* polecenie : SkryptBazy)
        if (!WykonajSql(polecenie))
            return false;
    DodajDomyslnegoAdministratora();
    if (!DodajDomyslneGrupyZdarzen())
        return false;
    return WykonajSql("COMMIT");
}

void WycofajTransakcje() {
    try {
        if (DM->FDConnection.inTransaction())
            DM->FDConnection.execute("ROLLBACK");
    } catch (const std::exception&) {
        // The session was lost, and the transaction with it.
    }
}

} // namespace

bool UtworzBaze() {
    DM->PrzedZastapieniemTabel();
    bool utworzona = false;
    try {
        OtworzPolaczenie();
        platform::db::StatementTimeoutScope czas(DM->FDConnection, TDM::CzasDlugiejPracy);
        utworzona = ZbudujSchemat();
    } catch (const std::exception&) {
        // A drop or a default row the server refused, or no server at all.
    }
    if (!utworzona)
        WycofajTransakcje();
    // Even a failed COMMIT may have replaced the event tables.
    DM->Pisarz.NoweTabele();
    return utworzona;
}

void DodajDomyslnegoAdministratora() {
    db::Table& tabela = DM->TableAdministratorzy;
    try {
        tabela.open();
        tabela.append();
        tabela.field("Nazwa") = DomyslnyAdministratorNazwa;
        tabela.field("Haslo") = SkrotHasla(DomyslnyAdministratorHaslo);
        tabela.field("Rodzaj") = DomyslnyAdministratorRodzaj;
        tabela.post();
    } catch (...) {
        // A row left appending would be posted again by the table's next
        // user, and an open table would not be read again.
        tabela.close();
        throw;
    }
    tabela.close();
}

bool DodajDomyslneGrupyZdarzen() {
    db::Table& tabela = DM->TableGrupyZdarzen;
    try {
        tabela.open();
        for (const auto& grupa : DomyslneGrupyZdarzen) {
            tabela.append();
            tabela.field("Nazwa") = grupa.Nazwa;
            tabela.field("Priorytet") = grupa.Priorytet;
            tabela.post();
        }
        tabela.close();
        return true;
    } catch (const std::exception&) {
        if (tabela.active())
            tabela.close();
        return false;
    }
}
