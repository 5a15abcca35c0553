#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/Komunikaty.h"
#include "core/Object_Magistrala.h"
#include "core/Objects_globals.h"
#include "core/TCPUMonitor.h"
#include "devices/PetlaMagistrali.h"
#include "devices/RamkaMagistrali.h"
#include "devices/Urzadzenia.h"
#include "tests/support/BoardSimulator.h"
#include "tests/support/TemporaryHome.h"
#include "tests/support/ThreadIds.h"
#include "tests/support/ModelSupport.h"
#include "tests/support/PtyPeer.h"
#include "tests/support/RecordingWindow.h"
#include "tests/support/TemporaryHome.h"

namespace {

using namespace std::chrono_literals;
using Answer = BoardSimulator::Answer;
using Bytes = std::vector<std::uint8_t>;

// Generous: the sanitizer builds run the poll loop many times slower.
bool eventually(const std::function<bool()>& condition, std::chrono::seconds deadline = 20s) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

bool pollThreadNamed() {
    for (int id : threadIds())
        if (CPUMonitor->NazwaWatku(id) == "Magistrala_Thread")
            return true;
    return false;
}

// A bus on the simulator's pseudo-terminal, opened by the device layer's
// factory as the runtime opens it; the window records what the thread posts.
struct Bus {
    Bus(int com, int version) : peer(com), simulator(peer, version), magistrala(1) {
        InicjujGlobalne();
        RejestrujUrzadzenia();
        magistrala.Com = com;
        magistrala.Wersja = version;
    }

    void open() {
        ASSERT_TRUE(magistrala.Otworz(false));
        EXPECT_TRUE(magistrala.Aktywna);
        EXPECT_TRUE(magistrala.PortOtwarty());
    }

    // Enough polls of the board for every change they bring to have been
    // stored and reported.
    void waitPolls(std::uint16_t address, std::size_t more) {
        const auto target = simulator.board(address).polls + more;
        ASSERT_TRUE(eventually([&] { return simulator.board(address).polls >= target; }));
    }

