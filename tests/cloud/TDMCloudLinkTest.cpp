#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cloud/TDMCloud.h"
#include "core/Mozg.h"
#include "core/Object_Uzytkownik_Urzadzenie.h"
#include "core/Objects_globals.h"
#include "core/ZapiszWyjatek.h"
#include "database/TDM.h"
#include "devices/MigawkaEnkoderow.h"
#include "devices/Object_Zarvo_Centrala.h"
#include "devices/Object_Zarvo_Klawiatura.h"
#include "devices/Urzadzenia.h"
#include "platform/net/HttpRequest.h"
#include "tests/support/CloudServices.h"
#include "tests/support/ControllerPeer.h"
#include "tests/support/FakeCloud.h"
#include "tests/support/LoopbackClients.h"
#include "tests/support/ModelSupport.h"
#include "tests/support/PollUntil.h"
#include "tests/support/PtyPeer.h"
#include "tests/support/SettableClock.h"
#include "tests/support/TemporaryHome.h"
#include "tests/support/TestCertificate.h"

namespace {

using namespace std::chrono_literals;
using Fields = std::vector<std::pair<std::string, std::string>>;
using platform::net::HttpRequest;
using platform::net::Method;

constexpr std::uint16_t Desk = 0x00FE;
constexpr std::uint16_t Adres = 6;

// The cloud link of an estate with one controller on a pseudo-terminal,
// keypad 3 of it (id 10) and a keypad without a controller (id 11), and
// the residents' devices: 1 on keypad 10, 2 gone from the estate, 3 on
// keypad 11, 4 without a keypad. The system runs; the fake service answers
// at the configured address.
class TDMCloudLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(service.ready());
        ASSERT_TRUE(certificate.ready());
        Centrale->Dodaj(1, "Klatka", line.com(), Desk, 0x2345, Adres, 0, false, {}, {}, {}, {}, {});
        Klawiatury->Dodaj(10, 1, 3, "Wejście", 0);
        Klawiatury->Dodaj(11, 99, 2, "Bez centrali", 0);
        UzytkownicyUrzadzenia->DodajRekord(1, 501, 0, 0, 0, "a@x.pl", 1, true, 10, {});
        UzytkownicyUrzadzenia->DodajRekord(2, 502, 0, 0, 0, "b@x.pl", 1, false, 10, {});
        UzytkownicyUrzadzenia->DodajRekord(3, 503, 0, 0, 0, "c@x.pl", 1, true, 11, {});
        UzytkownicyUrzadzenia->DodajRekord(4, 504, 0, 0, 0, "d@x.pl", 1, true, 0, {});
        ASSERT_TRUE(MozgStart());
        OpublikujMigawkeEnkoderow();
        // The controller's first keep-alive query.
        for (int i = 0; i < 20; ++i)
            Tick();
        peer.receive(5ms);

        options.settings = {service.host(), "F1", "K1", "8443", 0, certificate.certFile(), certificate.keyFile()};
        cloud.SetCaFile(service.certFile());
        cloud.UstawUslugi(&options, &mainThread);
    }
    void TearDown() override {
        cloud.Stop();
        MozgStop();
    }

    // Started, with the facility's token in place.
    void StartLoggedIn() {
        cloud.Start();
        for (int i = 0; i < 1000 && mainThread.pending() == 0; ++i)
            std::this_thread::sleep_for(10ms);
        ASSERT_EQ(mainThread.runPending(), 1);
        ASSERT_EQ(cloud.Token(), FakeCloud::FacilityToken);
        ASSERT_TRUE(service.waitForRequests(2, 10s)) << "the start's poll";
    }
    void Tick() {
        clock.advance(0.01);
        mainThread.runPending();
        MozgTick();
    }
    // A request to the endpoint, from any thread; its status and body. An
    // open waits for the main thread's word, which nobody gives meanwhile.
    std::pair<long, std::string> Ask(Method method, const std::string& target, const std::string& token) {
        HttpRequest client;
        client.setCaFile(certificate.certFile());
        if (!token.empty())
            client.addHeader("Authorization", "Bearer " + token);
        if (!client.perform(method, "https://127.0.0.1:" + std::to_string(cloud.PortSerwera()) + target))
            return {0, client.error()};
        return {client.status(), client.responseText()};
    }
    // The same from the test's thread, which stands in for the main thread
    // and takes up what is handed over to it meanwhile, as the desk's does
    // between ticks.
    std::pair<long, std::string> Send(Method method, const std::string& target, const std::string& token) {
        auto answer = std::async(std::launch::async, [&] { return Ask(method, target, token); });
        while (answer.wait_for(2ms) != std::future_status::ready)
            mainThread.runPending();
        return answer.get();
    }
    std::vector<FakeCloud::Request> Requests(const std::string& path) const { return service.requests(path); }
    // The cloud compares tokens ignoring case (as a cloud may) and names the
    // household's user for "telefon-" and any text of it. The household's
    // other phone, "telefon-2", has opened, and "telefon-1" in as many texts
    // has been accepted: text i has in capitals the letters of "telefon"
    // that its bits name, so text 0 is the token itself and there are 128.
    void TextsOfAHouseholdsPhone(std::size_t count, std::vector<std::string>& texts) {
        constexpr int Household = 5;
        constexpr std::size_t Letters = 7;
        ASSERT_LE(count, std::size_t{1} << Letters);
        service.nameUsers([](const std::string& token) {
            std::string lower = token;
            std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
            return lower.starts_with("telefon-") ? Household : 0;
        });
        ASSERT_EQ(Send(Method::Put, "/device/control?idUserDevice=1&action=open", "telefon-2"),
                  (std::pair<long, std::string>{200, R"({"status":1})"}));
        texts.clear();
        for (std::size_t i = 0; i < count; ++i) {
            std::string text = "telefon-1";
            for (std::size_t letter = 0; letter < Letters; ++letter)
                if (i >> letter & 1u)
                    text[letter] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[letter])));
            texts.push_back(std::move(text));
        }
        // Device 2 is gone from the estate: an error only a token the cloud
        // accepts is told.
        for (const std::string& text : texts)
            ASSERT_EQ(Send(Method::Put, "/device/control?idUserDevice=2&action=open", text),
                      (std::pair<long, std::string>{200, R"({"error":30})"}));
        OpensSent(peer, 10);
    }
    // The open commands (code 8) a controller line was sent in that many
    // ticks.
    std::vector<centrala::Decoded> OpensSent(ControllerPeer& on, int ticks) {
        std::vector<centrala::Decoded> opens;
        for (int i = 0; i < ticks; ++i) {
            Tick();
            for (const auto& f : on.receive(2ms))
                if (f.values.code == 8)
                    opens.push_back(f);
        }
        return opens;
    }

    // That many texts of "telefon-1" ask without pause, each from three
    // connections of an address of its own, for device 4, which has no
    // keypad: each request is a check and an empty answer. Once the texts
    // are asking, the household's other phone opens four times, now and
    // then, each time after its last answer: it must be opened each time,
    // and one open sent.
    void APhoneAsksNowAndThenBesideTextsOfItsAccount(std::size_t count) {
        TemporaryHome home;
        cloud.OpcjeSerwera.handlingTimeout = 2s;
        StartLoggedIn();
        std::vector<std::string> texts;
        TextsOfAHouseholdsPhone(count, texts);
        if (HasFatalFailure())
            return;
        service.delay(300ms);
        std::vector<std::unique_ptr<AskingWithoutPause>> asking;
        for (std::size_t i = 0; i < texts.size(); ++i)
            asking.push_back(std::make_unique<AskingWithoutPause>(
                cloud.PortSerwera(), std::vector<std::string>{"127.0.1." + std::to_string(i + 2)}, 3,
                "/device/control?idUserDevice=4&action=open", texts[i]));
        // Every text has asked and been answered, opened nothing or 503, so
        // each is on its account's lists; then two checks of theirs, so
        // none is new to them any more. Were the phone among them from the
        // start, it would be the last of the newcomers, the one to give way.
        const auto answers = [&] {
            std::size_t n = 0;
            for (const auto& a : asking)
                n += a->answered();
            return n;
        };
        const auto everyText = [&] {
            return std::all_of(asking.begin(), asking.end(), [](const auto& a) { return a->answered() + a->busy() > 0; });
        };
        ASSERT_TRUE(PollUntil([] {}, everyText, 30s, 5ms)) << "not every text has been answered";
        const std::size_t checked = answers();
        ASSERT_TRUE(PollUntil([] {}, [&] { return answers() >= checked + 2; }, 30s, 5ms)) << "the texts stopped";
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE("attempt " + std::to_string(i));
            if (i > 0) {
                // Now and then: long enough for the texts' turns to come round.
                const auto next = std::chrono::steady_clock::now() + 4s;
                PollUntil([&] { mainThread.runPending(); }, [&] { return std::chrono::steady_clock::now() >= next; },
                          10s, 5ms);
            }
            EXPECT_EQ(Send(Method::Put, "/device/control?idUserDevice=1&action=open", "telefon-2"),
                      (std::pair<long, std::string>{200, R"({"status":1})"}));
            EXPECT_EQ(OpensSent(peer, 10).size(), 1u);
        }
        for (const auto& a : asking)
            a->stop();
    }

    SettableClock clock;
    bool registered = (RejestrujUrzadzenia(), true); // before the containers are made
    PtyPeer line{31};
    ControllerPeer peer{line};
    GlobalModel model;
    TestCertificate certificate{TDMCloud::HasloKlucza};
    FakeCloud service;
    FixedCloudSettings options;
    RecordingMainThread mainThread;
    TDMCloud cloud;
};

