/*
 * Runs a modal dialog that obtains one identifier's serial, read from a reader of the chosen board
 * kind or typed, and optionally a validity period. Odczytaj, OdczytajZOkresem and Szukaj all go
 * through Wejscie, which sets the mode, runs exec and, on acceptance, copies the results back.
 * While open, the dialog marks the selected global reader Zajety, keeping only its id. Odczyt
 * takes each fresh code from that reader, looks it up in Identyfikatory and clears it. Sprawdz
 * normalises the serial and refuses results that do not fit the mode.
 */
#include "controllers/TFormIdentyfikatorOdczyt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <chrono>

#include "core/Object_Grupa_Uzytkownikow.h"
#include "core/Object_Identyfikator.h"
#include "core/Object_Karta.h"
#include "core/Object_Uzytkownik.h"
#include "core/Objects_globals.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/DrawGrid.h"

namespace ui = platform::ui;

namespace {

// The kinds offered: the first three board kinds' names, the board kind
// whose readers are listed, the identifier kind, the serial's length and
// whether a read shows the counter and button.
struct RodzajOdczytu {
    const char* nazwa;
    int rodzajKarty;
    int rodzaj;
    int dlugosc;
    bool licznik;
};
// Each entry's position plus one equals its rodzajKarty (1, 2, 3), which showEvent relies on when
// it selects index RodzajKarty - 1. The rodzaj values are 1, 3 and 4, the values Filtr and Sprawdz
// switch on.
constexpr RodzajOdczytu kRodzaje[] = {
    {"Karta VL 6/6 RX", 1, 1, 32, true},
    {"Karta odczytu tablic rejestracyjnych", 2, 3, 12, false},
    {"Kod tymczasowy", 3, 4, 6, false},
};

// Builds a local calendar day from the date and adds the milliseconds since midnight; the default
// end time 23:59:59 adds 86,399,000 ms.
DataCzas ZQt(const QDateTime& czas) {
    using namespace std::chrono;
    const QDate d = czas.date();
    const local_days dzien{year{d.year()} / static_cast<unsigned>(d.month()) / static_cast<unsigned>(d.day())};
    return dzien + milliseconds(czas.time().msecsSinceStartOfDay());
}

// Converts using the view's explicit size, so the text needs no terminating null.
QString Tekst(std::string_view tekst) { return QString::fromUtf8(tekst.data(), static_cast<qsizetype>(tekst.size())); }

// Id 0 means no reader is held and gives null without a search, as does a missing container.
Object_Czytnik* Globalny(int id) {
    return Czytniki && id != 0 ? static_cast<Object_Czytnik*>(Czytniki->Znajdz(id)) : nullptr;
}

} // namespace

