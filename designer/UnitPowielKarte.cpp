/*
 * Runs the board duplication dialog. UstawKarte copies one board's kind, bus and sorted input and
 * output numbers into opis_, shows them, and runs the modal loop. On OK, ButtonOkClick reads the
 * count, the first address and three name templates into opis_, validates them with Sprawdz, asks
 * for confirmation, and then passes opis_ to PowielKarte with the board, input and output tables.
 * A returned error goes to ZglosBlad, which gives each row kind its own duplicate-key text and
 * sends other database errors to EdycjaElementu::ZglosBladBazy. The dialog closes only when the
 * copy succeeds.
 */
#include "designer/UnitPowielKarte.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "core/Object_Karta.h"
#include "core/Object_Magistrala.h"
#include "core/Object_Wejscie.h"
#include "core/Object_Wyjscie.h"
#include "core/Objects_globals.h"
#include "database/TDM.h"
#include "designer/EdycjaElementu.h"
#include "platform/ui/Dialogs.h"

namespace ui = platform::ui;

namespace {

const QString kBlad = QStringLiteral("Błąd");

// The fields hold no more than a stored name does.
constexpr int kNajdluzszaNazwa = static_cast<int>(DlugoscNazwyKopii);

// The numbers of the board's elements of one container, ascending.
template <class Element>
std::vector<int> NumeryNaKarcie(const Objects* kontener, int idKarty, int Element::*numer) {
    // A null container gives an empty list, because the loop condition tests it before every
    // access. Duplicates are kept, and numbers 5, 1, 2 come back as 1, 2, 5.
    std::vector<int> numery;
    for (int i = 0; kontener && i < kontener->Rozmiar(); ++i) {
        const auto& e = *static_cast<const Element*>(kontener->Element(i));
        if (e.IdKarty == idKarty)
            numery.push_back(e.*numer);
    }
    std::sort(numery.begin(), numery.end());
    return numery;
}

// "1,2,5,": every number followed by a comma.
QString TekstNumerow(const std::vector<int>& numery) {
    QString tekst;
    for (const int n : numery)
        tekst += QString::number(n) + QLatin1Char(',');
    return tekst;
}

QLineEdit* Pole(QWidget* rodzic, const char* nazwa, const QString& tekst, int maksimum = 0) {
    auto* pole = new QLineEdit(tekst, rodzic);
    pole->setObjectName(QString::fromLatin1(nazwa));
    // A maximum of 0 leaves the field at Qt's default length limit.
    if (maksimum > 0)
        pole->setMaxLength(maksimum);
    return pole;
}

// A template field with its hint under it.
QWidget* ZPodpowiedzia(QLineEdit* pole, const QString& podpowiedz) {
    // The wrapper takes the field's parent, and addWidget then moves the field into the wrapper.
    auto* obszar = new QWidget(pole->parentWidget());
    auto* uklad = new QVBoxLayout(obszar);
    uklad->setContentsMargins(0, 0, 0, 0);
    uklad->setSpacing(1);
    uklad->addWidget(pole);
    uklad->addWidget(new QLabel(podpowiedz, obszar));
    return obszar;
}

// The highest address the copies' bus polls; without the bus, any address
// a board may have.
int NajwyzszyAdres(int idMagistrali) {
    const auto* magistrala = Magistrale ? static_cast<const Object_Magistrala*>(Magistrale->Znajdz(idMagistrali))
                                        : nullptr;
    // With no Magistrale container or no matching bus, the limit is 65535, the same as the plain
    // address range, so only that check applies.
    return magistrala ? magistrala->NajwyzszyAdres() : 65535;
}

} // namespace

