/*
 * Lets the operator open an ADMIN .mdb file, browse its tables and import it into the current
 * database on a worker thread. OpenDatabase fills zrodlo_ and tabele_ from a platform::access
 * source, PokazListe repaints the table list, and ShowTable copies one chosen table into model_ as
 * strings for the read-only view. ButtonImportClick checks the two numbers, asks for confirmation
 * and calls RunImport, which hands zrodlo_, the port, the PC controller address and the merge
 * choice to ImportAdmin through PracaWWatku. RunImport needs a source that opened; a failed open
 * leaves zrodlo_ empty.
 */
#include "app/UnitImportAdmin.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableView>
#include <QThread>
#include <QVBoxLayout>

#include <climits>

#include "core/KontrolaTekstu.h"
#include "database/ImportAdmin.h"
#include "database/TDM.h"
#include "designer/PracaWWatku.h"
#include "platform/access/AccessFile.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/DrawGrid.h"
#include "platform/ui/Klepsydra.h"
#include "platform/ui/RysowanieSiatki.h"
#include "platform/ui/StringTableModel.h"

namespace ui = platform::ui;
namespace mdb = platform::access;

namespace {

// Title of every message box on the import path.
const QString kImport = QStringLiteral("Import");

// The number in the edit; the default when it holds none.
int Liczba(const QLineEdit& edycja, int domyslna) {
    // The whole int range is allowed here, so each caller checks its own bounds: EditComExit keeps
    // values below 256, ButtonImportClick demands 1..255 and 0..65535.
    return TekstNaLiczbeWZakresie(edycja.text().toStdString(), INT_MIN, INT_MAX, domyslna);
}

// The validator accepts digits only, so no sign can be typed and Liczba never sees a negative
// value. The width fits one digit more than the limit, plus 12 px for the frame: for cyfr 3 that
// is four zeros.
QLineEdit* EdycjaCyfr(QWidget* rodzic, const char* nazwa, const QString& tekst, int cyfr) {
    auto* edycja = new QLineEdit(tekst, rodzic);
    edycja->setObjectName(QString::fromLatin1(nazwa));
    edycja->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edycja));
    edycja->setMaxLength(cyfr);
    edycja->setFixedWidth(edycja->fontMetrics().horizontalAdvance(QString(cyfr + 1, QLatin1Char('0'))) + 12);
    return edycja;
}

QPushButton* Przycisk(QWidget* rodzic, const char* nazwa, const QString& tekst) {
    auto* przycisk = new QPushButton(tekst, rodzic);
    przycisk->setObjectName(QString::fromLatin1(nazwa));
    // Without auto-default, a focused button does not become the dialog's default, so Enter in an
    // edit neither opens the file dialog nor starts an import.
    przycisk->setAutoDefault(false);
    return przycisk;
}

