#include "platform/net/HandlerPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <array>
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <queue>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

using platform::net::HandlerSchedule;

namespace {

// One step of a scenario: a request arrives (accepted or refused), a free
// thread takes the next (or finds none), a running one finishes, a waiting
// one leaves, or how many of its own stand before a waiting one.
struct Event {
    enum Kind { Arrives, Takes, Ends, Leaves, Ahead } kind = Arrives;
    int key = 0;
    const char* address = "";
    const char* person = "";
    const char* token = "";
    bool urgent = false;
    // Arrives: accepted; Leaves: it waited; Takes: key 0 for none; Ahead:
    // the count, -1 for nothing.
    int expected = 1;
    // Arrives: what the judge says when it leaves its person's backlog.
    std::optional<bool> judged;
    // Arrives: the person is known.
    bool known = false;
    // Arrives: the request that gave its place to it, 0 for none.
    int displaced = 0;
};

Event of(Event::Kind kind, int key, int expected = 1) {
    Event e;
    e.kind = kind;
    e.key = key;
    e.expected = expected;
    return e;
}
Event in(int key, const char* address, const char* person = "", const char* token = "", bool urgent = false) {
    Event e = of(Event::Arrives, key);
    e.address = address;
    e.person = person;
    e.token = token;
    e.urgent = urgent;
    return e;
}
Event urgentIn(int key, const char* address, const char* person = "") {
    return in(key, address, person, "", true);
}
Event refused(int key, const char* address, const char* person = "", const char* token = "") {
    Event e = in(key, address, person, token);
    e.expected = 0;
    return e;
}
Event judgedUrgent(Event e) {
    e.judged = true;
    return e;
}
Event knownIn(int key, const char* address, const char* person, bool urgent = false) {
    Event e = in(key, address, person, "", urgent);
    e.known = true;
    return e;
}
Event displacing(Event e, int displaced) {
    e.displaced = displaced;
    return e;
}
Event takes(int key) { return of(Event::Takes, 0, key); }
Event nothing() { return takes(0); }
Event ends(int key) { return of(Event::Ends, key); }
Event leaves(int key, bool waited = true) { return of(Event::Leaves, key, waited ? 1 : 0); }
Event ahead(int key, int count) { return of(Event::Ahead, key, count); }

HandlerSchedule::Limits limits(std::size_t threads, bool reserve = false) {
    HandlerSchedule::Limits l;
    l.threads = threads;
    l.reserve = reserve;
    return l;
}

struct Scenario {
    const char* rule;
    HandlerSchedule::Limits limits;
    std::vector<Event> events;
};

// Plays the scenario; keys are small numbers.
void play(const Scenario& scenario) {
    SCOPED_TRACE(scenario.rule);
    HandlerSchedule schedule(scenario.limits);
    std::vector<char> slots(100);
    const auto key = [&](int k) { return static_cast<const void*>(&slots.at(static_cast<std::size_t>(k))); };
    const auto index = [&](HandlerSchedule::Key k) { return static_cast<int>(static_cast<const char*>(k) - slots.data()); };
    std::map<int, HandlerSchedule::Ticket> running;
    for (std::size_t i = 0; i < scenario.events.size(); ++i) {
        const Event& e = scenario.events[i];
        SCOPED_TRACE("event " + std::to_string(i + 1));
        switch (e.kind) {
        case Event::Arrives: {
            HandlerSchedule::Request request{e.address, e.person, e.token, e.urgent, {}, e.known};
            if (e.judged)
                request.judge = [judged = *e.judged] { return judged; };
            const auto submitted = schedule.submit(key(e.key), request);
            EXPECT_EQ(submitted.accepted, e.expected == 1) << "request " << e.key;
            EXPECT_EQ(submitted.displaced ? index(*submitted.displaced) : 0, e.displaced) << "request " << e.key;
            break;
        }
        case Event::Takes: {
            const auto taken = schedule.take();
            int got = 0;
            if (taken) {
                got = index(taken->key);
                running[got] = taken->ticket;
            }
            EXPECT_EQ(got, e.expected);
            break;
        }
        case Event::Ends:
            ASSERT_TRUE(running.contains(e.key)) << "request " << e.key << " does not run";
            schedule.finished(running[e.key]);
            running.erase(e.key);
            break;
        case Event::Leaves:
            EXPECT_EQ(schedule.withdraw(key(e.key)), e.expected == 1) << "request " << e.key;
            break;
        case Event::Ahead: {
            const auto count = schedule.ownAhead(key(e.key));
            EXPECT_EQ(count ? static_cast<int>(*count) : -1, e.expected) << "request " << e.key;
            break;
        }
        }
    }
}

}  // namespace

