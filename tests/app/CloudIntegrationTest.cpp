#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/Modalnie.h"
#include "app/UnitCloudIntegration.h"
#include "app/UnitOptions.h"
#include "app/UslugiChmuryAplikacji.h"
#include "cloud/TDMCloud.h"
#include "platform/registry/Registry.h"
#include "platform/ui/PozycjaOkna.h"
#include "tests/support/FakeCloud.h"
#include "tests/support/QtTestApplication.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/SlowHttpsPeer.h"
#include "tests/support/TemporaryRegistry.h"

namespace {

using namespace std::chrono_literals;
using platform::registry::Registry;
using platform::ui::KluczUstawien;

// "8CB3..." decodes to "AB...": the facility "AB" without a key.
const char* const PastedKey = "8C B3";

// The options window on a fake service at its cloud address, with the
// integration dialog answered by the test.
class CloudIntegrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(service.ready());
        cloud.SetCaFile(service.certFile());
        DMCloud = &cloud;
        form.EditCloudAddress->setText(QString::fromStdString(service.host()));
        UstawWykonawceModalnego([this](QDialog& dialog) {
            auto* integration = dynamic_cast<TFormCloudIntegration*>(&dialog);
            if (!integration)
                return static_cast<int>(QDialog::Rejected);
            shown = integration->windowTitle();
            integration->MemoFacilityId->setPlainText(QString::fromLatin1(pasted));
            return static_cast<int>(answer);
        });
    }
    void TearDown() override {
        UstawWykonawceModalnego(nullptr);
        DMCloud = nullptr;
    }
    std::optional<std::string> Stored(const char* name) {
        Registry registry;
        if (!registry.openKey(KluczUstawien, false))
            return std::nullopt;
        return registry.readString(name);
    }

    bool application = (TestApplication(), true); // before the window
    TemporaryRegistry registry;
    ScriptedDialogs dialogs;
    FakeCloud service;
    TDMCloud cloud;
    TFormOptions form;
    QString shown;
    const char* pasted = PastedKey;
    QDialog::DialogCode answer = QDialog::Accepted;
};

TEST_F(CloudIntegrationTest, ASuccessStoresTheFacilityAndMakesTheLinkReady) {
    service.answer("/facility/integration", {200, R"({"idFacility":"F9","facilityKey":"K9"})"});
    form.ButtonCloudConnect->click();
    EXPECT_EQ(shown, "Integrowanie z chmurą");
    ASSERT_EQ(service.count(), 1u);
    EXPECT_EQ(service.requests()[0].fields,
              (std::vector<std::pair<std::string, std::string>>{{"idFacility", "AB"}, {"facilityKey", ""}}));
    EXPECT_EQ(Stored("FacilityId"), "F9");
    EXPECT_EQ(Stored("FacilityKey"), "K9");
    EXPECT_EQ(form.EditFacilityId->text(), "F9");
    EXPECT_TRUE(cloud.IsReady());
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].caption, "Integracja");
    EXPECT_EQ(dialogs.messages[0].text, "Integracja zakończona sukcesem.");
    EXPECT_EQ(dialogs.messages[0].icon, platform::ui::Icon::Information);
}

// The cloud hands the facility's key out once: an integration whose id and
// key the settings' file refused to keep would be gone at the next start,
// so it is not reported as a success. The link still works for this run.
TEST_F(CloudIntegrationTest, AnIntegrationTheSettingsCannotKeepIsNotASuccess) {
    std::filesystem::create_directories(Registry().file()); // where the file must go
    service.answer("/facility/integration", {200, R"({"idFacility":"F9","facilityKey":"K9"})"});
    form.ButtonCloudConnect->click();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].caption, "Integracja");
    EXPECT_EQ(dialogs.messages[0].icon, platform::ui::Icon::Error);
    EXPECT_TRUE(dialogs.messages[0].text.contains("F9")) << dialogs.messages[0].text.toStdString();
    EXPECT_EQ(form.EditFacilityId->text(), "F9");
    EXPECT_TRUE(cloud.IsReady());
}

