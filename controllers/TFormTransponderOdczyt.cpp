/*
 * Builds the transponder-reading dialog on top of TFormOdczytKodu and fills in its hooks: the base
 * supplies the grid, memo, buttons and edit, and this class lays them out. Odczytaj and Szukaj
 * both go through Wejscie, which sets the mode, refuses when there are no controllers, and runs
 * the dialog modally. While the dialog is open, Odczyt takes the code waiting at the selected
 * controller, looks it up among the stored transponders and reports serial, verdict and flat.
 * Sprawdz normalizes the serial in the edit, and Wejscie returns that edit's text.
 */
#include "controllers/TFormTransponderOdczyt.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/Object_Adres.h"
#include "core/Object_Identyfikator.h"
#include "core/Object_Lokal.h"
#include "core/Objects_globals.h"
#include "devices/Object_Zarvo_Centrala.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/DrawGrid.h"

namespace ui = platform::ui;

namespace {

// The kind that both Odczyt and Sprawdz pass to ZnajdzNumer; the two must agree, or a read and its
// check would search different sets.
constexpr int kTransponder = 2;

// Uses the view's size instead of a terminator, so views that are not null-terminated convert
// correctly.
QString Tekst(std::string_view tekst) { return QString::fromUtf8(tekst.data(), static_cast<qsizetype>(tekst.size())); }

// Looks the id up again on each call, so a reloaded model yields its current element or null; id 0
// means none selected and never reaches the lookup.
Object_Zarvo_Centrala* Globalna(int id) {
    return Centrale && id != 0 ? static_cast<Object_Zarvo_Centrala*>(Centrale->Znajdz(id)) : nullptr;
}

} // namespace

TFormTransponderOdczyt::TFormTransponderOdczyt(QWidget* parent)
    : TFormOdczytKodu(parent, QStringLiteral("FormTransponderOdczyt"), QStringLiteral("Centrala Zarvo"),
                      QStringLiteral("DrawGridCentrale"), QStringLiteral("MemoTransponder"),
                      QStringLiteral("ButtonOkTransponder")) {
    setWindowTitle(QStringLiteral("Odczytywanie transpondera"));
    // The header's names alias the widgets the base created, so both names reach the same objects.
    DrawGridCentrale = Siatka;
    MemoTransponder = Memo;
    ButtonOkTransponder = ButtonKolejny;

    // Layout: the controller grid on the left, the read serial, memo and checkbox on the right,
    // and the button row below.
    auto* centrale = new QGroupBox(QStringLiteral("Centrale ZARVO"), this);
    (new QVBoxLayout(centrale))->addWidget(DrawGridCentrale);
    auto* odczytany = new QGroupBox(QStringLiteral("Odczytany transponder"), this);
    auto* pola = new QVBoxLayout(odczytany);
    auto* numer = new QHBoxLayout;
    numer->addWidget(new QLabel(QStringLiteral("Numer seryjny"), this));
    numer->addWidget(EditNumerSeryjny, 1);
    pola->addLayout(numer);
    pola->addWidget(MemoTransponder, 1);
    pola->addWidget(CBIdentWiele);
    auto* srodek = new QHBoxLayout;
    srodek->addWidget(centrale, 1);
    srodek->addWidget(odczytany, 1);
    auto* przyciski = new QHBoxLayout;
    przyciski->addWidget(CBNieZamykaj);
    przyciski->addStretch();
    przyciski->addWidget(ButtonCancel);
    przyciski->addWidget(ButtonOkTransponder);
    przyciski->addWidget(ButtonOk);
    auto* uklad = new QVBoxLayout(this);
    uklad->addLayout(srodek, 1);
    uklad->addLayout(przyciski);
    resize(560, 320);
}

bool TFormTransponderOdczyt::Odczytaj(std::string& wynik, bool bezSprawdzeniaCentral) {
    return Wejscie(false, wynik, bezSprawdzeniaCentral);
}

bool TFormTransponderOdczyt::Szukaj(std::string& wynik, bool bezSprawdzeniaCentral) {
    return Wejscie(true, wynik, bezSprawdzeniaCentral);
}

bool TFormTransponderOdczyt::Wejscie(bool szukaj, std::string& wynik, bool bezSprawdzeniaCentral) {
    // Odczyt and Sprawdz read Szukanie to choose their messages and which outcome counts as an
    // error.
    Szukanie = szukaj;
    if (szukaj)
        setWindowTitle(QStringLiteral("Szukaj transponder"));
    // Cleared so that a serial from an earlier call is neither shown, checked nor returned.
    EditNumerSeryjny->clear();
    // A null controller list counts as empty.
    if ((!Centrale || Centrale->Rozmiar() == 0) && !bezSprawdzeniaCentral) {
        ui::MessageBox(this, QStringLiteral("Błąd"),
                       QStringLiteral("Przed odczytaniem transpondera trzeba dodać Centralę Zarvo."),
                       ui::Icon::Information);
        return false;
    }
    if (exec() != QDialog::Accepted)
        return false;
    // The edit holds the form Sprawdz normalized, cut to at most 32 characters.
    wynik = EditNumerSeryjny->text().left(32).toStdString();
    return true;
}

void TFormTransponderOdczyt::showEvent(QShowEvent* event) {
    // Rows are refreshed first, so Wybierz checks the current row against the current count.
    OdswiezSiatke();
    Wybierz(DrawGridCentrale->row());
    Pokazano();
    TFormOdczytKodu::showEvent(event);
}

