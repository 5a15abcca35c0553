/*
 * A modal picker that splits a source container's elements into two borrowing lists, chosen and
 * available, which are shown in two grids and moved between them with the arrow buttons. Wybierz
 * fills both lists from the caller's selection and from the source, runs the dialog, and on OK
 * copies the chosen list back; the id overload wraps it in a temporary borrowing list. Both lists
 * sort with the source's comparison, and the first element of a list sits at row 1 of its grid.
 */
#include "designer/TFormDwieListy.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "core/Object.h"
#include "platform/ui/DrawGrid.h"
#include "platform/ui/RysowanieSiatki.h"

namespace ui = platform::ui;

TFormDwieListy::TFormDwieListy(QWidget* owner, std::function<Objects*()> zrodlo, std::vector<KolumnaListy> kolumny)
    : QDialog(owner), zrodlo_(std::move(zrodlo)) {
    // The source is called and dereferenced here, so it must give a container at construction; the
    // later calls in Wybierz allow it to give null.
    Objects& zrodlo_kontener = *zrodlo_();
    wybrane_ = std::make_unique<ListaPozyczona>(zrodlo_kontener);
    dostepne_ = std::make_unique<ListaPozyczona>(zrodlo_kontener);
    DrawGridWybrane = new ui::DrawGrid(this);
    DrawGridWybrane->setObjectName(QStringLiteral("DrawGridWybrane"));
    DrawGridDostepne = new ui::DrawGrid(this);
    DrawGridDostepne->setObjectName(QStringLiteral("DrawGridDostepne"));
    // Each grid gets a getter rather than a list, so it draws whatever the unique pointers hold
    // when it asks.
    UstawSiatkeListy(*DrawGridWybrane, [this] { return wybrane_.get(); }, kolumny);
    UstawSiatkeListy(*DrawGridDostepne, [this] { return dostepne_.get(); }, kolumny);
    ButtonDodaj = new QPushButton(QStringLiteral("<"), this);
    ButtonUsun = new QPushButton(QStringLiteral(">"), this);
    ButtonOk = new QPushButton(QStringLiteral("OK"), this);
    ButtonAnuluj = new QPushButton(QStringLiteral("Anuluj"), this);
    auto* srodek = new QVBoxLayout;
    srodek->addStretch();
    srodek->addWidget(ButtonDodaj);
    srodek->addWidget(ButtonUsun);
    srodek->addStretch();
    LabelWybrane = new QLabel(this);
    LabelDostepne = new QLabel(this);
    auto* wybrane = new QVBoxLayout;
    wybrane->addWidget(LabelWybrane);
    wybrane->addWidget(DrawGridWybrane);
    auto* dostepne = new QVBoxLayout;
    dostepne->addWidget(LabelDostepne);
    dostepne->addWidget(DrawGridDostepne);
    // Empty titles hide both labels until Podpisz is called with text.
    Podpisz(QString(), QString());
    auto* listy = new QHBoxLayout;
    listy->addLayout(wybrane);
    listy->addLayout(srodek);
    listy->addLayout(dostepne);
    auto* przyciski = new QHBoxLayout;
    przyciski->addStretch();
    przyciski->addWidget(ButtonOk);
    przyciski->addWidget(ButtonAnuluj);
    auto* uklad = new QVBoxLayout(this);
    uklad->addLayout(listy);
    uklad->addLayout(przyciski);
    connect(ButtonDodaj, &QPushButton::clicked, this, &TFormDwieListy::ButtonDodajClick);
    connect(ButtonUsun, &QPushButton::clicked, this, &TFormDwieListy::ButtonUsunClick);
    connect(ButtonOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonAnuluj, &QPushButton::clicked, this, &QDialog::reject);
}

TFormDwieListy::~TFormDwieListy() = default;

