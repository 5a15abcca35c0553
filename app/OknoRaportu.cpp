/*
 * Base dialog for reports: a top panel for filters above a preview, with buttons to build the
 * report and to export it. Zbuduj and Eksportuj run their heavy work on worker_, each handing back
 * a closure that finishes the job in the dialog. Rozpocznij disables the controls and starts a 100
 * ms timer that copies worker_.progress into the bar, and Zakoncz undoes that. ZBazy makes a row
 * source that opens its own connection from the data module's settings, and Uklad builds a
 * standard layout with a title, column header, data band and page footer.
 */
#include "app/OknoRaportu.h"

#include <QAction>
#include <QDateTime>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>
#include <exception>
#include <stdexcept>
#include <string>

#include "core/ZapiszWyjatek.h"
#include "database/TDM.h"
#include "platform/db/Connection.h"
#include "platform/db/RowStream.h"
#include "platform/report/Dataset.h"
#include "platform/report/Export.h"
#include "platform/report/Layout.h"
#include "platform/report/Preview.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/PozycjaOkna.h"

namespace rpt = platform::report;
namespace ui = platform::ui;

namespace {

const QString BladRaportu = QStringLiteral("Błąd raportu");

// The data module's session settings, for a connection on the worker.
struct UstawieniaPolaczenia {
    std::string host, baza, uzytkownik, haslo;
    int port = 0;
    const std::atomic<bool>* nieodpowiada = nullptr;

    // Copies the module's settings by value so the row source holds no reference to DM; with no
    // module the settings stay empty, and ZBazy reads the empty baza as no database.
    static UstawieniaPolaczenia ZModulu() {
        UstawieniaPolaczenia u;
        if (!DM)
            return u;
        const db::Connection& wzor = DM->FDConnection;
        u = {wzor.host(), wzor.database(), wzor.user(), wzor.password(), wzor.port(),
             &DM->Pisarz.SerwerNieodpowiada()};
        return u;
    }

    void Ustaw(db::Connection& polaczenie, int przerwanie) const {
        polaczenie.setHost(host);
        polaczenie.setPort(port);
        polaczenie.setDatabase(baza);
        polaczenie.setUser(uzytkownik);
        polaczenie.setPassword(haslo);
        polaczenie.setServerAway(nieodpowiada);
        polaczenie.setConnectTimeout(TDM::CzasPolaczenia);
        // A report may read the whole log; a server that stops answering
        // still ends it.
        polaczenie.setStatementTimeout(TDM::CzasDlugiejPracy);
        // Receives stop.fd from ZBazy, tying the connection to that run's stop request.
        polaczenie.setInterrupt(przerwanie);
    }
};

struct RodzajEksportu {
    const char* rozszerzenie;
    const char* filtr;
};
// Indexed by static_cast<int>(Eksport), so the order of its entries must follow Eksport's.
constexpr RodzajEksportu RodzajeEksportu[] = {
    {"pdf", "Pliki PDF|*.pdf"},
    {"csv", "Pliki CSV|*.csv"},
    {"txt", "Pliki TXT|*.txt"},
};

rpt::Cell Komorka(double lewa, double szerokosc, double wysokosc, const char* tekst, double czcionka,
                  rpt::Align wyrownanie, rpt::VAlign pionowo = rpt::VAlign::Top) {
    rpt::Cell komorka;
    komorka.left = lewa;
    komorka.width = szerokosc;
    komorka.height = wysokosc;
    komorka.text = tekst;
    komorka.fontSize = czcionka;
    komorka.align = wyrownanie;
    komorka.valign = pionowo;
    return komorka;
}

} // namespace

DataCzas DataCzasZQt(const QDateTime& czas) {
    using namespace std::chrono;
    const QDate d = czas.date();
    const local_days dzien{year{d.year()} / static_cast<unsigned>(d.month()) / static_cast<unsigned>(d.day())};
    // The date becomes local days and the time is added as milliseconds since midnight; e.g.
    // 13:05:00.250 adds 47100250 ms.
    return dzien + milliseconds(czas.time().msecsSinceStartOfDay());
}

