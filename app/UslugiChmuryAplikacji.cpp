/*
 * Connects the cloud link to the desk program through three adapters and a port lookup. Settings
 * are read from the options window's fields and the main window's facility key each time they are
 * asked for. Tasks from other threads are queued to the application object, and backups, restores
 * and system start or stop are handed to the main window's routines. Each adapter checks the
 * global window pointer first: without it the settings stay empty and backups and restores report
 * failure.
 */
#include "app/UslugiChmuryAplikacji.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QMetaObject>

#include <cstdlib>

#include "app/UnitMain.h"
#include "app/UnitOptions.h"
#include "core/KontrolaTekstu.h"
#include "core/Mozg.h"
#include "platform/registry/Registry.h"
#include "platform/ui/PozycjaOkna.h"

namespace {

constexpr int PortDomyslny = 443;

bool PoprawnyPort(int port) {
    // 1 to 65535 is the range of a TCP port; 0 and negative values are rejected.
    return port >= 1 && port <= 65535;
}

} // namespace

int PortNasluchuChmury() {
    if (const char* zmienna = std::getenv("KANDOR_CLOUD_LISTEN_PORT")) {
        // The converted value is checked again here, so whatever the conversion cannot place in
        // range falls through to the registry.
        const int port = TekstNaLiczbeWZakresie(zmienna, 1, 65535, 0);
        if (PoprawnyPort(port))
            return port;
    }
    platform::registry::Registry rejestr;
    // A key that cannot be opened, or a missing or out-of-range value, leads to the default of
    // 443.
    if (rejestr.openKey(platform::ui::KluczUstawien, false))
        if (const auto port = rejestr.readInteger("PortNasluchu"); port && PoprawnyPort(*port))
            return *port;
    return PortDomyslny;
}

UstawieniaChmury UstawieniaChmuryOpcji::Ustawienia() {
    // Fields of a window that is not there keep their default values.
    UstawieniaChmury u;
    if (FormOptions) {
        u.CloudAddress = FormOptions->EditCloudAddress->text().toStdString();
        u.FacilityId = FormOptions->EditFacilityId->text().toStdString();
        u.FacilityPort = FormOptions->EditFacilityPort->text().toStdString();
        u.CertFile = FormOptions->EditCertFile->text().toStdString();
        u.KeyFile = FormOptions->EditKeyFile->text().toStdString();
    }
    if (FormMain)
        u.FacilityKey = FormMain->FacilityKey.toStdString();
    // The port is looked up anew on every call, so a changed variable or setting takes effect the
    // next time the link asks.
    u.PortNasluchu = PortNasluchuChmury();
    return u;
}

void WatekGlownyAplikacji::Zlec(std::function<void()> zadanie) {
    // Without the application the program is ending: nothing more runs.
    if (QCoreApplication* aplikacja = QCoreApplication::instance())
        QMetaObject::invokeMethod(aplikacja, std::move(zadanie), Qt::QueuedConnection);
}

std::optional<std::string> OknoGlowneAplikacji::KopiaBazyDoFolderu() {
    QString sciezka;
    if (!FormMain || !FormMain->KopiaBazyDoFolderu(FormMain, sciezka))
        return std::nullopt;
    return sciezka.toStdString();
}

bool OknoGlowneAplikacji::UruchomZatrzymajSystem(int tryb) {
    if (FormMain)
        FormMain->UruchomZatrzymajSystem(tryb);
    // The result is whether the system runs after the call, read even when there is no main window
    // to do anything.
    return MozgIsRunning();
}

bool OknoGlowneAplikacji::PrzywrocBazeZdalnie(const std::string& plik) {
    // False without a main window; otherwise the main window's answer.
    return FormMain && FormMain->PrzywrocBazeZdalnie(FormMain, QString::fromStdString(plik));
}