// The rules of the header's table, one scenario each. Request 9 is another
// person's that keeps the one thread busy where a scenario needs requests
// to wait.
TEST(HandlerScheduleTest, EachRuleHolds) {
    const auto few = [](std::size_t whole, std::size_t address, std::size_t person, std::size_t token) {
        HandlerSchedule::Limits l = limits(1);
        l.maxQueued = whole;
        l.maxQueuedPerAddress = address;
        l.maxQueuedPerPerson = person;
        l.maxQueuedPerToken = token;
        return l;
    };
    const Scenario scenarios[] = {
        {"a person has one thread at a time, in either lane",
         limits(3),
         {in(1, "a", "p"), urgentIn(2, "b", "p"), in(3, "c", "q"), takes(1), takes(3), nothing(), ends(1), takes(2)}},
        {"nobody's requests are each their own",
         limits(2),
         {in(1, "a"), in(2, "a"), takes(1), takes(2)}},
        {"addresses are taken in turn",
         limits(1),
         {in(9, "x", "x"), takes(9), in(1, "a"), in(2, "a"), in(3, "b"), ends(9), takes(1), ends(1), takes(3), ends(3),
          takes(2)}},
        {"an address's persons are taken in turn",
         limits(1),
         {in(1, "a", "p"), takes(1), in(2, "a", "p"), in(3, "a", "q"), ends(1), takes(3), ends(3), takes(2)}},
        {"a person's tokens are taken in turn, each oldest first",
         limits(1),
         {in(1, "a", "p", "t1"), takes(1), in(2, "a", "p", "t2"), in(3, "b", "p", "t2"), in(4, "c", "p", "t3"), ends(1),
          takes(2), ends(2), takes(4), ends(4), takes(3)}},
        {"a token from idle goes before the tokens that kept theirs waiting",
         limits(1),
         {in(1, "a", "p", "t1"), takes(1), in(2, "a", "p", "t2"), in(3, "a", "p", "t3"), ends(1), takes(2), ends(2),
          takes(3), in(4, "a", "p", "t2"), in(5, "a", "p", "t3"), in(6, "b", "p", "t4"), ends(3), takes(6), ends(6),
          takes(4), ends(4), takes(5)}},
        {"a token that asks again at once after its turn stays behind one from idle that came after it",
         limits(1),
         {in(1, "a", "p", "t1"), takes(1), in(2, "a", "p", "t2"), ends(1), takes(2), in(3, "a", "p", "t2"),
          in(4, "b", "p", "t3"), ends(2), takes(4), ends(4), takes(3)}},
        {"an address where persons keep requests waiting keeps its turn before one that comes back with each "
         "request of its one person",
         limits(2),
         {in(1, "a", "s"), takes(1), in(2, "a", "s"), in(9, "x", "q"), takes(9), in(3, "r", "p1"), in(4, "r", "p2"),
          ends(9), takes(3), ends(1), takes(4), ends(4), takes(2)}},
        {"a token's places are its own: its third is refused, another token's first is not",
         limits(1),
         {in(1, "a", "p", "t1"), takes(1), in(2, "a", "p", "t1"), in(3, "a", "p", "t1"), refused(4, "a", "p", "t1"),
          in(5, "b", "p", "t2")}},
        {"a person's places hold all his tokens' and the one that took his turn",
         few(10, 2, 3, 2),
         {in(1, "a", "p", "t1"), takes(1), in(2, "a", "p", "t1"), in(3, "a", "p", "t2"), in(4, "a", "p", "t2"),
          displacing(in(5, "a", "p", "t3"), 4), in(9, "x", "q"),
          // 3 takes his turn and waits for the thread behind 9.
          ends(1), refused(6, "b", "p", "t3"), takes(9), ends(9), takes(3), in(7, "b", "p", "t3")}},
        {"an address's places in a lane",
         few(10, 2, 8, 2),
         {in(9, "x"), takes(9), in(1, "a"), in(2, "a"), refused(3, "a"), in(4, "b"), urgentIn(5, "a")}},
        {"at a person's full places the token holding the most gives its newest up to one holding fewer; of "
         "equals, the one whose turn comes last, the served after the newcomers; and to none that would stand "
         "after it",
         few(20, 2, 3, 2),
         {in(1, "a", "p", "t1"), takes(1), in(2, "a", "p", "t1"), in(3, "b", "p", "t1"), in(4, "c", "p", "t2"),
          displacing(in(5, "d", "p", "t2"), 3),
          // t1, served, would stand after t2, a newcomer, holding as many.
          refused(6, "e", "p", "t1"), displacing(in(7, "f", "p", "t3"), 5), displacing(in(8, "g", "p", "t4"), 2),
          refused(10, "h", "p", "t1"), refused(11, "i", "p", "t2"), leaves(3, false), leaves(5, false), ends(1),
          takes(4), ends(4), takes(7), ends(7), takes(8), ends(8), nothing()}},
        {"eight tokens that have had their turns each hold a place; a ninth keeps the one it takes as they ask "
         "again, and is taken next",
         [] {
             HandlerSchedule::Limits l = limits(1);
             l.maxQueuedPerPerson = 8;
             return l;
         }(),
         [] {
             const char* t[] = {"", "t1", "t2", "t3", "t4", "t5", "t6", "t7", "t8", "t9"};
             std::vector<Event> e = {in(1, "a", "p", t[1]), takes(1)};
             for (int k = 2; k <= 8; ++k)
                 e.push_back(in(k, "a", "p", t[k]));
             for (int k = 2; k <= 8; ++k)
                 e.insert(e.end(), {ends(k - 1), takes(k)});
             for (int k = 1; k <= 8; ++k)
                 e.push_back(in(10 + k, "a", "p", t[k]));
             // 8 ran last: its token gives way, and takes no place from the
             // others, which stand before it.
             e.push_back(displacing(in(19, "b", "p", t[9]), 18));
             for (int k = 1; k <= 8; ++k)
                 e.push_back(refused(20 + k, "a", "p", t[k]));
             e.insert(e.end(), {ends(8), takes(19)});
             return e;
         }()},
        {"a token whose request was displaced and that asks again is not a newcomer: one from idle goes first",
         few(20, 2, 3, 2),
         {in(1, "a", "p", "t1"), takes(1), in(2, "b", "p", "t2"), in(3, "c", "p", "t3"), ends(1), takes(2),
          in(4, "c", "p", "t3"), in(5, "d", "p", "t4"), displacing(in(6, "e", "p", "t5"), 4),
          // t3 has asked in two turns, the others in one.
          displacing(in(7, "f", "p", "t6"), 3),
          // t3's turn finds it with nothing waiting, but it has asked since.
          ends(2), takes(5), in(8, "c", "p", "t3"), ends(5), takes(6), in(9, "g", "p", "t7"), ends(6), takes(7),
          ends(7), takes(9), ends(9), takes(8)}},
        {"a token refused while on no list (here at the whole's cap) is not a newcomer at its next ask",
         few(4, 2, 8, 2),
         {in(1, "a", "p", "t1"), takes(1), in(2, "b", "p", "t2"), in(3, "c", "p", "t3"), in(9, "x", "q"),
          in(10, "y", "r"), refused(4, "d", "p", "t4"), leaves(9), leaves(10), in(5, "d", "p", "t4"),
          in(6, "e", "p", "t5"), ends(1), takes(2), ends(2), takes(3), ends(3), takes(6), ends(6), takes(5)}},
        {"of tokens holding as many of a person's full places, the one that asked in the most turns since its own "
         "gives way, and one that would stand after the one holding the place is refused",
         few(20, 2, 3, 2),
         {in(1, "a", "p", "t1"), takes(1), in(2, "b", "p", "t2"), in(3, "c", "p", "t3"), ends(1), takes(2),
          in(4, "c", "p", "t3"), in(5, "d", "p", "t4"), displacing(in(6, "b", "p", "t2"), 4),
          // t3 has asked in two turns, t2 (served last) and t4 in one.
          displacing(in(7, "e", "p", "t5"), 3), refused(8, "c", "p", "t3")}},
        {"a phone on the served list that asks again before its turn keeps its place against texts that asked more",
         few(20, 2, 3, 2),
         {in(1, "a", "p", "t1"), takes(1), in(2, "b", "p", "phone"), ends(1), takes(2), in(3, "c", "p", "t2"),
          in(4, "d", "p", "t3"), ends(2), takes(3), in(5, "d", "p", "t3"), refused(6, "d", "p", "t3"),
          in(7, "c", "p", "t2"), displacing(in(8, "b", "p", "phone"), 5), refused(9, "d", "p", "t3"),
          displacing(in(10, "e", "p", "t4"), 4),
          // t2, served after the phone, gives way to a newcomer, and takes
          // no place back from it.
          displacing(in(11, "f", "p", "t5"), 7), refused(12, "c", "p", "t2"), ends(3), takes(10), ends(10),
          takes(11), ends(11), takes(8)}},
        {"a known person's request in a lane takes no place of its address; a guess's and nobody's do",
         few(10, 1, 8, 2),
         {in(9, "x"), takes(9), knownIn(1, "a", "p"), knownIn(2, "a", "q"), knownIn(3, "a", "r", true),
          knownIn(4, "a", "s", true), in(5, "a"), refused(6, "a", "g"), urgentIn(7, "a"), refused(8, "a")}},
        {"a known person's request waiting in a lane holds one of his places",
         few(10, 1, 2, 2),
         {in(9, "x"), takes(9), knownIn(1, "a", "p"), in(2, "a", "p", "t1"), refused(3, "a", "p", "t1"),
          ends(9), takes(1), in(3, "a", "p", "t1")}},
        {"a request behind its person takes no place of its address",
         few(10, 1, 8, 2),
         {in(1, "a", "p"), takes(1), in(2, "a", "p"), in(3, "a", "q"), refused(4, "a", "r")}},
        {"one a free thread takes at once counts at no level but the whole",
         [&] {
             HandlerSchedule::Limits l = few(10, 1, 8, 2);
             l.threads = 2;
             return l;
         }(),
         {in(1, "a"), in(2, "a"), in(3, "a"), refused(4, "a"), takes(1), takes(2)}},
        {"the whole",
         few(2, 2, 8, 2),
         {in(9, "x"), takes(9), in(1, "a"), in(2, "b"), refused(3, "c")}},
        {"urgent requests go first",
         limits(1),
         {in(9, "x"), takes(9), in(1, "a"), urgentIn(2, "b"), ends(9), takes(2)}},
        {"with a reserve, ordinary requests never hold the last thread",
         limits(2, true),
         {in(1, "a"), takes(1), in(2, "b"), nothing(), urgentIn(3, "c"), takes(3)}},
        {"with a reserve, a request it holds back counts at its address",
         [] {
             HandlerSchedule::Limits l = limits(2, true);
             l.maxQueuedPerAddress = 1;
             return l;
         }(),
         {in(1, "a"), takes(1), in(2, "b"), refused(3, "b"), in(4, "c")}},
        {"with a reserve, urgent requests leave a thread to the others that wait",
         limits(2, true),
         {urgentIn(1, "a"), takes(1), in(2, "b"), urgentIn(3, "c"), takes(2), ends(1), takes(3)}},
        {"a request leaving its person's backlog has its lane judged again",
         limits(1),
         {in(1, "a", "p"), takes(1), judgedUrgent(in(2, "a", "p")), in(3, "b"), ends(1), takes(2)}},
        {"any request without a thread leaves; his next then takes his turn",
         limits(1),
         {in(9, "x", "x"), takes(9), in(1, "a", "p"), in(2, "b", "p"), in(3, "c", "p"), leaves(2), leaves(1),
          leaves(9, false), ends(9), takes(3)}},
        {"how many of its own stand before a waiting request",
         limits(1),
         {in(1, "a", "p", "t1"), takes(1), in(2, "a", "p", "t1"), in(3, "a", "p", "t1"), in(4, "b", "p", "t2"),
          in(5, "c", "q"), ahead(1, -1), ahead(2, 1), ahead(3, 2), ahead(4, 1), ahead(5, 0)}},
    };
    for (const Scenario& scenario : scenarios)
        play(scenario);
}