TEST_F(CloudIntegrationTest, AFailureShowsTheCloudsReasonAndStoresNothing) {
    struct Case {
        const char* name;
        FakeCloud::Answer reply;
        std::string message;
    };
    const Case cases[] = {
        {"the cloud's error", {200, R"({"error":"Nieprawidłowy klucz"})"}, "Nieprawidłowy klucz"},
        {"an error status", {503, "{}"}, "Wystapił błąd podczas przetwarzania żądania\r\nHTTP 503"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.messages.clear();
        service.answer("/facility/integration", c.reply);
        form.ButtonCloudConnect->click();
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(dialogs.messages[0].caption, "Integracja");
        EXPECT_EQ(dialogs.messages[0].text.toStdString(), c.message);
        EXPECT_EQ(dialogs.messages[0].icon, platform::ui::Icon::Error);
    }
    EXPECT_EQ(Stored("FacilityId"), std::nullopt);
    EXPECT_EQ(form.EditFacilityId->text(), "");
    EXPECT_FALSE(cloud.IsReady());

    answer = QDialog::Rejected;
    form.ButtonCloudConnect->click();
    EXPECT_EQ(service.count(), 2u) << "a cancelled dialog sends nothing";
}

TEST_F(CloudIntegrationTest, TheEventLoopTurnsWhileTheCloudHoldsTheAnswer) {
    service.hold();
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        // The main window's 10 ms timer stands here; the cloud answers once
        // it has run a while.
        if (++ticks == 20)
            service.release();
    });
    tick.start(10);
    form.ButtonCloudConnect->click();
    EXPECT_GE(ticks, 20);
    EXPECT_TRUE(form.isEnabled());
    EXPECT_EQ(Stored("FacilityId"), "AB");
}

TEST_F(CloudIntegrationTest, TheScheduleSendsALinePerTickedDayAndSaysHowItWent) {
    cloud.SetCredentials(service.host(), "F1", "K1");
    using Fields = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        std::vector<int> days;
        const char* hour;
        const char* minutes;
        Fields schedule;
    };
    const Case cases[] = {
        {{}, "7", "5", {}},
        {{0, 4}, "7", "5", {{"backup[]", "1 07:05"}, {"backup[]", "5 07:05"}}},
        {{6}, "x", "30", {{"backup[]", "7 00:30"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hour);
        dialogs.messages.clear();
        for (int d = 0; d < 7; ++d)
            form.CheckBoxDz[d]->setChecked(std::find(c.days.begin(), c.days.end(), d) != c.days.end());
        form.EditKopiaGodzina->setText(c.hour);
        form.EditKopiaMinuty->setText(c.minutes);
        form.ButtonSendBackupSchedule->click();
        Fields expected{{"idFacility", "F1"}, {"facilityKey", "K1"}};
        expected.insert(expected.end(), c.schedule.begin(), c.schedule.end());
        EXPECT_EQ(service.requests().back().path, "/facility/updateBackupSchedule");
        EXPECT_EQ(service.requests().back().fields, expected);
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(dialogs.messages[0].caption, "Integracja");
        EXPECT_EQ(dialogs.messages[0].text, "Harmonogram został pomyślnie przesłany do chmury.");
    }
}

// The operator learns the cloud's own reason, as "Połącz" shows it; a
// failure that carries none (or only our parser's) shows the failure alone.
TEST_F(CloudIntegrationTest, AFailedScheduleShowsTheCloudsReasonThenTheFailure) {
    cloud.SetCredentials(service.host(), "F1", "K1");
    form.CheckBoxDz[0]->setChecked(true);
    using Shown = std::vector<std::pair<std::string, std::string>>; // caption, text
    const std::pair<std::string, std::string> failure{"Błąd integracji",
                                                      "Nie udało się zaktualizować harmonogramu kopii w chmurze."};
    struct Case {
        const char* name;
        FakeCloud::Answer reply;
        Shown messages;
    };
    const Case cases[] = {
        {"the cloud's error", {200, R"({"error":"Zły harmonogram"})"}, {{"Integracja", "Zły harmonogram"}, failure}},
        {"an error status", {503, R"({"error":"Zły harmonogram"})"}, {failure}},
        {"not a JSON object", {200, "<html></html>"}, {failure}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.messages.clear();
        service.answer("/facility/updateBackupSchedule", c.reply);
        form.ButtonSendBackupSchedule->click();
        Shown shown;
        for (const auto& m : dialogs.messages)
            shown.emplace_back(m.caption.toStdString(), m.text.toStdString());
        EXPECT_EQ(shown, c.messages);
        if (!dialogs.messages.empty() && dialogs.messages[0].caption == "Integracja")
            EXPECT_EQ(dialogs.messages[0].icon, platform::ui::Icon::Error);
    }
}

// The program is told to quit (the session's end) while a call waits on a
// cloud that never answers (a call is allowed 10 s): every event loop ends,
// the window's wait among them, and what follows must not sit out the call's
// silence. Nothing is stored as if the call had succeeded.
TEST_F(CloudIntegrationTest, AQuitDuringACallToASilentCloudDoesNotWaitForIt) {
    using Clock = std::chrono::steady_clock;
    struct Case {
        const char* path;
        QPushButton* TFormOptions::*button;
    };
    const Case cases[] = {
        {"/facility/integration", &TFormOptions::ButtonCloudConnect},
        {"/facility/updateBackupSchedule", &TFormOptions::ButtonSendBackupSchedule},
    };
    form.CheckBoxDz[0]->setChecked(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        SlowHttpsPeer peer(c.path, SlowHttpsPeer::Pace::Silent);
        ASSERT_TRUE(peer.ready());
        TDMCloud silent;
        silent.SetCaFile(peer.certFile());
        silent.SetCredentials(peer.host(), "F1", "K1");
        DMCloud = &silent;
        form.EditCloudAddress->setText(QString::fromStdString(peer.host()));
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (peer.waitUntilUnderWay(0ms)) {
                watch.stop();
                QCoreApplication::exit(0);
            }
        });
        watch.start(10);
        dialogs.messages.clear();
        const Clock::time_point start = Clock::now();
        (form.*c.button)->click();
        const Clock::duration took = Clock::now() - start;
        DMCloud = &cloud;
        // The quit came outside the application's own loop: run, that loop
        // clears it, so later loops of this process run again.
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
        EXPECT_FALSE(watch.isActive()) << "the call never reached the cloud";
        EXPECT_LT(took, 2s) << "the quit waited " << std::chrono::duration<double>(took).count() << " s";
        EXPECT_TRUE(form.isEnabled());
        // A box now would hold the program's end until someone answers it.
        EXPECT_TRUE(dialogs.messages.empty()) << dialogs.messages[0].text.toStdString();
    }
    EXPECT_EQ(Stored("FacilityId"), std::nullopt);
    EXPECT_EQ(form.EditFacilityId->text(), "");

    // Later calls of this process still turn the event loop.
    service.answer("/facility/integration", {200, R"({"idFacility":"F9","facilityKey":"K9"})"});
    form.EditCloudAddress->setText(QString::fromStdString(service.host()));
    service.hold();
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (++ticks == 5)
            service.release();
    });
    tick.start(10);
    form.ButtonCloudConnect->click();
    EXPECT_GE(ticks, 5);
    EXPECT_EQ(Stored("FacilityId"), "F9");
}

