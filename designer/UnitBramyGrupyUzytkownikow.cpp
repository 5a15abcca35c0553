/*
 * Runs a modal picker that edits a user group's gate rights on copies. Wybierz fills a borrowing
 * list with every gate of Bramy, copies the caller's rights into wybrane_ and takes each right's
 * gate out of the borrowed list, so a chosen gate is not also offered. The "<" and ">" buttons
 * move a gate across, either creating a right with a temporary id or deleting the right and
 * offering its gate again. The four check boxes edit the button mask of the selected right, and
 * PokazPrzyciski reloads them when the row changes. Only OK writes the copies back into the
 * caller's list.
 */
#include "designer/UnitBramyGrupyUzytkownikow.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/Object_Brama.h"
#include "core/Object_Grupa_Uzytkownikow_Brama.h"
#include "core/Objects_globals.h"
#include "designer/KolumnyListy.h"
#include "designer/ListaRobocza.h"
#include "platform/ui/DrawGrid.h"
#include "platform/ui/PozycjaOkna.h"

namespace ui = platform::ui;

namespace {

// Borrows the gates of Bramy and sorts as it does.
class BramyPozyczone : public Objects {
public:
    // Zapomnij lets go of the gates borrowed from Bramy; Wybierz also calls it before filling the
    // list and after the dialog closes.
    ~BramyPozyczone() override { Zapomnij(); }
    int Porownaj(int rodzaj, const Object* a, const Object* b) const override {
        // Delegating to Bramy keeps the available grid in Bramy's own order for the same kind;
        // Odswiez always asks for kind 0.
        return Bramy->Porownaj(rodzaj, a, b);
    }
};

QString NazwaBramy(const Object_Brama* brama) {
    // A null gate gives an empty cell instead of a crash.
    return brama ? QString::fromStdString(brama->Nazwa.str()) : QString();
}

// A copy of a right, linked to its group and gate.
void DodajKopie(Objects_Grupy_Uzytkownikow_Bramy& lista, const Object_Grupa_Uzytkownikow_Brama& prawo) {
    // The copy keeps the original's id, so a right that goes out and comes back through OK keeps
    // the same id; Polacz links the copy before any grid reads its Brama.
    lista.DodajRekord(prawo.Id(), prawo.IdGrupyUzytkownikow, prawo.IdBramy, prawo.Przycisk)->Polacz();
}

ui::DrawGrid* Siatka(QWidget* wlasciciel, const char* nazwa) {
    auto* siatka = new ui::DrawGrid(wlasciciel);
    siatka->setObjectName(QString::fromLatin1(nazwa));
    return siatka;
}

} // namespace

