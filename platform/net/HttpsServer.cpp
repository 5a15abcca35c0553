#include "platform/net/HttpsServer.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/net/CloseOnExec.h"
#include "platform/net/HandlerPool.h"
#include "platform/net/HttpsRequestReader.h"

namespace platform::net {

namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;

// After a refusal the client may still be sending the body it was refused:
// closing at once would reset the connection and could lose the answer on
// its way, so what comes is read and dropped for a while, within a bound.
constexpr std::chrono::seconds LingerTime{1};
constexpr std::size_t LingerBytes = 1024 * 1024;

std::string opensslError()
{
    std::string text;
    while (const unsigned long code = ERR_get_error()) {
        char line[256];
        ERR_error_string_n(code, line, sizeof line);
        if (!text.empty())
            text += "; ";
        text += line;
    }
    return text.empty() ? std::string("unknown TLS error") : text;
}

int givePassword(char* buffer, int size, int, void* password)
{
    const auto* text = static_cast<const std::string*>(password);
    if (!text || text->size() > static_cast<std::size_t>(size))
        return -1;
    std::memcpy(buffer, text->data(), text->size());
    return static_cast<int>(text->size());
}

bool setUpContext(SSL_CTX& ctx, const HttpsServer::Options& options, std::string& error)
{
    SSL_CTX_set_min_proto_version(&ctx, TLS1_2_VERSION);
    SSL_CTX_set_options(&ctx, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION | SSL_OP_CIPHER_SERVER_PREFERENCE);
    ERR_clear_error();
    if (SSL_CTX_use_certificate_chain_file(&ctx, options.certFile.c_str()) != 1) {
        error = "certificate \"" + options.certFile + "\": " + opensslError();
        return false;
    }
    SSL_CTX_set_default_passwd_cb(&ctx, &givePassword);
    SSL_CTX_set_default_passwd_cb_userdata(&ctx, const_cast<std::string*>(&options.keyPassword));
    const bool keyLoaded = SSL_CTX_use_PrivateKey_file(&ctx, options.keyFile.c_str(), SSL_FILETYPE_PEM) == 1;
    // The options go away after the start; the key is loaded by then.
    SSL_CTX_set_default_passwd_cb_userdata(&ctx, nullptr);
    if (!keyLoaded) {
        error = "private key \"" + options.keyFile + "\": " + opensslError();
        return false;
    }
    if (SSL_CTX_check_private_key(&ctx) != 1) {
        error = "the private key does not match the certificate: " + opensslError();
        return false;
    }
    return true;
}

// The connections may hold half of the descriptors the process may open;
// the other half is left to the rest of the program: its database
// connections, files, serial ports and other servers.
std::size_t descriptorShare()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return SIZE_MAX;
    return std::max<std::size_t>(static_cast<std::size_t>(limit.rlim_cur) / 2, 1);
}

std::string addressText(const asio::ip::address& address)
{
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6()).to_string();
    return address.to_string();
}

}  // namespace

class HttpsSession;

// What the sessions share with the server.
struct ServerState {
    HttpsServer::Options options;
    HttpsServer::Handler handler;
    std::atomic<bool> stopping{false};
    // The connections held at once: the table of the options, within what
    // the process may open.
    std::size_t connectionTable = 0;
    // The sessions, and the open connections in all and by address. A
    // session is mostly released on the I/O thread, but may be on a
    // handler's thread, or on the stopping one with the requests a stop
    // drops.
    std::mutex registryLock;
    std::set<HttpsSession*> sessions;
    std::size_t openConnections = 0;
    std::map<std::string, std::size_t> perAddress;
    std::unique_ptr<HandlerPool> pool;
    std::unique_ptr<asio::io_context> io;
    std::unique_ptr<asio::ssl::context> tls;
};

