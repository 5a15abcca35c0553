/*
 * The gate editing dialog builds its form controls and hands EdycjaElementu a description of the
 * record: the table, key and container, four combo boxes over outputs and inputs, validation
 * checks, column values, and callbacks that read a gate into the form and write it back. Wczytaj
 * and Zapisz convert between the form's seconds and coordinate text and the gate's milliseconds
 * and doubles. After an edit, the gate's parking spaces lose their cloud ids in the database and
 * in memory.
 */
#include "designer/UnitBramyEdycja.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QLocale>

#include <climits>
#include <cmath>

#include "core/Object_Brama.h"
#include "core/Object_Miejsce_Parkingowe.h"
#include "core/Object_Wejscie.h"
#include "core/Object_Wyjscie.h"
#include "core/Objects_globals.h"
#include "database/TDM.h"
#include "platform/db/Query.h"

// Null until something assigns it; nothing here does.
TFormBramyEdycja* FormBramyEdycja = nullptr;

namespace {

// The order of the dialog's combo boxes in its description.
enum Wybor { WyborOtworz, WyborZamknij, WyborKrancowkaOtwarcia, WyborKrancowkaZamkniecia };

// The output combo box gets elements of Wyjscia only, which this cast relies on; NazwaWejscia
// relies on Wejscia the same way.
std::string NazwaWyjscia(const Object& e) { return static_cast<const Object_Wyjscie&>(e).Nazwa.str(); }
std::string NazwaWejscia(const Object& e) { return static_cast<const Object_Wejscie&>(e).Nazwa.str(); }

// Seconds whose milliseconds an integer column holds: more would be stored
// as the largest number of milliseconds.
bool CzasWZakresie(const QLineEdit& pole) { return LiczbaPola(pole, 0) <= INT_MAX / 1000; }

// The in-memory side of the SQL in zapiszPowiazane: 0 here where the database gets NULL.
void ZapomnijMiejscaWChmurze(int idBramy) {
    for (int i = 0; i < MiejscaParkingowe->Rozmiar(); ++i) {
        auto* miejsce = static_cast<Object_Miejsce_Parkingowe*>(MiejscaParkingowe->Element(i));
        if (miejsce->IdBramy == idBramy)
            miejsce->IdParkingPlaceCloud = 0;
    }
}

db::Value WartoscWspolrzednej(double wartosc) {
    // The no-position sentinel is stored as NULL; any other value is stored as a number.
    return wartosc == BrakPolozenia ? db::Value() : db::Value(wartosc);
}

} // namespace

