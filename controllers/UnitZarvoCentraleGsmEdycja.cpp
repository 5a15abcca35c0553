/*
 * Edits one ZARVO controller record, with its GSM modem and its keypads, through the generic
 * Edycja engine that the constructor configures with an OpisEdycji of checks, insert and update
 * columns, and load, create, update, related-row and after-save hooks. Keypads are edited in the
 * working list KlawiaturyCentrali: Wczytaj fills it from the global model, and the buttons change
 * it through the child keypad dialog. ZapiszWierszeKlawiatur writes keypad rows inside the save's
 * transaction and records its work in usuniete_ and zapisane_, which ZastapKlawiatury then replays
 * onto the global Klawiatury. During Edytuj, edytowana_ holds the edited id so a saved type can
 * keep the version the controller reported.
 */
#include "controllers/UnitZarvoCentraleGsmEdycja.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <optional>

#include "controllers/UnitZarvoKlawiaturaEdycja.h"
#include "core/Mozg.h"
#include "core/Objects_globals.h"
#include "core/UsunDoKosza.h"
#include "database/OtwarteNaChwile.h"
#include "database/TDM.h"
#include "designer/KolumnyListy.h"
#include "designer/ListaRobocza.h"
#include "devices/MigawkaEnkoderow.h"
#include "devices/Object_Com.h"
#include "devices/Object_Sim_Modem.h"
#include "devices/Object_Zarvo_Centrala.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/Table.h"
#include "platform/db/Transaction.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/DrawGrid.h"
#include "platform/ui/RysowanieSiatki.h"

// Global handle to the dialog; the destructor clears it when it points at this instance.
TFormZarvoCentraleGsmEdycja* FormZarvoCentraleGsmEdycja = nullptr;

namespace ui = platform::ui;

namespace {

// Ten digits hold more than the integer columns: a number past them would
// be read as the largest int and stored as another number.
bool WZakresie(const QLineEdit& pole) { return pole.text().isEmpty() || LiczbaPolaWZakresie(pole); }

// The keypad key column: used by locate and UsunWiersze, and read back after posting to get a new
// row's id.
constexpr char kKluczKlawiatury[] = "IdZarvoKlawiatury";

const QString kDuplikatCentrali = QStringLiteral("Centrala na wybranym porcie COM już istnieje.");
const QString kDuplikatKlawiatury = QStringLiteral("Taki numer klawiatury dla tej centrali już istnieje.");
const QString kUsuwanieKlawiatury = QStringLiteral("Usuwanie klawiatury");

// The type list: its items and the value each stands for. The first three
// are families: a version the controller reported within the family's
// range is kept.
struct Typ {
    // The label shown in the combo box.
    const char* tekst;
    // Stored when an item is picked that does not cover the version already held.
    int wartosc;
    // Upper end of the item's range; the lower end comes from OdWartosci.
    int doWartosci;
};
constexpr Typ kTypy[] = {
    {"1 - 1k", 0x140, 0x14F}, {"1 - 2k", 0x150, 0x15F}, {"1 - 6k", 0x160, 0x16F}, {"1 - 8k", 0x170, 0x170},
    {"1 - 15k", 0x171, 0x171}, {"3 - 12k", 0x312, 0x312}, {"4 - 1k", 0x401, 0x401},
};
// "1 - 1k" takes every older version of type 1 too.
constexpr int kOdWartosciPierwszego = 0x001;
constexpr int kIloscTypow = static_cast<int>(std::size(kTypy));

// Only position 0 reaches below its own value: every version from 1 to 0x14F maps to it. Version 0
// maps to no position, so a controller with no known type shows no selection.
int OdWartosci(int pozycja) { return pozycja == 0 ? kOdWartosciPierwszego : kTypy[pozycja].wartosc; }

// Unchecked cast; it is applied only to entries of keypad lists.
const Object_Zarvo_Klawiatura& K(const Object& e) { return static_cast<const Object_Zarvo_Klawiatura&>(e); }

std::string Tekst(const QLineEdit& pole) { return pole.text().toStdString(); }

// The keypad of the model an entry of the list stands for; null for one
// added in the dialog.
Object_Zarvo_Klawiatura* Zapisana(const Object& wpis) {
    // Entries with an id of 0 or below are treated as added in the dialog, with no model keypad
    // behind them.
    return wpis.Id() > 0 ? Polaczony<Object_Zarvo_Klawiatura>(Klawiatury, wpis.Id()) : nullptr;
}

// Retries after a refresh, for a row the open table does not show yet. A false result makes
// callers skip the keypad.
bool ZnajdzWiersz(db::Table& tabela, int id) {
    if (tabela.locate(kKluczKlawiatury, db::Value(id)))
        return true;
    tabela.refresh();
    return tabela.locate(kKluczKlawiatury, db::Value(id));
}

// Whether an area names the keypad; a keypad added in the dialog has no row
// an area could name (and the other members of an area store keypad 0).
bool WObszarze(int idKlawiatury) {
    // Uses the shared DM query, closing it both before and after, so it is left closed; a database
    // error propagates to the caller.
    db::Query& zapytanie = DM->Query;
    zapytanie.close();
    zapytanie.setSql("SELECT IdZarvoKlawiatury FROM obszary_obiekty WHERE IdZarvoKlawiatury = :Id");
    zapytanie.param("Id") = idKlawiatury;
    zapytanie.open();
    const bool jest = !zapytanie.eof();
    zapytanie.close();
    return jest;
}

} // namespace

