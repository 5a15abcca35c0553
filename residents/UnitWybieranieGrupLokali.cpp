/*
 * Builds the flat-group picker on the shared picker form from a description: one Nazwa column, a
 * name filter and choice marks. Listuj decides which groups the grid shows, and Wybierz shows the
 * form over the form's own list and the caller's set.
 */
#include "residents/UnitWybieranieGrupLokali.h"

#include "core/Objects_globals.h"
#include "residents/FiltrWybierania.h"

TFormWybieranieGrupLokali* FormWybieranieGrupLokali = nullptr;

namespace {

OpisWybierania Opis() {
    OpisWybierania opis;
    opis.nazwaFormy = "FormWybieranieGrupLokali";
    opis.nazwaFiltru = "EditGrupyLokali";
    opis.etykietaFiltru = QStringLiteral("Grupa lokali");
    opis.kolumny = {{QStringLiteral("Nazwa"), [](const Object& e) {
                         return QString::fromStdString(static_cast<const Object_Grupa_Lokali&>(e).Nazwa.str());
                     }}};
    opis.zWyborem = true;
    opis.brakWierszy = QStringLiteral("Nie ma żdnych wybranych grup lokali.");
    return opis;
}

} // namespace

TFormWybieranieGrupLokali::TFormWybieranieGrupLokali(QWidget* owner) : TFormWybierania(owner, Opis()) {
    // The shared form's filter edit, reached here under this form's own name.
    EditGrupyLokali = EditFiltr;
}

bool TFormWybieranieGrupLokali::Wybierz(std::set<int>& zaznaczone) {
    return PokazWlasne(QStringLiteral("Wybieralnie lokali"), Lista, zaznaczone);
}

void TFormWybieranieGrupLokali::Listuj(Objects& widoczne) {
    if (!GrupyLokali)
        return;
    for (int i = 0; i < GrupyLokali->Rozmiar(); ++i) {
        auto* grupa = static_cast<Object_Grupa_Lokali*>(GrupyLokali->Element(i));
        // A chosen group stays listed even when its name matches no token, and with no tokens
        // every group shows.
        if (Zaznaczony(grupa->Id()) || Tokeny.isEmpty() || NazwaZawieraToken(Tokeny, grupa->Nazwa.str()))
            widoczne.Dodaj(grupa);
    }
}
