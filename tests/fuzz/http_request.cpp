// The bytes a client of the remote-control endpoint sends, as the server
// reads them (HttpsRequestReader): request lines, header lines, bodies
// with and without lengths, chunked and coded, several requests on one
// connection. Input: a control byte that cuts the stream into reads
// (fuzz::Reads), then the stream. The limits are small, so that the fuzzer
// reaches each of them.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/net/HttpsRequestReader.h"
#include "tests/fuzz/FuzzInput.h"

namespace {

constexpr platform::net::HttpsRequestReader::Limits Limits{512, 16, 256};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    fuzz::Reads reads(data[0], std::span(data + 1, size - 1));
    platform::net::HttpsRequestReader reader(Limits);
    std::string pending;
    while (!reads.done()) {
        const auto read = reads.next();
        pending.append(fuzz::text(read));
        for (;;) {
            std::size_t used = 0;
            const auto state = reader.feed(pending, used);
            fuzz::check(used <= pending.size());
            pending.erase(0, used);
            if (state == platform::net::HttpsRequestReader::State::Refused) {
                const int status = reader.refusal();
                fuzz::check(status == 400 || status == 411 || status == 413 || status == 415 || status == 431);
                return 0;
            }
            if (state == platform::net::HttpsRequestReader::State::NeedMore) {
                // Only an unfinished head waits here, and never more of it
                // than the limit and the read that overstepped it.
                fuzz::check(pending.size() <= Limits.maxHeadBytes + read.size());
                reader.expectsContinue();
                break;
            }
            const bool keepAlive = reader.keepAlive();
            const auto request = reader.take("192.0.2.1");
            fuzz::check(!request.method.empty());
            fuzz::check(request.body.size() <= Limits.maxBodyBytes);
            fuzz::check(request.headers.size() <= Limits.maxHeaderLines);
            for (const auto& [name, value] : request.headers)
                fuzz::check(name.size() + value.size() <= Limits.maxHeadBytes);
            if (!keepAlive)
                return 0;
        }
    }
    return 0;
}