TFormZarvoCentraleGsmEdycja::TFormZarvoCentraleGsmEdycja(QWidget* parent) : TFormEdycji(parent) {
    setObjectName(QStringLiteral("FormZarvoCentraleGsmEdycja"));
    EditNazwa = PoleTekstu("EditNazwa", QString(), 40);
    EditComCentralaZarvo = EdycjaCyfr("EditComCentralaZarvo", QString(), 10);
    ComboBoxTypWersja = Lista("ComboBoxTypWersja");
    for (const Typ& typ : kTypy)
        ComboBoxTypWersja->addItem(QString::fromLatin1(typ.tekst));
    // No type is selected until a load or the user picks one.
    ComboBoxTypWersja->setCurrentIndex(-1);
    EditNumerSeryjny = EdycjaCyfr("EditNumerSeryjny", QString(), 10);
    EditAdres = EdycjaCyfr("EditAdres", QString(), 10);
    // The PC address defaults to 65535 and stays disabled until "Zmień" enables it.
    EditAdresCentraliPC = EdycjaCyfr("EditAdresCentraliPC", QStringLiteral("65535"), 10);
    EditAdresCentraliPC->setEnabled(false);
    ButtonZmienAdresCentraliPC = Przycisk("ButtonZmienAdresCentraliPC", QStringLiteral("Zmień"));
    CBProtokolNrSeryjny = new QCheckBox(QStringLiteral("Oparty na numerze seryjnym"), this);
    CBProtokolNrSeryjny->setObjectName(QStringLiteral("CBProtokolNrSeryjny"));

    DrawGridZarvoKlawiatury = new ui::DrawGrid(this);
    DrawGridZarvoKlawiatury->setObjectName(QStringLiteral("DrawGridZarvoKlawiatury"));
    // The grid reads the working list through the lambda, so it always shows the list's current
    // contents.
    UstawSiatkeListy(*DrawGridZarvoKlawiatury, [this] { return &KlawiaturyCentrali; },
                     {
                         KolumnaLiczby(QStringLiteral("Numer"), [](const Object& e) { return K(e).Numer; }),
                         {QStringLiteral("Nazwa"), [](const Object& e) { return QString::fromStdString(K(e).Nazwa.str()); }},
                     });
    ButtonDodaj = Przycisk("ButtonDodaj", QStringLiteral("Dodaj"));
    ButtonEdytuj = Przycisk("ButtonEdytuj", QStringLiteral("Zmień"));
    ButtonUsun = Przycisk("ButtonUsun", QStringLiteral("Usuń"));
    GroupBoxZarvoKlawiatury = Ramka("GroupBoxZarvoKlawiatury", QStringLiteral("Klawiatury"), DrawGridZarvoKlawiatury,
                                    {ButtonDodaj, ButtonEdytuj, ButtonUsun});

    EditComGsm = EdycjaCyfr("EditComGsm", QString(), 10);
    EditPin = EdycjaCyfr("EditPin", QString(), 10);
    CheckBoxModulGSM = new QCheckBox(QStringLiteral("Moduł GSM podłączony do centrali"), this);
    CheckBoxModulGSM->setObjectName(QStringLiteral("CheckBoxModulGSM"));

    DodajWiersz(QStringLiteral("Nazwa centrali"), EditNazwa);
    DodajWiersz(QStringLiteral("COM centrali"), EditComCentralaZarvo);
    DodajWiersz(QStringLiteral("Typ - wersja"), ComboBoxTypWersja);
    DodajWiersz(QStringLiteral("Nr seryjny centrali"), EditNumerSeryjny);
    DodajWiersz(QStringLiteral("Nr sieciowy"), EditAdres);
    DodajWiersz(QStringLiteral("Adres centrali PC"), Obok({EditAdresCentraliPC, ButtonZmienAdresCentraliPC}, 0));
    DodajWiersz(QStringLiteral("Protokół"), CBProtokolNrSeryjny);
    DodajWiersz(GroupBoxZarvoKlawiatury);
    DodajWiersz(CheckBoxModulGSM);
    DodajWiersz(QStringLiteral("COM GSM"), EditComGsm);
    DodajWiersz(QStringLiteral("GSM PIN"), EditPin);
    // The labels of the GSM rows are enabled with their edits.
    auto* forma = findChild<QFormLayout*>();
    // Taken from the first form layout found, so CheckBoxModulGSMClick can enable the labels
    // together with the edits.
    LabelComGsm = qobject_cast<QLabel*>(forma->labelForField(EditComGsm));
    LabelGsmPin = qobject_cast<QLabel*>(forma->labelForField(EditPin));
    // Called once here because toggled fires only on a change.
    CheckBoxModulGSMClick();
    ButtonOk->setText(QStringLiteral("&OK"));
    ButtonCancel->setText(QStringLiteral("&Anuluj"));
    resize(426, 374);

    // The keypad dialog is a child of this one and is also published through the global
    // FormZarvoKlawiaturaEdycja.
    klawiatura_ = new TFormZarvoKlawiaturaEdycja(this);
    FormZarvoKlawiaturaEdycja = klawiatura_;

    connect(CheckBoxModulGSM, &QCheckBox::toggled, this, &TFormZarvoCentraleGsmEdycja::CheckBoxModulGSMClick);
    connect(ButtonZmienAdresCentraliPC, &QPushButton::clicked, this,
            &TFormZarvoCentraleGsmEdycja::ButtonZmienAdresCentraliPCClick);
    connect(ButtonDodaj, &QPushButton::clicked, this, &TFormZarvoCentraleGsmEdycja::ButtonDodajClick);
    connect(ButtonEdytuj, &QPushButton::clicked, this, &TFormZarvoCentraleGsmEdycja::ButtonEdytujClick);
    connect(ButtonUsun, &QPushButton::clicked, this, &TFormZarvoCentraleGsmEdycja::ButtonUsunClick);
    // The clicked column is ignored: any header click sorts the list by column 0.
    connect(DrawGridZarvoKlawiatury, &ui::DrawGrid::headerClicked, this, [this](int) {
        KlawiaturyCentrali.Sortuj(0);
        OdswiezKlawiatury();
    });

    OpisEdycji opis;
    opis.tytulDodawania = QStringLiteral("Dodawanie Centrali ZARVO i modułu GSM");
    opis.tytulEdycji = QStringLiteral("Edycja Centrali ZARVO i modułu GSM");
    opis.tabela = []() -> db::Table& { return DM->TableCentralaZarvoGsm; };
    opis.klucz = "IdCentralaZarvoGsm";
    opis.kontener = [] { return static_cast<Objects*>(Centrale); };
    const auto wpisane = [](QLineEdit* pole) { return [pole] { return !pole->text().isEmpty(); }; };
    const auto liczba = [](QLineEdit* pole) { return [pole] { return !pole->text().isEmpty() && WZakresie(*pole); }; };
    // Each check pairs a test with its message and the field it concerns.
    opis.sprawdzenia = {
        {wpisane(EditNazwa), QStringLiteral("Należy wpisać nazwę Centrali Zarvo."), EditNazwa},
        {liczba(EditNumerSeryjny), QStringLiteral("Należy wpisać numer seryjny Centrali Zarvo."), EditNumerSeryjny},
        {liczba(EditAdres), QStringLiteral("Należy wpisać adres sieciowy Centrali Zarvo."), EditAdres},
        {liczba(EditComCentralaZarvo), QStringLiteral("Należy wpisać numer portu COM Centrali Zarvo."),
         EditComCentralaZarvo},
        {[this] {
             // The value is stored as a 16-bit address, so only 1 to 65535 pass; 0 and 70000 both
             // fail.
             const int adres = LiczbaPola(*EditAdresCentraliPC, 0);
             return adres >= 1 && adres <= 65535;
         },
         QStringLiteral("Należy wpisać adres centrali przypisanej do Kandoro (1-65535)."), EditAdresCentraliPC},
        {[this] {
             return !CheckBoxModulGSM->isChecked() || (!EditComGsm->text().isEmpty() && WZakresie(*EditComGsm));
         },
         QStringLiteral("Należy wpisać numer portu COM modułu GSM."), EditComGsm},
        {[this] { return !CheckBoxModulGSM->isChecked() || WZakresie(*EditPin); },
         QStringLiteral("Należy wpisać poprawny PIN modułu GSM."), EditPin},
    };
    std::vector<Kolumna> kolumny = {
        {"Nazwa", [this] { return db::Value(Tekst(*EditNazwa)); }},
        {"NumerSeryjny", [this] { return db::Value(LiczbaPola(*EditNumerSeryjny, 0)); }},
        {"Adres", [this] { return db::Value(LiczbaPola(*EditAdres, 0)); }},
        {"TypWersja", [this] { return db::Value(TypWersjaDoZapisu()); }},
        {"ComCentralaZarvo", [this] { return db::Value(LiczbaPola(*EditComCentralaZarvo, 0)); }},
        {"AdresCentraliPC", [this] { return db::Value(LiczbaPola(*EditAdresCentraliPC, 0)); }},
        {"ProtokolNrSeryjny", [this] { return db::Value(CBProtokolNrSeryjny->isChecked()); }},
    };
    // The edit columns are copied before the conditional GSM columns are appended for inserts.
    opis.kolumnyEdycji = kolumny;
    // A new row leaves the module's columns empty without a module; an
    // edit writes 0 there.
    kolumny.push_back({"ComGsm", [this] { return db::Value(ComGsm()); }, [this] { return ComGsm() > 0; }});
    kolumny.push_back({"Pin", [this] { return db::Value(PinGsm()); }, [this] { return PinGsm() > 0; }});
    opis.kolumny = std::move(kolumny);
    opis.kolumnyEdycji.push_back({"ComGsm", [this] { return db::Value(ComGsm()); }});
    opis.kolumnyEdycji.push_back({"Pin", [this] { return db::Value(PinGsm()); }});
    // One duplicate message covers add and edit; duplicates among related rows get the keypad
    // message.
    opis.duplikatDodawania = opis.duplikatEdycji = kDuplikatCentrali;
    opis.duplikatPowiazanych = kDuplikatKlawiatury;
    // With edytowana_ at 0, TypWersjaDoZapisu has no reported version to keep, and the combo box
    // is offered empty.
    opis.resetDodawania = [this] {
        edytowana_ = 0;
        KlawiaturyCentrali.Wyczysc();
        ComboBoxTypWersja->setEnabled(true);
        ComboBoxTypWersja->setCurrentIndex(-1);
    };
    opis.wczytaj = [this](Object& e) { Wczytaj(static_cast<const Object_Zarvo_Centrala&>(e)); };
    opis.poPokazaniu = [this] {
        OdswiezKlawiatury();
        EditNazwa->setFocus();
    };
    // Keypad rows are written in the same transaction as the controller; the bool argument is
    // unused.
    opis.zapiszPowiazane = [this](int id, bool, db::Transaction& transakcja) { ZapiszWierszeKlawiatur(id, transakcja); };
    opis.utworz = [this](int id) { return Utworz(id); };
    opis.zaktualizuj = [this](Object& e) { Zaktualizuj(static_cast<Object_Zarvo_Centrala&>(e)); };
    // The model is brought in line with the written keypad rows first, then ports are opened for
    // the saved controller.
    opis.poZapisie = [this](Object& e, bool) {
        ZastapKlawiatury(e.Id());
        Uruchom(static_cast<Object_Zarvo_Centrala&>(e));
    };
    Edycja.Opisz(std::move(opis));
}

