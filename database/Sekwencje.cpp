/*
 * Moves the sequence behind each nextval default in the public schema, for all tables or only the
 * listed ones, to the highest value its column holds, so the next generated key follows the stored
 * rows.
 */
#include "database/Sekwencje.h"

#include <algorithm>
#include <cstring>

#include "platform/db/Query.h"

namespace db = platform::db;

void UstawSekwencje(db::Connection& polaczenie, const std::vector<std::string>& tabele) {
    struct Kolumna {
        std::string tabela, kolumna, domyslna;
    };
    std::vector<Kolumna> kolumny;
    db::Query q(polaczenie);
    q.setSql("SELECT table_name, quote_ident(table_name) AS tabela, quote_ident(column_name) AS kolumna, "
             "column_default FROM information_schema.columns "
             "WHERE table_schema = 'public' AND column_default LIKE 'nextval(%'");
    q.open();
    for (; !q.eof(); q.next()) {
        const std::string nazwa = q.field("table_name").asString();
        // An empty list selects every table; the names are compared unquoted, while the quoted
        // forms go into the SQL.
        if (tabele.empty() || std::find(tabele.begin(), tabele.end(), nazwa) != tabele.end())
            kolumny.push_back(
                {q.field("tabela").asString(), q.field("kolumna").asString(), q.field("column_default").asString()});
    }
    q.close();
    for (const Kolumna& k : kolumny) {
        // The default reads nextval('<sequence>'::regclass): its bracket,
        // quoted by the server, names the sequence.
        q.setSql("SELECT setval(" + k.domyslna.substr(std::strlen("nextval")) + ", max(" + k.kolumna +
                 ")) FROM public." + k.tabela + " HAVING max(" + k.kolumna + ") >= 1");
        // HAVING yields no row for an empty table or a maximum below 1, so setval does not run and
        // the sequence stays as it was; with a maximum of 42, the next key is 43.
        q.open();
        q.close();
    }
}