int TFormTransponderOdczyt::LiczbaWierszy() const { return Centrale ? Centrale->Rozmiar() : 0; }

QString TFormTransponderOdczyt::NazwaWiersza(int indeks) const {
    return Tekst(static_cast<const Object_Zarvo_Centrala*>(Centrale->Element(indeks))->Nazwa);
}

void TFormTransponderOdczyt::WybranoWiersz(int wiersz) { Wybierz(wiersz); }

// IdCentrali is reset first, so an invalid row leaves no controller selected. Grid row 1 is
// element 0; row 0 or any row past the count selects nothing. The controller's Transponder is
// cleared so that a code read before it was selected is never taken.
void TFormTransponderOdczyt::Wybierz(int wiersz) {
    IdCentrali = 0;
    if (wiersz < 1 || wiersz - 1 >= LiczbaWierszy())
        return;
    auto* centrala = static_cast<Object_Zarvo_Centrala*>(Centrale->Element(wiersz - 1));
    IdCentrali = centrala->Id();
    centrala->Transponder.clear();
}

// The sort orders the global controllers for every window that shows them;
// the selected controller stays selected whatever row it moves to.
void TFormTransponderOdczyt::Sortuj(int kolumna) {
    // Column 0 passes -1 to the shared sort and any other column passes 0.
    if (Centrale)
        Centrale->Sortuj(kolumna == 0 ? -1 : 0);
}

void TFormTransponderOdczyt::Odczyt() {
    Object_Zarvo_Centrala* centrala = Globalna(IdCentrali);
    // Nothing happens without a selected controller or a waiting code, so the edit keeps whatever
    // it holds.
    if (!centrala || !centrala->JestTransponder())
        return;
    ZerujCzas();
    const std::string kod = centrala->PobierzTransponder();
    const Object_Identyfikator* znaleziony = Identyfikatory ? Identyfikatory->ZnajdzNumer(kTransponder, kod) : nullptr;
    EditNumerSeryjny->setText(QString::fromStdString(kod));

    QStringList linie;
    if (znaleziony)
        linie << (Szukanie ? QStringLiteral("Transponder znaleziony.")
                           : QStringLiteral("Transponder już istnieje w bazie."));
    else
        linie << (Szukanie ? QStringLiteral("Tego transpondera nie ma w bazie.") : QStringLiteral("Dodaj transponder."));
    // True when the outcome fits the mode: in search, found; when reading, not found. For example,
    // reading a serial already in the base gives Szukanie false and found true, so it passes
    // false.
    UstawPrzyciski(Szukanie == (znaleziony != nullptr));
    // The flat lines appear only for a found transponder linked to a flat: "street number lok.
    // flat", then its controller.
    if (znaleziony && znaleziony->Lokal) {
        const Object_Lokal& lokal = *znaleziony->Lokal;
        if (lokal.Adres)
            linie << QStringLiteral("%1 %2").arg(Tekst(lokal.Adres->Ulica), Tekst(lokal.Adres->Numer)) +
                         QStringLiteral(" lok. ") + Tekst(lokal.Lokal);
        if (lokal.Centrala)
            linie << QStringLiteral("Centrala ZARVO: ") +
                         Tekst(static_cast<const Object_Zarvo_Centrala*>(lokal.Centrala)->Nazwa);
    }
    MemoTransponder->setPlainText(linie.join(QLatin1Char('\n')));
}

// Uppercase A–F become lowercase and digits and a–f pass unchanged; any other character yields a
// null QChar. For example, 'B' gives 'b' and 'g' gives a null QChar.
QChar TFormTransponderOdczyt::Filtr(QChar znak) const {
    const char16_t c = znak.unicode();
    if (c >= u'A' && c <= u'F')
        return znak.toLower();
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') ? znak : QChar();
}

// A serial of zeros only is no serial: stored, it would be an empty one.
// A text the key filter would not let through ("12 zz" pasted) is no serial
// either: stored, it would be programmed as the code 0x12.
bool TFormTransponderOdczyt::Sprawdz() {
    QString tekst = EditNumerSeryjny->text();
    // Tested on the raw text, before the leading zeros are stripped.
    const bool dozwolony = PrzechodziFiltr(tekst);
    qsizetype zera = 0;
    // Leading zeros are stripped and the rest lowercased: "00A1" becomes "a1", while "000" becomes
    // empty and is refused.
    while (zera < tekst.size() && tekst.at(zera) == QLatin1Char('0'))
        ++zera;
    tekst = tekst.mid(zera).toLower();
    if (tekst.isEmpty() || !dozwolony) {
        Blad(QStringLiteral("Należy wybrać sieć central ZARVO i odczytać identyfikator."));
        return false;
    }
    EditNumerSeryjny->setText(tekst);
    // The lookup uses the normalized form, the same form Odczyt writes and the base stores.
    NumerSprawdzony = tekst.left(32).toStdString();
    const bool jest = Identyfikatory && Identyfikatory->ZnajdzNumer(kTransponder, NumerSprawdzony);
    if (Szukanie && !jest) {
        Blad(QStringLiteral("Nie znaleziono transpondera w bazie."));
        return false;
    }
    if (!Szukanie && jest) {
        Blad(QStringLiteral("Taki transponder jest już dopisany do bazy."));
        return false;
    }
    return true;
}
