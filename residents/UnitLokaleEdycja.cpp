/*
 * Edits flats through the shared editing machinery in Edycja, which this constructor feeds one
 * description: the checks, the column values, the hooks for reset, load and show, the in-memory
 * create and update, and the hooks around the save. Adding may store a numbered series:
 * ZapiszSerie hands Edycja the count and numerSerii_, and Lokal, Pin and LokalCentrali add that
 * offset to each flat's values. Editing copies the flat's identifiers into IdentyfikatoryLokalu.
 * At save, ZapiszIdentyfikatory queues in zapis_ the removal of those the list dropped, and
 * poZapisie applies the queue after the commit, then publishes the encoder snapshot. Resident
 * links bypass that path: ButtonUzytkownicyZmienClick writes them at once.
 */
#include "residents/UnitLokaleEdycja.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <climits>
#include <optional>

#include "core/KontrolaTekstu.h"
#include "core/Object_Adres.h"
#include "core/Object_Lokal.h"
#include "core/Object_Uzytkownik_Lokal.h"
#include "core/Objects_globals.h"
#include "core/Schowek.h"
#include "database/TDM.h"
#include "devices/MigawkaEnkoderow.h"
#include "devices/Object_Zarvo_Centrala.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/DrawGrid.h"
#include "residents/SiatkaIdentyfikatorow.h"
#include "residents/UnitWyborUzytkownikow.h"

TFormLokaleEdycja* FormLokaleEdycja = nullptr;

namespace ui = platform::ui;

namespace {

// The last PIN of a series must not pass this, so 298 with three flats is accepted and 298 with
// four is not.
constexpr int kPinMaks = 300;
// The same bound, for the last number in the controller.
constexpr int kLokalCentraliMaks = 9999;
// Above this many flats the operator is asked first.
constexpr int kDuzaSeria = 10;

std::string Tekst(const QLineEdit& pole) { return pole.text().toStdString(); }

// A number the dialog shows only from 1 on.
QString OdJednego(int liczba) { return liczba >= 1 ? QString::number(liczba) : QString(); }

// Callers pass only elements of a user list; the cast is unchecked.
const Object_Uzytkownik& U(const Object& e) { return static_cast<const Object_Uzytkownik&>(e); }

template <class Pole>
KolumnaListy KolumnaUzytkownika(const QString& naglowek, Pole Object_Uzytkownik::*pole) {
    // Any member of Object_Uzytkownik with a str() method can be a column.
    return {naglowek, [pole](const Object& e) { return QString::fromStdString((U(e).*pole).str()); }};
}

QString EmailUzytkownika(int id) {
    const auto* uzytkownik = Polaczony<Object_Uzytkownik>(Uzytkownicy, id);
    // An identifier whose user is not in the container shows an empty cell.
    return uzytkownik ? QString::fromStdString(uzytkownik->Email.str()) : QString();
}

} // namespace