TFormZarvoCentraleGsmEdycja::~TFormZarvoCentraleGsmEdycja() {
    // Deregisters only while this instance is the one registered.
    if (EdycjaCentraliTeraz() == this)
        UstawEdycjeCentrali(nullptr);
    if (FormZarvoCentraleGsmEdycja == this)
        FormZarvoCentraleGsmEdycja = nullptr;
    // The keypad dialog is a child, destroyed with this one.
    if (FormZarvoKlawiaturaEdycja == klawiatura_)
        FormZarvoKlawiaturaEdycja = nullptr;
}

namespace {

// The designer opens both tables around its window; a caller that has not
// finds them open for the call all the same.
class TabeleCentral {
public:
    TabeleCentral() {
        if (DM)
            otwarte_.emplace(std::initializer_list<db::Table*>{&DM->TableCentralaZarvoGsm, &DM->TableZarvoKlawiatury},
                             OtwarteNaChwile::ZWierszami);
    }

private:
    std::optional<OtwarteNaChwile> otwarte_;
};

} // namespace

// The list copies the model only while one Add or Edit runs.
Object_Zarvo_Centrala* TFormZarvoCentraleGsmEdycja::Dodaj() {
    // The tables are open for this call only; the list is cleared afterwards so no copy outlives
    // the call.
    const TabeleCentral tabele;
    auto* centrala = static_cast<Object_Zarvo_Centrala*>(Edycja.Dodaj());
    KlawiaturyCentrali.Wyczysc();
    return centrala;
}

