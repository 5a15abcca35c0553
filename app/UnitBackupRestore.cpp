#include "app/UnitBackupRestore.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

#include "core/ZapiszWyjatek.h"
#include "database/TDM.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/process/ChildProcess.h"
#include "platform/process/NamedPipe.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/LogMemo.h"

namespace ui = platform::ui;

namespace {

// How long the restore's log-in check may take before it counts as failed.
constexpr int kLimitLogowaniaMs = 10000;

} // namespace

// A log-in to the server with the restore's own values, driven by the
// socket's readiness so the main thread never waits for the server.
class LogowanieProby : public QObject {
public:
    using Gotowe = std::function<void(bool udane, const QString& blad)>;

    LogowanieProby(const QString& serwer, unsigned port, const QString& baza, const QString& uzytkownik,
                   const QString& haslo, Gotowe gotowe)
        : gotowe_(std::move(gotowe)) {
        polaczenie_.setHost(serwer.toStdString());
        polaczenie_.setPort(static_cast<int>(port));
        polaczenie_.setDatabase(baza.toStdString());
        polaczenie_.setUser(uzytkownik.toStdString());
        polaczenie_.setPassword(haslo.toStdString());
        limit_.setSingleShot(true);
        connect(&limit_, &QTimer::timeout, this, [this] { Koniec(false, QStringLiteral("przekroczony czas")); });
        limit_.start(kLimitLogowaniaMs);
        Krok([this] { return polaczenie_.startOpen(); });
    }

private:
    using Etap = db::Connection::OpenStep;

    void Krok(const std::function<Etap()>& krok) {
        Etap etap;
        try {
            etap = krok();
        } catch (const db::DbError& blad) {
            return Koniec(false, QString::fromLocal8Bit(blad.what()).trimmed());
        }
        if (etap == Etap::Open)
            return Koniec(true, {});
        const auto rodzaj = etap == Etap::WaitRead ? QSocketNotifier::Read : QSocketNotifier::Write;
        // The old notifier may be the one whose signal runs this.
        if (gniazdo_)
            gniazdo_.release()->deleteLater();
        gniazdo_ = std::make_unique<QSocketNotifier>(polaczenie_.socket(), rodzaj);
        connect(gniazdo_.get(), &QSocketNotifier::activated, this, [this] {
            gniazdo_->setEnabled(false);
            Krok([this] { return polaczenie_.continueOpen(); });
        });
    }

    // The answer goes out from the event loop, so its receiver may delete
    // this object.
    void Koniec(bool udane, const QString& blad) {
        if (zakonczone_)
            return;
        zakonczone_ = true;
        limit_.stop();
        if (gniazdo_)
            gniazdo_->setEnabled(false);
        QTimer::singleShot(0, this, [gotowe = gotowe_, udane, blad] { gotowe(udane, blad); });
    }

    db::Connection polaczenie_;
    Gotowe gotowe_;
    std::unique_ptr<QSocketNotifier> gniazdo_;
    QTimer limit_;
    bool zakonczone_ = false;
};

TFormBackupRestore::TFormBackupRestore(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormBackupRestore"));
    resize(640, 400);

    Memo = new ui::LogMemo(this);

    ButtonClose = new QPushButton(QStringLiteral("&Zamknij"), this);
    ButtonClose->setObjectName(QStringLiteral("ButtonClose"));
    connect(ButtonClose, &QPushButton::clicked, this, &QDialog::accept);

    auto* panel = new QHBoxLayout;
    panel->addStretch();
    panel->addWidget(ButtonClose);
    auto* uklad = new QVBoxLayout(this);
    uklad->addWidget(Memo);
    uklad->addLayout(panel);

    Timer = new QTimer(this);
    Timer->setObjectName(QStringLiteral("Timer"));
    Timer->setSingleShot(true);
    Timer->setInterval(1);
    connect(Timer, &QTimer::timeout, this, &TFormBackupRestore::TimerTimer);
}