TFormLokaleEdycja::TFormLokaleEdycja(QWidget* parent) : TFormEdycji(parent) {
    setObjectName(QStringLiteral("FormLokaleEdycja"));
    ComboBoxIdAdresu = Lista("ComboBoxIdAdresu");
    ComboBoxIdCentraliZarvoGsm = Lista("ComboBoxIdCentraliZarvoGsm");
    // Toggling either choice re-runs UstawKontrolki. Seria() tests only RBLokalJeden, so neither
    // choice checked counts as a series.
    const auto tryb = PrzyciskiWyboru({{"RBLokalJeden", QStringLiteral("Jeden lokal")},
                                       {"RBLokalWiele", QStringLiteral("Wiele lokali (pierwszy dodawany lokal)")}},
                                      [this] { UstawKontrolki(); });
    RBLokalJeden = tryb[0];
    RBLokalWiele = tryb[1];
    CheckBoxWylaczony = new QCheckBox(QStringLiteral("Wyłączony"), this);
    CheckBoxWylaczony->setObjectName(QStringLiteral("CheckBoxWylaczony"));
    EditLokal = PoleTekstu("EditLokal", QString(), 35);
    LabelLokalWieleDo = new QLabel(QStringLiteral("Ilość"), this);
    LabelLokalWieleDo->setObjectName(QStringLiteral("LabelLokalWieleDo"));
    EditLokalIlosc = EdycjaCyfr("EditLokalIlosc", QString(), 6);
    EditLokalCentrala = EdycjaCyfr("EditLokalCentrala", QString(), 5);
    EditPin = EdycjaCyfr("EditPin", QString(), 3);
    const auto pole = [this](const char* nazwa, const QString& tekst) {
        auto* p = new QCheckBox(tekst, this);
        p->setObjectName(QString::fromLatin1(nazwa));
        return p;
    };
    CBPinWlaczony = pole("CBPinWlaczony", QStringLiteral("Włączony"));
    EditKodDomofonu = EdycjaCyfr("EditKodDomofonu", QString(), 4);
    CBKodDomofonuWlaczony = pole("CBKodDomofonuWlaczony", QStringLiteral("Kod włączony"));
    CBPowiadamianieWlaczone = pole("CBPowiadamianieWlaczone", QStringLiteral("Powiadamianie"));
    EditTelefon = PoleTekstu("EditTelefon", QString(), 20);

    DrawGridUzytkownicy = new ui::DrawGrid(this);
    DrawGridUzytkownicy->setObjectName(QStringLiteral("DrawGridUzytkownicy"));
    // The grid gets a getter for UzytkownicyLokalu rather than the list itself.
    UstawSiatkeListy(*DrawGridUzytkownicy, [this] { return static_cast<Objects*>(&UzytkownicyLokalu); },
                     {KolumnaUzytkownika(QStringLiteral("Email"), &Object_Uzytkownik::Email),
                      KolumnaUzytkownika(QStringLiteral("Imię"), &Object_Uzytkownik::Imie),
                      KolumnaUzytkownika(QStringLiteral("Nazwisko"), &Object_Uzytkownik::Nazwisko),
                      KolumnaUzytkownika(QStringLiteral("Adres"), &Object_Uzytkownik::Adres),
                      KolumnaUzytkownika(QStringLiteral("Komentarz"), &Object_Uzytkownik::Komentarz)});
    ButtonUzytkownicyZmien = Przycisk("ButtonUzytkownicyZmien", QStringLiteral("Zmień"));
    connect(ButtonUzytkownicyZmien, &QPushButton::clicked, this, &TFormLokaleEdycja::ButtonUzytkownicyZmienClick);

    DrawGridIdentyfikatory = new ui::DrawGrid(this);
    DrawGridIdentyfikatory->setObjectName(QStringLiteral("DrawGridIdentyfikatory"));
    // One extra column shows the owner's email. The last predicate is true for an identifier whose
    // user cannot be found in Uzytkownicy.
    UstawSiatkeIdentyfikatorow(
        *DrawGridIdentyfikatory, IdentyfikatoryLokalu,
        {{QStringLiteral("Użytkownik"),
          [](const Object& e) { return EmailUzytkownika(static_cast<const Object_Identyfikator&>(e).IdUzytkownika); }}},
        false, [](const Object_Identyfikator& e) { return !Polaczony<Object_Uzytkownik>(Uzytkownicy, e.IdUzytkownika); });
    ButtonUsun = Przycisk("ButtonUsun", QStringLiteral("Usuń"));
    connect(ButtonUsun, &QPushButton::clicked, this, &TFormLokaleEdycja::ButtonUsunClick);

    DodajWiersz(QStringLiteral("Adres"), ComboBoxIdAdresu);
    DodajWiersz(QStringLiteral("Centrala ZARVO"), ComboBoxIdCentraliZarvoGsm);
    // The disabled box sits beside the single-flat choice: UstawKontrolki enables it only there,
    // and a series always writes Wylaczony as false.
    DodajWiersz(QString(), Obok({RBLokalJeden, CheckBoxWylaczony}, 0));
    DodajWiersz(QString(), Obok({RBLokalWiele, LabelLokalWieleDo, EditLokalIlosc}, 0));
    DodajWiersz(QStringLiteral("Lokal"), EditLokal);
    DodajWiersz(QStringLiteral("Lokal w centrali ZARVO"), EditLokalCentrala);
    DodajWiersz(QStringLiteral("Pin"), Obok({EditPin, CBPinWlaczony}, 0));
    DodajWiersz(QStringLiteral("Kod domofonu"), Obok({EditKodDomofonu, CBKodDomofonuWlaczony}, 0));
    DodajWiersz(QString(), CBPowiadamianieWlaczone);
    DodajWiersz(QStringLiteral("Telefon"), EditTelefon);
    GroupBoxUzytkownicy =
        Ramka("GroupBoxUzytkownicy", QStringLiteral("Użytkownicy"), DrawGridUzytkownicy, {ButtonUzytkownicyZmien});
    GroupBoxIdentyfikatory =
        Ramka("GroupBoxIdentyfikatory", QStringLiteral("Transpondery"), DrawGridIdentyfikatory, {ButtonUsun});
    DodajWiersz(GroupBoxUzytkownicy);
    DodajWiersz(GroupBoxIdentyfikatory);

    OpisEdycji opis;
    opis.tytulDodawania = QStringLiteral("Dodawanie lokalu");
    opis.tytulEdycji = QStringLiteral("Edycja lokalu");
    opis.tabela = []() -> db::Table& { return DM->TableLokale; };
    opis.klucz = "IdLokalu";
    opis.kontener = [] { return static_cast<Objects*>(Lokale); };
    // The order is relied on elsewhere. Index 0 is the address and index 1 the controller in
    // Wybrany, KolumnaWyboru and poPokazaniu.
    opis.wybory = {
        {ComboBoxIdAdresu, [] { return static_cast<Objects*>(Adresy); },
         [](const Object& e) {
             const auto& a = static_cast<const Object_Adres&>(e);
             return a.KodPocztowy.str() + " " + a.Miejscowosc.str() + ", " + a.Ulica.str() + " " + a.Numer.str();
         }},
        {ComboBoxIdCentraliZarvoGsm, [] { return static_cast<Objects*>(Centrale); },
         [](const Object& e) { return static_cast<const Object_Zarvo_Centrala&>(e).Nazwa.str(); }},
    };
    // Each check pairs a condition with the message for when it fails. The series checks use
    // Ilosc(), which is 1 for a single flat.
    opis.sprawdzenia = {
        {[this] { return Wybrany(0) != 0; }, QStringLiteral("Należy wybrać adres dla lokalu.")},
        {[this] { return Wybrany(1) != 0; }, QStringLiteral("Należy wybrać centralę ZARVO lokalu.")},
        {[this] { return Seria() || !EditLokal->text().isEmpty(); }, QStringLiteral("Należy wpisać numer lokalu.")},
        {[this] {
             // For a series, the first designation and the count must be numbers in range, and the
             // last designation must still fit in an int.
             return !Seria() || (LiczbaPolaWZakresie(*EditLokal) && LiczbaPolaWZakresie(*EditLokalIlosc) &&
                                 SeriaWZakresie());
         },
         QStringLiteral("Należy wpisać numer lokalu i ilość.")},
        {[this] { return !Seria() || Ilosc() != 0; }, QStringLiteral("Ilość musi być większa od 1."), EditLokal},
        {[this] { return PinWZakresie(); }, QStringLiteral("Należy wpisać numer pin (1-300).")},
        {[this] { return LokalCentraliWZakresie(); },
         QStringLiteral("Należy wpisać numer lokalu w centrali Zarvo (1-9999).")},
    };
    // Only series of more than kDuzaSeria flats ask the operator.
    opis.potwierdzenie = [this] { return DodacWiele(); };
    // The cloud's place is the redirect phone's: a new phone is no longer
    // that place.
    const auto nowyTelefon = [this] {
        // A new flat always writes IdPlaceCloud.
        if (EdytowanyLokal == 0)
            return true;
        // Reads the field of the table's current row, so the stored phone is compared with the
        // edited one; a null stored phone counts as changed.
        const db::Value stary = DM->TableLokale.field("TelefonDomofonu").value();
        return stary.isNull() || stary.asString() != Tekst(*EditTelefon);
    };
    // Evaluated for each flat stored. Lokal, Pin and LokalCentrali include numerSerii_, so each
    // flat of a series gets its own values. IdPlaceCloud is written as 0 only when nowyTelefon
    // holds.
    opis.kolumny = {
        {"IdAdresu", KolumnaWyboru(0)},
        {"Lokal", [this] { return db::Value(Lokal()); }},
        {"IdCentralaZarvoGsm", KolumnaWyboru(1)},
        {"Pin", [this] { return db::Value(Pin()); }},
        {"PinWlaczony", [this] { return db::Value(CBPinWlaczony->isChecked()); }},
        {"LokalCentralaZarvo", [this] { return db::Value(LokalCentrali()); }},
        {"Wylaczony", [this] { return db::Value(!Seria() && CheckBoxWylaczony->isChecked()); }},
        {"IdPlaceCloud", [] { return db::Value(0); }, nowyTelefon},
        {"TelefonDomofonu", [this] { return db::Value(Tekst(*EditTelefon)); }},
        {"KodDomofonu", [this] { return db::Value(LiczbaPola(*EditKodDomofonu, 0)); }},
        {"KodDomofonuWlaczony", [this] { return db::Value(CBKodDomofonuWlaczony->isChecked()); }},
        {"PowiadamianieWlaczone", [this] { return db::Value(CBPowiadamianieWlaczone->isChecked()); }},
    };
    opis.duplikatDodawania = QStringLiteral("Taka konfiguracja \"Pinu\" dla wybranej \"Centrali ZARVO\" już istnieje. "
                                            "Wprowadź inny \"Pin\" dla tej centrali.");
    opis.duplikatEdycji = QStringLiteral("Lokal z konfiguracją centrali, pinu i lokalu w centrali ZARVO już istnieje");
    // The address and controller choices are left as they are, so a new flat takes the last edited
    // flat's ones through WybranyAdres and WybranaCentrala.
    opis.resetDodawania = [this] {
        EdytowanyLokal = 0;
        EditTelefon->clear();
        EditKodDomofonu->clear();
        CBPinWlaczony->setChecked(true);
        CBKodDomofonuWlaczony->setChecked(true);
        CBPowiadamianieWlaczone->setChecked(false);
        RBLokalWiele->setEnabled(true);
        IdentyfikatoryLokalu.Wyczysc();
    };
    // Editing is always one flat: the series choice is unchecked and disabled, which also keeps
    // Seria() false and numerSerii_ out of the values.
    opis.wczytaj = [this](Object& e) {
        const auto& lokal = static_cast<const Object_Lokal&>(e);
        EdytowanyLokal = lokal.Id();
        RBLokalJeden->setChecked(true);
        RBLokalWiele->setEnabled(false);
        WybranyAdres = lokal.IdAdresu;
        WybranaCentrala = lokal.IdCentralaZarvoGsm;
        CheckBoxWylaczony->setChecked(lokal.Wylaczony);
        EditLokal->setText(QString::fromStdString(lokal.Lokal.str()));
        EditLokalCentrala->setText(OdJednego(lokal.LokalCentralaZarvo));
        // The PIN is shown even when 0, unlike the controller number and the door code, which show
        // blank below 1.
        EditPin->setText(QString::number(lokal.Pin));
        CBPinWlaczony->setChecked(lokal.PinWlaczony);
        EditTelefon->setText(QString::fromStdString(lokal.TelefonDomofonu.str()));
        EditKodDomofonu->setText(OdJednego(lokal.KodDomofonu));
        CBKodDomofonuWlaczony->setChecked(lokal.KodDomofonuWlaczony);
        CBPowiadamianieWlaczone->setChecked(lokal.PowiadamianieWlaczone);
        const int idLokalu = lokal.Id();
        // KopiujIdentyfikatory fills the copies. It returns a nonzero row only when
        // idIdentyfikatora_ is on this flat; otherwise the previous selected row stays.
        if (const int wiersz = KopiujIdentyfikatory(
                IdentyfikatoryLokalu, [idLokalu](const Object_Identyfikator& i) { return i.IdLokalu == idLokalu; },
                idIdentyfikatora_))
            WierszIdentyfikatora = wiersz;
    };
    opis.poPokazaniu = [this] {
        WybierzElement(Edycja.Opis().wybory[0], WybranyAdres);
        WybierzElement(Edycja.Opis().wybory[1], WybranaCentrala);
        WczytajUzytkownikow(EdytowanyLokal);
        PokazUzytkownikow();
        // The stored rows count from 1 and the grids from 0.
        ui::UstawWierszBiezacy(*DrawGridIdentyfikatory, IdentyfikatoryLokalu.Rozmiar(), WierszIdentyfikatora - 1);
        UstawKontrolki();
        ComboBoxIdAdresu->setFocus();
    };
    opis.utworz = [this](int id) { return Utworz(id); };
    opis.zaktualizuj = [this](Object& e) { Zaktualizuj(static_cast<Object_Lokal&>(e)); };
    // zapis_ is emptied for each flat stored, so a series carries no queue over. A new flat has no
    // identifiers to drop.
    opis.zapiszPowiazane = [this](int id, bool nowy, db::Transaction&) {
        zapis_ = {};
        if (!nowy)
            ZapiszIdentyfikatory(id);
    };
    // The encoders' calls find the flat by its controller and PIN, with its
    // address.
    opis.poZapisie = [this](Object&, bool) {
        // The queued removals reach the model only here, after the save.
        zapis_.Zastosuj();
        OpublikujMigawkeEnkoderow();
    };
    opis.zapiszDodane = [this] { return ZapiszSerie(); };
    Edycja.Opisz(std::move(opis));
    resize(640, 700);
}

