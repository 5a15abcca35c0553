/*
 * Lists the model's parking spaces in a grid inside a group box, with add, change and delete
 * buttons under it and OK and Cancel below. A ListaElementow does the painting, changing and
 * deleting, driven by the OpisListy the constructor fills: the container, the columns, the row
 * colour, the table and key, the edit call, the delete question and the refusals. Adding goes
 * through ButtonDodajClick to the parking-space dialog, which then reselects the new space by its
 * index. Each show refreshes the list with the first space selected.
 */
#include "residents/UnitMiejscaParkingowe.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/Mozg.h"
#include "core/Object_Adres.h"
#include "core/Object_Brama.h"
#include "core/Object_Grupa_Uzytkownikow.h"
#include "core/Object_Miejsce_Parkingowe.h"
#include "core/Object_Uzytkownik.h"
#include "core/Objects_globals.h"
#include "database/TDM.h"
#include "designer/ListaElementow.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/DrawGrid.h"
#include "residents/UnitMiejsceParkingoweEdycja.h"

namespace ui = platform::ui;

namespace {

// Every element the list paints comes from MiejscaParkingowe, so the cast to a parking space is
// made without a check.
const Object_Miejsce_Parkingowe& M(const Object& e) { return static_cast<const Object_Miejsce_Parkingowe&>(e); }

// Built from the view's pointer and length, so the text need not end in a null character.
QString Tekst(std::string_view tekst) { return QString::fromUtf8(tekst.data(), static_cast<qsizetype>(tekst.size())); }

// The elements a space names are looked up by id at every paint, never
// through its links: the rentals may have removed a renter since.

// One of the address's fields; nothing without an address.
template <std::size_t N>
KolumnaListy KolumnaAdresu(QString naglowek, TekstStaly<N> Object_Adres::*pole) {
    // The member pointer is captured by value, so this one template serves all four address
    // columns, each reading its own field of the space's address.
    return {std::move(naglowek), [pole](const Object& e) {
                const auto* adres = Polaczony<Object_Adres>(Adresy, M(e).IdAdresu);
                return adres ? Tekst(adres->*pole) : QString();
            }};
}

// "Imie Nazwisko / id", each separator only after some text.
QString TekstUzytkownika(int id) {
    // A user no longer in Uzytkownicy gives an empty cell, not the bare id.
    const auto* uzytkownik = Polaczony<Object_Uzytkownik>(Uzytkownicy, id);
    if (!uzytkownik)
        return {};
    QString tekst = Tekst(uzytkownik->Imie);
    if (!uzytkownik->Nazwisko.empty()) {
        if (!tekst.isEmpty())
            tekst += QLatin1Char(' ');
        tekst += Tekst(uzytkownik->Nazwisko);
    }
    // With a first name "X", no surname and id 7 the text is "X / 7"; with neither name it is just
    // "7".
    if (!tekst.isEmpty())
        tekst += QStringLiteral(" / ");
    return tekst + QString::number(id);
}

std::vector<KolumnaListy> Kolumny() {
    // In order: four address fields, the space's name, its gate, the renters' group, the renter
    // and the occupant. A gate or group that cannot be found leaves its cell empty.
    return {
        KolumnaAdresu(QStringLiteral("Kod poczyowy"), &Object_Adres::KodPocztowy),
        KolumnaAdresu(QStringLiteral("Miejscowość"), &Object_Adres::Miejscowosc),
        KolumnaAdresu(QStringLiteral("Ulica"), &Object_Adres::Ulica),
        KolumnaAdresu(QStringLiteral("Numer"), &Object_Adres::Numer),
        {QStringLiteral("Nazwa miejsca parkingowego"), [](const Object& e) { return Tekst(M(e).Nazwa); }},
        {QStringLiteral("Bama"),
         [](const Object& e) {
             const auto* brama = Polaczony<Object_Brama>(Bramy, M(e).IdBramy);
             return brama ? Tekst(brama->Nazwa) : QString();
         }},
        {QStringLiteral("Grupa użytkowników"),
         [](const Object& e) {
             const auto* grupa = Polaczony<Object_Grupa_Uzytkownikow>(GrupyUzytkownikow,
                                                                     M(e).IdGrupyUzytkownikowWynajmujacy);
             return grupa ? Tekst(grupa->Nazwa) : QString();
         }},
        {QStringLiteral("Wynajmujący miejsce"),
         [](const Object& e) { return TekstUzytkownika(M(e).IdUzytkownikaWynajmujacego); }},
        {QStringLiteral("Zamujący miejsce"),
         [](const Object& e) { return TekstUzytkownika(M(e).IdUzytkownikaZajmujacego); }},
    };
}

} // namespace