    GlobalModel model;
    RecordingWindow window;
    PtyPeer peer;
    BoardSimulator simulator;
    Object_Magistrala magistrala; // last: closed before the simulator stops
};

TEST(PetlaMagistrali, InputsAndReadingsOfBothKindsReachTheImage) {
    Bus bus(51, 2);
    bus.simulator.addBoard(300, bus::ioBoardKind);
    bus.simulator.setInputs(300, 0x15);
    bus.simulator.setPendingReading(300, {"0", 0x1234, 9});
    bus.simulator.addBoard(4095, bus::plateReaderKind);
    bus.simulator.setPendingReading(4095, {"WX1234", 0, 0});
    bus.magistrala.DodajKarte(300, bus::ioBoardKind);
    bus.magistrala.DodajKarte(4095, bus::plateReaderKind);
    bus.open();

    ASSERT_TRUE(eventually([&] { return bus.magistrala.JestKod(300) && bus.magistrala.JestKod(4095); }));
    ASSERT_TRUE(eventually([&] { return bus.magistrala.Wpis(300).Wejscia == 0x15; }));
    EXPECT_EQ(bus.magistrala.Status(300), StatusOk);
    EXPECT_EQ(bus.magistrala.Status(4095), StatusOk);

    const OdczytKarty code = bus.magistrala.PobierzKod(300);
    EXPECT_EQ(code.Kod, "0");
    EXPECT_EQ(code.Licznik, 0x1234);
    EXPECT_EQ(code.Przycisk, 9);
    EXPECT_EQ(bus.magistrala.PobierzKod(4095).Kod, "WX1234");

    // A reading is sent once: later polls bring inputs only.
    bus.waitPolls(300, 2);
    EXPECT_FALSE(bus.magistrala.JestKod(300));
    EXPECT_NE(bus.magistrala.OstatniaOdpowiedz.load(), 0u);
    EXPECT_EQ(bus.simulator.badFrames(), 0u);

    bus.simulator.setInputs(300, 0x02);
    ASSERT_TRUE(eventually([&] { return bus.magistrala.StanWejscia(300, 2) && !bus.magistrala.StanWejscia(300, 1); }));
    EXPECT_GE(bus.window.count(WM_WEJSCIA_WYJSCIA), 1);
    for (const auto& m : bus.window.messages())
        EXPECT_FALSE(m.sent) << m.message;
}

TEST(PetlaMagistrali, OutputsGoOutUntilAcknowledgedAndThenNoMore) {
    Bus bus(52, 1);
    bus.simulator.addBoard(5, bus::ioBoardKind);
    bus.magistrala.DodajKarte(5, bus::ioBoardKind);
    bus.open();

    // A new board is sent its outputs (all off) at once.
    ASSERT_TRUE(eventually([&] { return bus.simulator.board(5).outputs == 0; }));

    bus.magistrala.UstawWyjscie(5, 2);
    bus.magistrala.UstawWyjscie(5, 6);
    ASSERT_TRUE(eventually([&] { return bus.magistrala.StanWyjscia(5, 2) && bus.magistrala.StanWyjscia(5, 6); }));
    EXPECT_EQ(bus.simulator.board(5).outputs, 0x22);
    EXPECT_FALSE(bus.magistrala.StanWyjscia(5, 1));

    // What is on the line now: address and check byte only.
    bus.simulator.stop();
    const Bytes line = bus.peer.read(16, 30s); // eight polls without an answer, each the whole reply deadline
    ASSERT_EQ(line.size(), 16u);
    const auto plain = bus::encodePollFrame(5, 1, std::nullopt);
    ASSERT_EQ(plain.size, 2u);
    std::size_t start = 0;
    while (start < line.size() && line[start] != plain.data[0])
        ++start;
    for (std::size_t i = start; i + 1 < line.size(); i += 2) {
        EXPECT_EQ(line[i], plain.data[0]) << "byte " << i;
        EXPECT_EQ(line[i + 1], plain.data[1]) << "byte " << i + 1;
    }
}

// The tick may want output 1 on before the poll thread reached a new board:
// the first poll still carries it, and it reads on only once acknowledged.
TEST(PetlaMagistrali, AnOutputWantedBeforeTheFirstPollGoesOut) {
    Bus bus(59, 1);
    bus.simulator.addBoard(6, bus::ioBoardKind);
    bus.magistrala.DodajKarte(6, bus::ioBoardKind);
    EXPECT_FALSE(bus.magistrala.StanWyjscia(6, 1)) << "nothing acknowledged before the first poll";
    bus.magistrala.UstawWyjscie(6, 1);
    bus.open();

    ASSERT_TRUE(eventually([&] { return bus.simulator.board(6).outputs == 0x01; }));
    ASSERT_TRUE(eventually([&] { return bus.magistrala.StanWyjscia(6, 1); }));
}

// A version 1 frame has seven address bits: a board stored above 127 on
// such a bus (a row no editor lets through) would go out as the board its
// low bits name, setting that board's outputs to its own and taking that
// board's inputs. It counts as not linked, so it is not polled at all.
TEST(PetlaMagistrali, ABoardPastItsBusVersionsAddressesIsNotPolledAsAnother) {
    Bus bus(63, 1);
    bus.simulator.addBoard(72, bus::ioBoardKind);
    bus.simulator.setInputs(72, 0x15);
    bus.magistrala.DodajKarte(72, bus::ioBoardKind);
    bus.magistrala.DodajKarte(200, bus::ioBoardKind); // 200 & 0x7F == 72
    bus.magistrala.UstawWyjscie(72, 1);
    bus.open();

    ASSERT_TRUE(eventually([&] { return bus.magistrala.StanWyjscia(72, 1); }));
    bus.waitPolls(72, 4);
    EXPECT_EQ(bus.simulator.board(72).outputs, 0x01);
    EXPECT_TRUE(bus.magistrala.StanWyjscia(72, 1));
    EXPECT_EQ(bus.magistrala.Wpis(200).Wejscia, 0);
}

TEST(PetlaMagistrali, SilentBoardIsReportedOnceAndRecovers) {
    Bus bus(53, 1);
    bus.simulator.addBoard(7, bus::ioBoardKind);
    bus.magistrala.DodajKarte(7, bus::ioBoardKind);
    bus.open();
    bus.waitPolls(7, 2);
    ASSERT_EQ(bus.magistrala.Status(7), StatusOk);
    bus.window.clear();

    bus.simulator.setAnswer(7, Answer::Silent);
    ASSERT_TRUE(eventually([&] { return bus.magistrala.Status(7) == StatusBrakOdpowiedzi; }));
    ASSERT_TRUE(eventually([&] { return bus.magistrala.BladWPrzebiegu.load(); }));
    bus.waitPolls(7, 3);
    EXPECT_EQ(bus.window.messages(), (std::vector<RecordingWindow::Message>{
                                         {WM_WEJSCIA_WYJSCIA, 0, 0, false}, {WM_STAN_KARTY, 53, 7, false}}));
    // A sweep without a new change clears the sweep's error mark.
    EXPECT_TRUE(eventually([&] { return !bus.magistrala.BladWPrzebiegu.load(); }));

    bus.window.clear();
    bus.simulator.setAnswer(7, Answer::Normal);
    ASSERT_TRUE(eventually([&] { return bus.magistrala.Status(7) == StatusOk; }));
    bus.waitPolls(7, 2);
    EXPECT_EQ(bus.window.messages(), (std::vector<RecordingWindow::Message>{
                                         {WM_WEJSCIA_WYJSCIA, 0, 0, false}, {WM_STAN_KARTY, 53, 7, false}}));
}

// While the main window is busy, the bus keeps one message of each kind
// waiting for it, however many changes its sweeps make meanwhile.
TEST(PetlaMagistrali, ABusyWindowFindsOneInputsAndOneStatusMessageOfTheBus) {
    using M = RecordingWindow::Message;
    Bus bus(60, 1);
    for (const std::uint16_t address : {8, 9}) {
        bus.simulator.addBoard(address, bus::ioBoardKind);
        bus.magistrala.DodajKarte(address, bus::ioBoardKind);
    }
    bus.open();
    ASSERT_TRUE(eventually([&] { return bus.magistrala.Status(8) == StatusOk && bus.magistrala.Status(9) == StatusOk; }));
    bus.waitPolls(9, 2);
    bus.window.clear();

    // The next poll of the board comes after whatever its last one posted.
    const auto turn = [&](std::uint16_t address, Answer answer, std::uint32_t status) {
        bus.simulator.setAnswer(address, answer);
        ASSERT_TRUE(eventually([&] { return bus.magistrala.Status(address) == status; }));
        bus.waitPolls(address, 1);
    };
    for (std::uint8_t inputs = 1; inputs <= 5; ++inputs) {
        bus.simulator.setInputs(8, inputs);
        ASSERT_TRUE(eventually([&] { return bus.magistrala.Wpis(8).Wejscia == inputs; }));
    }
    turn(8, Answer::Silent, StatusBrakOdpowiedzi);
    EXPECT_EQ(bus.window.messages(), (std::vector<M>{{WM_WEJSCIA_WYJSCIA, 0, 0, false}, {WM_STAN_KARTY, 60, 8, false}}))
        << "one board: its address";
    turn(9, Answer::Silent, StatusBrakOdpowiedzi);
    EXPECT_EQ(bus.window.messages(), (std::vector<M>{{WM_WEJSCIA_WYJSCIA, 0, 0, false}, {WM_STAN_KARTY, 60, -1, false}}))
        << "two boards: every board of the bus";

    bus.window.clear(); // handled: the next change is posted again
    turn(8, Answer::Normal, StatusOk);
    EXPECT_EQ(bus.window.messages(), (std::vector<M>{{WM_WEJSCIA_WYJSCIA, 0, 0, false}, {WM_STAN_KARTY, 60, 8, false}}));
}

TEST(PetlaMagistrali, RefusedRepliesStoreNothingAndAcknowledgeNoOutputs) {
    struct Case {
        const char* name;
        Answer answer;
        std::optional<Bytes> garbage;
        std::uint32_t status;
    };
    const Case cases[] = {
        {"wrong check byte", Answer::BadCheck, std::nullopt, StatusBladSumy},
        {"a lone check byte", Answer::Garbage, Bytes{0x3A}, StatusBladNieznany},
        {"longer than the receive buffer", Answer::Garbage, Bytes(200, 0x45), StatusBladNieznany},
        {"stops before its check byte", Answer::Garbage, Bytes{0x45, 0x46}, StatusBrakOdpowiedzi},
    };
    Bus bus(54, 2);
    bus.simulator.addBoard(300, bus::ioBoardKind);
    bus.magistrala.DodajKarte(300, bus::ioBoardKind);
    bus.open();
    int output = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bus.simulator.setAnswer(300, Answer::Normal);
        bus.simulator.setInputs(300, 0);
        ASSERT_TRUE(eventually([&] { return bus.magistrala.Status(300) == StatusOk; }));
        bus.waitPolls(300, 1);

        // The board turns bad first; only then do its inputs and the wanted
        // outputs change, so no good reply can carry them.
        if (c.garbage)
            bus.simulator.setGarbage(300, *c.garbage);
        bus.simulator.setAnswer(300, c.answer);
        ASSERT_TRUE(eventually([&] { return bus.magistrala.Status(300) == c.status; }));
        bus.waitPolls(300, 1);
        const std::uint32_t lastAnswer = bus.magistrala.OstatniaOdpowiedz;
        bus.simulator.setInputs(300, 0x3F);
        ++output;
        bus.magistrala.UstawWyjscie(300, output);
        bus.waitPolls(300, 2);

        const WpisKarty entry = bus.magistrala.Wpis(300);
        EXPECT_EQ(entry.Status, c.status);
        EXPECT_EQ(entry.Wejscia, 0);
        EXPECT_FALSE(bus.magistrala.StanWyjscia(300, output));
        EXPECT_EQ(bus.magistrala.OstatniaOdpowiedz.load(), lastAnswer);
        // The frames did carry the outputs: only the reply was refused.
        EXPECT_EQ(bus.simulator.board(300).outputs, entry.WyjsciaZadane);
        if (c.garbage)
            bus.simulator.setGarbage(300, {});
    }
}