TFormIdentyfikatorOdczyt::TFormIdentyfikatorOdczyt(QWidget* parent)
    : TFormOdczytKodu(parent, QStringLiteral("FormIdentyfikatorOdczyt"), QStringLiteral("Czytnik"),
                      QStringLiteral("DrawGridCzytniki"), QStringLiteral("MemoIdentyfikator"),
                      QStringLiteral("ButtonOkIdentyfikator")) {
    setWindowTitle(QStringLiteral("Odczytywanie identyfikatora"));
    // These aliases give the base dialog's grid, memo and next-button this form's own names; the
    // layout below places those base widgets.
    DrawGridCzytniki = Siatka;
    MemoIdentyfikator = Memo;
    ButtonOkIdentyfikator = ButtonKolejny;

    ComboBoxIdRodzajKarty = new QComboBox(this);
    ComboBoxIdRodzajKarty->setObjectName(QStringLiteral("ComboBoxIdRodzajKarty"));
    EditLicznik = new QLineEdit(this);
    EditLicznik->setObjectName(QStringLiteral("EditLicznik"));
    EditLicznik->setReadOnly(true);
    EditPrzycisk = new QLineEdit(this);
    EditPrzycisk->setObjectName(QStringLiteral("EditPrzycisk"));
    EditPrzycisk->setReadOnly(true);

    RadioButtonStaly = new QRadioButton(QStringLiteral("Stały"), this);
    RadioButtonStaly->setObjectName(QStringLiteral("RadioButtonStaly"));
    RadioButtonStaly->setChecked(true);
    RadioButtonTymczasowy = new QRadioButton(QStringLiteral("Tymczasowy"), this);
    RadioButtonTymczasowy->setObjectName(QStringLiteral("RadioButtonTymczasowy"));
    LabelOd = new QLabel(QStringLiteral("Od"), this);
    LabelDo = new QLabel(QStringLiteral("Do"), this);
    // A temporary identifier defaults to the whole of today, from 00:00:00 to 23:59:59.
    const QDate dzis = QDate::currentDate();
    DateTimePickerOd = new QDateTimeEdit(QDateTime(dzis, QTime(0, 0, 0)), this);
    DateTimePickerOd->setObjectName(QStringLiteral("DateTimePickerOd"));
    DateTimePickerDo = new QDateTimeEdit(QDateTime(dzis, QTime(23, 59, 59)), this);
    DateTimePickerDo->setObjectName(QStringLiteral("DateTimePickerDo"));
    for (QDateTimeEdit* picker : {DateTimePickerOd, DateTimePickerDo}) {
        picker->setDisplayFormat(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        picker->setCalendarPopup(true);
    }
    connect(RadioButtonStaly, &QRadioButton::clicked, this, &TFormIdentyfikatorOdczyt::UstawOkres);
    connect(RadioButtonTymczasowy, &QRadioButton::clicked, this, &TFormIdentyfikatorOdczyt::UstawOkres);
    // Clicking CBNieZamykaj calls ZerujCzas, as each read handled in Odczyt also does.
    connect(CBNieZamykaj, &QCheckBox::clicked, this, [this] { ZerujCzas(); });

    // Layout.
    auto* rodzaj = new QHBoxLayout;
    rodzaj->addWidget(new QLabel(QStringLiteral("Rodzaj identyfikatora"), this));
    rodzaj->addWidget(ComboBoxIdRodzajKarty, 1);
    auto* czytniki = new QGroupBox(QStringLiteral("Czytniki identyfikatorów"), this);
    (new QVBoxLayout(czytniki))->addWidget(DrawGridCzytniki);
    auto* odczytany = new QGroupBox(QStringLiteral("Odczytany identyfikator"), this);
    auto* pola = new QGridLayout(odczytany);
    pola->addWidget(new QLabel(QStringLiteral("Numer seryjny"), this), 0, 0);
    pola->addWidget(EditNumerSeryjny, 0, 1);
    pola->addWidget(new QLabel(QStringLiteral("Licznik"), this), 1, 0);
    pola->addWidget(EditLicznik, 1, 1);
    pola->addWidget(new QLabel(QStringLiteral("Przycisk"), this), 2, 0);
    pola->addWidget(EditPrzycisk, 2, 1);
    pola->addWidget(MemoIdentyfikator, 3, 0, 1, 2);
    pola->addWidget(CBIdentWiele, 4, 0, 1, 2);
    auto* okres = new QGroupBox(QStringLiteral("Okres ważności"), this);
    auto* okresUklad = new QGridLayout(okres);
    okresUklad->addWidget(RadioButtonStaly, 0, 0);
    okresUklad->addWidget(RadioButtonTymczasowy, 0, 1);
    okresUklad->addWidget(LabelOd, 1, 0);
    okresUklad->addWidget(DateTimePickerOd, 1, 1);
    okresUklad->addWidget(LabelDo, 2, 0);
    okresUklad->addWidget(DateTimePickerDo, 2, 1);
    auto* prawa = new QVBoxLayout;
    prawa->addWidget(odczytany);
    prawa->addWidget(okres);
    auto* srodek = new QHBoxLayout;
    srodek->addWidget(czytniki, 1);
    srodek->addLayout(prawa, 1);
    auto* przyciski = new QHBoxLayout;
    przyciski->addWidget(CBNieZamykaj);
    przyciski->addStretch();
    przyciski->addWidget(ButtonCancel);
    przyciski->addWidget(ButtonOkIdentyfikator);
    przyciski->addWidget(ButtonOk);
    auto* uklad = new QVBoxLayout(this);
    uklad->addLayout(rodzaj);
    uklad->addLayout(srodek, 1);
    uklad->addLayout(przyciski);
    resize(640, 420);

    // activated fires only on a user's choice, not on the setCurrentIndex in showEvent, which is
    // why showEvent calls the handler itself.
    connect(ComboBoxIdRodzajKarty, &QComboBox::activated, this,
            &TFormIdentyfikatorOdczyt::ComboBoxIdRodzajKartyChange);
}

// Releases the held reader so it is not left Zajety after the dialog is destroyed.
TFormIdentyfikatorOdczyt::~TFormIdentyfikatorOdczyt() { Zwolnij(); }

bool TFormIdentyfikatorOdczyt::OdczytajZOkresem(int& rodzaj, std::string& wynik, std::int32_t& licznik,
                                                bool bezSprawdzeniaCzytnikow, DataCzas& od, DataCzas& do_) {
    return Wejscie(false, rodzaj, wynik, licznik, bezSprawdzeniaCzytnikow, &od, &do_);
}

bool TFormIdentyfikatorOdczyt::Odczytaj(int& rodzaj, std::string& wynik, std::int32_t& licznik,
                                        bool bezSprawdzeniaCzytnikow) {
    return Wejscie(false, rodzaj, wynik, licznik, bezSprawdzeniaCzytnikow, nullptr, nullptr);
}

bool TFormIdentyfikatorOdczyt::Szukaj(int& rodzaj, std::string& wynik, std::int32_t& licznik,
                                      bool bezSprawdzeniaCzytnikow) {
    return Wejscie(true, rodzaj, wynik, licznik, bezSprawdzeniaCzytnikow, nullptr, nullptr);
}

bool TFormIdentyfikatorOdczyt::Wejscie(bool szukaj, int& rodzaj, std::string& wynik, std::int32_t& licznik,
                                       bool bezSprawdzeniaCzytnikow, DataCzas* od, DataCzas* do_) {
    // The mode is stored for Odczyt and Sprawdz, which invert their found/not-found messages and
    // checks when searching.
    Szukanie = szukaj;
    if (szukaj)
        setWindowTitle(QStringLiteral("Szukaj identyfikator"));
    EditNumerSeryjny->clear();
    // With no global reader the dialog refuses to open, unless the caller passed
    // bezSprawdzeniaCzytnikow to skip this check.
    if ((!::Czytniki || ::Czytniki->Rozmiar() == 0) && !bezSprawdzeniaCzytnikow) {
        ui::MessageBox(this, QStringLiteral("Błąd"),
                       QStringLiteral("Przed odczytaniem identyfikatora trzeba dodać czytnik."),
                       ui::Icon::Information);
        return false;
    }
    Rodzaj = rodzaj;
    // Picks the board kind whose entry has this identifier kind; for an unlisted kind RodzajKarty
    // keeps its previous value.
    for (const RodzajOdczytu& r : kRodzaje)
        if (r.rodzaj == rodzaj)
            RodzajKarty = r.rodzajKarty;
    if (exec() != QDialog::Accepted)
        return false;
    // The outputs are written only on acceptance; after a cancel the caller's variables are
    // untouched.
    rodzaj = Rodzaj;
    wynik = Wynik;
    licznik = LicznikOdczytu;
    if (od && do_) {
        // A permanent identifier returns default-constructed DataCzas for both bounds instead of
        // the pickers' values. The pickers are read only when both pointers are given, as
        // OdczytajZOkresem does.
        const bool staly = RadioButtonStaly->isChecked();
        *od = staly ? DataCzas{} : ZQt(DateTimePickerOd->dateTime());
        *do_ = staly ? DataCzas{} : ZQt(DateTimePickerDo->dateTime());
    }
    return true;
}

void TFormIdentyfikatorOdczyt::showEvent(QShowEvent* event) {
    // The combo is refilled on every show and set to the kind chosen in Wejscie. The handler is
    // then run by hand to apply its length, fields and reader list before Pokazano.
    ComboBoxIdRodzajKarty->clear();
    for (const RodzajOdczytu& r : kRodzaje)
        ComboBoxIdRodzajKarty->addItem(QString::fromUtf8(r.nazwa));
    ComboBoxIdRodzajKarty->setCurrentIndex(RodzajKarty - 1);
    ComboBoxIdRodzajKartyChange();
    Pokazano();
    UstawOkres();
    TFormOdczytKodu::showEvent(event);
}

void TFormIdentyfikatorOdczyt::ComboBoxIdRodzajKartyChange() {
    const int indeks = ComboBoxIdRodzajKarty->currentIndex();
    // currentIndex is -1 while the combo is empty, so nothing is applied then.
    if (indeks < 0 || indeks >= static_cast<int>(std::size(kRodzaje)))
        return;
    const RodzajOdczytu& r = kRodzaje[indeks];
    RodzajKarty = r.rodzajKarty;
    Rodzaj = r.rodzaj;
    // The serial's length limit follows the kind: 32, 12 or 6 characters. The counter and button
    // fields are enabled only for the first kind, and Odczyt reads those enabled states.
    EditNumerSeryjny->setMaxLength(r.dlugosc);
    EditLicznik->setEnabled(r.licznik);
    EditPrzycisk->setEnabled(r.licznik);
    ListaCzytnikow();
}

// Every reader is released first: a reader a closed dialog somehow left
// held would keep its code from the passages for good.
void TFormIdentyfikatorOdczyt::ListaCzytnikow() {
    Czytniki.Wyczysc();
    IdCzytnikaGlobalnego = 0;
    for (int i = 0; ::Czytniki && i < ::Czytniki->Rozmiar(); ++i) {
        auto* czytnik = static_cast<Object_Czytnik*>(::Czytniki->Element(i));
        czytnik->Zajety = false;
        // Only readers on a board of the chosen kind are listed, but every global reader is
        // released first, listed or not.
        if (czytnik->Karta && czytnik->Karta->IdRodzajKarty == RodzajKarty)
            Czytniki.DodajRekord(czytnik->Id(), czytnik->IdKarty, czytnik->Czytnik, czytnik->Nazwa);
    }
    OdswiezSiatke();
    // Grid row 0 is the header, so row r shows list element r - 1; the reader of the row still
    // current is held again.
    const int wiersz = DrawGridCzytniki->row();
    if (wiersz >= 1 && wiersz - 1 < Czytniki.Rozmiar())
        Trzymaj(Czytniki.Element(wiersz - 1)->Id());
}

void TFormIdentyfikatorOdczyt::Trzymaj(int idCzytnika) {
    IdCzytnikaGlobalnego = idCzytnika;
    if (Object_Czytnik* czytnik = Globalny(idCzytnika))
        czytnik->Zajety = true;
}

// Looked up by id: after a reload the element held is gone, and the new
// model's reader is not held.
void TFormIdentyfikatorOdczyt::Zwolnij() {
    if (Object_Czytnik* czytnik = Globalny(IdCzytnikaGlobalnego))
        czytnik->Zajety = false;
    IdCzytnikaGlobalnego = 0;
}

QString TFormIdentyfikatorOdczyt::NazwaWiersza(int indeks) const {
    return Tekst(static_cast<const Object_Czytnik*>(Czytniki.Element(indeks))->Nazwa);
}

// A new row releases the old reader before holding the new one, and it blanks the previous read so
// that read is not taken for the new reader's.
void TFormIdentyfikatorOdczyt::WybranoWiersz(int wiersz) {
    Zwolnij();
    if (wiersz >= 1 && wiersz - 1 < Czytniki.Rozmiar())
        Trzymaj(Czytniki.Element(wiersz - 1)->Id());
    EditNumerSeryjny->clear();
    EditLicznik->clear();
    EditPrzycisk->clear();
    LicznikOdczytu = 0;
}

// The requested column is ignored; the list is always sorted with Sortuj(0).
void TFormIdentyfikatorOdczyt::Sortuj(int) { Czytniki.Sortuj(0); }

// Held again at every step: a reload while the dialog is open brings a new
// element for the same reader, which nobody holds yet.
void TFormIdentyfikatorOdczyt::Odczyt() {
    Object_Czytnik* czytnik = Globalny(IdCzytnikaGlobalnego);
    if (!czytnik)
        return;
    // Set before checking for a code, so polls that find nothing read still keep the hold.
    czytnik->Zajety = true;
    if (czytnik->Kod.empty())
        return;
    ZerujCzas();
    const std::string kod = czytnik->Kod.str();
    // The lookup uses the current identifier kind, so the same code stored under another kind
    // counts as not found.
    const Object_Identyfikator* znaleziony = Identyfikatory ? Identyfikatory->ZnajdzNumer(Rodzaj, kod) : nullptr;
    EditNumerSeryjny->setText(QString::fromStdString(kod));
    // For kinds without the counter, LicznikOdczytu stays 0 and both fields are left empty.
    LicznikOdczytu = EditLicznik->isEnabled() ? static_cast<std::int32_t>(czytnik->Licznik) : 0;
    EditLicznik->setText(EditLicznik->isEnabled() ? QString::number(czytnik->Licznik) : QString());
    EditPrzycisk->setText(EditPrzycisk->isEnabled() ? QString::number(czytnik->Przycisk) : QString());

    QStringList linie;
    if (znaleziony)
        linie << (Szukanie ? QStringLiteral("Pilot znaleziony.") : QStringLiteral("Pilot już istnieje w bazie."));
    else
        linie << (Szukanie ? QStringLiteral("Tego pilot nie ma w bazie.") : QStringLiteral("Dodaj pilot."));
    // Passes true exactly when the outcome fits the mode: found while searching, or not found
    // while adding.
    UstawPrzyciski(Szukanie == (znaleziony != nullptr));
    // The owner's group, name, address, and postcode with town follow only for a found identifier
    // that has a user.
    if (znaleziony && znaleziony->Uzytkownik) {
        const Object_Uzytkownik& u = *znaleziony->Uzytkownik;
        if (u.Grupa)
            linie << QStringLiteral("Grupa uż. %1").arg(Tekst(u.Grupa->Nazwa));
        linie << QStringLiteral("%1 %2").arg(Tekst(u.Imie), Tekst(u.Nazwisko)) << Tekst(u.Adres)
              << QStringLiteral("%1 %2").arg(Tekst(u.KodPocztowy), Tekst(u.Miejscowosc));
    }
    MemoIdentyfikator->setPlainText(linie.join(QLatin1Char('\n')));
    // Emptied, so one read is shown once and the next read of the same
    // code shows again.
    czytnik->Kod = std::string_view{};
}

QChar TFormIdentyfikatorOdczyt::Filtr(QChar znak) const {
    const char16_t c = znak.unicode();
    const bool cyfra = c >= u'0' && c <= u'9';
    // Kind 1 takes hexadecimal digits and lowers A-F, and kind 3 takes letters and digits and
    // raises a-z. Any other kind, such as 4, takes digits only, and a null QChar is returned for
    // every refused character.
    switch (Rodzaj) {
    case 1:
        if (c >= u'A' && c <= u'F')
            return znak.toLower();
        return cyfra || (c >= u'a' && c <= u'f') ? znak : QChar();
    case 3:
        if (c >= u'a' && c <= u'z')
            return znak.toUpper();
        return cyfra || (c >= u'A' && c <= u'Z') ? znak : QChar();
    default:
        return cyfra ? znak : QChar();
    }
}

// A typed serial carries no counter.
void TFormIdentyfikatorOdczyt::Wpisano() {
    LicznikOdczytu = 0;
    EditLicznik->clear();
}

bool TFormIdentyfikatorOdczyt::Sprawdz() {
    const QString tekst = EditNumerSeryjny->text();
    const QString pusty = QStringLiteral("Należy wybrać czytnik i odczytać identyfikator lub wpisać numer ręcznie.");
    // Stored as it stands, "12 zz" would be programmed as the code 0x12.
    if (tekst.isEmpty() || !PrzechodziFiltr(tekst)) {
        Blad(pusty);
        return false;
    }
    QString numer;
    if (Rodzaj == 1 || Rodzaj == 3) {
        // Kinds 1 and 3 are normalised to Filtr's case and written back, so the field shows what
        // is stored.
        numer = Rodzaj == 1 ? tekst.toLower() : tekst.toUpper();
        EditNumerSeryjny->setText(numer);
    } else {
        // A temporary code is typed in decimal and stored in hexadecimal; a
        // text that is no 32-bit number (a reader's odd code) is refused.
        bool liczba = false;
        // For example "4660" becomes "1234", while "4294967296" does not fit 32 bits, so toUInt
        // fails and the text is refused.
        const unsigned wartosc = tekst.toUInt(&liczba, 10);
        if (!liczba) {
            Blad(pusty);
            return false;
        }
        numer = QString::number(wartosc, 16);
    }
    // Cut to 32 characters, the longest kind's limit, before the lookup and as the value returned.
    Wynik = numer.left(32).toStdString();
    // In search mode a serial absent from Identyfikatory is refused, and when adding, one already
    // present is refused.
    const bool jest = Identyfikatory && Identyfikatory->ZnajdzNumer(Rodzaj, Wynik);
    if (Szukanie && !jest) {
        Blad(QStringLiteral("Nie znaleziono identyfikatora w bazie."));
        return false;
    }
    if (!Szukanie && jest) {
        Blad(QStringLiteral("Taki identyfikator jest już dopisany do bazy."));
        return false;
    }
    return true;
}

// The period's labels and pickers are enabled only for a temporary identifier; showEvent and both
// radio buttons call this.
void TFormIdentyfikatorOdczyt::UstawOkres() {
    const bool tymczasowy = RadioButtonTymczasowy->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{LabelOd, LabelDo, DateTimePickerOd, DateTimePickerDo})
        w->setEnabled(tymczasowy);
}