// How far a connection has got: when the table is full, a connection of
// the address that holds the most gives its place to a new client, the
// least advanced of them, and of those the one that has been so the
// longest.
enum class Progress {
    // Waits for its client: no byte yet of a handshake or of a request, or
    // the last answer said and what follows dropped.
    Waiting,
    // An answer being written: what the request asked has been done. Ranked
    // with the waiting ones by the time its last byte moved: a client that
    // reads nothing of it gets no further than an idle one, and would hold
    // the place for the whole write deadline.
    Writing,
    // A handshake under way.
    Greeting,
    // A request under way, its handshake over: further than any handshake.
    Asking,
    // A request read whole, waiting for a handler or with one. While it
    // has no thread (behind its owner's, or waiting for one) nothing has
    // been done for it, and it goes after every connection less far, the
    // one waiting behind the most of its own first; once it has a thread,
    // never, unless its client has sent ahead of its answers.
    Answering,
};

// The connections that wait and those whose answer is being written are
// shed alike, the one whose last byte moved longest ago first.
int ShedTier(Progress progress)
{
    switch (progress) {
    case Progress::Waiting:
    case Progress::Writing:
        return 0;
    case Progress::Greeting:
        return 1;
    case Progress::Asking:
        return 2;
    case Progress::Answering:
        break;
    }
    return 3;
}

// An answer goes out in pieces, each one's completion the sign that the
// client takes it.
constexpr std::size_t WritePiece = 16 * 1024;

// What a request that finds no thread in time, or no waiting place, is told.
constexpr std::string_view BusyText = "the endpoint is busy: try again later";

// One connection, from its handshake to its close; only the I/O thread
// touches it, but for the answer a handler posts back.
class HttpsSession : public std::enable_shared_from_this<HttpsSession> {
public:
    using Clock = std::chrono::steady_clock;

    HttpsSession(ServerState& server, tcp::socket socket, std::string address)
        : server_(server),
          stream_(std::move(socket), *server.tls),
          deadline_(stream_.get_executor()),
          address_(std::move(address)),
          reader_({server.options.maxHeadBytes, server.options.maxHeaderLines, server.options.maxBodyBytes})
    {
        std::lock_guard guard(server_.registryLock);
        server_.sessions.insert(this);
        ++server_.openConnections;
        ++server_.perAddress[address_];
    }

    ~HttpsSession()
    {
        std::lock_guard guard(server_.registryLock);
        server_.sessions.erase(this);
        uncount();
    }

    void start()
    {
        expireAfter(server_.options.requestTimeout);
        // The client's first bytes tell one that begins its handshake from
        // one that only holds a place.
        error_code error;
        if (stream_.lowest_layer().available(error) > 0 && !error)
            return handshake();
        stream_.lowest_layer().async_wait(tcp::socket::wait_read, [self = shared_from_this()](const error_code& error) {
            if (error || self->server_.stopping)
                return self->close();
            self->handshake();
        });
    }

    // Ends the connection at once; what is pending completes with an error,
    // and a request still waiting for a thread is dropped.
    void close()
    {
        if (closed_->exchange(true))
            return;
        deadline_.cancel();
        error_code ignored;
        stream_.lowest_layer().shutdown(tcp::socket::shutdown_both, ignored);
        stream_.lowest_layer().close(ignored);
        {
            std::lock_guard guard(server_.registryLock);
            uncount();
        }
        if (withHandler_)
            discard(server_.pool->withdraw(this));
    }

    // I/O thread, under the registry's lock.
    bool open() const { return !closed_->load(); }
    const std::string& address() const { return address_; }
    Progress progress() const { return progress_.load(std::memory_order_relaxed); }
    // Its client sent more than the request being answered before it had
    // the answer: a client that reads none of its answers gets no further
    // for having a request with the handler, or an answer ready that waits
    // for this thread, and is shed as an idle one is.
    bool aheadOfItsAnswers() const { return aheadOfAnswers_; }
    // Since when it has been at that step; for an answer being written,
    // the time its last piece went out.
    Clock::time_point since() const { return since_; }
    // For a request that waits for a thread, how many of its own stand
    // before it; nothing once it has one. Takes the pool's lock, which never
    // waits for the registry's.
    std::optional<std::size_t> waitingForAThread() const
    {
        return withHandler_ ? server_.pool->ownAhead(this) : std::nullopt;
    }

    // Its request, taken out of the pool before a thread took it up, is
    // answered busy without its handler.
    void turnedAway(HandlerPool::Job job)
    {
        discard(std::move(job));
        withHandler_ = false;
        respond(503, std::string(BusyText), "text/plain", false, true);
    }

