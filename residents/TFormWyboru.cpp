/*
 * Runs a multi-select dialog over its own list, which is filled once from a source container at
 * construction. Wybierz binds the caller's map of chosen elements for one modal run and returns
 * WynikOk or WynikAnuluj. Toggling a row adds or removes the element under its id. "Poprzedni" and
 * "Następny" move the current row to the nearest chosen row in that direction, and OK refuses when
 * more than the allowed maximum are chosen.
 */
#include "residents/TFormWyboru.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/Object.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/DrawGrid.h"
#include "platform/ui/RysowanieSiatki.h"
#include "residents/ZaznaczanieWierszy.h"

namespace ui = platform::ui;

TFormWyboru::TFormWyboru(QWidget* owner, std::unique_ptr<Objects> lista, const Objects* zrodlo, const char* nazwa,
                         const QString& tytul, std::vector<KolumnaListy> kolumny, KomunikatyWyboru komunikaty)
    : QDialog(owner), lista_(std::move(lista)), komunikaty_(std::move(komunikaty)) {
    setObjectName(QString::fromLatin1(nazwa));
    setWindowTitle(tytul);
    // Without a source, the list starts empty.
    if (zrodlo)
        for (int i = 0; i < zrodlo->Rozmiar(); ++i)
            lista_->Dodaj(zrodlo->Element(i));

    kolumny.insert(kolumny.begin(), KolumnaWybrany([this](const Object& e) {
                       return wybrane_ && wybrane_->count(e.Id()) > 0;
                   }));
    // A copy is kept so that a header click can read its column's sort key.
    kolumny_ = kolumny;
    DrawGrid = new ui::DrawGrid(this);
    DrawGrid->setObjectName(QStringLiteral("DrawGrid"));
    UstawSiatkeListy(*DrawGrid, [this] { return lista_.get(); }, kolumny_);
    // Starting on row 1 means the first "Następny" search begins at row 2.
    DrawGrid->setRow(1);
    new PrzelaczanieWierszy(*DrawGrid, {}, [this](int wiersz) { Przelacz(wiersz); });
    connect(DrawGrid, &ui::DrawGrid::headerClicked, this, &TFormWyboru::KliknietoNaglowek);

    const auto przycisk = [this](const char* nazwaPrzycisku, const QString& tekst) {
        auto* p = new QPushButton(tekst, this);
        p->setObjectName(QString::fromLatin1(nazwaPrzycisku));
        p->setAutoDefault(false);
        return p;
    };
    ButtonPoprzedni = przycisk("ButtonPoprzedni", QStringLiteral("Poprzedni"));
    ButtonNastepny = przycisk("ButtonNastepny", QStringLiteral("Następny"));
    ButtonOk = przycisk("ButtonOk", QStringLiteral("&OK"));
    ButtonOk->setDefault(true);
    ButtonAnuluj = przycisk("ButtonAnuluj", QStringLiteral("&Anuluj"));
    auto* przyciski = new QHBoxLayout;
    przyciski->addWidget(ButtonPoprzedni);
    przyciski->addWidget(ButtonNastepny);
    przyciski->addStretch();
    przyciski->addWidget(ButtonOk);
    przyciski->addWidget(ButtonAnuluj);
    connect(ButtonPoprzedni, &QPushButton::clicked, this, &TFormWyboru::ButtonPoprzedniClick);
    connect(ButtonNastepny, &QPushButton::clicked, this, &TFormWyboru::ButtonNastepnyClick);
    connect(ButtonOk, &QPushButton::clicked, this, &TFormWyboru::ButtonOkClick);
    connect(ButtonAnuluj, &QPushButton::clicked, this, &QDialog::reject);

    auto* uklad = new QVBoxLayout(this);
    uklad->addWidget(DrawGrid, 1);
    uklad->addLayout(przyciski);
    resize(560, 360);
}

int TFormWyboru::Wybierz(WybraneElementy& wybrane, int maksimum) {
    wybrane_ = &wybrane;
    maksimum_ = maksimum;
    const int wynik = exec() == QDialog::Accepted ? WynikOk : WynikAnuluj;
    // The caller's map is bound only for this run; afterwards every handler sees null and does
    // nothing.
    wybrane_ = nullptr;
    return wynik;
}

Object* TFormWyboru::Element(int wiersz) const {
    return wiersz >= 1 && wiersz <= lista_->Rozmiar() ? lista_->Element(wiersz - 1) : nullptr;
}

bool TFormWyboru::Wybrany(int wiersz) const {
    const Object* element = Element(wiersz);
    return element && wybrane_ && wybrane_->count(element->Id()) > 0;
}

void TFormWyboru::Przelacz(int wiersz) {
    Object* element = Element(wiersz);
    if (!element || !wybrane_)
        return;
    // erase returns 0 when the id was absent, and then the element is stored under its id, so the
    // call flips the row.
    if (!wybrane_->erase(element->Id()))
        wybrane_->emplace(element->Id(), element);
    DrawGrid->viewport()->update();
}

void TFormWyboru::Szukaj(int od, int krok) {
    // The search starts one row past the current row and stops at either end without wrapping.
    // From row 5 of 5, "Następny" checks no row and shows the warning.
    for (int wiersz = od; wiersz >= 1 && wiersz <= lista_->Rozmiar(); wiersz += krok)
        if (Wybrany(wiersz)) {
            DrawGrid->setRow(wiersz);
            return;
        }
    ui::MessageBox(this, QStringLiteral("Wyszukiwanie"), komunikaty_.nieZnaleziono, ui::Icon::Warning);
}

void TFormWyboru::ButtonPoprzedniClick() { Szukaj(DrawGrid->row() - 1, -1); }

void TFormWyboru::ButtonNastepnyClick() { Szukaj(DrawGrid->row() + 1, 1); }

void TFormWyboru::ButtonOkClick() {
    // A maksimum of 0 means no limit. With a maksimum of 3 and 4 rows chosen, the message ends in
    // "3." and the dialog stays open.
    if (maksimum_ != 0 && wybrane_ && static_cast<int>(wybrane_->size()) > maksimum_) {
        ui::MessageBox(this, QStringLiteral("Informacja"), komunikaty_.maksimum + QString::number(maksimum_) + ".",
                       ui::Icon::Warning);
        return;
    }
    accept();
}

void TFormWyboru::KliknietoNaglowek(int kolumna) {
    // Header 0 has no entry in kolumny_ and is ignored; header k reads kolumny_[k-1], so header 1
    // is "Wybrany".
    if (kolumna < 1 || kolumna > static_cast<int>(kolumny_.size()))
        return;
    // A negative sort key marks a column that does not sort, but the click still repaints.
    if (const int rodzaj = kolumny_[kolumna - 1].sortowanie; rodzaj >= 0)
        lista_->Sortuj(rodzaj);
    DrawGrid->viewport()->update();
}