// Each grid reads its list through a lambda at paint time, so it always shows the list's current
// content; the chosen grid has two columns, gate name and button text, and the available grid has
// one.
TFormBramyGrupyUzytkownikow::TFormBramyGrupyUzytkownikow(QWidget* owner)
    : QDialog(owner), dostepne_(std::make_unique<BramyPozyczone>()),
      wybrane_(std::make_unique<Objects_Grupy_Uzytkownikow_Bramy>()) {
    setObjectName(QStringLiteral("FormBramyGrupyUzytkownikow"));
    setWindowTitle(QStringLiteral("Uprawnienia grup użytkowników do bram"));

    DrawGridGrupyBramyWybrane = Siatka(this, "DrawGridGrupyBramyWybrane");
    UstawSiatkeListy(*DrawGridGrupyBramyWybrane, [this] { return wybrane_.get(); },
                     {{QStringLiteral("Brama"),
                       [](const Object& e) {
                           return NazwaBramy(static_cast<const Object_Grupa_Uzytkownikow_Brama&>(e).Brama);
                       }},
                      {QStringLiteral("Przyciski"), [](const Object& e) {
                           return TekstPrzyciskow(static_cast<const Object_Grupa_Uzytkownikow_Brama&>(e).Przycisk);
                       }}});
    DrawGridBramyDostepne = Siatka(this, "DrawGridBramyDostepne");
    UstawSiatkeListy(*DrawGridBramyDostepne, [this] { return dostepne_.get(); },
                     {{QStringLiteral("Brama"),
                       [](const Object& e) { return NazwaBramy(static_cast<const Object_Brama*>(&e)); }}});

    auto* przyciski = new QGroupBox(QStringLiteral("Przyciski"), this);
    auto* ukladPrzyciskow = new QHBoxLayout(przyciski);
    // Box i stands for bit i of the mask: box "1" is value 1 and box "4" is value 8.
    for (int i = 0; i < 4; ++i) {
        CheckBoxPrzycisk[i] = new QCheckBox(QString::number(i + 1), przyciski);
        CheckBoxPrzycisk[i]->setObjectName(QStringLiteral("CheckBoxPrzycisk%1").arg(i + 1));
        ukladPrzyciskow->addWidget(CheckBoxPrzycisk[i]);
        connect(CheckBoxPrzycisk[i], &QCheckBox::clicked, this, &TFormBramyGrupyUzytkownikow::CheckBoxPrzyciskClick);
    }

    auto* wybrane = new QGroupBox(QStringLiteral("Bramy wybrane"), this);
    auto* ukladWybranych = new QVBoxLayout(wybrane);
    ukladWybranych->addWidget(DrawGridGrupyBramyWybrane);
    ukladWybranych->addWidget(przyciski);
    auto* dostepne = new QGroupBox(QStringLiteral("Bramy dostępne"), this);
    (new QVBoxLayout(dostepne))->addWidget(DrawGridBramyDostepne);

    ButtonAdd = new QPushButton(QStringLiteral("<"), this);
    ButtonDel = new QPushButton(QStringLiteral(">"), this);
    ButtonOk = new QPushButton(QStringLiteral("&OK"), this);
    ButtonAnuluj = new QPushButton(QStringLiteral("&Anuluj"), this);
    auto* srodek = new QVBoxLayout;
    srodek->addStretch();
    srodek->addWidget(ButtonAdd);
    srodek->addWidget(ButtonDel);
    srodek->addStretch();
    auto* listy = new QHBoxLayout;
    listy->addWidget(wybrane);
    listy->addLayout(srodek);
    listy->addWidget(dostepne);
    auto* dol = new QHBoxLayout;
    dol->addStretch();
    dol->addWidget(ButtonOk);
    dol->addWidget(ButtonAnuluj);
    auto* uklad = new QVBoxLayout(this);
    uklad->addLayout(listy);
    uklad->addLayout(dol);

    connect(ButtonAdd, &QPushButton::clicked, this, &TFormBramyGrupyUzytkownikow::ButtonAddClick);
    connect(ButtonDel, &QPushButton::clicked, this, &TFormBramyGrupyUzytkownikow::ButtonDelClick);
    // OK and Cancel only end exec; Wybierz decides from the result whether to copy back.
    connect(ButtonOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonAnuluj, &QPushButton::clicked, this, &QDialog::reject);
    connect(DrawGridGrupyBramyWybrane, &ui::DrawGrid::rowChanged, this,
            &TFormBramyGrupyUzytkownikow::PokazPrzyciski);
}

TFormBramyGrupyUzytkownikow::~TFormBramyGrupyUzytkownikow() = default;

bool TFormBramyGrupyUzytkownikow::Wybierz(Objects_Grupy_Uzytkownikow_Bramy& lista) {
    // Zapomnij rather than Wyczysc, since the gates belong to Bramy, while wybrane_ holds its own
    // copies and is cleared.
    dostepne_->Zapomnij();
    for (int i = 0; i < Bramy->Rozmiar(); ++i)
        dostepne_->Dodaj(Bramy->Element(i));
    wybrane_->Wyczysc();
    for (int i = 0; i < lista.Rozmiar(); ++i) {
        const auto& prawo = *static_cast<const Object_Grupa_Uzytkownikow_Brama*>(lista.Element(i));
        DodajKopie(*wybrane_, prawo);
        dostepne_->OdlaczId(prawo.IdBramy);
    }
    Odswiez();
    // Each list starts on its first row, as a grid shows it.
    DrawGridGrupyBramyWybrane->setRow(1);
    DrawGridBramyDostepne->setRow(1);
    // With no rights, PokazPrzyciski returns at once and the boxes keep whatever they showed last.
    PokazPrzyciski(DrawGridGrupyBramyWybrane->row());
    const bool wybrano = exec() == QDialog::Accepted;
    if (wybrano) {
        // The caller's list is cleared and refilled only on OK; on Cancel it is left untouched.
        lista.Wyczysc();
        for (int i = 0; i < wybrane_->Rozmiar(); ++i)
            DodajKopie(lista, *static_cast<const Object_Grupa_Uzytkownikow_Brama*>(wybrane_->Element(i)));
    }
    // Nothing borrowed is held past the call: the gates may be reloaded or
    // deleted before the picker itself goes.
    dostepne_->Zapomnij();
    wybrane_->Wyczysc();
    return wybrano;
}