TEST(PetlaMagistrali, LostPortComesBackByItself) {
    Bus bus(55, 1);
    bus.simulator.addBoard(1, bus::ioBoardKind);
    bus.simulator.setInputs(1, 0x01);
    bus.magistrala.DodajKarte(1, bus::ioBoardKind);
    bus.open();
    ASSERT_TRUE(eventually([&] { return bus.magistrala.StanWejscia(1, 1); }));

    bus.simulator.stop();
    bus.peer.hangUp();
    ASSERT_TRUE(eventually([&] { return bus.magistrala.Utracona.load(); }));
    EXPECT_FALSE(bus.magistrala.Aktywna);
    EXPECT_FALSE(bus.magistrala.PortOtwarty());
    EXPECT_NE(bus.magistrala.Status(1), StatusOk);

    bus.peer.reopen();
    bus.simulator.start();
    bus.simulator.setInputs(1, 0x04);
    ASSERT_TRUE(eventually([&] { return bus.magistrala.StanWejscia(1, 3); }));
    EXPECT_TRUE(bus.magistrala.Aktywna);
    EXPECT_FALSE(bus.magistrala.Utracona);
    EXPECT_TRUE(bus.magistrala.PortOtwarty());
    EXPECT_EQ(bus.magistrala.Status(1), StatusOk);
}