namespace {

// A pool driven by a seeded random schedule, with what it must keep checked
// after every step from what the test saw happen, not from the pool's own
// account of it: the test counts the places at every level itself, from
// where each request went and whether a thread was free for it then, and
// the schedule's counts must be the same.
class RandomSchedule {
public:
    explicit RandomSchedule(unsigned seed) : random_(seed) {
        limits_.threads = pick(1, 4);
        limits_.reserve = pick(0, 1) == 1;
        limits_.maxQueued = pick(4, 24);
        limits_.maxQueuedPerAddress = pick(1, 3);
        limits_.maxQueuedPerPerson = pick(1, 5);
        limits_.maxQueuedPerToken = pick(1, 3);
        schedule_.emplace(limits_);
        laneThreads_ = limits_.reserve && limits_.threads > 1 ? limits_.threads - 1 : limits_.threads;
        slots_.resize(Steps + 1);
    }

    static constexpr int Steps = 3000;

    void run() {
        for (step_ = 0; step_ < Steps; ++step_) {
            const int action = pick(0, 99);
            if (action < 40)
                arrive();
            else if (action < 60)
                take();
            else if (action < 78)
                finish();
            else if (action < 88)
                leave();
            else if (action < 95)
                shed();
            else
                urgentPersons_[person(pick(0, Persons - 1))] = pick(0, 1) == 1;
            if (::testing::Test::HasFatalFailure() || ::testing::Test::HasNonfatalFailure())
                return;
        }
        drain();
    }

private:
    static constexpr int Addresses = 5;
    static constexpr int Persons = 7;
    static constexpr int Tokens = 3;

    // Where a request waiting in a lane has its place counted.
    enum class Place { None, Address, Person };

    struct Known {
        HandlerSchedule::Request request;
        HandlerSchedule::Step step = HandlerSchedule::Step::Behind;
        Place place = Place::None;
        // The order it entered its lane, among all.
        long enteredLane = -1;
        bool urgent = false;
        // It entered its lane from its person's backlog.
        bool promoted = false;
    };

    // The test's record of a busy person's tokens: those that came from
    // idle, in the order they came, then those that have had a turn, in the
    // order of their last; and for each, in how many of the person's turns
    // it asked since its own, whatever the answer.
    struct Turns {
        struct Asked {
            std::size_t turns = 0;
            long lastIn = -1;
        };
        std::map<std::string, Asked> asked;
        std::deque<std::string> fresh;
        std::deque<std::string> served;
        // The person's turns so far.
        long turns = 0;
        // Counts the ask; true for a token on no list, which joins the
        // newcomers (or, its ask refused, the served).
        bool ask(const std::string& name) {
            const auto [token, isNew] = asked.try_emplace(name);
            if (token->second.turns == 0 || token->second.lastIn != turns) {
                ++token->second.turns;
                token->second.lastIn = turns;
            }
            return isNew;
        }
        // Where its turn comes: the newcomers' first.
        std::pair<int, long> position(const std::string& name) const {
            for (int list = 0; list < 2; ++list) {
                const std::deque<std::string>& names = list == 0 ? fresh : served;
                if (const auto found = std::find(names.begin(), names.end(), name); found != names.end())
                    return {list, found - names.begin()};
            }
            return {0, static_cast<long>(fresh.size())};
        }
        // Whose turn it is: the first with one waiting, from idle first; each
        // met before it has had its turn too, and leaves the lists unless it
        // asked since its last.
        template <typename Waits>
        std::optional<std::string> next(Waits waits) {
            ++turns;
            for (;;) {
                std::deque<std::string>& list = fresh.empty() ? served : fresh;
                if (list.empty())
                    return std::nullopt;
                const std::string name = list.front();
                list.pop_front();
                const bool holds = waits(name);
                if (!holds && asked.at(name).turns == 0) {
                    asked.erase(name);
                    continue;
                }
                asked.at(name).turns = 0;
                served.push_back(name);
                if (holds)
                    return name;
            }
        }
        // An idle person's request is his turn as it comes.
        void turnAtOnce(const std::string& name) {
            ++turns;
            served.push_back(name);
            asked[name].turns = 0;
        }
    };

    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    static std::string person(int n) { return "p" + std::to_string(n); }
    const void* key(int n) const { return &slots_[static_cast<std::size_t>(n)]; }
    int index(HandlerSchedule::Key k) const { return static_cast<int>(static_cast<const char*>(k) - slots_.data()); }

