/*
 * Describes the button pick list: Kolumny gives three text columns read from each button, and the
 * constructor hands them with the Przyciski container to TFormWyborElementu.
 */
#include "designer/UnitPrzyciskiLista.h"

#include "core/Object_Przycisk.h"
#include "core/Objects_globals.h"

namespace {

// Valid only for objects taken from Przyciski, which the list is built on.
const Object_Przycisk& P(const Object& e) { return static_cast<const Object_Przycisk&>(e); }

} // namespace

std::vector<KolumnaListy> TFormPrzyciskiLista::Kolumny() {
    return {
        {QStringLiteral("Etykieta"), [](const Object& e) { return QString::fromStdString(P(e).Etykieta.str()); }},
        {QStringLiteral("Opis"), [](const Object& e) { return QString::fromStdString(P(e).Opis.str()); }},
        {QStringLiteral("Rodzaj"), [](const Object& e) { return TFormPrzyciskiLista::NazwaRodzaju(P(e).Rodzaj); }},
    };
}

TFormPrzyciskiLista::TFormPrzyciskiLista(QWidget* owner)
    : TFormWyborElementu(owner, [] { return static_cast<Objects*>(Przyciski); }, Kolumny()) {
    setObjectName(QStringLiteral("FormPrzyciskiLista"));
    setWindowTitle(QStringLiteral("Przyciski"));
}

QString TFormPrzyciskiLista::NazwaRodzaju(int rodzaj) {
    switch (rodzaj) {
    case Object_Przycisk::Klik: return QStringLiteral("Klik");
    case Object_Przycisk::Bistabilny: return QStringLiteral("Bistabilny");
    // Any other stored value shows an empty cell.
    default: return {};
    }
}