bool TFormZarvoCentraleGsmEdycja::Edytuj(int idCentraliZarvoGsm) {
    const TabeleCentral tabele;
    // Set before the engine runs so that TypWersjaDoZapisu finds the stored controller, and reset
    // afterwards.
    edytowana_ = idCentraliZarvoGsm;
    const bool zapisana = Edycja.Edytuj(idCentraliZarvoGsm);
    KlawiaturyCentrali.Wyczysc();
    edytowana_ = 0;
    return zapisana;
}

bool TFormZarvoCentraleGsmEdycja::ZapiszKlawiatury(int idCentraliZarvoGsm) {
    try {
        const TabeleCentral tabele;
        // Has its own transaction. On a database error it reports with the keypad duplicate
        // message and leaves the model untouched, because ZastapKlawiatury runs only after commit.
        db::Transaction transakcja(DM->FDConnection);
        ZapiszWierszeKlawiatur(idCentraliZarvoGsm, transakcja);
        transakcja.commit();
    } catch (const db::DbError& blad) {
        EdycjaElementu::ZglosBladBazy(this, blad, kDuplikatKlawiatury);
        return false;
    }
    ZastapKlawiatury(idCentraliZarvoGsm);
    return true;
}

// Returns the first item whose range holds the version: 0x155 gives 1, while 0 and 0x172 give -1.
int TFormZarvoCentraleGsmEdycja::PozycjaTypu(int typWersja) {
    for (int i = 0; i < kIloscTypow; ++i)
        if (typWersja >= OdWartosci(i) && typWersja <= kTypy[i].doWartosci)
            return i;
    return -1;
}