TFormMiejscaParkingowe::TFormMiejscaParkingowe(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("FormMiejscaParkingowe"));
    setWindowTitle(QStringLiteral("Miejsca parkingowe"));
    setFont(QFont(QStringLiteral("Tahoma")));
    GroupBoxMiejsca = new QGroupBox(QStringLiteral("Miejsca parkingowe"), this);
    GroupBoxMiejsca->setObjectName(QStringLiteral("GroupBoxMiejsca"));
    DrawGridMiejscaParkingowe = new ui::DrawGrid(GroupBoxMiejsca);
    DrawGridMiejscaParkingowe->setObjectName(QStringLiteral("DrawGridMiejscaParkingowe"));
    // Rows are 18 pixels high.
    DrawGridMiejscaParkingowe->verticalHeader()->setDefaultSectionSize(18);
    const auto przycisk = [](QWidget* rodzic, const char* nazwa, const QString& tekst) {
        auto* p = new QPushButton(tekst, rodzic);
        p->setObjectName(QString::fromLatin1(nazwa));
        // Not auto-default, so Enter does not press whichever list button has focus; only OK is
        // made the default.
        p->setAutoDefault(false);
        return p;
    };
    ButtonDodaj = przycisk(GroupBoxMiejsca, "ButtonDodaj", QStringLiteral("Dodaj"));
    ButtonZmien = przycisk(GroupBoxMiejsca, "ButtonZmien", QStringLiteral("Zmień"));
    ButtonUsun = przycisk(GroupBoxMiejsca, "ButtonUsun", QStringLiteral("Usuń"));
    ButtonOk = przycisk(this, "ButtonOk", QStringLiteral("OK"));
    ButtonOk->setDefault(true);
    ButtonCancel = przycisk(this, "ButtonCancel", QStringLiteral("Anuluj"));

    auto* przyciskiListy = new QHBoxLayout;
    for (QPushButton* p : {ButtonDodaj, ButtonZmien, ButtonUsun})
        przyciskiListy->addWidget(p);
    przyciskiListy->addStretch();
    auto* ramka = new QVBoxLayout(GroupBoxMiejsca);
    // Stretch 1 gives the grid all the extra room when the window grows, while the buttons keep
    // their size.
    ramka->addWidget(DrawGridMiejscaParkingowe, 1);
    ramka->addLayout(przyciskiListy);
    auto* zamykanie = new QHBoxLayout;
    zamykanie->addStretch();
    zamykanie->addWidget(ButtonOk);
    zamykanie->addWidget(ButtonCancel);
    auto* uklad = new QVBoxLayout(this);
    uklad->addWidget(GroupBoxMiejsca, 1);
    uklad->addLayout(zamykanie);

    OpisListy opis;
    opis.kontener = [] { return static_cast<Objects*>(MiejscaParkingowe); };
    opis.kolumny = Kolumny();
    // A space with cloud id 0 is painted blue; any other space gets an invalid QColor.
    opis.kolorWiersza = [](const Object& e) { return M(e).IdParkingPlaceCloud == 0 ? QColor(Qt::blue) : QColor(); };
    opis.tabela = []() -> db::Table& { return DM->TableMiejscaParkingowe; };
    opis.klucz = "IdMiejscaParkingowego";
    // Without the edit dialog, the change counts as not made.
    opis.edytuj = [](int id) { return FormMiejsceParkingoweEdycja && FormMiejsceParkingoweEdycja->Edytuj(id); };
    opis.pytanie = [](const Object&) { return QStringLiteral("Czy na pewno usunąć wybrane miejsce parkingowe?"); };
    opis.odmowa = [] {
        // Asked at each delete, so the refusal follows the system's state at that moment, not when
        // the window opened.
        return MozgIsRunning()
                   ? QStringLiteral("Nie można usunąć miejsca parkingowego podczas gdy system jest uruchomiony.")
                   : QString();
    };
    // A rented space goes only when the rentals have let it go.
    const QString wynajmowane =
        QStringLiteral("Wybrane miejsce parkingowe jest wynajmowane. Takiego miejsca nie można usunąć.");
    // This reads the renter in the model; the odwolania query below reads it from the database
    // row.
    opis.odmowaElementu = [wynajmowane](const Object& e) {
        return M(e).IdUzytkownikaWynajmujacego != 0 ? wynajmowane : QString();
    };
    // The row too: a rentals pass goes on after the system stops, and the
    // renters it commits then reach the model only at the next start.
    opis.odwolania = {{"SELECT count(*) FROM miejsca_parkingowe WHERE IdMiejscaParkingowego=:Id "
                       "AND IdUzytkownikaWynajmujacego <> 0",
                       wynajmowane}};
    opis.tytulUsuwania = QStringLiteral("Usuwanie miejsca parkingowego");
    Lista = new ListaElementow(*DrawGridMiejscaParkingowe, std::move(opis));
    connect(ButtonDodaj, &QPushButton::clicked, this, &TFormMiejscaParkingowe::ButtonDodajClick);
    // Change and delete go straight to the list; only add goes through this window, which must
    // first check the running system and afterwards reselect the added row.
    connect(ButtonZmien, &QPushButton::clicked, Lista, &ListaElementow::Edytuj);
    connect(ButtonUsun, &QPushButton::clicked, Lista, &ListaElementow::Usun);
    connect(ButtonOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(760, 385);
}

void TFormMiejscaParkingowe::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Each show rebuilds the row count and selects the first space.
    Odswiez(0);
    DrawGridMiejscaParkingowe->setFocus();
}

void TFormMiejscaParkingowe::Odswiez(int indeks) {
    Lista->Odswiez();
    // Grid rows are one past the container index, so index 0 is row 1. Nothing is selected for -1
    // or when the container is missing or empty.
    if (indeks != -1 && MiejscaParkingowe && MiejscaParkingowe->Rozmiar() > 0)
        DrawGridMiejscaParkingowe->setRow(indeks + 1);
}

void TFormMiejscaParkingowe::ButtonDodajClick() {
    // Checked before the dialog opens, so the operator types nothing that could not be stored.
    if (MozgIsRunning()) {
        ui::MessageBox(this, QStringLiteral("Dodawanie miejsca parkingowego"),
                       QStringLiteral("Nie można dodać miejsca parkingowego podczas gdy system jest uruchomiony."),
                       ui::Icon::Warning);
        return;
    }
    // Dodaj gives the last space of a series: after adding P08 to P10 the row of P10 is selected.
    // A null result refreshes nothing.
    const Object* miejsce = FormMiejsceParkingoweEdycja ? FormMiejsceParkingoweEdycja->Dodaj() : nullptr;
    if (miejsce)
        Odswiez(MiejscaParkingowe->IndeksId(miejsce->Id()));
}