TEST(PetlaMagistrali, PortMissingAtOpenIsTriedAgain) {
    Bus bus(56, 1);
    bus.simulator.addBoard(2, bus::ioBoardKind);
    bus.simulator.setInputs(2, 0x08);
    bus.magistrala.DodajKarte(2, bus::ioBoardKind);
    bus.simulator.stop();
    bus.peer.hangUp();

    EXPECT_FALSE(bus.magistrala.Otworz(false));
    EXPECT_TRUE(bus.magistrala.Utracona);
    EXPECT_FALSE(bus.magistrala.Aktywna);

    bus.peer.reopen();
    bus.simulator.start();
    ASSERT_TRUE(eventually([&] { return bus.magistrala.StanWejscia(2, 4); }));
    EXPECT_TRUE(bus.magistrala.Aktywna);
    EXPECT_FALSE(bus.magistrala.Utracona);
}

TEST(PetlaMagistrali, FullCloseEndsThePollThread) {
    Bus bus(57, 1);
    bus.simulator.addBoard(3, bus::ioBoardKind);
    bus.magistrala.DodajKarte(3, bus::ioBoardKind);
    const auto before = threadIds().size();
    bus.open();
    bus.waitPolls(3, 2);
    EXPECT_EQ(threadIds().size(), before + 1);
    EXPECT_TRUE(pollThreadNamed());

    bus.magistrala.Zamknij(false);
    EXPECT_FALSE(bus.magistrala.Aktywna);
    EXPECT_FALSE(bus.magistrala.Utracona);
    EXPECT_FALSE(bus.magistrala.PortOtwarty());
    EXPECT_EQ(threadIds().size(), before);
    EXPECT_FALSE(pollThreadNamed());

    // And it opens again with a new thread.
    bus.open();
    bus.waitPolls(3, 2);
    EXPECT_EQ(threadIds().size(), before + 1);
}