    bool personBusy(const std::string& name) const {
        if (name.empty())
            return false;
        for (const auto& [n, known] : waiting_)
            if (known.request.person == name && known.step == HandlerSchedule::Step::Waiting)
                return true;
        return personBusyRunning(name);
    }

    // The places the test saw taken at each level.
    struct Places {
        std::size_t whole = 0;
        std::map<std::pair<std::string, std::string>, std::size_t> tokens;
        std::map<std::string, std::size_t> persons;
        std::array<std::map<std::string, std::size_t>, 2> addresses;
    };
    Places places() const {
        Places p;
        p.whole = waiting_.size();
        for (const auto& [n, known] : waiting_) {
            if (known.step == HandlerSchedule::Step::Behind) {
                ++p.tokens[{known.request.person, known.request.token}];
                ++p.persons[known.request.person];
            } else if (known.place == Place::Person) {
                ++p.persons[known.request.person];
            } else if (known.place == Place::Address) {
                ++p.addresses[known.urgent ? 1 : 0][known.request.address];
            }
        }
        return p;
    }

    // Whether a free thread takes a request entering its lane now: the
    // idle threads are enough for every request waiting in a lane that
    // goes before it, and for it, the ordinary lane never holding the
    // reserve's last thread, nor the urgent lane while an ordinary request
    // waits that could have it.
    bool threadFree(bool urgent, int entering) const {
        std::array<std::size_t, 2> queued{};
        for (const auto& [n, known] : waiting_)
            if (n != entering && known.step == HandlerSchedule::Step::Waiting)
                ++queued[known.urgent ? 1 : 0];
        const std::size_t idle = limits_.threads - running_.size();
        const std::size_t urgentRunning = lanesRunning(true);
        const std::size_t ordinaryRunning = lanesRunning(false);
        if (urgent)
            return queued[1] + 1 <= idle &&
                   (urgentRunning + queued[1] + 1 <= laneThreads_ || queued[0] == 0 || ordinaryRunning >= laneThreads_);
        return queued[1] + queued[0] + 1 <= idle && ordinaryRunning + queued[0] + 1 <= laneThreads_;
    }

    // Where a request the schedule accepted waits, by the rules: behind its
    // busy person; else in its lane, counted at its person if he is known,
    // at its address if not, and nowhere when a free thread takes it.
    void arrive() {
        const int n = ++arrivals_;
        HandlerSchedule::Request request;
        request.address = "a" + std::to_string(pick(0, Addresses - 1));
        if (pick(0, 4) > 0) {
            const int p = pick(0, Persons - 1);
            request.person = person(p);
            request.token = request.person + "/t" + std::to_string(pick(0, Tokens - 1));
            request.known = p % 2 == 0;
        }
        request.urgent = pick(0, 2) == 0;
        if (!request.person.empty())
            request.judge = [this, name = request.person] { return urgentPersons_[name]; };
        const Places before = places();
        Known known{request, HandlerSchedule::Step::Behind, Place::None, -1, request.urgent, false};
        bool accepts = before.whole < limits_.maxQueued;
        std::optional<int> displaces;
        if (personBusy(request.person)) {
            Turns& turns = tokenTurns_.at(request.person);
            const bool isNew = turns.ask(request.token);
            const std::size_t own = count(before.tokens, {request.person, request.token});
            accepts = accepts && own < limits_.maxQueuedPerToken;
            if (accepts && count(before.persons, request.person) >= limits_.maxQueuedPerPerson) {
                // The token holding the most behind him gives way, of those
                // the one that asked in the most of his turns since its own,
                // then the one whose turn comes last; and only to a token
                // that, holding one more, would stand before it.
                const auto standing = [&](const std::string& token, std::size_t held) {
                    return std::tuple(held, turns.asked.at(token).turns, turns.position(token));
                };
                std::optional<std::string> gives;
                for (const auto& [token, asked] : turns.asked) {
                    const std::size_t held = count(before.tokens, {request.person, token});
                    if (held > 0 && (!gives || standing(token, held) >
                                                   standing(*gives, count(before.tokens, {request.person, *gives}))))
                        gives = token;
                }
                accepts = gives && standing(request.token, own + 1) <
                                       standing(*gives, count(before.tokens, {request.person, *gives}));
                if (accepts)
                    for (const auto& [m, other] : waiting_)
                        if (other.step == HandlerSchedule::Step::Behind && other.request.person == request.person &&
                            other.request.token == *gives)
                            displaces = m;
            }
            if (isNew)
                (accepts ? turns.fresh : turns.served).push_back(request.token);
        } else if (accepts) {
            known.step = HandlerSchedule::Step::Waiting;
            if (!threadFree(request.urgent, 0))
                known.place = request.known ? Place::Person : Place::Address;
            if (known.place == Place::Address)
                accepts = count(before.addresses[request.urgent ? 1 : 0], request.address) <
                          limits_.maxQueuedPerAddress;
            if (known.place == Place::Person)
                accepts = count(before.persons, request.person) < limits_.maxQueuedPerPerson;
        }
        const auto submitted = schedule_->submit(key(n), request);
        ASSERT_EQ(submitted.accepted, accepts) << "request " << n << " of " << request.person << " with "
                                               << request.token << " at " << request.address;
        ASSERT_EQ(submitted.displaced ? std::optional<int>(index(*submitted.displaced)) : std::nullopt, displaces)
            << "request " << n << " displaced another";
        if (displaces) {
            waiting_.erase(*displaces);
            ++ended_;
        }
        if (accepts) {
            waiting_[n] = known;
            if (known.step == HandlerSchedule::Step::Waiting && !request.person.empty())
                tokenTurns_[request.person].turnAtOnce(request.token);
            if (known.step == HandlerSchedule::Step::Waiting)
                enterLane(n, waiting_[n]);
        } else {
            ++ended_;
        }
        observe();
    }

