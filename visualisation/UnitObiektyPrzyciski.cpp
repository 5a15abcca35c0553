/*
 * A two-list dialog that picks which buttons a visualisation layer holds. The list of available
 * buttons comes from the global Przyciski collection, and each column reads one field of a button
 * object. Wybierz hands the layer's IdPrzyciskow to the base dialog's selection and returns what
 * the base returns.
 */
#include "visualisation/UnitObiektyPrzyciski.h"

#include <QPushButton>

#include "core/Object_Przycisk.h"
#include "core/Objects_globals.h"
#include "designer/UnitPrzyciskiLista.h"
#include "platform/ui/RysowanieSiatki.h"
#include "visualisation/WizualizacjaElement.h"

namespace {

// Every row object is cast to a button; the lists here are fed only from Przyciski.
const Object_Przycisk& P(const Object& e) { return static_cast<const Object_Przycisk&>(e); }

} // namespace

std::vector<KolumnaListy> TFormObiektyPrzyciski::Kolumny() {
    return {
        {QStringLiteral("Etykieta"), [](const Object& e) { return QString::fromStdString(P(e).Etykieta.str()); }},
        {QStringLiteral("W grupie przycisków"),
         [](const Object& e) { return P(e).IdPrzyciskuRodzic != 0 ? QStringLiteral("Tak") : QStringLiteral("Nie"); },
         platform::ui::DoSrodka},
        {QStringLiteral("Rodzaj"), [](const Object& e) { return TFormPrzyciskiLista::NazwaRodzaju(P(e).Rodzaj); }},
        {QStringLiteral("Opis"), [](const Object& e) { return QString::fromStdString(P(e).Opis.str()); }},
    };
}

TFormObiektyPrzyciski::TFormObiektyPrzyciski(QWidget* owner)
    : TFormDwieListy(owner, [] { return static_cast<Objects*>(Przyciski); }, Kolumny()) {
    setObjectName(QStringLiteral("FormObiektyPrzyciski"));
    setWindowTitle(QStringLiteral("Przyciski w obiekcie"));
    Podpisz(QStringLiteral("Przyciski w obiekcie"), QStringLiteral("Wszystkie dostepne przyciski"));
    ButtonOk->setText(QStringLiteral("&OK"));
    ButtonAnuluj->setText(QStringLiteral("&Anuluj"));
}

bool TFormObiektyPrzyciski::Wybierz(WIZUALIZACJA_ELEMENT& warstwa) { return TFormDwieListy::Wybierz(warstwa.IdPrzyciskow); }
