/*
 * A dialog for one keypad's name and number. The constructor builds both fields and hands the
 * shared edit description two checks, a non-empty name and a number from 1 to NajwyzszyNumer, plus
 * a focus on the name after showing. Dodaj and Edytuj only set the title (Edytuj also fills the
 * fields) and both go through Pokaz, which answers true only for an accepted dialog whose number
 * is free in the given list.
 */
#include "controllers/UnitZarvoKlawiaturaEdycja.h"

#include <QLineEdit>

#include "devices/Object_Zarvo_Klawiatura.h"
#include "platform/ui/Dialogs.h"

TFormZarvoKlawiaturaEdycja* FormZarvoKlawiaturaEdycja = nullptr;

namespace ui = platform::ui;

namespace {

// The upper bound of the number check; the check's message spells out the same range of 1 to 7.
constexpr int NajwyzszyNumer = 7;

} // namespace

TFormZarvoKlawiaturaEdycja::TFormZarvoKlawiaturaEdycja(QWidget* parent) : TFormEdycji(parent) {
    setObjectName(QStringLiteral("FormZarvoKlawiaturaEdycja"));
    EditNazwa = PoleTekstu("EditNazwa", QString(), 40);
    EditNumer = EdycjaCyfr("EditNumer", QString(), 10);
    DodajWiersz(QStringLiteral("Nazwa"), EditNazwa);
    DodajWiersz(QStringLiteral("Numer"), EditNumer);
    resize(390, 110);

    OpisEdycji opis;
    opis.sprawdzenia = {
        {[this] { return !EditNazwa->text().isEmpty(); }, QStringLiteral("Należy wpisać nazwę klawiatury."),
         EditNazwa},
        {[this] { return Numer() >= 1 && Numer() <= NajwyzszyNumer; },
         QStringLiteral("Należy wpisać poprawny numer klawiatury (od 1 do 7)."), EditNumer},
    };
    opis.poPokazaniu = [this] { EditNazwa->setFocus(); };
    Edycja.Opisz(std::move(opis));
}

bool TFormZarvoKlawiaturaEdycja::Dodaj(const Objects_Zarvo_Klawiatury& lista) {
    setWindowTitle(QStringLiteral("Dodawanie klawiatury"));
    return Pokaz(lista, 0);
}

bool TFormZarvoKlawiaturaEdycja::Edytuj(const Objects_Zarvo_Klawiatury& lista, int numer) {
    setWindowTitle(QStringLiteral("Edycja klawiatury"));
    // When the list holds no keypad with that number, the fields keep whatever the dialog showed
    // last.
    if (const Object_Zarvo_Klawiatura* klawiatura = lista.ZnajdzNumer(numer)) {
        EditNazwa->setText(QString::fromStdString(klawiatura->Nazwa.str()));
        EditNumer->setText(QString::number(klawiatura->Numer));
    }
    return Pokaz(lista, numer);
}

bool TFormZarvoKlawiaturaEdycja::Pokaz(const Objects_Zarvo_Klawiatury& lista, int wlasnyNumer) {
    if (exec() != QDialog::Accepted)
        return false;
    const int numer = Numer();
    // Dodaj passes 0, so every number from 1 up is decided by the list alone. When editing keypad
    // 3, retyping 3 passes even though the list holds it; typing 5 while another keypad has 5
    // shows the warning and returns false.
    if (numer == wlasnyNumer || !lista.ZnajdzNumer(numer))
        return true;
    ui::MessageBox(this, QStringLiteral("Edycja klawiatury"),
                   QStringLiteral("Taki numer klawiatury dla tej centrali już istnieje."), ui::Icon::Warning);
    return false;
}

// Empty or unreadable text gives 0, which the 1..7 check refuses.
int TFormZarvoKlawiaturaEdycja::Numer() const { return LiczbaPola(*EditNumer, 0); }

std::string TFormZarvoKlawiaturaEdycja::Nazwa() const { return EditNazwa->text().toStdString(); }
