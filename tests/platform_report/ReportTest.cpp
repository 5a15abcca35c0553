#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFile>
#include <QPrinter>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/report/Dataset.h"
#include "platform/report/Export.h"
#include "platform/report/Layout.h"
#include "platform/report/Printer.h"
#include "platform/report/Worker.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/PdfText.h"
#include "tests/support/QtTestApplication.h"

using namespace platform::report;

namespace {

Cell Text(double left, double width, std::string text, double height = 5) {
    Cell cell;
    cell.left = left;
    cell.width = width;
    cell.height = height;
    cell.text = std::move(text);
    cell.expressions = true;
    return cell;
}

Cell FieldCell(double left, double width, std::string field) {
    Cell cell = Text(left, width, "", 5);
    cell.field = std::move(field);
    return cell;
}

// A title, a header of two columns, a row per dataset row and a footer
// with the page number.
Report TwoColumns() {
    Report report;
    report.name = "Próba";
    report.bands = {
        {BandKind::Title, 15, {Text(0, 190, "Raport próbny", 10)}},
        {BandKind::Header, 4, {Text(0, 20, "L.p."), Text(20, 40, "Nazwa")}},
        {BandKind::MasterData, 4, {Text(0, 20, "[Line]"), FieldCell(20, 40, "nazwa")}},
        {BandKind::PageFooter, 6, {Text(0, 190, "Strona: [Page#]")}},
    };
    return report;
}

RowsDataset Names(std::vector<std::string> names) {
    std::vector<std::vector<std::string>> rows;
    for (std::string& name : names)
        rows.push_back({"x", std::move(name)});
    return RowsDataset({"Id", "Nazwa"}, std::move(rows));
}

std::vector<BandKind> Kinds(const PreparedReport& report, const PreparedPage& page) {
    std::vector<BandKind> kinds;
    for (const PlacedBand& band : page.bands)
        kinds.push_back(report.definition.bands[static_cast<std::size_t>(band.band)].kind);
    return kinds;
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const QDateTime Now(QDate(2024, 3, 9), QTime(14, 5, 7));

} // namespace

TEST(ReportLayout, RowsStretchToTheirTallestCellAndFillPagesBetweenHeaderAndFooter) {
    TestApplication();
    std::vector<std::string> names(200, "Krótka");
    names[3] = "Bardzo długa nazwa zdarzenia, która nie mieści się w jednym wierszu komórki";
    RowsDataset data = Names(names);
    const PreparedReport report = Prepare(TwoColumns(), data, Now);

    EXPECT_EQ(report.rows, 200);
    ASSERT_GT(report.pages.size(), 2u);
    const double usable = report.definition.page.paper().height() - 20;
    int line = 0;
    for (std::size_t p = 0; p < report.pages.size(); ++p) {
        SCOPED_TRACE("page " + std::to_string(p + 1));
        const PreparedPage& page = report.pages[p];
        const std::vector<BandKind> kinds = Kinds(report, page);
        ASSERT_GE(kinds.size(), 3u);
        EXPECT_EQ(kinds.front(), p == 0 ? BandKind::Title : BandKind::Header);
        EXPECT_EQ(kinds[1], p == 0 ? BandKind::Header : BandKind::MasterData);
        EXPECT_EQ(kinds.back(), BandKind::PageFooter);
        const PlacedBand& footer = page.bands.back();
        EXPECT_EQ(footer.texts[0], "Strona: " + std::to_string(p + 1));
        EXPECT_DOUBLE_EQ(footer.top + footer.height, usable);
        for (const PlacedBand& band : page.bands) {
            if (kinds[static_cast<std::size_t>(&band - page.bands.data())] != BandKind::MasterData)
                continue;
            EXPECT_EQ(band.texts[0], std::to_string(++line));
            EXPECT_LE(band.top + band.height, footer.top);
        }
    }
    EXPECT_EQ(line, 200);

    // The long name wraps; its row, number cell and all, is taller than the
    // others, which keep the cells' own height.
    const PlacedBand& shortRow = report.pages[0].bands[2];
    const PlacedBand& longRow = report.pages[0].bands[5];
    EXPECT_EQ(longRow.texts[1], names[3]);
    EXPECT_DOUBLE_EQ(shortRow.height, 5);
    EXPECT_GT(longRow.height, 2 * shortRow.height);
    TextMetrics metrics;
    EXPECT_GE(metrics.Wrap(QString::fromStdString(names[3]), 10, 40 - 2 * TextMetrics::PaddingX).size(), 3);
}

TEST(ReportLayout, NoRowsLeaveTitleHeaderAndFooter) {
    TestApplication();
    RowsDataset none;
    const PreparedReport report = Prepare(TwoColumns(), none, Now);
    ASSERT_EQ(report.pages.size(), 1u);
    EXPECT_EQ(Kinds(report, report.pages[0]),
              (std::vector<BandKind>{BandKind::Title, BandKind::Header, BandKind::PageFooter}));

    Report titleOnly = TwoColumns();
    titleOnly.bands.resize(1);
    titleOnly.bands[0].cells[0].text = "[Date] [Time]";
    const PreparedReport title = Prepare(titleOnly, none, Now);
    ASSERT_EQ(title.pages.size(), 1u);
    ASSERT_EQ(title.pages[0].bands.size(), 1u);
    EXPECT_EQ(title.pages[0].bands[0].texts[0], "2024-03-09 14:05:07");
}

TEST(ReportExport, CsvWritesTheHeaderOnceAndARowPerRecord) {
    TestApplication();
    QTemporaryDir folder;
    RowsDataset data = Names({"Łódź Żółta", "Brama; wjazd", "Pilot \"A\"", "dwa\nwiersze"});
    Report report = TwoColumns();
    report.page.size = QPageSize(QSizeF(100, 50), QPageSize::Millimeter); // a page a row or two, each with the header
    const PreparedReport prepared = Prepare(report, data, Now);
    ASSERT_GT(prepared.pages.size(), 1u);
    const QString path = folder.filePath("raport.csv");
    ASSERT_TRUE(ExportCsv(prepared, path));
    EXPECT_EQ(ReadAll(path).toStdString(), "L.p.;Nazwa\r\n"
                                           "1;Łódź Żółta\r\n"
                                           "2;\"Brama; wjazd\"\r\n"
                                           "3;\"Pilot \"\"A\"\"\"\r\n"
                                           "4;\"dwa\nwiersze\"\r\n");
    EXPECT_FALSE(ExportCsv(prepared, folder.filePath("brak/raport.csv")));
}

TEST(ReportExport, PdfCarriesTheTextAndTheDocumentsDescription) {
    TestApplication();
    QTemporaryDir folder;
    RowsDataset data = Names({"Otwarcie bramy", "Zamknięcie bramy"});
    const PreparedReport prepared = Prepare(TwoColumns(), data, Now);
    const QString path = folder.filePath("raport.pdf");
    const PdfInfo info{"Wyciąg zdarzeń", "Kandoro", "jan & <ola>", "Raport zdarzeń - Kandoro", "ZARVO"};
    ASSERT_TRUE(ExportPdf(prepared, path, info));

    const QString text = PdfText(path);
    for (const char* expected : {"Raport próbny", "L.p.", "Nazwa", "Otwarcie bramy", "Zamknięcie bramy", "Strona: 1"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << " in\n" << text.toStdString();
    const QString meta = PdfMetadata(path);
    for (const char* expected : {"<rdf:li>jan &amp; &lt;ola&gt;</rdf:li>", "Raport zdarzeń - Kandoro",
                                 "<pdf:Producer>ZARVO</pdf:Producer>", "Wyciąg zdarzeń"})
        EXPECT_TRUE(meta.contains(QString::fromUtf8(expected))) << expected << " in\n" << meta.toStdString();
    const QString infoText = PdfInfoText(path);
    EXPECT_TRUE(infoText.contains(QString::fromUtf8("Wyciąg zdarzeń"))) << infoText.toStdString();
    EXPECT_TRUE(infoText.contains(QStringLiteral("Kandoro"))) << infoText.toStdString();
}

// Work told to stop throws Cancelled and writes nothing: a file of that
// name stays as it was.
TEST(ReportExport, StoppedWorkLeavesTheFilesAsTheyWere) {
    TestApplication();
    QTemporaryDir folder;
    const std::atomic<bool> stop{true};
    RowsDataset data = Names({"a", "b"});
    EXPECT_THROW(Prepare(TwoColumns(), data, Now, &stop), Cancelled);

    RowsDataset again = Names({"a", "b"});
    const PreparedReport prepared = Prepare(TwoColumns(), again, Now);
    const QString pdf = folder.filePath("raport.pdf");
    const QString csv = folder.filePath("raport.csv");
    QFile earlier(csv);
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("poprzedni");
    earlier.close();
    EXPECT_THROW(ExportPdf(prepared, pdf, {}, &stop), Cancelled);
    EXPECT_THROW(ExportCsv(prepared, csv, &stop), Cancelled);
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_EQ(ReadAll(csv), "poprzedni");
}

// A write the disk refuses part-way (here the file size limit, as a full
// disk would) is no success, and a file of that name stays as it was. The
// limit falls early, and one byte short of the whole file, in the last
// block the writer holds back until it closes the file.
TEST(ReportExport, AFailedWriteIsNoSuccessAndLeavesTheFilesAsTheyWere) {
    TestApplication();
    QTemporaryDir folder;
    std::vector<std::string> names;
    for (int i = 0; i < 400; ++i)
        names.push_back("Otwarcie bramy wjazdowej numer " + std::to_string(i));
    RowsDataset data = Names(std::move(names));
    const PreparedReport prepared = Prepare(TwoColumns(), data, Now);
    const struct {
        const char* name;
        std::function<bool(const QString&)> write;
    } formats[] = {
        {"pdf", [&](const QString& path) { return ExportPdf(prepared, path, {}); }},
        {"csv", [&](const QString& path) { return ExportCsv(prepared, path); }},
    };
    for (const auto& format : formats) {
        const QString whole = folder.filePath(QStringLiteral("cały.") + format.name);
        ASSERT_TRUE(format.write(whole)) << format.name;
        const auto size = static_cast<rlim_t>(QFileInfo(whole).size());
        ASSERT_GT(size, 4096u) << format.name;
        for (const rlim_t limit : {rlim_t{4096}, size - 1}) {
            SCOPED_TRACE(std::string(format.name) + " limited to " + std::to_string(limit) + " of " +
                         std::to_string(size) + " bytes");
            const QString path = folder.filePath(QStringLiteral("raport.") + format.name);
            QFile earlier(path);
            ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
            earlier.write("poprzedni");
            earlier.close();
            bool written = false;
            {
                const FileSizeLimit small(limit);
                ASSERT_TRUE(small.active());
                written = format.write(path);
            }
            EXPECT_FALSE(written);
            EXPECT_EQ(ReadAll(path), "poprzedni");
            EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 2) << "no temporary file is left";
            QFile::remove(path);
        }
        QFile::remove(whole);
    }
}

// The work runs on a thread of its own and its result on the receiver's;
// a worker destroyed while its work waits stops it, and nothing is handed
// back.
TEST(ReportWorker, HandsBackOnTheReceiversThreadAndStopsWhenDestroyed) {
    QCoreApplication& application = TestApplication();
    QObject receiver;
    Qt::HANDLE workThread = nullptr;
    Qt::HANDLE resultThread = nullptr;
    {
        Worker worker;
        ASSERT_TRUE(worker.start(&receiver, [&](const Worker::Stop&) {
            workThread = QThread::currentThreadId();
            return [&] { resultThread = QThread::currentThreadId(); };
        }));
        EXPECT_TRUE(worker.busy());
        EXPECT_FALSE(worker.start(&receiver, [](const Worker::Stop&) { return std::function<void()>(); }));
        QElapsedTimer waited;
        waited.start();
        while (worker.busy() && waited.elapsed() < 5000)
            application.processEvents(QEventLoop::WaitForMoreEvents, 50);
        EXPECT_FALSE(worker.busy());
    }
    EXPECT_NE(workThread, QThread::currentThreadId());
    EXPECT_EQ(resultThread, QThread::currentThreadId());

    bool handedBack = false;
    bool stopped = false;
    {
        Worker worker;
        worker.start(&receiver, [&](const Worker::Stop& stop) {
            pollfd fd{stop.fd, POLLIN, 0};
            stopped = poll(&fd, 1, 10000) == 1 && stop.requested;
            return [&] { handedBack = true; };
        });
    }
    application.processEvents();
    EXPECT_TRUE(stopped);
    EXPECT_FALSE(handedBack);
}

// Work that throws hands nothing back, yet the worker is free again for the
// next piece of work.
TEST(ReportWorker, WorkThatThrowsFreesTheWorker) {
    QCoreApplication& application = TestApplication();
    QObject receiver;
    Worker worker;
    ASSERT_TRUE(worker.start(&receiver, [](const Worker::Stop&) -> std::function<void()> {
        throw std::runtime_error("the work failed");
    }));
    QElapsedTimer waited;
    waited.start();
    while (worker.busy() && waited.elapsed() < 5000)
        application.processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_FALSE(worker.busy());

    bool handedBack = false;
    ASSERT_TRUE(worker.start(&receiver, [&](const Worker::Stop&) { return [&] { handedBack = true; }; }));
    waited.restart();
    while (!handedBack && waited.elapsed() < 5000)
        application.processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_TRUE(handedBack);
}

TEST(ReportWorker, WorkThatThrowsHandsBackItsFailure) {
    QCoreApplication& application = TestApplication();
    QObject receiver;
    Worker worker;
    bool failed = false;
    ASSERT_TRUE(worker.start(
        &receiver, [](const Worker::Stop&) -> std::function<void()> { throw std::runtime_error("the work failed"); },
        [&] { failed = true; }));
    QElapsedTimer waited;
    waited.start();
    while (!failed && waited.elapsed() < 5000)
        application.processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_TRUE(failed);
    EXPECT_FALSE(worker.busy());
}

// The print server takes the connection and never answers (a socket that
// listens and accepts nothing), as a print server on a host that hung does:
// asking it for the default printer held the main thread, and the logic
// tick with it, for as long as the server kept the connection. The question
// keeps the events turning meanwhile: a 10 ms timer goes on, and after 20
// of its turns it takes the server away, which ends the question. Were the
// main thread held, only a watchdog would take the server away, after a
// minute, so the fault fails the test instead of hanging it. No other test
// of this program asks for the current printer, so this is the first
// question.
TEST(ReportPrinter, ASilentPrintServerHoldsNoTick) {
    QCoreApplication& application = TestApplication();
    const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(server, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(server, 16), 0);
    ASSERT_EQ(getsockname(server, reinterpret_cast<sockaddr*>(&address), &length), 0);
    qputenv("CUPS_SERVER", QByteArray("127.0.0.1:") + QByteArray::number(ntohs(address.sin_port)));

    std::mutex mutex;
    std::condition_variable answered;
    bool open = true;
    const auto takeAway = [&] {
        const std::lock_guard lock(mutex);
        if (open)
            ::close(server); // the connections it holds are reset
        open = false;
    };
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (++ticks == 20)
            takeAway();
    });
    tick.start(10);
    bool done = false;
    bool byWatchdog = false;
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (answered.wait_for(lock, std::chrono::minutes(1), [&] { return done; }))
            return;
        byWatchdog = open;
        lock.unlock();
        takeAway();
    });

    const QPrinter& printer = CurrentPrinter();
    tick.stop();
    {
        const std::lock_guard lock(mutex);
        done = true;
    }
    answered.notify_one();
    watchdog.join();
    takeAway();
    qunsetenv("CUPS_SERVER");
    application.processEvents();

    EXPECT_FALSE(byWatchdog) << "the tick stood still while the print server was asked (" << ticks << " turns)";
    EXPECT_TRUE(printer.printerName().isEmpty());
    EXPECT_EQ(printer.pageLayout().pageSize().id(), QPageSize::A4) << "without a printer, A4";
    EXPECT_EQ(&CurrentPrinter(), &printer) << "asked once";
}