// The stop of the system closes every bus on the main thread: a close waits
// for the poll under way, never for the rest of a sweep nor for the lost
// port's next try.
TEST(PetlaMagistrali, AFullCloseWaitsOnlyForThePollUnderWay) {
    using Clock = std::chrono::steady_clock;
    {
        SCOPED_TRACE("a sweep of silent boards, each given the whole reply deadline");
        Bus bus(64, 2);
        for (std::uint16_t address = 0; address < 40; ++address) {
            bus.simulator.addBoard(address, bus::ioBoardKind);
            bus.simulator.setAnswer(address, Answer::Silent);
            bus.magistrala.DodajKarte(address, bus::ioBoardKind);
        }
        bus.open();
        ASSERT_TRUE(eventually([&] { return bus.magistrala.Status(1) == StatusBrakOdpowiedzi; }));
        const auto closing = Clock::now();
        bus.magistrala.Zamknij(false);
        // The sweep takes 40 reply deadlines, 20 s under the simulator's.
        EXPECT_LT(Clock::now() - closing, 5s);
        EXPECT_FALSE(bus.magistrala.PortOtwarty());
    }
    {
        SCOPED_TRACE("a lost port waiting a second for its next try");
        Bus bus(65, 1);
        bus.magistrala.DodajKarte(1, bus::ioBoardKind);
        bus.simulator.stop();
        bus.peer.hangUp();
        EXPECT_FALSE(bus.magistrala.Otworz(false));
        ASSERT_TRUE(eventually(pollThreadNamed));
        const auto closing = Clock::now();
        bus.magistrala.Zamknij(false);
        EXPECT_LT(Clock::now() - closing, 250ms);
        EXPECT_FALSE(bus.magistrala.Utracona);
    }
}

// A full close made while the poll thread tries a lost port leaves the bus
// neither active nor lost, whatever the try brings: a later start, which
// opens only a bus not marked active, would otherwise leave it unpolled.
TEST(PetlaMagistrali, AFullCloseDuringATryOfTheLostPortLeavesTheBusClosed) {
    struct Case {
        std::string_view name;
        bool portBack;
    };
    const Case cases[] = {
        {"the try opens the port", true},
        {"the try fails again", false},
    };
    // Holds the poll thread's tries until a stop is asked for.
    static std::atomic<bool> held{false};
    struct HeldTries {
        HeldTries() {
            held = false;
            PetlaMagistraliSzeregowa::PrzedPonowieniem = [](const std::atomic<bool>& stop) {
                held = true;
                eventually([&] { return stop.load(); });
            };
        }
        ~HeldTries() { PetlaMagistraliSzeregowa::PrzedPonowieniem = nullptr; }
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bus bus(66, 1);
        bus.simulator.addBoard(1, bus::ioBoardKind);
        bus.magistrala.DodajKarte(1, bus::ioBoardKind);
        bus.simulator.stop();
        bus.peer.hangUp();
        EXPECT_FALSE(bus.magistrala.Otworz(false));
        const HeldTries tries;
        if (c.portBack) {
            bus.peer.reopen();
            bus.simulator.start();
        }
        ASSERT_TRUE(eventually([] { return held.load(); }));
        bus.magistrala.Zamknij(false);
        EXPECT_FALSE(bus.magistrala.Aktywna);
        EXPECT_FALSE(bus.magistrala.Utracona);
        EXPECT_FALSE(bus.magistrala.PortOtwarty());
    }
}