OknoRaportu::OknoRaportu(const QString& nazwa, const QString& tytul, const QString& temat, const QString& autor,
                         QWidget* parent)
    : QDialog(parent), tytul_(tytul), temat_(temat), autor_(autor) {
    setObjectName(nazwa);
    setWindowFlag(Qt::WindowMaximizeButtonHint);

    Gora = Kontrolka<QWidget>("PanelGora", this);
    // The top part can never be squeezed to 85 pixels or less.
    Gora->setMinimumHeight(86);
    frxPreview = new rpt::Preview(this);
    Splitter = Kontrolka<QSplitter>("Splitter", Qt::Vertical, this);
    // Neither pane can be dragged down to nothing.
    Splitter->setChildrenCollapsible(false);
    Splitter->addWidget(Gora);
    Splitter->addWidget(frxPreview);
    // Extra height goes to the preview; the top keeps its size.
    Splitter->setStretchFactor(1, 1);

    ButtonRaport = Kontrolka<QPushButton>("ButtonRaport", QStringLiteral("&Raport"), this);
    ButtonExport = Kontrolka<QPushButton>("ButtonExport", QStringLiteral("Export"), this);
    ButtonExport->setEnabled(false);
    Postep = Kontrolka<QProgressBar>("Postep", this);
    Postep->setVisible(false);

    PopupExport = new QMenu(this);
    MenuDoPdf = PopupExport->addAction(QStringLiteral("Do PDF"), this, [this] { Eksportuj(Eksport::Pdf); });
    MenuDoCsv = PopupExport->addAction(QStringLiteral("Do CSV"), this, [this] { Eksportuj(Eksport::Csv); });
    MenuDoTxt = PopupExport->addAction(QStringLiteral("Do TXT"), this, [this] { Eksportuj(Eksport::Txt); });
    connect(ButtonExport, &QPushButton::clicked, this, &OknoRaportu::ButtonExportClick);

    auto* dol = new QHBoxLayout;
    dol->addWidget(Postep, 1);
    dol->addStretch();
    dol->addWidget(ButtonRaport);
    dol->addWidget(ButtonExport);
    auto* uklad = new QVBoxLayout(this);
    uklad->addWidget(Splitter, 1);
    uklad->addLayout(dol);

    odswiezPostep_ = new QTimer(this);
    // Every 100 ms while work runs, PokazPostep samples the worker's counter.
    odswiezPostep_->setInterval(100);
    connect(odswiezPostep_, &QTimer::timeout, this, &OknoRaportu::PokazPostep);
}

// The window's position is saved as the dialog is destroyed.
OknoRaportu::~OknoRaportu() { ui::ZapiszPozycjeOkna(*this); }

void OknoRaportu::Rozpocznij() {
    ButtonRaport->setEnabled(false);
    ButtonExport->setEnabled(false);
    frxPreview->setEnabled(false);
    setCursor(Qt::BusyCursor);
    // A 0..0 range shows the busy animation until a caller sets a real maximum, as Eksportuj does.
    Postep->setRange(0, 0);
    Postep->setVisible(true);
    odswiezPostep_->start();
}

void OknoRaportu::Zakoncz() {
    odswiezPostep_->stop();
    Postep->setVisible(false);
    unsetCursor();
    frxPreview->setEnabled(true);
    // Export is offered only when the preview holds at least one page.
    ButtonExport->setEnabled(frxPreview->pageCount() > 0);
    ButtonRaport->setEnabled(true);
}

void OknoRaportu::PokazPostep() {
    // While the range is indeterminate (maximum 0) the bar keeps animating; otherwise the worker's
    // count is clamped to the maximum.
    if (Postep->maximum() > 0)
        Postep->setValue(std::min(Postep->maximum(), worker_.progress.load()));
}