TFormBramyEdycja::TFormBramyEdycja(QWidget* parent) : TFormEdycji(parent) {
    setObjectName(QStringLiteral("FormBramyEdycja"));
    EditNazwa = PoleTekstu("EditNazwa", QString(), 40);
    ComboBoxWyjscieOtworz = Lista("ComboBoxWyjscieOtworz");
    // The times start at "0", so a field left untouched reads as zero seconds.
    EditCzasImpulsOtworz = EdycjaCyfr("EditCzasImpulsOtworz", QStringLiteral("0"));
    EditCzasOtwierania = EdycjaCyfr("EditCzasOtwierania", QStringLiteral("0"));
    ComboBoxWyjscieZamknij = Lista("ComboBoxWyjscieZamknij");
    EditCzasImpulsZamknij = EdycjaCyfr("EditCzasImpulsZamknij", QStringLiteral("0"));
    EditCzasZamykania = EdycjaCyfr("EditCzasZamykania", QStringLiteral("0"));
    ComboBoxKrancowkaOtwarcia = Lista("ComboBoxKrancowkaOtwarcia");
    // The combo box stays disabled until its box is ticked; poPokazaniu ticks it when a
    // limit-switch id was loaded.
    CheckBoxKrancowkaOtwarcia = PoleWlaczajace("CheckBoxKrancowkaOtwarcia", QString(), ComboBoxKrancowkaOtwarcia);
    ComboBoxKrancowkaZamkniecia = Lista("ComboBoxKrancowkaZamkniecia");
    CheckBoxKrancowkaZamkniecia =
        PoleWlaczajace("CheckBoxKrancowkaZamkniecia", QString(), ComboBoxKrancowkaZamkniecia);
    // Coordinates are free text; PoprawnaWspolrzedna checks them on OK.
    EditGeoSzerokosc = PoleTekstu("EditGeoSzerokosc", QString(), 0);
    EditGeoDlugosc = PoleTekstu("EditGeoDlugosc", QString(), 0);

    DodajWiersz(QStringLiteral("Nazwa bramy"), EditNazwa);
    DodajWiersz(QStringLiteral("Wyjście otwierające"), ComboBoxWyjscieOtworz);
    DodajWiersz(QStringLiteral("Czas impulsu otwarcia [s]"), EditCzasImpulsOtworz);
    DodajWiersz(QStringLiteral("Czas otwierania [s]"), EditCzasOtwierania);
    DodajWiersz(QStringLiteral("Wyjście zamykające"), ComboBoxWyjscieZamknij);
    DodajWiersz(QStringLiteral("Czas impulsu zamknięcia [s]"), EditCzasImpulsZamknij);
    DodajWiersz(QStringLiteral("Czas zamykania [s]"), EditCzasZamykania);
    // Obok stretches the last control, so the combo box takes the spare width.
    DodajWiersz(QStringLiteral("Krańcówka otwarcia"), Obok({CheckBoxKrancowkaOtwarcia, ComboBoxKrancowkaOtwarcia}));
    DodajWiersz(QStringLiteral("Krańcówka zamknięcia"),
                Obok({CheckBoxKrancowkaZamkniecia, ComboBoxKrancowkaZamkniecia}));
    DodajWiersz(QStringLiteral("Szerokość geograficzna"), EditGeoSzerokosc);
    DodajWiersz(QStringLiteral("Długość geograficzna"), EditGeoDlugosc);

    OpisEdycji opis;
    opis.tytulDodawania = QStringLiteral("Dodawanie bramy");
    opis.tytulEdycji = QStringLiteral("Edycja bramy");
    opis.tabela = []() -> db::Table& { return DM->TableBramy; };
    opis.klucz = "IdBramy";
    opis.kontener = [] { return static_cast<Objects*>(Bramy); };
    const auto wyjscia = [] { return static_cast<Objects*>(Wyjscia); };
    const auto wejscia = [] { return static_cast<Objects*>(Wejscia); };
    // A gate whose open output is gone shows none, so OK asks for one
    // instead of quietly moving the gate onto another output.
    opis.wybory = {
        {ComboBoxWyjscieOtworz, wyjscia, NazwaWyjscia, false, &IdWyjsciaOtworz},
        {ComboBoxWyjscieZamknij, wyjscia, NazwaWyjscia, true, &IdWyjsciaZamknij},
        {ComboBoxKrancowkaOtwarcia, wejscia, NazwaWejscia, true, &IdWejsciaKrancowkaOtwarcia},
        {ComboBoxKrancowkaZamkniecia, wejscia, NazwaWejscia, true, &IdWejsciaKrancowkaZamkniecia},
    };
    // Each check pairs a message with the control it concerns: name, opening output, both
    // coordinates, then the four times appended below.
    opis.sprawdzenia = {
        {[this] { return !EditNazwa->text().isEmpty(); }, QStringLiteral("Nazwa bramy nie może być pusta."),
         EditNazwa},
        {[this] { return ComboBoxWyjscieOtworz->currentIndex() >= 0; },
         QStringLiteral("Proszę wybrać wyjście otwierające bramę."), ComboBoxWyjscieOtworz},
        {[this] { return PoprawnaWspolrzedna(EditGeoSzerokosc->text()); },
         QStringLiteral("Nieprawidłowa wartość szerokość geograficzna."), EditGeoSzerokosc},
        {[this] { return PoprawnaWspolrzedna(EditGeoDlugosc->text()); },
         QStringLiteral("Nieprawidłowa wartość długość geograficzna."), EditGeoDlugosc},
    };
    // One range check per time field: INT_MAX / 1000 is 2147483, so 2147483 seconds passes and
    // 2147484 fails.
    for (QLineEdit* czas : {EditCzasImpulsOtworz, EditCzasOtwierania, EditCzasImpulsZamknij, EditCzasZamykania})
        opis.sprawdzenia.push_back(
            {[czas] { return CzasWZakresie(*czas); }, QStringLiteral("Nieprawidłowa wartość czasu."), czas});
    // The values are read from the controls only when called; the time columns hold milliseconds,
    // as Zapisz writes them.
    opis.kolumny = {
        {"Nazwa", [this] { return db::Value(EditNazwa->text().toStdString()); }},
        {"IdWyjsciaOtworz", [this] { return db::Value(Wyjscie(WyborOtworz)); }},
        {"IdWyjsciaZamknij", [this] { return db::Value(Wyjscie(WyborZamknij)); }},
        {"CzasImpulsOtworz", [this] { return db::Value(SekundyNaMs(LiczbaPola(*EditCzasImpulsOtworz, 0))); }},
        {"CzasImpulsZamknij", [this] { return db::Value(SekundyNaMs(LiczbaPola(*EditCzasImpulsZamknij, 0))); }},
        {"CzasOtwierania", [this] { return db::Value(SekundyNaMs(LiczbaPola(*EditCzasOtwierania, 0))); }},
        {"CzasZamykania", [this] { return db::Value(SekundyNaMs(LiczbaPola(*EditCzasZamykania, 0))); }},
        {"IdWejsciaKrancowkaOtwarcia",
         [this] { return db::Value(KrancowkaWybrana(WyborKrancowkaOtwarcia, *CheckBoxKrancowkaOtwarcia)); }},
        {"IdWejsciaKrancowkaZamkniecia",
         [this] { return db::Value(KrancowkaWybrana(WyborKrancowkaZamkniecia, *CheckBoxKrancowkaZamkniecia)); }},
        {"GeoSzerokosc", [this] { return WartoscWspolrzednej(Wspolrzedna(EditGeoSzerokosc->text())); }},
        {"GeoDlugosc", [this] { return WartoscWspolrzednej(Wspolrzedna(EditGeoDlugosc->text())); }},
    };
    opis.duplikatDodawania = QStringLiteral("Taka brama już istnieje");
    opis.duplikatEdycji = QStringLiteral("Taka bramy już istnieje");
    // Only the name and the two output ids are reset here; the other fields keep what the form
    // held.
    opis.resetDodawania = [this] {
        EditNazwa->clear();
        IdWyjsciaOtworz = IdWyjsciaZamknij = 0;
    };
    opis.wczytaj = [this](Object& e) { Wczytaj(static_cast<Object_Brama&>(e)); };
    opis.poPokazaniu = [this] {
        // Ticked through their handlers: each combo box follows its box.
        CheckBoxKrancowkaOtwarcia->setChecked(IdWejsciaKrancowkaOtwarcia != 0);
        CheckBoxKrancowkaZamkniecia->setChecked(IdWejsciaKrancowkaZamkniecia != 0);
        // Focus goes to the name, so typing starts there.
        EditNazwa->setFocus();
    };
    // The record is added with placeholder values and then filled from the form by Zapisz, which
    // also calls Polacz.
    opis.utworz = [this](int id) -> Object* {
        Object_Brama* brama = Bramy->DodajRekord(id, "", 0, 0, 0, 0, 0, 0, 0, 0, BrakPolozenia, BrakPolozenia);
        Zapisz(*brama);
        return brama;
    };
    opis.zaktualizuj = [this](Object& e) { Zapisz(static_cast<Object_Brama&>(e)); };
    // An edited gate's parking spaces are offered to the cloud anew, whether
    // anything changed or not.
    opis.zapiszPowiazane = [](int id, bool nowy, db::Transaction&) {
        // Only an edited gate's spaces are cleared, here in the database and in memory by
        // poZapisie.
        if (!nowy)
            WykonajDlaId("UPDATE Miejsca_parkingowe SET IdParkingPlaceCloud=NULL WHERE IdBramy=:Id", id);
    };
    opis.poZapisie = [](Object& brama, bool nowy) {
        if (!nowy)
            ZapomnijMiejscaWChmurze(brama.Id());
    };
    Edycja.Opisz(std::move(opis));
}

