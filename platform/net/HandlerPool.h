#pragma once
#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace platform::net {

// Who gets the handler threads of the HTTPS endpoint, and who waits where.
// It knows nothing of connections: a request is an opaque key with a client
// address, a person, the token it carries and a lane.
//
// | rule | so that |
// |---|---|
// | A request's person is whoever the caller names (the user the cloud named for its token, else the token); nobody's requests are each a person of their own. A person the caller knows (the user the cloud named) is known; one named by his text alone (a token not accepted lately) is a guess. | one resident is one turn, whatever texts his phones hold |
// | A person has one request in a lane or running at a time; his further ones wait behind it, each in the backlog of its own token. | one person asking without pause holds one thread |
// | A free thread takes its lane's addresses in turn: each in the order it came to hold a request there, and to the back after its turn while it holds more; an address's requests go in the order they entered the lane, which, a person having one there at a time, takes its persons in turn. A fresh address waits its turn like any other: the tokens' rule of newcomers (below) is not the addresses'. | nobody waits behind more than one of each other address or person; an address where several persons keep requests waiting (a router, a carrier's) is not put behind every address whose one person's request comes back each time, as it would be if those came as newcomers |
// | A person's tokens take turns: when his request ends or leaves, the oldest of the token whose turn it is enters its lane, its lane judged again then. A token on no list when a request of it comes joins the newcomers; the newcomers' turns come first, in the order they joined, then those of the served; after its turn a token goes to the back of the served; it leaves the lists only when its turn finds it with nothing waiting, or with all of them once its person is idle. A request that comes while its person is idle is his turn at once. | a phone that comes from idle waits for its person's request under way, the newcomers ahead of it and its own, however many texts of its account ask without pause; a token that asks again at once after its turn stays behind the others, a newcomer again only once its turn has come round and found nothing; nobody waits behind more than one of each other token |
// | Urgent requests go before the others; with a reserve, the ordinary lane never holds the last thread, and the urgent lane holds it only while no ordinary request waits that could have it. | a resident skips the guesses, and the guesses are still taken |
// | A waiting place is counted at the level that filled it and capped there: behind a busy person, at its token (maxQueuedPerToken) and its person (maxQueuedPerPerson); in a lane, where it found no free thread on arrival, a known person's at its person, anyone else's at its address in that lane (maxQueuedPerAddress); having entered its lane from its person's backlog, at its person still; every one in the whole (maxQueued). One beyond a cap is refused, but at its person's (below). One a free thread takes at once counts at no level but the whole; should others beat it to the free threads it waits uncounted, and a lane never holds more of those than there are threads, since each found a thread for every request waiting in the lanes before it and for itself. | one phone fills only its own token's places, never those of the other phones of its account; an address's share bounds only its guesses and nobody's: a free thread takes the addresses in turn anyway, and the persons behind one router never turn each other away, bounded by their own places and their address's connections |
// | At a person's full places, the token holding the most of them behind him gives way: a request of a token holding fewer takes the place of that token's newest, which is refused then and handed back to the caller. Of tokens holding as many, the one whose turn comes last gives way: the one whose last turn came most recently, else, of those that have had none since they joined, the one that joined last. | however many texts of one account ask without pause, a phone of it that comes from idle keeps the place it takes against every text that has had a turn since, and goes next after the newcomers ahead of it |
// | Any request without a thread can be withdrawn (its client gone, its time over, its connection shed for a new client); ownAhead says how many of its own stand before one behind its person (his request in a lane or running, whatever its token, and those ahead of it in its token's backlog), so the one waiting behind the most of its own goes first, the newest of a token's before the older. A request with a thread is never withdrawn. | a full table of waiting requests still takes a new client in |
// | Every request ends: it is refused at once, runs, is withdrawn, or gives its place to a later one of its person's. | nothing waits for ever, and every count goes back to 0 |
//
// HandlerSchedule is the rules alone, without threads or locks: the caller
// says when a thread is free to take a request and when it has finished.
class HandlerSchedule {
public:
    using Key = const void*;
    // Says again, as a request leaves its person's backlog for a lane,
    // whether it is urgent now.
    using Judge = std::function<bool()>;

    struct Request {
        std::string address;
        // Empty: nobody's.
        std::string person;
        // Empty: the person's only one.
        std::string token;
        bool urgent = false;
        // Without one a request keeps the lane it came with.
        Judge judge;
        // The caller knows the person (the user the cloud named for the
        // token), rather than naming him by the text he sent.
        bool known = false;
    };

    struct Limits {
        std::size_t threads = 4;
        std::size_t maxQueued = 512;
        std::size_t maxQueuedPerAddress = 2;
        std::size_t maxQueuedPerPerson = 8;
        std::size_t maxQueuedPerToken = 2;
        // The ordinary lane never holds the last thread, and the urgent lane
        // holds it only while no ordinary request waits that could have it.
        bool reserve = false;
    };

    enum class Step {
        // Behind its person's request, in its token's backlog.
        Behind,
        // In a lane, waiting for a thread.
        Waiting,
        Running,
    };

    // One running request, for finished().
    using Ticket = std::uint64_t;
    struct Taken {
        Key key;
        Ticket ticket;
    };

    // The counts of the places, for checks from outside.
    struct Counts {
        std::size_t whole = 0;
        std::map<std::pair<std::string, std::string>, std::size_t> tokens;
        std::map<std::string, std::size_t> persons;
        // By lane: ordinary, urgent.
        std::array<std::map<std::string, std::size_t>, 2> addresses;
        std::array<std::size_t, 2> running{};
    };

