#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "cloud/TDMCloud.h"
#include "core/Objects_globals.h"
#include "core/ZapiszWyjatek.h"
#include "devices/Urzadzenia.h"
#include "tests/support/CloudServices.h"
#include "tests/support/FakeCloud.h"
#include "tests/support/ModelSupport.h"
#include "tests/support/TemporaryHome.h"
#include "tests/support/TestCertificate.h"
#include "tests/support/LoopbackClients.h"

namespace {

using namespace std::chrono_literals;

const std::string Open = "/device/control?idUserDevice=1&action=open";

// The cloud link with its endpoint running and the facility logged in, in
// a home of its own; the fake service answers the token checks as scripted.
class TDMCloudTokenLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(service.ready());
        ASSERT_TRUE(certificate.ready());
        options.settings = {service.host(), "F1", "K1", "8443", 0, certificate.certFile(), certificate.keyFile()};
        cloud.SetCaFile(service.certFile());
        cloud.UstawUslugi(&options, &mainThread);
        cloud.Start();
        ASSERT_TRUE(service.waitForRequests(1, 10s));
        for (int i = 0; i < 1000 && mainThread.pending() == 0; ++i)
            std::this_thread::sleep_for(10ms);
        ASSERT_EQ(mainThread.runPending(), 1);
        ASSERT_GT(cloud.PortSerwera(), 0);
    }
    void TearDown() override { cloud.Stop(); }

    // Entries in the exception log.
    static std::size_t Entries() {
        std::ifstream in(FolderDokumentow() + "/kandor_exception.log", std::ios::binary);
        const std::string log{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        std::size_t count = 0;
        for (auto at = log.find("\r\n\r\n\r\n"); at != std::string::npos; at = log.find("\r\n\r\n\r\n", at + 1))
            ++count;
        return count;
    }
    std::size_t Checks() const { return service.count("/facility/getUserFromToken"); }

    TemporaryHome home;
    bool registered = (RejestrujUrzadzenia(), true); // before the containers are made
    GlobalModel model;
    TestCertificate certificate{TDMCloud::HasloKlucza};
    FakeCloud service;
    FixedCloudSettings options;
    RecordingMainThread mainThread;
    TDMCloud cloud;
};

// A wrong token is no failure of the desk: the guesses of many clients,
// each below the throttle's limit, are all asked of the cloud and refused
// without a line each in the log.
TEST_F(TDMCloudTokenLogTest, RefusedChecksWriteNoEntries) {
    service.answer("/facility/getUserFromToken", {401, R"({"error":"unauthorized"})"});
    const std::size_t entries = Entries(), checks = Checks();
    constexpr int Addresses = 250, PerAddress = 4, Clients = 8;
    std::vector<std::thread> clients;
    std::atomic<int> refused{0};
    for (int c = 0; c < Clients; ++c)
        clients.emplace_back([&, c] {
            for (int a = c; a < Addresses; a += Clients) {
                TlsTestClient client(cloud.PortSerwera(), ("127.0.1." + std::to_string(a + 1)).c_str());
                ASSERT_TRUE(client.handshake());
                for (int i = 0; i < PerAddress; ++i)
                    refused += client.put(Open, "zgadywany-" + std::to_string(a) + "-" + std::to_string(i)) == 401;
            }
        });
    for (auto& client : clients)
        client.join();
    EXPECT_EQ(refused, Addresses * PerAddress);
    EXPECT_EQ(Checks(), checks + Addresses * PerAddress) << "every guess was asked of the cloud";
    EXPECT_LE(Entries(), entries + 2);
}

// Checks the cloud fails while it is down leave one entry for the outage,
// not one each; the next outage is logged again.
TEST_F(TDMCloudTokenLogTest, FailedChecksWriteOneEntryPerOutage) {
    TlsTestClient client(cloud.PortSerwera(), "127.0.2.1");
    ASSERT_TRUE(client.handshake());
    for (int outage = 1; outage <= 2; ++outage) {
        SCOPED_TRACE(outage);
        const std::size_t entries = Entries();
        service.answer("/facility/getUserFromToken", {503, "{}"});
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ(client.put(Open, FakeCloud::ResidentToken), 401);
        EXPECT_EQ(Entries(), entries + 1);
        service.answer("/facility/getUserFromToken",
                       {200, "{\"idUser\":" + std::to_string(FakeCloud::ResidentUser) + "}"});
        EXPECT_EQ(client.put(Open, FakeCloud::ResidentToken), 200) << "the cloud is back";
    }
}

} // namespace