void OknoRaportu::Zbuduj(rpt::Report definicja, Wiersze wiersze) {
    // Taken once before the work starts, so the report is prepared against the moment it was asked
    // for.
    const QDateTime teraz = QDateTime::currentDateTime();
    Rozpocznij();
    worker_.start(this, [this, definicja = std::move(definicja), wiersze = std::move(wiersze),
                         teraz](const rpt::Worker::Stop& stop) -> std::function<void()> {
        std::shared_ptr<const rpt::PreparedReport> raport;
        QStringList bledy;
        // Lays out the report over whatever dataset the row source gives, once with real rows or
        // with an empty set after an error.
        const Uloz uloz = [&](rpt::Dataset& dane) {
            raport = std::make_shared<rpt::PreparedReport>(
                rpt::Prepare(definicja, dane, teraz, &stop.requested, &worker_.progress));
        };
        try {
            if (wiersze) {
                wiersze(stop, uloz, bledy);
            } else {
                rpt::RowsDataset brak;
                uloz(brak);
            }
        } catch (const rpt::Cancelled&) {
            // A cancelled run hands back an empty closure, so no report is shown.
            return {};
        } catch (const std::exception& wyjatek) {
            // Rows that are not the database's: the report is shown empty.
            ZapiszWyjatek(wyjatek, __FILE__, __LINE__);
            rpt::RowsDataset brak;
            uloz(brak);
        }
        // The closure captures the report and the collected messages by value and shows each
        // message before replacing the preview.
        return [this, raport, bledy] {
            for (const QString& blad : bledy)
                ui::MessageBox(this, BladRaportu, blad, ui::Icon::Warning);
            frxPreview->setReport(raport);
            Zakoncz();
            emit Gotowe();
        };
    }, [this] { Niepowodzenie(); });
}

// Work that could not even lay out an empty report: the window is given
// back as it was, not left busy.
void OknoRaportu::Niepowodzenie() {
    Zakoncz();
    emit Gotowe();
}

rpt::Report OknoRaportu::Uklad(const char* nazwa, const rpt::PageSetup& strona, double szerokosc,
                               const std::vector<KolumnaRaportu>& kolumny, double wysokoscDanych) {
    rpt::Report raport;
    raport.name = nazwa;
    raport.page = strona;
    // The title spans the page width rounded down to whole units; e.g. a width of 190.7 gives a
    // 190-wide title.
    raport.bands.push_back({rpt::BandKind::Title, 15,
                            {Komorka(0, std::floor(szerokosc), 10, nazwa, 16, rpt::Align::Centre, rpt::VAlign::Centre)}});
    // With no columns the report is a title only, without header, data or footer.
    if (kolumny.empty())
        return raport;
    rpt::Band naglowek{rpt::BandKind::Header, 4, {}};
    rpt::Band dane{rpt::BandKind::MasterData, 4, {}};
    for (const KolumnaRaportu& k : kolumny) {
        // The last column is found by address, so only it lacks a right frame line.
        const bool ostatnia = &k == &kolumny.back();
        rpt::Cell tytul = Komorka(k.lewa, k.szerokosc, 6, k.tytul, 9, rpt::Align::Centre, rpt::VAlign::Centre);
        tytul.frame.right = !ostatnia;
        naglowek.cells.push_back(tytul);
        // Expression cells carry their text as is; field cells leave the text empty and name the
        // dataset field in field instead.
        rpt::Cell wartosc = Komorka(k.lewa, k.szerokosc, wysokoscDanych, k.wyrazenie ? k.tresc : "", 8, k.wyrownanie);
        wartosc.expressions = k.wyrazenie;
        if (!k.wyrazenie)
            wartosc.field = k.tresc;
        wartosc.frame.top = true;
        wartosc.frame.right = !ostatnia;
        dane.cells.push_back(wartosc);
    }
    raport.bands.push_back(std::move(naglowek));
    raport.bands.push_back(std::move(dane));
    rpt::Cell czas = Komorka(0, szerokosc / 2, 5, "[Date] [Time]", 8, rpt::Align::Left);
    // The footer is split into halves, date and time on the left and the page number on the right;
    // e.g. a width of 190 gives two 95-wide cells starting at 0 and 95.
    rpt::Cell numer = Komorka(szerokosc / 2, szerokosc / 2, 5, "Strona: [Page#]", 8, rpt::Align::Right);
    czas.expressions = numer.expressions = true;
    raport.bands.push_back({rpt::BandKind::PageFooter, 6, {czas, numer}});
    return raport;
}

