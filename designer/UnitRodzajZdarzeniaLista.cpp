/*
 * Describes the event kind pick list: Kolumny gives the name, the group's name, a drawn symbol, a
 * colour column and the duration text. The constructor hands these columns with the RodzajeZdarzen
 * container to TFormWyborElementu.
 */
#include "designer/UnitRodzajZdarzeniaLista.h"

#include <QPainter>

#include "core/Object_Grupa_Zdarzen.h"
#include "core/Object_Rodzaj_Zdarzenia.h"
#include "core/Objects_globals.h"
#include "designer/IkonySymboli.h"

namespace ui = platform::ui;

namespace {

// Valid only for objects taken from RodzajeZdarzen, which the list is built on.
const Object_Rodzaj_Zdarzenia& R(const Object& e) { return static_cast<const Object_Rodzaj_Zdarzenia&>(e); }

QString TekstCzasu(int sekundy) {
    // Example: 30 gives "30 sek."; only 0 gives the no-end text.
    return sekundy == 0 ? QStringLiteral("nie przerywaj") : QStringLiteral("%1 sek.").arg(sekundy);
}

} // namespace

std::vector<KolumnaListy> TFormRodzajZdarzeniaLista::Kolumny() {
    return {
        {QStringLiteral("Nazwa zdarzenia"), [](const Object& e) { return QString::fromStdString(R(e).Nazwa.str()); }},
        {QStringLiteral("Rodzaj zdarzenia"),
         [](const Object& e) {
             const Object_Grupa_Zdarzen* grupa = R(e).GrupaZdarzen;
             // A kind with no linked group shows an empty cell.
             return grupa ? QString::fromStdString(grupa->Nazwa.str()) : QString();
         }},
        {QStringLiteral("Symbol"), {}, ui::DoLewej, -1,
         [](QPainter& painter, const QRect& komorka, const Object& e) {
             // The column has no text; the cell is drawn from the kind's symbol id.
             return RysujSymbolKomorki(painter, komorka, R(e).Symbol);
         }},
        KolumnaKoloru(QStringLiteral("Kolor"), [](const Object& e) { return R(e).Kolor; }),
        {QStringLiteral("Czas trwania"), [](const Object& e) { return TekstCzasu(R(e).CzasTrwania); }},
    };
}

TFormRodzajZdarzeniaLista::TFormRodzajZdarzeniaLista(QWidget* owner)
    : TFormWyborElementu(owner, [] { return static_cast<Objects*>(RodzajeZdarzen); }, Kolumny()) {
    setObjectName(QStringLiteral("FormRodzajZdarzeniaLista"));
    setWindowTitle(QStringLiteral("Zdarzenia"));
}