TEST(PetlaMagistrali, AWedgedPortIsLostWithinTheDrainLimitAndStopsPromptly) {
    Bus bus(59, 1);
    bus.simulator.addBoard(5, bus::ioBoardKind);
    bus.simulator.setInputs(5, 0x01);
    bus.magistrala.DodajKarte(5, bus::ioBoardKind);
    bus.open();
    ASSERT_TRUE(eventually([&] { return bus.magistrala.StanWejscia(5, 1); }));

    // An adapter that takes the frame and never sends it.
    platform::serial::SerialPort::simulateStalledOutput(bus.peer.devicePath(), true);
    const auto wedged = std::chrono::steady_clock::now();
    ASSERT_TRUE(eventually([&] { return bus.magistrala.Utracona.load(); }));
    // Within one reply deadline of the poll that met it and the drain's limit
    // (the generous bound is for the sanitizer builds).
    EXPECT_LT(std::chrono::steady_clock::now() - wedged, 2s);
    EXPECT_FALSE(bus.magistrala.Aktywna);
    // The poll that met the wedge marks the bus lost first and stores the
    // board's status after.
    EXPECT_TRUE(eventually([&] { return bus.magistrala.Status(5) != StatusOk; }));

    // The retry reopens the port and meets the wedge again; stopping does not
    // wait for it.
    std::this_thread::sleep_for(1500ms);
    const auto stopping = std::chrono::steady_clock::now();
    bus.magistrala.Zamknij(false);
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, 1s);
    EXPECT_FALSE(bus.magistrala.PortOtwarty());

    // A port that works again is polled again.
    platform::serial::SerialPort::simulateStalledOutput(bus.peer.devicePath(), false);
    bus.simulator.setInputs(5, 0x02);
    bus.open();
    ASSERT_TRUE(eventually([&] { return bus.magistrala.StanWejscia(5, 2); }));
}

// An adapter that opens but is gone again at the first frame (a device
// half there, a cable that drops the line whenever it carries): each frame
// that arrives puts a new pseudo-terminal under the COM link and hangs the
// old one up, so the port's next open finds a line that fails the same way.
class LineLostAtEveryFrame {
public:
    explicit LineLostAtEveryFrame(int com) : anchor_(com + 1), link_(PtyPeer::folder() + "/COM" + std::to_string(com)) {
        current_ = make();
        relink(current_);
        thread_ = std::thread([this] { run(); });
    }
    ~LineLostAtEveryFrame() {
        stop_ = true;
        thread_.join();
        ::unlink(link_.c_str());
        close(current_);
    }
    LineLostAtEveryFrame(const LineLostAtEveryFrame&) = delete;
    LineLostAtEveryFrame& operator=(const LineLostAtEveryFrame&) = delete;

