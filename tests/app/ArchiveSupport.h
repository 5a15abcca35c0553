#pragma once
// What the restore's tests compare and restore: the state of schema public
// as one text, and an archive whose data breaks off half-way.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <string>

// The relations, constraints and sequence positions of schema public, and
// each table's row count and rows' digest: equal texts, equal databases.
inline const std::string kSchemaFingerprint =
    "SELECT concat_ws(' | ', "
    "(SELECT string_agg(relname || '/' || relkind::text, ',' ORDER BY relname) FROM pg_class "
    "WHERE relnamespace = 'public'::regnamespace), "
    "(SELECT string_agg(conname || '/' || contype::text, ',' ORDER BY conname) FROM pg_constraint "
    "WHERE connamespace = 'public'::regnamespace), "
    "(SELECT string_agg(sequencename || '=' || coalesce(last_value::text, '-'), ',' ORDER BY sequencename) "
    "FROM pg_sequences WHERE schemaname = 'public'), "
    "(SELECT string_agg(table_name || ':' || (xpath('/row/c/text()', query_to_xml(format("
    "'SELECT count(*) || ''/'' || md5(coalesce(string_agg(t::text, ''|'' ORDER BY t::text), '''')) AS c "
    "FROM public.%I t', table_name), false, true, '')))[1]::text, ',' ORDER BY table_name) "
    "FROM information_schema.tables WHERE table_schema = 'public' AND table_type = 'BASE TABLE'))";

// A table whose name sorts after every table of the schema, so that its data
// is the archive's last, and large enough to be most of the archive.
inline const std::string kLastTable = "zzz_archiwum";
inline const std::string kMakeLastTable =
    "CREATE TABLE zzz_archiwum (id integer PRIMARY KEY, tekst text); "
    "INSERT INTO zzz_archiwum SELECT g, md5(g::text) FROM generate_series(1, 20000) g";

// The archive cut at two thirds of its length, written to the given file:
// its table of contents, at the head, reads whole, and the data breaks off
// inside the last table's, after every other table's. Checks that pg_restore
// lists it and fails only once that table's data has begun.
inline QString TruncatedArchive(const QString& archive, const QString& file) {
    QFile whole(archive);
    EXPECT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    QFile cut(file);
    EXPECT_TRUE(cut.open(QIODevice::WriteOnly));
    cut.write(bytes.left(bytes.size() * 2 / 3));
    cut.close();

    QProcess list;
    list.start(QStringLiteral("pg_restore"), {QStringLiteral("--list"), file});
    EXPECT_TRUE(list.waitForFinished(60000));
    EXPECT_EQ(list.exitCode(), 0) << "the table of contents reads";
    QProcess sql;
    sql.start(QStringLiteral("pg_restore"), {QStringLiteral("--file"), QStringLiteral("-"), file});
    EXPECT_TRUE(sql.waitForFinished(60000));
    EXPECT_NE(sql.exitCode(), 0) << "the restore fails";
    const QByteArray script = sql.readAllStandardOutput();
    EXPECT_TRUE(script.contains("COPY public.tagi ")) << "other tables' data came first";
    EXPECT_TRUE(script.contains(QByteArray::fromStdString("COPY public." + kLastTable + " ")))
        << "the last table's data had begun";
    return file;
}
