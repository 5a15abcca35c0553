#include <gtest/gtest.h>

#include <libpq-fe.h>

#include <QByteArray>

#include <cstdlib>
#include <memory>
#include <regex>
#include <string>
#include <unistd.h>

#include "dbsetup/ScramVerifier.h"

namespace {

// The verifier the server itself makes of a password (which it prepares
// as a client logging in does), read back with its salt and iterations.
struct ServerVerifier {
    std::string verifier, salt;
    int iterations = 0;
};

ServerVerifier MadeByServer(PGconn* connection, const std::string& role, const std::string& password) {
    const std::unique_ptr<char, decltype(&PQfreemem)> literal(
        PQescapeLiteral(connection, password.c_str(), password.size()), &PQfreemem);
    ServerVerifier made;
    if (!literal)
        return made;
    const std::string sql = "SET password_encryption = 'scram-sha-256'; CREATE ROLE " + role + " PASSWORD " +
                            literal.get() + "; SELECT rolpassword FROM pg_authid WHERE rolname = '" + role + "'";
    PGresult* result = PQexec(connection, sql.c_str());
    if (PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) == 1)
        made.verifier = PQgetvalue(result, 0, 0);
    PQclear(result);
    PQclear(PQexec(connection, ("DROP ROLE IF EXISTS " + role).c_str()));
    std::smatch parts;
    if (std::regex_match(made.verifier, parts, std::regex(R"(SCRAM-SHA-256\$(\d+):([^$]+)\$.*)"))) {
        made.iterations = std::stoi(parts[1]);
        made.salt = QByteArray::fromBase64(QByteArray::fromStdString(parts[2])).toStdString();
    }
    return made;
}

} // namespace

// A role handed a verifier logs in only when the verifier was made of the
// password as the server prepares it (SASLprep): spaces and invisible
// characters mapped, compatible forms folded, and a password that holds a
// character the preparation forbids taken as it is.
TEST(ScramVerifier, EveryPasswordIsPreparedAsTheServerPreparesIt) {
    const char* conninfo = std::getenv("KANDOR_TEST_PG");
    if (conninfo == nullptr || *conninfo == '\0')
        GTEST_SKIP() << "KANDOR_TEST_PG names no server";
    PGconn* connection = PQconnectdb(conninfo);
    ASSERT_EQ(PQstatus(connection), CONNECTION_OK) << PQerrorMessage(connection);
    struct Case {
        const char* name;
        std::string password;
    };
    const Case cases[] = {
        {"plain ASCII", "tarnelis"},
        {"ASCII with a control character, taken as it is", "tar\tnelis"},
        {"Polish letters", "zażółć gęślą"},
        {"a letter with a combining accent", "cafe\u0301"},
        {"a ligature folded by NFKC", "\uFB01lm"},
        {"a no-break space, mapped to a space", "a\u00A0\u017Cb"},
        {"a zero-width space, mapped to a space", "has\u0142o\u200Bx"},
        {"a soft hyphen, mapped to nothing", "has\u0142o\u00ADx"},
        {"a zero-width joiner, mapped to nothing", "\u017C\u200Dx"},
        {"a tab beside a ligature: forbidden, taken as it is", "\uFB01\t"},
        {"a private-use character: forbidden", "\uFB01\uE000"},
        {"a character unassigned in Unicode 3.2: forbidden", "\uFB01\U0001F600"},
        {"Hebrew after a Latin letter: forbidden", "\uFB01\u05D0"},
        {"Hebrew alone", "\u05D0\u05D1"},
        {"Hebrew ending in a full-width digit: forbidden", "\u05D0\u05D1\uFF11"},
        {"a full-width digit before Hebrew: forbidden", "\uFF11\u05D0\u05D1"},
        {"only what maps to nothing: forbidden", "\u00AD\u200D"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ServerVerifier server =
            MadeByServer(connection, "kandor_scram_" + std::to_string(getpid()), c.password);
        ASSERT_GT(server.iterations, 0) << server.verifier << PQerrorMessage(connection);
        EXPECT_EQ(ScramSha256Verifier(c.password, server.salt, server.iterations), server.verifier);
    }
    PQfinish(connection);
}
