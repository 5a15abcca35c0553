#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "core/Object_Magistrala.h"
#include "devices/RamkaMagistrali.h"
#include "platform/messages/WindowHandle.h"
#include "platform/serial/SerialPort.h"

// The port and poll thread of one I/O bus: the thread sweeps the board
// addresses without end, sends each registered board its poll frame and
// stores the board's answer in the bus image, and tells the main window
// about changes with posted messages only (a full close joins this thread,
// so it must never wait for the main thread).
//
// A lost port (unplugged adapter, failed open, an exception in the loop) is
// not the end: the thread keeps the bus marked lost and tries the port again
// once a second, so a device that comes back is picked up without a restart.
class PetlaMagistraliSzeregowa final : public PetlaMagistrali {
public:
    using Zegar = std::chrono::steady_clock;

    // The 20 idle waits of 1 ms after a board's last byte, as one deadline.
    static constexpr std::chrono::milliseconds OdstepBajtow{20};
    // Names another deadline in milliseconds. The tests set it: their boards
    // are threads of a busy machine, which its scheduler may keep from
    // answering for longer than a real board ever takes, and a late answer
    // would then be taken for the next board's.
    static constexpr const char* ZmiennaOdstepuBajtow = "KANDOR_BUS_REPLY_MS";
    static constexpr std::chrono::seconds OdstepPonowien{1};
    // A sweep in which no board answered waits this long, so an empty bus
    // or a port that fails at once does not keep a core busy (the thread
    // runs at a real-time priority where it may).
    static constexpr std::chrono::milliseconds PrzerwaPustegoPrzebiegu{5};
    // How much longer than its wire time a frame may take to leave the
    // port; past it the adapter counts as wedged and the bus as lost.
    static constexpr std::chrono::milliseconds ZapasWyslania{100};

    explicit PetlaMagistraliSzeregowa(Object_Magistrala& magistrala);
    ~PetlaMagistraliSzeregowa() override;
    PetlaMagistraliSzeregowa(const PetlaMagistraliSzeregowa&) = delete;
    PetlaMagistraliSzeregowa& operator=(const PetlaMagistraliSzeregowa&) = delete;

    // Tests only: the poll thread calls it before each try of a lost port,
    // with the stop request, so that a test can hold a try until a full close
    // is under way. Read once a try, never in an exchange.
    using Wstrzymanie = void (*)(const std::atomic<bool>& stop);
    static inline std::atomic<Wstrzymanie> PrzedPonowieniem{nullptr};

    bool Otworz(bool ponownie) override;
    void Zamknij(bool zostawWatek) override;
    bool PortOtwarty() const override { return port_.isOpen(); }
    bool WatekDziala() const override { return watekDziala_; }

private:
    void Watek();
    // How a port failed in an exchange.
    enum class Utrata {
        Brak,
        // The device has gone: one try at once catches a line that only
        // hiccuped.
        Urzadzenie,
        // The port is open but sends nothing: tried again after a pause, as
        // a reopen at once would only wedge again.
        Zawieszenie,
    };

    // Polls the board at the address; true when it answered.
    bool Przebieg(int adres, std::uint32_t& bledy);
    // One frame out and its reply in; the poll's status. Caller holds
    // blokadaPortu_.
    std::uint32_t Wymiana(int adres, std::uint8_t rodzaj, std::optional<std::uint8_t> wyjscia, bus::Reply& odpowiedz,
                          Utrata& utrata);
    // Opens and configures the port; caller holds blokadaPortu_.
    bool OtworzPort();
    void OznaczUtracona(bool odrazu);
    void PonowPort();
    // Waits up to the time given or until a full close wakes the thread.
    void Czekaj(Zegar::duration ile);
    void ZakonczWatek();

    Object_Magistrala& magistrala_;
    // OdstepBajtow, or what the variable names when the loop is made.
    const std::chrono::milliseconds odstepBajtow_;
    platform::serial::SerialPort port_;
    // The port is the poll thread's while it polls; the main thread's open
    // and close take it between two polls.
    std::mutex blokadaPortu_;

    std::thread watek_;
    std::atomic<bool> watekDziala_{false};
    std::mutex blokadaStopu_;
    std::condition_variable budzik_;
    // Set under blokadaStopu_ so that a wait cannot miss it; read without it
    // at every address of a sweep.
    std::atomic<bool> stop_{false};

    // The thread's own: when the lost port is tried next.
    Zegar::time_point nastepnaProba_{};
    // The thread's own: when a lost port was last tried at once.
    Zegar::time_point ostatniaProbaOdrazu_{};
    std::uint32_t zapytania_ = 0;
    std::uint32_t odpowiedzi_ = 0;

    // The bus's one waiting message of each kind: a busy main window finds
    // one "inputs changed" and one "board status" of this bus, however
    // many changes the sweeps made meanwhile.
    const std::shared_ptr<platform::CoalescedMessage> zmianaWejsc_ = std::make_shared<platform::CoalescedMessage>();
    const std::shared_ptr<platform::CoalescedMessage> zmianaStanu_ = std::make_shared<platform::CoalescedMessage>();
};

// The factory the device layer installs for every bus.
std::unique_ptr<PetlaMagistrali> UtworzPetleMagistrali(Object_Magistrala& magistrala);
