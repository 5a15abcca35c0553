/*
 * Builds the column sets of the flat lists. The base set holds address and designation columns;
 * the grid set adds controller, pin, transponder, state, phone and e-mail columns; a numbered set
 * serves picked flats; and a wrapper shows a referenced flat's columns for other elements. Each
 * column is a KolumnaListy of header, text function, alignment and sort kind, where -1 means no
 * sorting. RysujKomorkeLokalu paints a grid cell from one set that is built on its first call.
 */
#include "residents/KolumnyLokali.h"

#include <QPainter>
#include <QStringList>

#include "core/Object_Adres.h"
#include "core/Object_Lokal.h"
#include "core/Object_Uzytkownik.h"
#include "core/Object_Uzytkownik_Lokal.h"
#include "core/Objects_globals.h"
#include "devices/Object_Zarvo_Centrala.h"
#include "residents/UzytkownicyLokali.h"

namespace {

// An unchecked downcast: every column here reads its element as a flat, and KolumnyPrzezLokal
// hands them the flat itself.
const Object_Lokal& L(const Object& e) { return static_cast<const Object_Lokal&>(e); }

QString NazwaCentrali(int id) {
    // Gives an empty name when the id names no controller, which includes 0.
    const auto* centrala = Polaczony<Object_Zarvo_Centrala>(Centrale, id);
    return centrala ? QString::fromStdString(centrala->Nazwa.str()) : QString();
}

// Asked per painted cell: the residents come from the index by flat.
QString EmaileUzytkownikow(int idLokalu) {
    QStringList emaile;
    // Residents missing from the model or without an e-mail are skipped, so no empty item appears
    // between commas. A flat with no residents gives an empty cell.
    for (int id : UzytkownicyLokaluZIndeksu(idLokalu)) {
        const auto* uzytkownik = Uzytkownicy ? static_cast<const Object_Uzytkownik*>(Uzytkownicy->Znajdz(id)) : nullptr;
        if (uzytkownik && !uzytkownik->Email.empty())
            emaile << QString::fromStdString(uzytkownik->Email.str());
    }
    return emaile.join(QStringLiteral(", "));
}

} // namespace

std::vector<KolumnaListy> KolumnySiatkiLokali() {
    // Starts from the sorted base set, so the grid's first three columns keep sort kinds 0, 1 and
    // 2.
    std::vector<KolumnaListy> kolumny = KolumnyLokali(true);
    const std::vector<KolumnaListy> dalsze = {
        {QStringLiteral("Centrala ZARVO"), [](const Object& e) { return NazwaCentrali(L(e).IdCentralaZarvoGsm); },
         platform::ui::DoLewej, 3},
        {QStringLiteral("Pin"), [](const Object& e) { return QString::number(L(e).Pin); }, platform::ui::DoPrawej, 5},
        {QStringLiteral("Lokal centrali ZARVO"),
         [](const Object& e) {
             // A number below 1 shows as an empty cell rather than as 0 or a negative value.
             return L(e).LokalCentralaZarvo >= 1 ? QString::number(L(e).LokalCentralaZarvo) : QString();
         },
         platform::ui::DoPrawej, 4},
        {QStringLiteral("Transpondery"), [](const Object& e) { return QString::number(L(e).LiczbaIdentyfikatorow); },
         platform::ui::DoPrawej, 0, {}, [](const Object& e) { return L(e).LiczbaIdentyfikatorow == 0; }},
        {QStringLiteral("Wyłączony"),
         [](const Object& e) { return L(e).Wylaczony ? QStringLiteral("Tak") : QStringLiteral("Nie"); },
         platform::ui::DoSrodka, 0},
        {QStringLiteral("Telefon przekierowania domofonu"),
         [](const Object& e) { return QString::fromStdString(L(e).TelefonDomofonu.str()); }, platform::ui::DoLewej, 0},
        {QStringLiteral("Email użytkowników"), [](const Object& e) { return EmaileUzytkownikow(e.Id()); },
         platform::ui::DoLewej, 0},
    };
    kolumny.insert(kolumny.end(), dalsze.begin(), dalsze.end());
    return kolumny;
}

std::vector<KolumnaListy> KolumnyLokali(bool sortowane) {
    // For an unsorted set every column gets kind -1, so a header click leaves the order as it is.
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

std::vector<KolumnaListy> KolumnyLokaliZNumerem(int wyrownanie) {
    // The number column comes first, with no sort kind given, and the unsorted base columns follow
    // it.
    std::vector<KolumnaListy> kolumny = {{QStringLiteral("Nr w centrali"),
                                          [](const Object& e) {
                                              const int numer = L(e).LokalCentralaZarvo;
                                              return numer >= 1 ? QString::number(numer) : QString();
                                          },
                                          wyrownanie}};
    for (KolumnaListy& kolumna : KolumnyLokali(false))
        kolumny.push_back(std::move(kolumna));
    return kolumny;
}

std::vector<KolumnaListy> KolumnyPrzezLokal(std::vector<KolumnaListy> kolumny,
                                            std::function<const Object_Lokal*(const Object&)> lokal) {
    for (KolumnaListy& kolumna : kolumny) {
        // The wrapper maps the row's element to its flat with lokal and runs the moved-in old text
        // function on that flat. An element without a flat shows an empty cell.
        kolumna.tekst = [tekst = std::move(kolumna.tekst), lokal](const Object& e) {
            const Object_Lokal* l = lokal(e);
            return l ? tekst(*l) : QString();
        };
        // Kind -1, as in the unsorted base set, so no wrapped column sorts.
        kolumna.sortowanie = -1;
    }
    return kolumny;
}

void RysujKomorkeLokalu(const Objects& lokale, platform::ui::DrawGrid& siatka, QPainter& painter, int kolumna,
                        int wiersz, const QRect& komorka) {
    // A function-local static, so the set is built on the first paint and reused for every later
    // cell.
    static const std::vector<KolumnaListy> kolumny = KolumnySiatkiLokali();
    // Mapping the row to an element and painting are left to RysujKomorkeListy, working over the
    // flats passed in.
    RysujKomorkeListy(siatka, painter, komorka, kolumna, wiersz, &lokale, kolumny);
}
