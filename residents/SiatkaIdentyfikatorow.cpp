#include "residents/SiatkaIdentyfikatorow.h"

#include <QPainter>

#include <chrono>

#include "core/KontrolaTekstu.h"
#include "core/Object_Identyfikator.h"
#include "core/Object_Rodzaj_Identyfikatora.h"
#include "core/Objects_globals.h"
#include "platform/ui/DrawGrid.h"

namespace ui = platform::ui;

namespace {

const Object_Identyfikator& I(const Object& e) { return static_cast<const Object_Identyfikator&>(e); }

// A temporary code's serial as the decimal number the code was typed as.
KolumnaListy KolumnaNumeru(ui::DrawGrid& siatka, bool kodDziesietnie) {
    return {QStringLiteral("Nr seryjny"), {}, ui::DoLewej, 0,
            [&siatka, kodDziesietnie](QPainter& painter, const QRect& komorka, const Object& e) {
                const auto& identyfikator = I(e);
                const auto liczba = kodDziesietnie && identyfikator.Rodzaj() == 4
                                        ? LiczbaHex32(identyfikator.NumerSeryjny())
                                        : std::nullopt;
                if (liczba)
                    ui::RysujTekstKomorki(siatka, painter, komorka, QString::number(*liczba), 1, ui::DoPrawej);
                else
                    ui::RysujTekstKomorki(siatka, painter, komorka, identyfikator.NumerSeryjny().str(), 1,
                                          ui::DoLewej);
                return 0;
            }};
}

} // namespace

QString TekstCzasu(DataCzas czas, bool zMilisekundami) {
    using namespace std::chrono;
    if (!Ustawiona(czas))
        return {};
    const auto sekundy = floor<seconds>(czas);
    QString tekst = QString::fromStdString(platform::db::formatDateTime(sekundy));
    if (zMilisekundami)
        tekst += QStringLiteral(".%1").arg(duration_cast<milliseconds>(czas - sekundy).count(), 3, 10, QLatin1Char('0'));
    return tekst;
}

void UstawSiatkeIdentyfikatorow(ui::DrawGrid& siatka, Objects_Identyfikatory& lista, std::vector<KolumnaListy> dalsze,
                                bool kodDziesietnie, std::function<bool(const Object_Identyfikator&)> czerwony) {
    std::vector<KolumnaListy> kolumny = {
        KolumnaNumeru(siatka, kodDziesietnie),
        {QStringLiteral("Użycia"), [](const Object& e) { return QString::number(I(e).LicznikUzycia); },
         ui::DoPrawej},
        {QStringLiteral("Data dodania"), [](const Object& e) { return TekstCzasu(I(e).DataCzasUtworzenia, true); }},
        {QStringLiteral("Rodzaj"),
         [](const Object& e) {
             return RodzajeIdentyfikatorow ? QString::fromStdString(RodzajeIdentyfikatorow->Nazwa(I(e).Rodzaj()))
                                           : QString();
         }},
    };
    for (KolumnaListy& kolumna : dalsze)
        kolumny.push_back(std::move(kolumna));
    Objects* kontener = &lista;
    UstawSiatkeListy(siatka, [kontener] { return kontener; }, kolumny);
    siatka.setCellPainter([&siatka, kontener, kolumny, czerwony](QPainter& painter, int kolumna, int wiersz,
                                                                 const QRect& komorka) {
        if (wiersz >= 1 && wiersz <= kontener->Rozmiar() && czerwony(I(*kontener->Element(wiersz - 1))))
            painter.setPen(QColor(Qt::red));
        RysujKomorkeListy(siatka, painter, komorka, kolumna, wiersz, kontener, kolumny);
    });
    QObject::connect(&siatka, &ui::DrawGrid::headerClicked, &siatka, [&siatka, kontener](int kolumna) {
        if (kolumna <= 1)
            kontener->Sortuj(0);
        siatka.viewport()->update();
    });
}
