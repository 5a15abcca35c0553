/*
 * The parking-space dialog built on TFormEdycji. The constructor lays out the address, name,
 * numbering, gate and group fields and hands Edycja an OpisEdycji with the choice lists, the
 * checks, the columns written on add and on edit, and the calls that create or update the model's
 * space. Adding enables the numbering fields and stores Ilosc() spaces through Edycja.ZapiszSerie,
 * each named by NazwaWSerii from the start number plus numerSerii_. Editing disables and clears
 * those fields, so the name is stored exactly as typed. The database row and the model element get
 * the same name from NazwaWSerii.
 */
#include "residents/UnitMiejsceParkingoweEdycja.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>

#include "core/Object_Adres.h"
#include "core/Object_Brama.h"
#include "core/Object_Grupa_Uzytkownikow.h"
#include "core/Object_Miejsce_Parkingowe.h"
#include "core/Objects_globals.h"
#include "database/TDM.h"
#include "platform/ui/Dialogs.h"

namespace ui = platform::ui;

TFormMiejsceParkingoweEdycja* FormMiejsceParkingoweEdycja = nullptr;

namespace {

const QString kZnacznik = QStringLiteral("{N}");
// The column holds 15 characters.
constexpr int kDlugoscNazwy = 15;

const Object_Miejsce_Parkingowe& M(const Object& e) { return static_cast<const Object_Miejsce_Parkingowe&>(e); }

// Counts code points rather than UTF-16 units, so a character outside the Basic Multilingual Plane
// counts once against the limit.
int Znaki(const QString& tekst) { return static_cast<int>(tekst.toUcs4().size()); }

} // namespace

