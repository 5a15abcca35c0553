/*
 * Tests encoder health checks against FakeCloud, a local HTTPS peer. An encoder is healthy only
 * for a 200 answer whose JSON status is exactly "ok", and the request carries its token
 * percent-encoded. One failing encoder marks the whole container, a resumed health thread checks
 * at once, and the final teardown does not wait on a silent peer. The fixture's constructor builds
 * the global objects with the health thread paused, so checks run only when a test calls them or
 * resumes the thread. Encoders are added through dodaj, which also publishes the encoder snapshot.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "core/Objects_globals.h"
#include "devices/MigawkaEnkoderow.h"
#include "devices/Object_Enkoder.h"
#include "devices/Urzadzenia.h"
#include "tests/support/FakeCloud.h"
#include "tests/support/ModelSupport.h"
#include "tests/support/SlowHttpsPeer.h"

namespace {

constexpr std::uint32_t Localhost = 0x7f000001;

TokenEnkodera Token(const std::string& tekst) {
    // Value-initialised, so bytes past the text stay zero; copy takes at most token.size() bytes,
    // so a longer text is cut, as the 70-character token in the URL test is.
    TokenEnkodera token{};
    tekst.copy(token.data(), token.size());
    return token;
}

// Encoders whose health endpoint is an HTTPS peer with a certificate of its
// own, as the encoders' are.
class EnkoderyTest : public ::testing::Test {
protected:
    EnkoderyTest() {
        RejestrujUrzadzenia();
        ObiektyUtworz();
        // Paused so that no background cycle sends requests the tests count.
        Enkodery->Wstrzymaj();
    }
    ~EnkoderyTest() override { ObiektyUsun(); }
    void SetUp() override { ASSERT_TRUE(peer.ready()) << "HTTPS peer did not start (openssl, port)"; }

    Object_Enkoder* dodaj(int id, std::uint16_t portIn) {
        Object_Enkoder* e = Enkodery->Dodaj(id, "Enkoder " + std::to_string(id), Localhost, 1, 2, portIn, 4, 0);
        // Republishing after each change is what the cycle test relies on to drop encoder 2 after
        // Usun.
        OpublikujMigawkeEnkoderow();
        return e;
    }
    void odpowiedz(int status, const std::string& body) { peer.answer("/api/healthcheck", {status, body, "application/json"}); }

    TemporaryHome home; // the exception log of the failed checks
    FakeCloud peer;
};

// An answer that reports an error is no word of health, whatever its body
// says: a 401 for a token the encoder no longer takes or a 503 from a
// service that is down leaves the encoder not healthy.
TEST_F(EnkoderyTest, HealthyOnlyWhenTheStatusIsExactlyOk) {
    struct Case {
        const char* name;
        int status;
        const char* body;
        bool healthy;
    };
    // Only a text member status that is exactly lower-case "ok", under status 200, counts; every
    // other status fails even with an "ok" body.
    const Case cases[] = {
        {"ok", 200, R"({"status":"ok"})", true},
        {"ok among other members", 200, R"({"uptime":5,"status":"ok"})", true},
        {"upper-case OK", 200, R"({"status":"OK"})", false},
        {"other status", 200, R"({"status":"error"})", false},
        {"status not a text", 200, R"({"status":1})", false},
        {"no status", 200, R"({})", false},
        {"not JSON", 200, "ok", false},
        {"empty body", 200, "", false},
        {"ok under a refused token", 401, R"({"status":"ok"})", false},
        {"ok under an unknown path", 404, R"({"status":"ok"})", false},
        {"ok under a server error", 500, R"({"status":"ok"})", false},
        {"ok under an unavailable service", 503, R"({"status":"ok"})", false},
    };
    Object_Enkoder* e = dodaj(1, static_cast<std::uint16_t>(peer.port()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        odpowiedz(c.status, c.body);
        // SprawdzStan returns the verdict, and Niesprawny reflects it at once.
        EXPECT_EQ(e->SprawdzStan(), c.healthy);
        EXPECT_EQ(e->Niesprawny(), !c.healthy);
    }
}

TEST_F(EnkoderyTest, TheRequestCarriesTheTokenPercentEncoded) {
    Object_Enkoder* e = dodaj(1, static_cast<std::uint16_t>(peer.port()));
    odpowiedz(200, R"({"status":"ok"})");
    e->SprawdzStan();
    e->UstawToken(Token("a b&c=d/ż"));
    e->SprawdzStan();
    const auto requests = peer.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "GET");
    // With no token set, the query value is empty.
    EXPECT_EQ(requests[0].target, "/api/healthcheck?token=");
    // Space, &, = and / are escaped, and ż is sent as its UTF-8 bytes C5 BC.
    EXPECT_EQ(requests[1].target, "/api/healthcheck?token=a%20b%26c%3Dd%2F%C5%BC");
    // A full 64-byte token has no terminating zero and stays 64 bytes.
    EXPECT_EQ(AdresSprawdzenia(Localhost, 443, Token(std::string(70, 'x'))),
              "https://127.0.0.1:443/api/healthcheck?token=" + std::string(64, 'x'));
}

TEST_F(EnkoderyTest, AnEncoderThatStopsAnsweringIsNotHealthy) {
    Object_Enkoder* e = dodaj(1, static_cast<std::uint16_t>(peer.port()));
    odpowiedz(200, R"({"status":"ok"})");
    EXPECT_TRUE(e->SprawdzStan());
    peer.stop();
    // With the peer stopped, the request fails and counts as not healthy.
    EXPECT_FALSE(e->SprawdzStan());
    EXPECT_TRUE(e->Niesprawny());
}

TEST_F(EnkoderyTest, ACycleWithOneFailingEncoderReportsTheContainerNotHealthy) {
    odpowiedz(200, R"({"status":"ok"})");
    Object_Enkoder* dobry = dodaj(1, static_cast<std::uint16_t>(peer.port()));
    FakeCloud gone;
    // Taking the port of a peer that is then stopped gives encoder 2 a local port with nothing
    // listening.
    const auto closedPort = static_cast<std::uint16_t>(gone.port());
    gone.stop();
    Object_Enkoder* zly = dodaj(2, closedPort);
    // CyklSprawdzania returns true here, with one failing encoder in the cycle, and false once
    // only healthy ones remain.
    EXPECT_TRUE(Enkodery->CyklSprawdzania());
    EXPECT_TRUE(Enkodery->JestNiesprawny());
    EXPECT_FALSE(dobry->Niesprawny());
    EXPECT_TRUE(zly->Niesprawny());

    Enkodery->Usun(2);
    OpublikujMigawkeEnkoderow();
    EXPECT_FALSE(Enkodery->CyklSprawdzania());
    EXPECT_FALSE(Enkodery->JestNiesprawny());
}

TEST_F(EnkoderyTest, TheHealthThreadChecksAtOnceUnlessPaused) {
    odpowiedz(200, R"({"status":"ok"})");
    dodaj(1, static_cast<std::uint16_t>(peer.port()));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // While paused, the thread made no cycle and sent nothing in 100 ms.
    EXPECT_EQ(Enkodery->LiczbaCykli(), 0u);
    EXPECT_TRUE(peer.requests().empty());
    Enkodery->Wznow();
    // Resuming checks at once rather than after the interval.
    EXPECT_TRUE(peer.waitForRequests(1, std::chrono::seconds(5)));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (Enkodery->LiczbaCykli() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(Enkodery->LiczbaCykli(), 1u);
    // The next cycle waits its minute.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Still one request 100 ms after the first cycle.
    EXPECT_EQ(peer.requests().size(), 1u);
}

// The health check's peer is an encoder on the network. The program's end,
// where the last container goes on the main thread, cancels a check under
// way instead of waiting out its time-out for an encoder that took the
// connection and says nothing.
TEST_F(EnkoderyTest, TheLastContainersEndWaitsForNoSilentEncoder) {
    SlowHttpsPeer milczacy("/api/healthcheck", SlowHttpsPeer::Pace::Silent);
    ASSERT_TRUE(milczacy.ready()) << "HTTPS peer did not start (openssl, port)";
    const std::string host = milczacy.host();
    // The peer's port is the part of host after its last colon.
    dodaj(1, static_cast<std::uint16_t>(std::stoi(host.substr(host.rfind(':') + 1))));
    Enkodery->Wznow();
    // Waits until the request is under way, so the teardown has a check to cancel.
    ASSERT_TRUE(milczacy.waitUntilUnderWay(std::chrono::seconds(30))) << "the health thread asked nothing";

    const auto start = std::chrono::steady_clock::now();
    ObiektyUsun();
    const auto trwalo = std::chrono::steady_clock::now() - start;
    // The teardown must finish within 250 ms, although the peer never answers.
    EXPECT_LT(trwalo, std::chrono::milliseconds(250))
        << "the end waited " << std::chrono::duration_cast<std::chrono::milliseconds>(trwalo).count() << " ms";
    EXPECT_FALSE(Objects_Enkodery::WatekDziala());
}

TEST_F(EnkoderyTest, LookupsAndOrder) {
    Enkodery->Dodaj(1, "B", 0x0a000002, 1, 0, 1, 0, 0);
    Enkodery->Dodaj(2, "A", 0x0a000002, 9, 0, 1, 0, 0);
    Enkodery->Dodaj(3, "A", 0x0a000001, 9, 0, 1, 0, 0);
    Enkodery->Dodaj(4, "A", 0x0a000001, 1, 0, 2, 0, 0);
    Enkodery->Dodaj(5, "A", 0x0a000001, 1, 0, 1, 0, 0);
    Enkodery->Sortuj(0);
    // Order is by name, then by IPv4 address, then by the number after the address, then by
    // portIn: the "A" encoders 5, 4, 3 and 2, then the "B" one.
    EXPECT_EQ(Ids(*Enkodery), (std::vector<int>{5, 4, 3, 2, 1}));
    // Encoders 1 and 2 share 0x0a000002; the lookup gives 2, the first of them after the sort.
    EXPECT_EQ(Enkodery->ZnajdzIPv4(0x0a000002)->Id(), 2);
    EXPECT_EQ(Enkodery->ZnajdzIPv4(0x0a000003), nullptr);
}

} // namespace
