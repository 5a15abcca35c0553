/*
 * Lists the transponders whose serials clash and keeps that list usable while the owners' dialogs
 * it opens change the data. Pokaz copies each identifier's id and serial into wpisy_, sizes the
 * grid and runs the window through the caller's runner. The cell painter and the double-click
 * handler both turn a row into its identifier through Identyfikator, which looks the id up in the
 * global Identyfikatory on every call. A double-click opens the resident's or the flat's dialog,
 * records whether anything changed, then drops or re-points the row by its serial. After the
 * window closes, a recorded change rebuilds the residents' devices and publishes the encoders'
 * snapshot.
 */
#include "residents/UnitPowieloneTranspondery.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdint>

#include "core/Object_Identyfikator.h"
#include "core/Object_Lokal.h"
#include "core/Object_Rodzaj_Identyfikatora.h"
#include "core/Object_Uzytkownik.h"
#include "core/Object_Uzytkownik_Lokal.h"
#include "core/Objects_globals.h"
#include "database/OdczytajBaze.h"
#include "database/TDM.h"
#include "designer/KolumnyListy.h"
#include "devices/MigawkaEnkoderow.h"
#include "platform/ui/DrawGrid.h"
#include "platform/ui/RysowanieSiatki.h"
#include "residents/SiatkaIdentyfikatorow.h"
#include "residents/UnitLokaleEdycja.h"
#include "residents/UnitUzytkownicyEdycja.h"

namespace ui = platform::ui;

namespace {

// The kind passed to ZnajdzNumer when a row's serial is searched again after a dialog has saved.
constexpr int RodzajTransponder = 2;

// The columns are only given elements that Identyfikator resolved, so the cast takes each one to
// be an Object_Identyfikator.
const Object_Identyfikator& I(const Object& e) { return static_cast<const Object_Identyfikator&>(e); }

// What a controller of the standard layout keeps of the code: the last four
// digits, shown only where the serial is longer.
QString DwaBajty(std::string_view numer) {
    // Example: serial "12345678" gives "5678"; a serial of four characters or fewer, such as
    // "1234", gives an empty text.
    return numer.size() > 4 ? QString::fromStdString(std::string(numer.substr(numer.size() - 4))) : QString();
}

// The data columns in grid order; each lambda reads one value from the row's identifier at paint
// time.
std::vector<KolumnaListy> Kolumny() {
    return {
        {QStringLiteral("Nr seryjny"), [](const Object& e) { return QString::fromStdString(I(e).NumerSeryjny().str()); }},
        {QStringLiteral("2 bajty"), [](const Object& e) { return DwaBajty(I(e).NumerSeryjny().str()); }},
        {QStringLiteral("Użycia"), [](const Object& e) { return QString::number(I(e).LicznikUzycia); }, ui::DoPrawej},
        {QStringLiteral("Data dodania"), [](const Object& e) { return TekstCzasu(I(e).DataCzasUtworzenia, true); }},
        {QStringLiteral("Rodzaj"),
         [](const Object& e) {
             // The kind's name needs the global RodzajeIdentyfikatorow container; when it is not
             // loaded the cell stays empty.
             return RodzajeIdentyfikatorow ? QString::fromStdString(RodzajeIdentyfikatorow->Nazwa(I(e).Rodzaj()))
                                           : QString();
         }},
    };
}

} // namespace

