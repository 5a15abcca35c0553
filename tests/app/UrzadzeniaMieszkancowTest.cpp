// The residents' devices of the running system after the residents window
// closes: what the remote-control endpoint opens, what the controller is
// sent and what the cloud is to be told.
#include <gtest/gtest.h>

#include <QPushButton>

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <utility>

#include "app/UslugiChmuryAplikacji.h"
#include "cloud/TDMCloud.h"
#include "core/Object_Lokal.h"
#include "core/Object_Uzytkownik_Urzadzenie.h"
#include "core/Objects_globals.h"
#include "platform/net/HttpRequest.h"
#include "platform/ui/DrawGrid.h"
#include "residents/UnitLokaleEdycja.h"
#include "residents/UnitUzytkownicyGrupy.h"
#include "residents/UnitWyborUzytkownikow.h"
#include "tests/app/MainWindowFixture.h"
#include "tests/support/CloudServices.h"
#include "tests/support/ControllerPeer.h"
#include "tests/support/DialogScript.h"
#include "tests/support/FakeCloud.h"
#include "tests/support/PtyPeer.h"
#include "tests/support/TestCertificate.h"

namespace {

using platform::net::HttpRequest;
using platform::net::Method;
using Answer = std::pair<long, std::string>;

// A controller on a pseudo-terminal with keypad 3 (id 10), in the area of
// flats 1 and 2; Jan Lis (5) lives in flat 1 and Ewa Nowak (6) in flat 2, and
// the cloud knows the device of each on the keypad: 1 (Jan's) and 2
// (Ewa's). The system runs with its cloud link on a fake service, the
// link's endpoint on a port of its own, logged in.
class UrzadzeniaMieszkancowTest : public MainWindowOnDatabase {
protected:
    void SetUp() override {
        MainWindowOnDatabase::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(service.ready());
        ASSERT_TRUE(certificate.ready());
        exec("INSERT INTO centrala_zarvo_gsm (IdCentralaZarvoGsm, Nazwa, ComCentralaZarvo, AdresCentraliPC, "
             "NumerSeryjny, Adres) VALUES (1, 'Klatka', " +
             std::to_string(line.com()) + ", 254, 9029, 6);"
             "INSERT INTO zarvo_klawiatury (IdZarvoKlawiatury, IdCentralaZarvoGsm, Numer, Nazwa) "
             "VALUES (10, 1, 3, 'Wejście');"
             "INSERT INTO adresy (IdAdresu, Ulica, Numer) VALUES (1, 'Długa', '7');"
             "INSERT INTO lokale (IdLokalu, IdAdresu, Lokal, IdCentralaZarvoGsm, Pin, LokalCentralaZarvo) "
             "VALUES (1, 1, '1', 1, 1, 1), (2, 1, '2', 1, 2, 2);"
             "INSERT INTO uzytkownicy (IdUzytkownika, Imie, Nazwisko, Email, Rodzaj, Wynajmujacy) "
             "VALUES (5, 'Jan', 'Lis', 'jan@x.pl', 1, false), (6, 'Ewa', 'Nowak', 'ewa@x.pl', 1, false);"
             "INSERT INTO uzytkownicy_lokale (IdUzytkownika, IdLokalu) VALUES (5, 1), (6, 2);"
             "INSERT INTO obszary (IdObszaru, Nazwa) VALUES (1, 'Parter');"
             "INSERT INTO obszary_obiekty (IdObszaru, IdZarvoKlawiatury, IdGrupyLokali, IdLokalu) "
             "VALUES (1, 10, 0, 0), (1, 0, 0, 1), (1, 0, 0, 2);"
             "INSERT INTO uzytkownicy_urzadzenia (IdUzytkownikUrzadzenie, IdUserDeviceCloud, IdUzytkownika, "
             "IdLokalu, Email, IdZarvoKlawiatury, Rodzaj, Istnieje, DataCzasAktualizacji) "
             "VALUES (1, 501, 5, 1, 'jan@x.pl', 10, 1, 1, now()), (2, 502, 6, 2, 'ewa@x.pl', 10, 1, 1, now());"
             "SELECT setval(pg_get_serial_sequence('uzytkownicy_urzadzenia', 'iduzytkownikurzadzenie'), 100)");

        cloud.SetCaFile(service.certFile());
        options.settings = {service.host(), "F1", "K1", "8443", 0, certificate.certFile(), certificate.keyFile()};
        cloud.UstawUslugi(&options, &mainThread);
        DMCloud = &cloud;
        ASSERT_TRUE(FormMain->UruchomZatrzymajSystem(1));
        ASSERT_GT(cloud.PortSerwera(), 0);
        ASSERT_TRUE(PumpUntil([&] { return cloud.Token() == FakeCloud::FacilityToken; }));
        FormMain->IdAdministratora = 1;
        FormMain->RodzajAdministratora = TFormMain::ProjektantSystemowy;
        FormMain->UstawMenuWgRoli();
    }
    void TearDown() override {
        cloud.Stop();
        DMCloud = nullptr;
        MainWindowOnDatabase::TearDown();
    }

