/*
 * Builds the dialog of an output that belongs to a board or to a controller, with the two lists in
 * one exclusive group, and hands its OpisEdycji to Edycja. The lists take their start values from
 * IdKarty and IdCentralaZarvoGsm, which an edit's load overwrites and an add may partly reset. The
 * number range depends on the owner: 1 to 6 on a board, 1 to 255 on a controller. Adding and
 * editing both write the owner, number and name through Zapisz.
 */
#include "designer/UnitWyjsciaEdycja.h"

#include <QComboBox>
#include <QLineEdit>

#include "core/Object_Karta.h"
#include "core/Object_Wyjscie.h"
#include "core/Objects_globals.h"
#include "database/TDM.h"
#include "devices/Object_Zarvo_Centrala.h"

TFormWyjsciaEdycja* FormWyjsciaEdycja = nullptr;

TFormWyjsciaEdycja::TFormWyjsciaEdycja(QWidget* parent) : TFormEdycji(parent) {
    setObjectName(QStringLiteral("FormWyjsciaEdycja"));
    EditNazwa = PoleTekstu("EditNazwa", QString(), 40);
    ComboBoxIdKarty = Lista("ComboBoxIdKarty");
    ComboBoxIdCentralaZarvo = Lista("ComboBoxIdCentralaZarvo");
    EditWyjscie = EdycjaCyfr("EditWyjscie", QStringLiteral("1"));
    // Picking a board and picking a controller exclude each other, so Karta and Centrala are not
    // both set on a save.
    WyborWykluczajacy({ComboBoxIdKarty, ComboBoxIdCentralaZarvo});
    DodajWiersz(QStringLiteral("Nazwa wyjścia"), EditNazwa);
    DodajWiersz(QStringLiteral("Karta"), ComboBoxIdKarty);
    DodajWiersz(QStringLiteral("Centrala Zarvo"), ComboBoxIdCentralaZarvo);
    DodajWiersz(QStringLiteral("Wyjście"), EditWyjscie);

    OpisEdycji opis;
    opis.tytulDodawania = QStringLiteral("Dodawanie wyjścia");
    opis.tytulEdycji = QStringLiteral("Edycja wyjścia");
    opis.tabela = []() -> db::Table& { return DM->TableWyjscia; };
    opis.klucz = "IdWyjscia";
    opis.kontener = Kontener<Wyjscia>;
    // List 0 is the board and list 1 the controller, the indexes Karta and Centrala read.
    opis.wybory = {
        {ComboBoxIdKarty, Kontener<Karty>, NazwaElementu<Object_Karta>, false, &IdKarty},
        {ComboBoxIdCentralaZarvo, Kontener<Centrale>, NazwaElementu<Object_Zarvo_Centrala>, false,
         &IdCentralaZarvoGsm},
    };
    // A controller decides itself what its output numbers open.
    opis.sprawdzenia = {
        {[this] { return Karta() == 0 || (Wyjscie() >= 1 && Wyjscie() <= 6); },
         QStringLiteral("Numer wyjścia musi być z zakresu być z zakresu 1 do 6."), EditWyjscie},
        {[this] { return Centrala() == 0 || (Wyjscie() >= 1 && Wyjscie() <= 255); },
         QStringLiteral("Numer wyjścia musi być z zakresu być z zakresu 1 do 255."), EditWyjscie},
        {[this] { return Karta() != 0 || Centrala() != 0; },
         QStringLiteral("Nalezy wybrać kartę lub centralę, której wyjście jest użyte."), ComboBoxIdKarty},
    };
    // The load has never read the pulse columns; they are written as 0.
    opis.kolumny = {
        {"IdKarty", [this] { return db::Value(Karta()); }},
        {"IdCentralaZarvoGsm", [this] { return db::Value(Centrala()); }},
        {"Wyjscie", [this] { return db::Value(Wyjscie()); }},
        {"Nazwa", [this] { return db::Value(EditNazwa->text().toStdString()); }},
        {"ImpulsCzasAktywny", [] { return db::Value(0); }},
        {"ImpulsCzasNieaktywny", [] { return db::Value(0); }},
    };
    opis.duplikatDodawania = opis.duplikatEdycji = QStringLiteral("Takie wyjście już istnieje");
    // The designer presets only the board of an output it adds to a board:
    // a controller the last output had would make the new one both.
    opis.resetDodawania = [this] {
        // With no board preset, the controller from the last use is kept, so a second output on
        // the same controller needs no new choice.
        if (IdKarty != 0)
            IdCentralaZarvoGsm = 0;
    };
    opis.wczytaj = [this](Object& e) {
        const auto& wyjscie = static_cast<const Object_Wyjscie&>(e);
        IdKarty = wyjscie.IdKarty;
        IdCentralaZarvoGsm = wyjscie.IdCentralaZarvoGsm;
        EditWyjscie->setText(QString::number(wyjscie.Wyjscie));
        EditNazwa->setText(QString::fromStdString(wyjscie.Nazwa.str()));
    };
    opis.poPokazaniu = [this] { EditNazwa->setFocus(); };
    opis.utworz = [this](int id) -> Object* {
        // A record with no board, no controller, number 0, an empty name and zero pulse times,
        // overwritten at once by Zapisz.
        Object_Wyjscie* wyjscie = Wyjscia->DodajRekord(id, 0, 0, 0, "", 0, 0);
        Zapisz(*wyjscie);
        return wyjscie;
    };
    // An edited output keeps the pulse times it has in memory.
    opis.zaktualizuj = [this](Object& e) { Zapisz(static_cast<Object_Wyjscie&>(e)); };
    Edycja.Opisz(std::move(opis));
}

Object_Wyjscie* TFormWyjsciaEdycja::Dodaj() { return static_cast<Object_Wyjscie*>(Edycja.Dodaj()); }

bool TFormWyjsciaEdycja::Edytuj(int idWyjscia) { return Edycja.Edytuj(idWyjscia); }

// LiczbaPola is given 1, the same as the field's start text.
int TFormWyjsciaEdycja::Wyjscie() const { return LiczbaPola(*EditWyjscie, 1); }

void TFormWyjsciaEdycja::Zapisz(Object_Wyjscie& wyjscie) {
    wyjscie.IdKarty = Karta();
    wyjscie.IdCentralaZarvoGsm = Centrala();
    wyjscie.Wyjscie = Wyjscie();
    wyjscie.Nazwa = EditNazwa->text().toStdString();
    // Relinks the output to its board or controller after both ids are set; the one not chosen is
    // 0.
    wyjscie.Polacz();
}