TFormPowieloneTranspondery::TFormPowieloneTranspondery(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("FormPowieloneTranspondery"));
    setWindowTitle(QStringLiteral("Powielone transpondery"));
    QFont czcionka(QStringLiteral("Tahoma"));
    czcionka.setPointSize(8);
    setFont(czcionka);
    resize(578, 297);

    GroupBoxTranspondery = new QGroupBox(QStringLiteral("Powielone transpondery"), this);
    GroupBoxTranspondery->setObjectName(QStringLiteral("GroupBoxTranspondery"));
    DrawGridTranspondery = new ui::DrawGrid(GroupBoxTranspondery);
    DrawGridTranspondery->setObjectName(QStringLiteral("DrawGridTranspondery"));
    DrawGridTranspondery->verticalHeader()->setDefaultSectionSize(18);
    DrawGridTranspondery->horizontalHeader()->setSectionsClickable(true);
    auto* ramka = new QVBoxLayout(GroupBoxTranspondery);
    ramka->addWidget(DrawGridTranspondery);
    ButtonZamknij = new QPushButton(QStringLiteral("Zamknij"), this);
    ButtonZamknij->setObjectName(QStringLiteral("ButtonZamknij"));
    ButtonZamknij->setDefault(true);
    auto* przyciski = new QHBoxLayout;
    przyciski->addStretch();
    przyciski->addWidget(ButtonZamknij);
    auto* uklad = new QVBoxLayout(this);
    uklad->addWidget(GroupBoxTranspondery);
    uklad->addLayout(przyciski);

    const std::vector<KolumnaListy> kolumny = Kolumny();
    ui::DrawGrid& siatka = *DrawGridTranspondery;
    // One column more than Kolumny gives: column 0 is the narrow fixed column, so grid column 1 is
    // the serial and the others follow in the list's order.
    siatka.setColumnCount(static_cast<int>(kolumny.size()) + 1);
    siatka.setFixedColumnCount(1);
    siatka.setColumnWidth(0, 10);
    siatka.setCellPainter([this, kolumny](QPainter& painter, int kolumna, int wiersz, const QRect& komorka) {
        // Row 0 is the header, so it gets no element; every other row is resolved by id on each
        // paint, never from a stored pointer.
        const Object* element = wiersz >= 1 ? Identyfikator(wiersz) : nullptr;
        RysujKomorkeElementu(*DrawGridTranspondery, painter, komorka, kolumna, wiersz, element, kolumny);
        // An identifier a dialog deleted while another transponder keeps its
        // serial: the row shows what was listed.
        if (element || wiersz < 1 || wiersz > static_cast<int>(wpisy_.size()))
            return;
        // Only a row whose identifier is gone reaches here: column 0 gets the row's number and
        // column 1 the serial kept in wpisy_, while the other columns stay as they were drawn for
        // a null element.
        if (kolumna == 0)
            ui::RysujLiczbeKomorki(*DrawGridTranspondery, painter, komorka, wiersz, kolumna, ui::DoPrawej);
        else if (kolumna == 1)
            ui::RysujTekstKomorki(*DrawGridTranspondery, painter, komorka, wpisy_[wiersz - 1].numer, kolumna,
                                  ui::DoLewej);
    });
    // Starts empty; Pokaz sets the row count from wpisy_.
    ui::UstawLiczbeWierszy(siatka, 0);

    connect(ButtonZamknij, &QPushButton::clicked, this, &QDialog::accept);
    // Only the row matters; the clicked column is ignored.
    connect(DrawGridTranspondery, &ui::DrawGrid::cellDoubleClicked, this,
            [this](int, int wiersz) { DrawGridTransponderyDblClick(wiersz); });
}

void TFormPowieloneTranspondery::Pokaz(const std::vector<Object_Identyfikator*>& lista,
                                       const std::function<int(QDialog&)>& wykonaj) {
    // Only the id and serial are kept, in the caller's order, so the rows stay valid even when a
    // dialog later deletes the identifiers passed in.
    wpisy_.clear();
    for (const Object_Identyfikator* identyfikator : lista)
        wpisy_.push_back({identyfikator->Id(), identyfikator->NumerSeryjny().str()});
    Odswiez();
    // Reset before the run so that only changes made while this window was shown trigger the
    // rebuild, and cleared again afterwards.
    zmienionoUrzadzenia_ = false;
    wykonaj(*this);
    // Short-circuited: the refresh runs only after a change, the read only if the refresh
    // succeeded, and the snapshot is published only when both return true.
    if (zmienionoUrzadzenia_ && DM->OdswiezUrzadzeniaUzytkownikow() && OdczytajUrzadzeniaUzytkownikow())
        OpublikujMigawkeEnkoderow();
    zmienionoUrzadzenia_ = false;
}

