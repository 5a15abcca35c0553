/*
 * Builds the user chooser from TFormWyboru. It passes an empty collection for the choice, the
 * given users or the global Uzytkownicy as the source, and five left-aligned text columns read
 * through member pointers. It also passes the not-found message and the maximum-count message.
 */
#include "residents/UnitWyborUzytkownikow.h"

#include "core/Object_Uzytkownik.h"
#include "core/Objects_globals.h"

namespace {

// A text column of the user; the header sorts by the users' kind.
template <class Pole>
KolumnaListy Kolumna(const QString& naglowek, Pole Object_Uzytkownik::*pole, int sortowanie) {
    // The getter keeps the member pointer and casts each element to Object_Uzytkownik, so the
    // column may only be shown over users. The field's str() becomes the cell's text.
    return {naglowek,
            [pole](const Object& e) {
                return QString::fromStdString((static_cast<const Object_Uzytkownik&>(e).*pole).str());
            },
            platform::ui::DoLewej, sortowanie};
}

std::vector<KolumnaListy> Kolumny() {
    // The columns appear in this order, Email first. Each sort number goes to KolumnaListy
    // unchanged: Komentarz gets -1, unlike the other four.
    return {
        Kolumna(QStringLiteral("Email"), &Object_Uzytkownik::Email, 5),
        Kolumna(QStringLiteral("Nazwisko"), &Object_Uzytkownik::Nazwisko, 0),
        Kolumna(QStringLiteral("Imię"), &Object_Uzytkownik::Imie, 1),
        Kolumna(QStringLiteral("Adres"), &Object_Uzytkownik::Adres, 2),
        Kolumna(QStringLiteral("Komentarz"), &Object_Uzytkownik::Komentarz, -1),
    };
}

} // namespace

TFormWyborUzytkownikow::TFormWyborUzytkownikow(QWidget* owner, const Objects_Uzytkownicy* zrodlo)
    : TFormWyboru(owner, std::make_unique<Objects_Uzytkownicy>(), zrodlo ? zrodlo : Uzytkownicy,
                  "FormWyborUzytkownikow", QStringLiteral("Wybierz użytkownika"), Kolumny(),
                  {QStringLiteral("Nie znaleziono użytkownika."),
                   QStringLiteral("Maksymalna ilość użytkowników do wyboru to ")}) {}
