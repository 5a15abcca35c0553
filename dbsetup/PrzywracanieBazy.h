#pragma once
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

class TFormMain;

// The older installation's connection settings, kept machine-wide.
struct ServerSettings {
    QString address = QStringLiteral("localhost");
    std::int32_t port = 12345;
    QString name;
    QString user;
    QString password = QStringLiteral("tarnelis");
};

// When only an older installation was found: its role and database are
// made again on the new server and its dump from the Desktop loaded into
// them. A load that fails ends the run normally, but says so.
bool RestoreOldDatabase(TFormMain& form);

// False only when the key is not there; a value that is absent (or a port
// that is no integer) keeps its default.
bool ReadServerSettings(ServerSettings& settings);
// Writes the values the key does not hold yet, each one's write read back
// from the file; the names of those not written (all, when there is no key).
QStringList WriteServerSettings(const ServerSettings& settings);

// A statement that failed, by the line of psql's input it ends on, and
// whether that input was psql's standard input (the dump itself) rather
// than a file the dump includes.
struct FailedReport {
    qint64 line = 0;
    bool standardInput = false;
};

// Whether a line of psql's standard error, under VERBOSITY sqlstate and in
// the C locale, reports a statement that failed: psql's own error, or the
// server's report of a SQLSTATE outside the classes 00, 01 and 02 (success,
// warning, no data). A report without a code counts as a failure. The
// first failure the line reports; nullopt when none.
std::optional<FailedReport> FailedStatement(const QString& line);

// The seconds a bounded step of the carry-over may take, as
// KANDOR_DBSETUP_RETURN_SECONDS gives them: decimal digits alone, 1 to 3600;
// nullopt for anything else.
std::optional<int> DeadlineSeconds(const QString& text);

// A name as an SQL identifier and a text as an SQL literal, whatever they hold.
QString QuotedIdentifier(const QString& name);
QString QuotedLiteral(const QString& text);