TFormPowielKarte::TFormPowielKarte(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("FormPowielKarte"));
    setWindowTitle(QStringLiteral("Powielanie karty"));

    auto* powielana = new QGroupBox(QStringLiteral("Powielana karta"), this);
    EditNazwa = Pole(powielana, "EditNazwa", QString(), kNajdluzszaNazwa);
    EditNazwa->setReadOnly(true);
    LabelWejscia = new QLabel(QStringLiteral("-"), powielana);
    LabelWejscia->setObjectName(QStringLiteral("LabelWejscia"));
    LabelWyjscia = new QLabel(QStringLiteral("-"), powielana);
    LabelWyjscia->setObjectName(QStringLiteral("LabelWyjscia"));
    auto* ukladPowielanej = new QFormLayout(powielana);
    ukladPowielanej->addRow(QStringLiteral("Nazwa"), EditNazwa);
    ukladPowielanej->addRow(QStringLiteral("Wejścia"), LabelWejscia);
    ukladPowielanej->addRow(QStringLiteral("Wyjścia"), LabelWyjscia);

    auto* tworzone = new QGroupBox(QStringLiteral("Tworzone elementy"), this);
    EditAdres = Pole(tworzone, "EditAdres", QStringLiteral("0"));
    EditIloscKart = Pole(tworzone, "EditIloscKart", QStringLiteral("1"));
    EditNazwaNowa = Pole(tworzone, "EditNazwaNowa", QStringLiteral("Karta {A}"), kNajdluzszaNazwa);
    EditNazwaWejsciaNowa = Pole(tworzone, "EditNazwaWejsciaNowa", QStringLiteral("Wejście {A}/{N}"), kNajdluzszaNazwa);
    EditNazwaWyjsciaNowa = Pole(tworzone, "EditNazwaWyjsciaNowa", QStringLiteral("Wyjście {A}/{N}"), kNajdluzszaNazwa);
    auto* ukladTworzonych = new QFormLayout(tworzone);
    ukladTworzonych->addRow(QStringLiteral("Adres pierwszej karty"), EditAdres);
    ukladTworzonych->addRow(QStringLiteral("Ilość nowych kart"), EditIloscKart);
    ukladTworzonych->addRow(QStringLiteral("Nazwy kart"),
                            ZPodpowiedzia(EditNazwaNowa, QStringLiteral("{A} -  adres karty")));
    ukladTworzonych->addRow(QStringLiteral("Nazwy wejść"),
                            ZPodpowiedzia(EditNazwaWejsciaNowa,
                                          QStringLiteral("{A} -  adres karty, {N} - numer wejścia")));
    ukladTworzonych->addRow(QStringLiteral("Nazwy wyjść"),
                            ZPodpowiedzia(EditNazwaWyjsciaNowa,
                                          QStringLiteral("{A} -  adres karty, {N} - numer wyjścia")));

    ButtonOk = new QPushButton(QStringLiteral("&OK"), this);
    ButtonOk->setObjectName(QStringLiteral("ButtonOk"));
    ButtonOk->setDefault(true);
    ButtonAnuluj = new QPushButton(QStringLiteral("&Anuluj"), this);
    ButtonAnuluj->setObjectName(QStringLiteral("ButtonAnuluj"));
    auto* przyciski = new QHBoxLayout;
    przyciski->addStretch();
    przyciski->addWidget(ButtonOk);
    przyciski->addWidget(ButtonAnuluj);

    auto* uklad = new QVBoxLayout(this);
    uklad->addWidget(powielana);
    uklad->addWidget(tworzone);
    uklad->addLayout(przyciski);
    // The fixed size constraint keeps the window at the size of its contents.
    uklad->setSizeConstraint(QLayout::SetFixedSize);
    connect(ButtonOk, &QPushButton::clicked, this, &TFormPowielKarte::ButtonOkClick);
    connect(ButtonAnuluj, &QPushButton::clicked, this, &QDialog::reject);
}

bool TFormPowielKarte::UstawKarte(const Object_Karta& karta) {
    // Copied now: the window keeps no pointer into the model while its loop
    // runs.
    opis_.IdRodzajKarty = karta.IdRodzajKarty;
    opis_.IdMagistrali = karta.IdMagistrali;
    // A member pointer picks the number field, so one template serves both inputs and outputs.
    opis_.Wejscia = NumeryNaKarcie(Wejscia, karta.Id(), &Object_Wejscie::Wejscie);
    opis_.Wyjscia = NumeryNaKarcie(Wyjscia, karta.Id(), &Object_Wyjscie::Wyjscie);
    EditNazwa->setText(QString::fromStdString(karta.Nazwa.str()));
    // A template is disabled when the board has no elements of that kind.
    EditNazwaWejsciaNowa->setEnabled(!opis_.Wejscia.empty());
    EditNazwaWyjsciaNowa->setEnabled(!opis_.Wyjscia.empty());
    LabelWejscia->setText(TekstNumerow(opis_.Wejscia));
    LabelWyjscia->setText(TekstNumerow(opis_.Wyjscia));
    // Returns true only when ButtonOkClick called accept, which happens after the copies were
    // written. Cancel or closing the window gives false.
    return exec() == QDialog::Accepted;
}

