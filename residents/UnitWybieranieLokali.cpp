/*
 * Builds the flat picker on the shared picker form: an address list as a filter, the flats'
 * columns with their number, and choice marks. Listuj keeps the flats of the picked address whose
 * number in the controller falls in a token's range. Wybierz shows the form over its own list and
 * the caller's set.
 */
#include "residents/UnitWybieranieLokali.h"

#include <algorithm>

#include "core/Object_Adres.h"
#include "core/Objects_globals.h"
#include "residents/FiltrWybierania.h"
#include "residents/KolumnyLokali.h"

TFormWybieranieLokali* FormWybieranieLokali = nullptr;

namespace {

OpisWybierania Opis() {
    OpisWybierania opis;
    opis.nazwaFormy = "FormWybieranieLokali";
    opis.nazwaFiltru = "EditLokale";
    opis.etykietaFiltru = QStringLiteral("Lokal w centrali ZARVO");
    opis.lista = ListaFiltru{"ComboBoxIdAdresu", QStringLiteral("Adres"), [] { return static_cast<Objects*>(Adresy); },
                             [](const Object& e) {
                                 const auto& adres = static_cast<const Object_Adres&>(e);
                                 return QString::fromStdString(adres.Ulica.str() + " " + adres.Numer.str());
                             }};
    opis.kolumny = KolumnyLokaliZNumerem(platform::ui::DoLewej);
    opis.zWyborem = true;
    opis.brakWierszy = QStringLiteral("Nie ma żadnych wybranych lokali.");
    return opis;
}

} // namespace

TFormWybieranieLokali::TFormWybieranieLokali(QWidget* owner) : TFormWybierania(owner, Opis()) {
    EditLokale = EditFiltr;
    ComboBoxIdAdresu = ComboBoxFiltr;
}

bool TFormWybieranieLokali::Wybierz(std::set<int>& zaznaczone) {
    return PokazWlasne(QStringLiteral("Wybieralnie lokali"), Lista, zaznaczone);
}

void TFormWybieranieLokali::Listuj(Objects& widoczne) {
    // Tokeny is left with only the tokens that read as number ranges; the others take no part in
    // the match.
    std::vector<ZakresNumerow> zakresy;
    QStringList liczbowe;
    for (const QString& token : Tokeny)
        if (const auto zakres = ZakresTokenu(token)) {
            zakresy.push_back(*zakres);
            liczbowe.append(token);
        }
    Tokeny = liczbowe;
    if (!Lokale)
        return;
    // Filtr gives 0 when no address is picked, which lets flats of every address through.
    const int adres = Filtr();
    for (int i = 0; i < Lokale->Rozmiar(); ++i) {
        auto* lokal = static_cast<Object_Lokal*>(Lokale->Element(i));
        const bool pasuje = (adres == 0 || lokal->IdAdresu == adres) &&
                            (zakresy.empty() || std::any_of(zakresy.begin(), zakresy.end(), [lokal](const auto& z) {
                                 return z.Zawiera(lokal->LokalCentralaZarvo);
                             }));
        // A chosen flat is listed even outside the filter: with address 5 picked, a chosen flat of
        // address 7 still shows.
        if (pasuje || Zaznaczony(lokal->Id()))
            widoczne.Dodaj(lokal);
    }
}
