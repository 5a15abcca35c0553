// The installer of the desk's database server:
//   dbsetup [/host H] [/port P] [/user U] [/pass PASSWORD] [/db D] [/installdir FOLDER]
#include <QGuiApplication>
#include <QStringDecoder>
#include <QStringList>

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
// password given there is blanked as soon as it has been read.
void HidePassword(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "/pass") == 0)
            std::memset(argv[i + 1], '*', std::strlen(argv[i + 1]));
}

} // namespace

int main(int argc, char** argv) {
    QStringList arguments;
    QList<qsizetype> notUtf8;
    for (int i = 1; i < argc; ++i) {
        QStringDecoder decoder(QStringConverter::System);
        arguments << decoder(QByteArrayView(argv[i]));
        if (decoder.hasError())
            notUtf8 << i - 1;
    }
    HidePassword(argc, argv);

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
    FormMain.show();
    FormMain.Start();
    application.exec();
    platform::ui::SetDialogAnswerer(nullptr);
    return FormMain.ExitCode();
}