void TFormBramyGrupyUzytkownikow::ButtonAddClick() {
    // Grid rows are 1-based over the list, so row 1 is element 0; row 0, or any row when the list
    // is empty, does nothing.
    const int wiersz = DrawGridBramyDostepne->row();
    if (wiersz < 1 || wiersz > dostepne_->Rozmiar())
        return;
    Object* brama = dostepne_->Element(wiersz - 1);
    // The new right has no group (0) and no buttons (mask 0); its id comes from IdTymczasowe, and
    // the gate's id is read before Odlacz takes the gate out.
    auto* prawo = wybrane_->DodajRekord(IdTymczasowe(*wybrane_), 0, brama->Id(), 0);
    dostepne_->Odlacz(brama);
    prawo->Polacz();
    Odswiez();
    // After the sort the new right is found again by its id, so the selection follows it to
    // wherever its name sorts.
    ui::UstawWierszBiezacy(*DrawGridGrupyBramyWybrane, wybrane_->Rozmiar(), wybrane_->IndeksId(prawo->Id()));
    PokazPrzyciski(DrawGridGrupyBramyWybrane->row());
}

void TFormBramyGrupyUzytkownikow::ButtonDelClick() {
    const int wiersz = DrawGridGrupyBramyWybrane->row();
    if (wiersz < 1 || wiersz > wybrane_->Rozmiar())
        return;
    const auto* prawo = static_cast<const Object_Grupa_Uzytkownikow_Brama*>(wybrane_->Element(wiersz - 1));
    // The gate is looked up again in Bramy; if it is gone, the right is still removed, nothing
    // returns to the available list, and that grid's selection stays where it was.
    Object* brama = Bramy->Znajdz(prawo->IdBramy);
    if (brama)
        dostepne_->Dodaj(brama);
    // prawo points into wybrane_ and is not used after this removal.
    wybrane_->UsunNaPozycji(wiersz - 1);
    Odswiez();
    if (brama)
        ui::UstawWierszBiezacy(*DrawGridBramyDostepne, dostepne_->Rozmiar(), dostepne_->IndeksId(brama->Id()));
    PokazPrzyciski(DrawGridGrupyBramyWybrane->row());
}

void TFormBramyGrupyUzytkownikow::PokazPrzyciski(int wiersz) {
    if (wiersz < 1 || wiersz > wybrane_->Rozmiar())
        return;
    // For example, mask 5 (binary 0101) checks boxes 1 and 3.
    const int maska = static_cast<const Object_Grupa_Uzytkownikow_Brama*>(wybrane_->Element(wiersz - 1))->Przycisk;
    for (int i = 0; i < 4; ++i)
        ui::UstawZaznaczenie(*CheckBoxPrzycisk[i], (maska >> i) & 1);
}

void TFormBramyGrupyUzytkownikow::CheckBoxPrzyciskClick() {
    const int wiersz = DrawGridGrupyBramyWybrane->row();
    if (wiersz < 1 || wiersz > wybrane_->Rozmiar())
        return;
    // The mask is rebuilt from all four boxes, not toggled from the one clicked: boxes 2 and 4
    // checked give 2 + 8 = 10. The repaint then shows it in the Przyciski column.
    int maska = 0;
    for (int i = 0; i < 4; ++i)
        maska |= (CheckBoxPrzycisk[i]->isChecked() ? 1 : 0) << i;
    static_cast<Object_Grupa_Uzytkownikow_Brama*>(wybrane_->Element(wiersz - 1))->Przycisk = maska;
    DrawGridGrupyBramyWybrane->viewport()->update();
}

QString TFormBramyGrupyUzytkownikow::TekstPrzyciskow(int maska) {
    QString tekst;
    // Mask 10 gives "-2-4"; bits above the fourth are ignored.
    for (int i = 0; i < 4; ++i)
        tekst += (maska >> i) & 1 ? QChar('1' + i) : QChar('-');
    return tekst;
}

void TFormBramyGrupyUzytkownikow::Odswiez() {
    wybrane_->Sortuj(0);
    dostepne_->Sortuj(0);
    // Row counts are set after sorting so each grid matches its list's new size.
    ui::UstawLiczbeWierszy(*DrawGridGrupyBramyWybrane, wybrane_->Rozmiar());
    ui::UstawLiczbeWierszy(*DrawGridBramyDostepne, dostepne_->Rozmiar());
    DrawGridGrupyBramyWybrane->viewport()->update();
    DrawGridBramyDostepne->viewport()->update();
}

void TFormBramyGrupyUzytkownikow::keyPressEvent(QKeyEvent* zdarzenie) {
    if (zdarzenie->key() == Qt::Key_Escape)
        return;
    QDialog::keyPressEvent(zdarzenie);
}