// A backup cut off by the window's end (the program closing while a
// scheduled one runs) leaves no part of itself either: its tool goes first,
// so nothing writes the part after it is removed.
TFormBackupRestore::~TFormBackupRestore() {
    if (trwa_ && operacja_ == Operacja::Kopia && !czesciowy_.isEmpty()) {
        delete proces_;
        proces_ = nullptr;
        QFile::remove(czesciowy_);
    }
}

void TFormBackupRestore::UstawParametryBazy(const QString& uzytkownik, const QString& haslo, const QString& baza,
                                            const QString& serwer, unsigned port) {
    uzytkownik_ = uzytkownik;
    haslo_ = haslo;
    baza_ = baza;
    serwer_ = serwer;
    port_ = port;
}

bool TFormBackupRestore::Przygotuj(const QString& plik, bool cichy, Operacja operacja) {
    if (plik.isEmpty() || trwa_) {
        close();
        return false;
    }
    plik_ = plik;
    cichy_ = cichy;
    operacja_ = operacja;
    return true;
}

bool TFormBackupRestore::WykonajKopie(const QString& plik, bool cichy) {
    if (!Przygotuj(plik, cichy, Operacja::Kopia))
        return false;
    exec();
    return wynik_ == 0;
}

bool TFormBackupRestore::PrzywrocKopie(const QString& plik, bool cichy) {
    if (!Przygotuj(plik, cichy, Operacja::Przywracanie))
        return false;
    exec();
    return wynik_ == 0;
}

bool TFormBackupRestore::RozpocznijKopie(const QString& plik, bool cichy) {
    if (!Przygotuj(plik, cichy, Operacja::Kopia))
        return false;
    show();
    return true;
}

bool TFormBackupRestore::RozpocznijPrzywracanie(const QString& plik, bool cichy) {
    if (!Przygotuj(plik, cichy, Operacja::Przywracanie))
        return false;
    show();
    return true;
}

void TFormBackupRestore::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (trwa_)
        return;
    wynik_ = 1;
    trwa_ = true;
    ButtonClose->setEnabled(false);
    Timer->start();
}

