#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class Object_Zarvo_Centrala;

// A network scan of one controller line, without a window: every serial
// number of a range is asked for its type (command 9) through a probe record
// of its own, which the controller tick serves while the scan lives. A port
// that was not open is opened for the scan and closed after it, unless a
// controller uses it by then. Krok never waits; the caller's timer steps
// it. Main thread only.
class SkanowanieCentral {
public:
    struct Odkryta {
        int NumerSeryjny = 0;
        int Com = 0;
        std::uint8_t Typ = 0;
        std::uint8_t Wersja = 0;
        int Pojemnosc = 0;
        // The network address it answered from; 0 when it answered from its
        // serial number.
        int Adres = 0;
    };

    // A serial number unanswered this long is passed over, with no resend.
    static constexpr std::uint32_t CzekanieMs = 250;
    static constexpr std::uint16_t AdresPC = 0xFFFF;
    static constexpr int RundyPauzy = 1000;

    SkanowanieCentral(int com, int od, int doNumeru, std::function<void(const std::string&)> log);
    ~SkanowanieCentral();
    SkanowanieCentral(const SkanowanieCentral&) = delete;
    SkanowanieCentral& operator=(const SkanowanieCentral&) = delete;

    // False once the scan has ended.
    bool Krok();
    void Zatrzymaj() { praca_ = false; }
    bool Zakonczony() const { return zakonczony_; }
    // The serial number asked now; after a whole range, the last one.
    int Biezacy() const { return numer_ > do_ && do_ >= od_ ? do_ : numer_; }
    const std::vector<Odkryta>& Odkryte() const { return odkryte_; }

private:
    void Zakoncz();
    // Off the tick, and the port closed when the scan opened it.
    void Odlacz();
    bool PortUzywany() const;
    bool ModelWymieniony() const;
    void Log(const std::string& linia);

    int com_;
    int od_;
    int do_;
    std::function<void(const std::string&)> log_;
    std::unique_ptr<Object_Zarvo_Centrala> sonda_;
    bool otwartyPrzezSkan_ = false;
    // The port's record was made for the scan: no configured controller had
    // one, and none should stay behind it (the diagnostics tree lists every
    // record as a controller network).
    bool portSkanu_ = false;
    // The probe was put on the tick of the controllers' container.
    bool naTaktach_ = false;
    bool rozpoczety_ = false;
    bool zakonczony_ = false;
    bool praca_ = true;
    int numer_ = 0;
    bool wyslane_ = false;
    int pauza_ = 0;
    std::uint32_t start_ = 0;
    std::uint32_t startNumeru_ = 0;
    std::vector<Odkryta> odkryte_;
};