    void take() {
        if (running_.size() >= limits_.threads)
            return;
        const std::size_t urgentRunning = lanesRunning(true);
        const std::size_t ordinaryRunning = lanesRunning(false);
        bool ordinaryWaits = false;
        bool urgentWaits = false;
        for (const auto& [n, known] : waiting_) {
            ordinaryWaits |= known.step == HandlerSchedule::Step::Waiting && !known.urgent;
            urgentWaits |= known.step == HandlerSchedule::Step::Waiting && known.urgent;
        }
        // The lane a free thread serves, then the address whose turn it is
        // there, then the request of that address that entered first.
        std::optional<int> lane;
        const bool ordinaryGoes = ordinaryWaits && ordinaryRunning < laneThreads_;
        if (urgentWaits && (urgentRunning < laneThreads_ || !ordinaryGoes))
            lane = 1;
        else if (ordinaryGoes)
            lane = 0;
        std::optional<int> expected;
        if (lane) {
            std::deque<std::string>& order = addressOrder_[*lane];
            const std::string address = order.front();
            for (const auto& [m, other] : waiting_)
                if (other.step == HandlerSchedule::Step::Waiting && other.urgent == (*lane == 1) &&
                    other.request.address == address &&
                    (!expected || other.enteredLane < waiting_.at(*expected).enteredLane))
                    expected = m;
            ASSERT_TRUE(expected) << address << " has its turn with nothing waiting";
            order.pop_front();
            if (laneHolds(*lane == 1, address, *expected))
                order.push_back(address);
        }
        const auto taken = schedule_->take();
        ASSERT_EQ(taken ? std::optional<int>(index(taken->key)) : std::nullopt, expected) << "the request taken";
        if (!taken) {
            // Nothing a free thread could take: no request in a lane but
            // those a lane's cap holds back.
            for (const auto& [n, known] : waiting_) {
                if (known.step != HandlerSchedule::Step::Waiting)
                    continue;
                const bool heldBack = known.urgent ? urgentRunning >= laneThreads_ && ordinaryWaits &&
                                                         ordinaryRunning < laneThreads_
                                                   : ordinaryRunning >= laneThreads_;
                EXPECT_TRUE(heldBack) << "request " << n << " waits beside a free thread";
            }
            return;
        }
        const int n = index(taken->key);
        ASSERT_TRUE(waiting_.contains(n)) << "took request " << n << ", which does not wait";
        Known known = waiting_.at(n);
        ASSERT_EQ(known.step, HandlerSchedule::Step::Waiting) << "took request " << n << " from behind its person";
        EXPECT_FALSE(personBusyRunning(known.request.person)) << known.request.person << " holds two threads";
        if (known.urgent && ordinaryWaits && ordinaryRunning < laneThreads_)
            EXPECT_LT(urgentRunning, laneThreads_) << "urgent requests took the last thread while others waited";
        // The longest waiting of its address in its lane.
        for (const auto& [m, other] : waiting_)
            if (m != n && other.step == HandlerSchedule::Step::Waiting && other.urgent == known.urgent &&
                other.request.address == known.request.address)
                EXPECT_LT(known.enteredLane, other.enteredLane) << "request " << n << " went before " << m;
        // No address taken twice while another of its lane waits.
        served(servedSince_[known.urgent], known.request.address);
        waiting_.erase(n);
        running_[n] = {known, taken->ticket};
        observe();
    }

    void finish() {
        if (running_.empty())
            return;
        auto it = std::next(running_.begin(), pick(0, static_cast<int>(running_.size()) - 1));
        released_ = it->second.request.person;
        schedule_->finished(it->second.ticket);
        running_.erase(it);
        ++ended_;
        observe();
    }

    // Its client gone or its time over: a waiting one leaves, a running one
    // does not.
    void leave() {
        if (!running_.empty() && pick(0, 3) == 0) {
            const int n = std::next(running_.begin(), pick(0, static_cast<int>(running_.size()) - 1))->first;
            EXPECT_FALSE(schedule_->withdraw(key(n))) << "request " << n << " left its thread";
            return;
        }
        if (waiting_.empty())
            return;
        withdraw(std::next(waiting_.begin(), pick(0, static_cast<int>(waiting_.size()) - 1))->first);
    }

    // A full table takes a new client in: the request waiting behind the
    // most of its own goes. Before one behind its person stand his request
    // in a lane or running, whatever its token, and those of its own
    // token's that came before it: the newest of a token's goes first.
    void shed() {
        int most = 0;
        std::optional<std::size_t> mostAhead;
        for (const auto& [n, known] : waiting_) {
            const auto ahead = schedule_->ownAhead(key(n));
            ASSERT_TRUE(ahead) << "request " << n << " waits and cannot be shed";
            std::size_t expected = 0;
            if (known.step == HandlerSchedule::Step::Behind) {
                expected = 1;
                for (const auto& [m, other] : waiting_)
                    expected += m < n && other.step == HandlerSchedule::Step::Behind &&
                                other.request.person == known.request.person &&
                                other.request.token == known.request.token;
            }
            EXPECT_EQ(*ahead, expected) << "request " << n;
            if (!mostAhead || *ahead > *mostAhead) {
                most = n;
                mostAhead = ahead;
            }
        }
        for (const auto& [n, r] : running_)
            EXPECT_FALSE(schedule_->ownAhead(key(n))) << "request " << n << " runs and could be shed";
        if (!mostAhead)
            return;
        const Known& shed = waiting_.at(most);
        for (const auto& [m, other] : waiting_)
            if (m > most && other.step == HandlerSchedule::Step::Behind &&
                other.request.person == shed.request.person && other.request.token == shed.request.token)
                ADD_FAILURE() << "request " << most << " shed before " << m << ", newer behind the same token";
        withdraw(most);
    }

    void withdraw(int n) {
        // The last of its address in its lane gives up the address's turn,
        // even if the person's next comes in from there at once.
        const Known& leaving = waiting_.at(n);
        if (leaving.step == HandlerSchedule::Step::Waiting &&
            std::none_of(waiting_.begin(), waiting_.end(), [&](const auto& w) {
                return w.first != n && w.second.step == HandlerSchedule::Step::Waiting &&
                       w.second.urgent == leaving.urgent && w.second.request.address == leaving.request.address;
            }))
            servedSince_[leaving.urgent].erase(leaving.request.address);
        if (leaving.step == HandlerSchedule::Step::Waiting) {
            released_ = leaving.request.person;
            if (!laneHolds(leaving.urgent, leaving.request.address, n)) {
                auto& order = addressOrder_[leaving.urgent ? 1 : 0];
                order.erase(std::find(order.begin(), order.end(), leaving.request.address));
            }
        }
        EXPECT_TRUE(schedule_->withdraw(key(n))) << "request " << n << " waited and could not leave";
        waiting_.erase(n);
        ++ended_;
        observe();
    }

    // Ends everything: no more arrivals, the threads take what waits.
    void drain() {
        for (int round = 0; (!waiting_.empty() || !running_.empty()) && round < 100'000; ++round) {
            if (running_.size() < limits_.threads && schedule_->ready())
                take();
            else
                finish();
            if (::testing::Test::HasFailure())
                return;
        }
        EXPECT_TRUE(waiting_.empty() && running_.empty()) << "requests that never end";
        EXPECT_EQ(ended_, arrivals_) << "every request ends: refused, run or gone";
        const auto counts = schedule_->counts();
        EXPECT_EQ(counts.whole, 0u);
        EXPECT_TRUE(counts.tokens.empty() && counts.persons.empty() && counts.addresses[0].empty() &&
                    counts.addresses[1].empty())
            << "places still counted";
    }