    explicit HandlerSchedule(const Limits& limits);

    struct Submitted {
        bool accepted = false;
        // A request of the same person's that gave its place to this one:
        // it waits no more, and its caller answers it as refused.
        std::optional<Key> displaced;
    };
    // Not accepted when a cap refuses it, or the key waits already; a key
    // waits once at a time, and may come again once its request runs.
    Submitted submit(Key key, Request request);
    // Whether a free thread has a request to take now.
    bool ready() const;
    // The request a free thread takes now, if any: it runs until finished().
    std::optional<Taken> take();
    void finished(Ticket ticket);
    // Takes the key's request out if it waits, behind its person or in a
    // lane; false when it runs or is unknown.
    bool withdraw(Key key);
    // For a waiting request, how many of its own stand before it: for one
    // behind its person, his request in a lane or running, whatever its
    // token, and those ahead of it in its token's backlog; 0 for one in a
    // lane. Nothing for one that runs or is unknown.
    std::optional<std::size_t> ownAhead(Key key) const;
    std::optional<Step> step(Key key) const;
    // The lane a known request is in or runs in.
    bool urgent(Key key) const;
    Counts counts() const;
    // Forgets every request, waiting or running.
    void clear();

private:
    struct Entry {
        Key key;
        Request request;
        Step step = Step::Behind;
        bool countedAtAddress = false;
        bool countedAtPerson = false;
    };
    // Queues by name, served in turn: the names with one queued, in the
    // order they are served, each queue oldest first.
    struct Turns {
        std::map<std::string, std::deque<Ticket>> queues;
        std::deque<std::string> order;
        void join(const std::string& name, Ticket ticket);
        // The oldest of the next name's; that name goes to the back.
        Ticket next();
        void leave(const std::string& name, Ticket ticket);
    };
    // A person's tokens' queues, served in turn, a token from idle first:
    // one on no list joins the newcomers; after its turn it goes to the
    // back of the served; it leaves the lists only when found empty at its
    // turn there (or with the person, once he is idle).
    struct TokenTurns {
        std::map<std::string, std::deque<Ticket>> queues;
        std::deque<std::string> newcomers;
        // In the order of their last turns.
        std::deque<std::string> served;
        std::size_t waiting = 0;
        void join(const std::string& name, Ticket ticket);
        // The oldest of the next token's, that token's turn.
        Ticket next();
        // The token keeps its place on its list, empty or not.
        void leave(const std::string& name, Ticket ticket);
        // Of the tokens holding the most, the one whose turn comes last:
        // the one whose last turn came most recently, else, of those that
        // have had none, the one that joined last.
        const std::deque<Ticket>* last() const;
    };
    struct Person {
        // A request of his is in a lane or runs.
        bool active = false;
        // Behind it, by token.
        TokenTurns tokens;
        std::size_t places = 0;
    };
    struct Lane {
        // By address, in the order they entered.
        Turns addresses;
        std::size_t queued = 0;
        std::size_t running = 0;
        std::map<std::string, std::size_t> places;
    };

    Lane& laneOf(const Entry& entry) { return lanes_[entry.request.urgent ? 1 : 0]; }
    bool threadFreeFor(bool urgent) const;
    const Lane* nextLane() const;
    void enter(Ticket ticket, Entry& entry, bool countedAtAddress);
    void uncount(const Entry& entry);
    // The person's request in a lane or running has ended or left: his
    // next, if any, enters its lane.
    void release(const std::string& person);
    const Entry* find(Key key) const;

    const Limits limits_;
    // All threads when there is no reserve, else all but one.
    const std::size_t laneThreads_;
    std::unordered_map<Ticket, Entry> entries_;
    std::unordered_map<Key, Ticket> waiting_;
    std::map<std::string, Person> persons_;
    std::array<Lane, 2> lanes_;
    std::size_t queued_ = 0;
    Ticket nextTicket_ = 0;
};

// A fixed pool of threads running the requests as HandlerSchedule says.
//
// Its lock is held only over the schedule: a job is destroyed, and run,
// only with it let go (a job may hold the last of its connection, whose end
// takes the server's locks), and the one callback called under it, a
// request's judge, must answer at once and take no lock that waits for the
// pool. Callers may hold their own locks while they call it.
class HandlerPool {
public:
    using Job = std::function<void()>;
    using Key = HandlerSchedule::Key;

    explicit HandlerPool(const HandlerSchedule::Limits& limits);
    ~HandlerPool();  // shuts down
    HandlerPool(const HandlerPool&) = delete;
    HandlerPool& operator=(const HandlerPool&) = delete;

    // A request that gave its place to a later one of its person's.
    struct Displaced {
        Key key = nullptr;
        Job job;
    };
    // False when the schedule refuses it or the pool is shut down; the job
    // is then left with the caller, who lets it go outside the pool's lock.
    // A request it displaced is handed back with its job, for the caller to
    // answer as refused and let go likewise.
    bool submit(Key key, HandlerSchedule::Request request, Job&& job, std::optional<Displaced>& displaced);
    // The key's job if it still waits, taken out; empty when it runs or
    // ran. Destroying it may free what it holds: the caller chooses where.
    Job withdraw(Key key);
    std::optional<std::size_t> ownAhead(Key key) const;
    // Drops the jobs not begun and waits for those that run.
    void shutdown();

private:
    void work();

    mutable std::mutex lock_;
    std::condition_variable work_;
    HandlerSchedule schedule_;
    std::unordered_map<Key, Job> jobs_;
    bool shutdown_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace platform::net
