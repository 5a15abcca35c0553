/*
 * Creates one resident for each flat of a borrowed list and links each resident to its flat. Pokaz
 * lends the list for the length of the modal run, and showEvent refills the group picker and sizes
 * the grid. OK checks the group and calls UtworzUzytkownikow, which writes every resident and link
 * in one database transaction. Only after the commit are they added to the global Uzytkownicy and
 * UzytkownicyLokale and the encoders' snapshot published. A refusal or database error on any flat
 * leaves the batch uncommitted and the dialog open.
 */
#include "residents/UnitTworzenieUzytkownikowDoLokali.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>
#include <string>
#include <vector>

#include "core/DataCzas.h"
#include "core/Object_Grupa_Uzytkownikow.h"
#include "core/Object_Lokal.h"
#include "core/Object_Uzytkownik.h"
#include "core/Object_Uzytkownik_Lokal.h"
#include "core/Objects_globals.h"
#include "database/TDM.h"
#include "devices/MigawkaEnkoderow.h"
#include "devices/Object_Zarvo_Centrala.h"
#include "platform/db/Transaction.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/DrawGrid.h"
#include "platform/ui/RysowanieSiatki.h"
#include "residents/KolumnyLokali.h"

namespace ui = platform::ui;

namespace {

// The Rodzaj written for every created resident, both into its row and into its model record.
constexpr std::uint8_t kRodzaj = 1;

// "Z lokalu: 12", with ", centrala: Brama A" for a flat at a controller.
std::string Komentarz(const Object_Lokal& lokal) {
    std::string komentarz = "Z lokalu: " + lokal.NazwaLokalu();
    // The controller part is added only when the flat's IdCentralaZarvoGsm finds a controller in
    // Centrale.
    if (const auto* centrala = Polaczony<Object_Zarvo_Centrala>(Centrale, lokal.IdCentralaZarvoGsm))
        komentarz += ", centrala: " + centrala->Nazwa.str();
    return komentarz;
}

// A refused row: the transaction is rolled back, nothing is stored.
struct Odmowa {};

} // namespace

TFormTworzenieUzytkownikowDoLokali::TFormTworzenieUzytkownikowDoLokali(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("FormTworzenieUzytkownikowDoLokali"));
    setWindowTitle(QStringLiteral("Tworzenie użytkowników do lokali"));
    ComboBoxGrupaUzytkownikow = new QComboBox(this);
    ComboBoxGrupaUzytkownikow->setObjectName(QStringLiteral("ComboBoxGrupaUzytkownikow"));
    GroupBoxLokale = new QGroupBox(QStringLiteral("Lokale"), this);
    GroupBoxLokale->setObjectName(QStringLiteral("GroupBoxLokale"));
    DrawGridLokale = new ui::DrawGrid(GroupBoxLokale);
    DrawGridLokale->setObjectName(QStringLiteral("DrawGridLokale"));
    (new QVBoxLayout(GroupBoxLokale))->addWidget(DrawGridLokale);
    // The grid reads lokale_ through a getter on each use rather than at construction, because the
    // list is only lent while Pokaz runs.
    UstawSiatkeListy(*DrawGridLokale, [this] { return static_cast<Objects*>(lokale_); }, KolumnySiatkiLokali());
    DrawGridLokale->setCellPainter([this](QPainter& painter, int kolumna, int wiersz, const QRect& komorka) {
        // Painting can happen while lokale_ is null, before Pokaz or after it clears the pointer;
        // nothing is drawn then.
        if (lokale_)
            RysujKomorkeLokalu(*lokale_, *DrawGridLokale, painter, kolumna, wiersz, komorka);
    });
    ButtonOk = new QPushButton(QStringLiteral("&OK"), this);
    ButtonOk->setObjectName(QStringLiteral("ButtonOk"));
    ButtonOk->setDefault(true);
    ButtonAnuluj = new QPushButton(QStringLiteral("&Anuluj"), this);
    ButtonAnuluj->setObjectName(QStringLiteral("ButtonAnuluj"));
    ButtonAnuluj->setAutoDefault(false);
    connect(ButtonOk, &QPushButton::clicked, this, &TFormTworzenieUzytkownikowDoLokali::ButtonOkClick);
    connect(ButtonAnuluj, &QPushButton::clicked, this, &QDialog::reject);

    auto* pola = new QFormLayout;
    pola->addRow(QStringLiteral("Grupa użytkowników"), ComboBoxGrupaUzytkownikow);
    auto* przyciski = new QHBoxLayout;
    przyciski->addStretch();
    przyciski->addWidget(ButtonOk);
    przyciski->addWidget(ButtonAnuluj);
    auto* uklad = new QVBoxLayout(this);
    uklad->addLayout(pola);
    uklad->addWidget(GroupBoxLokale, 1);
    uklad->addLayout(przyciski);

    // The user-group picker reads GrupyUzytkownikow each time it is filled and remembers its
    // choice in IdGrupy.
    grupa_ = {ComboBoxGrupaUzytkownikow, [] { return static_cast<Objects*>(GrupyUzytkownikow); },
              [](const Object& e) { return static_cast<const Object_Grupa_Uzytkownikow&>(e).Nazwa.str(); }, false,
              &IdGrupy, true};
    resize(760, 420);
}