Object_Identyfikator* TFormPowieloneTranspondery::Identyfikator(int wiersz) const {
    // Rows are 1-based under the header: row 1 is wpisy_[0]. Null for the header, for a row past
    // the list, or for an id that Identyfikatory no longer holds.
    if (wiersz < 1 || wiersz > static_cast<int>(wpisy_.size()))
        return nullptr;
    return Polaczony<Object_Identyfikator>(Identyfikatory, wpisy_[wiersz - 1].id);
}

void TFormPowieloneTranspondery::DrawGridTransponderyDblClick(int wiersz) {
    const Object_Identyfikator* identyfikator = Identyfikator(wiersz);
    if (!identyfikator)
        return;
    // Copied by value, so the id and serial stay usable below whatever the dialog does to wpisy_.
    const Wpis wpis = wpisy_[wiersz - 1];
    // The flat's dialog writes its residents at once, also when it is then
    // cancelled.
    const std::uint64_t linki = UzytkownicyLokale ? UzytkownicyLokale->Zmiany() : 0;
    bool zapisano = false;
    // An identifier with a resident opens the resident's dialog; only one without a resident goes
    // to its flat. The identifier's id is passed so that the dialog selects it.
    if (const Object* uzytkownik = identyfikator->Uzytkownik) {
        if (FormUzytkownicyEdycja)
            zapisano = FormUzytkownicyEdycja->Edytuj(uzytkownik->Id(), wpis.id);
    } else if (const Object* lokal = identyfikator->Lokal) {
        if (FormLokaleEdycja)
            zapisano = FormLokaleEdycja->Edytuj(lokal->Id(), wpis.id);
    }
    // Example: a cancelled flat dialog returns false but moves the counter from 5 to 6, so the
    // devices are still refreshed on close and the rows are left as they are.
    if (zapisano || (UzytkownicyLokale ? UzytkownicyLokale->Zmiany() : 0) != linki)
        zmienionoUrzadzenia_ = true;
    if (!zapisano)
        return;
    // The dialog ran the event loop and may have stored anything: the rows
    // are looked up afresh.
    auto it = std::find_if(wpisy_.begin(), wpisy_.end(), [&wpis](const Wpis& w) { return w.id == wpis.id; });
    if (it == wpisy_.end())
        return;
    // The serial is searched again among the transponders, because the dialog may have deleted the
    // identifier or stored it under a new id.
    const Object_Identyfikator* taki = Identyfikatory->ZnajdzNumer(RodzajTransponder, wpis.numer);
    const auto listowany = [this](int id) {
        return std::any_of(wpisy_.begin(), wpisy_.end(), [id](const Wpis& w) { return w.id == id; });
    };
    // No transponder with the serial is left: the row goes. Old id gone, but another transponder
    // with the serial exists that no row lists: the row takes its id. Otherwise the row keeps its
    // id.
    if (!taki)
        wpisy_.erase(it);
    else if (!Identyfikatory->Znajdz(wpis.id) && !listowany(taki->Id()))
        it->id = taki->Id(); // the dialog stored the transponder anew
    // Sets the row count after an erase and repaints, since a kept row's identifier may have
    // changed.
    Odswiez();
}

void TFormPowieloneTranspondery::Odswiez() {
    ui::UstawLiczbeWierszy(*DrawGridTranspondery, static_cast<int>(wpisy_.size()));
    // The repaint is needed even when the count is unchanged, because the cells are drawn from the
    // current identifiers.
    DrawGridTranspondery->viewport()->update();
}