bool TFormDwieListy::Wybierz(Objects& lista) {
    // Both lists are forgotten, not destroyed, so each call starts from empty lists.
    wybrane_->Zapomnij();
    dostepne_->Zapomnij();
    for (int i = 0; i < lista.Rozmiar(); ++i)
        wybrane_->Dodaj(lista.Element(i));
    // Available means every source element whose id is not among the chosen; with no source the
    // available list stays empty.
    if (Objects* zrodlo = zrodlo_())
        for (int i = 0; i < zrodlo->Rozmiar(); ++i)
            if (!wybrane_->Znajdz(zrodlo->Element(i)->Id()))
                dostepne_->Dodaj(zrodlo->Element(i));
    wybrane_->Sortuj(0);
    dostepne_->Sortuj(0);
    ui::UstawLiczbeWierszy(*DrawGridWybrane, wybrane_->Rozmiar());
    ui::UstawLiczbeWierszy(*DrawGridDostepne, dostepne_->Rozmiar());
    // Cancel returns before the caller's list is touched.
    if (exec() != QDialog::Accepted)
        return false;
    // The caller's list is rebuilt in the chosen list's sorted order.
    lista.Zapomnij();
    for (int i = 0; i < wybrane_->Rozmiar(); ++i)
        lista.Dodaj(wybrane_->Element(i));
    return true;
}

bool TFormDwieListy::Wybierz(std::vector<int>& ids) {
    Objects* zrodlo = zrodlo_();
    if (!zrodlo)
        return false;
    // Membership only: ids missing from the source, or given twice, add nothing. With ids {5, 99}
    // and no element 99, OK leaves only chosen ids that exist, in sorted order.
    ListaPozyczona lista(*zrodlo);
    for (int i = 0; i < zrodlo->Rozmiar(); ++i)
        if (std::find(ids.begin(), ids.end(), zrodlo->Element(i)->Id()) != ids.end())
            lista.Dodaj(zrodlo->Element(i));
    if (!Wybierz(lista))
        return false;
    ids.clear();
    for (int i = 0; i < lista.Rozmiar(); ++i)
        ids.push_back(lista.Element(i)->Id());
    return true;
}

void TFormDwieListy::Podpisz(const QString& wybrane, const QString& dostepne) {
    LabelWybrane->setText(wybrane);
    LabelWybrane->setVisible(!wybrane.isEmpty());
    LabelDostepne->setText(dostepne);
    LabelDostepne->setVisible(!dostepne.isEmpty());
}

void TFormDwieListy::ButtonDodajClick() { Przenies(*DrawGridDostepne, *dostepne_, *DrawGridWybrane, *wybrane_); }

void TFormDwieListy::ButtonUsunClick() { Przenies(*DrawGridWybrane, *wybrane_, *DrawGridDostepne, *dostepne_); }

// The current entry of one list goes to the other and both are sorted again.
void TFormDwieListy::Przenies(ui::DrawGrid& z, Objects& skad, ui::DrawGrid& do_, Objects& dokad) {
    // Row 1 is the first element, so row 0 or a row past the end, as in an empty list, moves
    // nothing.
    const int wiersz = z.row();
    if (wiersz < 1 || wiersz > skad.Rozmiar())
        return;
    Object* element = skad.Element(wiersz - 1);
    // The element leaves one list and joins the other; both only borrow it from the source.
    skad.Odlacz(element);
    dokad.Dodaj(element);
    skad.Sortuj(0);
    dokad.Sortuj(0);
    ui::UstawLiczbeWierszy(z, skad.Rozmiar());
    // The entry is looked up after the sort, since sorting changes its position.
    if (KursorZaWpisem)
        ui::UstawWierszBiezacy(do_, dokad.Rozmiar(), dokad.IndeksId(element->Id()));
    else
        ui::UstawLiczbeWierszy(do_, dokad.Rozmiar());
    // Both viewports are repainted, since both lists changed.
    z.viewport()->update();
    do_.viewport()->update();
}

void TFormDwieListy::keyPressEvent(QKeyEvent* zdarzenie) {
    // QDialog would reject on Escape, so the key is dropped before the base handler sees it.
    if (zdarzenie->key() == Qt::Key_Escape)
        return;
    QDialog::keyPressEvent(zdarzenie);
}