TEST_F(TDMCloudLinkTest, TheWorkerLogsInFirstAndTheTokenIsSetOnTheMainThread) {
    struct Case {
        const char* port;
        const char* sent;
    };
    for (const Case c : {Case{"8443", "8443"}, Case{"abc", "5399"}, Case{"", "5399"}}) {
        SCOPED_TRACE(c.port);
        options.settings.FacilityPort = c.port;
        const std::size_t before = service.count();
        cloud.Start();
        EXPECT_GT(cloud.PortSerwera(), 0) << "the endpoint listens on its own port";
        ASSERT_TRUE(service.waitForRequests(before + 1, 10s));
        const auto login = service.requests()[before];
        EXPECT_EQ(login.path, "/facility/login");
        EXPECT_EQ(login.fields, (Fields{{"id", "F1"}, {"key", "K1"}, {"port", c.sent}}));
        EXPECT_EQ(login.headers.find("Api-version")->second, "2");
        // Handed over, not set from the worker.
        for (int i = 0; i < 500 && mainThread.pending() == 0; ++i)
            std::this_thread::sleep_for(10ms);
        EXPECT_EQ(cloud.Token(), "");
        mainThread.runPending();
        EXPECT_EQ(cloud.Token(), FakeCloud::FacilityToken);
        ASSERT_TRUE(service.waitForRequests(before + 2, 10s));
        EXPECT_EQ(service.requests()[before + 1].path, "/facility/checkTasks") << "the start's poll follows";
        cloud.Stop();
        cloud.UstawToken("");
        EXPECT_EQ(cloud.PortSerwera(), 0);
    }
    EXPECT_TRUE(cloud.IsReady());
}

