/*
 * Builds the pick list of the inputs from the Wejscia container, with three columns: the input's
 * name, the name of its linked board through NazwaLinku, and its number aligned right. Each column
 * reads the element through W.
 */
#include "designer/UnitWejsciaLista.h"

#include "core/Object_Karta.h"
#include "core/Object_Wejscie.h"
#include "core/Objects_globals.h"

namespace {

// Valid only for elements of the Wejscia container, which is the only one this list is built on.
const Object_Wejscie& W(const Object& e) { return static_cast<const Object_Wejscie&>(e); }

std::vector<KolumnaListy> Kolumny() {
    return {
        {QStringLiteral("Nazwa wejścia"), [](const Object& e) { return QString::fromStdString(W(e).Nazwa.str()); }},
        {QStringLiteral("Nazwa karty"), [](const Object& e) { return NazwaLinku(W(e).Karta); }},
        {QStringLiteral("Wejscie"), [](const Object& e) { return QString::number(W(e).Wejscie); },
         platform::ui::DoPrawej},
    };
}

} // namespace

TFormWejsciaLista::TFormWejsciaLista(QWidget* owner) : TFormWyborElementu(owner, Kontener<Wejscia>, Kolumny()) {
    setObjectName(QStringLiteral("FormWejsciaLista"));
    setWindowTitle(QStringLiteral("Wejścia"));
}