// An invalid position, including -1, gives 0. A stored version inside the chosen item's range is
// kept; otherwise the item's value is used. With 0x14A stored, position 0 gives 0x14A and position
// 1 gives 0x150.
int TFormZarvoCentraleGsmEdycja::TypWersjaPozycji(int pozycja, int zapisany) {
    if (pozycja < 0 || pozycja >= kIloscTypow)
        return 0;
    return PozycjaTypu(zapisany) == pozycja ? zapisany : kTypy[pozycja].wartosc;
}

// From what the controller holds now: an answer to the type query may have
// come while the dialog was open.
int TFormZarvoCentraleGsmEdycja::TypWersjaDoZapisu() const {
    // When adding, edytowana_ is 0, so the stored version counts as 0.
    const auto* centrala = Polaczony<Object_Zarvo_Centrala>(Centrale, edytowana_);
    return TypWersjaPozycji(ComboBoxTypWersja->currentIndex(), centrala ? centrala->TypWersja : 0);
}

int TFormZarvoCentraleGsmEdycja::ComGsm() const {
    // Without a module, COM and PIN are 0, whatever the edits hold.
    return CheckBoxModulGSM->isChecked() ? LiczbaPola(*EditComGsm, 0) : 0;
}

int TFormZarvoCentraleGsmEdycja::PinGsm() const { return CheckBoxModulGSM->isChecked() ? LiczbaPola(*EditPin, 0) : 0; }

