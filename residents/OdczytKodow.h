#pragma once
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/DataCzas.h"

class QWidget;

// What the capture dialogs offer the windows that read identifiers in: a
// code read by a reader of a board, or a transponder read at a controller's
// keypad, either of them typed instead. A window makes one per use, owned
// by itself, sets its options, calls one entry (which shows it modally)
// and frees it; the window checks first that the system runs.

// A code as a capture gives it: its kind, serial in stored form, counter and
// validity period (both bounds 0 for a permanent identifier).
struct KodOdczytany {
    int rodzaj = 0;
    std::string kod;
    std::int32_t licznik = 0;
    DataCzas od{};
    DataCzas do_{};
};

// Codes come from the buses and controllers that only the running logic
// serves: false, with the operator warned why nothing is read, while it is
// stopped.
bool SystemDziala(QWidget* okno, const QString& tytul, const QString& tekst);

// The options and results both captures share.
class OdczytKodu {
public:
    virtual ~OdczytKodu() = default;
    // "&Kolejny użytkownik" is offered; it is until this says otherwise.
    virtual void UstawKolejny(bool kolejny) = 0;
    // "&Nie zamykaj".
    virtual void UstawNieZamykaj(bool nieZamykaj) = 0;
    // "&Dodaj kolejny": the caller may tick, clear or disable it before the
    // entry, and repeats the capture while an entry succeeds with it ticked.
    virtual void UstawCBIdentWiele(bool zaznaczony, bool wlaczony) = 0;
    virtual bool CBIdentWiele() const = 0;
    // The capture was closed with "&OK", not with "&Kolejny użytkownik".
    virtual bool ZamknietoOk() const = 0;
};

// The capture through the readers of the boards: remote controls (kind 1),
// licence plates (3) and temporary codes (4). Each entry is false when
// cancelled; on true the kind is the one finally chosen (the kind given
// selects the first one shown: 1, 3 or 4, anything else 1) and the code is
// the serial in stored form, at most 32 characters. bezSprawdzeniaCzytnikow
// skips the refusal when the installation has no reader.
class OdczytIdentyfikatora : public OdczytKodu {
public:
    // With the validity period: both bounds 0 for a permanent identifier.
    virtual bool OdczytajZOkresem(int& rodzaj, std::string& kod, std::int32_t& licznik, bool bezSprawdzeniaCzytnikow,
                                  DataCzas& od, DataCzas& do_) = 0;
    virtual bool Odczytaj(int& rodzaj, std::string& kod, std::int32_t& licznik, bool bezSprawdzeniaCzytnikow) = 0;
    // Finds a stored identifier: its serial.
    virtual bool Szukaj(int& rodzaj, std::string& kod, std::int32_t& licznik, bool bezSprawdzeniaCzytnikow) = 0;
};

// The capture through the controllers' keypads: transponders (kind 2).
class OdczytTranspondera : public OdczytKodu {
public:
    virtual bool Odczytaj(std::string& kod, bool bezSprawdzeniaCentral) = 0;
    virtual bool Szukaj(std::string& kod, bool bezSprawdzeniaCentral) = 0;
};

// The captures live in a window folder the residents' windows do not link:
// the desk installs their makers at start-up, tests install stand-ins.
struct OdczytyKodow {
    std::function<std::unique_ptr<OdczytIdentyfikatora>(QWidget* wlasciciel)> identyfikator;
    std::function<std::unique_ptr<OdczytTranspondera>(QWidget* wlasciciel)> transponder;
};
void UstawOdczytyKodow(OdczytyKodow odczyty);
// A new capture owned by the window; null while none is installed.
std::unique_ptr<OdczytIdentyfikatora> UtworzOdczytIdentyfikatora(QWidget* wlasciciel);
std::unique_ptr<OdczytTranspondera> UtworzOdczytTranspondera(QWidget* wlasciciel);