// What the dialog borrowed goes with its call: a load may free it.
Object_Lokal* TFormLokaleEdycja::Dodaj() {
    auto* lokal = static_cast<Object_Lokal*>(Edycja.Dodaj());
    // UzytkownicyLokalu only borrowed users, so forgetting them cannot free any.
    UzytkownicyLokalu.Zapomnij();
    return lokal;
}

bool TFormLokaleEdycja::Edytuj(int idLokalu, int idIdentyfikatora) {
    // Set before Edycja.Edytuj, because the wczytaj hook reads it to pick the row.
    idIdentyfikatora_ = idIdentyfikatora;
    // An earlier series' offset would otherwise shift this flat's PIN, number and designation.
    numerSerii_ = 0;
    const bool zapisany = Edycja.Edytuj(idLokalu);
    UzytkownicyLokalu.Zapomnij();
    return zapisany;
}

int TFormLokaleEdycja::WczytajUzytkownikow(int idLokalu) {
    UzytkownicyLokalu.Zapomnij();
    // With no link container the list stays empty and the count is 0.
    return UzytkownicyLokale ? UzytkownicyLokale->UzytkownicyLokalu(idLokalu, UzytkownicyLokalu) : 0;
}

void TFormLokaleEdycja::PokazUzytkownikow() {
    // Clamps the remembered row to the list: row 5 of 3 users becomes 3, and an empty list gives
    // 1.
    WierszUzytkownika = std::max(1, std::min(WierszUzytkownika, UzytkownicyLokalu.Rozmiar()));
    ui::UstawWierszBiezacy(*DrawGridUzytkownicy, UzytkownicyLokalu.Rozmiar(), WierszUzytkownika - 1);
}

