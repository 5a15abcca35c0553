#include "dbsetup/UnitMain.h"

#include <QCloseEvent>
#include <QFont>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <exception>

#include "dbsetup/Instalacja.h"
#include "dbsetup/PrzywracanieBazy.h"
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
    ScheduleStep();
}

void TFormMain::Log(const QString& line) {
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
                       QStringLiteral("Nieprawidłowy numer portu „%1”: podaj liczbę od 1 do 65535.").arg(*Port),
                       ui::Icon::Error, ui::Ok, ui::Ok);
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
    return true;
}

bool TFormMain::FindDesktopFolder() {
    DesktopFolder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    return !DesktopFolder.isEmpty();
}

void TFormMain::ScheduleStep() {
    QTimer::singleShot(0, this, &TFormMain::ApplicationEventsIdle);
}

void TFormMain::ApplicationEventsIdle() {
    if (Step >= 8) {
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
        return ParseSwitches();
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
