/*
 * Builds the dialog of a board's input, with a name, a board list and an input number, and hands
 * its OpisEdycji to Edycja. The board list is the only entry in opis.wybory, so Karta reads list
 * 0, and its start value is IdKarty, which an edit's load overwrites. A save needs a number from 1
 * to 6 and a chosen board; adding and editing both write through Zapisz.
 */
#include "designer/UnitWejsciaEdycja.h"

#include <QComboBox>
#include <QLineEdit>

#include "core/Object_Karta.h"
#include "core/Object_Wejscie.h"
#include "core/Objects_globals.h"
#include "database/TDM.h"

TFormWejsciaEdycja* FormWejsciaEdycja = nullptr;

TFormWejsciaEdycja::TFormWejsciaEdycja(QWidget* parent) : TFormEdycji(parent) {
    setObjectName(QStringLiteral("FormWejsciaEdycja"));
    EditNazwa = PoleTekstu("EditNazwa", QString(), 40);
    ComboBoxIdKarty = Lista("ComboBoxIdKarty");
    EditWejscie = EdycjaCyfr("EditWejscie", QStringLiteral("1"));
    DodajWiersz(QStringLiteral("Nazwa wejścia"), EditNazwa);
    DodajWiersz(QStringLiteral("Karta"), ComboBoxIdKarty);
    DodajWiersz(QStringLiteral("Wejście"), EditWejscie);

    OpisEdycji opis;
    opis.tytulDodawania = QStringLiteral("Dodawanie wejścia");
    opis.tytulEdycji = QStringLiteral("Edycja wejścia");
    opis.tabela = []() -> db::Table& { return DM->TableWejscia; };
    opis.klucz = "IdWejscia";
    opis.kontener = Kontener<Wejscia>;
    // IdKarty is bound as the start value of the board list, so whatever the designer or the last
    // edit left there is selected.
    opis.wybory = {{ComboBoxIdKarty, Kontener<Karty>, NazwaElementu<Object_Karta>, false, &IdKarty}};
    // Both ends of the range count: 1 and 6 pass, while 0 and 7 fail with the range message.
    opis.sprawdzenia = {
        {[this] { return Wejscie() >= 1 && Wejscie() <= 6; },
         QStringLiteral("Numer wejścia musi być z zakresu być z zakresu 1 do 6."), EditWejscie},
        {[this] { return Karta() != 0; }, QStringLiteral("Nalezy wybrać kartę, której wejście jest użyte."),
         ComboBoxIdKarty},
    };
    opis.kolumny = {
        {"IdKarty", [this] { return db::Value(Karta()); }},
        {"Wejscie", [this] { return db::Value(Wejscie()); }},
        {"Nazwa", [this] { return db::Value(EditNazwa->text().toStdString()); }},
    };
    opis.duplikatDodawania = opis.duplikatEdycji = QStringLiteral("Takie wejście już istnieje");
    opis.wczytaj = [this](Object& e) {
        const auto& wejscie = static_cast<const Object_Wejscie&>(e);
        IdKarty = wejscie.IdKarty;
        EditWejscie->setText(QString::number(wejscie.Wejscie));
        EditNazwa->setText(QString::fromStdString(wejscie.Nazwa.str()));
    };
    opis.poPokazaniu = [this] { EditNazwa->setFocus(); };
    opis.utworz = [this](int id) -> Object* {
        // A record with no board, number 0 and an empty name, overwritten at once by Zapisz.
        Object_Wejscie* wejscie = Wejscia->DodajRekord(id, 0, 0, "");
        Zapisz(*wejscie);
        return wejscie;
    };
    opis.zaktualizuj = [this](Object& e) { Zapisz(static_cast<Object_Wejscie&>(e)); };
    Edycja.Opisz(std::move(opis));
}

Object_Wejscie* TFormWejsciaEdycja::Dodaj() { return static_cast<Object_Wejscie*>(Edycja.Dodaj()); }

bool TFormWejsciaEdycja::Edytuj(int idWejscia) { return Edycja.Edytuj(idWejscia); }

// LiczbaPola is given 1, the same as the field's start text.
int TFormWejsciaEdycja::Wejscie() const { return LiczbaPola(*EditWejscie, 1); }

void TFormWejsciaEdycja::Zapisz(Object_Wejscie& wejscie) {
    wejscie.IdKarty = Karta();
    wejscie.Wejscie = Wejscie();
    wejscie.Nazwa = EditNazwa->text().toStdString();
    // Relinks the input to its board after the new board id is set.
    wejscie.Polacz();
}