    // Ends the connection for a new client. False, ending nothing, when its
    // request, chosen as it waited for a thread, has taken one since.
    bool shed()
    {
        if (withHandler_ && !aheadOfAnswers_) {
            HandlerPool::Job job = server_.pool->withdraw(this);
            if (!job)
                return false;
            discard(std::move(job));
        }
        close();
        return true;
    }

private:
    // Under the registry's lock.
    void uncount()
    {
        if (!counted_)
            return;
        counted_ = false;
        --server_.openConnections;
        if (auto it = server_.perAddress.find(address_); it != server_.perAddress.end() && --it->second == 0)
            server_.perAddress.erase(it);
    }

    void advance(Progress progress)
    {
        progress_.store(progress, std::memory_order_relaxed);
        since_ = Clock::now();
    }

    // A job taken back from the pool holds the session: it is let go on the
    // I/O thread later, not inside the session's own call.
    void discard(HandlerPool::Job job)
    {
        if (job)
            asio::post(stream_.get_executor(), [job = std::move(job)] {});
    }

    void handshake()
    {
        advance(Progress::Greeting);
        stream_.async_handshake(asio::ssl::stream_base::server, [self = shared_from_this()](const error_code& error) {
            if (error)
                return self->close();
            self->waitForRequest();
        });
    }

    void expireAfter(Clock::duration time) { expireAt(Clock::now() + time); }

    void expireAt(Clock::time_point time)
    {
        deadline_.expires_at(time);
        // A wait that had already ended when the timer was set again must
        // not act on the new state.
        deadline_.async_wait([weak = weak_from_this(), set = ++timerSet_](const error_code& error) {
            if (error)
                return;
            if (auto self = weak.lock(); self && self->timerSet_ == set)
                self->expired();
        });
    }

    void expired()
    {
        if (withHandler_) {
            // Past its time before a thread took it up: answered without
            // its handler. One whose handler runs is answered by it.
            if (auto job = server_.pool->withdraw(this))
                turnedAway(std::move(job));
            return;
        }
        close();
    }

    // Between requests the connection may idle for the keep-alive time; a
    // request's deadline runs from its first byte.
    void waitForRequest()
    {
        if (HttpsRequestReader::beginsRequest(pending_)) {
            // The client sent its next request before this answer: its time
            // runs from when its first byte came, not from its turn.
            beginRequest(pendingSince_);
            return process(pendingSince_);
        }
        // An empty line after the last request waits for the next one: the
        // reader skips it.
        aheadOfAnswers_ = false;
        advance(Progress::Waiting);
        expireAfter(server_.options.keepAliveTimeout);
        read();
    }

    void beginRequest(Clock::time_point firstByte)
    {
        requestBegan_ = firstByte;
        advance(Progress::Asking);
        expireAt(firstByte + server_.options.requestTimeout);
    }

    // What the connection reads while a request is with a handler or its
    // answer is written: enough to see the client go, no more.
    std::size_t readAheadLimit() const
    {
        return server_.options.maxHeadBytes + server_.options.maxBodyBytes + chunk_.size();
    }

    // One read at a time. It goes on while a request is with a handler, so
    // that a client that closes is seen to have gone; the bytes it brings
    // wait for their turn.
    void read()
    {
        if (reading_ || ((withHandler_ || writing_) && pending_.size() >= readAheadLimit()))
            return;
        reading_ = true;
        stream_.async_read_some(asio::buffer(chunk_), [self = shared_from_this()](const error_code& error,
                                                                                  std::size_t size) {
            self->reading_ = false;
            if (self->lingering_)
                return self->dropped(error, size);
            if (error || self->server_.stopping)
                return self->close();
            const auto now = Clock::now();
            if (!HttpsRequestReader::beginsRequest(self->pending_))
                self->pendingSince_ = now;
            self->pending_.append(self->chunk_.data(), size);
            if (self->withHandler_ && HttpsRequestReader::beginsRequest(self->pending_))
                self->aheadOfAnswers_ = true;
            if (self->withHandler_ || self->writing_)
                return self->read();
            if (self->progress() == Progress::Waiting)
                self->beginRequest(now);
            self->process(now);
        });
    }

