/*
 * Looks up an element of the logic network by kind and id in the matching global container, and
 * builds on that lookup what the connections view needs: an element's incoming and outgoing links,
 * where a link leads on a double click, the title and description text, the drawing and the link
 * dialog's presets. Each function that reads an element's fields first asks ZnajdzElement, so an
 * element deleted since it was chosen yields empty text, no links or no drawing. The containers
 * are read afresh on each call.
 */
#include "designer/PolaczeniaLogiki.h"

#include <QPainter>

#include "core/Object_Grupa_Zdarzen.h"
#include "core/Object_Karta.h"
#include "core/Object_Neuron.h"
#include "core/Object_Przycisk.h"
#include "core/Object_Rodzaj_Zdarzenia.h"
#include "core/Object_Synapsa.h"
#include "core/Object_Wejscie.h"
#include "core/Object_Wyjscie.h"
#include "core/Objects_globals.h"
#include "designer/IkonySymboli.h"
#include "designer/NazwyElementow.h"
#include "designer/UnitNeuronyLista.h"
#include "designer/UnitSynapsaEdycja.h"

namespace {

using E = ElementLogiki;

// Brak, and any value outside the enumeration, leaves the switch and gets null.
const Objects* Kontener(ElementLogiki rodzaj) {
    switch (rodzaj) {
    case E::Wejscie: return Wejscia;
    case E::Przycisk: return Przyciski;
    case E::Wyjscie: return Wyjscia;
    case E::Zdarzenie: return RodzajeZdarzen;
    case E::Neuron: return Neurony;
    case E::Brak: break;
    }
    return nullptr;
}

// An unchecked cast: callers first confirm through ZnajdzElement that the element exists, and the
// kind they switched on picks T, so T matches the container the element came from.
template <class T>
const T* Znajdz(ElementSieci element) {
    return static_cast<const T*>(ZnajdzElement(element));
}

QString Tekst(const auto& tekstStaly) { return QString::fromStdString(tekstStaly.str()); }

// Empty when the board with this id is gone, through NazwaLinku's null case.
QString NazwaKarty(int idKarty) { return NazwaLinku(Polaczony<Object_Karta>(Karty, idKarty)); }

// The id when the element is of that kind, else 0.
int IdRodzaju(ElementSieci element, ElementLogiki rodzaj) { return element.rodzaj == rodzaj ? element.id : 0; }

// The word for kind 0 or kind 1; nothing for another kind.
QString SlowoRodzaju(int rodzaj, const char* zero, const char* jeden) {
    return rodzaj == 0 ? QString::fromUtf8(zero) : rodzaj == 1 ? QString::fromUtf8(jeden) : QString();
}

// Example: Rodzaj 1 and Podtrzymanie 30 give "Reaguje na wszystkie wejścia", the hours text from
// the nodes list and "30 sekund"; Podtrzymanie 0 reads "bez podtrzymania", and a Rodzaj other than
// 0 or 1 leaves the word empty.
QString OpisNeuronu(const Object_Neuron& n) {
    const QString reaguje = SlowoRodzaju(n.Rodzaj, "dowolne wejście", "wszystkie wejścia");
    const QString podtrzymanie = n.Podtrzymanie == 0 ? QStringLiteral("bez podtrzymania")
                                                     : QStringLiteral("%1 sekund").arg(n.Podtrzymanie);
    return QStringLiteral("Reaguje na %1\nAktywny w godzinach: %2\nPodtrzymanie aktywności: %3")
        .arg(reaguje, TFormNeuronyLista::TekstAktywnosci(n.GodzinaOd, n.GodzinaDo), podtrzymanie);
}

QString OpisPrzycisku(const Object_Przycisk& p) {
    return QStringLiteral("Rodzaj: %1\nOpis: %2").arg(SlowoRodzaju(p.Rodzaj, "klik", "bistabilny"), Tekst(p.Opis));
}

} // namespace

const Object* ZnajdzElement(ElementSieci element) { return Polaczony<Object>(Kontener(element.rodzaj), element.id); }

// Links are only gathered when the element still exists, so links that still carry a deleted
// element's id are not reported.
SynapsyElementu ZbierzSynapsy(ElementSieci element) {
    SynapsyElementu synapsy;
    if (!Synapsy || !ZnajdzElement(element))
        return synapsy;
    for (int i = 0; i < Synapsy->Rozmiar(); ++i) {
        // Every element of Synapsy is taken to be an Object_Synapsa.
        const auto& s = static_cast<const Object_Synapsa&>(*Synapsy->Element(i));
        const int id = element.id;
        bool wychodzi = false;
        bool wchodzi = false;
        // Inputs and buttons are tested only as starts, outputs and event kinds only as ends; a
        // node tests both fields, and one link can set both flags.
        switch (element.rodzaj) {
        case E::Wejscie: wychodzi = s.IdWejscia == id; break;
        case E::Przycisk: wychodzi = s.IdPrzycisku == id; break;
        case E::Wyjscie: wchodzi = s.IdWyjscia == id; break;
        case E::Zdarzenie: wchodzi = s.IdRodzajZdarzeniaWy == id; break;
        case E::Neuron:
            wychodzi = s.IdNeuronuWe == id;
            wchodzi = s.IdNeuronuWy == id;
            break;
        case E::Brak: break;
        }
        if (wchodzi)
            synapsy.wchodzace.push_back(s.Id());
        if (wychodzi)
            synapsy.wychodzace.push_back(s.Id());
    }
    return synapsy;
}