    // When each frame came, in order.
    std::vector<std::chrono::steady_clock::time_point> frames() const {
        std::lock_guard lock(mutex_);
        return frames_;
    }

private:
    struct Pty {
        int master = -1;
        int slave = -1; // held, so the master sees no hang-up of its own
        std::string path;
    };
    static Pty make() {
        Pty pty;
        pty.master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        char name[128] = {};
        if (pty.master < 0 || ::grantpt(pty.master) < 0 || ::unlockpt(pty.master) < 0 ||
            ::ptsname_r(pty.master, name, sizeof name) != 0) {
            close(pty);
            throw std::runtime_error("no pseudo-terminal");
        }
        pty.path = name;
        pty.slave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        return pty;
    }
    static void close(Pty& pty) {
        if (pty.slave >= 0)
            ::close(pty.slave);
        if (pty.master >= 0)
            ::close(pty.master);
        pty = {};
    }
    // In one step, so a port reopening meanwhile finds the new line at once.
    void relink(const Pty& pty) {
        const std::string temporary = link_ + ".new";
        ::unlink(temporary.c_str());
        if (::symlink(pty.path.c_str(), temporary.c_str()) < 0 || ::rename(temporary.c_str(), link_.c_str()) < 0)
            throw std::runtime_error("cannot link " + link_);
    }
    void run() {
        while (!stop_) {
            pollfd p{current_.master, POLLIN, 0};
            if (::poll(&p, 1, 10) <= 0 || !(p.revents & POLLIN))
                continue;
            std::uint8_t bytes[64];
            if (::read(current_.master, bytes, sizeof bytes) <= 0)
                continue;
            {
                std::lock_guard lock(mutex_);
                frames_.push_back(std::chrono::steady_clock::now());
            }
            Pty next;
            try {
                next = make();
                relink(next);
            } catch (const std::runtime_error&) {
                close(next);
                return; // the test sees no more frames and fails on its own
            }
            close(current_);
            current_ = next;
        }
    }

    PtyPeer anchor_; // makes the folder of the links
    const std::string link_;
    Pty current_;
    mutable std::mutex mutex_;
    std::vector<std::chrono::steady_clock::time_point> frames_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// One reopen at once catches a line that only hiccuped; a line lost again
// and again must not be reopened at once every time, or the thread (at a
// raised priority) spends its core opening and losing the port.
TEST(PetlaMagistrali, ALineLostAtEveryFrameIsNotReopenedAtOnceEachTime) {
    GlobalModel model;
    RecordingWindow window;
    InicjujGlobalne();
    RejestrujUrzadzenia();
    LineLostAtEveryFrame line(61);
    Object_Magistrala magistrala(1);
    magistrala.Com = 61;
    magistrala.DodajKarte(1, bus::ioBoardKind);
    ASSERT_TRUE(magistrala.Otworz(false));

    ASSERT_TRUE(eventually([&] { return line.frames().size() >= 5; }, 30s));
    magistrala.Zamknij(false);
    const auto frames = line.frames();
    // At most one reopen at once per second: the fifth frame comes two
    // seconds after the first. Reopened at once every time, it came within
    // a few milliseconds.
    EXPECT_GE(frames[4] - frames[0], 1500ms);
}

// The calling thread's cores, while this lives.
class Cores {
public:
    Cores() { ::sched_getaffinity(0, sizeof saved_, &saved_); }
    ~Cores() { ::sched_setaffinity(0, sizeof saved_, &saved_); }
    Cores(const Cores&) = delete;
    Cores& operator=(const Cores&) = delete;

    std::vector<int> allowed() const {
        std::vector<int> cores;
        for (int core = 0; core < CPU_SETSIZE; ++core)
            if (CPU_ISSET(core, &saved_))
                cores.push_back(core);
        return cores;
    }
    // Threads started from here on inherit the core.
    static void runOn(int core) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(core, &one);
        ::sched_setaffinity(0, sizeof one, &one);
    }
    void restore() const { ::sched_setaffinity(0, sizeof saved_, &saved_); }

private:
    cpu_set_t saved_{};
};

// The time a thread of this process has been on a core.
std::chrono::nanoseconds onCore(int thread) {
    std::ifstream schedstat("/proc/self/task/" + std::to_string(thread) + "/schedstat");
    long long ns = -1;
    schedstat >> ns;
    return std::chrono::nanoseconds(ns);
}

std::chrono::nanoseconds onCore(std::thread& thread) {
    clockid_t clock;
    timespec used{};
    if (::pthread_getcpuclockid(thread.native_handle(), &clock) == 0)
        ::clock_gettime(clock, &used);
    return std::chrono::seconds(used.tv_sec) + std::chrono::nanoseconds(used.tv_nsec);
}