// The call's thread works on the window's locals: whatever ends the call
// (its work failing on the thread, a handler of the loop throwing while the
// cloud holds the answer), the thread is joined before they go, the window is
// usable again and the failure reaches the caller, not std::terminate.
TEST_F(CloudIntegrationTest, ACallEndedByAnExceptionJoinsItsThreadAndFreesTheWindow) {
    struct Case {
        const char* name;
        bool workThrows;
    };
    const Case cases[] = {{"a handler of the loop throws", false}, {"the work throws on its thread", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service.hold();
        const std::size_t before = service.count("/facility/integration");
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            if (c.workThrows || service.count("/facility/integration") == before)
                return;
            tick.stop();
            throw std::runtime_error("handler");
        });
        tick.start(10);
        bool integrated = false;
        EXPECT_THROW(form.WTle([&] {
            if (c.workThrows)
                throw std::runtime_error("work");
            integrated = cloud.Integrate(service.host(), PastedKey).ok;
        }),
                     std::runtime_error);
        service.release();
        EXPECT_TRUE(form.isEnabled());
        EXPECT_FALSE(integrated);
    }
}

// A tab in the key would be decoded as a character of the key, which the
// cloud then refuses.
TEST(CloudIntegrationDialog, TabMovesTheFocusOnAndTypesNothing) {
    TestApplication();
    TFormCloudIntegration dialog;
    dialog.show();
    dialog.activateWindow();
    dialog.MemoFacilityId->setPlainText(QString::fromLatin1(PastedKey));
    dialog.MemoFacilityId->moveCursor(QTextCursor::End);
    dialog.MemoFacilityId->setFocus();
    ASSERT_EQ(dialog.focusWidget(), dialog.MemoFacilityId);

    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
    QApplication::sendEvent(dialog.MemoFacilityId, &tab);

    EXPECT_EQ(dialog.MemoFacilityId->toPlainText().toStdString(), PastedKey);
    EXPECT_EQ(dialog.focusWidget(), dialog.ButtonOk);
}

TEST(CloudListenPort, TheEnvironmentThenTheSettingThen443) {
    TestApplication();
    TemporaryRegistry registry;
    unsetenv("KANDOR_CLOUD_LISTEN_PORT");
    EXPECT_EQ(PortNasluchuChmury(), 443);
    {
        Registry r;
        r.openKey(KluczUstawien, true);
        r.writeInteger("PortNasluchu", 8443);
    }
    EXPECT_EQ(PortNasluchuChmury(), 8443);
    setenv("KANDOR_CLOUD_LISTEN_PORT", "9443", 1);
    EXPECT_EQ(PortNasluchuChmury(), 9443);
    setenv("KANDOR_CLOUD_LISTEN_PORT", "99999", 1);
    EXPECT_EQ(PortNasluchuChmury(), 8443) << "an impossible port is ignored";
    unsetenv("KANDOR_CLOUD_LISTEN_PORT");
}

} // namespace