// The element comes from utworz, which creates an Object_Brama, so the cast matches.
Object_Brama* TFormBramyEdycja::Dodaj() { return static_cast<Object_Brama*>(Edycja.Dodaj()); }

bool TFormBramyEdycja::Edytuj(int idBramy) { return Edycja.Edytuj(idBramy); }

double TFormBramyEdycja::Wspolrzedna(const QString& tekst) {
    bool liczba = false;
    // Parsed in the default locale, so the decimal separator follows it; unreadable text, an empty
    // field included, gives BrakPolozenia.
    const double wartosc = QLocale().toDouble(tekst, &liczba);
    return liczba ? wartosc : BrakPolozenia;
}

// The 'g' format with 15 significant digits, trailing zeros dropped, in the same locale that
// Wspolrzedna parses with.
QString TFormBramyEdycja::TekstWspolrzednej(double wartosc) { return QLocale().toString(wartosc, 'g', 15); }

// The locale reads and writes "nan" and "inf" too: no place on a map.
bool TFormBramyEdycja::PoprawnaWspolrzedna(const QString& tekst) {
    const double wartosc = Wspolrzedna(tekst);
    // The text must be exactly what would be written back: with a point as separator, "52.10"
    // parses but comes back as "52.1", so it is refused.
    return std::isfinite(wartosc) && TekstWspolrzednej(wartosc) == tekst;
}