void TFormLokaleEdycja::UstawKontrolki() {
    CheckBoxWylaczony->setEnabled(RBLokalJeden->isChecked());
    LabelLokalWieleDo->setEnabled(RBLokalWiele->isChecked());
    EditLokalIlosc->setEnabled(RBLokalWiele->isChecked());
}

bool TFormLokaleEdycja::Seria() const { return !RBLokalJeden->isChecked(); }

// A count that is not a number gives 0, which the checks refuse.
int TFormLokaleEdycja::Ilosc() const { return Seria() ? LiczbaPola(*EditLokalIlosc, 0) : 1; }

// With PIN 10, the third flat of a series (numerSerii_ 2) gets 12.
int TFormLokaleEdycja::Pin() const { return LiczbaPola(*EditPin, 0) + numerSerii_; }

int TFormLokaleEdycja::LokalCentrali() const {
    const int numer = LiczbaPola(*EditLokalCentrala, 0) + numerSerii_;
    // A missing or non-positive number is stored as 0.
    return numer >= 1 ? numer : 0;
}

std::string TFormLokaleEdycja::Lokal() const {
    if (!Seria())
        return Tekst(*EditLokal);
    // A series uses the number in EditLokal, or 0 when it is not one, plus the offset, summed in
    // long long. "12" with numerSerii_ 3 gives "15". A single flat keeps the text as typed.
    return std::to_string(static_cast<unsigned>(static_cast<long long>(LiczbaPola(*EditLokal, 0)) + numerSerii_));
}