    // After every step: where each waiting request is now, and the counts.
    void observe() {
        // A person whose request in a lane or running has ended or left
        // sends the next of his backlog, if any, into its lane; nobody
        // else's moves.
        std::optional<int> promoted;
        bool backlog = false;
        for (auto& [n, known] : waiting_) {
            const auto now = schedule_->step(key(n));
            ASSERT_TRUE(now && *now != HandlerSchedule::Step::Running) << "request " << n << " lost";
            backlog |= known.step == HandlerSchedule::Step::Behind && known.request.person == released_;
            if (known.step == *now)
                continue;
            ASSERT_TRUE(known.step == HandlerSchedule::Step::Behind && known.request.person == released_ &&
                        !promoted)
                << "request " << n << " moved";
            promoted = n;
        }
        EXPECT_EQ(promoted.has_value(), backlog) << released_ << "'s turn";
        if (backlog) {
            // His token whose turn it is sends its oldest.
            const auto token = tokenTurns_.at(released_).next(
                [&](const std::string& t) {
                    return std::any_of(waiting_.begin(), waiting_.end(), [&](const auto& w) {
                        return w.second.step == HandlerSchedule::Step::Behind && w.second.request.token == t;
                    });
                });
            int oldest = 0;
            for (const auto& [m, other] : waiting_)
                if (!oldest && other.step == HandlerSchedule::Step::Behind && other.request.token == *token)
                    oldest = m;
            ASSERT_EQ(*promoted, oldest) << released_ << "'s turn went to the wrong request";
        } else if (!released_.empty()) {
            tokenTurns_.erase(released_);
        }
        released_.clear();
        if (promoted) {
            Known& known = waiting_.at(*promoted);
            known.step = HandlerSchedule::Step::Waiting;
            known.promoted = true;
            known.urgent = schedule_->urgent(key(*promoted));
            // It has its place at its person's already; it keeps it only
            // if it waits for a thread.
            known.place = threadFree(known.urgent, *promoted) ? Place::None : Place::Person;
            enterLane(*promoted, known);
        }
        noteTurns();
        const auto counts = schedule_->counts();
        const Places seen = places();
        EXPECT_EQ(counts.whole, seen.whole);
        EXPECT_LE(counts.whole, limits_.maxQueued);
        sameCounts(counts.tokens, seen.tokens, limits_.maxQueuedPerToken, "token");
        sameCounts(counts.persons, seen.persons, limits_.maxQueuedPerPerson, "person");
        for (std::size_t lane = 0; lane < 2; ++lane)
            sameCounts(counts.addresses[lane], seen.addresses[lane], limits_.maxQueuedPerAddress, "address");
        EXPECT_EQ(counts.running[1], lanesRunning(true));
        EXPECT_EQ(counts.running[0], lanesRunning(false));
        EXPECT_LE(lanesRunning(false), laneThreads_);
        // Those judged taken at once that others beat to the threads wait
        // uncounted, never more in a lane than there are threads.
        std::array<std::size_t, 2> uncounted{};
        for (const auto& [n, known] : waiting_)
            uncounted[known.urgent ? 1 : 0] += known.step == HandlerSchedule::Step::Waiting && known.place == Place::None;
        EXPECT_LE(std::max(uncounted[0], uncounted[1]), limits_.threads);
        // A person's turns are kept while he is busy, and forgotten once
        // he is idle.
        for (const auto& [name, turns] : tokenTurns_)
            EXPECT_TRUE(personBusy(name)) << name << " is idle and still has turns";
    }

    // The schedule's counts at a level are the test's, each within its cap.
    template <typename Map>
    static void sameCounts(const Map& schedules, const Map& seen, std::size_t cap, const char* level) {
        const auto name = [](const auto& k) {
            if constexpr (std::is_same_v<std::decay_t<decltype(k)>, std::string>)
                return k;
            else
                return k.second;
        };
        for (const auto& [k, c] : schedules) {
            EXPECT_EQ(c, count(seen, k)) << level << " " << name(k);
            EXPECT_LE(c, cap) << level << " " << name(k);
        }
        for (const auto& [k, c] : seen)
            EXPECT_EQ(c, count(schedules, k)) << level << " " << name(k);
    }

    // The request has entered its lane: from its arrival, or from its
    // person's backlog, judged again then.
    void enterLane(int n, Known& known) {
        known.enteredLane = ++laneEntries_;
        // An address with nothing else waiting in the lane joins the back of
        // its turns, whether it comes from idle or not.
        if (!laneHolds(known.urgent, known.request.address, n))
            addressOrder_[known.urgent ? 1 : 0].push_back(known.request.address);
        if (!known.promoted)
            return;
        EXPECT_EQ(known.urgent, urgentPersons_[known.request.person]) << "request " << n << " not judged again";
        // The oldest of its token's backlog, and no token of its person
        // served twice while another waited.
        for (const auto& [m, other] : waiting_)
            if (m < n && other.step == HandlerSchedule::Step::Behind && other.request.token == known.request.token)
                ADD_FAILURE() << "request " << n << " of " << known.request.token << " went before " << m;
        served(tokensServed_[known.request.person], known.request.token);
    }

    // The turns at a level: for each name waiting there, the names served
    // since it last was, none of them twice.
    static void served(std::map<std::string, std::set<std::string>>& waiting, const std::string& name) {
        for (auto& [other, since] : waiting) {
            if (other == name)
                continue;
            EXPECT_FALSE(since.contains(name)) << name << " served twice while " << other << " waited";
            since.insert(name);
        }
        waiting.erase(name);
    }

    // The addresses with a request in a lane and the tokens with one behind
    // their person wait for their turns; the others wait for none.
    void noteTurns() {
        for (auto& lane : servedSince_)
            std::erase_if(lane.second, [&](const auto& address) {
                return std::none_of(waiting_.begin(), waiting_.end(), [&](const auto& w) {
                    return w.second.step == HandlerSchedule::Step::Waiting && w.second.urgent == lane.first &&
                           w.second.request.address == address.first;
                });
            });
        for (auto& person : tokensServed_)
            std::erase_if(person.second, [&](const auto& token) {
                return std::none_of(waiting_.begin(), waiting_.end(), [&](const auto& w) {
                    return w.second.step == HandlerSchedule::Step::Behind && w.second.request.token == token.first;
                });
            });
        for (const auto& [n, known] : waiting_) {
            if (known.step == HandlerSchedule::Step::Waiting)
                servedSince_[known.urgent].try_emplace(known.request.address);
            else
                tokensServed_[known.request.person].try_emplace(known.request.token);
        }
    }

    // Whether a request of the address other than the one given waits in
    // the lane.
    bool laneHolds(bool urgent, const std::string& address, int besides) const {
        return std::any_of(waiting_.begin(), waiting_.end(), [&](const auto& w) {
            return w.first != besides && w.second.step == HandlerSchedule::Step::Waiting &&
                   w.second.urgent == urgent && w.second.request.address == address;
        });
    }

    bool personBusyRunning(const std::string& name) const {
        return !name.empty() && std::any_of(running_.begin(), running_.end(),
                                            [&](const auto& r) { return r.second.request.person == name; });
    }

