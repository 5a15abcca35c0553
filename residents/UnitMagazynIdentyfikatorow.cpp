/*
 * A dialog over the stock of identifiers, those with neither a flat nor a resident. Pokaz copies
 * them into IdentyfikatoryMagazynu, runs the dialog through the caller's function, and saves only
 * when it is accepted. Add reads new codes from the system's capture, and Remove, Cut and Paste
 * edit only the copies. Zapisz turns the differences between the copies and the global
 * Identyfikatory into a ZapisIdentyfikatorow inside one transaction, then applies it to the model
 * only after the commit. A database error is reported and leaves the model as it was.
 */
#include "residents/UnitMagazynIdentyfikatorow.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/KontrolaTekstu.h"
#include "core/Object_Rodzaj_Identyfikatora.h"
#include "core/Objects_globals.h"
#include "core/Schowek.h"
#include "database/TDM.h"
#include "platform/db/DbError.h"
#include "platform/db/Transaction.h"
#include "platform/ui/DrawGrid.h"
#include "residents/OdczytKodow.h"
#include "residents/SiatkaIdentyfikatorow.h"
#include "residents/ZapisIdentyfikatorow.h"

namespace ui = platform::ui;

namespace {

// The kind for which Add uses the transponder capture; every other kind uses the capture with a
// validity period.
constexpr int kTransponder = 2;

const Object_Identyfikator& I(const Object& e) { return static_cast<const Object_Identyfikator&>(e); }

} // namespace

TFormMagazynIdentyfikatorow::TFormMagazynIdentyfikatorow(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("FormMagazynIdentyfikatorow"));
    setWindowTitle(QStringLiteral("Magazyn identyfikatorów"));
    GroupBoxCzujniki = new QGroupBox(QStringLiteral("Identyfikatory"), this);
    GroupBoxCzujniki->setObjectName(QStringLiteral("GroupBoxCzujniki"));
    DrawGridIdentyfikatory = new ui::DrawGrid(GroupBoxCzujniki);
    DrawGridIdentyfikatory->setObjectName(QStringLiteral("DrawGridIdentyfikatory"));
    // Several rows can be selected, so Remove and Cut can act on a range.
    DrawGridIdentyfikatory->setRangeSelect(true);
    DrawGridIdentyfikatory->verticalHeader()->setDefaultSectionSize(18);
    UstawSiatkeIdentyfikatorow(*DrawGridIdentyfikatory, IdentyfikatoryMagazynu, KolumnyOkresu(), true, {});
    ComboRodzajIdent = new QComboBox(GroupBoxCzujniki);
    ComboRodzajIdent->setObjectName(QStringLiteral("ComboRodzajIdent"));
    rodzaje_ = {ComboRodzajIdent, [] { return static_cast<Objects*>(RodzajeIdentyfikatorow); },
                [](const Object& e) { return static_cast<const Object_Rodzaj_Identyfikatora&>(e).Nazwa.str(); }};
    WypelnijWybor(rodzaje_);
    ComboRodzajIdent->setCurrentIndex(0);
    auto* ramka = new QVBoxLayout(GroupBoxCzujniki);
    ramka->addWidget(DrawGridIdentyfikatory, 1);
    ramka->addWidget(ComboRodzajIdent, 0, Qt::AlignLeft);

    // Buttons are not auto-default, so Enter goes only to OK.
    const auto przycisk = [this](const char* nazwa, const QString& tekst, void (TFormMagazynIdentyfikatorow::*klik)()) {
        auto* p = new QPushButton(tekst, this);
        p->setObjectName(QString::fromLatin1(nazwa));
        p->setAutoDefault(false);
        connect(p, &QPushButton::clicked, this, klik);
        return p;
    };
    ButtonDodaj = przycisk("ButtonDodaj", QStringLiteral("Dodaj"), &TFormMagazynIdentyfikatorow::ButtonDodajClick);
    ButtonUsun = przycisk("ButtonUsun", QStringLiteral("Usuń"), &TFormMagazynIdentyfikatorow::ButtonUsunClick);
    ButtonWytnij = przycisk("ButtonWytnij", QStringLiteral("Wytnij"), &TFormMagazynIdentyfikatorow::ButtonWytnijClick);
    ButtonWklej = przycisk("ButtonWklej", QStringLiteral("Wklej"), &TFormMagazynIdentyfikatorow::ButtonWklejClick);
    ButtonOk = przycisk("ButtonOk", QStringLiteral("OK"), &QDialog::accept);
    ButtonOk->setDefault(true);
    ButtonCancel = przycisk("ButtonCancel", QStringLiteral("Anuluj"), &QDialog::reject);

    const auto wiersz = [](QPushButton* a, QPushButton* b, std::initializer_list<QPushButton*> prawe) {
        auto* uklad = new QHBoxLayout;
        uklad->addWidget(a);
        if (b)
            uklad->addWidget(b);
        uklad->addStretch();
        for (QPushButton* p : prawe)
            uklad->addWidget(p);
        return uklad;
    };
    auto* uklad = new QVBoxLayout(this);
    uklad->addWidget(GroupBoxCzujniki, 1);
    uklad->addLayout(wiersz(ButtonDodaj, ButtonUsun, {ButtonWytnij, ButtonWklej}));
    uklad->addLayout(wiersz(ButtonCancel, nullptr, {ButtonOk}));
    resize(624, 371);
}