    // A resident's PUT to the endpoint. Its answer waits for the main
    // thread to take the open up, so the event loop turns meanwhile.
    Answer Open(int device) {
        auto answer = std::async(std::launch::async, [&]() -> Answer {
            HttpRequest client;
            client.setCaFile(certificate.certFile());
            client.addHeader("Authorization", std::string("Bearer ") + FakeCloud::ResidentToken);
            if (!client.perform(Method::Put, "https://127.0.0.1:" + std::to_string(cloud.PortSerwera()) +
                                                 "/device/control?idUserDevice=" + std::to_string(device) +
                                                 "&action=open"))
                return {0, client.error()};
            return {client.status(), client.responseText()};
        });
        PumpUntil([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
        return answer.get();
    }
    // The main thread's hand-overs and ticks until the controller has been
    // sent an open command (code 8), or for that many ticks; the output it
    // opens (D3), nothing when none was sent.
    std::optional<int> OpenSentWithin(int ticks) {
        for (int i = 0; i < ticks; ++i) {
            Pump(10);
            FormMain->TimerMozgTimer();
            for (const auto& f : peer.receive(std::chrono::milliseconds(2)))
                if (f.values.code == 8)
                    return f.values.data[3];
        }
        return std::nullopt;
    }

    PtyPeer line{33};
    ControllerPeer peer{line};
    TestCertificate certificate{TDMCloud::HasloKlucza};
    FakeCloud service;
    FixedCloudSettings options;
    WatekGlownyAplikacji mainThread;
    TDMCloud cloud;
};

} // namespace

// Jan leaves flat 1 in the running system's residents window: once it
// closes, his device opens nothing, the controller gets no open command,
// and the cloud is to be told the device is gone; Ewa's still opens.
TEST_F(UrzadzeniaMieszkancowTest, ARemovedResidentsDeviceOpensNothingOnceTheWindowCloses) {
    ASSERT_FALSE(cloud.usersDevicesChanged);
    using Okno = TFormUzytkownicyGrupy;
    logins.others = [&](QDialog& dialog) {
        auto& okno = dynamic_cast<Okno&>(dialog);
        okno.show();
        okno.PageControlUzytkownicy->setCurrentWidget(okno.TabSheetLokale);
        okno.DrawGridLokale->setCell(1, Lokale->IndeksId(1) + 1);
        const bool saved = Play(*FormLokaleEdycja,
                                {[&] {
                                     PlayIn<TFormWyborUzytkownikow>(
                                         *FormLokaleEdycja, [&] { FormLokaleEdycja->ButtonUzytkownicyZmien->click(); },
                                         {[](TFormWyborUzytkownikow& chooser) {
                                             chooser.Przelacz(chooser.Lista().IndeksId(5) + 1);
                                             chooser.ButtonOk->click();
                                         }});
                                     FormLokaleEdycja->ButtonOk->click();
                                 }},
                                [&] { return okno.EdytujLokal(); });
        EXPECT_TRUE(saved);
        okno.reject();
        return int(QDialog::Rejected);
    };
    FormMain->MenuUzytkownicyGrupy->trigger();
    ASSERT_EQ(scalar("SELECT Istnieje FROM uzytkownicy_urzadzenia WHERE IdUzytkownikUrzadzenie = 1"), "0")
        << "the table was rebuilt";
    EXPECT_TRUE(dialogs.messages.empty());

    EXPECT_TRUE(cloud.usersDevicesChanged) << "the cloud is to be told the device is gone";
    const auto* removed = static_cast<const Object_Uzytkownik_Urzadzenie*>(UzytkownicyUrzadzenia->Znajdz(1));
    ASSERT_NE(removed, nullptr) << "kept for the cloud's deletion";
    EXPECT_FALSE(removed->Istnieje);
    EXPECT_EQ(Open(1), (Answer{200, R"({"error":30})"}));
    EXPECT_EQ(OpenSentWithin(10), std::nullopt) << "no open command for the removed resident's device";

    EXPECT_EQ(Open(2), (Answer{200, R"({"status":1})"}));
    EXPECT_EQ(OpenSentWithin(500), 3) << "the other resident's device still opens its keypad";
}
