#pragma once
#include <QFile>
#include <QString>

#include <optional>
#include <vector>

// The lines of a dump as psql numbers them (from 1), read on demand: a
// line's head is found by reading forward from the nearest place already
// passed, so a dump of any size costs one read through, and a line asked
// for again, or out of order, only a short way.
class DumpLines {
public:
    static constexpr qsizetype HeadCharacters = 200;

    explicit DumpLines(const QString& path);

    // The line's first HeadCharacters characters (a carriage return before
    // its end dropped), with "…" after them when the line goes on; nullopt
    // past the dump's end or when it cannot be read.
    std::optional<QString> Head(qint64 number);

private:
    // Lines between two remembered places.
    static constexpr qint64 MarkEvery = 1024;

    // Reads on to the start of the next line; false at the end of the file.
    bool SkipLine();
    void Mark();

    QFile file_;
    // The number of the line that starts at the file's position.
    qint64 next_ = 1;
    // Where the lines 1, 1 + MarkEvery, 1 + 2 * MarkEvery ... start.
    std::vector<qint64> marks_;
};