void TFormMagazynIdentyfikatorow::Pokaz(const std::function<int(QDialog&)>& wykonaj) {
    Wypelnij();
    // The save's result is not used here; a failure has already been reported to the operator.
    if (wykonaj(*this) == QDialog::Accepted)
        Zapisz();
}

void TFormMagazynIdentyfikatorow::Wypelnij() {
    // The stock: identifiers of no flat and no resident.
    KopiujIdentyfikatory(
        IdentyfikatoryMagazynu, [](const Object_Identyfikator& e) { return e.IdLokalu == 0 && e.IdUzytkownika == 0; },
        0);
}

void TFormMagazynIdentyfikatorow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The grid is redrawn on each show, at the remembered row.
    Odswiez(WierszMagazynu);
    DrawGridIdentyfikatory->setFocus();
}

void TFormMagazynIdentyfikatorow::Odswiez(int wiersz) {
    OdswiezIdentyfikatory(*DrawGridIdentyfikatory, IdentyfikatoryMagazynu, wiersz);
}

// The captures are told not to check for readers or controllers: the stock
// is read at whatever the installation has.
void TFormMagazynIdentyfikatorow::ButtonDodajClick() {
    if (!SystemDziala(this, QStringLiteral("Dodawanie identyfikatora"),
                      QStringLiteral("Aby dodać identyfikator, należy uruchomić system.")))
        return;
    const int rodzaj = IdWyboru(rodzaje_);
    // No kind chosen means nothing is read.
    if (rodzaj == 0)
        return;
    if (rodzaj == kTransponder) {
        // A null capture means nothing is read.
        if (const auto odczyt = UtworzOdczytTranspondera(this))
            Czytaj(*odczyt, rodzaj, [&](KodOdczytany& kod) { return odczyt->Odczytaj(kod.kod, true); });
        return;
    }
    if (const auto odczyt = UtworzOdczytIdentyfikatora(this))
        Czytaj(*odczyt, rodzaj, [&](KodOdczytany& kod) {
            return odczyt->OdczytajZOkresem(kod.rodzaj, kod.kod, kod.licznik, true, kod.od, kod.do_);
        });
}

