#include "designer/PracaWWatku.h"

#include <QEventLoop>
#include <QScopeGuard>
#include <QWidget>

#include <exception>
#include <string>
#include <thread>

#include "core/ZapiszWyjatek.h"
#include "database/TDM.h"
#include "platform/ui/Klepsydra.h"

namespace db = platform::db;

bool PracaWWatku(QWidget& okno, const std::function<bool(db::Connection&)>& praca) {
    const db::Connection& wzor = DM->FDConnection;
    const std::string host = wzor.host(), baza = wzor.database(), uzytkownik = wzor.user(), haslo = wzor.password();
    const int port = wzor.port();

    const Klepsydra klepsydra;
    okno.setEnabled(false);
    bool wynik = false;
    QEventLoop petla;
    std::thread watek([&] {
        try {
            db::Connection polaczenie;
            polaczenie.setHost(host);
            polaczenie.setPort(port);
            polaczenie.setDatabase(baza);
            polaczenie.setUser(uzytkownik);
            polaczenie.setPassword(haslo);
            polaczenie.setConnectTimeout(TDM::CzasPolaczenia);
            wynik = praca(polaczenie);
        } catch (const std::exception& e) {
            ZapiszWyjatek(e, "PracaWWatku", __LINE__);
        } catch (...) {
            // Anything else would end the process from this thread.
            ZapiszWyjatek("unknown exception", "PracaWWatku", __LINE__);
        }
        // Queued: delivered once the loop runs, even when the thread ends
        // before it starts.
        QMetaObject::invokeMethod(&petla, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // Also when an exception of a handler leaves the loop: the thread works
    // on these locals, and the window must not stay disabled.
    const auto koniec = qScopeGuard([&] {
        watek.join();
        okno.setEnabled(true);
    });
    petla.exec();
    return wynik;
}