// Returns the first failing message in this order, or an empty string when every check passes.
QString TFormPowielKarte::Sprawdz() const {
    if (opis_.Ilosc < 1)
        return QStringLiteral("Ilość nowych kart musi być co najmniej 1.");
    if (opis_.PierwszyAdres < 0 || opis_.PierwszyAdres > 65535)
        return QStringLiteral("Adres karty musi być z zakresu 0 do 65535.");
    // Copies the bus does not poll would be stored but never served.
    const int najwyzszy = NajwyzszyAdres(opis_.IdMagistrali);
    // The sum is done in long long so a huge count cannot overflow int. First address 100, count
    // 30 and limit 127 give a last address of 129, which is refused.
    if (static_cast<long long>(opis_.PierwszyAdres) + opis_.Ilosc - 1 > najwyzszy)
        return QStringLiteral("Adres karty musi być z zakresu 0 do %1.").arg(najwyzszy);
    // The stored name would be cut, and copies would differ only past its end.
    if (const auto nazwa = NazwaKopiiZaDluga(opis_))
        return QStringLiteral("Nazwa „%1” jest dłuższa niż %2 znaków.")
            .arg(QString::fromStdString(*nazwa))
            .arg(DlugoscNazwyKopii);
    return {};
}

void TFormPowielKarte::ButtonOkClick() {
    // The fallbacks passed here, 0 and -1, are both values Sprawdz refuses.
    opis_.Ilosc = LiczbaPola(*EditIloscKart, 0);
    opis_.PierwszyAdres = LiczbaPola(*EditAdres, -1);
    opis_.WzorKarty = EditNazwaNowa->text().toStdString();
    opis_.WzorWejscia = EditNazwaWejsciaNowa->text().toStdString();
    opis_.WzorWyjscia = EditNazwaWyjsciaNowa->text().toStdString();
    // On a failed check the dialog stays open with what was typed.
    if (const QString blad = Sprawdz(); !blad.isEmpty()) {
        ui::MessageBox(this, kBlad, blad, ui::Icon::Error);
        return;
    }
    const QString pytanie = QStringLiteral("Czy powielić konfigurację karty %1 razy?\nZostaną utworzone karty o "
                                           "adresach od %2 do %3 wraz z wejściami i wyjściami.")
                                .arg(opis_.Ilosc)
                                .arg(opis_.PierwszyAdres)
                                .arg(opis_.PierwszyAdres + opis_.Ilosc - 1);
    if (ui::MessageBox(this, QStringLiteral("Powielanie kart"), pytanie, ui::Icon::Question, ui::Yes | ui::No,
                       ui::Yes) != ui::Yes)
        return;
    // A returned error keeps the dialog open, and accept runs only when PowielKarte reports none.
    if (const auto blad = PowielKarte(opis_, DM->TableKarty, DM->TableWejscia, DM->TableWyjscia)) {
        ZglosBlad(*blad);
        return;
    }
    accept();
}

void TFormPowielKarte::ZglosBlad(const BladPowielania& blad) {
    // Only duplicate-key errors get a specific text. Every other error goes to ZglosBladBazy with
    // no extra text.
    if (!blad.blad.hasKind(db::DbError::UniqueKeyViolation)) {
        EdycjaElementu::ZglosBladBazy(this, blad.blad, QString());
        return;
    }
    QString tekst;
    // The row kind that failed picks the text: adres is the copy's board address, and numer is the
    // input or output number.
    switch (blad.wiersz) {
    case BladPowielania::Wiersz::Karta:
        tekst = QStringLiteral("Karta o adresie %1 już istnieje na tej magistrali.").arg(blad.adres);
        break;
    case BladPowielania::Wiersz::Wejscie:
        tekst = QStringLiteral("Wejście %1 na karcie %2 już istnieje na w systemie.").arg(blad.numer).arg(blad.adres);
        break;
    case BladPowielania::Wiersz::Wyjscie:
        tekst = QStringLiteral("Wyjście %1 na karcie %2 już istnieje na w systemie.").arg(blad.numer).arg(blad.adres);
        break;
    }
    ui::MessageBox(this, kBlad, tekst, ui::Icon::Error);
}
