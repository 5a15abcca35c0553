#include "platform/net/HandlerPool.h"

#include <algorithm>

namespace platform::net {

namespace {

template <typename Queue, typename Value>
void eraseOne(Queue& queue, const Value& value)
{
    queue.erase(std::find(queue.begin(), queue.end(), value));
}

template <typename Map>
void decrement(Map& counts, const typename Map::key_type& key)
{
    if (const auto found = counts.find(key); found != counts.end() && --found->second == 0)
        counts.erase(found);
}

template <typename Map>
std::size_t countOf(const Map& counts, const typename Map::key_type& key)
{
    const auto found = counts.find(key);
    return found == counts.end() ? 0 : found->second;
}

}  // namespace

void HandlerSchedule::Turns::join(const std::string& name, Ticket ticket)
{
    std::deque<Ticket>& queue = queues[name];
    if (queue.empty())
        order.push_back(name);
    queue.push_back(ticket);
}

HandlerSchedule::Ticket HandlerSchedule::Turns::next()
{
    std::string name = std::move(order.front());
    order.pop_front();
    const auto queue = queues.find(name);
    const Ticket ticket = queue->second.front();
    queue->second.pop_front();
    if (queue->second.empty())
        queues.erase(queue);
    else
        order.push_back(std::move(name));
    return ticket;
}

void HandlerSchedule::Turns::leave(const std::string& name, Ticket ticket)
{
    const auto queue = queues.find(name);
    eraseOne(queue->second, ticket);
    if (queue->second.empty()) {
        queues.erase(queue);
        eraseOne(order, name);
    }
}

std::pair<HandlerSchedule::TokenTurns::Tokens::iterator, bool> HandlerSchedule::TokenTurns::ask(const std::string& name)
{
    const auto asked = tokens.try_emplace(name);
    Token& token = asked.first->second;
    // Counted once a turn of its person's: how often a text asking without
    // pause gets to ask within one is a matter of its round trip and its
    // connections, and would set texts that ask alike apart.
    if (token.asks == 0 || token.askedIn != turns) {
        ++token.asks;
        token.askedIn = turns;
    }
    if (asked.second)
        place(asked.first, false);
    return asked;
}

void HandlerSchedule::TokenTurns::refusedFresh(Tokens::iterator token)
{
    order.erase(token->second.turn);
    place(token, true);
}

void HandlerSchedule::TokenTurns::place(Tokens::iterator token, bool served)
{
    token->second.turn = {served, ++clock};
    order.emplace(token->second.turn, token);
}

void HandlerSchedule::TokenTurns::join(Tokens::iterator token, Ticket ticket)
{
    if (token->second.backlog.empty())
        holding.push_back(token);
    token->second.backlog.push_back(ticket);
    ++waiting;
}

HandlerSchedule::Ticket HandlerSchedule::TokenTurns::next()
{
    ++turns;
    for (;;) {
        const auto first = order.begin();
        const Tokens::iterator token = first->second;
        order.erase(first);
        Token& t = token->second;
        if (t.backlog.empty() && t.asks == 0) {
            tokens.erase(token);
            continue;
        }
        // One whose asks were all refused or displaced has had its turn
        // all the same: it goes round with the others, not as from idle.
        t.asks = 0;
        place(token, true);
        if (t.backlog.empty())
            continue;
        const Ticket ticket = t.backlog.front();
        t.backlog.pop_front();
        if (t.backlog.empty())
            eraseOne(holding, token);
        --waiting;
        return ticket;
    }
}

void HandlerSchedule::TokenTurns::turnAtOnce(const std::string& name)
{
    // An idle person has no tokens left: this one is his first.
    ++turns;
    place(tokens.try_emplace(name).first, true);
}

void HandlerSchedule::TokenTurns::leave(const std::string& name, Ticket ticket)
{
    const Tokens::iterator token = tokens.find(name);
    eraseOne(token->second.backlog, ticket);
    if (token->second.backlog.empty())
        eraseOne(holding, token);
    --waiting;
}

const HandlerSchedule::TokenTurns::Token* HandlerSchedule::TokenTurns::givesWay() const
{
    const Token* gives = nullptr;
    for (const Tokens::iterator& token : holding)
        if (!gives || standing(token->second, token->second.backlog.size()) > standing(*gives, gives->backlog.size()))
            gives = &token->second;
    return gives;
}

HandlerSchedule::HandlerSchedule(const Limits& limits)
    : limits_(limits),
      laneThreads_(limits.reserve && limits.threads > 1 ? limits.threads - 1 : std::max<std::size_t>(limits.threads, 1))
{
}

bool HandlerSchedule::threadFreeFor(bool urgent) const
{
    const Lane& u = lanes_[1];
    const Lane& o = lanes_[0];
    const std::size_t threads = std::max<std::size_t>(limits_.threads, 1);
    const std::size_t busy = u.running + o.running;
    const std::size_t idle = threads > busy ? threads - busy : 0;
    if (urgent)
        return u.queued < idle && (u.running + u.queued < laneThreads_ || o.queued == 0 || o.running >= laneThreads_);
    return u.queued + o.queued < idle && o.running + o.queued < laneThreads_;
}

const HandlerSchedule::Lane* HandlerSchedule::nextLane() const
{
    const Lane& u = lanes_[1];
    const Lane& o = lanes_[0];
    const bool ordinary = !o.addresses.order.empty() && o.running < laneThreads_;
    if (!u.addresses.order.empty() && (u.running < laneThreads_ || !ordinary))
        return &u;
    return ordinary ? &o : nullptr;
}

HandlerSchedule::Submitted HandlerSchedule::submit(Key key, Request request)
{
    if (waiting_.contains(key) || limits_.maxQueuedPerAddress == 0)
        return {};
    if (!request.person.empty() && request.token.empty())
        request.token = request.person;
    const auto person = request.person.empty() ? persons_.end() : persons_.find(request.person);
    if (person != persons_.end()) {
        // Behind his request under way: it waits for him, not for a thread.
        Person& p = person->second;
        const auto [token, fresh] = p.tokens.ask(request.token);
        const std::size_t own = token->second.backlog.size();
        Submitted submitted{queued_ < limits_.maxQueued && own < limits_.maxQueuedPerToken, {}};
        if (submitted.accepted && p.places >= limits_.maxQueuedPerPerson) {
            // First come would let one phone's texts (a cloud that ignores
            // case) hold every place and turn the account's other phones
            // away; the one whose turn comes last would be the phone that
            // asks now and then, once the texts served after it had given
            // way among themselves. So the token holding the most gives
            // way, of those the one that asked in the most turns, then the
            // one whose turn comes last; and only to a token that, holding
            // the place, would stand before it: two texts asking alike do
            // not take a place from each other by turns, which would leave
            // who holds one at his turn to chance.
            const TokenTurns::Token* most = p.tokens.givesWay();
            if (!most || TokenTurns::standing(token->second, own + 1) >=
                             TokenTurns::standing(*most, most->backlog.size())) {
                submitted.accepted = false;
            } else {
                submitted.displaced = entries_.at(most->backlog.back()).key;
                withdraw(*submitted.displaced);
            }
        }
        if (!submitted.accepted) {
            if (fresh)
                p.tokens.refusedFresh(token);
            return {};
        }
        const Ticket ticket = ++nextTicket_;
        p.tokens.join(token, ticket);
        ++p.places;
        ++queued_;
        waiting_.emplace(key, ticket);
        entries_.emplace(ticket, Entry{key, std::move(request), Step::Behind, false, false});
        return submitted;
    }
    if (queued_ >= limits_.maxQueued)
        return {};
    // A free thread takes it at once: it waits for nothing. A known
    // person's waits at his places, anyone else's at its address's.
    const bool waits = !threadFreeFor(request.urgent);
    const bool atPerson = waits && request.known && !request.person.empty();
    const bool atAddress = waits && !atPerson;
    if (atAddress && countOf(lanes_[request.urgent ? 1 : 0].places, request.address) >= limits_.maxQueuedPerAddress)
        return {};
    // An idle person holds no place yet.
    if (atPerson && limits_.maxQueuedPerPerson == 0)
        return {};
    const Ticket ticket = ++nextTicket_;
    if (!request.person.empty()) {
        Person& p = persons_[request.person];
        p.active = true;
        p.places += atPerson ? 1 : 0;
        // His turn is this one's: its token goes behind any that come now.
        p.tokens.turnAtOnce(request.token);
    }
    ++queued_;
    waiting_.emplace(key, ticket);
    Entry& entry = entries_.emplace(ticket, Entry{key, std::move(request), Step::Waiting, false, atPerson}).first->second;
    enter(ticket, entry, atAddress);
    return {true, {}};
}

void HandlerSchedule::enter(Ticket ticket, Entry& entry, bool countedAtAddress)
{
    Lane& lane = laneOf(entry);
    lane.addresses.join(entry.request.address, ticket);
    ++lane.queued;
    entry.step = Step::Waiting;
    entry.countedAtAddress = countedAtAddress;
    if (countedAtAddress)
        ++lane.places[entry.request.address];
}

void HandlerSchedule::uncount(const Entry& entry)
{
    if (entry.countedAtAddress)
        decrement(lanes_[entry.request.urgent ? 1 : 0].places, entry.request.address);
    if (entry.countedAtPerson)
        --persons_.at(entry.request.person).places;
}

bool HandlerSchedule::ready() const
{
    return nextLane() != nullptr;
}

std::optional<HandlerSchedule::Taken> HandlerSchedule::take()
{
    Lane* lane = const_cast<Lane*>(nextLane());
    if (!lane)
        return std::nullopt;
    const Ticket ticket = lane->addresses.next();
    Entry& entry = entries_.at(ticket);
    uncount(entry);
    entry.countedAtAddress = entry.countedAtPerson = false;
    entry.step = Step::Running;
    --lane->queued;
    --queued_;
    ++lane->running;
    waiting_.erase(entry.key);
    return Taken{entry.key, ticket};
}

void HandlerSchedule::finished(Ticket ticket)
{
    const auto found = entries_.find(ticket);
    if (found == entries_.end() || found->second.step != Step::Running)
        return;
    --laneOf(found->second).running;
    const std::string person = std::move(found->second.request.person);
    entries_.erase(found);
    if (!person.empty())
        release(person);
}

void HandlerSchedule::release(const std::string& name)
{
    const auto found = persons_.find(name);
    Person& person = found->second;
    person.active = false;
    if (person.tokens.waiting == 0) {
        persons_.erase(found);
        return;
    }
    const Ticket ticket = person.tokens.next();
    Entry& entry = entries_.at(ticket);
    if (entry.request.judge)
        entry.request.urgent = entry.request.judge();
    person.active = true;
    // It has its place already, at its person's: a full share of its
    // address turns away nobody who was let in. One a free thread takes at
    // once no longer waits at all.
    entry.countedAtPerson = !threadFreeFor(entry.request.urgent);
    if (!entry.countedAtPerson)
        --person.places;
    enter(ticket, entry, false);
}

bool HandlerSchedule::withdraw(Key key)
{
    const auto waiting = waiting_.find(key);
    if (waiting == waiting_.end())
        return false;
    const Ticket ticket = waiting->second;
    waiting_.erase(waiting);
    const auto found = entries_.find(ticket);
    Entry entry = std::move(found->second);
    entries_.erase(found);
    --queued_;
    if (entry.step == Step::Behind) {
        Person& person = persons_.at(entry.request.person);
        person.tokens.leave(entry.request.token, ticket);
        --person.places;
        return true;
    }
    Lane& lane = laneOf(entry);
    lane.addresses.leave(entry.request.address, ticket);
    --lane.queued;
    uncount(entry);
    if (!entry.request.person.empty())
        release(entry.request.person);
    return true;
}

const HandlerSchedule::Entry* HandlerSchedule::find(Key key) const
{
    const auto waiting = waiting_.find(key);
    return waiting == waiting_.end() ? nullptr : &entries_.at(waiting->second);
}

std::optional<std::size_t> HandlerSchedule::ownAhead(Key key) const
{
    const Entry* entry = find(key);
    if (!entry)
        return std::nullopt;
    if (entry->step == Step::Waiting)
        return 0;
    const auto& backlog = persons_.at(entry->request.person).tokens.tokens.at(entry->request.token).backlog;
    const auto ticket = waiting_.at(key);
    return 1 + static_cast<std::size_t>(std::find(backlog.begin(), backlog.end(), ticket) - backlog.begin());
}

std::optional<HandlerSchedule::Step> HandlerSchedule::step(Key key) const
{
    if (const Entry* entry = find(key))
        return entry->step;
    for (const auto& [ticket, entry] : entries_)
        if (entry.key == key)
            return entry.step;
    return std::nullopt;
}

bool HandlerSchedule::urgent(Key key) const
{
    if (const Entry* entry = find(key))
        return entry->request.urgent;
    for (const auto& [ticket, entry] : entries_)
        if (entry.key == key)
            return entry.request.urgent;
    return false;
}

HandlerSchedule::Counts HandlerSchedule::counts() const
{
    Counts counts;
    counts.whole = queued_;
    for (const auto& [name, person] : persons_) {
        counts.persons[name] = person.places;
        for (const auto& [token, t] : person.tokens.tokens)
            if (!t.backlog.empty())
                counts.tokens[{name, token}] = t.backlog.size();
    }
    for (std::size_t i = 0; i < lanes_.size(); ++i) {
        counts.addresses[i] = lanes_[i].places;
        counts.running[i] = lanes_[i].running;
    }
    return counts;
}

void HandlerSchedule::clear()
{
    entries_.clear();
    waiting_.clear();
    persons_.clear();
    lanes_ = {};
    queued_ = 0;
}

HandlerPool::HandlerPool(const HandlerSchedule::Limits& limits) : schedule_(limits)
{
    for (std::size_t i = 0; i < std::max<std::size_t>(limits.threads, 1); ++i)
        threads_.emplace_back([this] { work(); });
}

HandlerPool::~HandlerPool()
{
    shutdown();
}

bool HandlerPool::submit(Key key, HandlerSchedule::Request request, Job&& job, std::optional<Displaced>& displaced)
{
    {
        std::lock_guard guard(lock_);
        if (shutdown_)
            return false;
        const HandlerSchedule::Submitted submitted = schedule_.submit(key, std::move(request));
        if (!submitted.accepted)
            return false;
        jobs_[key] = std::move(job);
        if (submitted.displaced) {
            const auto found = jobs_.find(*submitted.displaced);
            displaced.emplace(Displaced{found->first, std::move(found->second)});
            jobs_.erase(found);
        }
    }
    work_.notify_one();
    return true;
}

HandlerPool::Job HandlerPool::withdraw(Key key)
{
    Job taken;
    bool next = false;
    {
        std::lock_guard guard(lock_);
        if (!schedule_.withdraw(key))
            return {};
        const auto found = jobs_.find(key);
        taken = std::move(found->second);
        jobs_.erase(found);
        // The person's next, if one waited behind it, may be ready now.
        next = schedule_.ready();
    }
    if (next)
        work_.notify_one();
    return taken;
}

std::optional<std::size_t> HandlerPool::ownAhead(Key key) const
{
    std::lock_guard guard(lock_);
    return schedule_.ownAhead(key);
}

void HandlerPool::shutdown()
{
    // Destroyed once the lock is let go: a job may hold the last of its
    // session.
    std::unordered_map<Key, Job> dropped;
    {
        std::lock_guard guard(lock_);
        shutdown_ = true;
        schedule_.clear();
        dropped.swap(jobs_);
    }
    work_.notify_all();
    for (std::thread& thread : threads_)
        if (thread.joinable())
            thread.join();
}

void HandlerPool::work()
{
    std::optional<HandlerSchedule::Ticket> ran;
    for (;;) {
        Job job;
        bool more = false;
        {
            std::unique_lock guard(lock_);
            if (ran)
                schedule_.finished(*ran);
            ran.reset();
            work_.wait(guard, [&] { return shutdown_ || schedule_.ready(); });
            if (shutdown_)
                return;
            const HandlerSchedule::Taken taken = *schedule_.take();
            ran = taken.ticket;
            const auto found = jobs_.find(taken.key);
            job = std::move(found->second);
            jobs_.erase(found);
            // One another free thread can take now (one the last job's end
            // let into its lane, or one a lane's cap held back) wakes one
            // more.
            more = schedule_.ready();
        }
        if (more)
            work_.notify_one();
        job();
    }
}

}  // namespace platform::net
