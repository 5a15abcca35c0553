/*
 * Builds the add/edit dialog for an I/O board and hands it to the shared Edycja machinery through
 * one OpisEdycji description. The description names the table and key, fills the bus combo from
 * Magistrale, lists the OK checks with the widget each one blames, maps columns to widget values,
 * and supplies callbacks that load, create or update an Object_Karta. Dodaj and Edytuj only
 * forward to Edycja. Wczytaj fills the fields from a board, and Zapisz copies them back before
 * calling Polacz. The address checks read the chosen bus, so an address above that bus's highest
 * polled one is refused.
 */
#include "designer/UnitKartyEdycja.h"

#include <QComboBox>
#include <QLineEdit>

#include <iterator>

#include "core/Object_Karta.h"
#include "core/Object_Magistrala.h"
#include "core/Objects_globals.h"
#include "database/TDM.h"

TFormKartyEdycja* FormKartyEdycja = nullptr;

namespace {

// NazwaRodzaju maps kind id n to entry n-1, and the constructor adds the entries to the combo in
// this order, so reordering them changes which name each kind id shows.
const char* const kRodzaje[] = {"Karta VL 6/6 RX", "Karta odczytu tablic rejestracyjnych", "Kod tymczasowy"};

} // namespace

QString TFormKartyEdycja::NazwaRodzaju(int idRodzajKarty) {
    // The range is 1 to the table size: 2 gives the second entry, while 0, a negative id or 4 give
    // an empty string.
    return idRodzajKarty >= 1 && idRodzajKarty <= static_cast<int>(std::size(kRodzaje))
               ? QString::fromUtf8(kRodzaje[idRodzajKarty - 1])
               : QString();
}

TFormKartyEdycja::TFormKartyEdycja(QWidget* parent) : TFormEdycji(parent) {
    setObjectName(QStringLiteral("FormKartyEdycja"));
    ComboBoxIdRodzajKarty = Lista("ComboBoxIdRodzajKarty");
    // The loop starts at 1 to match NazwaRodzaju, so combo row i shows the name of kind i+1.
    for (int rodzaj = 1; rodzaj <= static_cast<int>(std::size(kRodzaje)); ++rodzaj)
        ComboBoxIdRodzajKarty->addItem(NazwaRodzaju(rodzaj));
    ComboBoxIdRodzajKarty->setCurrentIndex(-1);
    ComboBoxIdMagistrali = Lista("ComboBoxIdMagistrali");
    EditAdres = EdycjaCyfr("EditAdres", QStringLiteral("0"));
    EditNazwa = PoleTekstu("EditNazwa", QString(), 40);
    DodajWiersz(QStringLiteral("Rodzaj karty"), ComboBoxIdRodzajKarty);
    DodajWiersz(QStringLiteral("Magistrala"), ComboBoxIdMagistrali);
    DodajWiersz(QStringLiteral("Adres karty"), EditAdres);
    DodajWiersz(QStringLiteral("Nazwa karty"), EditNazwa);

    OpisEdycji opis;
    opis.tytulDodawania = QStringLiteral("Dodawanie karty");
    opis.tytulEdycji = QStringLiteral("Edycja karty");
    // The table, container and bus list are given as functions, so DM, Karty and Magistrale are
    // read when Edycja uses them, not while the dialog is built.
    opis.tabela = []() -> db::Table& { return DM->TableKarty; };
    opis.klucz = "IdKarty";
    opis.kontener = [] { return static_cast<Objects*>(Karty); };
    // The bus combo lists every Magistrale entry by its Nazwa. IdMagistrali is linked to this
    // combo as its start value, which is why Wczytaj sets that int rather than the combo.
    opis.wybory = {{ComboBoxIdMagistrali, [] { return static_cast<Objects*>(Magistrale); },
                    [](const Object& m) { return static_cast<const Object_Magistrala&>(m).Nazwa.str(); }, false,
                    &IdMagistrali}};
    // IdRodzajKarty is linked to the kind combo in the same way.
    opis.pozycje = {{ComboBoxIdRodzajKarty, &IdRodzajKarty}};
    // The bus check comes before the address-on-bus check. The last entry has no fixed text and
    // builds its message on demand, because the bus name and limit vary.
    opis.sprawdzenia = {
        {[this] { return IdPozycji(*ComboBoxIdRodzajKarty) != 0; }, QStringLiteral("Nalezy wybrać rodzaj karty."),
         ComboBoxIdRodzajKarty},
        {[this] { return Magistrala() != 0; },
         QStringLiteral("Nalezy wybrać magistralę, do której podłączona jest karta."), ComboBoxIdMagistrali},
        {[this] { return Adres() >= 0 && Adres() <= 65535; },
         QStringLiteral("Adres karty musi być z zakresu 0 do 65535."), EditAdres},
        // A board the bus does not poll would be stored but never served.
        {[this] { return MagistralaObsluzyAdres(); }, QString(), EditAdres,
         [this] { return KomunikatAdresuMagistrali(); }},
    };
    opis.kolumny = {
        {"IdRodzajKarty", [this] { return db::Value(IdPozycji(*ComboBoxIdRodzajKarty)); }},
        {"IdMagistrali", [this] { return db::Value(Magistrala()); }},
        {"Adres", [this] { return db::Value(Adres()); }},
        {"Nazwa", [this] { return db::Value(EditNazwa->text().toStdString()); }},
    };
    // A single text serves a duplicate on both add and edit.
    opis.duplikatDodawania = opis.duplikatEdycji = QStringLiteral("Taka karta już istnieje");
    opis.wczytaj = [this](Object& e) { Wczytaj(static_cast<Object_Karta&>(e)); };
    opis.poPokazaniu = [this] { EditNazwa->setFocus(); };
    // The new board gets the id passed in and is linked with Polacz before Edycja receives it.
    opis.utworz = [this](int id) -> Object* {
        Object_Karta* karta = Karty->DodajRekord(id, IdPozycji(*ComboBoxIdRodzajKarty), Magistrala(), Adres(),
                                                 EditNazwa->text().toStdString());
        karta->Polacz();
        return karta;
    };
    opis.zaktualizuj = [this](Object& e) { Zapisz(static_cast<Object_Karta&>(e)); };
    Edycja.Opisz(std::move(opis));
}

