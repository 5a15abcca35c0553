/*
 * Builds the resident dialog on the shared TFormEdycji machinery: the constructor lays out the
 * fields and fills an OpisEdycji with checks, column writers and hooks, which Edycja then drives
 * for Add and Edit. Add can make a series of residents whose addresses differ only by an appended
 * number; ZapiszSerie asks Edycja to store that many, and WstawWiersz and Utworz read the member's
 * number through AdresWSerii. The identifiers panel is loaded with the resident and saved only
 * while numerSerii_ is 0, which holds for every Edit and the first member of a series. A renter's
 * record opens read-only through UstawBlokade.
 */
#include "residents/UnitUzytkownicyEdycja.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "core/KontrolaTekstu.h"
#include "core/Object_Grupa_Uzytkownikow.h"
#include "core/Object_Uzytkownik.h"
#include "core/Objects_globals.h"
#include "database/TDM.h"
#include "devices/MigawkaEnkoderow.h"
#include "platform/db/DbError.h"
#include "platform/ui/DrawGrid.h"
#include "residents/IdentyfikatoryUzytkownika.h"

TFormUzytkownicyEdycja* FormUzytkownicyEdycja = nullptr;

namespace {

// The Rodzaj written for every resident this dialog inserts or updates.
constexpr int kRodzaj = 1;
// Shared by the address field's length limit and the series check in AdresMiesciSie.
constexpr int kDlugoscAdresu = 30;

std::string Tekst(const QLineEdit& pole) { return pole.text().toStdString(); }

} // namespace

