/*
 * Shows the total CPU load a TCPUMonitor reports and one line per monitored thread in a read-only
 * text box, which the owner fills by calling OdswiezStatus with the monitor. The window holds no
 * timer-driven refresh of its own: its one-minute timer only sets ZapisDozwolony. When a refresh
 * finds that flag set and the total load above ProgLogu, the box's current text is appended to a
 * log file in the documents folder under a timestamp. After a successful write the flag is
 * cleared, so there is at most one log entry per timer tick however often the load stays high.
 */
#include "app/UnitStatus.h"

#include <QDateTime>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "core/TCPUMonitor.h"
#include "core/ZapiszWyjatek.h"
#include "platform/ui/RysowanieSiatki.h"

namespace {

// Formats the value with two decimals in the user's locale and appends the suffix: 12.345 with "%"
// gives "12,35%" under a Polish locale and "12.35%" under an English one.
QString Procent(float wartosc, const QString& po) {
    return QLocale().toString(static_cast<double>(wartosc), 'f', 2) + po;
}

QString DataCzasWatku(TCPUMonitor::DataCzas czas) {
    // The time point is reduced to a millisecond count since its clock's epoch, and
    // QDateTime::fromMSecsSinceEpoch reads that count as milliseconds since 1970 UTC before it is
    // shown in the system's date and time format.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(czas.time_since_epoch()).count();
    return platform::ui::TekstDatyCzasuSystemu(QDateTime::fromMSecsSinceEpoch(ms));
}

} // namespace

TFormStatus::TFormStatus(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("FormStatus"));
    setWindowTitle(QStringLiteral("Status"));
    // Closing the window deletes it, so no caller may keep using the pointer after close.
    setAttribute(Qt::WA_DeleteOnClose);
    LabelCPU = new QLabel(this);
    LabelCPU->setObjectName(QStringLiteral("LabelCPU"));
    MemoThreads = new QPlainTextEdit(this);
    MemoThreads->setObjectName(QStringLiteral("MemoThreads"));
    MemoThreads->setReadOnly(true);
    MemoThreads->setLineWrapMode(QPlainTextEdit::NoWrap);
    MemoThreads->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoThreads->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* uklad = new QVBoxLayout(this);
    uklad->addWidget(LabelCPU);
    uklad->addWidget(MemoThreads);
    Timer = new QTimer(this);
    Timer->setObjectName(QStringLiteral("Timer"));
    Timer->setInterval(60000);
    // The tick does no refresh; it only re-arms the log write for the next call of OdswiezStatus.
    connect(Timer, &QTimer::timeout, this, [this] { ZapisDozwolony = true; });
    Timer->start();
    resize(520, 360);
}

void TFormStatus::OdswiezStatus(TCPUMonitor& monitor) {
    LabelCPU->setText(QStringLiteral("CPU: ") + Procent(monitor.ObciazenieCalkowite(), QStringLiteral("%")));

    QStringList linie;
    // The first three lines are the counters set from outside (ticks per second, average tick
    // time, synchronisation time), written as they stand; with TaktyNaSekunde 100 the first line
    // reads "PPS: 100".
    linie << QStringLiteral("PPS: %1").arg(TaktyNaSekunde) << QStringLiteral("PT AVG: %1").arg(SredniCzasTaktu)
          << QStringLiteral("PUC: %1").arg(CzasSynchronizacji);
    // The monitor is walked as a cursor: PierwszyWatek starts it, NastepnyWatek moves on, and an
    // id of 0 ends the list, so no thread with id 0 can be shown.
    for (int id = monitor.PierwszyWatek(); id != 0; id = monitor.NastepnyWatek()) {
        const QString nazwa = QString::fromStdString(monitor.NazwaWatku(id));
        // Each line is load, start time in brackets, label in parentheses, name and id, e.g.
        // "3,50% [date time] (label) name 1234".
        linie << Procent(monitor.ObciazenieWatku(id), QStringLiteral("% ")) + '[' +
                     DataCzasWatku(monitor.CzasPojawieniaWatku(id)) + "] (" +
                     QString::fromStdString(monitor.EtykietaWatku(id)) + ") " + nazwa + ' ' +
                     QString::number(static_cast<unsigned>(id));
    }
    // Updates are suspended while the whole text is replaced, so the box repaints once instead of
    // during the replacement.
    MemoThreads->setUpdatesEnabled(false);
    MemoThreads->setPlainText(linie.join('\n'));
    MemoThreads->setUpdatesEnabled(true);

    // The load is read again here rather than reusing the value shown, and both the re-armed flag
    // and a load above ProgLogu are needed for a write.
    if (ZapisDozwolony && monitor.ObciazenieCalkowite() > ProgLogu)
        ZapiszLogWatkow();
}

std::string TFormStatus::PlikLoguWatkow() {
    const std::string folder = FolderDokumentow();
    // An empty documents folder gives an empty path, which ZapiszLogWatkow treats as nothing to
    // write.
    if (folder.empty())
        return {};
    return (std::filesystem::path(folder) / "kandor_threads.log").string();
}

// A log that cannot be written now is tried again at the next refresh.
void TFormStatus::ZapiszLogWatkow() {
    const std::string plik = PlikLoguWatkow();
    if (plik.empty())
        return;
    // "a" appends to the end of the file; "e" is the glibc flag for close-on-exec, so child
    // processes do not inherit the descriptor; "b" changes nothing on POSIX.
    std::FILE* log = std::fopen(plik.c_str(), "abe");
    if (!log)
        return;
    QString tresc;
    // Lines are rejoined with CRLF endings, so each entry has the same line breaks whatever the
    // box uses internally.
    for (const QString& linia : MemoThreads->toPlainText().split('\n'))
        tresc += linia + QStringLiteral("\r\n");
    const QByteArray czas =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toUtf8();
    // An entry is the local time, then every line of the box ending in CRLF, then one more CRLF
    // that leaves a blank line between entries.
    std::fprintf(log, "%s\r\n%s\r\n", czas.constData(), tresc.toUtf8().constData());
    std::fclose(log);
    // From here until the timer's next tick no further entry is written, however high the load.
    ZapisDozwolony = false;
}