// The designations count up in ints: the last one must be one too.
bool TFormLokaleEdycja::SeriaWZakresie() const {
    // Start 5 with count 3 ends at 7. The sum is done in long long, so it cannot overflow before
    // the compare.
    return static_cast<long long>(LiczbaPola(*EditLokal, 0)) + Ilosc() - 1 <= INT_MAX;
}

// A series takes as many PINs and numbers as it has flats: its last ones
// must be in range too.
bool TFormLokaleEdycja::PinWZakresie() const {
    const long long pin = LiczbaPola(*EditPin, 0);
    // A PIN below 1, or one that is not a number, fails; the long long sum cannot overflow.
    return pin >= 1 && pin + Ilosc() - 1 <= kPinMaks;
}

bool TFormLokaleEdycja::LokalCentraliWZakresie() const {
    const long long numer = LiczbaPola(*EditLokalCentrala, 0);
    return numer >= 1 && numer + Ilosc() - 1 <= kLokalCentraliMaks;
}

bool TFormLokaleEdycja::DodacWiele() {
    const int ilosc = Ilosc();
    // The question defaults to No.
    return ilosc <= kDuzaSeria ||
           ui::MessageBox(this, QStringLiteral("Dodawanie dużej ilości danych"),
                          QStringLiteral("Dodać %1 lokali do bazy?").arg(ilosc), ui::Icon::Question,
                          ui::Yes | ui::No, ui::No) == ui::Yes;
}