TFormMiejsceParkingoweEdycja::TFormMiejsceParkingoweEdycja(QWidget* parent) : TFormEdycji(parent) {
    setObjectName(QStringLiteral("FormMiejsceParkingoweEdycja"));
    ComboBoxIdAdresu = Lista("ComboBoxIdAdresu");
    // The field itself takes at most 15 characters; the last check catches names that grow past
    // that when "{N}" is replaced by a longer number.
    EditNazwa = PoleTekstu("EditNazwa", QString(), kDlugoscNazwy);
    LabelNumeracja = new QLabel(QStringLiteral("Numeracja od"), this);
    LabelNumeracja->setObjectName(QStringLiteral("LabelNumeracja"));
    EditNumer = EdycjaCyfr("EditNumer", QString(), 6);
    LabelIlosc = new QLabel(QStringLiteral("Ilość"), this);
    LabelIlosc->setObjectName(QStringLiteral("LabelIlosc"));
    EditIlosc = EdycjaCyfr("EditIlosc", QString(), 6);
    LabelZastepowanie = new QLabel(QStringLiteral("{N} - zastąpi numer"), this);
    LabelZastepowanie->setObjectName(QStringLiteral("LabelZastepowanie"));
    ComboBoxIdBramy = Lista("ComboBoxIdBramy");
    ComboBoxIdGrupyUzytkownikow = Lista("ComboBoxIdGrupyUzytkownikow");
    DodajWiersz(QStringLiteral("Adres"), ComboBoxIdAdresu);
    DodajWiersz(QStringLiteral("Nazwa miejsca"), Obok({EditNazwa, LabelZastepowanie}, 0));
    DodajWiersz(QString(), Obok({LabelNumeracja, EditNumer, LabelIlosc, EditIlosc}));
    DodajWiersz(QStringLiteral("Brama wjazdowa"), ComboBoxIdBramy);
    DodajWiersz(QStringLiteral("Grupa użytkowników"), ComboBoxIdGrupyUzytkownikow);

    OpisEdycji opis;
    opis.tytulDodawania = QStringLiteral("Dodawanie miejsca parkingowego");
    opis.tytulEdycji = QStringLiteral("Edycja miejsca parkingowego");
    opis.tabela = []() -> db::Table& { return DM->TableMiejscaParkingowe; };
    opis.klucz = "IdMiejscaParkingowego";
    opis.kontener = [] { return static_cast<Objects*>(MiejscaParkingowe); };
    // Wybrany and KolumnaWyboru index this list in its own order (address 0, group 1, gate 2), not
    // in the order of rows on the form, where the gate comes before the group. Each choice is tied
    // to its own Wybrany… field.
    opis.wybory = {
        {ComboBoxIdAdresu, [] { return static_cast<Objects*>(Adresy); },
         [](const Object& e) {
             const auto& a = static_cast<const Object_Adres&>(e);
             return a.KodPocztowy.str() + "  " + a.Miejscowosc.str() + ", " + a.Ulica.str() + " " + a.Numer.str();
         },
         false, &WybranyAdres},
        {ComboBoxIdGrupyUzytkownikow, [] { return static_cast<Objects*>(GrupyUzytkownikow); },
         [](const Object& e) { return static_cast<const Object_Grupa_Uzytkownikow&>(e).Nazwa.str(); }, false,
         &WybranaGrupa},
        {ComboBoxIdBramy, [] { return static_cast<Objects*>(Bramy); },
         [](const Object& e) { return static_cast<const Object_Brama&>(e).Nazwa.str(); }, false, &WybranaBrama},
    };
    opis.sprawdzenia = {
        {[this] { return Wybrany(0) != 0; }, QStringLiteral("Należy wybrać adres dla miejsca parkingowego."),
         ComboBoxIdAdresu},
        {[this] { return Wybrany(1) != 0; },
         QStringLiteral("Należy wybrać grupę użytkowników, do której będą należeli wynajmujący to miejsce."),
         ComboBoxIdGrupyUzytkownikow},
        {[this] { return Wybrany(2) != 0; }, QStringLiteral("Należy wybrać bramę, która można wjechać na to miejsce."),
         ComboBoxIdBramy},
        {[this] { return !EditNazwa->text().isEmpty(); }, QStringLiteral("Należy wpisać nazwę miejsca parkingowego."),
         EditNazwa},
        {[this] { return EditNumer->text().isEmpty() || !EditIlosc->text().isEmpty(); },
         QStringLiteral("Jesli podano numer początkowy, o trzeba też podać ilosć dodawanych lokali."), EditIlosc},
        {[this] { return Znaki(NajdluzszaNazwa()) <= kDlugoscNazwy; }, QString(), EditNazwa,
         [this] {
             // Built only when the check fails, and it names the longest name. A 15-character name
             // holding "{N}" becomes 16 characters with a last number of 1000 and is refused; with
             // 999 it stays at 15 and passes.
             return QStringLiteral("Powstała nazwa miejsca parkingowego \"%1\" jest zbyt długa.").arg(NajdluzszaNazwa());
         }},
    };
    opis.potwierdzenie = [this] { return Potwierdz(); };
    // Add and edit write the same four columns. Add also marks the space for rent; edit resets the
    // cloud id.
    const auto wspolne = [this] {
        return std::vector<Kolumna>{
            {"IdAdresu", KolumnaWyboru(0)},
            {"Nazwa", [this] { return db::Value(NazwaWSerii().toStdString()); }},
            {"IdGrupyUzytkownikowWynajmujacy", KolumnaWyboru(1)},
            {"IdBramy", KolumnaWyboru(2)},
        };
    };
    opis.kolumny = wspolne();
    opis.kolumny.push_back({"DoWynajecia", [] { return db::Value(true); }});
    opis.kolumnyEdycji = wspolne();
    opis.kolumnyEdycji.push_back({"IdParkingPlaceCloud", [] { return db::Value(0); }});
    opis.duplikatDodawania = opis.duplikatEdycji = QStringLiteral("Takie miejsce parkingowe już istnieje.");
    // Each new add opens with the numbering fields enabled and LabelZastepowanie shown.
    opis.resetDodawania = [this] { UstawNumeracje(true); };
    opis.wczytaj = [this](Object& e) {
        const auto& miejsce = M(e);
        // Numbering is switched off before the fields are filled, which also clears the start and
        // count.
        UstawNumeracje(false);
        WybranyAdres = miejsce.IdAdresu;
        WybranaGrupa = miejsce.IdGrupyUzytkownikowWynajmujacy;
        WybranaBrama = miejsce.IdBramy;
        EditNazwa->setText(QString::fromStdString(miejsce.Nazwa.str()));
    };
    opis.poPokazaniu = [this] { ComboBoxIdAdresu->setFocus(); };
    opis.utworz = [this](int id) -> Object* {
        // The model element gets the same address, name, group and gate that the add columns
        // write, with the rent flag set to true.
        Object_Miejsce_Parkingowe* miejsce = MiejscaParkingowe->DodajRekord(
            id, Wybrany(0), 0, NazwaWSerii().toStdString(), true, 0, 0, 0, Wybrany(1), Wybrany(2));
        miejsce->Polacz();
        return miejsce;
    };
    opis.zaktualizuj = [this](Object& e) {
        auto& miejsce = static_cast<Object_Miejsce_Parkingowe&>(e);
        miejsce.IdAdresu = Wybrany(0);
        miejsce.Nazwa = NazwaWSerii().toStdString();
        miejsce.IdGrupyUzytkownikowWynajmujacy = Wybrany(1);
        miejsce.IdBramy = Wybrany(2);
        // This matches the 0 the edit columns write, so the model and the row agree.
        miejsce.IdParkingPlaceCloud = 0;
        miejsce.Polacz();
    };
    opis.zapiszDodane = [this] {
        bool przerwana = false;
        // ZapiszSerie stores Ilosc() rows and is given numerSerii_, the position that NazwaWSerii
        // adds to the start number.
        Object* ostatni = Edycja.ZapiszSerie(Ilosc(), numerSerii_, &przerwana);
        return przerwana ? nullptr : ostatni;
    };
    Edycja.Opisz(std::move(opis));
}

