/*
 * Builds the change-log report window. It offers a day range, a sort choice and a tick list of
 * change kinds read from the data module's table. The six columns are fixed to a 190 mm width on
 * the default page. The report button builds the query once from the controls and hands it with
 * that layout to the base Zbuduj through ZBazy.
 */
#include "app/UnitRaportZmian.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/ListaZaznaczen.h"
#include "database/TDM.h"
#include "platform/ui/PozycjaOkna.h"

namespace rpt = platform::report;
namespace ui = platform::ui;

namespace {

// The columns of the page's 190 mm.
const std::vector<OknoRaportu::KolumnaRaportu> KolumnyZmian = {
    {0, 16, "L.p.", "[Line]", true, rpt::Align::Left},
    {16, 30, "Czas wystąpienia", "DataCzasWystapienie", false, rpt::Align::Left},
    {46, 30, "Opis", "Opis", false, rpt::Align::Left},
    {76, 30, "Nr seryjny", "nr_seryjny", false, rpt::Align::Left},
    {106, 44, "Lokal", "lokal", false, rpt::Align::Left},
    {150, 40, "Obszar", "obszar", false, rpt::Align::Left},
};

} // namespace

// ButtonRaport and ButtonExport come from the base and are placed in this grid. The kinds group
// spans rows 0 to 4 in column 2. Row 4 and column 2 take the spare space, so the pickers stay at
// the top left.
TFormRaportZmian::TFormRaportZmian(const QString& login, QWidget* parent)
    : OknoRaportu(QStringLiteral("FormRaportZmian"), QStringLiteral("Wyciąg zmian"),
                  QStringLiteral("Raport zmian - Kandoro"), login, parent) {
    setWindowTitle(QStringLiteral("Raport zmian"));
    setMinimumSize(480, 370);
    resize(760, 600);

    DateTimePickerOd = Data<QDateEdit>("DateTimePickerOd", Gora, "yyyy-MM-dd");
    DateTimePickerDo = Data<QDateEdit>("DateTimePickerDo", Gora, "yyyy-MM-dd");
    ComboBoxSortowanie = Kontrolka<QComboBox>("ComboBoxSortowanie", Gora);
    ComboBoxSortowanie->addItems({QStringLiteral("Data wystąpienia"), QStringLiteral("Zmiana")});
    auto* rodzaje = new QGroupBox(QStringLiteral("Rodzaje zmian do raportowania"), Gora);
    CheckListBoxRodzajeZmianZmiana = new ListaZaznaczen(QStringLiteral("CheckListBoxRodzajeZmianZmiana"), rodzaje);
    (new QVBoxLayout(rodzaje))->addWidget(CheckListBoxRodzajeZmianZmiana);

    auto* uklad = new QGridLayout(Gora);
    uklad->setContentsMargins(0, 0, 0, 0);
    uklad->addWidget(new QLabel(QStringLiteral("Zdarzenia od dnia"), Gora), 0, 0);
    uklad->addWidget(DateTimePickerOd, 0, 1);
    uklad->addWidget(new QLabel(QStringLiteral("Zdarzenia do dnia"), Gora), 1, 0);
    uklad->addWidget(DateTimePickerDo, 1, 1);
    uklad->addWidget(new QLabel(QStringLiteral("Sortowanie wg pola"), Gora), 2, 0);
    uklad->addWidget(ComboBoxSortowanie, 2, 1);
    uklad->addWidget(ButtonRaport, 3, 0);
    uklad->addWidget(ButtonExport, 3, 1);
    uklad->addWidget(rodzaje, 0, 2, 5, 1);
    uklad->setRowStretch(4, 1);
    uklad->setColumnStretch(2, 1);
    connect(ButtonRaport, &QPushButton::clicked, this, &TFormRaportZmian::ButtonRaportClick);
    FormCreate();
}

// Both pickers start on today's date.
void TFormRaportZmian::FormCreate() {
    DateTimePickerOd->setDate(QDate::currentDate());
    DateTimePickerDo->setDate(QDate::currentDate());
    ui::PrzywrocPozycjeOkna(*this, true);
    // Each item carries its kind's id: the statement never depends on the
    // table's order.
    if (DM)
        DodajWiersze(*CheckListBoxRodzajeZmianZmiana, DM->TableRejestrZmianZmiana, "IdRejestrZmianZmiana", "Opis");
    ComboBoxSortowanie->setCurrentIndex(0);
}

// 190 is the right edge of the last fixed column: 150 + 40.
rpt::Report TFormRaportZmian::ZbudujRaportZmian() {
    // The page defaults: the printer's paper and orientation do not apply.
    return Uklad("Raport zmian", rpt::PageSetup{}, 190, KolumnyZmian, 5);
}

void TFormRaportZmian::ButtonRaportClick() {
    // Sort index 1 chooses sorting by change; any other index, including -1 for an empty combo,
    // sorts by date.
    const ZapytanieRaportu zapytanie = ZapytanieRaportuZmian(
        DataCzasZQt(DateTimePickerOd->dateTime()), DataCzasZQt(DateTimePickerDo->dateTime()),
        CheckListBoxRodzajeZmianZmiana->Zaznaczone(),
        ComboBoxSortowanie->currentIndex() == 1 ? SortowanieZmian::PoZmianie : SortowanieZmian::PoDacie);
    Zbuduj(ZbudujRaportZmian(),
           ZBazy([zapytanie](db::Connection&, QStringList&) { return zapytanie; },
                 QStringLiteral("Wystapił bład podczas generowania raportu zmian.")));
}