// The kind the capture ends on is where the next pass starts.
void TFormMagazynIdentyfikatorow::Czytaj(OdczytKodu& odczyt, int rodzaj,
                                          const std::function<bool(KodOdczytany&)>& czytaj) {
    // Each pass reopens the capture. Reading goes on while a code was read, the capture closed
    // with OK, and its "many" box is still checked.
    for (bool dalej = true; dalej;) {
        odczyt.UstawNieZamykaj(true);
        odczyt.UstawKolejny(false);
        odczyt.UstawCBIdentWiele(true, true);
        KodOdczytany kod;
        kod.rodzaj = rodzaj;
        const bool przeczytany = czytaj(kod);
        // The kind the operator left in the capture is carried into the next pass.
        rodzaj = kod.rodzaj;
        dalej = przeczytany && odczyt.ZamknietoOk() && odczyt.CBIdentWiele();
        // A code read on the last pass is still added.
        if (przeczytany)
            DodajOdczytany(*DrawGridIdentyfikatory, IdentyfikatoryMagazynu, kod,
                           QStringLiteral("Dodawanie identyfikatora"));
    }
}

void TFormMagazynIdentyfikatorow::ButtonUsunClick() {
    UsunZaznaczoneIdentyfikatory(*DrawGridIdentyfikatory, IdentyfikatoryMagazynu);
}

void TFormMagazynIdentyfikatorow::ButtonWytnijClick() {
    WytnijZaznaczoneIdentyfikatory(*DrawGridIdentyfikatory, IdentyfikatoryMagazynu);
}

// What comes from a resident or a flat is stock here: its owners are
// cleared at OK.
void TFormMagazynIdentyfikatorow::ButtonWklejClick() {
    // Nothing pasted means nothing to clear.
    if (!WklejIdentyfikatory(*DrawGridIdentyfikatory, IdentyfikatoryMagazynu))
        return;
    // Clearing every entry is enough: the copies of stock have no owners already, and only pasted
    // ones may.
    for (int i = 0; i < IdentyfikatoryMagazynu.Rozmiar(); ++i) {
        auto& wpis = static_cast<Object_Identyfikator&>(*IdentyfikatoryMagazynu.Element(i));
        wpis.IdUzytkownika = 0;
        wpis.IdLokalu = 0;
    }
}

bool TFormMagazynIdentyfikatorow::Zapisz() {
    ZapisIdentyfikatorow zapis;
    try {
        db::Transaction transakcja(DM->FDConnection);
        // ZapiszRoznice may add change-register rows, so the register table is named to the
        // transaction for a refresh if it rolls back.
        transakcja.refreshAfterRollback(DM->TableRejestrZmian);
        ZapiszRoznice(zapis);
        transakcja.commit();
    } catch (const db::DbError& blad) {
        EdycjaElementu::ZglosBladBazy(this, blad, QString());
        return false;
    }
    // Reached only after the commit.
    zapis.Zastosuj();
    if (Identyfikatory)
        Identyfikatory->SortujPonownie();
    return true;
}

void TFormMagazynIdentyfikatorow::ZapiszRoznice(ZapisIdentyfikatorow& zapis) {
    // A stock identifier the operator removed or cut is deleted.
    for (int i = 0; Identyfikatory && i < Identyfikatory->Rozmiar(); ++i) {
        const auto& identyfikator = I(*Identyfikatory->Element(i));
        if (identyfikator.IdLokalu == 0 && identyfikator.IdUzytkownika == 0 &&
            !IdentyfikatoryMagazynu.Znajdz(identyfikator.Id()))
            zapis.Usun(identyfikator.Id());
    }
    for (int i = 0; i < IdentyfikatoryMagazynu.Rozmiar(); ++i) {
        const auto& wpis = I(*IdentyfikatoryMagazynu.Element(i));
        const auto* zapisany = Polaczony<Object_Identyfikator>(Identyfikatory, wpis.Id());
        // A code read here, or pasted from outside the model, is inserted with no owner.
        if (!zapisany) {
            zapis.Wstaw(wpis, 0);
        } else if (zapisany->IdUzytkownika != 0 || zapisany->IdLokalu != 0) {
            if (zapisany->IdLokalu != 0)
                DM->RejestrujZmianeLokalu(false, static_cast<std::int32_t>(LiczbaHex32(wpis.NumerSeryjny()).value_or(0)),
                                          zapisany->IdUzytkownika, zapisany->IdLokalu);
            zapis.Przejmij(wpis.Id(), 0, 0);
        }
    }
}