void TFormZarvoCentraleGsmEdycja::Wczytaj(const Object_Zarvo_Centrala& centrala) {
    EditNazwa->setText(QString::fromStdString(centrala.Nazwa.str()));
    EditComCentralaZarvo->setText(QString::number(centrala.ComCentralaZarvo));
    EditAdresCentraliPC->setText(QString::number(centrala.AdresCentraliPC));
    EditNumerSeryjny->setText(QString::number(centrala.NumerSeryjny));
    EditAdres->setText(QString::number(centrala.Adres));
    // A type the controller reported is its own: the list is offered only
    // while none is known.
    ComboBoxTypWersja->setEnabled(centrala.TypWersja == 0);
    // Shows no selection (-1) for a version outside every range.
    ComboBoxTypWersja->setCurrentIndex(PozycjaTypu(centrala.TypWersja));
    CBProtokolNrSeryjny->setChecked(centrala.ProtokolNrSeryjny);
    const Object_Sim_Modem* modem = centrala.Modem;
    CheckBoxModulGSM->setChecked(modem != nullptr);
    EditComGsm->setText(modem ? QString::number(modem->ComGsm) : QString());
    // A PIN below 1 is shown as empty.
    EditPin->setText(modem && modem->Pin >= 1 ? QString::number(modem->Pin) : QString());
    // Re-applies the enabled state, since setChecked to an unchanged value emits no toggle.
    CheckBoxModulGSMClick();
    KlawiaturyCentrali.Wyczysc();
    // Copies into the working list only the keypads whose controller id matches this controller.
    for (int i = 0; i < Klawiatury->Rozmiar(); ++i) {
        const auto& k = K(*Klawiatury->Element(i));
        if (k.IdCentralaZarvoGsm == centrala.Id())
            KlawiaturyCentrali.Dodaj(k.Id(), k.IdCentralaZarvoGsm, k.Numer, k.Nazwa.str(), k.IdDeviceCloud);
    }
}

// The controller always gets its modem record, also without a module (COM
// 0): a load makes one only for a row with a module.
Object* TFormZarvoCentraleGsmEdycja::Utworz(int id) {
    const std::string nazwa = Tekst(*EditNazwa);
    Object_Zarvo_Centrala* centrala =
        Centrale->Dodaj(id, nazwa, LiczbaPola(*EditComCentralaZarvo, 0),
                        static_cast<std::uint16_t>(LiczbaPola(*EditAdresCentraliPC, 0)),
                        LiczbaPola(*EditNumerSeryjny, 0), LiczbaPola(*EditAdres, 0), TypWersjaDoZapisu(),
                        CBProtokolNrSeryjny->isChecked(), {}, {}, DataCzas{}, {}, {});
    Object_Sim_Modem* modem = ModemySim->Dodaj(id, nazwa, ComModemu(ComGsm()), PinGsm());
    centrala->Polacz();
    modem->Polacz();
    return centrala;
}

void TFormZarvoCentraleGsmEdycja::Zaktualizuj(Object_Zarvo_Centrala& centrala) {
    centrala.Nazwa = Tekst(*EditNazwa);
    centrala.ComCentralaZarvo = LiczbaPola(*EditComCentralaZarvo, 0);
    centrala.AdresCentraliPC = static_cast<std::uint16_t>(LiczbaPola(*EditAdresCentraliPC, 0));
    centrala.NumerSeryjny = LiczbaPola(*EditNumerSeryjny, 0);
    centrala.Adres = LiczbaPola(*EditAdres, 0);
    centrala.UstawTypWersja(TypWersjaDoZapisu());
    centrala.ProtokolNrSeryjny = CBProtokolNrSeryjny->isChecked();
    // Relinks only after every field has been set.
    centrala.Polacz();
    Object_Sim_Modem* modem = centrala.Modem;
    // Without a modem record, the GSM fields are not applied.
    if (!modem)
        return;
    const std::uint8_t com = ComModemu(ComGsm());
    // Compared before the overwrite: only a changed port restarts the modem.
    const bool innyPort = modem->ComGsm != com;
    modem->ComGsm = com;
    modem->Pin = PinGsm();
    modem->Polacz();
    // A running modem talks to its port from the tick: moved, it is started
    // on the new one, as a start would.
    if (!innyPort || !MozgIsRunning())
        return;
    // Port 0, or a port that fails to open, leaves the modem closed.
    if (com > 0 && modem->Otworz())
        modem->RozpocznijInicjalizacje();
    else
        modem->Zamknij();
}