// The reader's waits on the main thread keep its timers going (the logic
// tick among them), but take no input: the window stays as it is meanwhile.
// On the import's thread the main thread's loop turns by itself.
void Czekaj() {
    // Events are pumped only on the GUI thread. Called there from the worker thread, processEvents
    // would touch the main thread's objects from the wrong thread.
    if (QThread::currentThread() == QCoreApplication::instance()->thread())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

TFormImportAdmin::TFormImportAdmin(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormImportAdmin"));
    setWindowTitle(QStringLiteral("Importowanie bazy programu ADMIN"));
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    resize(809, 430);
    setMinimumSize(650, 400);

    Label1 = new QLabel(QStringLiteral("Plik bazy ADMIN"), this);
    EditNazwa = new QLineEdit(this);
    EditNazwa->setObjectName(QStringLiteral("EditNazwa"));
    ButtonOtworzPlik = Przycisk(this, "ButtonOtworzPlik", QStringLiteral("Otwórz"));

    GroupBoxTabele = new QGroupBox(QStringLiteral("Tabele w bazie ADMIN"), this);
    DrawGridTabele = new ui::DrawGrid(GroupBoxTabele);
    DrawGridTabele->setObjectName(QStringLiteral("DrawGridTabele"));
    // Column 0 is the fixed, narrow numbering column; column 1 holds the table name.
    DrawGridTabele->setColumnCount(2);
    DrawGridTabele->setFixedColumnCount(1);
    DrawGridTabele->setColumnWidth(0, 10);
    DrawGridTabele->setCellPainter([this](QPainter& painter, int kolumna, int wiersz, const QRect& komorka) {
        DrawGridTabeleDrawCell(painter, kolumna, wiersz, komorka);
    });
    // Row 0 is the header that DrawGridTabeleDrawCell paints, so only the header shows until a
    // file is opened.
    ui::UstawLiczbeWierszy(*DrawGridTabele, 0);
    ButtonTabelaOdczytaj = Przycisk(GroupBoxTabele, "ButtonTabelaOdczytaj", QStringLiteral("Odczytaj"));

    GroupBoxGrupyLokali = new QGroupBox(QStringLiteral("Tabela"), this);
    DBGridTable = new QTableView(GroupBoxGrupyLokali);
    DBGridTable->setObjectName(QStringLiteral("DBGridTable"));
    model_ = new ui::StringTableModel(this);
    DBGridTable->setModel(model_);
    // The view only shows a table's contents; nothing is written back to the file.
    DBGridTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridTable->verticalHeader()->setDefaultSectionSize(DBGridTable->fontMetrics().height() + 4);

    GroupBoxExtraParams = new QGroupBox(QStringLiteral("Parametry dodatkowe"), this);
    Label2 = new QLabel(QStringLiteral("Port COM centrali:"), GroupBoxExtraParams);
    // Three digits allow up to 999, so EditComExit and ButtonImportClick keep the port within
    // 1..255.
    EditCom = EdycjaCyfr(GroupBoxExtraParams, "EditCom", QStringLiteral("1"), 3);
    Label3 = new QLabel(QStringLiteral("Adres centrali PC"), GroupBoxExtraParams);
    // Five digits allow up to 99999; ButtonImportClick rejects anything above 65535.
    EditAdresCentraliPC = EdycjaCyfr(GroupBoxExtraParams, "EditAdresCentraliPC", QStringLiteral("65535"), 5);
    CBMerge = new QCheckBox(QStringLiteral("Dołącz importowane dane do istniejącej bazy"), GroupBoxExtraParams);
    CBMerge->setObjectName(QStringLiteral("CBMerge"));
    ButtonImport = Przycisk(this, "ButtonImport", QStringLiteral("&Importuj"));
    ButtonCancel = Przycisk(this, "ButtonCancel", QStringLiteral("&Anuluj"));

    auto* plik = new QHBoxLayout;
    plik->addWidget(Label1);
    plik->addWidget(EditNazwa, 1);
    plik->addWidget(ButtonOtworzPlik);

    auto* tabele = new QVBoxLayout(GroupBoxTabele);
    tabele->addWidget(DrawGridTabele, 1);
    tabele->addWidget(ButtonTabelaOdczytaj, 0, Qt::AlignRight);
    auto* tabela = new QVBoxLayout(GroupBoxGrupyLokali);
    tabela->addWidget(DBGridTable);
    auto* srodek = new QHBoxLayout;
    srodek->addWidget(GroupBoxTabele, 1);
    srodek->addWidget(GroupBoxGrupyLokali, 3);

    auto* liczby = new QHBoxLayout;
    liczby->addWidget(Label2);
    liczby->addWidget(EditCom);
    liczby->addSpacing(16);
    liczby->addWidget(Label3);
    liczby->addWidget(EditAdresCentraliPC);
    liczby->addStretch();
    auto* parametry = new QVBoxLayout(GroupBoxExtraParams);
    parametry->addLayout(liczby);
    parametry->addWidget(CBMerge);
    auto* dol = new QHBoxLayout;
    dol->addWidget(GroupBoxExtraParams, 1);
    dol->addWidget(ButtonImport, 0, Qt::AlignBottom);
    dol->addWidget(ButtonCancel, 0, Qt::AlignBottom);

    auto* uklad = new QVBoxLayout(this);
    uklad->addLayout(plik);
    uklad->addLayout(srodek, 1);
    uklad->addLayout(dol);

    connect(ButtonOtworzPlik, &QPushButton::clicked, this, &TFormImportAdmin::ButtonOtworzPlikClick);
    connect(ButtonTabelaOdczytaj, &QPushButton::clicked, this, &TFormImportAdmin::ButtonTabelaOdczytajClick);
    connect(DrawGridTabele, &ui::DrawGrid::cellDoubleClicked, this, &TFormImportAdmin::DrawGridTabeleDblClick);
    connect(ButtonImport, &QPushButton::clicked, this, &TFormImportAdmin::ButtonImportClick);
    connect(ButtonCancel, &QPushButton::clicked, this, &TFormImportAdmin::ButtonCancelClick);
    // The focus-out checks in eventFilter need these filters.
    EditCom->installEventFilter(this);
    EditAdresCentraliPC->installEventFilter(this);
    ButtonImport->setFocus();
}

// Not while the import runs, the window disabled meanwhile.
void TFormImportAdmin::reject() {
    // Escape, the title-bar close button and ButtonCancel all come through here, so a disabled
    // window refuses every way of closing.
    if (isEnabled())
        QDialog::reject();
}

TFormImportAdmin::~TFormImportAdmin() = default;

// Leaving either edit checks the port.
bool TFormImportAdmin::eventFilter(QObject* obiekt, QEvent* zdarzenie) {
    // The event is passed on, not consumed, so the edit still handles its own focus loss.
    if (zdarzenie->type() == QEvent::FocusOut && (obiekt == EditCom || obiekt == EditAdresCentraliPC))
        EditComExit();
    return QDialog::eventFilter(obiekt, zdarzenie);
}

void TFormImportAdmin::ButtonOtworzPlikClick() {
    ui::FileDialogRequest zadanie;
    zadanie.owner = this;
    // The text before the bar is the label and the part after it is the pattern, in the form
    // ui::FileDialog takes.
    zadanie.filter = QStringLiteral("Pliki baz ADMIN|*.mdb");
    zadanie.start = EditNazwa->text();
    const std::optional<QString> plik = ui::FileDialog(zadanie);
    // A cancelled dialog leaves the name and the open source as they were.
    if (!plik)
        return;
    EditNazwa->setText(*plik);
    OpenDatabase();
}

bool TFormImportAdmin::OpenDatabase() {
    mdb::AccessFile::Options opcje;
    opcje.program = ProgramOdczytu;
    // The reader's waits go through Czekaj, so on the GUI thread the timers keep firing while the
    // file is read.
    opcje.whileWaiting = Czekaj;
    return OpenDatabase(std::make_unique<mdb::AccessFile>(EditNazwa->text().toStdString(), std::move(opcje)));
}

bool TFormImportAdmin::OpenDatabase(std::unique_ptr<mdb::Source> zrodlo) {
    // Everything is cleared first, so a read that throws leaves no source, an empty list and an
    // empty table behind.
    zrodlo_.reset();
    tabele_.clear();
    model_->clear();
    bool otwarty = false;
    try {
        Klepsydra kursor;
        // The table names are read before zrodlo_ takes the source. On a ReadError the source is
        // never stored and is freed when the parameter goes out of scope.
        tabele_ = zrodlo->tableNames();
        zrodlo_ = std::move(zrodlo);
        otwarty = true;
    } catch (const mdb::ReadError& e) {
        Zglos(QStringLiteral("Nie można otworzyć pliku bazy ADMIN."), e.what());
    }
    // The list is repainted whether or not the open succeeded; after a failure it shows only the
    // header.
    PokazListe();
    return otwarty;
}

void TFormImportAdmin::PokazListe() {
    ui::UstawLiczbeWierszy(*DrawGridTabele, static_cast<int>(tabele_.size()));
    // The selection moves to the first table row, just below the header. With no tables,
    // ShowTable's range check rejects that row.
    DrawGridTabele->setRow(1);
    DrawGridTabele->viewport()->update();
}

void TFormImportAdmin::DrawGridTabeleDrawCell(QPainter& painter, int kolumna, int wiersz, const QRect& komorka) {
    // Row 0 is the header: "L.p." over the numbers and "Nazwa" over the names, both centred.
    if (wiersz == 0) {
        ui::RysujTekstKomorki(*DrawGridTabele, painter, komorka,
                              kolumna == 0 ? QStringLiteral("L.p.") : QStringLiteral("Nazwa"), kolumna, ui::DoSrodka);
        return;
    }
    // The selection background is painted on every body row, even rows beyond the list, which stay
    // otherwise blank.
    ui::RysujTloZaznaczenia(*DrawGridTabele, painter, kolumna, wiersz, komorka);
    if (wiersz > static_cast<int>(tabele_.size()))
        return;
    if (kolumna == 0)
        ui::RysujLiczbeKomorki(*DrawGridTabele, painter, komorka, wiersz, kolumna, ui::DoPrawej);
    else
        ui::RysujTekstKomorki(*DrawGridTabele, painter, komorka, tabele_[static_cast<std::size_t>(wiersz - 1)], kolumna,
                              ui::DoLewej);
}

bool TFormImportAdmin::ShowTable() {
    // A header row, a row past the list, or no open source returns false without any message.
    const int wiersz = DrawGridTabele->row();
    if (!zrodlo_ || wiersz < 1 || wiersz > static_cast<int>(tabele_.size()))
        return false;
    try {
        Klepsydra kursor;
        // The whole table is read at once; a ReadError from here on empties the view and reports
        // the reason.
        const mdb::Table tabela = zrodlo_->table(tabele_[static_cast<std::size_t>(wiersz - 1)]);
        QStringList tytuly;
        for (const mdb::Column& kolumna : tabela.columns)
            tytuly << QString::fromStdString(kolumna.name);
        std::vector<QStringList> wiersze;
        wiersze.reserve(tabela.rows.size());
        for (const mdb::Row& w : tabela.rows) {
            QStringList komorki;
            for (const mdb::Value& wartosc : w)
                komorki << QString::fromStdString(wartosc.toString());
            wiersze.push_back(std::move(komorki));
        }
        model_->setTable(std::move(tytuly), std::move(wiersze));
        // Column widths follow the new contents, not the previous table's widths.
        DBGridTable->resizeColumnsToContents();
        return true;
    } catch (const mdb::ReadError& e) {
        model_->clear();
        Zglos(QStringLiteral("Nie można odczytać tabeli."), e.what());
        return false;
    }
}

void TFormImportAdmin::EditComExit() {
    // Values of 256 and above go back to 1, so "300" becomes "1". An empty edit reads as the
    // default 1 and stays empty; 0 is left for ButtonImportClick to reject.
    if (Liczba(*EditCom, 1) >= 256)
        EditCom->setText(QStringLiteral("1"));
}

void TFormImportAdmin::ButtonImportClick() {
    // The default -1 makes an empty edit fail the range check, so nothing is imported without an
    // address.
    const int adres = Liczba(*EditAdresCentraliPC, -1);
    if (adres < 0 || adres > 65535) {
        ui::MessageBox(this, kImport, QStringLiteral("Adres centrali PC musi mieć wartość od 0 do 65535."));
        return;
    }
    const int com = Liczba(*EditCom, -1);
    if (com < 1 || com > 255) {
        ui::MessageBox(this, kImport, QStringLiteral("Port COM centrali musi mieć wartość od 1 do 255."));
        return;
    }
    const QString skutek = CBMerge->isChecked()
                               ? QStringLiteral("Importowane dane zostaną dołączone do istniejącej bazy danych.")
                               : QStringLiteral("Importowane dane nadpiszą aktualną bazę.");
    const QString pytanie = QStringLiteral("Przed wykonaniem importu, sprawdź czy poprawnie są ustawione parametry "
                                           "dodatkowe.\n") +
                            skutek +
                            QStringLiteral("\nJeśli parametry są ustawione prawidłowo możesz kontynuować.\n"
                                           "Czy można kontynuować?");
    // Yes is the preselected answer; any other answer, or closing the box, cancels.
    if (ui::MessageBox(this, kImport, pytanie, ui::Icon::Question, ui::Yes | ui::No, ui::Yes) != ui::Yes)
        return;
    // When RunImport fails it may already have shown its own error, so this general message can be
    // the second box the operator sees.
    if (!RunImport()) {
        ui::MessageBox(this, kImport, QStringLiteral("Import danych nie powiódł się."));
        return;
    }
    ui::MessageBox(this, kImport, QStringLiteral("Import został zakończony prawidłowo."));
    // The dialog closes with Accepted only after a successful import.
    accept();
}

bool TFormImportAdmin::RunImport() {
    if (!zrodlo_) {
        ui::MessageBox(this, kImport, QStringLiteral("Wybierz najpierw plik bazy danych ADMIN do zaimportowania."));
        return false;
    }
    // Here an empty edit counts as 1, for calls that skip ButtonImportClick's checks.
    const int com = Liczba(*EditCom, 1), adres = Liczba(*EditAdresCentraliPC, 1);
    const bool dolacz = CBMerge->isChecked();
    // An import that does not merge empties the residents' tables and fills
    // them anew.
    if (!dolacz && DM)
        DM->PrzedZastapieniemTabel();
    std::optional<ImportAdmin::Komunikat> blad;
    // The lambda runs with the connection PracaWWatku supplies. It stores ImportAdmin's error
    // whatever the result, and blad is read only after PracaWWatku has returned.
    const bool udany = PracaWWatku(*this, [&](platform::db::Connection& polaczenie) {
        ImportAdmin import(polaczenie, *zrodlo_, com, adres, dolacz);
        const bool wynik = import.RunImport();
        blad = import.Blad();
        return wynik;
    });
    // A detailed error appears only when the import failed and ImportAdmin gave a message;
    // otherwise the caller's general message is the only one.
    if (!udany && blad)
        ui::MessageBox(this, QString::fromStdString(blad->naglowek), QString::fromStdString(blad->tekst),
                       ui::Icon::Error);
    return udany;
}

void TFormImportAdmin::Zglos(const QString& tekst, const std::string& powod) {
    // The context sentence comes first, then the reader's reason on a line of its own.
    ui::MessageBox(this, kImport, tekst + QStringLiteral("\n") + QString::fromStdString(powod), ui::Icon::Error);
}