// The checks overwrite in order: a link with IdWejscia 3 and IdPrzycisku 5 starts at button 5, and
// one with IdWejscia 3 and IdNeuronuWe 7 starts at node 7. With none of the three set, the current
// element comes back unchanged.
ElementSieci PoczatekSynapsy(const Object_Synapsa& s, ElementSieci obecny) {
    if (s.IdWejscia != 0)
        obecny = {E::Wejscie, s.IdWejscia};
    if (s.IdPrzycisku != 0)
        obecny = {E::Przycisk, s.IdPrzycisku};
    else if (s.IdNeuronuWe != 0)
        obecny = {E::Neuron, s.IdNeuronuWe};
    return obecny;
}

// Unlike the start, the first nonzero end returns at once, so later fields are never looked at.
ElementSieci KoniecSynapsy(const Object_Synapsa& s, ElementSieci obecny) {
    if (s.IdWyjscia != 0)
        return {E::Wyjscie, s.IdWyjscia};
    if (s.IdNeuronuWy != 0)
        return {E::Neuron, s.IdNeuronuWy};
    if (s.IdRodzajZdarzeniaWy != 0)
        return {E::Zdarzenie, s.IdRodzajZdarzeniaWy};
    return obecny;
}

QString TytulElementu(ElementSieci element) {
    if (!ZnajdzElement(element))
        return {};
    switch (element.rodzaj) {
    case E::Wejscie: return QStringLiteral("Wejście: %1").arg(Tekst(Znajdz<Object_Wejscie>(element)->Nazwa));
    // A button's title shows its Etykieta, not a name.
    case E::Przycisk: return QStringLiteral("Przycisk: %1").arg(Tekst(Znajdz<Object_Przycisk>(element)->Etykieta));
    case E::Wyjscie: return QStringLiteral("Wyjście: %1").arg(Tekst(Znajdz<Object_Wyjscie>(element)->Nazwa));
    case E::Zdarzenie:
        return QStringLiteral("Zdarzenie: %1").arg(Tekst(Znajdz<Object_Rodzaj_Zdarzenia>(element)->Nazwa));
    case E::Neuron: return QStringLiteral("Neuron: %1").arg(Tekst(Znajdz<Object_Neuron>(element)->Nazwa));
    case E::Brak: break;
    }
    return {};
}

QString OpisElementu(ElementSieci element) {
    if (!ZnajdzElement(element))
        return {};
    switch (element.rodzaj) {
    case E::Wejscie: {
        const auto& w = *Znajdz<Object_Wejscie>(element);
        return QStringLiteral("Karta: %1\nNumer wejścia: %2").arg(NazwaKarty(w.IdKarty), QString::number(w.Wejscie));
    }
    case E::Przycisk: return OpisPrzycisku(*Znajdz<Object_Przycisk>(element));
    case E::Wyjscie: {
        const auto& w = *Znajdz<Object_Wyjscie>(element);
        return QStringLiteral("Karta: %1\nNumer wyjścia: %2").arg(NazwaKarty(w.IdKarty), QString::number(w.Wyjscie));
    }
    case E::Zdarzenie: {
        const auto& r = *Znajdz<Object_Rodzaj_Zdarzenia>(element);
        // The text ends with the "Symbol:" label; RysujElement draws the icon itself below the
        // description.
        return QStringLiteral("Grupa zdarzeń: %1\nSymbol:")
            .arg(NazwaLinku(Polaczony<Object_Grupa_Zdarzen>(GrupyZdarzen, r.Grupa)));
    }
    case E::Neuron: return OpisNeuronu(*Znajdz<Object_Neuron>(element));
    case E::Brak: break;
    }
    return {};
}

void RysujElement(QPainter& painter, const QRect& obszar, ElementSieci element) {
    if (!ZnajdzElement(element))
        return;
    // Each drawText reports in zajety the rectangle its wrapped text took; that height plus 5
    // moves the top of the remaining area down, so each part follows the one above it however many
    // lines it wrapped to.
    QRect reszta = obszar.adjusted(5, 5, -5, -5);
    QRect zajety;
    // save and restore keep the bold font to the title; the description uses the painter's own
    // font.
    painter.save();
    QFont pogrubiona = painter.font();
    pogrubiona.setBold(true);
    painter.setFont(pogrubiona);
    painter.drawText(reszta, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, TytulElementu(element), &zajety);
    painter.restore();
    reszta.setTop(reszta.top() + zajety.height() + 5);
    painter.drawText(reszta, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, OpisElementu(element), &zajety);
    reszta.setTop(reszta.top() + zajety.height() + 5);
    if (element.rodzaj != E::Zdarzenie)
        return;
    const QPixmap ikona = IkonaSymbolu(Znajdz<Object_Rodzaj_Zdarzenia>(element)->Symbol, 0);
    // A null pixmap draws nothing, leaving the area below the text empty.
    if (!ikona.isNull())
        painter.drawPixmap(reszta.topLeft(), ikona);
}

// IdRodzaju gives the id only to the field of the matching kind: a start of node 7 sets
// WstepneIdNeuronuWe to 7 and the input, button and event-kind start presets to 0.
void UstawWstepne(TFormSynapsaEdycja& dialog, ElementSieci poczatek, ElementSieci koniec) {
    dialog.WstepneIdWejscia = IdRodzaju(poczatek, E::Wejscie);
    dialog.WstepneIdNeuronuWe = IdRodzaju(poczatek, E::Neuron);
    dialog.WstepneIdPrzycisku = IdRodzaju(poczatek, E::Przycisk);
    dialog.WstepneIdRodzajZdarzeniaWe = IdRodzaju(poczatek, E::Zdarzenie);
    dialog.WstepneIdWyjscia = IdRodzaju(koniec, E::Wyjscie);
    dialog.WstepneIdNeuronuWy = IdRodzaju(koniec, E::Neuron);
    dialog.WstepneIdRodzajZdarzeniaWy = IdRodzaju(koniec, E::Zdarzenie);
}