TFormUzytkownicyEdycja::TFormUzytkownicyEdycja(QWidget* parent) : TFormEdycji(parent) {
    setObjectName(QStringLiteral("FormUzytkownicyEdycja"));
    EditNazwisko = PoleTekstu("EditNazwisko", QString(), 55);
    EditImie = PoleTekstu("EditImie", QString(), 55);
    EditAdres = PoleTekstu("EditAdres", QString(), kDlugoscAdresu);
    EditMiejscowosc = PoleTekstu("EditMiejscowosc", QString(), 30);
    EditKodPocztowy = PoleTekstu("EditKodPocztowy", QString(), 6);
    ComboBoxGrupaUzytkownikow = Lista("ComboBoxGrupaUzytkownikow");
    EditEmail = PoleTekstu("EditEmail", QString(), 30);
    EditKomentarz = PoleTekstu("EditKomentarz", QString(), 512);
    const auto tryb =
        PrzyciskiWyboru({{"RBUzytkownikJeden", QStringLiteral("Jeden użytkownik")},
                         {"RBUzytkownikWiele", QStringLiteral("Wiele użytkowników - początek numeracji")}},
                        [this] { UstawKontrolki(); });
    RBUzytkownikJeden = tryb[0];
    RBUzytkownikWiele = tryb[1];
    EditUzytkownikNumer = EdycjaCyfr("EditUzytkownikNumer", QString(), 6);
    LabelIlosc = new QLabel(QStringLiteral("Ilość"), this);
    LabelIlosc->setObjectName(QStringLiteral("LabelIlosc"));
    EditUzytkownikIlosc = EdycjaCyfr("EditUzytkownikIlosc", QString(), 6);
    LabelBezEdycji = new QLabel(QStringLiteral("Użytkonika wynajmującego nie można edytować"), this);
    LabelBezEdycji->setObjectName(QStringLiteral("LabelBezEdycji"));
    // Hidden until UstawBlokade shows it for a renter.
    LabelBezEdycji->hide();
    GroupBoxCzujniki = new IdentyfikatoryUzytkownika(this);

    DodajWiersz(QStringLiteral("Nazwisko"), EditNazwisko);
    DodajWiersz(QStringLiteral("Imię"), EditImie);
    DodajWiersz(QStringLiteral("Adres"), EditAdres);
    DodajWiersz(QStringLiteral("Miejscowość"), EditMiejscowosc);
    DodajWiersz(QStringLiteral("Kod pocztowy"), EditKodPocztowy);
    DodajWiersz(QStringLiteral("Grupa użytkowników"), ComboBoxGrupaUzytkownikow);
    DodajWiersz(QStringLiteral("E-mail"), EditEmail);
    DodajWiersz(QStringLiteral("Komentarz"), EditKomentarz);
    DodajWiersz(QString(), RBUzytkownikJeden);
    DodajWiersz(QString(), Obok({RBUzytkownikWiele, EditUzytkownikNumer, LabelIlosc, EditUzytkownikIlosc}, 0));
    DodajWiersz(QString(), LabelBezEdycji);
    DodajWiersz(GroupBoxCzujniki);

    OpisEdycji opis;
    opis.tytulDodawania = QStringLiteral("Dodawanie użytkownika");
    opis.tytulEdycji = QStringLiteral("Edycja użytkownika");
    opis.tabela = []() -> db::Table& { return DM->TableUzytkownicy; };
    opis.klucz = "IdUzytkownika";
    opis.kontener = [] { return static_cast<Objects*>(Uzytkownicy); };
    opis.wybory = {{ComboBoxGrupaUzytkownikow, [] { return static_cast<Objects*>(GrupyUzytkownikow); },
                    [](const Object& e) { return static_cast<const Object_Grupa_Uzytkownikow&>(e).Nazwa.str(); },
                    false, &GrupaUzytkownika, true}};
    // Checked in order, each with its message and the field to focus. The first three apply only
    // to a series, where the address is required because every member's address is built from it.
    opis.sprawdzenia = {
        {[this] { return !Seria() || !EditUzytkownikNumer->text().isEmpty(); },
         QStringLiteral("Proszę podać numer początkowy użytkownika."), EditUzytkownikNumer},
        {[this] { return !Seria() || LiczbaPola(*EditUzytkownikIlosc, 0) >= 2; },
         QStringLiteral("Proszę podać ilość większą od 1 tworzonych użytkowników."), EditUzytkownikIlosc},
        {[this] { return !Seria() || !EditAdres->text().isEmpty(); }, QStringLiteral("Proszę podać adres użytkownika."),
         EditNazwisko},
        {[this] { return AdresMiesciSie(); }, QStringLiteral("Adres użytkownika przekracza 30 znaków."), EditAdres},
        {[this] {
             // A single resident needs at least one of first name, surname or address; a series
             // passes here because the address check above already required it.
             return Seria() || !EditImie->text().isEmpty() || !EditNazwisko->text().isEmpty() ||
                    !EditAdres->text().isEmpty();
         },
         QStringLiteral("Proszę podać imię lub nazwisko lub adres użytkownika."), EditNazwisko},
        {[this] { return Wybrany(0) != 0; }, QStringLiteral("Proszę wybrać grupę użytkowników."),
         ComboBoxGrupaUzytkownikow},
        {[this] { return EmailPoprawny(); }, QStringLiteral("Format adresu email jest nieprawidłowy.")},
    };
    // Each value is read from the fields at save time, not when the dialog opens.
    opis.kolumny = {
        {"IdGrupyUzytkownikow", KolumnaWyboru(0)},
        {"Nazwisko", [this] { return db::Value(Tekst(*EditNazwisko)); }},
        {"Imie", [this] { return db::Value(Tekst(*EditImie)); }},
        {"Adres", [this] { return db::Value(Tekst(*EditAdres)); }},
        {"Miejscowosc", [this] { return db::Value(Tekst(*EditMiejscowosc)); }},
        {"KodPocztowy", [this] { return db::Value(Tekst(*EditKodPocztowy)); }},
        {"Rodzaj", [] { return db::Value(kRodzaj); }},
        {"Email", [this] { return db::Value(Tekst(*EditEmail)); }},
        {"Komentarz", [this] { return db::Value(Tekst(*EditKomentarz)); }},
    };
    // Inserts go through WstawWiersz, which builds the address from the member's number.
    opis.wstaw = [this] { return WstawWiersz(); };
    opis.duplikatDodawania = QStringLiteral("Taki użytkownik już istnieje");
    opis.duplikatEdycji = QStringLiteral("Taki uzytkownik już istnieje");
    // Also lifts any renter lock left from an earlier Edit and sets the single-resident mode
    // again.
    opis.resetDodawania = [this] {
        EdytowanyUzytkownik = 0;
        GroupBoxCzujniki->EdytowanyUzytkownik = 0;
        for (QLineEdit* pole :
             {EditNazwisko, EditImie, EditAdres, EditMiejscowosc, EditKodPocztowy, EditEmail, EditKomentarz})
            pole->clear();
        GroupBoxCzujniki->ListaIdentyfikatorow.Wyczysc();
        RBUzytkownikJeden->setEnabled(true);
        RBUzytkownikWiele->setEnabled(true);
        RBUzytkownikJeden->setChecked(true);
        UstawBlokade(false);
    };
    opis.wczytaj = [this](Object& e) {
        const auto& uzytkownik = static_cast<const Object_Uzytkownik&>(e);
        // The panel takes the same id, so its loads and saves refer to this resident.
        EdytowanyUzytkownik = GroupBoxCzujniki->EdytowanyUzytkownik = uzytkownik.Id();
        GrupaUzytkownika = uzytkownik.IdGrupyUzytkownikow;
        // An edit always works on one resident, so the series mode is disabled.
        RBUzytkownikJeden->setChecked(true);
        RBUzytkownikJeden->setEnabled(false);
        RBUzytkownikWiele->setEnabled(false);
        EditNazwisko->setText(QString::fromStdString(uzytkownik.Nazwisko.str()));
        EditImie->setText(QString::fromStdString(uzytkownik.Imie.str()));
        EditAdres->setText(QString::fromStdString(uzytkownik.Adres.str()));
        EditMiejscowosc->setText(QString::fromStdString(uzytkownik.Miejscowosc.str()));
        EditKodPocztowy->setText(QString::fromStdString(uzytkownik.KodPocztowy.str()));
        EditEmail->setText(QString::fromStdString(uzytkownik.Email.str()));
        EditKomentarz->setText(QString::fromStdString(uzytkownik.Komentarz.str()));
        // A nonzero result, the row of the requested identifier, becomes the starting row; zero
        // keeps WierszStartowy as it was.
        if (const int wiersz = GroupBoxCzujniki->Wczytaj(uzytkownik.Id(), idIdentyfikatora_))
            WierszStartowy = wiersz;
        // Applied last, after the fields are filled, so a renter's form shows its data but stays
        // locked.
        UstawBlokade(uzytkownik.Wynajmujacy);
    };
    opis.poPokazaniu = [this] {
        // A row left from a longer list of an earlier use is not there to
        // select: the last one is.
        GroupBoxCzujniki->Odswiez(std::min(WierszStartowy, GroupBoxCzujniki->ListaIdentyfikatorow.Rozmiar()));
        // Enables or disables the series fields and the e-mail field to match the chosen mode.
        UstawKontrolki();
        // Focus is only moved where the field can take it, which a renter's locked form does not
        // allow.
        if (EditImie->isEnabled() && EditImie->isVisible())
            EditImie->setFocus();
    };
    opis.utworz = [this](int id) { return Utworz(id); };
    opis.zaktualizuj = [this](Object& e) { Zaktualizuj(static_cast<Object_Uzytkownik&>(e)); };
    // A series stores the identifiers with its first resident only: the
    // same codes on several residents would open for whichever the lookups
    // find first.
    opis.zapiszPowiazane = [this](int id, bool, db::Transaction&) {
        // Edit sets numerSerii_ to 0, so an edited resident always saves its identifiers.
        if (numerSerii_ == 0)
            GroupBoxCzujniki->Zapisz(id);
    };
    // The encoders' calls carry the residents' e-mails.
    opis.poZapisie = [this](Object&, bool) {
        if (numerSerii_ == 0)
            GroupBoxCzujniki->PoZapisie();
        OpublikujMigawkeEnkoderow();
    };
    opis.zapiszDodane = [this] { return ZapiszSerie(); };
    Edycja.Opisz(std::move(opis));
}

