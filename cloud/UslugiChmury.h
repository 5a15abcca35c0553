#pragma once
#include <functional>
#include <optional>
#include <string>

// What the cloud link takes from the windows above it. The desk program
// installs both at start-up; tests install their own.

// The options the link starts with, as the options window holds them.
struct UstawieniaChmury {
    std::string CloudAddress;
    std::string FacilityId;
    // The main window's facility key.
    std::string FacilityKey;
    // The port the facility tells the cloud it is reached on; only
    // reported at login.
    std::string FacilityPort;
    // The port the local remote-control endpoint listens on.
    int PortNasluchu = 443;
    std::string CertFile;
    std::string KeyFile;
};

// Read on the main thread only.
class ZrodloUstawienChmury {
public:
    virtual ~ZrodloUstawienChmury() = default;
    virtual UstawieniaChmury Ustawienia() = 0;
};

// Hands work to the main thread from any thread: the task runs there later,
// between ticks, in the order handed over. The caller never waits for it.
class WatekGlownyChmury {
public:
    virtual ~WatekGlownyChmury() = default;
    virtual void Zlec(std::function<void()> zadanie) = 0;
};

// The main window's routines the cloud's actions need. Main thread only;
// each may run the event loop while it waits for a dialog or a child
// process.
class OknoGlowneChmury {
public:
    virtual ~OknoGlowneChmury() = default;
    // A backup into the options' backup folder, without questions; its file,
    // or nothing when none was made.
    virtual std::optional<std::string> KopiaBazyDoFolderu() = 0;
    // Stops (0) or starts (1) the system as the menu does, questions and
    // login included; whether the system runs afterwards.
    virtual bool UruchomZatrzymajSystem(int tryb) = 0;
    // Stops the system, restores the file, brings the database up to date
    // and starts the system again when it was running; true on success.
    virtual bool PrzywrocBazeZdalnie(const std::string& plik) = 0;
};