    // lastRead: when the bytes read last came. What follows a request read
    // whole came with them or later, and has its time from then: earlier
    // bytes all belonged to that request.
    void process(Clock::time_point lastRead)
    {
        std::size_t used = 0;
        const auto state = reader_.feed(pending_, used);
        pending_.erase(0, used);
        switch (state) {
        case HttpsRequestReader::State::NeedMore:
            if (reader_.expectsContinue() && !continueSent_) {
                continueSent_ = true;
                static constexpr std::string_view Continue = "HTTP/1.1 100 Continue\r\n\r\n";
                writing_ = true;
                return asio::async_write(stream_, asio::buffer(Continue.data(), Continue.size()),
                                         [self = shared_from_this()](const error_code& error, std::size_t) {
                                             self->writing_ = false;
                                             if (error)
                                                 return self->close();
                                             if (!self->pending_.empty())
                                                 return self->process(self->pendingSince_);
                                             self->read();
                                         });
            }
            return read();
        case HttpsRequestReader::State::Refused:
            return respond(reader_.refusal(), std::string(), "text/plain", false, true);
        case HttpsRequestReader::State::Complete:
            break;
        }
        const bool keepAlive = reader_.keepAlive();
        // The flag is this request's: whether its client sent more behind it
        // before having its answer.
        aheadOfAnswers_ = HttpsRequestReader::beginsRequest(pending_);
        if (aheadOfAnswers_)
            pendingSince_ = std::max(pendingSince_, lastRead);
        auto request = std::make_shared<HttpsRequest>(reader_.take(address_));
        request->deadline = requestBegan_ + server_.options.handlingTimeout;
        request->connectionClosed = closed_;
        HandlerSchedule::Request scheduled;
        scheduled.address = address_;
        scheduled.urgent = server_.options.urgent && server_.options.urgent(*request);
        if (server_.options.owner)
            scheduled.person = server_.options.owner(*request);
        if (!scheduled.person.empty() && server_.options.token)
            scheduled.token = server_.options.token(*request);
        scheduled.known = !scheduled.person.empty() && server_.options.ownerKnown && server_.options.ownerKnown(*request);
        continueSent_ = false;
        withHandler_ = true;
        advance(Progress::Answering);
        // No deadline while the handler runs: it may wait for a peer of its
        // own, within that peer's time-outs. One that waits for a thread
        // past the request's time is answered without it.
        expireAt(request->deadline);
        // A request that waits behind its owner's is judged again when it
        // leaves the owner's backlog: the owner may have become urgent
        // meanwhile (its token accepted), or stopped being so. The judge
        // holds the request only, never the session, since it may be let
        // go under the pool's lock.
        if (!scheduled.person.empty() && server_.options.urgent)
            scheduled.judge = [&urgentOption = server_.options.urgent, request] { return urgentOption(*request); };
        // The job holds the session: one the pool refuses is let go here,
        // outside the pool's lock.
        HandlerPool::Job job = [self = shared_from_this(), request, keepAlive] {
            // A request whose turn comes after the stop began is dropped, as
            // those still waiting when the stop reaches the pool are: its
            // connection is closed already, so nobody would hear what it did.
            if (self->server_.stopping)
                return;
            HttpsResponse response;
            if (!request->clientWaits()) {
                // Its client has gone, or has waited past the request's
                // time: nothing is done for it.
                response.status = 503;
            } else {
                try {
                    self->server_.handler(*request, response);
                } catch (...) {
                    // No exception text goes back to the client.
                    response = HttpsResponse();
                    response.status = 500;
                }
            }
            auto executor = self->stream_.get_executor();
            // The session goes back to the I/O thread with the answer.
            asio::post(executor, [self = std::move(self), response = std::move(response),
                                  head = request->method == "HEAD", keepAlive]() mutable {
                self->withHandler_ = false;
                self->respond(response.status, std::move(response.body), response.contentType, head,
                              !keepAlive || response.status == 503);
            });
        };
        std::optional<HandlerPool::Displaced> displaced;
        if (!server_.pool->submit(this, std::move(scheduled), std::move(job), displaced)) {
            withHandler_ = false;
            return respond(503, std::string(BusyText), "text/plain", false, true);
        }
        // The key is the session's own address, and the job handed back
        // holds that session: it is alive, and on this thread, as every
        // session is.
        if (displaced)
            static_cast<HttpsSession*>(const_cast<void*>(displaced->key))->turnedAway(std::move(displaced->job));
        read();
    }

