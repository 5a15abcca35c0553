/*
 * Builds the keypad picker on the shared picker form: a list of controllers as a filter, shown by
 * name, serial and address; a name filter; and Nazwa and Numer columns. Unlike the flat and group
 * pickers it sets no choice marks. Wybierz shows the form over the caller's container.
 */
#include "residents/UnitWybieranieZarvoKlawiatur.h"

#include "core/Objects_globals.h"
#include "devices/Object_Zarvo_Centrala.h"
#include "devices/Object_Zarvo_Klawiatura.h"
#include "residents/FiltrWybierania.h"

TFormWybieranieZarvoKlawiatur* FormWybieranieZarvoKlawiatur = nullptr;

namespace {

// Shorthand for the keypad view of an element the picker lists.
const Object_Zarvo_Klawiatura& K(const Object& e) { return static_cast<const Object_Zarvo_Klawiatura&>(e); }

OpisWybierania Opis() {
    OpisWybierania opis;
    opis.nazwaFormy = "FormWybieranieZarvoKlawiatur";
    opis.nazwaFiltru = "EditZarvoKlawiatury";
    opis.etykietaFiltru = QStringLiteral("Klawiatura ZARVO");
    opis.lista = ListaFiltru{"ComboBoxIdCentrali", QStringLiteral("Centrala ZARVO"),
                             [] { return static_cast<Objects*>(Centrale); },
                             [](const Object& e) {
                                 const auto& centrala = static_cast<const Object_Zarvo_Centrala&>(e);
                                 // Each controller entry reads name, serial, then address; a
                                 // controller named A with serial 12 and address 3 shows as "A
                                 // SN:12 AD:3".
                                 return QStringLiteral("%1 SN:%2 AD:%3")
                                     .arg(QString::fromStdString(centrala.Nazwa.str()))
                                     .arg(centrala.NumerSeryjny)
                                     .arg(centrala.Adres);
                             }};
    opis.kolumny = {
        {QStringLiteral("Nazwa"), [](const Object& e) { return QString::fromStdString(K(e).Nazwa.str()); }},
        {QStringLiteral("Numer"), [](const Object& e) { return QString::number(K(e).Numer); }},
    };
    opis.brakWierszy = QStringLiteral("Nie ma żdnych wybranych klawiatur.");
    return opis;
}

} // namespace

TFormWybieranieZarvoKlawiatur::TFormWybieranieZarvoKlawiatur(QWidget* owner) : TFormWybierania(owner, Opis()) {
    EditZarvoKlawiatury = EditFiltr;
    ComboBoxIdCentrali = ComboBoxFiltr;
}

bool TFormWybieranieZarvoKlawiatur::Wybierz(Objects_Zarvo_Klawiatury& klawiatury) {
    // Calls Pokaz with the caller's container and null, not PokazWlasne over a list of its own as
    // the flat and group pickers do.
    return Pokaz(QStringLiteral("Wybieralnie klawiatur"), klawiatury, nullptr);
}

void TFormWybieranieZarvoKlawiatur::Listuj(Objects& widoczne) {
    if (!Klawiatury)
        return;
    // 0 from Filtr means no controller is picked, so keypads of every controller pass.
    const int centrala = Filtr();
    for (int i = 0; i < Klawiatury->Rozmiar(); ++i) {
        Object* klawiatura = Klawiatury->Element(i);
        // Both filters must hold; with no choice marks, a keypad outside them is never listed.
        if ((centrala == 0 || K(*klawiatura).IdCentralaZarvoGsm == centrala) &&
            (Tokeny.isEmpty() || NazwaZawieraToken(Tokeny, K(*klawiatura).Nazwa.str())))
            widoczne.Dodaj(klawiatura);
    }
}
