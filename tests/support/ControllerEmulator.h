#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "devices/RamkaCentrali.h"
#include "tests/support/PtyPeer.h"

// Intercom controllers with memory on the far end of a controller line, for
// tests and benchmarks: each serial number has a 64 KB memory and answers
// commands 9 (type), 10 (read a word) and 11 (write a word) on its own
// thread, each answer after the wire time of the command and the answer at
// 19200 8N1, as a real line takes them. Faults are set per serial number.
class ControllerEmulator {
public:
    static constexpr std::size_t memorySize = 65536;

    enum class Fault {
        None,
        // No answer at all.
        Silence,
        // Command 11 is answered with the last data byte changed.
        WrongEcho,
        // Every other command goes unanswered.
        DropEveryOther,
    };

    // Starts serving at once; paced false answers as soon as a command came.
    explicit ControllerEmulator(PtyPeer& peer, bool paced = true);
    ~ControllerEmulator();
    ControllerEmulator(const ControllerEmulator&) = delete;
    ControllerEmulator& operator=(const ControllerEmulator&) = delete;

    // A controller with its memory all 0xFF.
    void add(std::uint16_t serial, std::uint8_t type, std::uint8_t version, std::uint16_t firmware = 0x0100);
    // Answers from this network address instead of the serial number, as a
    // controller that was given one does.
    void setAddress(std::uint16_t serial, std::uint16_t address);
    // The fault lasts for the given number of commands (negative: for good).
    void setFault(std::uint16_t serial, Fault fault, int commands = -1);

    std::vector<std::uint8_t> memory(std::uint16_t serial) const;
    void setMemory(std::uint16_t serial, std::size_t offset, const std::vector<std::uint8_t>& bytes);
    // The offsets of the words written with command 11, in order.
    std::vector<std::uint16_t> writes(std::uint16_t serial) const;
    void clearWrites(std::uint16_t serial);
    // Commands of each code received for the serial number.
    int commands(std::uint16_t serial, std::uint8_t code) const;
    // The sender's address of the last command received for the serial number.
    std::uint16_t lastSender(std::uint16_t serial) const;

    // The time one frame takes on the line at 19200 8N1.
    static std::chrono::nanoseconds frameTime();

private:
    struct Controller {
        std::uint8_t type = 0;
        std::uint8_t version = 0;
        std::uint16_t firmware = 0;
        std::vector<std::uint8_t> memory = std::vector<std::uint8_t>(memorySize, 0xFF);
        std::vector<std::uint16_t> writes;
        std::map<std::uint8_t, int> commands;
        std::uint16_t sender = 0;
        std::uint16_t address = 0;
        Fault fault = Fault::None;
        int faultLeft = 0;
        bool dropNext = false;
    };

    void run();
    void serve(const centrala::Decoded& command);

    PtyPeer& peer_;
    const bool paced_;
    mutable std::mutex mutex_;
    std::map<std::uint16_t, Controller> controllers_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};