    std::size_t lanesRunning(bool urgent) const {
        return static_cast<std::size_t>(
            std::count_if(running_.begin(), running_.end(), [&](const auto& r) { return r.second.urgent == urgent; }));
    }

    template <typename Map>
    static std::size_t count(const Map& counts, const typename Map::key_type& key) {
        const auto found = counts.find(key);
        return found == counts.end() ? 0 : found->second;
    }

    struct Running : Known {
        Running() = default;
        Running(const Known& known, HandlerSchedule::Ticket t) : Known(known), ticket(t) {}
        HandlerSchedule::Ticket ticket = 0;
    };

    std::mt19937 random_;
    HandlerSchedule::Limits limits_;
    std::optional<HandlerSchedule> schedule_;
    std::size_t laneThreads_ = 1;
    std::vector<char> slots_;
    int step_ = 0;
    int arrivals_ = 0;
    int ended_ = 0;
    long laneEntries_ = 0;
    std::map<int, Known> waiting_;
    std::map<int, Running> running_;
    std::map<std::string, bool> urgentPersons_;
    // By busy person, the turns of his tokens; by lane, the addresses with
    // a request waiting there, in the order of their turns.
    std::map<std::string, Turns> tokenTurns_;
    std::array<std::deque<std::string>, 2> addressOrder_;
    // The person whose request in a lane or running ended or left in this
    // step.
    std::string released_;
    // By lane, for each address with a request waiting there, the addresses
    // taken since it last was.
    std::map<bool, std::map<std::string, std::set<std::string>>> servedSince_;
    // By person, for each token with a request behind him, the tokens
    // served since it last was.
    std::map<std::string, std::map<std::string, std::set<std::string>>> tokensServed_;
};

}  // namespace

// Many addresses, persons (known or not), tokens and lanes, with arrivals,
// completions, time-outs, departures and a full table's sheds in random
// order, checked after every step: each request is accepted, refused or
// displaces another as the test's own count of every level says, and each
// level's count is the test's; no person holds two threads, every request
// ends, the request that waited longest at its level goes first, and the
// newest of a token's backlog is shed first.
TEST(HandlerScheduleTest, RandomSchedulesKeepEveryRule) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        RandomSchedule(seed).run();
        if (HasFailure())
            return;
    }
}

namespace {

// The schedule alone under a siege, on a virtual clock in tenths of a
// millisecond: n texts of one person's account (a cloud that ignores case,
// a leaked token), each asking from 3 connections again 10 to 30 ms after
// every answer, whether its request was taken, refused or displaced; and
// the account's phone, asking every period, each ask after its last
// answer. A check takes 0.3 s; the threads, the reserve and the caps are
// the endpoint's. What became of each ask is the test's own record. The
// texts ask a dozen times and more in each check; asking again within
// 1 to 3 ms gives the same outcomes at ten times the asks, too slow for a
// test under the sanitizers.
class Siege {
public:
    using Ticks = long;
    static constexpr Ticks Millisecond = 10;
    static constexpr Ticks Second = 1000 * Millisecond;
    static constexpr Ticks Check = 300 * Millisecond;

    struct PhoneAsk {
        bool turnedAway = false;
        // From its ask until a thread took it.
        Ticks wait = 0;
        // The tokens with a request waiting behind the person when it asked.
        std::size_t holding = 0;
    };
    struct Outcome {
        std::vector<PhoneAsk> phone;
        // The longest any text went without a thread, from the start to the
        // end of the run.
        Ticks textGap = 0;
    };

    Siege(int texts, Ticks period, unsigned seed) : random_(seed), period_(period), takenLast_(texts, 0) {
        limits_.reserve = true;
        schedule_.emplace(limits_);
        for (int t = 0; t < texts; ++t)
            for (int c = 0; c < 3; ++c)
                connections_.push_back(
                    {{"t" + std::to_string(t), "resident", "text-" + std::to_string(t), true, {}, true}, t});
        connections_.push_back({{"phone", "resident", "phone", true, {}, true}, -1});
        slots_.resize(connections_.size());
    }

    // The phone asks `asks` times, the first at `first`; the run lasts
    // until its last answer, and at least `atLeast`.
    Outcome run(Ticks first, int asks, Ticks atLeast) {
        for (std::size_t c = 0; c < phone(); ++c)
            later(c);
        phoneAt_ = first;
        for (now_ = 0; static_cast<int>(outcome_.phone.size()) < asks || phoneWaits_ || now_ < atLeast; ++now_) {
            if (running_ && finishAt_ == now_)
                finish();
            if (phoneAt_ == now_ && static_cast<int>(outcome_.phone.size()) < asks)
                ask(phone());
            std::vector<std::size_t>& due = wheel_[static_cast<std::size_t>(now_) % wheel_.size()];
            asking_.swap(due);
            for (const std::size_t c : asking_)
                ask(c);
            asking_.clear();
            if (::testing::Test::HasFatalFailure())
                break;
        }
        for (const Ticks last : takenLast_)
            outcome_.textGap = std::max(outcome_.textGap, now_ - last);
        return outcome_;
    }

private:
    struct Connection {
        HandlerSchedule::Request request;
        int text;
        bool waiting = false;
        Ticks asked = 0;
    };

    std::size_t phone() const { return connections_.size() - 1; }
    HandlerSchedule::Key key(std::size_t c) const { return &slots_[c]; }
    std::size_t connection(HandlerSchedule::Key k) const {
        return static_cast<std::size_t>(static_cast<const char*>(k) - slots_.data());
    }
    // A text asks again 10 to 30 ms after its answer.
    void later(std::size_t c) {
        const Ticks delay = std::uniform_int_distribution<Ticks>(10 * Millisecond, 30 * Millisecond)(random_);
        wheel_[static_cast<std::size_t>(now_ + delay) % wheel_.size()].push_back(c);
    }

    void ask(std::size_t c) {
        Connection& asking = connections_[c];
        asking.asked = now_;
        if (c == phone()) {
            std::set<std::string> holding;
            for (const Connection& other : connections_)
                if (other.waiting && &other != running_)
                    holding.insert(other.request.token);
            outcome_.phone.push_back({false, 0, holding.size()});
            phoneWaits_ = true;
        }
        const auto submitted = schedule_->submit(key(c), asking.request);
        if (!submitted.accepted) {
            answered(c, false);
        } else {
            asking.waiting = true;
            if (submitted.displaced) {
                const std::size_t d = connection(*submitted.displaced);
                ASSERT_TRUE(connections_[d].waiting && &connections_[d] != running_)
                    << "displaced one that did not wait";
                connections_[d].waiting = false;
                answered(d, false);
            }
        }
        take();
    }

    void take() {
        if (running_ || !schedule_->ready())
            return;
        const auto taken = schedule_->take();
        const std::size_t c = connection(taken->key);
        running_ = &connections_[c];
        ticket_ = taken->ticket;
        finishAt_ = now_ + Check;
        if (c == phone())
            outcome_.phone.back().wait = now_ - running_->asked;
        else {
            Ticks& last = takenLast_[static_cast<std::size_t>(running_->text)];
            outcome_.textGap = std::max(outcome_.textGap, now_ - last);
            last = now_;
        }
    }