// A refused flat stops the series; Add still gives the last one stored.
Object* TFormLokaleEdycja::ZapiszSerie() { return Edycja.ZapiszSerie(Ilosc(), numerSerii_); }

Object* TFormLokaleEdycja::Utworz(int id) {
    // The record goes into the global Lokale under the id Edycja gives. The PIN cast to 16 bits
    // keeps it whole, since the checks hold it at 1 to 300.
    Object_Lokal* lokal = Lokale->DodajRekord(
        id, Wybrany(0), Lokal(), Wybrany(1), static_cast<std::uint16_t>(Pin()), CBPinWlaczony->isChecked(),
        LokalCentrali(), !Seria() && CheckBoxWylaczony->isChecked(), Tekst(*EditTelefon),
        LiczbaPola(*EditKodDomofonu, 0), CBKodDomofonuWlaczony->isChecked(), CBPowiadamianieWlaczone->isChecked(), 0);
    // Links the new flat to its related objects, as Zaktualizuj does after an update.
    lokal->Polacz();
    return lokal;
}

void TFormLokaleEdycja::Zaktualizuj(Object_Lokal& lokal) {
    lokal.IdAdresu = Wybrany(0);
    lokal.Lokal = Lokal();
    lokal.LokalCentralaZarvo = LokalCentrali();
    lokal.IdCentralaZarvoGsm = Wybrany(1);
    lokal.Pin = static_cast<std::uint16_t>(Pin());
    lokal.PinWlaczony = CBPinWlaczony->isChecked();
    // While editing, Seria() is false, so this matches the Wylaczony column's value.
    lokal.Wylaczony = CheckBoxWylaczony->isChecked();
    // As in the nowyTelefon column, the cloud place is cleared only when the phone really changes.
    if (lokal.TelefonDomofonu.str() != Tekst(*EditTelefon)) {
        lokal.IdPlaceCloud = 0;
        lokal.TelefonDomofonu = Tekst(*EditTelefon);
    }
    lokal.KodDomofonu = LiczbaPola(*EditKodDomofonu, 0);
    lokal.KodDomofonuWlaczony = CBKodDomofonuWlaczony->isChecked();
    lokal.PowiadamianieWlaczone = CBPowiadamianieWlaczone->isChecked();
    lokal.Polacz();
}

