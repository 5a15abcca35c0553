#pragma once
#include <QString>
#include <QStringList>

#include <optional>

// The free tags of event kinds, which the event report filters by. The
// operator types them as one text: items between commas (or control
// characters), an item in double quotes may hold commas, and an underscore
// stands for a blank.

// The tags of such a text as they are stored: blanks trimmed at both ends,
// empty items skipped, and of tags that differ only in letter case the
// first one typed; ordered by name without regard to letter case. nullopt
// when a tag is longer than 40 characters.
std::optional<QStringList> TagiZTekstu(const QString& tekst);

// Makes the tags of the text the tags of the kind: a tag stored already
// (for any kind) is used, one that is not is stored, and the kind's other
// links go. In one transaction, a part of the caller's when there is one: a
// database error is thrown and leaves the links and tags as they were.
// False, with nothing written, when a tag is too long.
bool ZapiszTagi(int idRodzaju, const QString& tekst);

// The kind's tags as one text that reads back as the same tags, ordered by
// name without regard to letter case, then exactly.
QString WczytajTagi(int idRodzaju);
