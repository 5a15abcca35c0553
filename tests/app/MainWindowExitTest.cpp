#include <gtest/gtest.h>

#include <QHostAddress>
#include <QLineEdit>

#include <chrono>

#include "app/UnitMain.h"
#include "app/UnitOptions.h"
#include "cloud/TDMCloud.h"
#include "core/Mozg.h"
#include "core/Uslugi.h"
#include "tests/app/MainWindowSupport.h"
#include "tests/support/EncoderModel.h"
#include "tests/support/EncoderPeer.h"
#include "tests/support/FreePort.h"
#include "tests/support/QtTestApplication.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/SlowHttpsPeer.h"
#include "tests/support/TemporaryRegistry.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The main window over the encoders' estate, its surroundings stood in for,
// and the cloud link installed as the program installs it.
class MainWindowExit : public ::testing::Test {
protected:
    void SetUp() override {
        TestApplication();
        UtworzFormy();
        FormMain->UstawOdtwarzacz(&sounds);
    }
    void TearDown() override {
        if (MozgIsRunning())
            MozgStop();
        UsunFormy();
        UstawChmure(nullptr);
        DMCloud = nullptr;
    }
    void InstallCloud(TDMCloud& cloud) {
        DMCloud = &cloud;
        UstawChmure(&cloud);
    }
    std::uint16_t FreePort() {
        const std::uint16_t port = PortBelowTheSystemsRange();
        EXPECT_NE(port, 0);
        return port;
    }

    EncoderModel model;
    TemporaryRegistry registry;
    ScriptedDialogs dialogs;
    ScriptedLogins logins;
    RecordingSounds sounds;
    StandInWindows windows;
};

// An encoder's call is being passed to a cloud that never answers (a call
// is allowed 10 s) when the program ends: the window's going stops the
// encoders' server, which joins that connection's thread, so the cloud's
// request must be cut first or the end waits the call out.
TEST_F(MainWindowExit, TheEndCutsAnEncodersCallToASilentCloudShort) {
    SlowHttpsPeer peer("/facility/outCallAction", SlowHttpsPeer::Pace::Silent);
    ASSERT_TRUE(peer.ready());
    TDMCloud cloud;
    cloud.SetCaFile(peer.certFile());
    cloud.SetCredentials(peer.host(), "F1", "K1");
    InstallCloud(cloud);

    const std::uint16_t port = FreePort();
    FormOptions->EditEncoderPort->setText(QString::number(port));
    ASSERT_TRUE(FormMain->UruchomSerwerEnkoderow());
    EncoderPeer encoder(port);
    ASSERT_TRUE(encoder.connected());
    ASSERT_TRUE(encoder.send(EncoderPacket(TypPolaczenia, TokenPayload("tok", EncoderModel::PinZMieszkancami))));
    ASSERT_TRUE(peer.waitUntilUnderWay(20s)) << "the call never reached the cloud";

    const Clock::time_point start = Clock::now();
    UsunFormy();
    const Clock::duration took = Clock::now() - start;
    EXPECT_LT(took, 2s) << "the window's going took " << std::chrono::duration<double>(took).count() << " s";
}

} // namespace
