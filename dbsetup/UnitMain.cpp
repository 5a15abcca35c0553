#include "dbsetup/UnitMain.h"

#include <QCloseEvent>
#include <QFile>
#include <QFont>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/un.h>

#include <cstdio>
#include <exception>

#include "dbsetup/Instalacja.h"
#include "dbsetup/NasluchSerwera.h"
#include "dbsetup/PrzywracanieBazy.h"
#include "platform/process/ChildProcess.h"
#include "platform/registry/Registry.h"
#include "platform/service/Service.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/LogMemo.h"

namespace ui = platform::ui;

namespace {

bool ValidPort(const QString& text) {
    if (text.isEmpty() || text.size() > 5)
        return false;
    for (const QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    const int port = text.toInt();
    return port >= 1 && port <= 65535;
}

QLatin1String SignalName(int signal) {
    return QLatin1String(signal == SIGINT ? "SIGINT" : signal == SIGHUP ? "SIGHUP" : "SIGTERM");
}

// The account's name as useradd takes it and initdb takes it for the
// superuser (no quote, no "$", no backslash), never an option (a leading
// dash) nor a path.
bool ValidAccountName(const QString& name) {
    // "\z", not "$", which takes a line end before the end as well.
    static const QRegularExpression valid(QStringLiteral("^[A-Za-z_][A-Za-z0-9_.-]{0,31}\\z"));
    return valid.match(name).hasMatch();
}

// The server's address as psql takes one host: a host name or an IP
// address. psql would read an empty host as its default socket folder, one
// beginning with "/" as a socket folder and one with a comma as a list of
// hosts: the load, holding its one-time password, would talk to whatever
// listens there.
bool ValidHost(const QString& host) {
    if (host.contains(u':')) {
        in6_addr address{};
        return host.size() < INET6_ADDRSTRLEN && inet_pton(AF_INET6, host.toLatin1().constData(), &address) == 1;
    }
    static const QRegularExpression name(QStringLiteral(
        "^(?:[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?\\.)*[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?\\.?\\z"));
    const qsizetype length = host.endsWith(u'.') ? host.size() - 1 : host.size();
    return length <= 253 && name.match(host).hasMatch();
}

// systemd takes no quote, apostrophe, backslash or control character in the
// path of the program it starts (the server's pg_ctl lies in the folder);
// pg_ctl starts the server through a shell, with the data folder and the
// log in double quotes, where "$" and "`" would be read as the shell's; and
// a line end would end a line of the service's record.
bool ValidInstallFolder(const QString& folder) {
    return platform::service::ProgramPathSystemdTakes(folder.toStdString()) && !folder.contains(u'$') &&
           !folder.contains(u'`');
}

// The server makes its socket in the folder's "sockets", and refuses to
// start where the socket's path would pass what a Unix socket address
// holds: by then the account, the data and the service would be made.
bool SocketFitsIn(const QString& folder, const QString& port) {
    constexpr qsizetype longest = sizeof(sockaddr_un{}.sun_path) - 1;
    return QFile::encodeName(folder + QStringLiteral("/sockets/.s.PGSQL.") + QString::number(port.toInt())).size() <=
           longest;
}

} // namespace

TFormMain::TFormMain(const QStringList& arguments, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      arguments_(arguments) {
    setObjectName(QStringLiteral("FormMain"));
    setWindowTitle(QStringLiteral("Instalowanie bazy danych"));
    setFixedSize(582, 324);
    setFont(QFont(QStringLiteral("Tahoma")));

    Memo = new platform::ui::LogMemo(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Memo);
}

void TFormMain::Start() {
    // The machine-wide file may hold the older installation's password; the
    // children (psql runs a dump's "\!" lines as the server's account) must
    // find it closed, whether or not this run writes to it.
    platform::registry::Registry machine(platform::registry::Root::LocalMachine);
    if (!machine.protectPassword())
        Log(QStringLiteral("Nie można odebrać innym kontom prawa odczytu pliku %1")
                .arg(QString::fromStdString(machine.file().string())));
    ScheduleStep();
}

void TFormMain::Log(const QString& text) {
    // The log is read on root's terminal: what it quotes from outside
    // (children's output, names) drives nothing there.
    const QString line = platform::process::VisibleText(text);
    Memo->appendLine(line);
    std::printf("%s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
}

QStringList TFormMain::LogLines() const {
    return Memo->lines();
}

bool TFormMain::ParseSwitches() {
    const std::pair<const char*, std::optional<QString>*> switches[] = {
        {"/host", &Host}, {"/port", &Port}, {"/user", &User}, {"/pass", &Pass}, {"/db", &Db}, {"/installdir", &InstallDir},
    };
    // The switches whose value, as it stands, was no UTF-8.
    QList<const std::optional<QString>*> notUtf8;
    for (qsizetype i = 0; i < arguments_.size(); i += 2) {
        std::optional<QString>* field = nullptr;
        for (const auto& [name, target] : switches)
            if (arguments_[i] == QLatin1String(name))
                field = target;
        if (field == nullptr || i + 1 >= arguments_.size()) {
            ui::MessageBox(this, windowTitle(), QStringLiteral("Nieprawidłowe przełączniki wiersza polecenia."),
                           ui::Icon::Information, ui::Ok, ui::Ok);
            return false;
        }
        *field = arguments_[i + 1];
        notUtf8.removeAll(field);
        if (ArgumentsNotUtf8.contains(i + 1))
            notUtf8 << field;
    }
    const std::pair<std::optional<QString>*, QString> defaults[] = {
        {&Host, QStringLiteral("localhost")}, {&Port, QStringLiteral("12345")}, {&User, StandardName},
        {&Pass, QStringLiteral("tarnelis")},  {&InstallDir, QStringLiteral("./")},
    };
    for (const auto& [field, value] : defaults)
        if (!*field)
            *field = value;
    // The port goes into the server's options and its service record: one
    // the server cannot listen on would leave a half-made installation.
    if (!ValidPort(*Port)) {
        ui::MessageBox(this, windowTitle(),
                       QStringLiteral("Nieprawidłowy numer portu „%1”: podaj liczbę od 1 do 65535.")
                           .arg(platform::process::VisibleText(*Port)),
                       ui::Icon::Error, ui::Ok, ui::Ok);
        return false;
    }
    // Read with U+FFFD in place of its bytes, it would be another password.
    if (notUtf8.contains(&Pass)) {
        ui::MessageBox(this, windowTitle(), QStringLiteral("Hasło podane w /pass musi być zapisane w UTF-8."),
                       ui::Icon::Error, ui::Ok, ui::Ok);
        return false;
    }
    // An empty password leaves the superuser none that TCP takes: nobody
    // could log in as it but through the server's own socket.
    if (Pass->isEmpty()) {
        ui::MessageBox(this, windowTitle(), QStringLiteral("Hasło podane w /pass nie może być puste."), ui::Icon::Error,
                       ui::Ok, ui::Ok);
        return false;
    }
    // initdb takes the superuser's password from the first line of its file
    // and drops a carriage return at its end: the server would keep another
    // password than the one given. The message never shows the password.
    if (Pass->contains('\n') || Pass->contains('\r')) {
        ui::MessageBox(this, windowTitle(),
                       QStringLiteral("Hasło podane w /pass nie może zawierać znaku końca wiersza."), ui::Icon::Error,
                       ui::Ok, ui::Ok);
        return false;
    }
    // Names are checked before anything is made: the account would be made
    // and initdb fail on it, or the service never start.
    if (!ValidAccountName(*User)) {
        ui::MessageBox(this, windowTitle(),
                       QStringLiteral("Nieprawidłowa nazwa konta w /user: „%1”. Nazwa zaczyna się literą lub „_”, dalej "
                                      "litery, cyfry, „_”, „.” i „-”, najwyżej 32 znaki.")
                           .arg(platform::process::VisibleText(*User)),
                       ui::Icon::Error, ui::Ok, ui::Ok);
        return false;
    }
    if (!ValidHost(*Host)) {
        ui::MessageBox(this, windowTitle(),
                       QStringLiteral("Nieprawidłowy adres serwera w /host: „%1”. Podaj nazwę komputera albo jego adres "
                                      "IP.")
                           .arg(platform::process::VisibleText(*Host)),
                       ui::Icon::Error, ui::Ok, ui::Ok);
        return false;
    }
    // Read with U+FFFD in place of its bytes, it would be another folder.
    if (notUtf8.contains(&InstallDir)) {
        ui::MessageBox(this, windowTitle(),
                       QStringLiteral("Nieprawidłowy katalog w /installdir: „%1”. Ścieżka musi być zapisana w UTF-8.")
                           .arg(platform::process::VisibleText(*InstallDir)),
                       ui::Icon::Error, ui::Ok, ui::Ok);
        return false;
    }
    if (!ValidInstallFolder(InstallPath(*this))) {
        ui::MessageBox(this, windowTitle(),
                       QStringLiteral("Nieprawidłowy katalog w /installdir: „%1”. Serwer i jego usługa nie przyjmą w "
                                      "nim cudzysłowu, apostrofu, ukośnika wstecznego, znaków „$” i „`” ani znaku "
                                      "sterującego.")
                           .arg(platform::process::VisibleText(*InstallDir)),
                       ui::Icon::Error, ui::Ok, ui::Ok);
        return false;
    }
    if (!SocketFitsIn(InstallPath(*this), *Port)) {
        ui::MessageBox(this, windowTitle(),
                       QStringLiteral("Za długa ścieżka katalogu w /installdir: „%1”. Ścieżka gniazda serwera w jego "
                                      "podkatalogu sockets nie może przekroczyć %2 bajtów.")
                           .arg(platform::process::VisibleText(*InstallDir),
                                QString::number(sizeof(sockaddr_un{}.sun_path) - 1)),
                       ui::Icon::Error, ui::Ok, ui::Ok);
        return false;
    }
    return true;
}

bool TFormMain::ResolveServerHost() {
    QString reason;
    const std::optional<QStringList> addresses = ResolveHost(*Host, &reason);
    if (!addresses) {
        ui::MessageBox(this, windowTitle(),
                       QStringLiteral("Nie można ustalić adresu serwera w /host: „%1” (%2).")
                           .arg(platform::process::VisibleText(*Host), platform::process::VisibleText(reason)),
                       ui::Icon::Error, ui::Ok, ui::Ok);
        return false;
    }
    for (const QString& address : *addresses)
        if (!ServerListensOnAddress(address)) {
            ui::MessageBox(this, windowTitle(),
                           QStringLiteral("Adres serwera w /host: „%1” (%2) nie prowadzi do instalowanego serwera, "
                                          "który przyjmuje połączenia tylko pod adresami 127.0.0.1 i ::1.")
                               .arg(platform::process::VisibleText(*Host), address),
                           ui::Icon::Error, ui::Ok, ui::Ok);
            return false;
        }
    HostAddresses = *addresses;
    return true;
}

bool TFormMain::FindDesktopFolder() {
    DesktopFolder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    return !DesktopFolder.isEmpty();
}

void TFormMain::ScheduleStep() {
    QTimer::singleShot(0, this, &TFormMain::ApplicationEventsIdle);
}

void TFormMain::Interrupt(int signal) {
    if (!Finished && DataCarriedOver) {
        if (SignalAfterCarryOver == 0)
            SignalAfterCarryOver = signal;
        return;
    }
    if (!Finished && Interrupted == 0)
        Interrupted = signal;
    platform::process::ChildProcess::endAll();
    if (Finished)
        close();
}

void TFormMain::ApplicationEventsIdle() {
    if (Interrupted != 0 && !Finished) {
        Log(QStringLiteral("Instalacja została przerwana (sygnał %1).").arg(SignalName(Interrupted)));
        Finished = true;
        close();
        return;
    }
    if (Step >= 8) {
        if (SignalAfterCarryOver != 0)
            Log(QStringLiteral("Sygnał %1 nadszedł po przeniesieniu danych: instalacja została dokończona.")
                    .arg(SignalName(SignalAfterCarryOver)));
        Finished = true;
        if (Step < 1000 || Headless)
            close();
        return;
    }
    bool ok = true;
    try {
        ok = RunStep();
    } catch (const std::exception& error) {
        // A step that could not finish leaves the machine where it can be
        // read, not half-way through the installation.
        ui::MessageBox(this, QStringLiteral("Kandoro"), QString::fromLocal8Bit(error.what()), ui::Icon::Error);
        ok = false;
    }
    if (Step <= 5)
        Log(QString());
    Step = ok ? Step + 1 : 1001;
    ScheduleStep();
}

bool TFormMain::RunStep() {
    switch (Step) {
    case 0:
        Log(QStringLiteral("Inicjalizowanie"));
        return ParseSwitches() && ResolveServerHost();
    case 1:
        return FindDesktopFolder();
    case 2:
        Log(QStringLiteral("Rozpoczynanie instalacji"));
        return DetectInstalledDatabase(*this);
    case 4:
        return InstallDatabaseServer(*this);
    case 5:
        return RestoreOldDatabase(*this);
    default:
        return true;
    }
}

int TFormMain::ExitCode() const {
    if (Interrupted != 0)
        return 128 + Interrupted;
    if (Step >= 1000)
        return 1;
    return RestoreFailed ? 2 : 0;
}

// A step in progress is never cut off, and a failed run stays for its log
// to be read until the operator closes it.
void TFormMain::closeEvent(QCloseEvent* event) {
    if (Finished)
        event->accept();
    else
        event->ignore();
}