Object_Karta* TFormKartyEdycja::Dodaj() { return static_cast<Object_Karta*>(Edycja.Dodaj()); }

bool TFormKartyEdycja::Edytuj(int idKarty) { return Edycja.Edytuj(idKarty); }

int TFormKartyEdycja::Adres() const { return LiczbaPola(*EditAdres, 1); }

// The bus id comes from the first entry of wybory, so putting another choice before it would
// change what Magistrala returns.
int TFormKartyEdycja::Magistrala() const { return IdWyboru(Edycja.Opis().wybory.front()); }

// An id that no bus has passes this check, because the earlier check already rejects 0. If
// NajwyzszyAdres returns 127, addresses 0 to 127 pass and 128 fails.
bool TFormKartyEdycja::MagistralaObsluzyAdres() const {
    const auto* magistrala = static_cast<const Object_Magistrala*>(Magistrale->Znajdz(Magistrala()));
    return !magistrala || Adres() <= magistrala->NajwyzszyAdres();
}

QString TFormKartyEdycja::KomunikatAdresuMagistrali() const {
    const auto* magistrala = static_cast<const Object_Magistrala*>(Magistrale->Znajdz(Magistrala()));
    // No null test: this message is only needed after MagistralaObsluzyAdres failed, and that
    // happens only when the bus was found.
    const int najwyzszy = magistrala->NajwyzszyAdres();
    // The count is najwyzszy + 1 because addresses start at 0: with 127 the text says 128 boards,
    // addresses 0 to 127.
    return QStringLiteral("Magistrala „%1” obsługuje %2 kart: adres karty musi być z zakresu 0 do %3.")
        .arg(QString::fromStdString(magistrala->Nazwa.str()))
        .arg(najwyzszy + 1)
        .arg(najwyzszy);
}

void TFormKartyEdycja::Wczytaj(const Object_Karta& karta) {
    IdRodzajKarty = karta.IdRodzajKarty;
    IdMagistrali = karta.IdMagistrali;
    EditAdres->setText(QString::number(karta.Adres));
    EditNazwa->setText(QString::fromStdString(karta.Nazwa.str()));
}

// Polacz runs after every field is written, so it sees the new bus and address.
void TFormKartyEdycja::Zapisz(Object_Karta& karta) {
    karta.IdRodzajKarty = IdPozycji(*ComboBoxIdRodzajKarty);
    karta.IdMagistrali = Magistrala();
    karta.Adres = Adres();
    karta.Nazwa = EditNazwa->text().toStdString();
    karta.Polacz();
}
