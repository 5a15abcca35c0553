#include "platform/net/HttpRequest.h"

#include <curl/curl.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

namespace platform::net {

namespace {

// curl_global_init is not thread-safe and must run before the first handle;
// requests start on several threads (cloud calls, one health check per
// encoder), so the first one does it under call_once. It is never undone:
// handles may live until the process ends.
void initialiseCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// curl makes its sockets without the close-on-exec mark: a program started
// during a transfer (a backup's upload may take minutes) would hold the
// connection.
curl_socket_t openSocket(void*, curlsocktype, curl_sockaddr* address)
{
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

bool sameName(std::string_view line, std::string_view name)
{
    if (line.size() <= name.size() || line[name.size()] != ':')
        return false;
    return std::equal(name.begin(), name.end(), line.begin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}

bool startsSecure(std::string_view url)
{
    constexpr std::string_view scheme = "https://";
    return url.size() >= scheme.size() &&
           std::equal(scheme.begin(), scheme.end(), url.begin(), [](char a, char b) {
               return a == std::tolower(static_cast<unsigned char>(b));
           });
}

// The value of a header line of that name, without the blanks around it.
std::string_view headerValue(std::string_view line, std::string_view name)
{
    std::string_view value = line.substr(name.size() + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
        value.remove_suffix(1);
    return value;
}

// Chunked is the last coding of a body framed in chunks.
bool endsWithChunked(std::string_view codings)
{
    constexpr std::string_view chunked = "chunked";
    return codings.size() >= chunked.size() &&
           std::equal(chunked.begin(), chunked.end(), codings.end() - chunked.size(), [](char a, char b) {
               return a == std::tolower(static_cast<unsigned char>(b));
           });
}

struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

struct MimeDeleter {
    void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};
using Mime = std::unique_ptr<curl_mime, MimeDeleter>;

// curl_slist_append copies the text; a null result means out of memory.
bool append(Slist& list, const std::string& line)
{
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (!grown)
        return false;
    list.release();
    list.reset(grown);
    return true;
}

std::string escape(CURL* curl, const std::string& text)
{
    char* escaped = curl_easy_escape(curl, text.data(), static_cast<int>(text.size()));
    if (!escaped)
        return {};
    std::string result(escaped);
    curl_free(escaped);
    return result;
}

}  // namespace

HttpRequest::HttpRequest()
{
    initialiseCurl();
    CURLSH* share = curl_share_init();
    if (share) {
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    }
    share_ = share;
}

HttpRequest::~HttpRequest()
{
    if (share_)
        curl_share_cleanup(static_cast<CURLSH*>(share_));
}

void HttpRequest::addField(std::string name, std::string value)
{
    fields_.emplace_back(std::move(name), std::move(value));
}

void HttpRequest::setBody(std::string body, std::string contentType)
{
    body_ = std::move(body);
    bodyType_ = std::move(contentType);
}

void HttpRequest::addHeader(std::string_view name, std::string_view value)
{
    std::string line(name);
    line += ": ";
    line += value;
    headers_.push_back(std::move(line));
}

void HttpRequest::setHeader(std::string_view name, std::string_view value)
{
    removeHeader(name);
    addHeader(name, value);
}

void HttpRequest::removeHeader(std::string_view name)
{
    std::erase_if(headers_, [&](const std::string& line) { return sameName(line, name); });
}

std::size_t HttpRequest::onData(char* data, std::size_t size, std::size_t count, void* self)
{
    auto* request = static_cast<HttpRequest*>(self);
    const std::size_t bytes = size * count;
    // Counted as delivered, whatever the framing: a chunked or length-less
    // body is bounded as a declared one is, in a file as in memory.
    const std::uint64_t limit = request->responseFd_ >= 0 ? request->responseFileLimit_ : request->responseLimit_;
    if (bytes > limit - request->bodyBytes_) {
        request->overLimit_ = true;
        return 0;  // curl ends the transfer with a write error
    }
    request->bodyBytes_ += bytes;
    if (request->responseFd_ >= 0) {
        for (std::size_t written = 0; written < bytes;) {
            const ssize_t n = ::write(request->responseFd_, data + written, bytes - written);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return 0;  // a write error ends the transfer
            written += static_cast<std::size_t>(n);
        }
        return bytes;
    }
    request->response_.insert(request->response_.end(), data, data + bytes);
    return bytes;
}

std::size_t HttpRequest::onHeader(char* data, std::size_t size, std::size_t count, void* self)
{
    auto* request = static_cast<HttpRequest*>(self);
    const std::size_t bytes = size * count;
    std::string line(data, bytes);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.pop_back();
    // A status line starts the headers of each answer: a redirect's are
    // forgotten.
    if (line.rfind("HTTP/", 0) == 0)
        request->responseHeaders_.clear();
    else if (!line.empty())
        request->responseHeaders_.push_back(std::move(line));
    return bytes;
}

std::optional<std::string> HttpRequest::responseHeader(std::string_view name) const
{
    for (const std::string& line : responseHeaders_) {
        if (sameName(line, name))
            return std::string(headerValue(line, name));
    }
    return std::nullopt;
}

void HttpRequest::cancel()
{
    std::lock_guard lock(runningLock_);
    cancelled_ = true;
    if (running_)
        curl_multi_wakeup(static_cast<CURLM*>(running_));
}

// curl calls this at least once a second, moving or not: the idle limit is
// kept here, exactly, where curl's low-speed limit would average over a
// window.
int HttpRequest::onProgress(void* self, long long, long long downloaded, long long, long long uploaded)
{
    auto* request = static_cast<HttpRequest*>(self);
    if (request->cancelled_)
        return 1;
    const auto now = std::chrono::steady_clock::now();
    if (downloaded + uploaded != request->movedBytes_) {
        request->movedBytes_ = downloaded + uploaded;
        request->lastMove_ = now;
    } else if (request->idleTimeout_.count() > 0 && now - request->lastMove_ >= request->idleTimeout_) {
        request->idleExpired_ = true;
        return 1;
    }
    return 0;
}

void HttpRequest::fail(std::string text)
{
    error_ = std::move(text);
}

bool HttpRequest::perform(Method method, const std::string& url)
{
    status_ = 0;
    response_.clear();
    error_.clear();
    osError_ = 0;
    bodyEndDeclared_ = false;
    overLimit_ = false;
    bodyBytes_ = 0;
    responseHeaders_.clear();
    idleExpired_ = false;
    movedBytes_ = 0;
    lastMove_ = std::chrono::steady_clock::now();

    if (cancelled_) {
        fail("cancelled");
        return false;
    }
    // The answer's file: created here, so nothing else of that name is
    // overwritten or followed, and removed again when the request fails.
    struct ResponseFile {
        HttpRequest& request;
        bool keep = false;
        ~ResponseFile()
        {
            if (request.responseFd_ < 0)
                return;
            ::close(request.responseFd_);
            request.responseFd_ = -1;
            if (!keep)
                ::unlink(request.responseFile_.c_str());
        }
    } responseFile{*this};
    if (!responseFile_.empty()) {
        responseFd_ = ::open(responseFile_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (responseFd_ < 0) {
            fail(responseFile_ + ": " + std::strerror(errno));
            return false;
        }
    }
    // Declared before the handle, so the handle goes first: curl may touch
    // them while cleaning up.
    char errorBuffer[CURL_ERROR_SIZE] = {};
    Slist headerList;
    Mime mime;
    std::string form;

    // A fresh easy handle per request: nothing of the previous request's
    // method, body or headers can leak into this one. The cookies live in
    // the share handle, which only this object's requests use.
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), &curl_easy_cleanup);
    CURL* curl = handle.get();
    if (!curl || !share_) {
        fail("no curl handle (out of memory)");
        return false;
    }
    curl_easy_setopt(curl, CURLOPT_SHARE, static_cast<CURLSH*>(share_));
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect never takes an https request to plain http, where its
    // fields and headers would cross the network in clear.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, startsSecure(url) ? "https" : "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    // Time-outs run on threads: no SIGALRM for the resolver.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // A request cancelled or timed out while its name is being looked up
    // leaves the lookup's thread to end by itself, instead of waiting for
    // a resolver that does not answer: the owner's stop, often on the main
    // thread, would wait that long.
    curl_easy_setopt(curl, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectTimeout_.count()));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(transferTimeout_.count()));
    curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Kandor");
    curl_easy_setopt(curl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    if (acceptSelfSigned_) {
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 0L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);
    } else {
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!caFile_.empty())
            curl_easy_setopt(curl, CURLOPT_CAINFO, caFile_.c_str());
    }
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, &openSocket);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &HttpRequest::onData);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &HttpRequest::onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &HttpRequest::onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);

    bool listOk = true;
    const bool callerAccept = std::any_of(headers_.begin(), headers_.end(),
                                          [](const std::string& line) { return sameName(line, "Accept"); });
    if (!callerAccept)
        listOk &= append(headerList, "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
    // Without this curl holds a larger body back for a second waiting for
    // "100 Continue", which the cloud never sends.
    listOk &= append(headerList, "Expect:");

    switch (method) {
    case Method::Get:
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
        break;
    case Method::Delete:
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "DELETE");
        break;
    case Method::Post:
        if (!fields_.empty()) {
            for (const auto& [name, value] : fields_) {
                if (!form.empty())
                    form += '&';
                form += escape(curl, name);
                form += '=';
                form += escape(curl, value);
            }
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(form.size()));
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, form.data());
        } else if (!parts_.empty()) {
            mime.reset(curl_mime_init(curl));
            for (const MultipartPart& part : parts_) {
                curl_mimepart* p = mime ? curl_mime_addpart(mime.get()) : nullptr;
                if (!p) {
                    listOk = false;
                    break;
                }
                curl_mime_name(p, part.name.c_str());
                if (!part.filePath.empty()) {
                    if (curl_mime_filedata(p, part.filePath.c_str()) != CURLE_OK) {
                        fail(part.filePath + ": cannot be read");
                        return false;
                    }
                } else {
                    curl_mime_data(p, part.data.data(), part.data.size());
                }
                if (!part.fileName.empty())
                    curl_mime_filename(p, part.fileName.c_str());
                if (!part.contentType.empty())
                    curl_mime_type(p, part.contentType.c_str());
                if (!part.headers.empty()) {
                    Slist partHeaders;
                    for (const std::string& line : part.headers)
                        listOk &= append(partHeaders, line);
                    // The part takes the list over.
                    curl_mime_headers(p, partHeaders.release(), 1);
                }
            }
            curl_easy_setopt(curl, CURLOPT_MIMEPOST, mime.get());
        } else {
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body_.size()));
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body_.data());
            if (!bodyType_.empty())
                listOk &= append(headerList, "Content-Type: " + bodyType_);
        }
        break;
    case Method::Put:
        // PUT through the POST body machinery: the body is in memory, and
        // this sends Content-Length: 0 for an empty one.
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "PUT");
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body_.size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body_.data());
        if (!bodyType_.empty())
            listOk &= append(headerList, "Content-Type: " + bodyType_);
        break;
    }
    for (const std::string& line : headers_)
        listOk &= append(headerList, line);
    if (!listOk) {
        fail("out of memory building the request");
        return false;
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headerList.get());

    // The transfer runs in a multi handle of its own rather than in
    // curl_easy_perform, whose wait for a silent peer cancel() could not cut
    // short: curl looks at such a transfer only about once a second, and an
    // owner's stop would wait that long on each request. cancel() wakes the
    // poll below instead. The multi handle is the request's own, so no
    // connection is kept for the next request.
    struct Running {
        HttpRequest& request;
        CURLM* multi;
        CURL* curl;
        bool added = false;
        ~Running()
        {
            {
                std::lock_guard lock(request.runningLock_);
                request.running_ = nullptr;
            }
            if (added)
                curl_multi_remove_handle(multi, curl);
            if (multi)
                curl_multi_cleanup(multi);
        }
    } running{*this, curl_multi_init(), curl};
    if (!running.multi || curl_multi_add_handle(running.multi, curl) != CURLM_OK) {
        fail("no curl handle (out of memory)");
        return false;
    }
    running.added = true;
    {
        std::lock_guard lock(runningLock_);
        running_ = running.multi;
    }
    int stillRunning = 0;
    CURLMcode multiCode = curl_multi_perform(running.multi, &stillRunning);
    while (multiCode == CURLM_OK && stillRunning && !cancelled_) {
        // At most a second between looks, as curl_easy_perform waits: the
        // progress callback keeps the idle limit.
        multiCode = curl_multi_poll(running.multi, nullptr, 0, 1000, nullptr);
        if (multiCode == CURLM_OK && !cancelled_)
            multiCode = curl_multi_perform(running.multi, &stillRunning);
    }
    CURLcode code = CURLE_ABORTED_BY_CALLBACK;  // cancelled while it ran
    if (!stillRunning) {
        code = CURLE_FAILED_INIT;  // no outcome reported: never a success
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(running.multi, &left)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == curl)
                code = message->data.result;
        }
    }

    long osError = 0;
    curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &osError);
    osError_ = osError;
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    status_ = status;

    if (multiCode != CURLM_OK) {
        fail(curl_multi_strerror(multiCode));
        response_.clear();
        return false;
    }
    if (code == CURLE_OK) {
        // curl fails a body cut short of a length it could read or of its
        // last chunk, and an HTTP/2 stream that does not end; only a body
        // without either (a length too large to read counts as none) ends
        // where the connection does.
        long version = 0;
        curl_easy_getinfo(curl, CURLINFO_HTTP_VERSION, &version);
        curl_off_t length = -1;
        curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        bodyEndDeclared_ = version >= CURL_HTTP_VERSION_2_0 || length >= 0;
        for (const std::string& line : responseHeaders_) {
            if (sameName(line, "Transfer-Encoding"))
                bodyEndDeclared_ = bodyEndDeclared_ || endsWithChunked(headerValue(line, "Transfer-Encoding"));
        }
        responseFile.keep = true;
        return true;
    }
    if (overLimit_)
        fail("answer larger than " + std::to_string(responseFile_.empty() ? responseLimit_ : responseFileLimit_) +
             " bytes");
    else if (idleExpired_)
        fail("Timeout: no data moved for " + std::to_string(idleTimeout_.count()) + " ms");
    else if (code == CURLE_ABORTED_BY_CALLBACK)
        fail("cancelled");
    else
        fail(std::string(curl_easy_strerror(code)) + (errorBuffer[0] ? std::string(": ") + errorBuffer : std::string()));
    response_.clear();
    return false;
}

}  // namespace platform::net
