/*
 * Builds the address edit dialog on TFormEdycji: four text fields, of which only the town and the
 * street are required, written to the addresses table as typed. Edycja runs Add and Edit from the
 * description. Creating adds an element to the global Adresy and links it, and updating copies the
 * fields through Zapisz and links again. Saving an edited address republishes the encoders'
 * snapshot, while saving a new one does not.
 */
#include "residents/UnitAdresyEdycja.h"

#include <QLineEdit>

#include "core/Object_Adres.h"
#include "core/Objects_globals.h"
#include "database/TDM.h"
#include "devices/MigawkaEnkoderow.h"

TFormAdresyEdycja* FormAdresyEdycja = nullptr;

namespace {

// One conversion shared by the column writes, by creation and by Zapisz, so the row and the
// element receive the same text.
std::string Tekst(const QLineEdit& pole) { return pole.text().toStdString(); }

} // namespace

TFormAdresyEdycja::TFormAdresyEdycja(QWidget* parent) : TFormEdycji(parent) {
    setObjectName(QStringLiteral("FormAdresyEdycja"));
    EditKodPocztowy = PoleTekstu("EditKodPocztowy", QString(), 5);
    EditMiejscowosc = PoleTekstu("EditMiejscowosc", QString(), 60);
    EditUlica = PoleTekstu("EditUlica", QString(), 55);
    EditNumer = PoleTekstu("EditNumer", QString(), 10);
    DodajWiersz(QStringLiteral("Kod pocztowy"), EditKodPocztowy);
    DodajWiersz(QStringLiteral("Miejscowość"), EditMiejscowosc);
    DodajWiersz(QStringLiteral("Ulica"), EditUlica);
    DodajWiersz(QStringLiteral("Numer"), EditNumer);

    OpisEdycji opis;
    opis.tytulDodawania = QStringLiteral("Dodawanie adresu");
    opis.tytulEdycji = QStringLiteral("Edycja adresu");
    opis.tabela = []() -> db::Table& { return DM->TableAdresy; };
    opis.klucz = "IdAdresu";
    opis.kontener = [] { return static_cast<Objects*>(Adresy); };
    // Only the town and the street are checked; the postcode and the house number may be left
    // empty.
    opis.sprawdzenia = {
        {[this] { return !EditMiejscowosc->text().isEmpty(); }, QStringLiteral("Należy wpisać miejscowość."),
         EditMiejscowosc},
        {[this] { return !EditUlica->text().isEmpty(); }, QStringLiteral("Należy wpisać nazwę ulicy."), EditUlica},
    };
    opis.kolumny = {
        {"KodPocztowy", [this] { return db::Value(Tekst(*EditKodPocztowy)); }},
        {"Miejscowosc", [this] { return db::Value(Tekst(*EditMiejscowosc)); }},
        {"Ulica", [this] { return db::Value(Tekst(*EditUlica)); }},
        {"Numer", [this] { return db::Value(Tekst(*EditNumer)); }},
    };
    opis.duplikatDodawania = opis.duplikatEdycji = QStringLiteral("Taki adres już istnieje");
    opis.wczytaj = [this](Object& e) {
        const auto& adres = static_cast<const Object_Adres&>(e);
        EditKodPocztowy->setText(QString::fromStdString(adres.KodPocztowy.str()));
        EditMiejscowosc->setText(QString::fromStdString(adres.Miejscowosc.str()));
        EditUlica->setText(QString::fromStdString(adres.Ulica.str()));
        EditNumer->setText(QString::fromStdString(adres.Numer.str()));
    };
    opis.poPokazaniu = [this] { EditKodPocztowy->setFocus(); };
    opis.utworz = [this](int id) -> Object* {
        Object_Adres* adres = Adresy->DodajRekord(id, Tekst(*EditKodPocztowy), Tekst(*EditMiejscowosc),
                                                  Tekst(*EditUlica), Tekst(*EditNumer));
        // Linked right after it is added, just as Zapisz links an edited address after changing
        // its fields.
        adres->Polacz();
        return adres;
    };
    opis.zaktualizuj = [this](Object& e) { Zapisz(static_cast<Object_Adres&>(e)); };
    // The encoders' calls carry the flats' postcode, town and street: their
    // threads read them from the snapshot, never from the address.
    opis.poZapisie = [](Object&, bool nowy) {
        // nowy is true for an add, so only edits of an existing address republish the snapshot.
        if (!nowy)
            OpublikujMigawkeEnkoderow();
    };
    Edycja.Opisz(std::move(opis));
}

Object_Adres* TFormAdresyEdycja::Dodaj() { return static_cast<Object_Adres*>(Edycja.Dodaj()); }

bool TFormAdresyEdycja::Edytuj(int idAdresu) { return Edycja.Edytuj(idAdresu); }

// All four fields are overwritten, then Polacz runs again so the links follow the changed texts.
void TFormAdresyEdycja::Zapisz(Object_Adres& adres) const {
    adres.KodPocztowy = Tekst(*EditKodPocztowy);
    adres.Miejscowosc = Tekst(*EditMiejscowosc);
    adres.Ulica = Tekst(*EditUlica);
    adres.Numer = Tekst(*EditNumer);
    adres.Polacz();
}
