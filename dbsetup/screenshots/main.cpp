// Renders the installer's window offscreen into a PNG file, for people to
// look at (scripts/screenshots):
//   dbsetup_screenshots FOLDER
#include <QApplication>
#include <QDir>
#include <QPixmap>

#include <cstdio>
#include <cstdlib>

#include "dbsetup/UnitMain.h"

int main(int argc, char** argv) {
    // The zero overwrite flag keeps a platform already set in the environment; otherwise the
    // window is rendered offscreen, so no display is needed.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    // Without an argument the picture goes to a screenshots folder under the working directory;
    // mkpath also succeeds when the folder already exists.
    const QDir folder(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots"));
    if (!QDir().mkpath(folder.path()))
        return 1;

    // The log of a fresh installation; the machine is not started, so
    // nothing is installed.
    TFormMain form({});
    // The literals are UTF-8, so each goes through fromUtf8 to keep the Polish letters; the empty
    // strings become blank lines of the log.
    for (const char* line :
         {"Inicjalizowanie", "", "", "Rozpoczynanie instalacji", "Rozpoznawanie aktualnej wersji bazy danych",
          "Nie ma zainstalowanej żadnej bazy danych", "", "", "Instalowanie nowej wersji bazy danych",
          "Stosowanie uprawnień do plików bazy danych", "Ok", "Stosowanie uprawnień do zarządzania usługą bazy danych",
          "Ok", "Tworze bazy danych w katalogu /var/lib/kandor/pgsql/data",
          "The files belonging to this database system will be owned by user \"postgres\".",
          "creating directory /var/lib/kandor/pgsql/data ... ok", "Ok",
          "Rejestrowanie serwera bazy danych systemu Kandoro", "Ok",
          "Aktualizuję pliki konfiguracyjne serwera bazy danych systemu Kandoro", "Ok",
          "Uruchamiam serwer bazy danych"})
        form.Log(QString::fromUtf8(line));
    form.show();
    // Lets the shown window and its log lines be laid out and painted before the grab.
    QApplication::processEvents();
    const QString file = folder.filePath(QStringLiteral("FormMain-dbsetup.png"));
    // A failed save names the path on standard error and ends with 1; a written file prints its
    // path there and ends with 0.
    if (!form.grab().save(file)) {
        std::fprintf(stderr, "cannot write %s\n", file.toLocal8Bit().constData());
        return 1;
    }
    std::fprintf(stderr, "%s\n", file.toLocal8Bit().constData());
    return 0;
}
