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
// | A free thread takes its lane's addresses in turn: each in the order it came to hold a request there, and to the back after its turn while it holds more; an address's requests go in the order they entered the lane, which, a person having one there at a time, takes its persons in turn. A fresh address waits its turn like any other: the tokens' rule of newcomers (below) is not the addresses', nor is their count of asks. | nobody waits behind more than one of each other address or person; an address where several persons keep requests waiting (a router, a carrier's) is not put behind every address whose one person's request comes back each time, as it would be if those came as newcomers; an address's places hold guesses, each text its own person, and one who guesses sends a fresh text each time, so a count of asks would not tell him from a resident's first open |
// | A person's tokens take turns: when his request ends or leaves, the oldest of the token whose turn it is enters its lane, its lane judged again then. A token on no list when a request of it comes joins the newcomers (the served, if that request is refused); the newcomers' turns come first, in the order they joined, then those of the served, in the order of their last turns. A token met on the way to the one taken has had its turn too: after its turn every token goes to the back of the served, and it leaves the lists only when its turn finds it with nothing waiting and no ask since its turn before, or with all of them once its person is idle. A request that comes while its person is idle is his turn at once. | a phone that comes from idle waits for its person's request under way, the newcomers ahead of it and its own, however many texts of its account ask without pause; a text whose requests were refused or displaced is no newcomer when it asks again, so beside texts asking without pause a phone from idle is never the newcomer that came last; a token that asks again at once after its turn stays behind the others; nobody waits behind more than one of each other token |
// | Every request of a busy person's token is an ask of it, whatever its answer: taken behind him, refused at a cap (the whole's too) or displaced later. A token's asks are counted by its person's turns: in how many of them it asked since its own last turn, the one under way included. The count is kept while the token is on the lists, and starts again at each of its turns. | a phone that asks now and then has asked in one turn since its own, a text asking without pause in each; how many times a text gets to ask within one turn is a matter of its round trip and its connections, and counting those would set texts that ask alike apart and leave to chance which of them holds a place when its turn comes |
// | Urgent requests go before the others; with a reserve, the ordinary lane never holds the last thread, and the urgent lane holds it only while no ordinary request waits that could have it. | a resident skips the guesses, and the guesses are still taken |
// | A waiting place is counted at the level that filled it and capped there: behind a busy person, at its token (maxQueuedPerToken) and its person (maxQueuedPerPerson); in a lane, where it found no free thread on arrival, a known person's at its person, anyone else's at its address in that lane (maxQueuedPerAddress); having entered its lane from its person's backlog, at its person still; every one in the whole (maxQueued). One beyond a cap is refused, but at its person's (below). One a free thread takes at once counts at no level but the whole; should others beat it to the free threads it waits uncounted, and a lane never holds more of those than there are threads, since each found a thread for every request waiting in the lanes before it and for itself. | one phone fills only its own token's places, never those of the other phones of its account; an address's share bounds only its guesses and nobody's: a free thread takes the addresses in turn anyway, and the persons behind one router never turn each other away, bounded by their own places and their address's connections |
// | At a person's full places, the token that stands last gives way: the one holding the most of them behind him, of those the one that asked in the most turns, then the one whose turn comes last (the served's after the newcomers', each list in its order). A request takes the place of that token's newest, which is refused then and handed back to the caller, only if its own token, holding one more, would stand before it; else it is refused. | however many texts of one account ask without pause, a phone of it that asks now and then keeps the place it takes: each text has asked in more turns since its own, or in as many with its turn to come later; texts asking alike take no places from each other by turns, so a text holds its place when its turn comes, and each is taken within 3 rounds of all the tokens (shown to 64 texts); who gives way is found among the tokens holding places, so an ask costs the same however many texts ask |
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
    // A person's tokens while he is busy: their backlogs, their asks and
    // their turns. One on no list when it asks joins the newcomers (the
    // served, if that ask is refused); the newcomers' turns come first, in
    // the order they joined, then the served's, in the order of their last
    // turns; after its turn a token goes to the back of the served, and it
    // leaves the lists only when its turn finds it with nothing waiting and
    // no ask since the turn before (or with the person, once he is idle).
    struct TokenTurns {
        // Where a token's turn comes among the others'.
        struct Turn {
            bool served = false;
            // When it joined, or had its last turn.
            std::uint64_t stamp = 0;
            auto operator<=>(const Turn&) const = default;
        };
        struct Token {
            std::deque<Ticket> backlog;
            // In how many of its person's turns it asked since its own last
            // turn, the one under way included, whatever became of those
            // asks: taken behind, refused at a cap or displaced since.
            std::size_t asks = 0;
            // The person's turn in which its last counted ask came.
            std::uint64_t askedIn = 0;
            Turn turn;
        };
        // A token's standing at its person's full places, holding so many
        // of them: the greater gives way.
        struct Standing {
            std::size_t held = 0;
            std::size_t asks = 0;
            Turn turn;
            auto operator<=>(const Standing&) const = default;
        };
        using Tokens = std::map<std::string, Token>;
        Tokens tokens;
        // Every token on the lists, in the order its turn comes.
        std::map<Turn, Tokens::iterator> order;
        // The tokens with something waiting: no more than the person has
        // places, so who gives way is found without walking his tokens.
        std::vector<Tokens::iterator> holding;
        std::size_t waiting = 0;
        // The person's turns so far.
        std::uint64_t turns = 0;
        // Orders the joins and the turns.
        std::uint64_t clock = 0;

        // A request of the token asks; a token on no list joins the
        // newcomers (fresh).
        std::pair<Tokens::iterator, bool> ask(const std::string& name);
        // A fresh token whose ask was refused has asked all the same: it
        // joins the served instead.
        void refusedFresh(Tokens::iterator token);
        void join(Tokens::iterator token, Ticket ticket);
        // The person's turn: the oldest of the next token with something
        // waiting; the tokens met before it have had their turns too.
        Ticket next();
        // A request that comes while the person is idle is his turn at once.
        void turnAtOnce(const std::string& name);
        // The token keeps its place on its list, empty or not.
        void leave(const std::string& name, Ticket ticket);
        static Standing standing(const Token& token, std::size_t held) { return {held, token.asks, token.turn}; }
        // Of the tokens holding the most, the one that asked in the most
        // turns, and of those, the one whose turn comes last.
        const Token* givesWay() const;

    private:
        void place(Tokens::iterator token, bool served);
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
