// The installer of the desk's database server:
//   dbsetup [/host H] [/port P] [/user U] [/pass PASSWORD] [/db D] [/installdir FOLDER]
#include <QApplication>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QStringDecoder>
#include <QStringList>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "dbsetup/OdpowiedziBezEkranu.h"
#include "dbsetup/UnitMain.h"
#include "platform/ui/Application.h"

namespace {

bool HasDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0')
            return true;
    }
    return false;
}

// Every user of the machine can read a program's arguments in /proc: the
// password given there is blanked as soon as it has been read. The switch
// is found in the arguments as the parser reads them, so whatever it takes
// for "/pass" is what is found here. Every value after a "/pass" is found
// before any is blanked: a value blanked first could be the switch that
// names the password (after "/db /pass", say).
void HidePassword(const QStringList& arguments, char** argv) {
    QList<qsizetype> passwords;
    for (qsizetype i = 0; i + 1 < arguments.size(); ++i)
        if (arguments[i] == QLatin1String("/pass"))
            passwords << i + 1;
    for (const qsizetype i : passwords)
        std::memset(argv[i + 1], '*', std::strlen(argv[i + 1]));
}

// SIGINT, SIGTERM and SIGHUP interrupt the run: the handler only writes
// the signal's number, and the main thread, in whatever event loop it
// waits, ends the children and lets the step finish.
int interruption[2] = {-1, -1};

void OnInterruption(int signal) {
    const int saved = errno;
    const char number = static_cast<char>(signal);
    [[maybe_unused]] const auto written = write(interruption[1], &number, 1);
    errno = saved;
}

void CatchInterruptions(TFormMain& form, OdpowiedziBezEkranu& answerer) {
    if (pipe2(interruption, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(interruption[0], QSocketNotifier::Read, &form);
    QObject::connect(notifier, &QSocketNotifier::activated, &form, [&form, &answerer] {
        for (char number = 0; read(interruption[0], &number, 1) == 1;) {
            // Nobody may be there to answer: from now on every box is
            // answered by its default (no to re-initialising), and one open
            // now is closed as by Escape.
            platform::ui::SetDialogAnswerer(&answerer);
            if (QWidget* box = QApplication::activeModalWidget())
                box->close();
            form.Interrupt(number);
        }
    });
    struct sigaction action {};
    action.sa_handler = OnInterruption;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // One ignored as the program started (nohup, a script's "&") stays
    // ignored: whoever started it asked that it end nothing.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction before {};
        if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler != SIG_IGN)
            sigaction(signal, &action, nullptr);
    }
}

} // namespace

int main(int argc, char** argv) {
    QStringList arguments;
    QList<qsizetype> notUtf8;
    for (int i = 1; i < argc; ++i) {
        // Stateless: a value ending part-way through a character is an
        // error too, where a decoder keeping state would wait for the rest
        // and drop the bytes it holds. A byte-order mark at the start is
        // part of the value, not dropped: "\uFEFFkandsrv" is no account's
        // name, and "\uFEFF/pass" no switch.
        QStringDecoder decoder(QStringConverter::System,
                               QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
        arguments << decoder(QByteArrayView(argv[i]));
        if (decoder.hasError())
            notUtf8 << i - 1;
    }
    HidePassword(arguments, argv);

    if (!HasDisplay())
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    platform::ui::Application application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Baza danych systemu Kandoro"));
    const bool headless = QGuiApplication::platformName() == QLatin1String("offscreen") ||
                          QGuiApplication::platformName() == QLatin1String("minimal");
    OdpowiedziBezEkranu answerer;
    if (headless)
        platform::ui::SetDialogAnswerer(&answerer);

    TFormMain FormMain(arguments);
    FormMain.ArgumentsNotUtf8 = notUtf8;
    FormMain.Headless = headless;
    CatchInterruptions(FormMain, answerer);
    FormMain.show();
    FormMain.Start();
    application.exec();
    platform::ui::SetDialogAnswerer(nullptr);
    return FormMain.ExitCode();
}
