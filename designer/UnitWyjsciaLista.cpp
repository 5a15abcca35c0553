/*
 * Builds the pick list of the outputs from the Wyjscia container, with four columns: the output's
 * name, the names of its linked board and controller through NazwaLinku, and its number aligned
 * right. An output with no board or no controller leaves that column to whatever NazwaLinku gives
 * for the empty link.
 */
#include "designer/UnitWyjsciaLista.h"

#include "core/Object_Karta.h"
#include "core/Object_Wyjscie.h"
#include "core/Objects_globals.h"
#include "devices/Object_Zarvo_Centrala.h"

namespace {

// Valid only for elements of the Wyjscia container, which is the only one this list is built on.
const Object_Wyjscie& W(const Object& e) { return static_cast<const Object_Wyjscie&>(e); }

std::vector<KolumnaListy> Kolumny() {
    return {
        {QStringLiteral("Nazwa wyjścia"), [](const Object& e) { return QString::fromStdString(W(e).Nazwa.str()); }},
        {QStringLiteral("Nazwa karty"), [](const Object& e) { return NazwaLinku(W(e).Karta); }},
        {QStringLiteral("Nazwa centrali"),
         [](const Object& e) { return NazwaLinku(static_cast<const Object_Zarvo_Centrala*>(W(e).Centrala)); }},
        {QStringLiteral("Wyjscie"), [](const Object& e) { return QString::number(W(e).Wyjscie); },
         platform::ui::DoPrawej},
    };
}

} // namespace

TFormWyjsciaLista::TFormWyjsciaLista(QWidget* owner) : TFormWyborElementu(owner, Kontener<Wyjscia>, Kolumny()) {
    setObjectName(QStringLiteral("FormWyjsciaLista"));
    setWindowTitle(QStringLiteral("Wyjścia"));
}