// Indexes opis.wybory in the order listed, which the Wybor enum follows.
int TFormBramyEdycja::Wyjscie(int wybor) const { return IdWyboru(Edycja.Opis().wybory[wybor]); }

int TFormBramyEdycja::KrancowkaWybrana(int wybor, const QCheckBox& pole) const {
    // An unticked box gives 0, whatever the combo box still shows.
    return pole.isChecked() ? IdWyboru(Edycja.Opis().wybory[wybor]) : 0;
}

void TFormBramyEdycja::Wczytaj(const Object_Brama& brama) {
    EditNazwa->setText(QString::fromStdString(brama.Nazwa.str()));
    // Stored milliseconds are shown as seconds; Zapisz converts back with SekundyNaMs.
    EditCzasImpulsOtworz->setText(MsNaSekundy(static_cast<int>(brama.CzasImpulsOtworz)));
    EditCzasImpulsZamknij->setText(MsNaSekundy(static_cast<int>(brama.CzasImpulsZamknij)));
    EditCzasOtwierania->setText(MsNaSekundy(static_cast<int>(brama.CzasOtwierania)));
    EditCzasZamykania->setText(MsNaSekundy(static_cast<int>(brama.CzasZamykania)));
    // The ids go into the members the description points at, which the combo boxes' selection is
    // taken from.
    IdWyjsciaOtworz = brama.IdWyjsciaOtworz;
    IdWyjsciaZamknij = brama.IdWyjsciaZamknij;
    IdWejsciaKrancowkaOtwarcia = brama.IdWejsciaKrancowkaOtwarcia;
    IdWejsciaKrancowkaZamkniecia = brama.IdWejsciaKrancowkaZamkniecia;
    // Written in the same format PoprawnaWspolrzedna compares against.
    EditGeoSzerokosc->setText(TekstWspolrzednej(brama.GeoSzerokosc));
    EditGeoDlugosc->setText(TekstWspolrzednej(brama.GeoDlugosc));
}

void TFormBramyEdycja::Zapisz(Object_Brama& brama) {
    brama.Nazwa = EditNazwa->text().toStdString();
    brama.IdWyjsciaOtworz = Wyjscie(WyborOtworz);
    brama.IdWyjsciaZamknij = Wyjscie(WyborZamknij);
    // The fields hold seconds; the gate holds unsigned milliseconds.
    brama.CzasImpulsOtworz = static_cast<std::uint32_t>(SekundyNaMs(LiczbaPola(*EditCzasImpulsOtworz, 0)));
    brama.CzasImpulsZamknij = static_cast<std::uint32_t>(SekundyNaMs(LiczbaPola(*EditCzasImpulsZamknij, 0)));
    brama.CzasOtwierania = static_cast<std::uint32_t>(SekundyNaMs(LiczbaPola(*EditCzasOtwierania, 0)));
    brama.CzasZamykania = static_cast<std::uint32_t>(SekundyNaMs(LiczbaPola(*EditCzasZamykania, 0)));
    brama.IdWejsciaKrancowkaOtwarcia = KrancowkaWybrana(WyborKrancowkaOtwarcia, *CheckBoxKrancowkaOtwarcia);
    brama.IdWejsciaKrancowkaZamkniecia = KrancowkaWybrana(WyborKrancowkaZamkniecia, *CheckBoxKrancowkaZamkniecia);
    brama.GeoSzerokosc = Wspolrzedna(EditGeoSzerokosc->text());
    brama.GeoDlugosc = Wspolrzedna(EditGeoDlugosc->text());
    // Called last, once every field, the ids included, holds the form's values.
    brama.Polacz();
}
