#pragma once
#include <string>
#include <string_view>

#include "platform/db/Connection.h"

// The one path for raw SQL: the text runs on the data module's command; a
// database error is followed by a ROLLBACK and gives false. Callers put
// "BEGIN" and "COMMIT" around a group of statements themselves. With the
// insert flag an INSERT skips rows whose key already exists.
bool WykonajSql(std::string_view tekst, bool wstawianie = false);

// The text WykonajSql sends: trimmed of blanks and control characters at
// both ends, and with the insert flag an INSERT gets " ON CONFLICT DO
// NOTHING" after its last token (a final ';' and comments after it are left
// out).
std::string TekstSql(std::string_view tekst, bool wstawianie);

// Drops every table of schema public, with what depends on it, in one
// transaction, so that a drop the server refuses half-way leaves every table
// in place: the transaction is rolled back and the DbError thrown. Inside a
// transaction the caller has open, the drops are a savepoint of it, so the
// caller's commit or rollback decides.
void UsunTabele(platform::db::Connection& polaczenie);
// Builds the schema at step 42 in the data module's database, opening the
// connection when it is closed: every table is dropped and the schema made
// with the default account and event groups, all in one transaction, so
// that false (a refusal, a lost or missing server) leaves every table as it
// was.
bool UtworzBaze();
void DodajDomyslnegoAdministratora();
bool DodajDomyslneGrupyZdarzen();