// A controller linked to a port record that the last start did not know
// would stay silent until the next start.
void TFormZarvoCentraleGsmEdycja::Uruchom(Object_Zarvo_Centrala& centrala) {
    if (MozgIsRunning() && centrala.Port && !centrala.Port->Otwarty())
        centrala.Port->Otworz();
    // Published on every save, whether or not the port was opened.
    OpublikujMigawkeEnkoderow();
}

void TFormZarvoCentraleGsmEdycja::OdswiezKlawiatury() {
    ui::UstawLiczbeWierszy(*DrawGridZarvoKlawiatury, KlawiaturyCentrali.Rozmiar());
    DrawGridZarvoKlawiatury->viewport()->update();
}

void TFormZarvoCentraleGsmEdycja::CheckBoxModulGSMClick() {
    const bool modul = CheckBoxModulGSM->isChecked();
    for (QWidget* kontrolka : std::initializer_list<QWidget*>{LabelComGsm, EditComGsm, LabelGsmPin, EditPin})
        if (kontrolka)
            kontrolka->setEnabled(modul);
}

void TFormZarvoCentraleGsmEdycja::ButtonZmienAdresCentraliPCClick() { EditAdresCentraliPC->setEnabled(true); }

// A new entry has controller id 0 and a temporary id from IdTymczasowe; SortujPonownie puts it
// into the list's current order.
void TFormZarvoCentraleGsmEdycja::ButtonDodajClick() {
    TFormZarvoKlawiaturaEdycja* dialog = klawiatura_;
    if (!dialog->Dodaj(KlawiaturyCentrali))
        return;
    KlawiaturyCentrali.Dodaj(IdTymczasowe(KlawiaturyCentrali), 0, dialog->Numer(), dialog->Nazwa(), 0);
    KlawiaturyCentrali.SortujPonownie();
    OdswiezKlawiatury();
}

void TFormZarvoCentraleGsmEdycja::ButtonEdytujClick() {
    TFormZarvoKlawiaturaEdycja* dialog = klawiatura_;
    const int wiersz = DrawGridZarvoKlawiatury->row();
    // Grid row 1 is element 0; the header row or an empty grid does nothing.
    if (wiersz < 1 || wiersz > KlawiaturyCentrali.Rozmiar())
        return;
    auto& wpis = static_cast<Object_Zarvo_Klawiatura&>(*KlawiaturyCentrali.Element(wiersz - 1));
    if (!dialog->Edytuj(KlawiaturyCentrali, wpis.Numer))
        return;
    wpis.Numer = dialog->Numer();
    wpis.Nazwa = dialog->Nazwa();
    KlawiaturyCentrali.SortujPonownie();
    OdswiezKlawiatury();
}

// Only the entry leaves the list here: its row goes when the dialog is
// confirmed.
void TFormZarvoCentraleGsmEdycja::ButtonUsunClick() {
    const int wiersz = DrawGridZarvoKlawiatury->row();
    if (wiersz < 1 || wiersz > KlawiaturyCentrali.Rozmiar())
        return;
    const int id = KlawiaturyCentrali.Element(wiersz - 1)->Id();
    try {
        // Only keypads saved to the database (id above 0) can be named by an area; a database
        // error aborts the delete.
        if (id > 0 && WObszarze(id)) {
            ui::MessageBox(this, kUsuwanieKlawiatury,
                           QStringLiteral("Ta klawiatura występuje w konfiguracji obszarów. Usuń najpierw "
                                          "klawiaturę z obszaru."),
                           ui::Icon::Warning);
            return;
        }
    } catch (const db::DbError& blad) {
        EdycjaElementu::ZglosBladBazy(this, blad, QString());
        return;
    }
    if (ui::MessageBox(this, kUsuwanieKlawiatury, QStringLiteral("Czy na pewno usunąć wybraną klawiaturę?"),
                       ui::Icon::Question, ui::Yes | ui::No, ui::Yes) != ui::Yes)
        return;
    KlawiaturyCentrali.Usun(id);
    KlawiaturyCentrali.SortujPonownie();
    OdswiezKlawiatury();
}