Object_Uzytkownik* TFormUzytkownicyEdycja::Dodaj() { return static_cast<Object_Uzytkownik*>(Edycja.Dodaj()); }

bool TFormUzytkownicyEdycja::Edytuj(int idUzytkownika, int idIdentyfikatora) {
    // The identifier to select is used later by the load hook; numerSerii_ 0 makes addresses plain
    // and lets the identifiers panel save.
    idIdentyfikatora_ = idIdentyfikatora;
    numerSerii_ = 0;
    return Edycja.Edytuj(idUzytkownika);
}

bool TFormUzytkownicyEdycja::Seria() const { return RBUzytkownikWiele->isChecked(); }

std::string TFormUzytkownicyEdycja::AdresWSerii() const {
    if (!Seria())
        return Tekst(*EditAdres);
    // Example: address "Kwiatowa ", start number 10 and numerSerii_ 2 give "Kwiatowa 12".
    return Tekst(*EditAdres) + std::to_string(LiczbaPola(*EditUzytkownikNumer, 0) + numerSerii_);
}

// The column holds 30 characters; the last number of a series is the
// longest.
bool TFormUzytkownicyEdycja::AdresMiesciSie() const {
    if (!Seria())
        return true;
    // Computed in long long so that start plus count cannot overflow int. Example: a 27-character
    // address with start 998 and count 3 ends at 1000, and 27 + 4 = 31 fails; with count 2 it ends
    // at 999, and 27 + 3 = 30 fits.
    const long long ostatni =
        static_cast<long long>(LiczbaPola(*EditUzytkownikNumer, 0)) + LiczbaPola(*EditUzytkownikIlosc, 0) - 1;
    return EditAdres->text().size() + QString::number(ostatni).size() <= kDlugoscAdresu;
}

