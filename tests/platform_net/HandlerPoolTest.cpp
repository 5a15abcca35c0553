#include "platform/net/HandlerPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <array>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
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
    std::map<int, HandlerSchedule::Ticket> running;
    for (std::size_t i = 0; i < scenario.events.size(); ++i) {
        const Event& e = scenario.events[i];
        SCOPED_TRACE("event " + std::to_string(i + 1));
        switch (e.kind) {
        case Event::Arrives: {
            HandlerSchedule::Request request{e.address, e.person, e.token, e.urgent, {}};
            if (e.judged)
                request.judge = [judged = *e.judged] { return judged; };
            EXPECT_EQ(schedule.submit(key(e.key), request), e.expected == 1) << "request " << e.key;
            break;
        }
        case Event::Takes: {
            const auto taken = schedule.take();
            int got = 0;
            if (taken) {
                got = static_cast<int>(static_cast<const char*>(taken->key) - slots.data());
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
         {in(1, "a", "p", "t1"), takes(1), in(2, "a", "p", "t1"), in(3, "b", "p", "t1"), in(4, "c", "p", "t2"), ends(1),
          takes(2), ends(2), takes(4), ends(4), takes(3)}},
        {"a token's places are its own: its third is refused, another token's first is not",
         limits(1),
         {in(1, "a", "p", "t1"), takes(1), in(2, "a", "p", "t1"), in(3, "a", "p", "t1"), refused(4, "a", "p", "t1"),
          in(5, "b", "p", "t2")}},
        {"a person's places hold all his tokens' and the one that took his turn",
         few(10, 2, 3, 2),
         {in(1, "a", "p", "t1"), takes(1), in(2, "a", "p", "t1"), in(3, "a", "p", "t2"), in(4, "a", "p", "t2"),
          refused(5, "a", "p", "t3"), in(9, "x", "q"),
          // 2 takes his turn and waits for the thread behind 9.
          ends(1), refused(6, "b", "p", "t3"), takes(9), ends(9), takes(2), in(7, "b", "p", "t3")}},
        {"an address's places in a lane",
         few(10, 2, 8, 2),
         {in(9, "x"), takes(9), in(1, "a"), in(2, "a"), refused(3, "a"), in(4, "b"), urgentIn(5, "a")}},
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
// account of it.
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

    struct Known {
        HandlerSchedule::Request request;
        std::optional<HandlerSchedule::Step> step;
        // The order it entered its lane, among all.
        long enteredLane = -1;
        bool urgent = false;
        // It entered its lane from its person's backlog.
        bool promoted = false;
    };

    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    static std::string person(int n) { return "p" + std::to_string(n); }
    const void* key(int n) const { return &slots_[static_cast<std::size_t>(n)]; }

    bool personBusy(const std::string& name) const {
        if (name.empty())
            return false;
        for (const auto& [n, known] : waiting_)
            if (known.request.person == name && known.step == HandlerSchedule::Step::Waiting)
                return true;
        return std::any_of(running_.begin(), running_.end(),
                           [&](const auto& r) { return r.second.request.person == name; });
    }

    void arrive() {
        const int n = ++arrivals_;
        HandlerSchedule::Request request;
        request.address = "a" + std::to_string(pick(0, Addresses - 1));
        if (pick(0, 4) > 0) {
            request.person = person(pick(0, Persons - 1));
            request.token = request.person + "/t" + std::to_string(pick(0, Tokens - 1));
        }
        request.urgent = pick(0, 2) == 0;
        if (!request.person.empty())
            request.judge = [this, name = request.person] { return urgentPersons_[name]; };
        const auto before = schedule_->counts();
        const bool busy = personBusy(request.person);
        const bool accepted = schedule_->submit(key(n), request);
        // Refused only at a full level.
        if (before.whole >= limits_.maxQueued) {
            EXPECT_FALSE(accepted) << "past the whole's cap";
        } else if (busy) {
            const bool full = count(before.tokens, {request.person, request.token}) >= limits_.maxQueuedPerToken ||
                              count(before.persons, request.person) >= limits_.maxQueuedPerPerson;
            EXPECT_EQ(accepted, !full) << "behind " << request.person << " with " << request.token;
        } else if (!accepted) {
            EXPECT_GE(count(before.addresses[request.urgent ? 1 : 0], request.address), limits_.maxQueuedPerAddress)
                << "refused with places left at " << request.address;
        }
        if (accepted)
            waiting_[n] = Known{request, std::nullopt, -1, request.urgent};
        else
            ++ended_;
        observe();
    }

    void take() {
        if (running_.size() >= limits_.threads)
            return;
        const std::size_t urgentRunning = lanesRunning(true);
        const std::size_t ordinaryRunning = lanesRunning(false);
        bool ordinaryWaits = false;
        for (const auto& [n, known] : waiting_)
            ordinaryWaits |= known.step == HandlerSchedule::Step::Waiting && !known.urgent;
        const auto taken = schedule_->take();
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
        const int n = static_cast<int>(static_cast<const char*>(taken->key) - slots_.data());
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
    // most of its own goes.
    void shed() {
        int most = 0;
        std::optional<std::size_t> mostAhead;
        for (const auto& [n, known] : waiting_) {
            const auto ahead = schedule_->ownAhead(key(n));
            ASSERT_TRUE(ahead) << "request " << n << " waits and cannot be shed";
            EXPECT_EQ(*ahead == 0, known.step == HandlerSchedule::Step::Waiting) << "request " << n;
            if (!mostAhead || *ahead > *mostAhead) {
                most = n;
                mostAhead = ahead;
            }
        }
        for (const auto& [n, r] : running_)
            EXPECT_FALSE(schedule_->ownAhead(key(n))) << "request " << n << " runs and could be shed";
        if (mostAhead)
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
        std::size_t behind = 0;
        for (auto& [n, known] : waiting_) {
            const auto now = schedule_->step(key(n));
            ASSERT_TRUE(now && *now != HandlerSchedule::Step::Running) << "request " << n << " lost";
            if (*now == HandlerSchedule::Step::Behind)
                ++behind;
            if (known.step == now)
                continue;
            if (known.step == HandlerSchedule::Step::Waiting) {
                ADD_FAILURE() << "request " << n << " went back behind its person";
                continue;
            }
            if (*now == HandlerSchedule::Step::Waiting)
                enterLane(n, known);
            known.step = now;
        }
        noteTurns();
        const auto counts = schedule_->counts();
        EXPECT_EQ(counts.whole, waiting_.size());
        EXPECT_LE(counts.whole, limits_.maxQueued);
        // What the test saw of each level: the requests behind each token
        // and person, the one of a person that took his turn, and those
        // that came straight into a lane by address.
        std::map<std::pair<std::string, std::string>, std::size_t> tokens;
        std::map<std::string, std::size_t> persons;
        std::map<std::string, std::size_t> inTurn;
        std::array<std::map<std::string, std::size_t>, 2> addresses;
        for (const auto& [n, known] : waiting_) {
            if (known.step == HandlerSchedule::Step::Behind) {
                ++tokens[{known.request.person, known.request.token}];
                ++persons[known.request.person];
            } else if (known.promoted) {
                ++inTurn[known.request.person];
            } else {
                ++addresses[known.urgent ? 1 : 0][known.request.address];
            }
        }
        std::size_t inBacklogs = 0;
        for (const auto& [token, c] : counts.tokens) {
            EXPECT_LE(c, limits_.maxQueuedPerToken) << token.second;
            EXPECT_EQ(c, count(tokens, token)) << token.second;
            inBacklogs += c;
        }
        EXPECT_EQ(inBacklogs, behind);
        for (const auto& [name, c] : counts.persons) {
            EXPECT_LE(c, limits_.maxQueuedPerPerson) << name;
            EXPECT_GE(c, count(persons, name)) << name;
            EXPECT_LE(c, count(persons, name) + count(inTurn, name)) << name;
        }
        for (std::size_t lane = 0; lane < 2; ++lane)
            for (const auto& [address, c] : counts.addresses[lane]) {
                EXPECT_LE(c, limits_.maxQueuedPerAddress) << address;
                EXPECT_LE(c, count(addresses[lane], address)) << address;
            }
        EXPECT_EQ(counts.running[1], lanesRunning(true));
        EXPECT_EQ(counts.running[0], lanesRunning(false));
        EXPECT_LE(lanesRunning(false), laneThreads_);
    }

    // The request has entered its lane: first from its arrival, or from
    // its person's backlog, judged again then.
    void enterLane(int n, Known& known) {
        known.enteredLane = ++laneEntries_;
        known.promoted = known.step == HandlerSchedule::Step::Behind;
        known.urgent = schedule_->urgent(key(n));
        if (known.promoted) {
            EXPECT_EQ(known.urgent, urgentPersons_[known.request.person]) << "request " << n << " not judged again";
            // The oldest of its token's backlog, and no token of its person
            // served twice while another waited.
            for (const auto& [m, other] : waiting_)
                if (m < n && other.step == HandlerSchedule::Step::Behind && other.request.token == known.request.token)
                    ADD_FAILURE() << "request " << n << " of " << known.request.token << " went before " << m;
            served(tokensServed_[known.request.person], known.request.token);
        }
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
    // By lane, for each address with a request waiting there, the addresses
    // taken since it last was.
    std::map<bool, std::map<std::string, std::set<std::string>>> servedSince_;
    // By person, for each token with a request behind him, the tokens
    // served since it last was.
    std::map<std::string, std::map<std::string, std::set<std::string>>> tokensServed_;
};

}  // namespace

// Many addresses, persons, tokens and lanes, with arrivals, completions,
// time-outs, departures and a full table's sheds in random order, checked
// after every step: no person holds two threads, no level's count passes
// its cap or goes below 0, every request ends, and the request that waited
// longest at its level goes first.
TEST(HandlerScheduleTest, RandomSchedulesKeepEveryRule) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        RandomSchedule(seed).run();
        if (HasFailure())
            return;
    }
}

// A job holds its connection, whose end takes the server's locks: one the
// pool refuses stays with the caller, one taken back is handed to it, and
// those a shutdown drops go once the pool's lock is let go, where their
// end may call the pool.
TEST(HandlerPoolTest, AJobThePoolDoesNotRunIsLetGoOutsideItsLock) {
    using platform::net::HandlerPool;
    HandlerSchedule::Limits l = limits(1);
    l.maxQueuedPerAddress = 1;
    std::optional<HandlerPool> pool(std::in_place, l);
    std::mutex gate;
    std::unique_lock held(gate);
    std::vector<char> slots(4);
    const auto request = [](const char* address) { return HandlerSchedule::Request{address, "", "", false, {}}; };
    std::atomic<bool> running{false};
    HandlerPool::Job first = [&] {
        running = true;
        std::lock_guard wait(gate);
    };
    ASSERT_TRUE(pool->submit(&slots[0], request("a"), std::move(first)));
    while (!running)
        std::this_thread::yield();
    const auto connection = std::make_shared<int>(0);
    HandlerPool::Job waiting = [connection] {};
    ASSERT_TRUE(pool->submit(&slots[1], request("a"), std::move(waiting)));
    HandlerPool::Job refused = [connection] {};
    EXPECT_FALSE(pool->submit(&slots[2], request("a"), std::move(refused)));
    EXPECT_TRUE(refused) << "the refused job was not left with the caller";
    refused = {};
    HandlerPool::Job back = pool->withdraw(&slots[1]);
    EXPECT_TRUE(back);
    EXPECT_EQ(connection.use_count(), 2);
    back = {};
    // Its end calls the pool, as a connection's end does.
    struct CallsThePool {
        std::optional<HandlerPool>& pool;
        const void* key;
        ~CallsThePool() { (void)pool->ownAhead(key); }
    };
    auto ending = std::make_shared<CallsThePool>(CallsThePool{pool, &slots[3]});
    const std::weak_ptr<CallsThePool> watch = ending;
    HandlerPool::Job dropped = [ending = std::move(ending)] {};
    ASSERT_TRUE(pool->submit(&slots[3], request("b"), std::move(dropped)));
    std::thread stop([&] { pool->shutdown(); });
    // Once the shutdown has taken the waiting job out, the running one ends.
    while (pool->ownAhead(&slots[3]))
        std::this_thread::yield();
    held.unlock();
    stop.join();
    EXPECT_TRUE(watch.expired());
}