    void respond(int status, std::string body, const std::string& contentType, bool head, bool last)
    {
        if (server_.stopping || !open())
            return close();
        advance(Progress::Writing);
        http::response<http::string_body> response;
        response.version(11);
        response.result(static_cast<unsigned>(status >= 100 && status <= 999 ? status : 500));
        response.set(http::field::content_type, contentType);
        response.keep_alive(!last);
        response.content_length(body.size());
        if (!head)
            response.body() = std::move(body);
        std::ostringstream text;
        text << response;
        answer_ = std::move(text).str();
        written_ = 0;
        expireAfter(server_.options.writeTimeout);
        writing_ = true;
        writeNext(last);
    }

    // The answer's next piece. Each that goes out is the client's progress:
    // the connection ranks by when the last one did.
    void writeNext(bool last)
    {
        const std::size_t piece = std::min(WritePiece, answer_.size() - written_);
        stream_.async_write_some(asio::buffer(answer_.data() + written_, piece), [self = shared_from_this(), last](
                                                                                     const error_code& error,
                                                                                     std::size_t size) {
            if (error || self->server_.stopping) {
                self->writing_ = false;
                return self->close();
            }
            self->written_ += size;
            self->since_ = Clock::now();
            if (self->written_ < self->answer_.size())
                return self->writeNext(last);
            self->writing_ = false;
            self->answer_.clear();
            if (last)
                return self->linger();
            self->waitForRequest();
        });
    }

    // Says the last word, then reads and drops what the client still sends,
    // for a bounded time and amount, before the connection closes.
    void linger()
    {
        error_code ignored;
        stream_.lowest_layer().shutdown(tcp::socket::shutdown_send, ignored);
        lingering_ = true;
        advance(Progress::Waiting);
        expireAfter(LingerTime);
        // A read still under way drops what it brings the same way.
        if (!reading_)
            drain();
    }

    void drain()
    {
        stream_.next_layer().async_read_some(asio::buffer(chunk_), [self = shared_from_this()](
                                                                       const error_code& error, std::size_t size) {
            self->dropped(error, size);
        });
    }

    void dropped(const error_code& error, std::size_t size)
    {
        drained_ += size;
        if (error || drained_ > LingerBytes || server_.stopping)
            return close();
        drain();
    }

    ServerState& server_;
    asio::ssl::stream<tcp::socket> stream_;
    asio::steady_timer deadline_;
    std::uint64_t timerSet_ = 0;
    const std::string address_;
    HttpsRequestReader reader_;
    std::array<char, 4096> chunk_{};
    // Bytes read and not yet taken by the reader: a head still incomplete,
    // or the start of the next request.
    std::string pending_;
    bool continueSent_ = false;
    // The answer being written, and how much of it has gone.
    std::string answer_;
    std::size_t written_ = 0;
    // Shared with the requests handed to the handler, which read it.
    const std::shared_ptr<std::atomic<bool>> closed_ = std::make_shared<std::atomic<bool>>(false);
    // Counted among the open connections; under the registry's lock.
    bool counted_ = true;
    bool reading_ = false;
    bool writing_ = false;
    // A request read whole whose answer has not been begun.
    bool withHandler_ = false;
    bool lingering_ = false;
    // Set once the client sends ahead of its answers; cleared when the
    // connection waits for a request with nothing read ahead.
    bool aheadOfAnswers_ = false;
    std::size_t drained_ = 0;
    // Read under the registry's lock by other threads too (requestsFrom).
    std::atomic<Progress> progress_{Progress::Waiting};
    Clock::time_point since_ = Clock::now();
    Clock::time_point requestBegan_;
    // When the first of the bytes read ahead came: the next request's
    // first byte.
    Clock::time_point pendingSince_;
};

struct HttpsServer::Impl : ServerState {
    std::unique_ptr<tcp::acceptor> acceptor;
    // Keeps the I/O thread running until the stop ends it: an accept that
    // completes once the stop has begun arms no further one, and without
    // other work the thread would leave before the stop's request to close
    // everything, which the stop waits for.
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
    std::thread thread;
    int boundPort = 0;

