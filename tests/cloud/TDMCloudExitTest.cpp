#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <string>

#include "cloud/TCloudThread.h"
#include "cloud/TDMCloud.h"
#include "tests/support/CloudServices.h"
#include "tests/support/SlowHttpsPeer.h"
#include "tests/support/TemporaryHome.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// The desk's end comes while the worker is in the middle of a transfer with
// a peer that crawls (or says nothing): the module's end must cut it short,
// or the process, its windows gone, lives on and keeps the single-instance
// guard. Nor does a stop of the system before it wait for the transfer.
TEST(TDMCloudExit, TheModuleEndsPromptlyWhateverTransferIsUnderWay) {
    TemporaryHome home;
    const std::string backup = (home.path() / "kopia.kobackup").string();
    {
        std::ofstream out(backup, std::ios::binary);
        const std::string block(1 << 20, 'k');
        for (int i = 0; i < 30; ++i)
            out << block;
    }
    RecordingMainThread mainThread;

    struct Case {
        const char* name;
        std::string slowPath;
        SlowHttpsPeer::Pace pace;
        std::map<std::string, std::string> answers;
        // What sets the worker on its way to the slow path.
        std::function<void(TDMCloud&)> begin;
        bool stopFirst;
    };
    const auto upload = [&](TDMCloud& cloud) { EXPECT_TRUE(cloud.QueueSendBackup(backup)); };
    const auto poll = [](TDMCloud& cloud) { EXPECT_EQ(cloud.TimerCloudTimer(), TCloudThread::ACTION_CHECK_TASKS); };
    const Case cases[] = {
        {"a 30 MB upload to a peer reading 1 KB every 4 s", "/facility/sendBackup", SlowHttpsPeer::Pace::ReadSlowly, {},
         upload, false},
        {"the same upload after the system stopped", "/facility/sendBackup", SlowHttpsPeer::Pace::ReadSlowly, {},
         upload, true},
        {"a restore's download from a peer sending 1 KB every 4 s",
         "/facility/getBackup",
         SlowHttpsPeer::Pace::SendSlowly,
         {{"/facility/checkTasks", R"({"doRestore":{"idFacilityBackup":5}})"},
          {"/facility/getBackupRegister", R"({"idFacilityBackupRegister":9,"facilityBackupKey":"klucz"})"}},
         poll,
         false},
        {"a task check to a peer that never answers", "/facility/checkTasks", SlowHttpsPeer::Pace::Silent, {}, poll,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SlowHttpsPeer peer(c.slowPath, c.pace, c.answers);
        ASSERT_TRUE(peer.ready());
        auto cloud = std::make_unique<TDMCloud>();
        cloud->UstawUslugi(nullptr, &mainThread);
        cloud->SetCaFile(peer.certFile());
        cloud->SetCredentials(peer.host(), "F1", "K1");
        cloud->Start();
        c.begin(*cloud);
        ASSERT_TRUE(peer.waitUntilUnderWay(20s));
        if (c.stopFirst) {
            const Clock::time_point stop = Clock::now();
            cloud->Stop();
            EXPECT_LT(Clock::now() - stop, 250ms) << "the stop took " << Seconds(Clock::now() - stop) << " s";
        }
        const Clock::time_point start = Clock::now();
        cloud.reset();
        const Clock::duration took = Clock::now() - start;
        EXPECT_LT(took, 2s) << "the module's end took " << Seconds(took) << " s";
    }
}

// The program's end cuts the cloud's requests before it joins the threads
// that wait on them (an encoder's call is allowed 10 s): one in flight ends
// at once, and so does one that begins after the cut, before the thread
// that makes it can be joined.
TEST(TDMCloudExit, ACutEndsACallInFlightAndRefusesLaterOnesAtOnce) {
    TemporaryHome home;
    SlowHttpsPeer peer("/facility/outCallAction", SlowHttpsPeer::Pace::Silent);
    ASSERT_TRUE(peer.ready());
    TDMCloud cloud;
    cloud.SetCaFile(peer.certFile());
    cloud.SetCredentials(peer.host(), "F1", "K1");
    // From a thread of its own, as an encoder's connection calls.
    const auto call = [&] {
        return std::async(std::launch::async, [&] {
            return cloud.OutCallAction("incoming_call", "tok", 5001, 4443, {"a@x.pl"}, "00950", "Warszawa",
                                       "Długa 7 12", 0);
        });
    };
    std::future<bool> inFlight = call();
    ASSERT_TRUE(peer.waitUntilUnderWay(20s));
    cloud.PrzerwijWszystko();
    ASSERT_EQ(inFlight.wait_for(2s), std::future_status::ready) << "the call in flight went on";
    EXPECT_FALSE(inFlight.get());

    std::future<bool> later = call();
    ASSERT_EQ(later.wait_for(2s), std::future_status::ready) << "a call begun after the cut went to the cloud";
    EXPECT_FALSE(later.get());
}

} // namespace