TEST_F(TDMCloudLinkTest, WithoutAnAddressNothingIsSentAndTheCheckCannotBeMade) {
    options.settings.CloudAddress = "";
    cloud.Start();
    EXPECT_FALSE(cloud.IsReady());
    EXPECT_EQ(Send(Method::Put, "/device/control?idUserDevice=1&action=open", FakeCloud::ResidentToken),
              (std::pair<long, std::string>{200, "{}"}));
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(TDMCloudLinkTest, AMissingCertificateLeavesOnlyTheEndpointOut) {
    options.settings.CertFile = certificate.folder().string() + "/brak.pem";
    cloud.Start();
    EXPECT_EQ(cloud.PortSerwera(), 0);
    EXPECT_TRUE(cloud.Dziala());
    ASSERT_TRUE(service.waitForRequests(1, 10s));
    EXPECT_EQ(service.requests()[0].path, "/facility/login");
}

TEST_F(TDMCloudLinkTest, AHeldCloudHoldsNeitherTheStartNorTheStop) {
    // Each call on the main thread, timed on its own. One that waited for
    // the held service would wait until its release at the end; the bound
    // leaves room for a loaded machine under the sanitizers.
    constexpr auto bound = 2s;
    const auto duration = [](auto&& call) {
        const auto before = std::chrono::steady_clock::now();
        call();
        return std::chrono::steady_clock::now() - before;
    };
    service.hold();
    EXPECT_LT(duration([&] { cloud.Start(); }), bound);
    ASSERT_TRUE(service.waitForRequests(1, 10s)) << "the login waits for the service";
    auto put = std::async(std::launch::async, [&] {
        return Ask(Method::Put, "/device/control?idUserDevice=1&action=open", FakeCloud::ResidentToken);
    });
    ASSERT_TRUE(service.waitForRequests(2, 10s)) << "the token check waits for the service";
    // The logic runs on at its pace while the check waits: half a second,
    // past curl's first quick looks at a new transfer.
    for (int i = 0; i < 50; ++i) {
        EXPECT_LT(duration([&] { Tick(); }), bound) << "tick " << i;
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_LT(duration([&] { cloud.Stop(); }), bound) << "the stop, with a token check in flight";
    // The cancelled check could not be made: nothing opens.
    const auto answer = put.get();
    EXPECT_NE(answer.second, R"({"status":1})");
    service.release();
}

TEST_F(TDMCloudLinkTest, TheEndpointAnswersOverHttps) {
    StartLoggedIn();
    ASSERT_GT(cloud.PortSerwera(), 0);
    const std::string resident = FakeCloud::ResidentToken;
    struct Case {
        const char* name;
        Method method;
        std::string target, token;
        long status;
        std::string body;
        bool checked;
    };
    const Case cases[] = {
        {"another path", Method::Put, "/device/control/", resident, 404, "[]", false},
        {"another method", Method::Get, "/device/control", resident, 405, "[]", false},
        {"no token", Method::Put, "/device/control?idUserDevice=1&action=open", "", 401, "{}", false},
        {"a token the cloud refuses", Method::Put, "/device/control?idUserDevice=1&action=open", "obcy", 401, "{}",
         true},
        {"the comparison is exact", Method::Put, "/device/control?idUserDevice=1&action=OPEN", resident, 200, "{}",
         true},
        {"an unknown device", Method::Put, "/device/control?idUserDevice=99&action=open", resident, 200,
         R"({"error":30})", true},
        {"a device gone from the estate", Method::Put, "/device/control?idUserDevice=2&action=open", resident, 200,
         R"({"error":30})", true},
        {"a keypad without a controller", Method::Put, "/device/control?idUserDevice=3&action=open", resident, 200,
         R"({"error":31})", true},
        {"a device without a keypad", Method::Put, "/device/control?idUserDevice=4&action=open", resident, 200, "{}",
         true},
        {"no device id", Method::Put, "/device/control?action=open", resident, 200, R"({"error":30})", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t checks = Requests("/facility/getUserFromToken").size();
        EXPECT_EQ(Send(c.method, c.target, c.token), (std::pair<long, std::string>{c.status, c.body}));
        EXPECT_EQ(Requests("/facility/getUserFromToken").size(), checks + (c.checked ? 1 : 0));
    }
    EXPECT_EQ(mainThread.runPending(), 0) << "nothing was to be opened";
    for (int i = 0; i < 5; ++i)
        Tick();
    for (const auto& f : peer.receive(5ms))
        EXPECT_NE(f.values.code, 8);

    const auto check = Requests("/facility/getUserFromToken").back();
    EXPECT_EQ(check.fields, (Fields{{"token", resident}}));
    EXPECT_EQ(check.headers.find("Authorization")->second, std::string("Bearer ") + FakeCloud::FacilityToken);
    EXPECT_EQ(check.headers.find("Api-version")->second, "2");
}

TEST_F(TDMCloudLinkTest, AnOpenReachesTheControllerAtTheNextTick) {
    StartLoggedIn();
    EXPECT_EQ(Send(Method::Put, "/device/control?idUserDevice=1&action=open", FakeCloud::ResidentToken),
              (std::pair<long, std::string>{200, R"({"status":1})"}));
    std::vector<centrala::Decoded> sent;
    for (int i = 0; i < 5; ++i) {
        Tick();
        for (const auto& f : peer.receive(2ms))
            sent.push_back(f);
    }
    const auto open = std::find_if(sent.begin(), sent.end(), [](const auto& f) { return f.values.code == 8; });
    ASSERT_NE(open, sent.end());
    EXPECT_EQ(open->values.data, (std::array<std::uint8_t, 4>{0, 0, 0, 3}));
}

TEST_F(TDMCloudLinkTest, AReloadDuringRequestsFreesNothingTheyUse) {
    StartLoggedIn();
    service.hold();
    std::vector<std::future<std::pair<long, std::string>>> puts;
    for (int i = 0; i < 3; ++i)
        puts.push_back(std::async(std::launch::async, [&] {
            return Ask(Method::Put, "/device/control?idUserDevice=1&action=open", FakeCloud::ResidentToken);
        }));
    // One token's requests are checked one at a time: the other two (the
    // waiting places of one address) wait for the first through the reload.
    ASSERT_TRUE(service.waitForRequests(3, 10s)) << "the login, the start's poll and the first check";
    // Every container emptied and filled again, as a system start does;
    // device 1 now lies on the keypad without a controller.
    MozgStop();
    ObiektyUsun();
    ObiektyUtworz();
    Klawiatury->Dodaj(11, 99, 2, "Bez centrali", 0);
    UzytkownicyUrzadzenia->DodajRekord(1, 501, 0, 0, 0, "a@x.pl", 1, true, 11, {});
    OpublikujMigawkeEnkoderow();
    service.release();
    for (auto& put : puts)
        EXPECT_EQ(put.get(), (std::pair<long, std::string>{200, R"({"error":31})"}));
    mainThread.runPending();
}

// An open is judged on the tables of its time; a restore that replaces them
// before the main thread takes the open up may give the keypad's controller
// id to another controller, which the resident has no right to open.
TEST_F(TDMCloudLinkTest, AnOpenJudgedBeforeTheTablesWereReplacedOpensNothing) {
    TemporaryHome home;
    // Without a connection: the tables' generation is all the test needs.
    TDM dm;
    DM = &dm;
    struct Restore {
        ~Restore() { DM = nullptr; }
    } restore;
    OpublikujMigawkeEnkoderow();
    StartLoggedIn();
    const std::string open = "/device/control?idUserDevice=1&action=open";
    const std::pair<long, std::string> opened{200, R"({"status":1})"};
    {
        SCOPED_TRACE("the same tables");
        EXPECT_EQ(Send(Method::Put, open, FakeCloud::ResidentToken), opened);
        EXPECT_EQ(OpensSent(peer, 20).size(), 1u);
    }
    PtyPeer otherLine{32};
    ControllerPeer other{otherLine};
    {
        SCOPED_TRACE("tables replaced before the open is taken up");
        auto answer = std::async(std::launch::async, [&] { return Ask(Method::Put, open, FakeCloud::ResidentToken); });
        ASSERT_TRUE(PollUntil([] {}, [&] { return mainThread.pending() == 1; }, 10s, 2ms));
        // The restored tables, loaded: id 1 is another controller, on
        // another line, with a keypad 3 of the same ids.
        DM->PrzedZastapieniemTabel();
        MozgStop();
        ObiektyUsun();
        ObiektyUtworz();
        Centrale->Dodaj(1, "Inna klatka", otherLine.com(), Desk, 0x5432, Adres, 0, false, {}, {}, {}, {}, {});
        Klawiatury->Dodaj(10, 1, 3, "Wejście", 0);
        UzytkownicyUrzadzenia->DodajRekord(1, 501, 0, 0, 0, "a@x.pl", 1, true, 10, {});
        OpublikujMigawkeEnkoderow();
        ASSERT_TRUE(MozgStart());
        EXPECT_TRUE(OpensSent(other, 20).empty());
        EXPECT_EQ(mainThread.pending(), 0u) << "the open was taken up";
        EXPECT_EQ(answer.get(), (std::pair<long, std::string>{503, "{}"}));
        std::ifstream in(FolderDokumentow() + "/kandor_exception.log", std::ios::binary);
        const std::string log{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        EXPECT_NE(log.find("Output 3 of controller 1 not opened"), std::string::npos) << log;
    }
    {
        SCOPED_TRACE("a request judged on the new tables");
        EXPECT_EQ(Send(Method::Put, open, FakeCloud::ResidentToken), opened);
        EXPECT_EQ(OpensSent(other, 20).size(), 1u);
    }
}

TEST_F(TDMCloudLinkTest, GuessedTokensFromOneAddressStopReachingTheCloud) {
    TemporaryHome home;
    StartLoggedIn();
    const std::string open = "/device/control?idUserDevice=1&action=open";
    const auto checks = [&] { return Requests("/facility/getUserFromToken").size(); };
    const std::pair<long, std::string> refused{401, "{}"}, opened{200, R"({"status":1})"};
    // The resident has opened before the guessing starts.
    EXPECT_EQ(Send(Method::Put, open, FakeCloud::ResidentToken), opened);

    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const std::size_t before = checks();
        EXPECT_EQ(Send(Method::Put, open, "zgadywany-" + std::to_string(i)), refused);
        EXPECT_EQ(checks(), before + 1) << "the first guesses are checked";
    }
    const std::size_t asked = checks();
    for (int i = 5; i < 10; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Send(Method::Put, open, "zgadywany-" + std::to_string(i)), refused);
    }
    EXPECT_EQ(checks(), asked) << "further guesses are answered without the cloud";

    // From the same address, the resident still opens.
    EXPECT_EQ(Send(Method::Put, open, FakeCloud::ResidentToken), opened);
    EXPECT_EQ(checks(), asked + 1);
    cloud.Stop();

    std::ifstream in(FolderDokumentow() + "/kandor_exception.log", std::ios::binary);
    const std::string log{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::size_t entries = 0;
    for (auto at = log.find("127.0.0.1"); at != std::string::npos; at = log.find("127.0.0.1", at + 1))
        ++entries;
    EXPECT_EQ(entries, 1u) << log;
}

// A cloud that fails its checks (an error status) has refused no token:
// the failed checks are answered as refused, but they stop no address, so
// once the cloud is back the resident's next open is checked and goes
// through.
TEST_F(TDMCloudLinkTest, ChecksTheCloudFailedStopNoAddress) {
    StartLoggedIn();
    const std::string open = "/device/control?idUserDevice=1&action=open";
    const auto checks = [&] { return Requests("/facility/getUserFromToken").size(); };
    for (const int status : {500, 503}) {
        SCOPED_TRACE(status);
        service.answer("/facility/getUserFromToken", {status, "{}"});
        for (int i = 0; i < 6; ++i) {
            SCOPED_TRACE(i);
            const std::size_t before = checks();
            EXPECT_EQ(Send(Method::Put, open, FakeCloud::ResidentToken), (std::pair<long, std::string>{401, "{}"}));
            EXPECT_EQ(checks(), before + 1) << "each is asked of the cloud";
        }
        service.answer("/facility/getUserFromToken",
                       {200, "{\"idUser\":" + std::to_string(FakeCloud::ResidentUser) + "}"});
        EXPECT_EQ(Send(Method::Put, open, FakeCloud::ResidentToken),
                  (std::pair<long, std::string>{200, R"({"status":1})"}));
        EXPECT_EQ(OpensSent(peer, 5).size(), 1u);
    }
}

// A flood of guessed tokens from many addresses, each connection sending
// its guesses one behind the other, takes no place the resident needs: each
// address has its own share of the requests waiting for a thread, and the
// resident's, from an address with nothing waiting, is next in turn.
TEST_F(TDMCloudLinkTest, AFloodOfGuessesFromManyAddressesLeavesTheResidentServed) {
    TemporaryHome home;
    StartLoggedIn();
    WrongTokenFlood::Shape shape;
    for (int i = 2; i < 42; ++i)
        shape.addresses.push_back("127.0.0." + std::to_string(i));
    shape.target = "/device/control?idUserDevice=1&action=open";
    WrongTokenFlood flood(cloud.PortSerwera(), shape);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const std::size_t answered = flood.answered();
        ASSERT_TRUE(PollUntil([] {}, [&] { return flood.answered() >= answered + 32; }, 20s, 5ms))
            << "the flood stopped";
        // How soon it comes under the flood is the benchmark's to measure,
        // the order of the turns the server's own test's.
        EXPECT_EQ(Send(Method::Put, shape.target, FakeCloud::ResidentToken),
                  (std::pair<long, std::string>{200, R"({"status":1})"}));
    }
}

// An open is carried out only while its client still waits, and within the
// time the endpoint gives a request from its first byte: a request whose
// client has gone, or whose time has passed, opens nothing, wherever on its
// way that happens. The endpoint has one thread here, which a guess keeps
// while the cloud holds its check. (A request whose time passes while it
// waits for a thread never reaches the handler: the server's own test.)
TEST_F(TDMCloudLinkTest, AnOpenWhoseClientHasGoneOrWhoseTimeHasPassedOpensNothing) {
    TemporaryHome home;
    cloud.OpcjeSerwera.threads = 1;
    // Long enough for a check of the fake cloud on a machine as loaded as
    // the whole suite makes it under the sanitizers (4 s was not): the
    // requests "in time" must not run out of it.
    cloud.OpcjeSerwera.handlingTimeout = 8s;
    StartLoggedIn();
    const int port = cloud.PortSerwera();
    const std::string open = "/device/control?idUserDevice=1&action=open";
    const auto put = [&](const std::string& token) {
        return "PUT " + open + " HTTP/1.1\r\nHost: desk\r\nContent-Length: 0\r\nAuthorization: Bearer " + token +
               "\r\n\r\n";
    };
    const auto residentChecks = [&] {
        std::size_t n = 0;
        for (const auto& r : Requests("/facility/getUserFromToken"))
            n += r.fields == Fields{{"token", FakeCloud::ResidentToken}} ? 1 : 0;
        return n;
    };
    const auto log = [] {
        std::ifstream in(FolderDokumentow() + "/kandor_exception.log", std::ios::binary);
        return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    };
    const auto count = [](const std::string& text, const std::string& what) {
        std::size_t n = 0;
        for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    };
    // A request that waits behind everything before it, so that what waited
    // has had its turn once it is answered.
    const auto behindTheRest = [&] { EXPECT_EQ(Send(Method::Get, open, "").first, 405); };
    const auto guessHoldingTheThread = [&](TlsTestClient& guess) {
        service.hold();
        const std::size_t before = service.count();
        ASSERT_TRUE(guess.handshake());
        ASSERT_TRUE(guess.send(put("zgadywany")));
        ASSERT_TRUE(service.waitForRequests(before + 1, 10s));
    };

    {
        SCOPED_TRACE("the client gave up while its request waited");
        TlsTestClient guess(port, "127.0.0.2");
        guessHoldingTheThread(guess);
        const std::size_t held = cloud.IdHTTPServer.connections();
        TlsTestClient resident(port);
        ASSERT_TRUE(resident.handshake());
        ASSERT_TRUE(resident.send(put(FakeCloud::ResidentToken)));
        resident.close();
        // A close the server has not yet seen is only found once the token
        // has been checked.
        ASSERT_TRUE(PollUntil([] {}, [&] { return cloud.IdHTTPServer.connections() == held; }, 10s, 5ms));
        service.release();
        EXPECT_EQ(guess.status(), 401);
        behindTheRest();
        EXPECT_EQ(residentChecks(), 0u);
        EXPECT_TRUE(OpensSent(peer, 10).empty());
    }
    {
        SCOPED_TRACE("its time passed during the check");
        const std::size_t logged = count(log(), "getUserFromToken");
        const std::size_t checked = residentChecks();
        service.hold();
        TlsTestClient resident(port);
        ASSERT_TRUE(resident.handshake());
        ASSERT_TRUE(resident.send(put(FakeCloud::ResidentToken)));
        ASSERT_TRUE(PollUntil([] {}, [&] { return residentChecks() == checked + 1; }, 10s, 5ms));
        // The check is given up at the request's time: nobody is told of an
        // open.
        const std::string answer = resident.answers(1);
        EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
        EXPECT_EQ(answer.find("status"), std::string::npos) << answer;
        service.release();
        EXPECT_EQ(mainThread.pending(), 0u);
        EXPECT_TRUE(OpensSent(peer, 10).empty());
        EXPECT_EQ(count(log(), "getUserFromToken"), logged + 1) << log();
    }
    {
        SCOPED_TRACE("in time");
        EXPECT_EQ(Send(Method::Put, open, FakeCloud::ResidentToken),
                  (std::pair<long, std::string>{200, R"({"status":1})"}));
        EXPECT_EQ(OpensSent(peer, 10).size(), 1u);
    }
}

// The token check may take long: what it finds is acted on only if the
// request's client still waits once the check is over. And only an open the
// main thread carried out is answered as one.
TEST(DeviceControlAnswer, NoOpenIsRequestedForAClientThatStoppedWaitingDuringTheCheck) {
    TemporaryHome home;
    auto estate = std::make_shared<MigawkaEnkoderow>();
    estate->UrzadzeniaUzytkownikow = {{1, {1, true, 10}}};
    estate->Klawiatury = {{10, {10, 5, 3}}};
    struct Case {
        const char* name;
        std::function<void(platform::net::HttpsRequest&)> duringTheCheck;
        bool asked;
        bool carriedOut = true;
    };
    const Case cases[] = {
        {"still waited for", [](platform::net::HttpsRequest&) {}, true},
        {"its client closed",
         [](platform::net::HttpsRequest& r) { r.connectionClosed = std::make_shared<std::atomic<bool>>(true); }, false},
        {"its time ran out", [](platform::net::HttpsRequest& r) { r.deadline = std::chrono::steady_clock::now(); },
         false},
        {"the main thread did not carry it out", [](platform::net::HttpsRequest&) {}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::net::HttpsRequest request;
        request.method = "PUT";
        request.path = "/device/control";
        request.headers = {{"Authorization", "Bearer token"}};
        request.parameters = {{"action", "open"}, {"idUserDevice", "1"}};
        request.remoteAddress = "192.0.2.1";
        int opened = 0;
        platform::net::HttpsResponse response;
        TDMCloud::OdpowiedzSterowania(
            request, response,
            [&](const std::string&) {
                c.duringTheCheck(request);
                return std::optional<int>(FakeCloud::ResidentUser);
            },
            [&] { return estate; },
            [&](int, int, std::uint64_t) {
                ++opened;
                return c.carriedOut;
            });
        EXPECT_EQ(opened, c.asked ? 1 : 0);
        const bool done = c.asked && c.carriedOut;
        EXPECT_EQ(response.status, !c.asked || done ? 200 : 503);
        EXPECT_EQ(response.body, done ? R"({"status":1})" : "{}");
    }
    std::ifstream in(FolderDokumentow() + "/kandor_exception.log", std::ios::binary);
    const std::string log{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::size_t logged = 0;
    for (auto at = log.find("Output 3 of controller 5 not opened"); at != std::string::npos;
         at = log.find("Output 3 of controller 5 not opened", at + 1))
        ++logged;
    EXPECT_EQ(logged, 2u) << log;
}

// The main thread carries an open out between its ticks, and may be busy
// for a while first (a window's statement, say). An open it takes up only
// once the client has given up, or once the request's time is over, opens
// nothing, and no answer has told the resident that it was done; one it
// takes up in time opens the door, and the answer says so.
TEST_F(TDMCloudLinkTest, AnOpenTheMainThreadTakesUpLateOpensNothingAndIsNotAnsweredAsDone) {
    TemporaryHome home;
    // As in the test above: room for a check of the fake cloud under load.
    cloud.OpcjeSerwera.handlingTimeout = 8s;
    StartLoggedIn();
    const std::string open = "/device/control?idUserDevice=1&action=open";
    const auto handedOver = [&](std::size_t before) {
        return PollUntil([] {}, [&] { return mainThread.pending() > before; }, 10s, 5ms);
    };
    {
        SCOPED_TRACE("its client gave up before the main thread took the open up");
        const std::size_t before = mainThread.pending();
        const std::size_t held = cloud.IdHTTPServer.connections();
        TlsTestClient resident(cloud.PortSerwera());
        ASSERT_TRUE(resident.handshake());
        ASSERT_TRUE(resident.send("PUT " + open + " HTTP/1.1\r\nHost: desk\r\nContent-Length: 0\r\n" +
                                  "Authorization: Bearer " + FakeCloud::ResidentToken + "\r\n\r\n"));
        ASSERT_TRUE(handedOver(before));
        resident.close();
        ASSERT_TRUE(PollUntil([] {}, [&] { return cloud.IdHTTPServer.connections() == held; }, 10s, 5ms));
        EXPECT_TRUE(OpensSent(peer, 10).empty()) << "the door opened for a client that had gone";
    }
    {
        SCOPED_TRACE("its time was over before the main thread took the open up");
        const std::size_t before = mainThread.pending();
        auto answer = std::async(std::launch::async, [&] { return Ask(Method::Put, open, FakeCloud::ResidentToken); });
        ASSERT_TRUE(handedOver(before));
        // Answered once the request's time is over, the open still waiting.
        EXPECT_EQ(answer.get(), (std::pair<long, std::string>{503, "{}"}))
            << "the resident was told of an open that never came";
        EXPECT_TRUE(OpensSent(peer, 10).empty());
    }
    {
        SCOPED_TRACE("taken up in time");
        EXPECT_EQ(Send(Method::Put, open, FakeCloud::ResidentToken), (std::pair<long, std::string>{200, R"({"status":1})"}));
        EXPECT_EQ(OpensSent(peer, 10).size(), 1u);
    }
    {
        SCOPED_TRACE("the link stopped while the open waited for the main thread");
        const std::size_t before = mainThread.pending();
        auto answer = std::async(std::launch::async, [&] { return Ask(Method::Put, open, FakeCloud::ResidentToken); });
        ASSERT_TRUE(handedOver(before));
        // The stop, on the main thread, waits for the server's threads, one
        // of which waits for this main thread's word: it gives up at once
        // rather than at the request's time.
        const auto stopping = std::chrono::steady_clock::now();
        cloud.Stop();
        EXPECT_LT(std::chrono::steady_clock::now() - stopping, cloud.OpcjeSerwera.handlingTimeout / 2);
        EXPECT_NE(answer.get().second, R"({"status":1})");
        EXPECT_TRUE(OpensSent(peer, 10).empty());
    }
}

// Guesses from many addresses while each check takes the cloud 0.3 s (a
// fresh HTTPS exchange with a distant service): the resident, whose token the
// cloud accepted a moment ago, goes before them, so his own check is all he
// waits for, however many addresses guess. Behind one guess of each of the
// 64 addresses he would wait about 5 s, past the request's time here, and
// be told the endpoint is busy. How soon he is answered is the benchmark's.
TEST_F(TDMCloudLinkTest, GuessesFromManyAddressesAgainstASlowerCloudLeaveTheResidentServed) {
    TemporaryHome home;
    cloud.OpcjeSerwera.handlingTimeout = 4s;
    StartLoggedIn();
    const std::string open = "/device/control?idUserDevice=1&action=open";
    const std::pair<long, std::string> opened{200, R"({"status":1})"};
    ASSERT_EQ(Send(Method::Put, open, FakeCloud::ResidentToken), opened);
    ASSERT_EQ(OpensSent(peer, 10).size(), 1u);
    service.delay(300ms);
    WrongTokenFlood::Shape shape;
    for (int i = 0; i < 64; ++i)
        shape.addresses.push_back("127.0.1." + std::to_string(i + 2));
    shape.connectionsAtOnce = 64;
    shape.requestsPerConnection = 1;
    shape.target = open;
    WrongTokenFlood flood(cloud.PortSerwera(), shape);
    // Under way: the threads are taken and a guess of each address waits.
    ASSERT_TRUE(service.waitForRequests(service.count() + 16, 20s)) << "the flood stopped";
    EXPECT_EQ(Send(Method::Put, open, FakeCloud::ResidentToken), opened);
    EXPECT_EQ(OpensSent(peer, 10).size(), 1u);
}

// A resident whose token the cloud has not accepted lately (his first open
// since the desk started, or since his phone logged in anew) waits his turn
// behind the requests of the others. One client whose own token the cloud
// accepts, asking again and again from a few addresses, holds one thread at a
// time, not every turn: the resident is answered within his time, and the
// cloud is asked about the client's token once at a time.
TEST_F(TDMCloudLinkTest, OneAcceptedTokenAskingWithoutPauseLeavesAResidentNotSeenLatelyHisTurn) {
    TemporaryHome home;
    cloud.OpcjeSerwera.handlingTimeout = 8s;
    StartLoggedIn();
    // The cloud names a user for the client's token and for the resident's.
    service.answer("/facility/getUserFromToken",
                   {200, "{\"idUser\":" + std::to_string(FakeCloud::ResidentUser) + "}"});
    const std::string open = "/device/control?idUserDevice=1&action=open";
    const std::pair<long, std::string> opened{200, R"({"status":1})"};
    ASSERT_EQ(Send(Method::Put, open, FakeCloud::ResidentToken), opened);
    ASSERT_EQ(OpensSent(peer, 10).size(), 1u);
    constexpr auto check = 100ms;
    service.delay(check);
    const auto clientChecks = [&] {
        std::size_t n = 0;
        for (const auto& r : Requests("/facility/getUserFromToken"))
            n += r.fields == Fields{{"token", FakeCloud::ResidentToken}} ? 1 : 0;
        return n;
    };
    // Device 4 has no keypad: each of the client's requests is a check and
    // an empty answer.
    AskingWithoutPause client(cloud.PortSerwera(), {"127.0.1.2", "127.0.1.3", "127.0.1.4", "127.0.1.5"}, 3,
                              "/device/control?idUserDevice=4&action=open", FakeCloud::ResidentToken);
    ASSERT_TRUE(PollUntil([] {}, [&] { return client.answered() >= 24; }, 20s, 5ms)) << "the client stopped";
    const auto asked = std::chrono::steady_clock::now();
    const std::size_t checkedBefore = clientChecks();
    const auto answer = Send(Method::Put, open, "token-nowego-telefonu");
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
    EXPECT_EQ(answer, opened) << "after " << waited.count() << " ms; the client was answered " << client.answered()
                              << " times in all";
    EXPECT_EQ(OpensSent(peer, 10).size(), 1u);
    // Each of the client's checks begins once the one before has had its
    // 0.1 s: at most one more than that many fit in the time.
    const std::size_t checked = clientChecks() - checkedBefore;
    const auto during = std::chrono::steady_clock::now() - asked;
    EXPECT_LE(checked, static_cast<std::size_t>(during / check) + 1)
        << "in " << std::chrono::duration_cast<std::chrono::milliseconds>(during).count() << " ms";
}

// One resident has one turn however many texts the cloud accepts for him
// (a phone's older tokens kept valid after it logged in anew, a cloud that
// compares tokens ignoring case): once accepted, a request is the user's
// the cloud named, not its text's. Case variants of one token, each asking
// without pause from an address of its own, hold one thread between them,
// so the resident accepted lately and a new phone, asking together, are
// each answered and opened within a request's time here, against a cloud
// taking 0.6 s a check. Were each text a turn of its own, the resident
// would wait behind one check of each of them on the two threads (about
// 4 s).
TEST_F(TDMCloudLinkTest, OneUsersManyTokensAskingWithoutPauseTakeOneTurn) {
    TemporaryHome home;
    cloud.OpcjeSerwera.threads = 2;
    cloud.OpcjeSerwera.handlingTimeout = 3s;
    StartLoggedIn();
    const std::string open = "/device/control?idUserDevice=1&action=open";
    const std::pair<long, std::string> opened{200, R"({"status":1})"};
    ASSERT_EQ(Send(Method::Put, open, FakeCloud::ResidentToken), opened);
    ASSERT_EQ(OpensSent(peer, 10).size(), 1u);
    constexpr int Client = 8;
    constexpr int NewPhone = 9;
    service.nameUsers([](const std::string& token) {
        if (token == FakeCloud::ResidentToken)
            return FakeCloud::ResidentUser;
        if (token.starts_with("token-nowego-telefonu"))
            return NewPhone;
        std::string lower = token;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        return lower == "token-klienta" ? Client : 0;
    });
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < 12; ++i) {
        std::string text = "token-klienta";
        text[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
        texts.push_back(text);
        // Device 2 is gone from the estate: an error only a token the cloud
        // accepts is told.
        ASSERT_EQ(Send(Method::Put, "/device/control?idUserDevice=2&action=open", text),
                  (std::pair<long, std::string>{200, R"({"error":30})"}));
    }
    service.delay(600ms);
    // Device 4 has no keypad: each of the client's requests is a check and
    // an empty answer.
    std::vector<std::unique_ptr<AskingWithoutPause>> client;
    for (std::size_t i = 0; i < texts.size(); ++i)
        client.push_back(std::make_unique<AskingWithoutPause>(cloud.PortSerwera(),
                                                              std::vector<std::string>{"127.0.1." + std::to_string(i + 2)},
                                                              1, "/device/control?idUserDevice=4&action=open", texts[i]));
    const auto answered = [&] {
        std::size_t n = 0;
        for (const auto& c : client)
            n += c->answered();
        return n;
    };
    ASSERT_TRUE(PollUntil([] {}, [&] { return answered() >= 4; }, 20s, 5ms)) << "the client stopped";
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        auto resident = std::async(std::launch::async, [&] { return Ask(Method::Put, open, FakeCloud::ResidentToken); });
        auto newPhone = std::async(std::launch::async, [&] {
            return Ask(Method::Put, open, "token-nowego-telefonu-" + std::to_string(round));
        });
        while (resident.wait_for(2ms) != std::future_status::ready || newPhone.wait_for(0ms) != std::future_status::ready)
            mainThread.runPending();
        EXPECT_EQ(resident.get(), opened) << "the resident";
        EXPECT_EQ(newPhone.get(), opened) << "the new phone";
        // Both at once may be one command on the line.
        EXPECT_FALSE(OpensSent(peer, 10).empty());
    }
    for (const auto& c : client)
        c->stop();
}

// A household shares one account: the cloud names one user for the tokens
// of all its phones. The user's one turn has his phones opened one after
// another, each within its time; it turns none of them away, whether four
// of them open together or one opens beside another phone of the household
// that misbehaves and asks without pause.
TEST_F(TDMCloudLinkTest, ThePhonesOfOneAccountAreEachOpenedInTheirTurn) {
    TemporaryHome home;
    StartLoggedIn();
    const std::string open = "/device/control?idUserDevice=1&action=open";
    const std::pair<long, std::string> opened{200, R"({"status":1})"};
    constexpr int Household = 5;
    service.nameUsers([](const std::string& token) { return token.starts_with("telefon-") ? Household : 0; });
    const std::vector<std::string> phones = {"telefon-1", "telefon-2", "telefon-3", "telefon-4"};
    // Each phone has opened before, as phones have.
    for (const std::string& phone : phones)
        ASSERT_EQ(Send(Method::Put, open, phone), opened);
    OpensSent(peer, 10);
    service.delay(300ms);
    const auto together = [&](const std::vector<std::string>& tokens) {
        std::vector<std::future<std::pair<long, std::string>>> answers;
        for (const std::string& token : tokens)
            answers.push_back(std::async(std::launch::async, [&, token] { return Ask(Method::Put, open, token); }));
        std::vector<std::pair<long, std::string>> got;
        for (auto& answer : answers) {
            while (answer.wait_for(2ms) != std::future_status::ready)
                mainThread.runPending();
            got.push_back(answer.get());
        }
        return got;
    };
    {
        SCOPED_TRACE("four phones together");
        for (const auto& answer : together(phones))
            EXPECT_EQ(answer, opened);
    }
    {
        SCOPED_TRACE("beside a phone of the household asking without pause");
        // Device 4 has no keypad: each of its requests is a check and an
        // empty answer.
        AskingWithoutPause misbehaving(cloud.PortSerwera(), {"127.0.1.2"}, 3,
                                       "/device/control?idUserDevice=4&action=open", phones[0]);
        ASSERT_TRUE(PollUntil([] {}, [&] { return misbehaving.answered() >= 3; }, 20s, 5ms)) << "it stopped";
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(together({phones[1]}).front(), opened) << i;
        misbehaving.stop();
    }
}

// The cloud may compare tokens ignoring case (or keep a phone's older
// tokens valid): one phone's token, leaked say, is then many texts of its
// account. However many of them ask at once, each filling its own places,
// another phone of the account is not turned away: it waits its turn and
// is opened.
TEST_F(TDMCloudLinkTest, ManyTextsOfOnePhoneLeaveTheOtherPhonesOfItsAccountTheirTurn) {
    TemporaryHome home;
    StartLoggedIn();
    const std::string open = "/device/control?idUserDevice=1&action=open";
    const std::pair<long, std::string> opened{200, R"({"status":1})"};
    std::vector<std::string> texts;
    TextsOfAHouseholdsPhone(4, texts);
    if (HasFatalFailure())
        return;
    // The first text's check waits at the cloud, holding the account's
    // turn; two of each text wait behind it, from an address of its own.
    service.hold();
    std::vector<std::unique_ptr<TlsTestClient>> asking;
    const auto ask = [&](std::size_t text) {
        const std::string from = "127.0.1." + std::to_string(text + 2);
        auto client = std::make_unique<TlsTestClient>(cloud.PortSerwera(), from.c_str());
        EXPECT_TRUE(client->handshake() &&
                    client->send("PUT /device/control?idUserDevice=4&action=open HTTP/1.1\r\nHost: desk\r\n"
                                 "Authorization: Bearer " + texts[text] + "\r\nContent-Length: 0\r\n\r\n"));
        asking.push_back(std::move(client));
        const std::size_t sent = asking.size();
        EXPECT_TRUE(PollUntil([] {}, [&] {
            std::size_t under = 0;
            for (std::size_t t = 0; t < texts.size(); ++t)
                under += cloud.IdHTTPServer.requestsFrom("127.0.1." + std::to_string(t + 2));
            return under == sent;
        }, 10s, 2ms)) << "request " << sent << " was not read";
    };
    const std::size_t checks = Requests("/facility/getUserFromToken").size();
    ask(0);
    ASSERT_TRUE(PollUntil([] {}, [&] { return Requests("/facility/getUserFromToken").size() > checks; }, 10s, 2ms))
        << "the first check";
    for (std::size_t text = 0; text < texts.size(); ++text)
        for (int i = 0; i < 2; ++i)
            ask(text);
    auto phone = std::async(std::launch::async, [&] { return Ask(Method::Put, open, "telefon-2"); });
    // Answered at once if it is turned away.
    phone.wait_for(1s);
    service.release();
    while (phone.wait_for(2ms) != std::future_status::ready)
        mainThread.runPending();
    EXPECT_EQ(phone.get(), opened) << "the other phone was turned away for the texts of one";
    EXPECT_EQ(OpensSent(peer, 10).size(), 1u);
}

// Eight texts of one phone of a household's account, each asking without
// pause from three connections, hold every waiting place of the account
// between them. The account's other phone, asking now and then, takes the
// place of a text that has had its turn, keeps it as the texts ask again,
// and goes before the texts that kept theirs waiting: it is opened every
// time, each within the 2 s a request has here, the cloud taking 0.3 s a
// check.
TEST_F(TDMCloudLinkTest, APhoneAskingNowAndThenIsOpenedBesideEightTextsOfItsAccount) {
    APhoneAsksNowAndThenBesideTextsOfItsAccount(8);
}

// Sixteen texts, twice the account's waiting places: most of their
// requests find the places full and ask again at once, so texts holding
// no place ask for one without pause. The other phone is still opened
// every time.
TEST_F(TDMCloudLinkTest, APhoneAskingNowAndThenIsOpenedBesideSixteenTextsOfItsAccount) {
    APhoneAsksNowAndThenBesideTextsOfItsAccount(16);
}

// Sixty-four texts, eight times the account's waiting places: nearly every
// request of theirs is turned away and asks again at once, so the place
// the phone takes is asked for many times over while it waits. The phone
// is still opened every time.
TEST_F(TDMCloudLinkTest, APhoneAskingNowAndThenIsOpenedBesideSixtyFourTextsOfItsAccount) {
    APhoneAsksNowAndThenBesideTextsOfItsAccount(64);
}

// The households behind one router share its address. Three other accounts
// there asking without pause, each over one connection and so with its
// turn free each time it asks, while accounts elsewhere keep every thread
// busy, take none of the address's waiting places from the resident: he
// waits his turn among them and is opened each time, within a request's
// time here.
TEST_F(TDMCloudLinkTest, TheHouseholdsBehindOneRouterLeaveTheResidentHisTurn) {
    TemporaryHome home;
    cloud.OpcjeSerwera.handlingTimeout = 2s;
    StartLoggedIn();
    const std::string open = "/device/control?idUserDevice=1&action=open";
    const std::pair<long, std::string> opened{200, R"({"status":1})"};
    // Each account a user of its own.
    service.nameUsers([](const std::string& token) {
        if (token == FakeCloud::ResidentToken)
            return FakeCloud::ResidentUser;
        return token.starts_with("konto-") ? 20 + token.back() - '0' : 0;
    });
    ASSERT_EQ(Send(Method::Put, open, FakeCloud::ResidentToken), opened);
    ASSERT_EQ(OpensSent(peer, 10).size(), 1u);
    // Behind the router (the resident's address), then elsewhere.
    const std::vector<std::pair<std::string, std::string>> accounts = {
        {"konto-1", "127.0.0.1"}, {"konto-2", "127.0.0.1"}, {"konto-3", "127.0.0.1"}, {"konto-4", "127.0.1.2"},
        {"konto-5", "127.0.1.3"}, {"konto-6", "127.0.1.4"}, {"konto-7", "127.0.1.5"}};
    for (const auto& [token, from] : accounts)
        // Device 2 is gone from the estate: an error only a token the cloud
        // accepts is told.
        ASSERT_EQ(Send(Method::Put, "/device/control?idUserDevice=2&action=open", token),
                  (std::pair<long, std::string>{200, R"({"error":30})"}));
    service.delay(100ms);
    // Device 4 has no keypad: each request is a check and an empty answer.
    std::vector<std::unique_ptr<AskingWithoutPause>> asking;
    for (const auto& [token, from] : accounts)
        asking.push_back(std::make_unique<AskingWithoutPause>(
            cloud.PortSerwera(), std::vector<std::string>{from}, 1, "/device/control?idUserDevice=4&action=open", token));
    const auto answered = [&] {
        std::size_t n = 0;
        for (const auto& a : asking)
            n += a->answered();
        return n;
    };
    ASSERT_TRUE(PollUntil([] {}, [&] { return answered() >= 2 * accounts.size(); }, 20s, 5ms)) << "they stopped";
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(Send(Method::Put, open, FakeCloud::ResidentToken), opened) << "attempt " << i;
        OpensSent(peer, 10);
    }
    for (const auto& a : asking)
        a->stop();
}

// An open asked for before the controller has ever called goes to the
// keypad's own controller, named as its frames name it; once a call has
// named the controller to talk to, the open follows the call.
TEST_F(TDMCloudLinkTest, AnOpenBeforeAnyCallGoesToTheKeypadsController) {
    StartLoggedIn();
    auto* controller = static_cast<Object_Zarvo_Centrala*>(Centrale->Znajdz(1));
    ASSERT_NE(controller, nullptr);
    // The open commands the desk sent for one PUT.
    auto opensSent = [&] {
        EXPECT_EQ(Send(Method::Put, "/device/control?idUserDevice=1&action=open", FakeCloud::ResidentToken),
                  (std::pair<long, std::string>{200, R"({"status":1})"}));
        return OpensSent(peer, 5);
    };
    auto openOfKeypad3 = [](std::uint16_t address) {
        return std::vector<centrala::Decoded>{{centrala::Sync::CC, {8, address, 0, {0, 0, 0, 3}, Desk}}};
    };

    struct Case {
        const char* name;
        bool bySerial;
        std::uint16_t address;
    };
    for (const Case c : {Case{"a controller named by its network address", false, Adres},
                         Case{"a controller that talks by serial number", true, 0x2345}}) {
        SCOPED_TRACE(c.name);
        controller->ProtokolNrSeryjny = c.bySerial;
        EXPECT_EQ(opensSent(), openOfKeypad3(c.address));
    }

    SCOPED_TRACE("after a call from the controller, since renumbered");
    controller->ProtokolNrSeryjny = false;
    peer.send({4, 0, 3, {1, 2, 3, 4}, Adres});
    bool echoed = false;
    for (int i = 0; i < 500 && !echoed; ++i) {
        Tick();
        for (const auto& f : peer.receive(1ms))
            echoed = echoed || f.values.code == 4;
    }
    ASSERT_TRUE(echoed) << "the desk took the call";
    controller->Adres = 291;
    EXPECT_EQ(opensSent(), openOfKeypad3(Adres));
}

} // namespace