    ~Impl()
    {
        // The sessions still queued in the I/O context leave the register
        // as they are destroyed, so it must still be there.
        work.reset();
        acceptor.reset();
        io.reset();
    }

    void accept();
    // Under the registry's lock: the connection to shed for a new client,
    // or none when every one is answering.
    HttpsSession* leastAdvanced() const;
    void closeAll();
};

HttpsSession* HttpsServer::Impl::leastAdvanced() const
{
    // An address with many connections gives one up before a client that
    // has only its own, which may not yet have said its first word however
    // fast the others come back.
    using Rank = std::tuple<std::size_t, int, std::size_t, HttpsSession::Clock::time_point>;
    const auto rank = [this](const HttpsSession& session) -> std::optional<Rank> {
        const auto held = perAddress.find(session.address());
        const std::size_t fromAddress = held == perAddress.end() ? 0 : held->second;
        int tier = ShedTier(Progress::Waiting);
        std::size_t ownAhead = 0;
        if (!session.aheadOfItsAnswers()) {
            tier = ShedTier(session.progress());
            if (session.progress() == Progress::Answering) {
                const auto waiting = session.waitingForAThread();
                if (!waiting)
                    return std::nullopt;
                ownAhead = *waiting;
            }
        }
        return Rank(SIZE_MAX - fromAddress, tier, SIZE_MAX - ownAhead, session.since());
    };
    HttpsSession* least = nullptr;
    std::optional<Rank> leastRank;
    for (HttpsSession* session : sessions) {
        if (!session->open())
            continue;
        if (const auto r = rank(*session); r && (!leastRank || *r < *leastRank)) {
            least = session;
            leastRank = r;
        }
    }
    return least;
}

void HttpsServer::Impl::accept()
{
    acceptor->async_accept([this](const error_code& error, tcp::socket socket) {
        setCloseOnExec(socket.native_handle());
        if (stopping || !acceptor->is_open())
            return;
        if (error) {
            // Out of descriptors, say: try again shortly instead of spinning.
            auto pause = std::make_shared<asio::steady_timer>(*io, std::chrono::milliseconds(50));
            pause->async_wait([this, pause](const error_code&) {
                if (!stopping)
                    accept();
            });
            return;
        }
        error_code peerError;
        const auto peer = socket.remote_endpoint(peerError);
        const std::string address = peerError ? std::string() : addressText(peer.address());
        // A new client always gets its handshake, within the cap of its
        // address: a full table sheds a connection for it. One chosen as its
        // request waited for a thread may have taken one meanwhile: then
        // another is chosen.
        bool room = false;
        while (!peerError) {
            std::shared_ptr<HttpsSession> shed;
            {
                std::lock_guard guard(registryLock);
                const auto known = perAddress.find(address);
                const std::size_t fromAddress = known == perAddress.end() ? 0 : known->second;
                if (fromAddress < options.maxConnectionsPerAddress) {
                    room = openConnections < connectionTable;
                    if (!room)
                        if (HttpsSession* least = leastAdvanced()) {
                            // One whose last holder is letting it go frees
                            // its place by itself.
                            shed = least->weak_from_this().lock();
                            room = true;
                        }
                }
            }
            if (!shed || shed->shed())
                break;
            room = false;
        }
        if (!room) {
            error_code ignored;
            socket.close(ignored);
        } else {
            std::make_shared<HttpsSession>(*this, std::move(socket), address)->start();
        }
        accept();
    });
}

void HttpsServer::Impl::closeAll()
{
    error_code ignored;
    acceptor->close(ignored);
    // Taken out of the register first: a close leaves the counts under its
    // lock. A session whose last holder is releasing it closes its socket
    // as it goes.
    std::vector<std::shared_ptr<HttpsSession>> open;
    {
        std::lock_guard guard(registryLock);
        for (HttpsSession* session : sessions)
            if (auto held = session->weak_from_this().lock())
                open.push_back(std::move(held));
    }
    for (const auto& session : open)
        session->close();
}

HttpsServer::HttpsServer() = default;

