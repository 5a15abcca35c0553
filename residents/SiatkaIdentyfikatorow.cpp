/*
 * Builds and keeps in step the grid of an identifier list: its columns, its red rows and its
 * header sort, and also the delete, cut, paste and add actions. Each action changes the list and
 * then calls OdswiezIdentyfikatory to reset the row count and repaint. Grid rows count from 1 and
 * list positions from 0, so every action subtracts one. Before an entry is added or kept, its code
 * is checked for a duplicate against the list itself and against the global Identyfikatory model.
 */
#include "residents/SiatkaIdentyfikatorow.h"

#include <QPainter>

#include <algorithm>
#include <chrono>

#include "core/KontrolaTekstu.h"
#include "core/Object_Identyfikator.h"
#include "core/Object_Rodzaj_Identyfikatora.h"
#include "core/Objects_globals.h"
#include "core/Schowek.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/DrawGrid.h"
#include "residents/OdczytKodow.h"

namespace ui = platform::ui;

namespace {

// Every column and colour callback here casts its row with this unchecked cast, so the container
// given to the grid must hold only identifiers.
const Object_Identyfikator& I(const Object& e) { return static_cast<const Object_Identyfikator&>(e); }

// A temporary code's serial as the decimal number the code was typed as.
KolumnaListy KolumnaNumeru(ui::DrawGrid& siatka, bool kodDziesietnie) {
    // This column paints its own cell. The stored serial text is drawn left-aligned when decimal
    // display is off, when the kind is not 4, or when LiczbaHex32 gives no number.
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
    // A time that is not set gives an empty cell, not a formatted zero time.
    if (!Ustawiona(czas))
        return {};
    // The whole seconds go through the database formatter, and the rest is added as three
    // zero-padded digits: 12 ms left over becomes ".012".
    const auto sekundy = floor<seconds>(czas);
    QString tekst = QString::fromStdString(platform::db::formatDateTime(sekundy));
    if (zMilisekundami)
        tekst += QStringLiteral(".%1").arg(duration_cast<milliseconds>(czas - sekundy).count(), 3, 10, QLatin1Char('0'));
    return tekst;
}

std::vector<KolumnaListy> KolumnyOkresu() {
    return {{QStringLiteral("Aktywny od"), [](const Object& e) { return TekstCzasu(I(e).OgraniczenieOd); }},
            {QStringLiteral("Aktywny do"), [](const Object& e) { return TekstCzasu(I(e).OgraniczenieDo); }}};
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
    // The dialog's own columns come after the shared ones, so headers 0 and 1 stay fixed for the
    // sort handler below.
    for (KolumnaListy& kolumna : dalsze)
        kolumny.push_back(std::move(kolumna));
    // The grid and the header handler keep this raw pointer, so the list must outlive the grid's
    // use of it.
    Objects* kontener = &lista;
    KolorWiersza kolor;
    // With no condition the colour callback stays empty and no row is tinted.
    if (czerwony)
        kolor = [czerwony](const Object& e) { return czerwony(I(e)) ? QColor(Qt::red) : QColor(); };
    UstawSiatkeListy(siatka, [kontener] { return kontener; }, kolumny, std::move(kolor));
    QObject::connect(&siatka, &ui::DrawGrid::headerClicked, &siatka, [&siatka, kontener](int kolumna) {
        // Headers 0 and 1 both sort by serial through key 0; any other header only repaints.
        if (kolumna <= 1)
            kontener->Sortuj(0);
        siatka.viewport()->update();
    });
}

void OdswiezIdentyfikatory(ui::DrawGrid& siatka, const Objects_Identyfikatory& lista, int wiersz) {
    ui::UstawLiczbeWierszy(siatka, lista.Rozmiar());
    if (wiersz != -1)
        siatka.setRow(wiersz);
    siatka.viewport()->update();
}

void UsunZaznaczoneIdentyfikatory(ui::DrawGrid& siatka, Objects_Identyfikatory& lista) {
    // There is nothing to delete, so the operator is not asked.
    if (lista.Rozmiar() == 0)
        return;
    if (ui::MessageBox(siatka.window(), QStringLiteral("Usuwanie identyfikatorów"),
                       QStringLiteral("Czy na pewno usunąć wybrane identyfikatory?"), ui::Icon::Question,
                       ui::Yes | ui::No, ui::Yes) != ui::Yes)
        return;
    const auto [pierwszy, ostatni] = siatka.selectedRows();
    // Grid rows count from 1. With rows 2 to 4 selected, list positions 3, 2 and 1 are removed,
    // bottom first, so each removal leaves the positions still to go where they were. The range is
    // clamped to the list's size and to row 1.
    for (int wiersz = std::min(ostatni, lista.Rozmiar()); wiersz >= std::max(pierwszy, 1); --wiersz)
        lista.UsunNaPozycji(wiersz - 1);
    lista.SortujPonownie();
    OdswiezIdentyfikatory(siatka, lista, -1);
}

void WytnijZaznaczoneIdentyfikatory(ui::DrawGrid& siatka, Objects_Identyfikatory& lista) {
    const auto [pierwszy, ostatni] = siatka.selectedRows();
    // A first row below 1 means no data row is selected, so nothing is cut.
    if (pierwszy < 1)
        return;
    WytnijDoSchowka(lista, pierwszy - 1, ostatni - 1);
    OdswiezIdentyfikatory(siatka, lista, -1);
}

bool WklejIdentyfikatory(ui::DrawGrid& siatka, Objects_Identyfikatory& lista) {
    if (!Schowek || Schowek->Rozmiar() == 0)
        return false;
    // The pasted entries are appended from this position on, and only they are checked.
    const int pierwszy = lista.Rozmiar();
    WklejZeSchowka(lista);
    // An entry the model does not hold by id is stored as a new row: one
    // whose code was read in since it was cut, into the list or the model,
    // would be a second identifier of that code.
    bool powtorzony = false;
    // The loop walks backwards, so removing entry i leaves the indices below it unchanged.
    for (int i = lista.Rozmiar() - 1; i >= pierwszy; --i) {
        const auto& wpis = I(*lista.Element(i));
        // An entry whose id the model still holds is the stored identifier itself, so it is kept.
        if (Identyfikatory && Identyfikatory->Znajdz(wpis.Id()))
            continue;
        // The list finds the first of a code in its order, in any letter case.
        const Object_Identyfikator* pierwszyTaki = lista.ZnajdzNumer(wpis.Rodzaj(), wpis.NumerSeryjny());
        // An entry is a duplicate when the list's first match for its code is another entry, or
        // when the model holds the code under any id.
        if ((pierwszyTaki && pierwszyTaki != &wpis) ||
            (Identyfikatory && Identyfikatory->ZnajdzNumer(wpis.Rodzaj(), wpis.NumerSeryjny()))) {
            lista.UsunNaPozycji(i);
            powtorzony = true;
        }
    }
    // Selects the last row: the last pasted entry, or the old last row when every pasted entry was
    // dropped.
    OdswiezIdentyfikatory(siatka, lista, lista.Rozmiar());
    if (powtorzony)
        ui::MessageBox(siatka.window(), QStringLiteral("Wklejanie identyfikatorów"), IdentyfikatorIstnieje(),
                       ui::Icon::Warning);
    // True even when every pasted entry was dropped, because the clipboard held something.
    return true;
}

QString IdentyfikatorIstnieje() { return QStringLiteral("Wprowadzony identyfikator już istnieje."); }

bool IdentyfikatorWModelu(QWidget* okno, const QString& tytul, int rodzaj, const std::string& kod) {
    // Without a loaded model, no code counts as stored.
    if (!Identyfikatory || !Identyfikatory->ZnajdzNumer(rodzaj, kod))
        return false;
    ui::MessageBox(okno, tytul, IdentyfikatorIstnieje(), ui::Icon::Warning);
    return true;
}

bool DodajOdczytany(ui::DrawGrid& siatka, Objects_Identyfikatory& lista, const KodOdczytany& odczyt,
                    const QString& tytul, int idUzytkownika, int idLokalu) {
    // An empty code, or one the list already holds, is refused without a message; only the model
    // check warns the operator.
    if (odczyt.kod.empty() || lista.ZnajdzNumer(odczyt.rodzaj, odczyt.kod) ||
        IdentyfikatorWModelu(siatka.window(), tytul, odczyt.rodzaj, odczyt.kod))
        return false;
    lista.DodajRekord(NoweIdTymczasowe(), idUzytkownika, idLokalu, odczyt.rodzaj, odczyt.kod, odczyt.licznik, 0,
                      TerazLokalnie(), odczyt.od, odczyt.do_);
    // The new entry is sorted into place before the grid is reset with no row selected.
    lista.SortujPonownie();
    OdswiezIdentyfikatory(siatka, lista, -1);
    return true;
}
