/*
 * Fills the event monitor's nine-column grid from the event register, on top of the MonitorZdarzen
 * window built in the constructor. Kontener hands that window the register, RysujNaglowek paints
 * the title cells from a fixed array, and RysujPole paints each field. Field texts come from
 * TekstPola, which turns an event's linked gate, kind, kind group and identifier into strings,
 * blank whenever a link is missing. The symbol column is drawn as an icon instead and widens
 * itself to fit, and the window's position is saved when it is destroyed.
 */
#include "app/UnitZdarzenia.h"

#include <QPainter>

#include "core/Object_Brama.h"
#include "core/Object_Grupa_Zdarzen.h"
#include "core/Object_Identyfikator.h"
#include "core/Object_Rodzaj_Zdarzenia.h"
#include "core/Object_Zdarzenie.h"
#include "core/Objects_globals.h"
#include "designer/IkonySymboli.h"
#include "platform/ui/DrawGrid.h"
#include "platform/ui/PozycjaOkna.h"
#include "platform/ui/RysowanieSiatki.h"

namespace ui = platform::ui;

namespace {

// Indexed by column number, so the order here must match the cases of TekstPola and the two column
// constants below.
const char* const Naglowki[TFormZdarzenia::LiczbaKolumn] = {
    "Czas wystąpienia", "Czas zakończenia", "Nazwa zdarzenia", "Użytkownik", "Brama",
    "Identyfikator",    "Przycisk",         "Rodzaj zdarzenia", "Symbol",
};

// Column 6 holds the button number and column 8 the symbol icon; both are tested in RysujPole to
// choose alignment and drawing.
constexpr int KolumnaPrzycisku = 6;
constexpr int KolumnaSymbolu = 8;
// Identifier kinds whose serial number is shown; a linked identifier of any other kind leaves the
// field blank, without falling back to the reader's number.
constexpr int RodzajPilot = 1;
constexpr int RodzajTablica = 3;

// Remote controls and licence plates are shown by their serial; a
// transponder the register does not know, by the number the reader gave.
QString TekstIdentyfikatora(const Object_Zdarzenie& z) {
    if (const Object_Identyfikator* identyfikator = z.Identyfikator) {
        const int rodzaj = identyfikator->Rodzaj();
        if (rodzaj == RodzajPilot || rodzaj == RodzajTablica)
            return TekstZModelu(identyfikator->NumerSeryjny()).left(32);
        return {};
    }
    // Only a positive reader number is shown, as lowercase hexadecimal of its unsigned value: 6699
    // becomes "1a2b".
    if (z.Transponder > 0)
        return QString::number(static_cast<unsigned>(z.Transponder), 16).left(32);
    return {};
}

} // namespace

TFormZdarzenia::TFormZdarzenia(QWidget* parent)
    : MonitorZdarzen(parent, {}, QStringLiteral("FormZdarzenia"), QStringLiteral("Zdarzenia"), LiczbaKolumn) {
    FormCreate();
    // The first column is narrowed to 30 px only after FormCreate has built the grid.
    DrawGridZdazrenia->setColumnWidth(0, 30);
}

// Saving in the destructor records where the window was at the moment it closed.
TFormZdarzenia::~TFormZdarzenia() { ui::ZapiszPozycjeOkna(*this); }

Objects_Zdarzenia* TFormZdarzenia::Kontener() const { return Zdarzenia; }

QString TFormZdarzenia::TekstPola(int kolumna, const Object_Zdarzenie& z) {
    switch (kolumna) {
    case 0: return TekstDatyCzasuSystemu(z.DataCzasWystapienie);
    // An end time that was never set leaves the field blank rather than showing an empty time.
    case 1: return Ustawiona(z.DataCzasZakonczenie) ? TekstDatyCzasuSystemu(z.DataCzasZakonczenie) : QString();
    case 2: return NazwaZdarzenia(z);
    case 3: return NazwaUzytkownika(z);
    // The gate link is cast to Object_Brama only to read its name.
    case 4: return z.Brama ? TekstZModelu(static_cast<const Object_Brama*>(z.Brama)->Nazwa) : QString();
    case 5: return TekstIdentyfikatora(z);
    // Button number 0 means no button and leaves the field blank.
    case 6: return z.Przycisk != 0 ? QString::number(z.Przycisk) : QString();
    case 7:
        // Both the kind and its group must be linked; if either is missing the field is blank.
        return z.Rodzaj && z.Rodzaj->GrupaZdarzen ? TekstZModelu(z.Rodzaj->GrupaZdarzen->Nazwa) : QString();
    case 8: return z.Rodzaj ? NazwaSymbolu(z.Rodzaj->Symbol) : QString();
    default: return {};
    }
}

void TFormZdarzenia::RysujNaglowek(QPainter& painter, int kolumna, const QRect& komorka) {
    // Columns outside 0 to LiczbaKolumn - 1 draw nothing, which keeps the index within the header
    // array.
    if (kolumna >= 0 && kolumna < LiczbaKolumn)
        ui::RysujTekstKomorki(*DrawGridZdazrenia, painter, komorka, QString::fromUtf8(Naglowki[kolumna]), kolumna,
                              ui::DoLewej);
}

void TFormZdarzenia::RysujPole(QPainter& painter, int kolumna, const Object_Zdarzenie& z, const QRect& komorka) {
    ui::DrawGrid& siatka = *DrawGridZdazrenia;
    const QString tekst = TekstPola(kolumna, z);
    // Every column except the symbol's draws text, right-aligned for the button number and
    // left-aligned otherwise; an empty text draws nothing.
    if (kolumna != KolumnaSymbolu) {
        if (!tekst.isEmpty())
            ui::RysujTekstKomorki(siatka, painter, komorka, tekst, kolumna,
                                  kolumna == KolumnaPrzycisku ? ui::DoPrawej : ui::DoLewej);
        return;
    }
    if (!z.Rodzaj)
        return;
    // RysujSymbolKomorki returns the width the icon needed, and the column only ever grows, so it
    // ends as wide as the widest symbol painted so far.
    const int szerokosc = RysujSymbolKomorki(painter, komorka, z.Rodzaj->Symbol);
    if (siatka.columnWidth(kolumna) < szerokosc)
        siatka.setColumnWidth(kolumna, szerokosc);
}