HttpsServer::~HttpsServer()
{
    stop();
}

bool HttpsServer::start(const Options& options, Handler handler)
{
    if (impl_) {
        error_ = "the server runs already";
        return false;
    }
    error_.clear();
    auto impl = std::make_unique<Impl>();
    impl->options = options;
    impl->handler = std::move(handler);
    impl->io = std::make_unique<asio::io_context>(1);
    impl->tls = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
    if (!setUpContext(*impl->tls->native_handle(), options, error_))
        return false;

    error_code error;
    const auto address = asio::ip::make_address(options.bindAddress, error);
    if (error) {
        error_ = "cannot listen on " + options.bindAddress + ":" + std::to_string(options.port) + ": " + error.message();
        return false;
    }
    const tcp::endpoint endpoint(address, static_cast<unsigned short>(options.port));
    impl->acceptor = std::make_unique<tcp::acceptor>(*impl->io);
    // No SO_REUSEPORT, which would let a second server share the port
    // unnoticed; a restart still rebinds at once.
    impl->acceptor->open(endpoint.protocol(), error);
    setCloseOnExec(impl->acceptor->native_handle());
    if (!error)
        impl->acceptor->set_option(asio::socket_base::reuse_address(true), error);
    if (!error)
        impl->acceptor->bind(endpoint, error);
    if (!error)
        impl->acceptor->listen(asio::socket_base::max_listen_connections, error);
    if (!error)
        impl->boundPort = impl->acceptor->local_endpoint(error).port();
    if (error || impl->boundPort <= 0) {
        error_ = "cannot listen on " + options.bindAddress + ":" + std::to_string(options.port) + ": " +
                 (error ? error.message() : std::string("no port"));
        return false;
    }
    impl->connectionTable = std::min(options.maxConnections, descriptorShare());
    HandlerSchedule::Limits limits;
    limits.threads = options.threads;
    limits.maxQueued = options.maxQueued;
    limits.maxQueuedPerAddress = options.maxQueuedPerAddress;
    limits.maxQueuedPerPerson = options.maxQueuedPerOwner;
    limits.maxQueuedPerToken = options.maxQueuedPerToken;
    limits.reserve = static_cast<bool>(options.urgent);
    impl->pool = std::make_unique<HandlerPool>(limits);
    impl->work.emplace(impl->io->get_executor());
    impl->accept();
    impl->thread = std::thread([io = impl->io.get()] { io->run(); });
    impl_ = std::move(impl);
    return true;
}

void HttpsServer::stop()
{
    if (!impl_)
        return;
    Impl& self = *impl_;
    self.stopping = true;
    // The I/O thread waits for nobody, so waiting for it here is safe.
    std::promise<void> closed;
    asio::post(*self.io, [&self, &closed] {
        self.closeAll();
        closed.set_value();
    });
    closed.get_future().wait();
    // The handlers that run may still post their answers: they find the
    // server stopping and close.
    self.pool->shutdown();
    self.io->stop();
    if (self.thread.joinable())
        self.thread.join();
    impl_.reset();
}

bool HttpsServer::isRunning() const
{
    return impl_ && !impl_->stopping;
}

int HttpsServer::port() const
{
    if (!impl_)
        return 0;
    return impl_->boundPort;
}

std::size_t HttpsServer::connections() const
{
    if (!impl_)
        return 0;
    std::lock_guard guard(impl_->registryLock);
    return impl_->openConnections;
}

std::size_t HttpsServer::connectionsFrom(const std::string& address) const
{
    if (!impl_)
        return 0;
    std::lock_guard guard(impl_->registryLock);
    const auto held = impl_->perAddress.find(address);
    return held == impl_->perAddress.end() ? 0 : held->second;
}

std::size_t HttpsServer::requestsFrom(const std::string& address) const
{
    if (!impl_)
        return 0;
    std::lock_guard guard(impl_->registryLock);
    const auto begun = [&](const HttpsSession* session) {
        const Progress progress = session->progress();
        return session->open() && session->address() == address &&
               (progress == Progress::Asking || progress == Progress::Answering);
    };
    return static_cast<std::size_t>(std::count_if(impl_->sessions.begin(), impl_->sessions.end(), begun));
}

}  // namespace platform::net