// While a tool runs the window stays: closing it would leave the tool
// writing into a database or file nobody watches.
void TFormBackupRestore::closeEvent(QCloseEvent* event) {
    if (trwa_)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

void TFormBackupRestore::reject() {
    if (!trwa_)
        QDialog::reject();
}

void TFormBackupRestore::TimerTimer() {
    Timer->stop();
    if (operacja_ == Operacja::Kopia)
        Kopia();
    else
        Przywracanie();
}

QString TFormBackupRestore::Narzedzie(const QString& nazwa) const {
    for (const QString& folder : {folderNarzedzi_, QCoreApplication::applicationDirPath()}) {
        if (folder.isEmpty())
            continue;
        const QFileInfo plik(folder + '/' + nazwa);
        if (plik.isFile() && plik.isExecutable())
            return plik.absoluteFilePath();
    }
    const QString zeSciezki = QStandardPaths::findExecutable(nazwa);
    return zeSciezki.isEmpty() ? nazwa : zeSciezki;
}

QStringList TFormBackupRestore::ArgumentyPolaczenia() const {
    return {QStringLiteral("--host"),     serwer_, QStringLiteral("--port"),   QString::number(port_),
            QStringLiteral("--username"), uzytkownik_, QStringLiteral("--dbname"), baza_,
            QStringLiteral("--no-password")};
}

// pg_dump opens its file before it even logs in, and a backup often goes
// to the name of an earlier one. So it writes beside the file, and the copy
// takes the name only once it is whole: a backup that fails (a refused
// login, a full disk, a server gone half-way) leaves the earlier copy as it
// was, and no part of itself.
void TFormBackupRestore::Kopia() {
    // A name that links to a copy elsewhere keeps linking to it: the copy
    // goes beside the file it names.
    const QFileInfo nazwa(plik_);
    const QString wskazany = nazwa.isSymLink() ? nazwa.canonicalFilePath() : QString();
    cel_ = wskazany.isEmpty() ? plik_ : wskazany;
    const QFileInfo docelowy(cel_);
    czesciowy_ = docelowy.dir().filePath(
        QStringLiteral(".%1.%2.czesc")
            .arg(docelowy.fileName())
            .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
    QStringList argumenty = ArgumentyPolaczenia();
    argumenty << QStringLiteral("--format") << QStringLiteral("custom") << QStringLiteral("--blobs")
              << QStringLiteral("--verbose") << QStringLiteral("--file") << czesciowy_;
    UruchomProces(Narzedzie(QStringLiteral("pg_dump")), argumenty, true, [this](int wynik) { KoniecKopii(wynik); });
}

void TFormBackupRestore::KoniecKopii(int wynik) {
    const QByteArray czesc = QFile::encodeName(czesciowy_), cel = QFile::encodeName(cel_);
    // An earlier copy keeps its mode: one kept private stays private.
    struct stat stary {};
    if (wynik == 0 && ::stat(cel.constData(), &stary) == 0 && S_ISREG(stary.st_mode))
        ::chmod(czesc.constData(), stary.st_mode & 0777);
    // rename() replaces an earlier copy in one step; QFile::rename would not.
    if (wynik == 0 && ::rename(czesc.constData(), cel.constData()) != 0) {
        DodajDoMemo(QStringLiteral("Nie można zapisać kopii jako %1: %2")
                        .arg(plik_, QString::fromLocal8Bit(std::strerror(errno))));
        wynik = 1;
    }
    if (wynik != 0)
        QFile::remove(czesciowy_);
    Zakoncz(wynik);
}

// Before anything is dropped, the restore makes sure it drops what the
// operator means: its values name the database the program works on, they
// log in, and the file is an archive pg_restore can read.
void TFormBackupRestore::Przywracanie() {
    if (DM == nullptr || !DM->FDConnection.connected())
        return Odmow(QStringLiteral("Program nie jest połączony z bazą danych."));
    const auto& polaczenie = DM->FDConnection;
    if (QString::fromStdString(polaczenie.host()) != serwer_ || static_cast<unsigned>(polaczenie.port()) != port_ ||
        QString::fromStdString(polaczenie.database()) != baza_)
        return Odmow(QStringLiteral("Dane kopii wskazują inną bazę niż ta, z którą program jest połączony."));

    logowanie_ = std::make_unique<LogowanieProby>(
        serwer_, port_, baza_, uzytkownik_, haslo_,
        [this](bool udane, const QString& blad) {
            // This runs from the attempt's own event: it goes afterwards.
            logowanie_.release()->deleteLater();
            if (!udane)
                return Odmow(QStringLiteral("Nie można zalogować się do bazy: ") + blad);
            PrzywracanieSprawdzArchiwum();
        });
}

void TFormBackupRestore::PrzywracanieSprawdzArchiwum() {
    UruchomProces(Narzedzie(QStringLiteral("pg_restore")), {QStringLiteral("--list"), plik_}, false,
                  [this](int wynik) {
                      if (wynik != 0)
                          return Odmow(QStringLiteral("Plik nie jest czytelną kopią bazy danych: ") + plik_);
                      PrzywracanieUruchom();
                  });
}

// The drops and the archive's statements run in one transaction of one psql
// session, which commits only once pg_restore has read the whole archive:
// an archive that breaks off half-way, a statement the server refuses or a
// drop that waits too long for another session's lock leaves every table as
// it was. pg_restore's statements come through a pipe on psql's standard
// input; after their end psql reads a named pipe, where this program writes
// the COMMIT once pg_restore ended well, else a ROLLBACK. psql commits
// nothing on its own: should this program die meanwhile, psql meets the end
// of that pipe and the server rolls everything back.
void TFormBackupRestore::PrzywracanieUruchom() {
    DM->PrzedZastapieniemTabel();
    decyzja_ = std::make_unique<platform::process::NamedPipe>();
    if (!decyzja_->valid())
        return Odmow(QStringLiteral("Nie można utworzyć potoku w folderze tymczasowym."));
    wynikPrzywracania_ = 0;
    bladOdczytu_.clear();
    bladZapisu_.clear();

    odczyt_ = new platform::process::ChildProcess(this);
    odczyt_->setProgram(Narzedzie(QStringLiteral("pg_restore")),
                        {QStringLiteral("--schema"), QStringLiteral("public"), QStringLiteral("--verbose"),
                         QStringLiteral("--file"), QStringLiteral("-"), plik_});
    connect(odczyt_, &platform::process::ChildProcess::line, this, [this](const QString& linia) {
        DodajDoMemo(linia);
        ZapamietajBlad(bladOdczytu_, linia);
    });

    zapis_ = new platform::process::ChildProcess(this);
    QStringList argumenty = ArgumentyPolaczenia();
    // The drops wait for other sessions' locks no longer than the program's
    // own statements (pg_restore's statements then lift the limit for
    // themselves). Names quoted and qualified: a table named like a keyword,
    // or one of the same name in another schema on the search path, is no
    // trap.
    argumenty << QStringLiteral("--no-psqlrc") << QStringLiteral("--set") << QStringLiteral("ON_ERROR_STOP=1")
              << QStringLiteral("--command") << QStringLiteral("BEGIN") << QStringLiteral("--command")
              << QStringLiteral("SET LOCAL statement_timeout = %1")
                     .arg(static_cast<qlonglong>(DM->FDConnection.statementTimeout().count()))
              << QStringLiteral("--command") << QStringLiteral("SET LOCAL client_min_messages = warning")
              << QStringLiteral("--command")
              << QStringLiteral("DO $$DECLARE t text; BEGIN FOR t IN SELECT quote_ident(tablename) FROM pg_tables "
                                "WHERE schemaname = 'public' LOOP EXECUTE 'DROP TABLE IF EXISTS public.' || t || "
                                "' CASCADE'; END LOOP; END$$")
              << QStringLiteral("--file") << QStringLiteral("-") << QStringLiteral("--file") << decyzja_->path();
    zapis_->setProgram(Narzedzie(QStringLiteral("psql")), argumenty);
    zapis_->setPassword(haslo_);
    // Its standard output holds the results of the archive's queries.
    zapis_->setOutput(platform::process::ChildProcess::Output::ErrorsOnly);
    connect(zapis_, &platform::process::ChildProcess::line, this, [this](const QString& linia) {
        DodajDoMemo(linia);
        ZapamietajBlad(bladZapisu_, linia);
    });
    odczyt_->pipeOutputTo(*zapis_);

    // Queued: a tool that cannot start ends inside its start, before the
    // other has started.
    connect(odczyt_, &platform::process::ChildProcess::finished, this,
            &TFormBackupRestore::PrzywracanieKoniecOdczytu, Qt::QueuedConnection);
    connect(zapis_, &platform::process::ChildProcess::finished, this, &TFormBackupRestore::PrzywracanieKoniecZapisu,
            Qt::QueuedConnection);
    odczyt_->start();
    zapis_->start();
}

void TFormBackupRestore::PrzywracanieKoniecOdczytu(int wynik) {
    odczyt_->deleteLater();
    odczyt_ = nullptr;
    if (wynik != 0 && wynikPrzywracania_ == 0)
        wynikPrzywracania_ = wynik;
    // psql reads this once it has run what pg_restore wrote; \q ends it
    // there, after the server's answer, so the tables are free when it ends.
    decyzja_->write(wynik == 0 ? QByteArrayLiteral("COMMIT;\n\\q\n") : QByteArrayLiteral("ROLLBACK;\n\\q\n"));
    PrzywracanieKoniec();
}

void TFormBackupRestore::PrzywracanieKoniecZapisu(int wynik) {
    zapis_->deleteLater();
    zapis_ = nullptr;
    // psql's failure comes first: pg_restore then fails only for want of a
    // reader.
    if (wynik != 0)
        wynikPrzywracania_ = wynik;
    // Nobody reads pg_restore's statements any more.
    if (odczyt_)
        odczyt_->kill();
    PrzywracanieKoniec();
}

void TFormBackupRestore::PrzywracanieKoniec() {
    if (odczyt_ || zapis_)
        return;
    decyzja_.reset();
    DodajDoMemo(QString());
    DodajDoMemo(QStringLiteral("Proces zwrócił rezultat %1").arg(static_cast<unsigned>(wynikPrzywracania_)));
    if (wynikPrzywracania_ == 0) {
        DodajDoMemo(QStringLiteral("Sukces"));
    } else {
        DodajDoMemo(QStringLiteral("Kopia nie została przywrócona: baza danych pozostała bez zmian."));
        QStringList bledy;
        for (const QString& blad : {bladOdczytu_, bladZapisu_})
            if (!blad.isEmpty())
                bledy << blad;
        const QString powod = bledy.isEmpty()
                                  ? QStringLiteral("exit code %1").arg(static_cast<unsigned>(wynikPrzywracania_))
                                  : bledy.join(QStringLiteral("; "));
        ZapiszWyjatek("database restore from \"" + plik_.toStdString() + "\" failed (" + powod.toStdString() +
                          "); the database is unchanged",
                      "UnitBackupRestore", __LINE__);
    }
    // The event tables may be the archive's now: the writer forgets the ids
    // it reserved from the old sequences (after a failure it reserves the
    // same again).
    if (DM)
        DM->Pisarz.NoweTabele();
    Zakoncz(wynikPrzywracania_);
}

void TFormBackupRestore::ZapamietajBlad(QString& blad, const QString& linia) {
    if (blad.isEmpty() && (linia.contains(QStringLiteral("ERROR:")) || linia.contains(QStringLiteral("FATAL:")) ||
                           linia.contains(QStringLiteral(" error: "))))
        blad = linia.trimmed();
}

void TFormBackupRestore::UruchomProces(const QString& program, const QStringList& argumenty, bool pokazWyjscie,
                                       std::function<void(int)> gotowe) {
    proces_ = new platform::process::ChildProcess(this);
    proces_->setProgram(program, argumenty);
    proces_->setPassword(haslo_);
    if (pokazWyjscie)
        connect(proces_, &platform::process::ChildProcess::line, this, &TFormBackupRestore::DodajDoMemo);
    connect(proces_, &platform::process::ChildProcess::finished, this, [this, pokazWyjscie, gotowe](int wynik) {
        // A tool that never started has nothing to report.
        const bool startowal = proces_->started();
        proces_->deleteLater();
        proces_ = nullptr;
        if (pokazWyjscie && startowal) {
            DodajDoMemo(QString());
            DodajDoMemo(QStringLiteral("Proces zwrócił rezultat %1").arg(static_cast<unsigned>(wynik)));
            if (wynik == 0)
                DodajDoMemo(QStringLiteral("Sukces"));
        }
        gotowe(wynik);
    });
    proces_->start();
}

void TFormBackupRestore::DodajDoMemo(const QString& linia) {
    Memo->appendLine(linia);
}

void TFormBackupRestore::Odmow(const QString& powod) {
    DodajDoMemo(powod);
    Zakoncz(1);
}

void TFormBackupRestore::Zakoncz(int wynik) {
    wynik_ = wynik;
    trwa_ = false;
    ButtonClose->setEnabled(true);
    emit Zakonczono(wynik);
    if (cichy_) {
        accept();
        return;
    }
    if (wynik != 0)
        ui::MessageBox(this, windowTitle(),
                       operacja_ == Operacja::Kopia
                           ? QStringLiteral("Wystąpił błąd podczas tworzenia kopii bazy danych.")
                           : QStringLiteral("Wystąpił błąd podczas przywracania kopii bazy danych."),
                       ui::Icon::Error, ui::Ok, ui::Ok);
}