void TFormZarvoCentraleGsmEdycja::ZapiszWierszeKlawiatur(int idCentrali, db::Transaction& transakcja) {
    db::Table& tabela = DM->TableZarvoKlawiatury;
    usuniete_.clear();
    zapisane_.clear();
    // Saved keypads of this controller that are missing from the working list have their rows
    // deleted.
    for (int id : Wpisy(*Klawiatury, &Object_Zarvo_Klawiatura::IdCentralaZarvoGsm, idCentrali))
        if (!KlawiaturyCentrali.Znajdz(id))
            usuniete_.push_back(id);
    UsunWiersze(tabela, transakcja, kKluczKlawiatury, usuniete_);

    // The number is unique per controller: keypads that trade numbers
    // first step aside, under numbers no keypad has.
    for (int i = 0; i < KlawiaturyCentrali.Rozmiar(); ++i) {
        const auto& wpis = K(*KlawiaturyCentrali.Element(i));
        const Object_Zarvo_Klawiatura* zapisana = Zapisana(wpis);
        if (zapisana && zapisana->Numer != wpis.Numer && ZnajdzWiersz(tabela, wpis.Id())) {
            tabela.edit();
            // Ids are positive, so -id is unique among the parked numbers. Example: keypad 5 with
            // number 1 and keypad 7 with number 2 swap numbers; this pass parks them at -5 and -7,
            // and the next pass writes 2 and 1 with no clash.
            tabela.field("Numer") = -wpis.Id();
            tabela.post();
        }
    }
    for (int i = 0; i < KlawiaturyCentrali.Rozmiar(); ++i) {
        const auto& wpis = K(*KlawiaturyCentrali.Element(i));
        const Object_Zarvo_Klawiatura* zapisana = Zapisana(wpis);
        if (zapisana) {
            // Unchanged entries are skipped. A parked entry always differs from its model numbers,
            // so it is rewritten here.
            if (zapisana->Nazwa.str() == wpis.Nazwa.str() && zapisana->Numer == wpis.Numer)
                continue;
            // A row that can no longer be found is skipped and left out of zapisane_, so the model
            // keeps its old values.
            if (!ZnajdzWiersz(tabela, wpis.Id()))
                continue;
            tabela.edit();
        } else {
            tabela.append();
        }
        tabela.field("Nazwa") = wpis.Nazwa.str();
        tabela.field("Numer") = wpis.Numer;
        tabela.field("IdCentralaZarvoGsm") = idCentrali;
        tabela.post();
        // A new row takes the key the database assigned when it was posted; a saved row keeps its
        // id.
        zapisane_.push_back({zapisana ? wpis.Id() : tabela.field(kKluczKlawiatury).asInt(), zapisana == nullptr,
                             wpis.Numer, wpis.Nazwa.str(), wpis.IdDeviceCloud});
    }
}

void TFormZarvoCentraleGsmEdycja::ZastapKlawiatury(int idCentrali) {
    // Applies what the last write recorded: deleted keypads first, then added or changed ones.
    UsunDoKosza(*Klawiatury, usuniete_);
    for (const ZapisanaKlawiatura& z : zapisane_) {
        Object_Zarvo_Klawiatura* klawiatura =
            z.nowa ? Klawiatury->Dodaj(z.id, idCentrali, z.numer, z.nazwa, z.idDeviceCloud)
                   : Polaczony<Object_Zarvo_Klawiatura>(Klawiatury, z.id);
        // A saved keypad that is no longer in the model is skipped.
        if (!klawiatura)
            continue;
        klawiatura->Numer = z.numer;
        klawiatura->Nazwa = z.nazwa;
        klawiatura->Polacz();
    }
    // Cleared so a later call cannot replay the same changes.
    usuniete_.clear();
    zapisane_.clear();
}
