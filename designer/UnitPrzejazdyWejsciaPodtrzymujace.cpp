/*
 * Sets up the chooser of a passage's holding inputs over the global Wejscia. The base class gets a
 * container lambda and a single name column; this constructor only names and labels the grids and
 * buttons.
 */
#include "designer/UnitPrzejazdyWejsciaPodtrzymujace.h"

#include <QPushButton>

#include "core/Object_Wejscie.h"
#include "core/Objects_globals.h"
#include "platform/ui/DrawGrid.h"

TFormPrzejazdyWejsciaPodtrzymujace::TFormPrzejazdyWejsciaPodtrzymujace(QWidget* owner)
    : TFormDwieListy(owner, [] { return static_cast<Objects*>(Wejscia); },
                     {{QStringLiteral("Nazwa"), [](const Object& e) {
                           return QString::fromStdString(static_cast<const Object_Wejscie&>(e).Nazwa.str());
                       }}}) {
    setObjectName(QStringLiteral("FormPrzejazdyWejsciaPodtrzymujace"));
    setWindowTitle(QStringLiteral("Czujniki utrzymujace przejazd"));
    Podpisz(QStringLiteral("Wejścia wybrane"), QStringLiteral("Wejścia dostępne"));
    DrawGridWybrane->setObjectName(QStringLiteral("DrawGridWejsciaWybrane"));
    DrawGridDostepne->setObjectName(QStringLiteral("DrawGridWejsciaDostepne"));
    ButtonOk->setText(QStringLiteral("&OK"));
    ButtonAnuluj->setText(QStringLiteral("&Anuluj"));
}
