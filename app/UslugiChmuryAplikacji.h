#pragma once
#include "cloud/UslugiChmury.h"

// The cloud link's view of the desk: the options window's controls and the
// main window's facility key.
class UstawieniaChmuryOpcji : public ZrodloUstawienChmury {
public:
    UstawieniaChmury Ustawienia() override;
};

// Tasks queued to the application object, which lives on the main thread.
class WatekGlownyAplikacji : public WatekGlownyChmury {
public:
    void Zlec(std::function<void()> zadanie) override;
};

// The main window's routines, for the cloud's backups, restores and remote
// stop and start.
class OknoGlowneAplikacji : public OknoGlowneChmury {
public:
    std::optional<std::string> KopiaBazyDoFolderu() override;
    bool UruchomZatrzymajSystem(int tryb) override;
    bool PrzywrocBazeZdalnie(const std::string& plik) override;
};

// The port of the local remote-control endpoint: KANDOR_CLOUD_LISTEN_PORT,
// else the setting "PortNasluchu", else 443. Moved for an installation
// that may not listen on 443 and for tests.
int PortNasluchuChmury();