// The poll thread runs ahead of every ordinary program where it may, so it
// must give its core up between exchanges whatever the board does. As on a
// two-core desk: the poll thread and an ordinary thread standing for the
// tick share one core, the board has the other. A poll thread that spun
// would hold its core nearly all the time and leave the tick a few per cent.
TEST(PetlaMagistrali, ThePollThreadLeavesItsCoreToTheTickWhateverTheBoardDoes) {
    Cores cores;
    const std::vector<int> allowed = cores.allowed();
    if (allowed.size() < 2)
        GTEST_SKIP() << "needs two cores";
    if (onCore(::gettid()).count() < 0)
        GTEST_SKIP() << "the kernel keeps no schedstat";
    const int deskCore = allowed[0];
    const int boardCore = allowed[1];

    struct Case {
        std::string_view name;
        Answer answer;
        std::size_t polls;
    };
    const Case cases[] = {
        // Every poll waits out the whole reply deadline.
        {"silent board", Answer::Silent, 3},
        // Every poll is answered at once with more than a reply holds.
        {"babbling board", Answer::Garbage, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Cores::runOn(boardCore);
        Bus bus(62, 1);
        bus.simulator.addBoard(1, bus::ioBoardKind);
        bus.simulator.setAnswer(1, c.answer);
        bus.magistrala.DodajKarte(1, bus::ioBoardKind);

        Cores::runOn(deskCore);
        const std::vector<int> before = threadIds();
        bus.open();
        int poll = 0;
        for (int id : threadIds())
            if (std::find(before.begin(), before.end(), id) == before.end())
                poll = id;
        // Before the tick thread starts: a failed assertion returns, and a
        // thread still joinable then would end the whole program.
        ASSERT_NE(poll, 0);
        std::atomic<bool> stop{false};
        std::thread tick([&] {
            while (!stop.load(std::memory_order_relaxed)) {
            }
        });
        cores.restore();
        bus.waitPolls(1, 1); // by now the poll thread has its priority

        const auto start = std::chrono::steady_clock::now();
        const auto pollStart = onCore(poll);
        const auto tickStart = onCore(tick);
        bus.waitPolls(1, c.polls);
        const auto polled = onCore(poll) - pollStart;
        const auto ticked = onCore(tick) - tickStart;
        const auto elapsed = std::chrono::steady_clock::now() - start;
        stop = true;
        tick.join();

        EXPECT_LT(polled, elapsed / 4) << "the poll thread held its core for " << polled.count() << " of "
                                       << std::chrono::nanoseconds(elapsed).count() << " ns";
        EXPECT_GT(ticked, polled) << "the tick got " << ticked.count() << " ns";
    }
}

// A main window whose handler fails: what the poll thread meets when
// anything inside its loop throws.
class FailingWindow : public platform::WindowHandle {
public:
    void Post(unsigned, std::intptr_t, std::intptr_t) override {
        if (failures < 1) {
            ++failures;
            throw std::runtime_error("window gone");
        }
    }
    std::intptr_t Send(unsigned, std::intptr_t, std::intptr_t) override { return 0; }
    std::atomic<int> failures{0};
};

TEST(PetlaMagistrali, ExceptionInThePollThreadMarksTheBusLostUntilTheRetry) {
    TemporaryHome home; // the failure goes to the exception log
    FailingWindow window; // outlives the bus, whose thread may post to it
    Bus bus(58, 1);
    ObiektyUstawOkno(&window);
    bus.simulator.addBoard(4, bus::ioBoardKind);
    bus.simulator.setInputs(4, 0x01); // the first poll changes the inputs: a message
    bus.magistrala.DodajKarte(4, bus::ioBoardKind);
    // Not bus.open(): the first poll may throw and mark the bus lost before
    // its checks of the open bus run.
    ASSERT_TRUE(bus.magistrala.Otworz(false));

    ASSERT_TRUE(eventually([&] { return window.failures.load() == 1; }));
    // The bus stays lost for the retry interval (a second), long enough to see.
    EXPECT_TRUE(eventually([&] { return bus.magistrala.Utracona.load(); }));
    bus.simulator.setInputs(4, 0x10);
    ASSERT_TRUE(eventually([&] { return bus.magistrala.StanWejscia(4, 5); }));
    EXPECT_TRUE(bus.magistrala.Aktywna);
    EXPECT_FALSE(bus.magistrala.Utracona);
    ObiektyUstawOkno(&bus.window);
}

} // namespace