OknoRaportu::Wiersze OknoRaportu::ZBazy(Zapytanie zapytanie, const QString& blad) {
    // The settings are captured when ZBazy is called, not when the worker runs.
    return [ustawienia = UstawieniaPolaczenia::ZModulu(), zapytanie = std::move(zapytanie),
            blad](const rpt::Worker::Stop& stop, const Uloz& uloz, QStringList& bledy) {
        db::Connection polaczenie;
        ustawienia.Ustaw(polaczenie, stop.fd);
        try {
            // Without the data module there is no database to ask.
            if (ustawienia.baza.empty())
                throw std::runtime_error("no database to report from");
            polaczenie.open();
            const ZapytanieRaportu z = zapytanie(polaczenie, bledy);
            db::RowStream wiersze(polaczenie);
            wiersze.open(z.sql, z.parametry);
            rpt::StreamDataset dane(wiersze);
            uloz(dane);
            return;
        } catch (const rpt::Cancelled&) {
            // Cancellation passes straight through, so Zbuduj's handler drops the run.
            throw;
        } catch (const std::exception& wyjatek) {
            // An error raised once a stop has been requested counts as cancellation, not as a
            // report error.
            if (stop.requested)
                throw rpt::Cancelled();
            ZapiszWyjatek(wyjatek, __FILE__, __LINE__);
            // The caller's message is queued for the dialog to show, and the report is still laid
            // out below over no rows.
            bledy << blad;
        }
        // Laid out all the same, over no rows.
        rpt::RowsDataset brak;
        uloz(brak);
    };
}

// The export menu opens just below the button's bottom-left corner.
void OknoRaportu::ButtonExportClick() { PopupExport->popup(ButtonExport->mapToGlobal(QPoint(0, ButtonExport->height()))); }

void OknoRaportu::Eksportuj(Eksport rodzaj) {
    const std::shared_ptr<const rpt::PreparedReport> raport = frxPreview->report();
    // Nothing is exported without a prepared report with pages, or while the worker is busy.
    if (!raport || raport->pages.empty() || Zajete())
        return;
    const RodzajEksportu& r = RodzajeEksportu[static_cast<int>(rodzaj)];
    const auto plik = ui::FileDialog({this, ui::FileDialogKind::Save, QString(), QString::fromUtf8(r.filtr),
                                      QString(), false});
    if (!plik)
        return;
    QString sciezka = *plik;
    // A name given without an extension gets the chosen kind's one; e.g. raport becomes
    // raport.csv.
    if (QFileInfo(sciezka).suffix().isEmpty())
        sciezka += '.' + QLatin1String(r.rozszerzenie);
    const rpt::PdfInfo opis{tytul_, QStringLiteral("Kandoro"), autor_, temat_, QStringLiteral("ZARVO")};

    Rozpocznij();
    // PDF progress counts pages; the other exports count rows.
    Postep->setRange(0, rodzaj == Eksport::Pdf ? static_cast<int>(raport->pages.size()) : raport->rows);
    worker_.start(this, [this, raport, sciezka, rodzaj, opis](const rpt::Worker::Stop& stop) -> std::function<void()> {
        bool zapisany = false;
        try {
            zapisany = rodzaj == Eksport::Pdf
                           ? rpt::ExportPdf(*raport, sciezka, opis, &stop.requested, &worker_.progress)
                           : rpt::ExportCsv(*raport, sciezka, &stop.requested, &worker_.progress);
        } catch (const rpt::Cancelled&) {
            return {};
        } catch (const std::exception& wyjatek) {
            ZapiszWyjatek(wyjatek, __FILE__, __LINE__);
        }
        return [this, zapisany, sciezka] {
            Zakoncz();
            // Success opens the file with the desktop's default handler; a false result and a
            // logged exception both lead to the warning.
            if (zapisany)
                ui::OpenWithDesktop(QUrl::fromLocalFile(sciezka));
            else
                ui::MessageBox(this, BladRaportu, QStringLiteral("Nie udało się zapisać pliku %1.").arg(sciezka),
                               ui::Icon::Warning);
            emit Gotowe();
        };
    }, [this] { Niepowodzenie(); });
}