Object_Miejsce_Parkingowe* TFormMiejsceParkingoweEdycja::Dodaj() {
    return static_cast<Object_Miejsce_Parkingowe*>(Edycja.Dodaj());
}

bool TFormMiejsceParkingoweEdycja::Edytuj(int idMiejsca) {
    // An edit is not a series, so the position starts at 0.
    numerSerii_ = 0;
    return Edycja.Edytuj(idMiejsca);
}

QString TFormMiejsceParkingoweEdycja::NazwaZNumerem(const QString& nazwa, long long numer, int szerokosc) {
    // Only the first marker is replaced. A name without one comes back unchanged, so every space
    // of the series gets that same name.
    const qsizetype znacznik = nazwa.indexOf(kZnacznik);
    if (znacznik < 0)
        return nazwa;
    QString wynik = nazwa;
    // arg(numer, width, 10, '0') right-aligns the decimal number and pads it with zeros: 7 at
    // width 2 gives "07", and width 0 adds no padding.
    return wynik.replace(znacznik, kZnacznik.size(), QStringLiteral("%1").arg(numer, szerokosc, 10, QLatin1Char('0')));
}

// The original made nothing of an empty count; one space is what the
// operator who leaves it empty means.
int TFormMiejsceParkingoweEdycja::Ilosc() const { return std::max(LiczbaPola(*EditIlosc, 0), 1); }

long long TFormMiejsceParkingoweEdycja::OstatniNumer() const {
    // A start of 8 with a count of 3 gives 8 + 3 - 1 = 10.
    return static_cast<long long>(LiczbaPola(*EditNumer, 0)) + Ilosc() - 1;
}

QString TFormMiejsceParkingoweEdycja::NazwaWSerii() const {
    // An edit stores the name as typed, "{N}" and all.
    if (!EditNumer->isEnabled())
        return EditNazwa->text();
    // With a start of 8, a count of 3 and "P{N}", the width is 2 (the digits of 10), and positions
    // 0 to 2 give P08, P09 and P10. Every name in the series therefore has the same length.
    return NazwaZNumerem(EditNazwa->text(), LiczbaPola(*EditNumer, 0) + numerSerii_,
                         static_cast<int>(QString::number(OstatniNumer()).size()));
}

QString TFormMiejsceParkingoweEdycja::NajdluzszaNazwa() const {
    // Width 0 is enough here: the last number has the most digits, so its unpadded name is as long
    // as any padded name in the series.
    return NazwaZNumerem(EditNazwa->text(), OstatniNumer());
}

// Only a count the operator typed is asked about.
bool TFormMiejsceParkingoweEdycja::Potwierdz() {
    // Reads the field itself rather than Ilosc(), so an empty or zero count, which still stores
    // one space, asks nothing.
    const int ilosc = LiczbaPola(*EditIlosc, 0);
    if (ilosc < 1)
        return true;
    // No is the default button, so Enter declines.
    return ui::MessageBox(this, QStringLiteral("Dodawanie miejsc parkingowych"),
                          QStringLiteral("Dodać %1 miejsc parkingowych do bazy?").arg(ilosc), ui::Icon::Question,
                          ui::Yes | ui::No, ui::No) == ui::Yes;
}

void TFormMiejsceParkingoweEdycja::UstawNumeracje(bool seria) {
    // The "{N}" hint shows only when numbering applies.
    LabelZastepowanie->setVisible(seria);
    for (QWidget* kontrolka : {static_cast<QWidget*>(LabelNumeracja), static_cast<QWidget*>(EditNumer),
                               static_cast<QWidget*>(LabelIlosc), static_cast<QWidget*>(EditIlosc)})
        kontrolka->setEnabled(seria);
    if (!seria) {
        // Cleared on edit so nothing from an earlier add stays in them, and Ilosc() comes back to
        // one.
        EditNumer->clear();
        EditIlosc->clear();
    }
}
