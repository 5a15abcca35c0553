/*
 * Builds the serial bus dialog (COM port, version, speed, name) and describes it to Edycja as a
 * table, key, checks, columns and create/update callbacks. idMagistrali_ records which bus is
 * open: Wczytaj sets it and resetDodawania clears it. KartaPozaZakresem uses it to find boards of
 * that bus whose address the chosen version would not poll. A new bus is made through
 * Magistrale->Dodaj. An edit goes through UstawPort plus a direct name assignment.
 */
#include "designer/UnitMagistraleEdycja.h"

#include <QComboBox>
#include <QLineEdit>

#include "core/Object_Karta.h"
#include "core/Object_Magistrala.h"
#include "core/Objects_globals.h"
#include "database/TDM.h"

TFormMagistraleEdycja* FormMagistraleEdycja = nullptr;

TFormMagistraleEdycja::TFormMagistraleEdycja(QWidget* parent) : TFormEdycji(parent) {
    setObjectName(QStringLiteral("FormMagistraleEdycja"));
    EditCom = EdycjaCyfr("EditCom", QStringLiteral("1"));
    ComboBoxWersjaMagistrali = Lista("ComboBoxWersjaMagistrali");
    // The version is read as IdPozycji of this combo and passed to
    // Object_Magistrala::NajwyzszyAdres, so the item order decides the limit a choice means.
    ComboBoxWersjaMagistrali->addItems({QStringLiteral("128 kart"), QStringLiteral("4096 kart")});
    ComboBoxWersjaMagistrali->setCurrentIndex(-1);
    // The speed is loaded with setEditText and read back as parsed currentText, not as a row
    // index, so the listed rates are only a convenience.
    ComboBoxPredkoscMagistrali = Lista("ComboBoxPredkoscMagistrali", true);
    for (const char* predkosc : {"300", "1200", "2400", "4800", "9600", "14400", "19200", "28800", "38400", "57600",
                                 "115200", "230400"})
        ComboBoxPredkoscMagistrali->addItem(QString::fromLatin1(predkosc));
    ComboBoxPredkoscMagistrali->setCurrentIndex(-1);
    EditNazwa = PoleTekstu("EditNazwa", QString(), 40);
    DodajWiersz(QStringLiteral("Numer portu COM"), EditCom);
    DodajWiersz(QStringLiteral("Wersja magistrali"), ComboBoxWersjaMagistrali);
    DodajWiersz(QStringLiteral("Prędkość magistrali"), ComboBoxPredkoscMagistrali);
    DodajWiersz(QStringLiteral("Nazwa magistrali"), EditNazwa);

    OpisEdycji opis;
    opis.tytulDodawania = QStringLiteral("Dodawanie magistrali");
    opis.tytulEdycji = QStringLiteral("Edycja magistrali");
    opis.tabela = []() -> db::Table& { return DM->TableMagistrale; };
    opis.klucz = "IdMagistrali";
    opis.kontener = [] { return static_cast<Objects*>(Magistrale); };
    // A board the bus would no longer poll would be stored but never served,
    // as the board dialog says of an address.
    opis.sprawdzenia = {
        {[this] { return Com() >= 1 && Com() <= 255; },
         QStringLiteral("Numer portu COM musi być z zakresu 1 do 255."), EditCom},
        {[this] { return KartaPozaZakresem().isEmpty(); }, QString(), ComboBoxWersjaMagistrali,
         [this] { return KartaPozaZakresem(); }},
    };
    // The values are read from the widgets when saving. Wersja stores the version combo's
    // IdPozycji, and Predkosc stores the parsed speed.
    opis.kolumny = {
        {"Com", [this] { return db::Value(Com()); }},
        {"Wersja", [this] { return db::Value(IdPozycji(*ComboBoxWersjaMagistrali)); }},
        {"Predkosc", [this] { return db::Value(Predkosc()); }},
        {"Nazwa", [this] { return db::Value(EditNazwa->text().toStdString()); }},
    };
    opis.duplikatDodawania = opis.duplikatEdycji = QStringLiteral("Taka magistrala już istnieje");
    // Nothing the operator sees is reset: the id only says no bus is edited.
    opis.resetDodawania = [this] { idMagistrali_ = 0; };
    opis.wczytaj = [this](Object& e) { Wczytaj(static_cast<Object_Magistrala&>(e)); };
    opis.poPokazaniu = [this] { EditCom->setFocus(); };
    // The new bus is created with the id Edycja passes and the current field values.
    opis.utworz = [this](int id) -> Object* {
        return Magistrale->Dodaj(id, Com(), IdPozycji(*ComboBoxWersjaMagistrali), Predkosc(),
                                 EditNazwa->text().toStdString());
    };
    // The port, version and speed change together in one UstawPort call, and then the name is
    // assigned.
    opis.zaktualizuj = [this](Object& e) {
        auto& m = static_cast<Object_Magistrala&>(e);
        m.UstawPort(Com(), IdPozycji(*ComboBoxWersjaMagistrali), Predkosc());
        m.Nazwa = EditNazwa->text().toStdString();
    };
    Edycja.Opisz(std::move(opis));
}

Object_Magistrala* TFormMagistraleEdycja::Dodaj() { return static_cast<Object_Magistrala*>(Edycja.Dodaj()); }

bool TFormMagistraleEdycja::Edytuj(int idMagistrali) { return Edycja.Edytuj(idMagistrali); }

int TFormMagistraleEdycja::Com() const { return LiczbaPola(*EditCom, 1); }

int TFormMagistraleEdycja::Predkosc() const { return LiczbaZTekstu(ComboBoxPredkoscMagistrali->currentText(), 19200); }

// Returns an empty string while adding (id 0) or when there is no Karty container, so the version
// check passes then.
QString TFormMagistraleEdycja::KartaPozaZakresem() const {
    if (idMagistrali_ == 0 || !Karty)
        return {};
    // The limit comes from the version now selected, not the stored one, so the check judges the
    // change being made.
    const int najwyzszy = Object_Magistrala::NajwyzszyAdres(IdPozycji(*ComboBoxWersjaMagistrali));
    const Object_Karta* poza = nullptr;
    for (int i = 0; i < Karty->Rozmiar(); ++i) {
        const auto& karta = static_cast<const Object_Karta&>(*Karty->Element(i));
        // Only boards of this bus above the limit count, and the higher address wins. With limit
        // 127 and boards at 130 and 200, the message names the board at 200.
        if (karta.IdMagistrali == idMagistrali_ && karta.Adres > najwyzszy && (!poza || karta.Adres > poza->Adres))
            poza = &karta;
    }
    if (!poza)
        return {};
    return QStringLiteral("Karta „%1” ma adres %2, a magistrala obsługująca %3 kart obsługuje adresy od 0 do %4.")
        .arg(QString::fromStdString(poza->Nazwa.str()))
        .arg(poza->Adres)
        .arg(najwyzszy + 1)
        .arg(najwyzszy);
}

void TFormMagistraleEdycja::Wczytaj(const Object_Magistrala& magistrala) {
    // Keeping the id lets KartaPozaZakresem pick this bus's boards. An add clears it through
    // resetDodawania.
    idMagistrali_ = magistrala.Id();
    EditCom->setText(QString::number(magistrala.Com));
    // The version row is chosen by its id, while the speed goes in as text so a rate missing from
    // the list still shows.
    WybierzPozycje(*ComboBoxWersjaMagistrali, magistrala.Wersja);
    ComboBoxPredkoscMagistrali->setEditText(QString::number(magistrala.Predkosc));
    EditNazwa->setText(QString::fromStdString(magistrala.Nazwa.str()));
}