// Identifiers that have a resident are the resident's: removing them from
// the flat's list deletes nothing. The register rows go last first, as
// they always have.
void TFormLokaleEdycja::ZapiszIdentyfikatory(int idLokalu) {
    std::vector<std::int32_t> usunieteNumery;
    // Only identifiers of this flat qualify, and only those that have no resident and are gone
    // from the working list.
    for (int i = 0; Identyfikatory && i < Identyfikatory->Rozmiar(); ++i) {
        const auto& identyfikator = static_cast<const Object_Identyfikator&>(*Identyfikatory->Element(i));
        if (identyfikator.IdLokalu != idLokalu || identyfikator.Uzytkownik ||
            IdentyfikatoryLokalu.Znajdz(identyfikator.Id()))
            continue;
        // A register row is recorded only for a removal zapis_ accepts. A serial number that does
        // not parse as hex gives 0.
        if (zapis_.Usun(identyfikator.Id()))
            usunieteNumery.push_back(static_cast<std::int32_t>(LiczbaHex32(identyfikator.NumerSeryjny()).value_or(0)));
    }
    // The rows are written in reverse order of the scan.
    for (auto numer = usunieteNumery.rbegin(); numer != usunieteNumery.rend(); ++numer)
        DM->RejestrujZmianeLokalu(false, *numer, 0, idLokalu);
}

void TFormLokaleEdycja::ButtonUsunClick() {
    if (IdentyfikatoryLokalu.Rozmiar() == 0)
        return;
    if (ui::MessageBox(this, QStringLiteral("Usuwanie identyfikatora"),
                       QStringLiteral("Czy na pewno usunąć wybrany identyfikator?"), ui::Icon::Question,
                       ui::Yes | ui::No, ui::Yes) != ui::Yes)
        return;
    // The grid's rows are offset by one from the list's positions. Only the working copy changes;
    // the model changes at save.
    IdentyfikatoryLokalu.UsunNaPozycji(DrawGridIdentyfikatory->row() - 1);
    IdentyfikatoryLokalu.SortujPonownie();
    ui::UstawWierszBiezacy(*DrawGridIdentyfikatory, IdentyfikatoryLokalu.Rozmiar(), 0);
}

// The links are written at once, as the operator confirms them; a link the
// database refused stays as it was, and the operator is told.
void TFormLokaleEdycja::ButtonUzytkownicyZmienClick() {
    // A link needs the flat's id, which a new flat does not have yet.
    if (EdytowanyLokal == 0) {
        ui::MessageBox(this, QStringLiteral("Informacja"),
                       QStringLiteral("Możliwość zmiany użytkowników do lokalu jest możliwa tylko podczas edycji "
                                      "lokalu."),
                       ui::Icon::Warning);
        return;
    }
    WybraneElementy poprzedni, wybrani;
    // Both sets are keyed by user id, so the differences are found by id.
    for (int i = 0; i < UzytkownicyLokalu.Rozmiar(); ++i)
        poprzedni.emplace(UzytkownicyLokalu.Element(i)->Id(), UzytkownicyLokalu.Element(i));
    wybrani = poprzedni;
    bool zmiana = false;
    bool odmowa = false;
    {
        // Scoped so that the picker is gone before the list is reloaded.
        TFormWyborUzytkownikow wybor(this, nullptr);
        // A cancelled picker, or no link container, changes nothing.
        if (wybor.Wybierz(wybrani, 0) == TFormWyboru::WynikOk && UzytkownicyLokale) {
            for (const auto& [id, uzytkownik] : wybrani)
                if (!poprzedni.count(id)) {
                    Object_Uzytkownik_Lokal* link = UzytkownicyLokale->DodajPrzypisanie(id, EdytowanyLokal, DM->Query);
                    // A refused link is counted but does not stop the other links.
                    odmowa |= !link;
                    zmiana |= link != nullptr;
                    if (link)
                        link->Polacz();
                }
            for (const auto& [id, uzytkownik] : poprzedni)
                if (!wybrani.count(id)) {
                    const bool usuniety = UzytkownicyLokale->UsunPrzypisanie(id, EdytowanyLokal, DM->Query);
                    odmowa |= !usuniety;
                    zmiana |= usuniety;
                }
        }
    }
    if (odmowa)
        EdycjaElementu::ZglosNieudanyZapis(this, QString());
    if (zmiana)
        OpublikujMigawkeEnkoderow();
    // Reloaded whatever happened, so the grid shows the links as stored.
    WczytajUzytkownikow(EdytowanyLokal);
    PokazUzytkownikow();
}
