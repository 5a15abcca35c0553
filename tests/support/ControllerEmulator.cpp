/*
 * Emulates intercom controllers behind a pseudo-terminal. A thread started in the constructor
 * reads bytes, cuts them into frames and answers each command, while the test's thread adds
 * controllers and reads back what they received. Both sides share controllers_ under mutex_, and
 * the answer is paced and written outside the lock. Commands for a serial number that was never
 * added go unanswered.
 */
#include "tests/support/ControllerEmulator.h"

#include <algorithm>

using namespace std::chrono_literals;

// thread_ is declared last, so it starts only after every other member is built.
ControllerEmulator::ControllerEmulator(PtyPeer& peer, bool paced)
    : peer_(peer), paced_(paced), thread_([this] { run(); }) {}

// The thread stops after its current read, which waits up to 5 ms, and after any answer it is
// pacing.
ControllerEmulator::~ControllerEmulator() {
    stop_ = true;
    thread_.join();
}

// Multiplying before dividing keeps the fraction: each byte takes 10 × 10^9 / 19200, about 520833
// ns.
std::chrono::nanoseconds ControllerEmulator::frameTime() {
    // A start bit, 8 data bits and a stop bit per byte.
    return std::chrono::nanoseconds(std::int64_t(centrala::frameLength) * 10 * 1'000'000'000 / 19200);
}

// Adding a serial number again changes only its type, version and firmware; its memory, writes and
// counts stay.
void ControllerEmulator::add(std::uint16_t serial, std::uint8_t type, std::uint8_t version, std::uint16_t firmware) {
    std::lock_guard lock(mutex_);
    Controller& c = controllers_[serial];
    c.type = type;
    c.version = version;
    c.firmware = firmware;
}

void ControllerEmulator::setAddress(std::uint16_t serial, std::uint16_t address) {
    std::lock_guard lock(mutex_);
    controllers_.at(serial).address = address;
}

// dropNext starts true, so DropEveryOther drops the first command after this call.
void ControllerEmulator::setFault(std::uint16_t serial, Fault fault, int commands) {
    std::lock_guard lock(mutex_);
    Controller& c = controllers_.at(serial);
    c.fault = fault;
    c.faultLeft = commands;
    c.dropNext = true;
}

std::vector<std::uint8_t> ControllerEmulator::memory(std::uint16_t serial) const {
    std::lock_guard lock(mutex_);
    return controllers_.at(serial).memory;
}

// The count is cut to the room that is left: 4 bytes at offset 65534 write only 2.
void ControllerEmulator::setMemory(std::uint16_t serial, std::size_t offset, const std::vector<std::uint8_t>& bytes) {
    std::lock_guard lock(mutex_);
    auto& m = controllers_.at(serial).memory;
    std::copy_n(bytes.begin(), std::min(bytes.size(), m.size() - std::min(offset, m.size())), m.begin() + offset);
}

std::vector<std::uint16_t> ControllerEmulator::writes(std::uint16_t serial) const {
    std::lock_guard lock(mutex_);
    return controllers_.at(serial).writes;
}

void ControllerEmulator::clearWrites(std::uint16_t serial) {
    std::lock_guard lock(mutex_);
    controllers_.at(serial).writes.clear();
}

int ControllerEmulator::commands(std::uint16_t serial, std::uint8_t code) const {
    std::lock_guard lock(mutex_);
    const auto& c = controllers_.at(serial).commands;
    const auto it = c.find(code);
    return it == c.end() ? 0 : it->second;
}

std::uint16_t ControllerEmulator::lastSender(std::uint16_t serial) const {
    std::lock_guard lock(mutex_);
    return controllers_.at(serial).sender;
}

// Bytes before a frame's start are thrown away. A frame that fails to decode loses one byte, so
// the search resumes just after its start.
void ControllerEmulator::run() {
    std::vector<std::uint8_t> pending;
    while (!stop_) {
        const std::vector<std::uint8_t> bytes = peer_.read(256, 5ms);
        pending.insert(pending.end(), bytes.begin(), bytes.end());
        for (;;) {
            const std::size_t start = centrala::syncStart(pending);
            pending.erase(pending.begin(), pending.begin() + std::ptrdiff_t(start));
            if (pending.size() < centrala::frameLength)
                break;
            if (const auto frame = centrala::decodeFrame(pending)) {
                serve(*frame);
                pending.erase(pending.begin(), pending.begin() + centrala::frameLength);
            } else {
                pending.erase(pending.begin());
            }
        }
    }
}

void ControllerEmulator::serve(const centrala::Decoded& command) {
    const centrala::FrameValues& in = command.values;
    if (in.code < 9 || in.code > 11)
        return;
    centrala::FrameValues out{in.code, 0, in.b, {}, in.a};
    {
        std::lock_guard lock(mutex_);
        const auto it = controllers_.find(in.a);
        if (it == controllers_.end())
            return;
        Controller& c = it->second;
        // Counts and the sender are recorded before the fault is applied, so silenced and dropped
        // commands still show in commands() and lastSender().
        ++c.commands[in.code];
        c.sender = in.address;
        if (c.address != 0)
            out.address = c.address;
        // A faultLeft of 0 means no fault, and a negative count never reaches 0, so that fault
        // lasts. With a count of 4 and DropEveryOther, commands 1 and 3 go unanswered, 2 and 4 are
        // answered, and from 5 on all are answered.
        const Fault fault = c.faultLeft == 0 ? Fault::None : c.fault;
        if (c.faultLeft > 0)
            --c.faultLeft;
        if (fault == Fault::Silence)
            return;
        if (fault == Fault::DropEveryOther) {
            const bool drop = c.dropNext;
            c.dropNext = !c.dropNext;
            if (drop)
                return;
        }
        const std::size_t offset = in.b;
        switch (in.code) {
        case 9:
            // Type 0x12 and version 0x03 give 0x1203; the firmware goes high byte first, so 0x0100
            // becomes 01 00.
            out.b = static_cast<std::uint16_t>(c.type << 8 | c.version);
            out.data = {static_cast<std::uint8_t>(c.firmware >> 8), static_cast<std::uint8_t>(c.firmware), 0, 0};
            break;
        case 10:
            for (std::size_t i = 0; i < 4; ++i)
                out.data[i] = offset + i < memorySize ? c.memory[offset + i] : 0xFF;
            break;
        case 11:
            for (std::size_t i = 0; i < 4 && offset + i < memorySize; ++i)
                c.memory[offset + i] = in.data[i];
            c.writes.push_back(in.b);
            out.data = in.data;
            if (fault == Fault::WrongEcho)
                out.data[3] ^= 0x01;
            break;
        }
    }
    // Sleeping outside the lock keeps the test's calls from blocking; the two frame times stand
    // for the wire time of the command and of the answer.
    if (paced_)
        std::this_thread::sleep_for(2 * frameTime());
    const centrala::Frame frame = centrala::encodeFrame(out);
    peer_.write(frame);
}
