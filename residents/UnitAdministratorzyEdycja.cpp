/*
 * Builds the account edit dialog on TFormEdycji: a name field, a password field typed twice with
 * hidden echo, and a role list holding the five role names. It then hands Edycja a description of
 * the table, the checks, the columns to write and the hooks that create or update the element;
 * Edycja runs Add and Edit. Passwords are stored as the SkrotHasla digest. On edit, both the
 * "Haslo" column and the element's digest change only while HasloWpisane holds. Before writing, a
 * query makes sure no other row has the name, and an edit fills the name field from the table row
 * rather than from the element.
 */
#include "residents/UnitAdministratorzyEdycja.h"

#include <QComboBox>
#include <QLineEdit>

#include "core/MD5.h"
#include "core/Object_Administrator.h"
#include "core/Objects_globals.h"
#include "core/ZapiszWyjatek.h"
#include "database/TDM.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"

TFormAdministratorzyEdycja* FormAdministratorzyEdycja = nullptr;

namespace {

// Role names in role-number order: role n is entry n−1. NazwaRodzaju guards the range, so 0 or 6
// gives an empty string instead of reading outside the table.
const char* const kRodzaje[] = {"Administrator", "Projektant wizualizacji", "Projektant systemowy", "Raportowanie",
                                "Portier"};

} // namespace

QString TFormAdministratorzyEdycja::NazwaRodzaju(int rodzaj) {
    return rodzaj >= 1 && rodzaj <= 5 ? QString::fromUtf8(kRodzaje[rodzaj - 1]) : QString();
}

TFormAdministratorzyEdycja::TFormAdministratorzyEdycja(QWidget* parent) : TFormEdycji(parent) {
    setObjectName(QStringLiteral("FormAdministratorzyEdycja"));
    EditNazwa = PoleTekstu("EditNazwa", QString(), 40);
    EditHaslo = PoleTekstu("EditHaslo", QString(), 200);
    EditHaslo->setEchoMode(QLineEdit::Password);
    EditHasloPonownie = PoleTekstu("EditHasloPonownie", QString(), 200);
    EditHasloPonownie->setEchoMode(QLineEdit::Password);
    ComboBoxRodzaj = Lista("ComboBoxRodzaj");
    // Items are added in role order 1 to 5, and the index of −1 leaves nothing selected until an
    // account is loaded.
    for (int rodzaj = 1; rodzaj <= 5; ++rodzaj)
        ComboBoxRodzaj->addItem(NazwaRodzaju(rodzaj));
    ComboBoxRodzaj->setCurrentIndex(-1);
    DodajWiersz(QStringLiteral("Nazwa użytkownika"), EditNazwa);
    DodajWiersz(QStringLiteral("Hasło"), EditHaslo);
    DodajWiersz(QStringLiteral("Hasło ponownie"), EditHasloPonownie);
    DodajWiersz(QStringLiteral("Rodzaj użytkwonika"), ComboBoxRodzaj);

    OpisEdycji opis;
    opis.tytulDodawania = QStringLiteral("Dodawanie administratora");
    opis.tytulEdycji = QStringLiteral("Edycja administratora");
    opis.tabela = []() -> db::Table& { return DM->TableAdministratorzy; };
    opis.klucz = "IdAdministratora";
    opis.kontener = [] { return static_cast<Objects*>(Administratorzy); };
    opis.pozycje = {{ComboBoxRodzaj, &Rodzaj}};
    // Each check pairs a condition with its message and the field it concerns. The last one is the
    // only one that queries the server.
    opis.sprawdzenia = {
        {[this] { return EditHaslo->text() == EditHasloPonownie->text(); },
         QStringLiteral("Hasło i hasło ponownie muszą być takie same."), EditHaslo},
        {[this] { return IdPozycji(*ComboBoxRodzaj) != 0; }, QStringLiteral("Nalezy wybrać rodzaj administratora."),
         ComboBoxRodzaj},
        {[this] { return NazwaWolna(); }, QStringLiteral("Taki administrator już istnieje"), EditNazwa},
    };
    opis.kolumny = {
        {"Nazwa", [this] { return db::Value(Nazwa()); }},
        {"Haslo", [this] { return db::Value(Skrot()); }, [this] { return HasloWpisane(); }},
        {"Rodzaj", [this] { return db::Value(IdPozycji(*ComboBoxRodzaj)); }},
    };
    opis.duplikatDodawania = opis.duplikatEdycji = QStringLiteral("Taki administrator już istnieje");
    // Resetting the id to 0 makes HasloWpisane true for the add, and the name query then compares
    // against every row whose id is not 0. Rodzaj is left untouched here.
    opis.resetDodawania = [this] {
        IdAdministratora = 0;
        EditNazwa->clear();
        EditHaslo->clear();
        EditHasloPonownie->clear();
    };
    opis.wczytaj = [this](Object& e) {
        const auto& administrator = static_cast<const Object_Administrator&>(e);
        IdAdministratora = administrator.Id();
        // A stored role outside 1 to 5 leaves Rodzaj at the value from the account shown before.
        if (administrator.Rodzaj >= 1 && administrator.Rodzaj <= 5)
            Rodzaj = administrator.Rodzaj;
        EditNazwa->setText(NazwaWiersza(administrator));
        // Both password fields start empty on edit, which is what keeps the stored digest unless a
        // new one is typed.
        EditHaslo->clear();
        EditHasloPonownie->clear();
    };
    opis.poPokazaniu = [this] { EditNazwa->setFocus(); };
    opis.utworz = [this](int id) -> Object* {
        // The element is created with the same name, digest and role that the columns wrote, under
        // the id Edycja passes in.
        return Administratorzy->DodajRekord(id, Nazwa(), Skrot(), static_cast<std::uint8_t>(IdPozycji(*ComboBoxRodzaj)));
    };
    opis.zaktualizuj = [this](Object& e) {
        auto& administrator = static_cast<Object_Administrator&>(e);
        administrator.Rodzaj = static_cast<std::uint8_t>(IdPozycji(*ComboBoxRodzaj));
        administrator.Nazwa = Nazwa();
        // This is the same condition as the "Haslo" column's, so the element's digest and the
        // row's stay in step.
        if (HasloWpisane())
            administrator.Haslo = Skrot();
    };
    Edycja.Opisz(std::move(opis));
}