    void finish() {
        schedule_->finished(ticket_);
        const std::size_t c = static_cast<std::size_t>(running_ - connections_.data());
        running_->waiting = false;
        running_ = nullptr;
        answered(c, true);
        take();
    }

    void answered(std::size_t c, bool ran) {
        if (c != phone()) {
            later(c);
            return;
        }
        outcome_.phone.back().turnedAway = !ran;
        phoneWaits_ = false;
        phoneAt_ = std::max(connections_[c].asked + period_, now_ + 1);
    }

    std::mt19937 random_;
    const Ticks period_;
    HandlerSchedule::Limits limits_;
    std::optional<HandlerSchedule> schedule_;
    std::vector<Connection> connections_;
    std::vector<char> slots_;
    // The texts' next asks, by the tick they come at: none is more than
    // 30 ms away.
    std::array<std::vector<std::size_t>, 30 * Millisecond + 1> wheel_;
    std::vector<std::size_t> asking_;
    Ticks now_ = 0;
    Connection* running_ = nullptr;
    HandlerSchedule::Ticket ticket_ = 0;
    Ticks finishAt_ = 0;
    Ticks phoneAt_ = -1;
    bool phoneWaits_ = false;
    std::vector<Ticks> takenLast_;
    Outcome outcome_;
};

}  // namespace

// However many texts of one account ask without pause, the account's phone
// that asks now and then is never turned away: from idle it is taken after
// the check under way (2 checks at most), and asking again before its turn
// has come round, after one check of each token then holding a place. Every
// text is still taken within 3 rounds of all the tokens, one check each,
// which the runs show up to 64 texts. The phone first asks once the texts
// have been asking for 4 s: all from idle at once, it would be the
// newcomer that came last.
TEST(HandlerScheduleTest, APhoneAskingNowAndThenBesideManyTextsOfItsAccount) {
    struct Case {
        int texts;
        Siege::Ticks period;
    };
    const Case cases[] = {{1, 4 * Siege::Second},  {4, 4 * Siege::Second},  {8, 4 * Siege::Second},
                          {9, 4 * Siege::Second},  {12, 4 * Siege::Second}, {16, 4 * Siege::Second},
                          {32, 4 * Siege::Second}, {64, 4 * Siege::Second}, {128, 4 * Siege::Second},
                          {8, 2 * Siege::Second},  {64, 2 * Siege::Second}};
    for (const Case& c : cases) {
        const std::string name = std::to_string(c.texts) + " texts, the phone every " +
                                 std::to_string(c.period / Siege::Second) + " s";
        SCOPED_TRACE(name);
        const Siege::Ticks round = (c.texts + 1) * Siege::Check;
        const Siege::Ticks texts = 3 * round;
        Siege siege(c.texts, c.period, 1);
        const Siege::Outcome o = siege.run(4 * Siege::Second, 4, c.texts <= 64 ? texts + Siege::Check : 0);
        ASSERT_EQ(o.phone.size(), 4u);
        for (std::size_t i = 0; i < o.phone.size(); ++i) {
            const Siege::PhoneAsk& ask = o.phone[i];
            EXPECT_FALSE(ask.turnedAway) << "ask " << i << " of the phone";
            const Siege::Ticks bound = c.period == 4 * Siege::Second
                                           ? 2 * Siege::Check
                                           : static_cast<Siege::Ticks>(ask.holding + 1) * Siege::Check;
            EXPECT_LE(ask.wait, bound) << "ask " << i << " of the phone, " << ask.holding << " tokens holding places";
        }
        EXPECT_LE(o.textGap, texts) << "a text waited so long";
    }
}

// A job holds its connection, whose end takes the server's locks: one the
// pool refuses stays with the caller, one taken back or displaced by a
// later one of its person's is handed to it, and those a shutdown drops go
// once the pool's lock is let go, where their end may call the pool.
TEST(HandlerPoolTest, AJobThePoolDoesNotRunIsLetGoOutsideItsLock) {
    using platform::net::HandlerPool;
    HandlerSchedule::Limits l = limits(1);
    l.maxQueuedPerAddress = 1;
    l.maxQueuedPerPerson = 1;
    std::optional<HandlerPool> pool(std::in_place, l);
    std::mutex gate;
    std::unique_lock held(gate);
    std::vector<char> slots(7);
    const auto request = [](const char* address, const char* person = "", const char* token = "") {
        return HandlerSchedule::Request{address, person, token, false, {}};
    };
    std::optional<HandlerPool::Displaced> displaced;
    std::atomic<bool> running{false};
    HandlerPool::Job first = [&] {
        running = true;
        std::lock_guard wait(gate);
    };
    ASSERT_TRUE(pool->submit(&slots[0], request("a"), std::move(first), displaced));
    while (!running)
        std::this_thread::yield();
    const auto connection = std::make_shared<int>(0);
    HandlerPool::Job waiting = [connection] {};
    ASSERT_TRUE(pool->submit(&slots[1], request("a"), std::move(waiting), displaced));
    HandlerPool::Job refused = [connection] {};
    EXPECT_FALSE(pool->submit(&slots[2], request("a"), std::move(refused), displaced));
    EXPECT_TRUE(refused) << "the refused job was not left with the caller";
    refused = {};
    HandlerPool::Job back = pool->withdraw(&slots[1]);
    EXPECT_TRUE(back);
    EXPECT_EQ(connection.use_count(), 2);
    back = {};
    ASSERT_TRUE(pool->submit(&slots[4], request("c", "p", "t1"), [] {}, displaced));
    ASSERT_TRUE(pool->submit(&slots[5], request("c", "p", "t1"), [connection] {}, displaced));
    ASSERT_TRUE(pool->submit(&slots[6], request("c", "p", "t2"), [] {}, displaced));
    ASSERT_TRUE(displaced);
    EXPECT_EQ(displaced->key, &slots[5]);
    EXPECT_EQ(connection.use_count(), 2) << "the displaced job was not handed back";
    displaced.reset();
    EXPECT_FALSE(pool->withdraw(&slots[5]));
    // Its end calls the pool, as a connection's end does.
    struct CallsThePool {
        std::optional<HandlerPool>& pool;
        const void* key;
        ~CallsThePool() { (void)pool->ownAhead(key); }
    };
    auto ending = std::make_shared<CallsThePool>(CallsThePool{pool, &slots[3]});
    const std::weak_ptr<CallsThePool> watch = ending;
    HandlerPool::Job dropped = [ending = std::move(ending)] {};
    ASSERT_TRUE(pool->submit(&slots[3], request("b"), std::move(dropped), displaced));
    std::thread stop([&] { pool->shutdown(); });
    // Once the shutdown has taken the waiting job out, the running one ends.
    while (pool->ownAhead(&slots[3]))
        std::this_thread::yield();
    held.unlock();
    stop.join();
    EXPECT_TRUE(watch.expired());
}
