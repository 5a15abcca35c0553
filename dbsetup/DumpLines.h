#pragma once
#include <QFile>
#include <QString>

#include <optional>

// The lines of a dump as psql numbers them (from 1), read on demand. psql
// reports the lines of its standard input in order, so a dump of any size
// costs one read through; a line asked for before the last one asked reads
// again from the start.
class DumpLines {
public:
    static constexpr qsizetype HeadCharacters = 200;

    explicit DumpLines(const QString& path);

    // The line's first HeadCharacters characters (a carriage return before
    // its end dropped), with "…" after them when the line goes on; nullopt
    // past the dump's end or when it cannot be read.
    std::optional<QString> Head(qint64 number);

private:
    // Reads on to the start of the next line; false at the end of the file.
    bool SkipLine();

    QFile file_;
    // The number of the line that starts at the file's position.
    qint64 next_ = 1;
};