bool TFormUzytkownicyEdycja::EmailPoprawny() {
    if (EditEmail->text().isEmpty())
        return true;
    // The field itself is lowercased before the check, so the lowercased e-mail is what Tekst
    // reads when the row is written.
    EditEmail->setText(EditEmail->text().toLower());
    return SprawdzEmail(Tekst(*EditEmail));
}

// A refused resident stops the series, and Add gives nothing.
Object* TFormUzytkownicyEdycja::ZapiszSerie() {
    bool przerwana = false;
    // A single resident is stored as a series of one; for a series the count comes from the
    // quantity field.
    Object* ostatni = Edycja.ZapiszSerie(Seria() ? LiczbaPola(*EditUzytkownikIlosc, 0) : 1, numerSerii_, &przerwana);
    return przerwana ? nullptr : ostatni;
}

int TFormUzytkownicyEdycja::WstawWiersz() {
    bool duplikat = false;
    std::optional<db::DbError> blad;
    // A series gets an empty e-mail, matching the disabled field. A database error comes back
    // through the pointer and is rethrown, so the save path handles it like any other DbError.
    const int id = DM->DodajUzytkownika(duplikat, Wybrany(0), Tekst(*EditImie), Tekst(*EditNazwisko), AdresWSerii(),
                                        Tekst(*EditMiejscowosc), Tekst(*EditKodPocztowy),
                                        Seria() ? std::string() : Tekst(*EditEmail), kRodzaj, false,
                                        Tekst(*EditKomentarz), &blad);
    if (blad)
        throw *blad;
    return id;
}

Object* TFormUzytkownicyEdycja::Utworz(int id) {
    // Built from the same fields and series address as the inserted row.
    Object_Uzytkownik* uzytkownik = Uzytkownicy->DodajRekord(
        id, Wybrany(0), Tekst(*EditImie), Tekst(*EditNazwisko), AdresWSerii(), Tekst(*EditKodPocztowy),
        Tekst(*EditMiejscowosc), Seria() ? std::string() : Tekst(*EditEmail), kRodzaj, false, Tekst(*EditKomentarz));
    uzytkownik->Polacz();
    return uzytkownik;
}

void TFormUzytkownicyEdycja::Zaktualizuj(Object_Uzytkownik& uzytkownik) {
    // An edit always concerns one resident, so the e-mail and address are taken from the fields
    // unchanged.
    uzytkownik.Rodzaj = kRodzaj;
    uzytkownik.IdGrupyUzytkownikow = Wybrany(0);
    uzytkownik.Imie = Tekst(*EditImie);
    uzytkownik.Nazwisko = Tekst(*EditNazwisko);
    uzytkownik.Adres = Tekst(*EditAdres);
    uzytkownik.Miejscowosc = Tekst(*EditMiejscowosc);
    uzytkownik.KodPocztowy = Tekst(*EditKodPocztowy);
    uzytkownik.Email = Tekst(*EditEmail);
    uzytkownik.Komentarz = Tekst(*EditKomentarz);
    // Run again after the fields change, as after creation.
    uzytkownik.Polacz();
}

void TFormUzytkownicyEdycja::UstawKontrolki() {
    // E-mail only for a single resident; the start number and count only for a series.
    EditEmail->setEnabled(RBUzytkownikJeden->isChecked());
    for (QWidget* kontrolka : {static_cast<QWidget*>(LabelIlosc), static_cast<QWidget*>(EditUzytkownikNumer),
                               static_cast<QWidget*>(EditUzytkownikIlosc)})
        kontrolka->setEnabled(RBUzytkownikWiele->isChecked());
}

// A renter can only be looked at: OK and the identifier buttons are off,
// and Cancel closes.
void TFormUzytkownicyEdycja::UstawBlokade(bool wynajmujacy) {
    LabelBezEdycji->setVisible(wynajmujacy);
    // These stay as they are: Cancel still closes, the label must show, the panel is handled
    // below, and the mode buttons are set by the load and reset hooks.
    const QList<QWidget*> wolne = {ButtonCancel, LabelBezEdycji, GroupBoxCzujniki, RBUzytkownikJeden,
                                   RBUzytkownikWiele};
    for (QWidget* kontrolka : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (!wolne.contains(kontrolka))
            kontrolka->setEnabled(!wynajmujacy);
    // Inside the panel every direct child except the grid is toggled, so a renter's identifiers
    // can still be browsed.
    for (QWidget* kontrolka : GroupBoxCzujniki->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (kontrolka != GroupBoxCzujniki->DrawGridIdentyfikatory)
            kontrolka->setEnabled(!wynajmujacy);
}
