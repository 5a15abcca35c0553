/*
 * Parses the operator's tag text into a sorted list without case duplicates, stores it as the
 * links of an event kind, and turns a kind's stored tags back into text that parses to the same
 * list. Pozycje splits the text, TagiZTekstu cleans and orders the items, ZapiszTagi replaces the
 * kind's links inside one transaction and finds or inserts each tag by name, and WczytajTagi reads
 * the names back and quotes those that need it.
 */
#include "designer/TagiZdarzen.h"

#include <algorithm>

#include "database/TDM.h"
#include "platform/db/Command.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"

namespace {

// Compared with the length in code points, so a character outside the basic plane counts once.
constexpr qsizetype NajdluzszyTag = 40;

QStringList Pozycje(const QString& tekst) {
    QStringList pozycje;
    QString pozycja;
    bool wCudzyslowie = false;
    for (qsizetype i = 0; i < tekst.size(); ++i) {
        const QChar znak = tekst[i];
        // Inside quotes a doubled quote is one literal quote: "a""b" gives a"b.
        if (znak == '"' && wCudzyslowie && i + 1 < tekst.size() && tekst[i + 1] == '"') {
            pozycja += znak;
            ++i;
        } else if (znak == '"') {
            wCudzyslowie = !wCudzyslowie;
        } else if (!wCudzyslowie && (znak == ',' || znak.unicode() < 0x20)) {
            pozycje << pozycja;
            pozycja.clear();
        } else {
            pozycja += znak;
        }
    }
    // The last item is added even when empty, so an empty text gives one empty item, which
    // TagiZTekstu skips.
    pozycje << pozycja;
    return pozycje;
}

bool PrzedTagiem(const QString& a, const QString& b) {
    // Case-insensitive order first, exact order only on a tie: "Abc" and "abc" tie, then "Abc"
    // comes first because 'A' is below 'a'.
    const int bezWielkosci = QString::compare(a, b, Qt::CaseInsensitive);
    return bezWielkosci != 0 ? bezWielkosci < 0 : a < b;
}

// As the operator types it again: quoted when it holds a comma or a quote.
QString TekstTagu(QString tag) {
    if (!tag.contains(',') && !tag.contains('"'))
        return tag;
    // Example: a,b becomes "a,b" and a"b becomes "a""b", which Pozycje reads back unchanged.
    return '"' + tag.replace(QStringLiteral("\""), QStringLiteral("\"\"")) + '"';
}

// Closes the tag tables however their use ends: they are opened for one
// save, and a row left pending by a refusal goes with them.
struct TabeleTagow {
    TabeleTagow() {
        DM->TableTagi.open(false);
        DM->RodzajZdarzeniaTag.open(false);
    }
    ~TabeleTagow() {
        DM->TableTagi.close();
        DM->RodzajZdarzeniaTag.close();
    }
    TabeleTagow(const TabeleTagow&) = delete;
    TabeleTagow& operator=(const TabeleTagow&) = delete;
};

// A tag another kind has is used as it is: inserting it again would be
// refused by the unique name and end the transaction. One that another
// desk stores meanwhile is found all the same.
int IdTagu(const std::string& nazwa) {
    db::Table& tagi = DM->TableTagi;
    auto id = tagi.lookup("Nazwa", db::Value(nazwa), "IdTag");
    if (!id) {
        db::Command wstaw(DM->FDConnection);
        // DO NOTHING on a name another desk stored meanwhile keeps the transaction alive; the
        // second lookup then finds that row.
        wstaw.setText("INSERT INTO tagi (Nazwa) VALUES (:Nazwa) ON CONFLICT (Nazwa) DO NOTHING");
        wstaw.param("Nazwa") = nazwa;
        wstaw.execute();
        id = tagi.lookup("Nazwa", db::Value(nazwa), "IdTag");
    }
    if (!id)
        throw db::DbError("P0002", "tag \"" + nazwa + "\" not found after it was stored");
    return id->front().asInt();
}

} // namespace

std::optional<QStringList> TagiZTekstu(const QString& tekst) {
    QStringList tagi;
    for (QString pozycja : Pozycje(tekst)) {
        // Underscores become blanks before trimming, so "_x_" gives "x".
        const QString tag = pozycja.replace('_', ' ').trimmed();
        if (tag.isEmpty())
            continue;
        // One tag that is too long refuses the whole text.
        if (tag.toUcs4().size() > NajdluzszyTag)
            return std::nullopt;
        // The first spelling typed wins: "Ab,ab" keeps "Ab".
        if (!tagi.contains(tag, Qt::CaseInsensitive))
            tagi << tag;
    }
    std::sort(tagi.begin(), tagi.end(), PrzedTagiem);
    return tagi;
}

bool ZapiszTagi(int idRodzaju, const QString& tekst) {
    const std::optional<QStringList> tagi = TagiZTekstu(tekst);
    if (!tagi)
        return false;
    // Declared before the tables, so on any exit the tables close before the transaction object
    // goes.
    db::Transaction transakcja(DM->FDConnection);
    const TabeleTagow tabele;
    db::Command usun(DM->FDConnection);
    // All the kind's old links go first; the loop then adds one link per tag.
    usun.setText("DELETE FROM rodzaj_zdarzenia_tagi WHERE IdRodzajZdarzenia = :Id");
    usun.param("Id") = idRodzaju;
    usun.execute();
    db::Table& linki = DM->RodzajZdarzeniaTag;
    for (const QString& tag : *tagi) {
        const int idTagu = IdTagu(tag.toStdString());
        linki.append();
        linki.field("IdRodzajZdarzenia") = idRodzaju;
        linki.field("IdTag") = idTagu;
        linki.post();
    }
    transakcja.commit();
    return true;
}

QString WczytajTagi(int idRodzaju) {
    db::Query zapytanie(DM->FDConnection);
    // DISTINCT leaves one row per name; the order is set below with PrzedTagiem, not by SQL.
    zapytanie.setSql("SELECT DISTINCT t.Nazwa FROM rodzaj_zdarzenia_tagi l JOIN tagi t ON t.IdTag = l.IdTag "
                     "WHERE l.IdRodzajZdarzenia = :Id");
    zapytanie.param("Id") = idRodzaju;
    zapytanie.open();
    QStringList tagi;
    for (; !zapytanie.eof(); zapytanie.next())
        tagi << QString::fromStdString(zapytanie.field(0).asString());
    std::sort(tagi.begin(), tagi.end(), PrzedTagiem);
    // Each name is quoted where needed, so the joined text reads back as the same tags.
    std::transform(tagi.begin(), tagi.end(), tagi.begin(), TekstTagu);
    return tagi.join(',');
}
