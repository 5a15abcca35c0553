#include "residents/KolumnyLokali.h"

#include "core/Object_Adres.h"
#include "core/Object_Lokal.h"

namespace {

const Object_Lokal& L(const Object& e) { return static_cast<const Object_Lokal&>(e); }

} // namespace

std::vector<KolumnaListy> KolumnyLokali(bool sortowane) {
    const auto rodzaj = [sortowane](int r) { return sortowane ? r : -1; };
    return {
        {QStringLiteral("Ulica"),
         [](const Object& e) { return L(e).Adres ? QString::fromStdString(L(e).Adres->Ulica.str()) : QString(); },
         platform::ui::DoLewej, rodzaj(0)},
        {QStringLiteral("Numer"),
         [](const Object& e) { return L(e).Adres ? QString::fromStdString(L(e).Adres->Numer.str()) : QString(); },
         platform::ui::DoLewej, rodzaj(1)},
        {QStringLiteral("Lokal"), [](const Object& e) { return QString::fromStdString(L(e).Lokal.str()); },
         platform::ui::DoLewej, rodzaj(2)},
    };
}

KolumnaListy KolumnaNumeruWCentrali(int wyrownanie) {
    return {QStringLiteral("Nr w centrali"),
            [](const Object& e) {
                const int numer = L(e).LokalCentralaZarvo;
                return numer >= 1 ? QString::number(numer) : QString();
            },
            wyrownanie};
}

std::vector<KolumnaListy> KolumnyPrzezLokal(std::vector<KolumnaListy> kolumny,
                                            std::function<const Object_Lokal*(const Object&)> lokal) {
    for (KolumnaListy& kolumna : kolumny) {
        kolumna.tekst = [tekst = std::move(kolumna.tekst), lokal](const Object& e) {
            const Object_Lokal* l = lokal(e);
            return l ? tekst(*l) : QString();
        };
        kolumna.sortowanie = -1;
    }
    return kolumny;
}