Object_Administrator* TFormAdministratorzyEdycja::Dodaj() {
    return static_cast<Object_Administrator*>(Edycja.Dodaj());
}

bool TFormAdministratorzyEdycja::Edytuj(int idAdministratora) { return Edycja.Edytuj(idAdministratora); }

std::string TFormAdministratorzyEdycja::Nazwa() const { return EditNazwa->text().toStdString(); }

// Computed afresh at each call; for an add with an empty field, this is the digest of the empty
// text.
std::string TFormAdministratorzyEdycja::Skrot() const { return SkrotHasla(EditHaslo->text().toStdString()); }

// A new account stores the digest of whatever was typed, the empty text
// included; an edited one keeps its digest unless a password was typed.
bool TFormAdministratorzyEdycja::HasloWpisane() const { return IdAdministratora == 0 || !EditHaslo->text().isEmpty(); }

// Counts rows that have the same name and a different id, and a count of 0 means the name is free.
// When editing id 7, the account's own row is excluded, so keeping its name passes.
bool TFormAdministratorzyEdycja::NazwaWolna() const {
    try {
        db::Query zapytanie(DM->FDConnection);
        zapytanie.setSql("SELECT count(*) FROM administratorzy WHERE Nazwa = :Nazwa AND IdAdministratora <> :Id");
        zapytanie.param("Nazwa") = Nazwa();
        zapytanie.param("Id") = IdAdministratora;
        zapytanie.open();
        return zapytanie.field(0).asInt64() == 0;
    } catch (const db::DbError& blad) {
        // The write that follows meets the same server and reports it.
        ZapiszWyjatek(blad, __FILE__, __LINE__);
        return true;
    }
}

QString TFormAdministratorzyEdycja::NazwaWiersza(const Object_Administrator& administrator) const {
    db::Table& tabela = DM->TableAdministratorzy;
    try {
        // The lookup runs only on an open table. A missing row, a null name or a database error
        // all fall through to the element's own name.
        const auto wiersz = tabela.active() ? tabela.lookup("IdAdministratora", db::Value(administrator.Id()), "Nazwa")
                                            : std::nullopt;
        if (wiersz && !wiersz->front().isNull())
            return QString::fromStdString(wiersz->front().asString());
    } catch (const db::DbError& blad) {
        ZapiszWyjatek(blad, __FILE__, __LINE__);
    }
    return QString::fromStdString(administrator.Nazwa.str());
}