bool TFormTworzenieUzytkownikowDoLokali::Pokaz(Objects_Lokale& lokale) {
    // The pointer is held only while exec runs and is cleared afterwards, so the dialog keeps no
    // list the caller may free.
    lokale_ = &lokale;
    const bool ok = exec() == QDialog::Accepted;
    lokale_ = nullptr;
    return ok;
}

void TFormTworzenieUzytkownikowDoLokali::showEvent(QShowEvent* event) {
    // Refilled on every show, so groups added since the last use appear, and IdGrupy selects the
    // last choice again.
    WypelnijWybor(grupa_);
    WybierzElement(grupa_, IdGrupy);
    ui::UstawWierszBiezacy(*DrawGridLokale, lokale_ ? lokale_->Rozmiar() : 0, 0);
    QDialog::showEvent(event);
}

void TFormTworzenieUzytkownikowDoLokali::ButtonOkClick() {
    const int idGrupy = IdWyboru(grupa_);
    // A zero id means no group is chosen; the dialog stays open with focus on the picker.
    if (idGrupy == 0) {
        ui::MessageBox(this, QStringLiteral("Błąd"), QStringLiteral("Proszę wybrać grupę użytkowników."),
                       ui::Icon::Error);
        ComboBoxGrupaUzytkownikow->setFocus();
        return;
    }
    // Remembered even when the creation then fails, so the next show selects it again.
    IdGrupy = idGrupy;
    // Only a successful creation closes the dialog as accepted; on failure the operator stays with
    // the list.
    if (UtworzUzytkownikow(idGrupy))
        accept();
}

bool TFormTworzenieUzytkownikowDoLokali::UtworzUzytkownikow(int idGrupy) {
    // Without the list or either global container, false is returned with no message to the
    // operator.
    if (!lokale_ || !Uzytkownicy || !UzytkownicyLokale)
        return false;
    // Each pair is kept behind unique_ptr so its address stays fixed while nowi grows.
    struct Nowy {
        Object_Uzytkownik uzytkownik{0};
        Object_Uzytkownik_Lokal link{0};
        int idLinku = 0;
    };
    std::vector<std::unique_ptr<Nowy>> nowi;
    try {
        // Both Odmowa and DbError leave this scope before commit, so no row of the batch is
        // committed.
        db::Transaction transakcja(DM->FDConnection);
        for (int i = 0; i < lokale_->Rozmiar(); ++i) {
            const auto& lokal = static_cast<const Object_Lokal&>(*lokale_->Element(i));
            auto& nowy = *nowi.emplace_back(std::make_unique<Nowy>());
            nowy.uzytkownik.IdGrupyUzytkownikow = idGrupy;
            nowy.uzytkownik.Imie = lokal.NazwaLokalu();
            nowy.uzytkownik.Rodzaj = kRodzaj;
            nowy.uzytkownik.Komentarz = Komentarz(lokal);
            // Wstaw returns the new key, and 0 means the row was refused; the whole batch is then
            // given up by throwing Odmowa.
            nowy.link.IdUzytkownika = Objects_Uzytkownicy::Wstaw(nowy.uzytkownik, DM->Query);
            if (nowy.link.IdUzytkownika == 0)
                throw Odmowa{};
            nowy.link.IdLokalu = lokal.Id();
            // One timestamp, kept in nowy, is used for both the link's row and its model record.
            nowy.link.DataCzasAktualizacji = TerazLokalnie();
            nowy.idLinku = Objects_Uzytkownicy_Lokale::Wstaw(nowy.link, DM->Query);
            if (nowy.idLinku == 0)
                throw Odmowa{};
        }
        transakcja.commit();
    } catch (const Odmowa&) {
        EdycjaElementu::ZglosNieudanyZapis(this, QString());
        return false;
    } catch (const db::DbError& blad) {
        EdycjaElementu::ZglosBladBazy(this, blad, QString());
        return false;
    }
    // The model is touched only after the commit, so a failed batch leaves Uzytkownicy and
    // UzytkownicyLokale as they were.
    for (const auto& nowy : nowi) {
        const Object_Uzytkownik& u = nowy->uzytkownik;
        Uzytkownicy
            ->DodajRekord(nowy->link.IdUzytkownika, idGrupy, u.Imie, u.Nazwisko, u.Adres, u.KodPocztowy,
                          u.Miejscowosc, u.Email, kRodzaj, false, u.Komentarz)
            ->Polacz();
        UzytkownicyLokale->DodajRekord(nowy->idLinku, nowy->link.IdUzytkownika, nowy->link.IdLokalu,
                                       nowy->link.DataCzasAktualizacji)
            ->Polacz();
    }
    // Sorted once, after the whole batch, rather than after each added record.
    Uzytkownicy->SortujPonownie();
    // The encoders' calls carry the flats' residents.
    OpublikujMigawkeEnkoderow();
    return true;
}
