/*
 * Tests how TDMCloud posts call notifications to a fake HTTPS service, how it judges and parses
 * the service's answers, and how the encoder server reaches it. Each test gets a fixture that
 * points a TDMCloud at the FakeCloud with facility F1, key K1 and the fake's CA file. The tests
 * then check the requests the fake recorded or the results of the static readers. EncoderCallTest
 * adds a SerwerEnkoderow started on a loopback port with this same cloud installed through
 * UstawChmure, so that an encoder packet travels through the server into a request.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "cloud/TDMCloud.h"
#include "devices/SerwerEnkoderow.h"
#include "tests/support/EncoderModel.h"
#include "tests/support/EncoderPeer.h"
#include "tests/support/FakeCloud.h"
#include "tests/support/TemporaryHome.h"

namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;
using Words = std::vector<std::int32_t>;
// Every notification is posted here, and answer() scripts the fake's reply on this path.
const char* const Path = "/facility/outCallAction";

class TDMCloudTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(service.ready()) << "fake cloud did not start (openssl, port)";
        cloud.SetCredentials(service.host(), "F1", "K1");
        // Without this CA file the fake's certificate does not verify and no request is sent, as
        // the trusting client below shows.
        cloud.SetCaFile(service.certFile());
    }
    // The fixed ports, postal code, locality and street reappear as strings in the fields the
    // tests expect, for example 5001 as "5001".
    bool call(const std::vector<std::string>& emails = {"b@x.pl"}) {
        return cloud.OutCallAction("incoming_call", "tok", 5001, 4443, emails, "00950", "Warszawa", "Długa 7 12", 0);
    }

    // Members are built in declaration order, so the home exists before the service and cloud are
    // made and outlives both when they are destroyed.
    TemporaryHome home; // failures go to the exception log
    FakeCloud service;
    TDMCloud cloud;
};

TEST_F(TDMCloudTest, ACallNotificationPostsItsFieldsInOrder) {
    // The fields must arrive in exactly this order, with one repeated email[] entry per address,
    // action second to last and idUserDevice last.
    const Fields expected = {{"idFacility", "F1"},       {"facilityKey", "K1"},    {"encoderKey", "tok"},
                             {"port1", "5001"},          {"port2", "4443"},        {"postalCode", "00950"},
                             {"locality", "Warszawa"},   {"street", "Długa 7 12"}, {"email[]", "A"},
                             {"email[]", "B"},           {"email[]", "a"},         {"action", "incoming_call"},
                             {"idUserDevice", "0"}};
    // Repeats and empty addresses go; capitals sort before small letters.
    const std::vector<std::string> emails = {"B", "a", "", "A", "B"};
    EXPECT_TRUE(call(emails));
    // From another thread, as the encoders call: the same request.
    EXPECT_TRUE(std::async(std::launch::async, [&] { return call(emails); }).get());

    const auto requests = service.requests();
    // One request per call, and both are compared to the same list, so the calling thread changes
    // nothing in the request.
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& r : requests) {
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.path, Path);
        EXPECT_EQ(r.fields, expected);
    }
}

TEST_F(TDMCloudTest, OnlyAJsonAnswerWithoutAnErrorTextIsSuccess) {
    struct Case {
        const char* name;
        int status;
        const char* body;
        bool ok;
    };
    // Only a 200 answer whose body is a JSON object with an error that is absent, empty or null
    // counts as success. A numeric error fails, and so does status 500, even with "{}".
    const Case cases[] = {
        {"empty object", 200, "{}", true},
        {"empty error", 200, R"({"error":""})", true},
        {"null error", 200, R"({"error":null})", true},
        {"error text", 200, R"({"error":"Brak obiektu"})", false},
        {"error number", 200, R"({"error":5})", false},
        {"not JSON", 200, "OK", false},
        {"empty body", 200, "", false},
        {"JSON but not an object", 200, "[]", false},
        {"server error", 500, "{}", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The reply is replaced before each case, so each call sees only its own answer.
        service.answer(Path, {c.status, c.body, "application/json"});
        EXPECT_EQ(call(), c.ok);
    }
}

TEST_F(TDMCloudTest, AnAnswerNestedFarDeeperThanAnyOfTheServicesIsRefusedWithoutCrashing) {
    // A few hundred kilobytes of brackets, far below the answers' size limit:
    // the error text is made from the member, and the nesting of a number
    // that cannot be read goes into the log too.
    const std::string deep = std::string(200'000, '[') + std::string(200'000, ']');
    struct Case {
        const char* name;
        std::string body;
    };
    const Case cases[] = {
        {"an error", R"({"error":)" + deep + "}"},
        {"a task's number", R"({"doRestore":{"idFacilityBackup":)" + deep + "}}"},
        {"a copy's key", R"({"facilityBackupKey":)" + deep + R"(,"idFacilityBackupRegister":1})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service.answer(Path, {200, c.body, "application/json"});
        EXPECT_FALSE(call());
        std::string blad;
        // The parse must give no value and must leave a non-empty error text in blad.
        const auto odpowiedz = TDMCloud::CzytajOdpowiedz(c.body, blad);
        EXPECT_FALSE(odpowiedz);
        EXPECT_FALSE(blad.empty());
        // This runs only if the parse returned a value. The readers must then still not crash, and
        // CzytajWpisRejestru may throw.
        if (odpowiedz) {
            // What the task check and the restore read of it, a bad
            // member's text included.
            TDMCloud::CzytajZadania(*odpowiedz);
            try {
                TDMCloud::CzytajWpisRejestru(*odpowiedz);
            } catch (const std::exception&) {
            }
        }
        // The integration reader, given status 200 and the credentials, must also report failure
        // on the same body.
        EXPECT_FALSE(TDMCloud::CzytajIntegracje(200, c.body, {"F1", "K1"}).ok);
    }
    // Nesting an answer may have is read as before.
    std::string blad;
    EXPECT_TRUE(TDMCloud::CzytajOdpowiedzZBledem(R"({"error":{"code":[5]},"a":[{"b":[{}]}]})", blad));
    // blad receives the error member's raw JSON text, not a decoded value.
    EXPECT_EQ(blad, R"({"code":[5]})");
    // Brackets inside a text, an escaped quote before them, nest nothing.
    const std::string text = R"({"error":"\")" + std::string(300, '[') + R"("})";
    EXPECT_TRUE(TDMCloud::CzytajOdpowiedzZBledem(text, blad));
    EXPECT_EQ(blad, "\"" + std::string(300, '['));
}

TEST_F(TDMCloudTest, TheServiceMustProveWhoItIs) {
    // No CA file is set here, so verification falls back to the system's CAs.
    TDMCloud trusting;
    trusting.SetCredentials(service.host(), "F1", "K1");
    // The fake's certificate chains to no CA of the system.
    EXPECT_FALSE(trusting.OutCallAction("timeout", "0", 1, 2, {"a@x.pl"}, "", "", "", 0));
    // Nothing is recorded, so the refusal happens before any HTTP request is sent.
    EXPECT_TRUE(service.requests().empty());

    const auto start = std::chrono::steady_clock::now();
    service.stop();
    EXPECT_FALSE(call());
    // With the service stopped, the call must fail in less time than the connection timeout
    // CzasPolaczenia.
    EXPECT_LT(std::chrono::steady_clock::now() - start, TDMCloud::CzasPolaczenia);
}

TEST(TDMCloudReady, ReadyOnlyWithAllThreeCredentials) {
    TDMCloud cloud;
    EXPECT_FALSE(cloud.IsReady());
    cloud.SetCredentials("h", "i", "k");
    EXPECT_TRUE(cloud.IsReady());
    // Each tuple blanks one of the host, id and key, and any blank makes the cloud not ready.
    for (auto [a, i, k] : {std::tuple{"", "i", "k"}, {"h", "", "k"}, {"h", "i", ""}}) {
        cloud.SetCredentials(a, i, k);
        EXPECT_FALSE(cloud.IsReady());
    }
}

// The encoders' server with the real cloud module installed, against the
// fake service.
class EncoderCallTest : public TDMCloudTest {
protected:
    void SetUp() override {
        TDMCloudTest::SetUp();
        UstawChmure(&cloud);
        SerwerEnkoderow::Opcje opcje;
        opcje.adres = "127.0.0.1";
        // Port 0 lets the system choose a free port, which the tests read from
        // server.IdTCPServer.port().
        opcje.port = 0;
        ASSERT_TRUE(server.UruchomSerwerEnkoderow(opcje));
    }
    void TearDown() override {
        // Tears down in the reverse order of SetUp: the server stops first, then the cloud is
        // uninstalled.
        server.Zatrzymaj();
        UstawChmure(nullptr);
    }

    EncoderModel model;
    SerwerEnkoderow server;
};

TEST_F(EncoderCallTest, AnIncomingCallReachesTheCloudWithTheFlatsResidents) {
    EncoderPeer encoder(server.IdTCPServer.port());
    ASSERT_TRUE(encoder.send(EncoderPacket(1, TokenPayload("klucz-enkodera", EncoderModel::PinZMieszkancami))));
    // Waits up to 15 seconds for a 12 reply and compares its words.
    const auto reply = encoder.receive(12, std::chrono::seconds(15));
    ASSERT_TRUE(reply);
    EXPECT_EQ(ReplyWords(*reply), (Words{12, 2, 0}));

    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 1u);
    // The encoder's key becomes encoderKey, the flat's residents supply the two email[] entries,
    // and the other values match those of the plain call helper.
    EXPECT_EQ(requests[0].fields, (Fields{{"idFacility", "F1"},
                                          {"facilityKey", "K1"},
                                          {"encoderKey", "klucz-enkodera"},
                                          {"port1", "5001"},
                                          {"port2", "4443"},
                                          {"postalCode", "00950"},
                                          {"locality", "Warszawa"},
                                          {"street", "Długa 7 12"},
                                          {"email[]", "a@x.pl"},
                                          {"email[]", "b@x.pl"},
                                          {"action", "incoming_call"},
                                          {"idUserDevice", "0"}}));
}

TEST_F(EncoderCallTest, AReloadDuringACallFreesNothingTheCallUses) {
    // hold keeps requests unanswered until release, and waitForRequests makes sure the call is in
    // flight before the reload.
    service.hold();
    EncoderPeer encoder(server.IdTCPServer.port());
    ASSERT_TRUE(encoder.send(EncoderPacket(1, TokenPayload("t", EncoderModel::PinZMieszkancami))));
    ASSERT_TRUE(service.waitForRequests(1, std::chrono::seconds(10)));
    // The call waits for the service while every container is emptied and
    // filled again, as a system start does.
    model.reload();
    service.release();
    auto reply = encoder.receive(12, std::chrono::seconds(15));
    ASSERT_TRUE(reply);
    EXPECT_EQ(ReplyWords(*reply), (Words{12, 2, 0}));

    // The same connection goes on with the new model.
    ASSERT_TRUE(encoder.send(EncoderPacket(40, PinPayload(EncoderModel::PinZMieszkancami))));
    reply = encoder.receive(12, std::chrono::seconds(15));
    ASSERT_TRUE(reply);
    EXPECT_EQ(ReplyWords(*reply), (Words{12, 41, 0}));
    // The second packet made a request of its own, and its encoderKey is "0", not the token of the
    // first packet.
    ASSERT_EQ(service.count(), 2u);
    EXPECT_EQ(service.requests()[1].fields[2], (std::pair<std::string, std::string>{"encoderKey", "0"}));
}

} // namespace
