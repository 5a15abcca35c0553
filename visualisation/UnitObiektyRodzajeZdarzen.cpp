/*
 * Provides the picker for a layer's event kinds: a two-list dialog over the global RodzajeZdarzen
 * container, whose Wybierz edits the layer's IdRodzajowZdarzen list in place. NazwaGrupyZdarzen
 * fills the picker's description column and also the designer's event grid.
 */
#include "visualisation/UnitObiektyRodzajeZdarzen.h"

#include <QPushButton>

#include "core/Object_Grupa_Zdarzen.h"
#include "core/Object_Rodzaj_Zdarzenia.h"
#include "core/Objects_globals.h"
#include "visualisation/WizualizacjaElement.h"

QString NazwaGrupyZdarzen(const Object& rodzaj) {
    // Grupa holds only an id. The group is found by that id in GrupyZdarzen, and a null result
    // gives an empty string rather than an error.
    const auto* grupa = Polaczony<Object_Grupa_Zdarzen>(GrupyZdarzen,
                                                        static_cast<const Object_Rodzaj_Zdarzenia&>(rodzaj).Grupa);
    return grupa ? QString::fromStdString(grupa->Nazwa.str()) : QString();
}

std::vector<KolumnaListy> TFormObiektyRodzajeZdarzen::Kolumny() {
    return {
        {QStringLiteral("Etykieta"),
         [](const Object& e) {
             return QString::fromStdString(static_cast<const Object_Rodzaj_Zdarzenia&>(e).Nazwa.str());
         }},
        {QStringLiteral("Opis"), NazwaGrupyZdarzen},
        {QStringLiteral("Rodzaj"), [](const Object&) { return QString(); }},
    };
}

TFormObiektyRodzajeZdarzen::TFormObiektyRodzajeZdarzen(QWidget* owner)
    : TFormDwieListy(owner, [] { return static_cast<Objects*>(RodzajeZdarzen); }, Kolumny()) {
    setObjectName(QStringLiteral("FormObiektyRodzajeZdarzen"));
    setWindowTitle(QStringLiteral("Zdarzenia sygnalizowane w obiekcie"));
    Podpisz(QStringLiteral("Zdarzenia sygnalizowane w obiekcie"), QStringLiteral("Wszystkie dostepne zdazrenia"));
    ButtonOk->setText(QStringLiteral("&OK"));
    ButtonAnuluj->setText(QStringLiteral("&Anuluj"));
}

bool TFormObiektyRodzajeZdarzen::Wybierz(WIZUALIZACJA_ELEMENT& warstwa) {
    return TFormDwieListy::Wybierz(warstwa.IdRodzajowZdarzen);
}
