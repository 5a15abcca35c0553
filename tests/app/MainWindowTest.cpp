/*
 * Google tests of TFormMain and the helpers it uses: command-line and SQL builders, menu enabling
 * by role, message delivery to open live windows, the event-sound queue, window memory in the
 * registry, logins and password changes on a database, system start and stop, the scheduled
 * backup, the status window, the database menu commands including cloud restore, and deleting
 * elements while the logic runs. The fixtures provide FormMain together with members used as
 * dialogs, logins, sounds and windows: scripted message and file answers, scripted login dialogs,
 * recorded sounds, and a log of live-window calls. Posted messages arrive only when a test pumps
 * the event loop with Pump or PumpUntil. Several tests open a nested loop, through a dialog, a
 * restore window or QApplication::exec, and check that a start, stop or restore queued meanwhile
 * is judged again against the state it finds, not the state before the loop.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTcpSocket>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

#include "app/Modalnie.h"
#include "app/MonitorZdarzen.h"
#include "app/OknaPortiera.h"
#include "app/PolaczenieBazy.h"
#include "app/UnitKomunikaty.h"
#include "app/UnitStatus.h"
#include "app/UnitMain.h"
#include "app/UnitOptions.h"
#include "app/UslugiChmuryAplikacji.h"
#include "cloud/TCloudThread.h"
#include "cloud/TDMCloud.h"
#include "core/Komunikaty.h"
#include "core/MD5.h"
#include "core/Mozg.h"
#include "core/TCPUMonitor.h"
#include "core/Object_Administrator.h"
#include "core/Object_Brama.h"
#include "core/Object_Karta.h"
#include "core/Object_Przejazd.h"
#include "core/Object_Przejazd_Posredni.h"
#include "core/Object_Przycisk.h"
#include "core/Object_Rodzaj_Zdarzenia.h"
#include "core/Object_Wejscie.h"
#include "core/Object_Wyjscie.h"
#include "core/Objects_globals.h"
#include "devices/Object_Enkoder.h"
#include "database/Database.h"
#include "database/Import.h"
#include "database/TDM.h"
#include "database/Wersje.h"
#include "designer/ListaElementow.h"
#include "designer/UnitPrzyciski.h"
#include "devices/Urzadzenia.h"
#include "platform/db/DbError.h"
#include "platform/registry/Registry.h"
#include "platform/ui/DrawGrid.h"
#include "platform/ui/PozycjaOkna.h"
#include "residents/UnitAdministratorzy.h"
#include "residents/UnitAdministratorzyEdycja.h"
#include "tests/app/ArchiveSupport.h"
#include "tests/app/MainWindowFixture.h"
#include "tests/app/MainWindowSupport.h"
#include "tests/support/BoardSimulator.h"
#include "tests/support/CloudServices.h"
#include "tests/support/DialogScript.h"
#include "tests/support/FakeCloud.h"
#include "tests/support/FreePort.h"
#include "tests/support/ModelSupport.h"
#include "tests/support/PtyPeer.h"
#include "tests/support/QtTestApplication.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/ServerRelay.h"
#include "tests/support/TemporaryHome.h"
#include "tests/support/TemporaryRegistry.h"
#include "tests/support/TestDataModule.h"

namespace db = platform::db;
namespace ui = platform::ui;
using platform::registry::Registry;

// Autostart is set only for a quoted program followed by a lone /AS in either letter case. Extra
// blanks before the switch are allowed. A trailing word, no switch, an unquoted program or an
// unclosed quote each give false.
TEST(CommandLine, OnlyTheSwitchAfterAQuotedProgramSetsAutostart) {
    struct Case {
        const char* line;
        bool autostart;
    };
    const Case cases[] = {
        {"\"/opt/kandor/kandor\"  /AS", true},
        {"\"/opt/kandor/kandor\" /as", true},
        {"\"/opt/kandor/kandor\" /as now", false},
        {"\"/opt/kandor/kandor\"", false},
        {"/opt/kandor/kandor /as", false},
        {"\"/opt/kandor/kandor /as", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(TFormMain::PrzelacznikAutostartu(c.line), c.autostart);
    }
}

// Names come out double-quoted and the password single-quoted with its ' doubled, as 'it''s'
// shows.
TEST(ConnectionStatements, NamesAreCheckedAndQuoted) {
    EXPECT_EQ(SqlUtworzUzytkownika("kandor", "it's"), "CREATE USER \"kandor\" WITH PASSWORD 'it''s'");
    EXPECT_EQ(SqlUtworzBaze("kandor", "Kandor_1"),
              "CREATE DATABASE \"kandor\" OWNER \"Kandor_1\" ENCODING 'UTF8' TEMPLATE template0");
    // Each bad name is tried as the user and on both sides of CREATE DATABASE. The list covers
    // empty, a leading digit, a statement break, a quote and a blank, and every builder must give
    // a result that tests false.
    for (const char* bad : {"", "1abc", "kandor; DROP TABLE x", "a\"b", "ka ndor"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(SqlUtworzUzytkownika(bad, "x"));
        EXPECT_FALSE(SqlUtworzBaze(bad, "kandor"));
        EXPECT_FALSE(SqlUtworzBaze("kandor", bad));
    }
    // A name of 64 letters is refused even though each of its characters is allowed, so the limit
    // is on length alone.
    EXPECT_FALSE(NazwaIdentyfikatora(std::string(64, 'a')));

    using platform::db::DbError;
    // These five server codes all map to the single refusal code, while the connection-failure
    // code below maps elsewhere.
    for (const char* refusal : {"28P01", "28000", "3D000", "42710", "42P04"})
        EXPECT_EQ(KodBleduBazy(DbError(refusal, "")), KodOdmowySerwera) << refusal;
    EXPECT_NE(KodBleduBazy(DbError("08001", "unreachable")), KodOdmowySerwera);
}

TEST_F(MainWindow, MenuItemsFollowTheRole) {
    TFormMain& m = *FormMain;
    // Roles as bits, bit n for role n; 0 for nobody logged in.
    const struct {
        QAction* item;
        unsigned roles;
    } items[] = {
        {m.MenuZmianaHasla, 0b111110},
        {m.MenuAdministratorzy, 0b10},
        {m.MenuBaza->menuAction(), 0b10},
        {m.MenuImportAdmin, 0b1010},
        {m.MenuImportVendrix, 0b1010},
        {m.MenuProjektowanieSystemu, 0b1010},
        {m.MenuPrzejazdy, 0b1010},
        {m.MenuUzytkownicyGrupy, 0b1010},
        {m.MenuProjektowanieWizualizacji, 0b110},
        {m.MenuMagazynIdentyfikatorow, 0b110},
        {m.MenuMiejscaParkingowe, 0b110},
        {m.MenuPowieloneTranspondery, 0b110},
        {m.MenuProgramowanieCentrale, 0b1010},
        {m.MenuRaport, 0b10010},
        {m.MenuRaportZmian, 0b10010},
        {m.MenuOpcje, 0b111111},
        {m.MenuStatus, 0b111111},
        {m.MenuUruchamianie, 0b111111},
        {m.MenuWejscia, 0b111111},
    };
    // For each role, the id is 0 for nobody and 10+role otherwise. The test re-applies the menu
    // and expects each item enabled exactly when bit `role` of its mask is set. For example,
    // MenuAdministratorzy at 0b10 is on only for role 1, and MenuZmianaHasla at 0b111110 is off
    // only for role 0.
    for (int role = 0; role <= 5; ++role) {
        m.IdAdministratora = role ? 10 + role : 0;
        m.RodzajAdministratora = role;
        m.UstawMenuWgRoli();
        for (const auto& i : items) {
            SCOPED_TRACE("role " + std::to_string(role) + " " + i.item->objectName().toStdString());
            EXPECT_EQ(i.item->isEnabled(), ((i.roles >> role) & 1) != 0);
        }
        // The login item doubles as logout, and its caption follows whether anyone is logged in.
        EXPECT_EQ(m.MenuLogin->text(), role ? "Wyloguj" : "Logowanie");
    }
    EXPECT_FALSE(m.MenuDiagnostyka->isEnabled()) << "only a start from the menu enables it";
    EXPECT_FALSE(m.MenuAktualizacjaBazy->isEnabled());
}

TEST_F(MainWindow, MessagesReachTheOpenLiveWindowsAndOnlyThose) {
    TFormMain& m = *FormMain;
    m.OtworzOkno(RodzajOkna::Bramy);
    m.OtworzOkno(RodzajOkna::Diagnostyka);
    OknoPodgladu* bramy = m.OknoBramy;
    ASSERT_NE(bramy, nullptr);
    // Opening an already open kind reuses the window instead of building a second one.
    m.OtworzOkno(RodzajOkna::Bramy);
    EXPECT_EQ(m.OknoBramy, bramy) << "one instance";

    m.Post(WM_BRAMA, 0, 0);
    m.Post(WM_PRZEJAZD, 0, 0); // the passages window is closed
    m.Post(WM_STAN_KARTY, 7, 300);
    // Post only queues the messages, so no window has been called yet.
    EXPECT_TRUE(windows.log.empty()) << "posted messages wait for the message loop";
    Pump();
    // Calls arrive in posting order. The board-status message reaches the diagnostics as
    // OdswiezKarte, with wParam as the bus and lParam as the address. The passages message finds
    // no open window and is dropped.
    EXPECT_EQ(windows.log, (std::vector<std::string>{"Bramy:Odswiez", "Diagnostyka:OdswiezKarte 7 300"}));

    windows.log.clear();
    m.Send(WM_BRAMA, 0, 0);
    EXPECT_EQ(windows.log, std::vector<std::string>{"Bramy:Odswiez"}) << "sent on the main thread: at once";
    windows.log.clear();
    // Send from a thread other than the main one does not call the window directly. It is queued
    // like Post and is seen only after Pump.
    std::thread([&] { m.Send(WM_BRAMA, 0, 0); }).join();
    EXPECT_TRUE(windows.log.empty()) << "sent from a thread: delivered as posted";
    Pump();
    EXPECT_EQ(windows.log, std::vector<std::string>{"Bramy:Odswiez"});

    // Closing the widget and pumping lets the main window clear OknoBramy, so a later Send finds
    // no target and logs nothing.
    bramy->Widget()->close();
    Pump();
    EXPECT_EQ(m.OknoBramy, nullptr) << "a closed window is forgotten";
    windows.log.clear();
    m.Send(WM_BRAMA, 0, 0);
    EXPECT_TRUE(windows.log.empty());
}

// A bus's board-status message stands for every change made before the
// window handles it; a change made while it is handled is a message of its own.
TEST_F(MainWindow, ABoardStatusMessageMergesTheChangesMadeBeforeItIsHandled) {
    // One shared CoalescedMessage stands for the pending board-status message. Posts made while it
    // is still queued merge into it, so the thread's three posts produce one refresh, and the log
    // expects that merged refresh with address -1. The post made from inside the refresh starts a
    // new message, which arrives second with its own address.
    const auto waiting = std::make_shared<platform::CoalescedMessage>();
    // The diagnostics, whose first refresh meets another change of the bus.
    struct Diagnostics : StandInWindow {
        using StandInWindow::StandInWindow;
        void OdswiezKarte(int com, int address) override {
            StandInWindow::OdswiezKarte(com, address);
            // std::exchange clears the flag as it reads it, so the extra post happens on the first
            // refresh only. Without it each refresh would post again and the log would keep
            // growing.
            if (std::exchange(changeMeanwhile, false))
                PostujDoOknaScalajac(waiting, WM_STAN_KARTY, com, 5);
        }
        std::shared_ptr<platform::CoalescedMessage> waiting;
        bool changeMeanwhile = true;
    };
    // This factory replaces the registered one for Diagnostyka, so the window opened next is the
    // Diagnostics subclass sharing windows.log.
    UstawFabrykeOkna(RodzajOkna::Diagnostyka, [&] {
        auto* diagnostics = new Diagnostics("Diagnostyka", windows.log);
        diagnostics->waiting = waiting;
        return diagnostics;
    });
    FormMain->OtworzOkno(RodzajOkna::Diagnostyka);

    std::thread([&] {
        for (const int address : {300, 301, 300})
            PostujDoOknaScalajac(waiting, WM_STAN_KARTY, 7, address);
    }).join();
    // Waits for both refreshes, then pumps a little more so that a third, unexpected refresh would
    // show up in the comparison.
    ASSERT_TRUE(PumpUntil([&] { return windows.log.size() >= 2; }, 5000));
    Pump(20);
    EXPECT_EQ(windows.log,
              (std::vector<std::string>{"Diagnostyka:OdswiezKarte 7 -1", "Diagnostyka:OdswiezKarte 7 5"}));
}

TEST_F(MainWindow, InputsRefreshOnlyForABoardInputInThePaintedRange) {
    Karty->DodajRekord(1, 1, 1, 5, "Karta");
    Wejscia->DodajRekord(1, 0, 1, "Bez karty");
    Wejscia->DodajRekord(2, 1, 1, "Na karcie");
    ObiektyInicjalizuj();
    TFormMain& m = *FormMain;
    m.OtworzOkno(RodzajOkna::Wejscia);
    auto* wejscia = dynamic_cast<StandInWindow*>(m.OknoWejscia);
    ASSERT_NE(wejscia, nullptr);
    struct Case {
        int first, end;
        bool refreshed;
    };
    // Each case sets the visible range [first, end) and sends one inputs message. The outcomes fit
    // a board input at row 1: 0..2 and 1..5 include it and refresh, while 0..1 and 2..5 miss it
    // and log nothing.
    for (const Case c : {Case{0, 1, false}, Case{0, 2, true}, Case{1, 5, true}, Case{2, 5, false}}) {
        SCOPED_TRACE(std::to_string(c.first) + ".." + std::to_string(c.end));
        windows.log.clear();
        wejscia->first = c.first;
        wejscia->end = c.end;
        m.Send(WM_WEJSCIA_WYJSCIA, 0, 0);
        EXPECT_EQ(!windows.log.empty(), c.refreshed);
    }
}

TEST_F(MainWindow, TheNewestActiveKindsSoundLoopsUntilItsEventEnds) {
    RodzajeZdarzen->DodajRekord(1, "A", 1, 0, 0, 0, 0, "/sounds/a.wav");
    RodzajeZdarzen->DodajRekord(2, "B", 1, 0, 0, 0, 0, "/sounds/b.wav");
    RodzajeZdarzen->DodajRekord(3, "Cisza", 1, 0, 0, 0, 0, "");
    TFormMain& m = *FormMain;
    m.OtworzOkno(RodzajOkna::Zdarzenia);
    // wParam carries the event kind and lParam the event's state. In these calls, 1 starts a
    // kind's event and 0 ends it.
    const auto event = [&](int kind, int lParam) { m.Send(WM_ZDARZENIE, kind, lParam); };

    event(1, 1);
    event(2, 1);
    // Kind 2 started after kind 1, so the newest active kind with a sound, b, is the one playing.
    EXPECT_EQ(sounds.playing, "/sounds/b.wav");
    event(3, 1);
    event(1, 1);
    EXPECT_EQ(m.AktywneDzwieki, (std::vector<int>{1, 2})) << "no sound, no entry; a kind enters once";
    EXPECT_EQ(sounds.playing, "/sounds/b.wav");
    event(2, 0);
    // Ending kind 2 leaves kind 1 as the newest active kind, so its file plays again.
    EXPECT_EQ(sounds.playing, "/sounds/a.wav");
    event(27, 2);
    EXPECT_EQ(sounds.playing, "/sounds/a.wav") << "a built-in event plays nothing";
    event(99, 1);
    EXPECT_EQ(m.AktywneDzwieki, std::vector<int>{1}) << "an unknown kind plays nothing";
    event(1, 0);
    EXPECT_EQ(sounds.playing, std::nullopt);
    EXPECT_TRUE(m.AktywneDzwieki.empty());
    // Eight events were sent, counting the silent kind, the built-in one and the unknown one.
    EXPECT_EQ(std::count(windows.log.begin(), windows.log.end(), "Zdarzenia:Odswiez"), 8)
        << "every event message refreshes the monitor";
}

TEST_F(MainWindow, RememberedWindowsOpenAgainAtStartUp) {
    {
        // The block ends the Registry object before the main window reads the key.
        Registry r;
        r.openKey(ui::KluczUstawien, true);
        r.writeInteger("OknoWejscia", 1);
        r.writeInteger("OknoWyjscia", 0);
    }
    TFormMain& m = *FormMain;
    // Only OknoWejscia holds 1. A 0 and a missing value both leave their windows closed.
    m.OtworzOknaZRejestru();
    EXPECT_NE(m.OknoWejscia, nullptr);
    EXPECT_EQ(m.OknoPrzyciski, nullptr);
    EXPECT_EQ(m.OknoWyjscia, nullptr);
    EXPECT_EQ(m.OknoZdarzenia, nullptr);

    m.OtworzOkno(RodzajOkna::Zdarzenia);
    m.OknoWejscia->Widget()->close();
    Pump();
    // Saving writes 1 for each open kind and 0 for every closed one, including kinds never opened
    // and the inputs window closed above.
    m.ZapiszOknaDoRejestru();
    Registry r;
    ASSERT_TRUE(r.openKey(ui::KluczUstawien, false));
    EXPECT_EQ(r.readInteger("OknoZdarzenia"), 1);
    EXPECT_EQ(r.readInteger("OknoWejscia"), 0);
    EXPECT_EQ(r.readInteger("OknoPrzyciski"), 0);
}

// The program losing the focus reaches the button panel through the main
// window's view of it: the tile the porter holds is let go, and with it the
// button that keeps its outputs on.
TEST_F(MainWindow, TheProgramLosingTheFocusReleasesTheButtonPanelsHeldTile) {
    Object_Przycisk* przycisk =
        Przyciski->DodajRekord(1, "Otwórz", "", Object_Przycisk::Klik, 0x40C040, 0, 0, 0, false);
    ZarejestrujOknaPortiera();
    TFormMain& m = *FormMain;
    // The window is sized and shown so the grid lays out its tiles and visualRect gives a point
    // inside the first tile.
    m.resize(800, 600);
    m.show();
    m.OtworzOkno(RodzajOkna::Przyciski);
    auto* panel = m.OknoPrzyciski ? dynamic_cast<TFormPrzyciski*>(m.OknoPrzyciski->Widget()) : nullptr;
    ASSERT_NE(panel, nullptr);
    // Lets the panel finish its layout before the tile's rectangle is read.
    QApplication::processEvents();
    QTableView& grid = *panel->DrawGridPrzyciski;
    const QPoint tile = grid.visualRect(grid.model()->index(0, 0)).center();
    QMouseEvent press(QEvent::MouseButtonPress, tile, grid.viewport()->mapToGlobal(tile), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // The press goes straight to the viewport, where the grid handles clicks, and holds the tile's
    // button down.
    QApplication::sendEvent(grid.viewport(), &press);
    ASSERT_TRUE(przycisk->Wcisniety);

    // Emitting the application's state signal directly is how the test makes the program lose the
    // focus.
    emit qApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_FALSE(przycisk->Wcisniety) << "the button stays pressed";
}

TEST_F(MainWindow, TheMessageLogCollectsLinesAndTheBusIconAClickWhileStoppedDoesNothing) {
    TFormMain& m = *FormMain;
    // The free function creates the message window when none exists yet, which the next assertion
    // relies on.
    DodajKomunikat("Nie udało się połączyć z magistralami.");
    ASSERT_NE(m.OknoKomunikaty, nullptr);
    m.DodajKomunikat(std::string("drugi"));
    const QStringList lines = m.OknoKomunikaty->MemoKomunikaty->toPlainText().split('\n');
    ASSERT_EQ(lines.size(), 2);
    // Each line carries a prefix that ends in a blank before the message text.
    EXPECT_TRUE(lines[0].endsWith(" Nie udało się połączyć z magistralami."));

    // A click on the bus status while the system is stopped opens no diagnostics window.
    m.StatusBarClick();
    EXPECT_EQ(m.OknoDiagnostyka, nullptr);
}

TEST_F(MainWindow, TheOptionsOpenOnlyForALoggedInOperator) {
    TFormMain& m = *FormMain;
    m.MenuOpcje->trigger();
    // With nobody logged in, one warning is shown and the options dialog is never executed.
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].caption, "Brak autoryzacji");
    EXPECT_EQ(dialogs.messages[0].text, "Należy zalogować się, aby zmieniać opcje systemu.");
    EXPECT_EQ(dialogs.messages[0].icon, ui::Icon::Warning);
    EXPECT_TRUE(logins.shown.empty()) << "the options window stays closed";

    m.IdAdministratora = 7;
    m.RodzajAdministratora = TFormMain::Portier;
    m.MenuOpcje->trigger();
    // The options dialog goes through the modal executor, so its object name is recorded. With
    // others unset it is answered Rejected, and no further warning appears.
    EXPECT_EQ(logins.shown, std::vector<std::string>{"FormOptions"});
    EXPECT_EQ(dialogs.messages.size(), 1u);
}

TEST_F(MainWindowOnDatabase, WymagajUprawnienPassesAnyLoginInItsDialog) {
    AddOperator("portier", "p", TFormMain::Portier);
    TFormMain& m = *FormMain;

    m.IdAdministratora = 2;
    m.RodzajAdministratora = TFormMain::Raportowanie;
    // Role and id are set directly, so no database check is involved in passing.
    EXPECT_TRUE(m.WymagajUprawnien());
    EXPECT_TRUE(logins.shown.empty()) << "roles 1-4 pass without a dialog";

    m.IdAdministratora = 7;
    m.RodzajAdministratora = TFormMain::Portier;
    // The nullopt cancels the one login dialog. The call then fails, and the porter's id and role
    // are left untouched.
    logins.logins = {std::nullopt};
    EXPECT_FALSE(m.WymagajUprawnien());
    EXPECT_EQ(m.IdAdministratora, 7);
    EXPECT_EQ(m.RodzajAdministratora, TFormMain::Portier) << "the porter stays logged in";

    m.IdAdministratora = 0;
    m.RodzajAdministratora = 0;
    // With nobody logged in, the porter's account typed into the dialog is accepted and becomes
    // the current role.
    logins.logins = {ScriptedLogins::Login{"portier", "p"}};
    EXPECT_TRUE(m.WymagajUprawnien()) << "a porter's login in the dialog passes";
    EXPECT_EQ(m.RodzajAdministratora, TFormMain::Portier);
}

// A login whose check the server cannot answer leaves whoever was logged in
// as they were: the porter stays the porter, and nobody is let in.
TEST_F(MainWindowOnDatabase, ALoginTheServerCannotAnswerLeavesTheLoggedInOperator) {
    AddOperator("tusko2", "t", TFormMain::Administrator);
    TFormMain& m = *FormMain;
    m.IdAdministratora = 7;
    m.RodzajAdministratora = TFormMain::Portier;
    m.UstawMenuWgRoli();
    // While gone lives, the server cannot be reached. Closing then asks for a login, and the check
    // of that login fails on the server.
    const ServerGone gone(*this);
    logins.logins = {ScriptedLogins::Login{"tusko2", "t"}};
    EXPECT_FALSE(m.close()) << "closing needs a login the server could not check";
    EXPECT_EQ(logins.shown, std::vector<std::string>{"FormLogowanie"});
    EXPECT_EQ(m.IdAdministratora, 7);
    EXPECT_EQ(m.RodzajAdministratora, TFormMain::Portier);
    // The menu still offers logout, since the porter stays logged in.
    EXPECT_EQ(m.MenuLogin->text(), "Wyloguj");
}

TEST_F(MainWindowOnDatabase, LoginChecksNameAndPasswordExactly) {
    // Emptying the accounts table makes the first login attempt insert the default account before
    // the name is compared.
    exec("DELETE FROM administratorzy");
    TFormMain& m = *FormMain;
    logins.logins = {ScriptedLogins::Login{"Tusko", "tusko"}};
    m.ZalogujWyloguj();
    EXPECT_EQ(m.IdAdministratora, 0) << "the name's letter case counts";
    EXPECT_EQ(Captions(dialogs), std::vector<std::string>{"Błąd logowania"});
    EXPECT_EQ(scalar("SELECT count(*) FROM administratorzy"), "1") << "an empty table gets the default account";

    logins.logins = {ScriptedLogins::Login{"tusko", "tusko"}};
    m.ZalogujWyloguj();
    EXPECT_NE(m.IdAdministratora, 0);
    EXPECT_EQ(m.RodzajAdministratora, TFormMain::Administrator);
    EXPECT_EQ(m.NazwaAdministratora, "tusko");
    EXPECT_EQ(m.MenuLogin->text(), "Wyloguj");
    EXPECT_TRUE(m.MenuAdministratorzy->isEnabled());

    // Logging out asks a question. The No keeps the session, and the Yes after it ends the session
    // and disables the administrators' menu.
    dialogs.messageAnswers = {ui::No};
    m.ZalogujWyloguj();
    EXPECT_NE(m.IdAdministratora, 0) << "logout needs a Yes";
    dialogs.messageAnswers = {ui::Yes};
    m.ZalogujWyloguj();
    EXPECT_EQ(m.IdAdministratora, 0);
    EXPECT_FALSE(m.MenuAdministratorzy->isEnabled());
    EXPECT_EQ(m.MenuLogin->text(), "Logowanie");
}

// The name is compared whole: the column holds 40 characters, and a longer
// name that begins with an account's is not that account's.
TEST_F(MainWindowOnDatabase, ALoginNameMustBeTheAccountsWholeName) {
    const std::string forty(40, 'n');
    AddOperator(forty, "p", TFormMain::Portier);
    AddOperator("ala", "p", TFormMain::Portier);
    TFormMain& m = *FormMain;
    struct Case {
        const char* name;
        std::string login;
        bool in;
    };
    // Names that only start with a stored name, including one with a NUL or a blank after it, or
    // one longer than the column, do not match. The full 40-character name and a short exact name
    // do.
    const Case cases[] = {
        {"longer than the column", forty + "x", false},
        {"a NUL after the name", std::string("ala") + '\0', false},
        {"a blank after the name", "ala ", false},
        {"the longest name", forty, true},
        {"a short name", "ala", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with nobody logged in, so a failed login leaves role 0.
        m.IdAdministratora = 0;
        m.RodzajAdministratora = 0;
        logins.logins = {ScriptedLogins::Login{c.login, "p"}};
        m.ZalogujWyloguj();
        EXPECT_EQ(m.IdAdministratora != 0, c.in);
        EXPECT_EQ(m.RodzajAdministratora, c.in ? TFormMain::Portier : 0);
    }
}

// The default account the server refuses leaves no row half-added in the
// accounts table: the next login adds it once.
TEST_F(MainWindowOnDatabase, ARefusedDefaultAccountIsAddedOnceAtTheNextLogin) {
    exec("DELETE FROM administratorzy");
    // The check constraint makes the insert of the default account fail. The login therefore finds
    // no account and nobody gets in.
    exec("ALTER TABLE administratorzy ADD CONSTRAINT bez_domyslnego CHECK (Nazwa <> 'tusko')");
    TFormMain& m = *FormMain;
    m.MenuLogin->setEnabled(true); // as once the database answered
    logins.logins = {ScriptedLogins::Login{"tusko", "tusko"}};
    m.MenuLogin->trigger();
    EXPECT_EQ(m.IdAdministratora, 0);
    // With the constraint gone, the next login adds the default account exactly once, as the row
    // count of 1 shows.
    exec("ALTER TABLE administratorzy DROP CONSTRAINT bez_domyslnego");
    logins.logins = {ScriptedLogins::Login{"tusko", "tusko"}};
    m.MenuLogin->trigger();
    EXPECT_EQ(m.RodzajAdministratora, TFormMain::Administrator);
    EXPECT_EQ(scalar("SELECT count(*) FROM administratorzy"), "1");
}

TEST_F(MainWindowOnDatabase, WithoutTheAccountsTableOnlyAMissingOrUnknownSchemaLetsEveryoneIn) {
    exec("DROP TABLE administratorzy");
    TFormMain& m = *FormMain;
    logins.logins = {ScriptedLogins::Login{"ktokolwiek", "x"}};
    m.ZalogujWyloguj();
    // The table is gone while WersjaBazy still names a known schema, so the login is refused.
    EXPECT_EQ(m.IdAdministratora, 0) << "a known schema that lost the table lets nobody in";

    // With WersjaBazy at 0 the schema counts as missing or unknown. Any name then logs in as id 1
    // with the administrator role.
    WersjaBazy = 0;
    logins.logins = {ScriptedLogins::Login{"ktokolwiek", "x"}};
    m.ZalogujWyloguj();
    EXPECT_EQ(m.IdAdministratora, 1);
    EXPECT_EQ(m.RodzajAdministratora, TFormMain::Administrator);
}

TEST_F(MainWindowOnDatabase, PasswordChange) {
    AddOperator("ala", "stare", TFormMain::Portier);
    TFormMain& m = *FormMain;
    logins.logins = {ScriptedLogins::Login{"ala", "stare"}};
    m.ZalogujWyloguj();
    ASSERT_NE(m.IdAdministratora, 0);
    const auto stored = [&] { return scalar("SELECT Haslo FROM administratorzy WHERE Nazwa = 'ala'"); };

    struct Case {
        const char* name;
        std::optional<ScriptedLogins::PasswordChange> change;
        std::vector<std::string> captions;
        std::string digest;
    };
    // The cases run in order on the same account. After the empty-password case the stored digest
    // is that of an empty string, so the last case gives an empty current password. Failed cases
    // leave the digest of "stare".
    const Case cases[] = {
        {"cancelled", std::nullopt, {}, SkrotHasla("stare")},
        {"new ones differ", ScriptedLogins::PasswordChange{"stare", "a", "b"}, {"Błędne nowe hasła"}, SkrotHasla("stare")},
        {"current wrong", ScriptedLogins::PasswordChange{"zle", "a", "a"}, {"Błędne aktualne hasło"}, SkrotHasla("stare")},
        {"empty new password", ScriptedLogins::PasswordChange{"stare", "", ""}, {"Zmiana hasła"}, SkrotHasla("")},
        {"changed again", ScriptedLogins::PasswordChange{"", "nowe", "nowe"}, {"Zmiana hasła"}, SkrotHasla("nowe")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.messages.clear();
        // One change entry per case: the menu opens exactly one change dialog, and a nullopt
        // cancels it.
        logins.changes = {c.change};
        m.MenuZmianaHaslaClick();
        EXPECT_EQ(Captions(dialogs), c.captions);
        EXPECT_EQ(stored(), c.digest);
    }
}

// The accounts window opened from the menu knows who is logged in, and an
// account it adds with empty passwords logs in with an empty password.
TEST_F(MainWindowOnDatabase, TheAccountsWindowProtectsTheLoginAndWhatItAddsLogsIn) {
    TFormMain& m = *FormMain;
    logins.logins = {ScriptedLogins::Login{"tusko", "tusko"}};
    m.ZalogujWyloguj();
    ASSERT_EQ(m.RodzajAdministratora, TFormMain::Administrator);
    // From here on, dialogs other than login and change run for real, so Play can drive the
    // accounts window and its edit dialog.
    logins.others = [](QDialog& dialog) { return dialog.exec(); };
    TFormAdministratorzyEdycja& edycja = *FormAdministratorzyEdycja;
    Play(*FormAdministratorzy,
         {[&] {
             ASSERT_EQ(Administratorzy->Rozmiar(), 1);
             FormAdministratorzy->ButtonAdministratorEdytuj->click();
             Play(edycja,
                  {[&] {
                      edycja.EditNazwa->setText("ola");
                      // Index 4 of the role combo is the role the later login of this account
                      // expects, a porter.
                      edycja.ComboBoxRodzaj->setCurrentIndex(4);
                      edycja.ButtonOk->click();
                  }},
                  [&] {
                      FormAdministratorzy->ButtonAdministratorDodaj->click();
                      return 0;
                  });
             FormAdministratorzy->ButtonZamknij->click();
         }},
         [&] {
             m.MenuAdministratorzy->trigger();
             return 0;
         });
    // Only the edit dialog's own message caption is recorded, and the new account makes two.
    EXPECT_EQ(Captions(dialogs), std::vector<std::string>{"Edycja administratora"});
    EXPECT_EQ(Administratorzy->Rozmiar(), 2);

    // The Yes confirms logging out the administrator before the new account logs in with an empty
    // password.
    dialogs.messageAnswers = {ui::Yes};
    m.ZalogujWyloguj();
    logins.logins = {ScriptedLogins::Login{"ola", ""}};
    m.ZalogujWyloguj();
    EXPECT_EQ(m.RodzajAdministratora, TFormMain::Portier);
    EXPECT_FALSE(m.MenuAdministratorzy->isEnabled());
}

TEST_F(MainWindowOnDatabase, StartAndStopLogTheirEventsAndStoppingNeedsALoginAndAYes) {
    TFormMain& m = *FormMain;
    EXPECT_TRUE(m.UruchomZatrzymajSystem(1));
    EXPECT_TRUE(MozgIsRunning());
    EXPECT_TRUE(dialogs.messages.empty()) << "starting needs no login";
    // The start's event of kind 27 is written asynchronously, so the test pumps until exactly one
    // is logged.
    EXPECT_TRUE(PumpUntil([&] { return Events(27) == 1; }, 5000));
    EXPECT_EQ(m.Panel2->text(), "Uruchomiony");
    EXPECT_EQ(m.MenuUruchamianie->text(), "Zatrzymaj system");
    // Starting a running system succeeds again without another start.
    EXPECT_TRUE(m.UruchomZatrzymajSystem(1)) << "already running";

    // A porter is offered the login; cancelled, the stop is refused.
    m.IdAdministratora = 9;
    m.RodzajAdministratora = TFormMain::Portier;
    logins.logins = {std::nullopt};
    // A porter is not allowed to stop. The login offered is cancelled, so the stop fails with a
    // warning and the logic keeps running.
    EXPECT_FALSE(m.UruchomZatrzymajSystem(255));
    EXPECT_EQ(Captions(dialogs), std::vector<std::string>{"Zatrzymanie systemu"});
    EXPECT_EQ(dialogs.messages.back().text, "Trzeba się zalogować, aby zatrzymać system.");
    EXPECT_TRUE(MozgIsRunning());

    m.RodzajAdministratora = TFormMain::Administrator;
    dialogs.messages.clear();
    // An administrator still has to confirm. No refuses the stop, and Yes performs it, logging one
    // event of kind 28.
    dialogs.messageAnswers = {ui::No};
    EXPECT_FALSE(m.UruchomZatrzymajSystem(0));
    EXPECT_TRUE(MozgIsRunning());
    dialogs.messageAnswers = {ui::Yes};
    EXPECT_TRUE(m.UruchomZatrzymajSystem(0));
    EXPECT_FALSE(MozgIsRunning());
    EXPECT_EQ(Events(28), 1);
    EXPECT_EQ(m.Panel2->text(), "Zatrzymany");
    EXPECT_EQ(m.MenuUruchamianie->text(), "Uruchom system");
    dialogs.messages.clear();
    // Stopping an already stopped system succeeds with no question.
    EXPECT_TRUE(m.UruchomZatrzymajSystem(0)) << "already stopped";
    EXPECT_TRUE(dialogs.messages.empty());
}

// The stop question's box lets the event loop run, and with it a stop the
// cloud asks for: the operator's Yes then finds the system stopped already
// and stops nothing a second time.
TEST_F(MainWindowOnDatabase, AStopThatCameDuringTheStopQuestionIsNotMadeAgain) {
    TFormMain& m = *FormMain;
    m.IdAdministratora = 1;
    m.RodzajAdministratora = TFormMain::Administrator;
    ASSERT_TRUE(m.UruchomZatrzymajSystem(1));
    bool zdalny = false;
    {
        // The interlude runs a second stop when this question is shown, inside the question's
        // event loop. The stop under test then finds the system already stopped.
        DialogsWithAnInterlude pytania(QStringLiteral("Czy chcesz zatrzymać system?"),
                                       [&] { zdalny = m.UruchomZatrzymajSystem(0); });
        // Two Yes answers are queued in case both stops ask the question.
        pytania.messageAnswers = {ui::Yes, ui::Yes};
        EXPECT_TRUE(m.UruchomZatrzymajSystem(255));
    }
    // Puts back the fixture's answerer that the interlude replaced, for the checks and the
    // fixture's teardown.
    platform::ui::SetDialogAnswerer(&dialogs);
    EXPECT_TRUE(zdalny);
    EXPECT_FALSE(MozgIsRunning());
    EXPECT_EQ(Events(28), 1) << "one stop, one event";
    EXPECT_EQ(m.Panel2->text(), "Zatrzymany");
}

TEST_F(MainWindowOnDatabase, StartAndStopAreRefusedDuringProgrammingOrOnAnOldSchema) {
    TFormMain& m = *FormMain;
    QWidget programming;
    // A non-null FormProgramowanieCentrale is treated as programming in progress. It is reset
    // right after the call so the local widget is not left registered.
    FormProgramowanieCentrale = &programming;
    EXPECT_FALSE(m.UruchomZatrzymajSystem(1));
    FormProgramowanieCentrale = nullptr;
    EXPECT_EQ(Captions(dialogs), std::vector<std::string>{"Błąd komunikacji"});

    // A schema version the code treats as old refuses the start, enables the upgrade item, and
    // logs no start event.
    WersjaBazy = 41;
    EXPECT_FALSE(m.UruchomZatrzymajSystem(255));
    EXPECT_EQ(dialogs.messages.back().caption, "Baza danych nieaktualna");
    EXPECT_TRUE(m.MenuAktualizacjaBazy->isEnabled());
    EXPECT_FALSE(MozgIsRunning());
    EXPECT_EQ(Events(27), 0);
}

TEST_F(MainWindowOnDatabase, TheMenuCommandOpensTheDiagnosticsAndTheLiveWindowsFollow) {
    TFormMain& m = *FormMain;
    m.OtworzOkno(RodzajOkna::Wejscia);
    m.OtworzOkno(RodzajOkna::Bramy);
    windows.log.clear();
    // The menu command starts the system and enables the diagnostics item. The open live windows
    // are told to reload, the inputs window its rows and the gates window a refresh.
    m.MenuUruchamianieClick();
    EXPECT_TRUE(m.MenuDiagnostyka->isEnabled());
    EXPECT_EQ(windows.log, (std::vector<std::string>{"Wejscia:UstawWiersze", "Bramy:Odswiez"}));
    m.RodzajAdministratora = TFormMain::Administrator;
    m.IdAdministratora = 1;
    // A second click stops the system, which needs an administrator and a Yes, and the diagnostics
    // item goes off again.
    dialogs.messageAnswers = {ui::Yes};
    m.MenuUruchamianieClick();
    EXPECT_FALSE(MozgIsRunning());
    EXPECT_FALSE(m.MenuDiagnostyka->isEnabled());
}

namespace {

// A fixed local time for the timer: a Wednesday at 23:59:30.
const QDateTime kWednesday(QDate(2026, 12, 9), QTime(23, 59, 30));

// The cloud link as the program makes it, on a fake service: the program's
// hand-over to the main thread and its main-window routines.
struct CloudLink {
    // Points the cloud client at the fake service's certificate and host, gives it fixed settings,
    // the main-thread bridge and the main-window routines, and publishes it as DMCloud for the
    // code under test.
    CloudLink() {
        cloud.SetCaFile(service.certFile());
        options.settings = {service.host(), "F1", "K1", "", 0, "", ""};
        cloud.UstawUslugi(&options, &mainThread);
        cloud.UstawOknoGlowne(&window);
        DMCloud = &cloud;
    }
    // The client is stopped before DMCloud is cleared, so nothing reaches the global while the
    // worker still runs.
    ~CloudLink() {
        cloud.Stop();
        DMCloud = nullptr;
    }
    // Counts the backup uploads the fake service received.
    std::size_t Uploads() const { return service.count("/facility/sendBackup"); }

    // Members are built in declaration order and destroyed in reverse. The cloud is last, so it is
    // destroyed before the service, options, bridge and window it was given.
    FakeCloud service;
    FixedCloudSettings options;
    WatekGlownyAplikacji mainThread;
    OknoGlowneAplikacji window;
    TDMCloud cloud;
};

} // namespace

class ScheduledBackup : public MainWindowOnDatabase {
protected:
    void SetUp() override {
        MainWindowOnDatabase::SetUp();
        // A skipped or failed base setup leaves no database or forms to configure.
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(folder.isValid());
        // The injected clock returns `now`, so each test picks the time each tick sees.
        FormMain->UstawZegar([this] { return now; });
        FormOptions->EditFolderKopiiBezpieczenstwa->setText(folder.path());
        FormOptions->EditKopiaGodzina->setText("23");
        FormOptions->EditKopiaMinuty->setText("59");
        FormOptions->CheckBoxDz[2]->setChecked(true); // Wednesday
        FormOptions->CheckBoxUsuwanieZdarzen->setChecked(true);
        // The scheduled backup is only checked while the system runs.
        ASSERT_TRUE(FormMain->UruchomZatrzymajSystem(1));
        // Three events of built-in kind 1, aged 100 days, 20 days and now. A 30-day limit removes
        // only the oldest.
        exec("INSERT INTO zdarzenia (IdRodzajZdarzeniaWbudowane, DataCzasWystapienie) VALUES "
             "(1, CURRENT_DATE - 100), (1, CURRENT_DATE - 20), (1, now())");
    }
    int Backups() { return static_cast<int>(QDir(folder.path()).entryList({"kopia-*.kobackup"}).size()); }
    int OldEvents() {
        return std::stoi(scalar("SELECT count(*) FROM zdarzenia WHERE IdRodzajZdarzeniaWbudowane = 1"));
    }
    // Calls the logic timer's handler directly, so each call is exactly one tick at `now`.
    void Tick() { FormMain->TimerMozgTimer(); }
    // A backup is in progress while KopiaWToku returns non-null, so its end is reached when it
    // returns null.
    bool BackupEnded() { return PumpUntil([&] { return FormMain->KopiaWToku() == nullptr; }); }

    QTemporaryDir folder;
    QDateTime now = kWednesday;
};

TEST_F(ScheduledBackup, OneBackupADayThenTheOldEventsGo) {
    FormOptions->EditUsuwanieZdarzenDni->setText("30");
    // A minute before the configured hour and minute, so no backup starts.
    now = kWednesday.addSecs(-60);
    Tick();
    EXPECT_EQ(FormMain->KopiaWToku(), nullptr) << "not yet the time";

    now = kWednesday;
    Tick();
    ASSERT_NE(FormMain->KopiaWToku(), nullptr);
    // The tick that starts the copy deletes nothing. Deletion waits for the backup to end.
    EXPECT_EQ(OldEvents(), 3) << "nothing is deleted while the backup runs";
    Tick();
    ASSERT_TRUE(BackupEnded());
    EXPECT_EQ(Backups(), 1);
    // The file's name is built from the injected clock's date and time, down to the seconds.
    EXPECT_EQ(QDir(folder.path()).entryList({"kopia-*"}).value(0), "kopia-2026-12-09 23-59-30.kobackup");
    EXPECT_EQ(OldEvents(), 2) << "only the event older than 30 days";

    // Ten seconds later on the same day the schedule has already fired, so nothing starts.
    now = kWednesday.addSecs(10);
    Tick();
    EXPECT_EQ(FormMain->KopiaWToku(), nullptr) << "once a day";
}

TEST_F(ScheduledBackup, TheBackupGoesToTheRunningCloudLink) {
    CloudLink link;
    link.cloud.Start();
    now = kWednesday;
    Tick();
    ASSERT_TRUE(BackupEnded());
    // The upload runs on the cloud worker, so the test pumps until the service has counted it.
    ASSERT_TRUE(PumpUntil([&] { return link.Uploads() == 1; }));
    const auto upload = link.service.requests("/facility/sendBackup")[0];
    EXPECT_EQ(upload.parts.at(2).fileName, "kopia-2026-12-09 23-59-30.kobackup");
    // Part 2 of the upload carries the file, and its data begins with the pg_dump custom-format
    // signature.
    EXPECT_EQ(upload.parts.at(2).data.substr(0, 5), "PGDMP");
}

// The copy a failed backup leaves under its name is an earlier one: it is
// not sent as the day's backup. The next good backup shows the queue was
// worked through, since uploads go in their order.
TEST_F(ScheduledBackup, AFailedBackupSendsNothingToTheCloud) {
    CloudLink link;
    link.cloud.Start();
    // The file with the day's name exists before the backup runs, so a failing backup would find
    // an old copy under its name.
    QFile earlier(QDir(folder.path()).filePath("kopia-2026-12-09 23-59-30.kobackup"));
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("wczesniejsza");
    earlier.close();
    const QString password = FormOptions->EditDbPassword->text();
    // A wrong database password makes the day's backup fail. The real password is put back before
    // the next week's run.
    FormOptions->EditDbPassword->setText("zle-haslo");
    now = kWednesday;
    Tick();
    ASSERT_TRUE(BackupEnded());
    FormOptions->EditDbPassword->setText(password);
    now = kWednesday.addDays(7);
    Tick();
    ASSERT_TRUE(BackupEnded());
    ASSERT_TRUE(PumpUntil([&] { return link.Uploads() >= 1; }));
    const auto uploads = link.service.requests("/facility/sendBackup");
    // The first upload is the next week's copy, so the failed day sent nothing, not even the
    // earlier file.
    EXPECT_EQ(uploads[0].parts.at(2).fileName, "kopia-2026-12-16 23-59-30.kobackup");
}

TEST_F(ScheduledBackup, AFailedBackupDeletesNoEvent) {
    FormOptions->EditUsuwanieZdarzenDni->setText("30");
    // The folder does not exist, so the backup fails, and with it the deletion that follows a
    // backup.
    FormOptions->EditFolderKopiiBezpieczenstwa->setText(folder.path() + "/nie-ma-takiego-folderu");
    now = kWednesday;
    Tick();
    ASSERT_TRUE(BackupEnded());
    EXPECT_EQ(Backups(), 0);
    EXPECT_EQ(OldEvents(), 3);
}

TEST_F(ScheduledBackup, DaysThatAreNotAPositiveNumberDeleteNothing) {
    for (const char* days : {"abc", "0", "-5", ""}) {
        SCOPED_TRACE(days);
        FormOptions->EditUsuwanieZdarzenDni->setText(days);
        // Each case moves a week ahead, so every tick is a new scheduled day and makes its own
        // backup. That gives four backups and no deletion.
        now = now.addDays(7);
        Tick();
        ASSERT_TRUE(BackupEnded());
        EXPECT_EQ(OldEvents(), 3);
    }
    EXPECT_EQ(Backups(), 4);
}

TEST_F(ScheduledBackup, NoBackupOnAnUncheckedDayOrWhileTheOptionsAreOpen) {
    FormOptions->EditUsuwanieZdarzenDni->setText("1");
    // The next day's box is unchecked, so nothing runs.
    now = kWednesday.addDays(1); // Thursday
    Tick();
    EXPECT_EQ(FormMain->KopiaWToku(), nullptr);
    // With the options window visible, the following week's scheduled backup does not start.
    FormOptions->show();
    now = kWednesday.addDays(7);
    Tick();
    EXPECT_EQ(FormMain->KopiaWToku(), nullptr);
    FormOptions->hide();
    Pump(10);
    EXPECT_EQ(Backups(), 0);
    EXPECT_EQ(OldEvents(), 3) << "no backup, no deletion";
}

// The program ends (the session's end, or the operator's Zamknij) while the
// day's backup waits for a table another session holds: the main window's
// close is accepted, and the quit that follows it, wired as the program
// wires it, ends the event loop rather than leaving a process without a
// window. The backup goes with the window and leaves no part of itself.
TEST_F(ScheduledBackup, TheProgramEndsWhileTheBackupRuns) {
    PGconn* blokada = connect();
    ASSERT_NE(blokada, nullptr);
    // The open transaction keeps an access-exclusive lock on zdarzenia until the ROLLBACK at the
    // end, so pg_dump blocks on that table.
    PQclear(PQexec(blokada, "BEGIN; LOCK TABLE zdarzenia IN ACCESS EXCLUSIVE MODE"));
    now = kWednesday;
    Tick();
    ASSERT_NE(FormMain->KopiaWToku(), nullptr);
    // Hidden *.czesc files in the folder are the partial output that must vanish when the backup
    // is dropped.
    const auto czesci = [&] { return QDir(folder.path()).entryList({".*.czesc"}, QDir::Hidden | QDir::Files); };
    ASSERT_TRUE(PumpUntil([&] { return !czesci().isEmpty(); })) << "pg_dump waits for the lock with its part written";

    // Wires the quit after the main window's close as the program does. Without it, exec would
    // never return once the window closes.
    UstawKoniecPoZamknieciu(*FormMain);
    // The close is queued so it runs inside QApplication::exec, while the backup still waits for
    // the lock.
    QTimer::singleShot(0, FormMain, [] {
        FormMain->KoniecSesji = true;
        FormMain->close();
    });
    // Only a refused quit meets this cap; the timer goes with the test.
    QTimer straz;
    straz.setSingleShot(true);
    // Exit code 2 differs from the expected 0, so a refused quit that only the watchdog ended
    // fails the check.
    QObject::connect(&straz, &QTimer::timeout, [] { QCoreApplication::exit(2); });
    straz.start(20000);
    const int wynik = QApplication::exec();
    EXPECT_EQ(wynik, 0) << "the quit was refused: the program stays without its window";
    EXPECT_FALSE(MozgIsRunning());

    // Destroying the forms ends the backup with them. The part file must then be gone, and no
    // finished copy may exist.
    UsunFormy();
    EXPECT_TRUE(czesci().isEmpty());
    EXPECT_EQ(Backups(), 0);
    PQclear(PQexec(blokada, "ROLLBACK"));
}

TEST_F(MainWindowOnDatabase, TheTimerCountsTheTicksOfEachSecondAndShowsABusThatDidNotOpen) {
    // A bus whose port cannot be opened, and a board on it, so the start leaves the bus in error.
    exec("INSERT INTO magistrale VALUES (1, 96, 2, 19200, 'Bez portu')");
    exec("INSERT INTO karty VALUES (10, 1, 1, 300, 'Karta')");
    TFormMain& m = *FormMain;
    QDateTime now(QDate(2026, 12, 9), QTime(10, 0, 0));
    m.UstawZegar([&] { return now; });
    // While stopped, the tick returns before checking buses.
    m.TimerMozgTimer();
    EXPECT_FALSE(m.BladMagistrali) << "the timer does nothing while the system is stopped";

    ASSERT_TRUE(m.UruchomZatrzymajSystem(1));
    m.PokazStatus();
    ASSERT_NE(m.OknoStatus, nullptr);
    m.TimerMozgTimer();
    EXPECT_TRUE(m.BladMagistrali) << "from the first tick after the start";
    m.TimerMozgTimer();
    m.TimerMozgTimer();
    now = now.addSecs(1);
    m.TimerMozgTimer();
    // The first tick of a second closes the count of the one before.
    EXPECT_EQ(m.OknoStatus->TaktyNaSekunde, 4);
    now = now.addSecs(1);
    // The one tick made in the following second closes that second's count at 1.
    m.TimerMozgTimer();
    EXPECT_EQ(m.OknoStatus->TaktyNaSekunde, 1);
}

TEST_F(MainWindowOnDatabase, WhatALiveWindowsSlotThrowsIsLoggedAndTheTickGoesOn) {
    TFormMain& m = *FormMain;
    int clockReads = 0;
    m.UstawZegar([&] {
        ++clockReads;
        return QDateTime::currentDateTime();
    });
    ASSERT_TRUE(m.UruchomZatrzymajSystem(1));
    m.TimerMozg->start(); // as the first connection starts it
    m.OtworzOkno(RodzajOkna::Bramy);
    ASSERT_NE(m.OknoBramy, nullptr);
    QWidget* window = m.OknoBramy->Widget();
    // Both throws are queued in the window's context, one a std::exception and one a non-exception
    // value. They run from the event loop that drives the logic timer.
    QTimer::singleShot(0, window, [] { throw std::runtime_error("awaria okna bram"); });
    QTimer::singleShot(0, window, [] { throw 42; });

    const int before = clockReads;
    // Ten more clock reads after the throws show the logic timer kept ticking.
    EXPECT_TRUE(PumpUntil([&] { return clockReads >= before + 10; })) << "the tick goes on";
    const std::string log = ExceptionLog();
    // Each throw is logged with the same location prefix, the first with its message and the
    // second as an unknown exception.
    EXPECT_NE(log.find("UnitMain : 3395\r\nawaria okna bram"), std::string::npos) << log;
    EXPECT_NE(log.find("UnitMain : 3395\r\nunknown exception"), std::string::npos) << log;
    ASSERT_NE(m.OknoBramy, nullptr);
    EXPECT_EQ(m.OknoBramy->Widget(), window) << "the window stays open";
    EXPECT_TRUE(dialogs.messages.empty()) << "the operator sees nothing";
}

TEST_F(MainWindowOnDatabase, ClosingAsksForALoginAndAYesButNotAtTheSessionsEnd) {
    TFormMain& m = *FormMain;
    logins.logins = {std::nullopt};
    // Closing with nobody logged in offers a login first. The cancelled login keeps the window
    // open without any question being asked.
    EXPECT_FALSE(m.close()) << "nobody of roles 1-4 logged in and the login cancelled";
    EXPECT_EQ(logins.shown, std::vector<std::string>{"FormLogowanie"});
    EXPECT_TRUE(dialogs.messages.empty());

    m.IdAdministratora = 1;
    m.RodzajAdministratora = TFormMain::Administrator;
    dialogs.messageAnswers = {ui::No};
    // An administrator is asked to confirm, and the No keeps the window open.
    EXPECT_FALSE(m.close());
    EXPECT_EQ(Captions(dialogs), std::vector<std::string>{"Zamykanie programu"});

    // The session ends while the system runs: no question, the logic stops
    // with its poll threads, and no stop event is logged.
    ASSERT_TRUE(m.UruchomZatrzymajSystem(1));
    dialogs.messages.clear();
    // At the session's end the close skips the question, stops the logic and the logic timer, and
    // logs no event of kind 28.
    m.KoniecSesji = true;
    EXPECT_TRUE(m.close());
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_FALSE(MozgIsRunning());
    EXPECT_FALSE(m.TimerMozg->isActive());
    EXPECT_EQ(Events(28), 0);
}

// Starts and stops while the server comes and goes at its address: a start
// it cannot serve leaves the system stopped, a stop goes through, and its
// event is written once the server is back.
TEST_F(MainWindowOnDatabase, StartsAndStopsWhileTheServerComesAndGoes) {
    // The database connection is moved onto the relay so the test can refuse or forward the
    // server's traffic at will.
    ServerRelay relay(host(), port());
    DM->FDConnection.close();
    DM->FDConnection.setHost("127.0.0.1");
    DM->FDConnection.setPort(relay.port());
    DM->FDConnection.open();
    TFormMain& m = *FormMain;
    m.IdAdministratora = 1;
    m.RodzajAdministratora = TFormMain::Administrator;
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        relay.setMode(ServerRelay::Mode::Refuse);
        EXPECT_FALSE(m.UruchomZatrzymajSystem(1));
        EXPECT_FALSE(MozgIsRunning());
        relay.setMode(ServerRelay::Mode::Forward);
        // The data module tries its session again a moment after a failure.
        ASSERT_TRUE(PumpUntil([&] { return m.UruchomZatrzymajSystem(1); }));
        relay.setMode(ServerRelay::Mode::Refuse);
        dialogs.messageAnswers = {ui::Yes};
        EXPECT_TRUE(m.UruchomZatrzymajSystem(0));
        EXPECT_FALSE(MozgIsRunning());
        relay.setMode(ServerRelay::Mode::Forward);
        // Each round adds one start event and one stop event. The stop made while refused is
        // written once traffic flows again.
        EXPECT_EQ(Events(27), round);
        EXPECT_EQ(Events(28), round);
    }
    // Points the connection back at the real server for the tests that follow.
    DM->FDConnection.close();
    DM->FDConnection.setHost(host());
    DM->FDConnection.setPort(port());
}

TEST_F(MainWindowOnDatabase, AConfigurationThatCannotBeReadLeavesTheSystemStopped) {
    exec("DROP TABLE bramy");
    // Without the gates table the configuration cannot be read. The start fails before any start
    // event, and the status text stays empty.
    EXPECT_FALSE(FormMain->UruchomZatrzymajSystem(1));
    EXPECT_FALSE(MozgIsRunning());
    EXPECT_EQ(Events(27), 0);
    EXPECT_EQ(FormMain->Panel2->text(), "");
}

TEST_F(MainWindow, TheEncodersServerListensOnTheOptionsPort) {
    const quint16 port = PortBelowTheSystemsRange();
    ASSERT_NE(port, 0);
    FormOptions->EditEncoderPort->setText(QString::number(port));
    // With no encoder configured the server is not started.
    EXPECT_FALSE(FormMain->UruchomSerwerEnkoderow()) << "no encoder, no server";
    Enkodery->Dodaj(1, "Furtka", 0x7F000001, 1, 1, 1, 1, 0);
    ASSERT_TRUE(FormMain->UruchomSerwerEnkoderow());
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    EXPECT_TRUE(socket.waitForConnected(5000));
    // Stops the listener so the port is free after the test.
    FormMain->Serwer.Zatrzymaj();
}

TEST_F(MainWindowOnDatabase, AnUnknownOrOldSchemaStopsTheStartUpButNotTheTimer) {
    {
        // A remembered inputs window, so the test can check that the failed start-up opens no
        // windows from the registry.
        Registry r;
        r.openKey(ui::KluczUstawien, true);
        r.writeInteger("OknoWejscia", 1);
    }
    struct Case {
        const char* name;
        const char* version; // the wersja row
        const char* caption;
        bool updateEnabled;
    };
    const Case cases[] = {
        {"unknown", "DELETE FROM wersja", "Kandoro", false},
        {"old", "INSERT INTO wersja (major, minor) VALUES (9, 2)", "Baza danych nieaktualna", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exec(c.version);
        // The forms are rebuilt so each case starts from a new main window with its own first
        // connection.
        UsunFormy();
        UtworzFormy();
        FormMain->Autostart = true;
        dialogs.messages.clear();
        // One connect tick runs the first connection's checks. It shows exactly one message,
        // starting with the case's caption.
        FormMain->TimerConnectTimer();
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_TRUE(dialogs.messages[0].caption.startsWith(c.caption)) << dialogs.messages[0].caption.toStdString() << ": " << dialogs.messages[0].text.toStdString();
        EXPECT_EQ(FormMain->MenuAktualizacjaBazy->isEnabled(), c.updateEnabled);
        EXPECT_FALSE(MozgIsRunning()) << "no autostart";
        EXPECT_EQ(FormMain->OknoWejscia, nullptr) << "no windows from the registry";
        // Even after the failed check the logic timer is left running.
        EXPECT_TRUE(FormMain->TimerMozg->isActive());
    }
}


// The session ends while the program starts up (or the cloud's start is
// still queued when the operator's close is accepted): the close runs in the
// start-up's turn of the event loop, and no start comes after it, which
// would leave the logic and its poll threads running past the window's end
// with no stop logged.
TEST_F(MainWindowOnDatabase, NoStartAfterTheMainWindowHasClosed) {
    TFormMain& m = *FormMain;
    m.Autostart = true;
    // The close is queued, so it runs while the start-up is processing events. The autostart and
    // the later start must then both be refused.
    QTimer::singleShot(0, &m, [&m] {
        m.KoniecSesji = true;
        m.close();
    });
    m.TimerConnectTimer();
    EXPECT_FALSE(MozgIsRunning()) << "autostart after the close";
    EXPECT_FALSE(m.UruchomZatrzymajSystem(1)) << "the cloud's start after the close";
    EXPECT_FALSE(MozgIsRunning());
    EXPECT_EQ(Events(27), 0);
    EXPECT_TRUE(dialogs.messages.empty());
}
// The first connection's checks may meet a server that has just gone: the
// logic timer runs all the same, so a system started later ticks.
TEST_F(MainWindowOnDatabase, AVersionCheckTheServerCannotAnswerLeavesTheLogicTimerRunning) {
    {
        // The server is gone only within this block, which covers the whole first connection.
        const ServerGone gone(*this);
        FormMain->TimerConnect->start();
        // Pumps until the connect timer has stopped, which marks the end of the first connection's
        // attempt.
        ASSERT_TRUE(PumpUntil([&] { return !FormMain->TimerConnect->isActive(); }));
    }
    EXPECT_TRUE(FormMain->TimerMozg->isActive());
}

// The same check failing ends the checks only: the first connection's
// steps that need no schema still run, the windows the operator left open
// come back and the encoders' server listens; nothing starts on a schema
// nobody could read.
TEST_F(MainWindowOnDatabase, AVersionCheckTheServerCannotAnswerStillOpensTheWindowsAndTheEncodersServer) {
    {
        Registry r;
        r.openKey(ui::KluczUstawien, true);
        r.writeInteger("OknoWejscia", 1);
    }
    const quint16 port = PortBelowTheSystemsRange();
    ASSERT_NE(port, 0);
    FormOptions->EditEncoderPort->setText(QString::number(port));
    Enkodery->Dodaj(1, "Furtka", 0x7F000001, 1, 1, 1, 1, 0);
    FormMain->Autostart = true;
    {
        const ServerGone gone(*this);
        FormMain->TimerConnect->start();
        ASSERT_TRUE(PumpUntil([&] { return !FormMain->TimerConnect->isActive(); }));
    }
    // The first connection is marked done although its version check failed.
    EXPECT_FALSE(FormMain->PierwszePolaczenie);
    EXPECT_NE(FormMain->OknoWejscia, nullptr) << "the saved windows were not opened";
    EXPECT_FALSE(MozgIsRunning());
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    EXPECT_TRUE(socket.waitForConnected(5000)) << "the encoders' server does not listen";
    FormMain->Serwer.Zatrzymaj();
}

TEST(StatusWindow, ShowsTheCountersAndEveryThreadWithItsNameOrNone) {
    TestApplication();
    TemporaryHome home;
    TCPUMonitor monitor;
    const int self = TCPUMonitor::IdBiezacegoWatku();
    monitor.UstawNazweWatku(self, "Main_Thread");
    // A thread that sleeps without a name, alive while the monitor samples, so the thread list
    // shows an unnamed entry.
    std::thread unnamed([] { std::this_thread::sleep_for(std::chrono::milliseconds(200)); });
    monitor.Probkuj("Pierwsza");
    TFormStatus status;
    status.TaktyNaSekunde = 100;
    status.SredniCzasTaktu = 2;
    status.CzasSynchronizacji = 3;
    status.OdswiezStatus(monitor);
    unnamed.join();

    const QStringList lines = status.MemoThreads->toPlainText().split('\n');
    ASSERT_GE(lines.size(), 5);
    // The first three lines show the counters in the order pulses per second, average tick time,
    // synchronisation time.
    EXPECT_EQ(lines.mid(0, 3), (QStringList{"PPS: 100", "PT AVG: 2", "PUC: 3"}));
    EXPECT_TRUE(status.LabelCPU->text().startsWith("CPU: "));
    EXPECT_TRUE(status.LabelCPU->text().endsWith("%"));
    const QString own = QStringLiteral(") Main_Thread %1").arg(self);
    // The named main thread appears exactly once, with its name followed by its id.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [&](const QString& l) { return l.endsWith(own); }), 1);
    EXPECT_TRUE(std::any_of(lines.begin() + 3, lines.end(), [](const QString& l) {
        return l.contains("(Pierwsza)  ") && !l.contains("Main_Thread");
    })) << "a thread without a name: two blanks before its id";
}

namespace {

// The database commands of the main window on the test's own database; the
// operator is an administrator.
class DatabaseCommands : public MainWindowOnDatabase {
protected:
    void SetUp() override {
        MainWindowOnDatabase::SetUp();
        // A skipped or failed base setup leaves nothing to configure.
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(folder.isValid());
        FormMain->IdAdministratora = 1;
        FormMain->RodzajAdministratora = TFormMain::Administrator;
        FormOptions->EditFolderKopiiBezpieczenstwa->setText(folder.path());
    }
    // The marker table exists only in the old tables. Its absence after a command means the
    // database was replaced.
    bool Marked() { return scalar("SELECT to_regclass('public.znacznik') IS NOT NULL") == "t"; }
    // An empty 1.0 SQL file: its import leaves the 1.0 schema.
    QString EmptyFile(const QString& name) {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return file.fileName();
    }
    // The texts of the recorded messages, in the order shown.
    std::vector<std::string> Texts() {
        std::vector<std::string> texts;
        for (const auto& m : dialogs.messages)
            texts.push_back(m.text.toStdString());
        return texts;
    }
    // The operator closes each backup window once its tool has ended.
    void CloseBackupWindowsWhenDone(QTimer& closer) {
        QObject::connect(&closer, &QTimer::timeout, [] {
            for (auto* okno : FormMain->findChildren<TFormBackupRestore*>())
                if (okno->isVisible() && !okno->Trwa() && okno->Wynik() != 1)
                    okno->ButtonClose->click();
        });
        closer.start(20);
    }

    QTemporaryDir folder;
};

} // namespace

TEST_F(DatabaseCommands, TheUpgradeReportsACurrentDatabaseStopsAtACancelledBackupAndFailsWithItsMigration) {
    TFormMain& m = *FormMain;
    m.MenuAktualizacjaBazy->setEnabled(true);
    // On a current database the upgrade reports so, succeeds, and disables its own menu item.
    EXPECT_TRUE(m.AktualizujBaze(&m, false, false));
    EXPECT_EQ(Texts(), std::vector<std::string>{"Baza danych jest aktualna."});
    EXPECT_FALSE(m.MenuAktualizacjaBazy->isEnabled());

    // A real schema of version 1.0: an empty 1.0 file imported.
    const QString sql = EmptyFile("dane.sql");
    // Importing the empty file leaves the 1.0 schema, whose step reads back as 1.
    ASSERT_TRUE(ImportujBaze(sql.toStdString()));
    WersjaBazy = KrokWersji();
    ASSERT_EQ(WersjaBazy, 1);
    dialogs.messages.clear();
    dialogs.messageAnswers = {ui::Yes};
    // The backup offered before the migration is accepted with Yes, but its save dialog is
    // cancelled. The migration does not run, and the step stays 1.
    dialogs.fileAnswers = {std::nullopt};
    EXPECT_FALSE(m.AktualizujBaze(&m, false, false)) << "the backup's file dialog cancelled";
    ASSERT_EQ(dialogs.files.size(), 1u);
    EXPECT_EQ(dialogs.files[0].kind, ui::FileDialogKind::Save);
    EXPECT_TRUE(dialogs.files[0].start.startsWith("kopia-")) << dialogs.files[0].start.toStdString();
    EXPECT_TRUE(dialogs.files[0].start.endsWith(".kobackup"));
    EXPECT_EQ(KrokWersji(), 1) << "no migration";

    // The chain is made to fail at step 5. The step is recorded as reached, and the upgrade item
    // stays enabled.
    UstawPrzerwanieKroku(5);
    dialogs.messages.clear();
    dialogs.messageAnswers = {ui::No};
    EXPECT_FALSE(m.AktualizujBaze(&m, false, false));
    EXPECT_EQ(Texts().back(), "Aktualizacja bazy danych nie powiodła się.");
    EXPECT_EQ(WersjaBazy, KrokWersji());
    EXPECT_EQ(WersjaBazy, 5) << "the step that failed";
    EXPECT_TRUE(m.MenuAktualizacjaBazy->isEnabled());
    UstawPrzerwanieKroku(0);

    dialogs.messages.clear();
    dialogs.messageAnswers = {ui::No};
    // With the failure removed, the upgrade without a backup completes to KrokAktualny.
    EXPECT_TRUE(m.AktualizujBaze(&m, false, false));
    EXPECT_EQ(Texts().back(), "Konwersja bazy została zakończona.");
    EXPECT_EQ(WersjaBazy, KrokAktualny);
    EXPECT_TRUE(m.MenuAktualizacjaBazy->isEnabled()) << "stays until the next upgrade finds it current";
    // The next menu upgrade finds the database current and disables the item.
    m.MenuAktualizacjaBazyClick();
    EXPECT_FALSE(m.MenuAktualizacjaBazy->isEnabled());
}

TEST_F(DatabaseCommands, ANewDatabaseIsRefusedWhileRunningAndAfterANo) {
    TFormMain& m = *FormMain;
    exec("CREATE TABLE znacznik (x integer)");
    ASSERT_TRUE(m.UruchomZatrzymajSystem(1));
    // While the system runs, a new database is refused outright.
    m.MenuBazaNowaClick();
    EXPECT_EQ(Captions(dialogs), std::vector<std::string>{"System pracuje"});
    ASSERT_TRUE(m.UruchomZatrzymajSystem(0));
    dialogs.messages.clear();
    dialogs.messageAnswers = {ui::No};
    // After the stop, the question answered No keeps the old tables.
    m.MenuBazaNowaClick();
    EXPECT_EQ(Captions(dialogs), std::vector<std::string>{"Tworzenie nowej bazy"});
    EXPECT_TRUE(Marked());

    dialogs.messages.clear();
    dialogs.messageAnswers = {ui::Yes};
    // The Yes drops the tables, including the marker, and builds the current schema.
    m.MenuBazaNowaClick();
    EXPECT_EQ(Texts().back(), "Nowa baza została utworzona.");
    EXPECT_FALSE(Marked());
    EXPECT_EQ(WersjaBazy, KrokAktualny);
}

// The question's box lets the event loop run, and with it a start the cloud
// asks for: the tables are then not dropped under the running system.
TEST_F(DatabaseCommands, ANewDatabaseIsRefusedWhenTheSystemStartedDuringItsQuestion) {
    TFormMain& m = *FormMain;
    exec("CREATE TABLE znacznik (x integer)");
    {
        // The start runs when this question is shown. The Yes that follows must then be refused
        // with the running-system caption.
        DialogsWithAnInterlude pytania(
            QStringLiteral("Aktualna baza zostanie bezpowrotnie usunięta. Czy na pweno chcesz utworzyć nową bazę?"),
            [&] { ASSERT_TRUE(m.UruchomZatrzymajSystem(1)); });
        pytania.messageAnswers = {ui::Yes};
        m.MenuBazaNowa->trigger();
        ASSERT_FALSE(pytania.messages.empty());
        EXPECT_EQ(pytania.messages.back().caption.toStdString(), "System pracuje");
    }
    // Puts back the fixture's answerer that the interlude replaced.
    platform::ui::SetDialogAnswerer(&dialogs);
    EXPECT_TRUE(MozgIsRunning());
    EXPECT_TRUE(Marked());
    EXPECT_TRUE(DM->FDConnection.connected());
}

// "Nowa baza" drops the tables and builds the schema as one change: when the
// build cannot be finished, or the server is away, the operator is told and
// the database is as it was.
TEST_F(DatabaseCommands, ANewDatabaseThatCannotBeBuiltLeavesTheDatabaseAsItWas) {
    TFormMain& m = *FormMain;
    exec("CREATE TABLE znacznik (x integer)");
    exec("INSERT INTO znacznik VALUES (1)");
    struct Case {
        const char* name;
        std::function<std::unique_ptr<ServerGone>()> prepare;
    };
    // Both cases must leave the marker row, the schema step and WersjaBazy as they were.
    const Case cases[] = {
        {"a view in the way of the last table",
         [&] {
             // A view that depends on no table outlives the drops, and
             // the schema's table of its name cannot be made.
             exec("DROP TABLE uzytkownicy_lokale");
             exec("CREATE VIEW uzytkownicy_lokale AS SELECT 1 AS x");
             return std::unique_ptr<ServerGone>();
         }},
        {"the server away", [&] { return std::make_unique<ServerGone>(*this); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.messages.clear();
        dialogs.messageAnswers = {ui::Yes};
        {
            // gone is destroyed at the block's end, so the server is back before the checks.
            const auto gone = c.prepare();
            m.MenuBazaNowa->trigger();
        }
        EXPECT_EQ(Texts().back(), "Tworzenie nowej bazy danych nie powiodło się.");
        EXPECT_TRUE(Marked()) << "the old tables stay";
        EXPECT_EQ(scalar("SELECT count(*) FROM znacznik"), "1");
        // The server-away case leaves the connection closed, so it is reopened before KrokWersji
        // queries the database.
        if (!DM->FDConnection.connected())
            DM->FDConnection.open();
        EXPECT_EQ(KrokWersji(), KrokAktualny);
        EXPECT_EQ(WersjaBazy, KrokAktualny);
    }
}

TEST_F(DatabaseCommands, RestoreAndImportWhileRunningOfferTheStopAndARefusalChangesNothing) {
    TFormMain& m = *FormMain;
    const QString sql = EmptyFile("dane.sql");
    exec("CREATE TABLE znacznik (x integer)");
    ASSERT_TRUE(m.UruchomZatrzymajSystem(1));

    // The restore's stop question gets No, so nothing is restored and the system keeps running.
    dialogs.fileAnswers = {folder.filePath("nieistotna.kobackup")};
    dialogs.messageAnswers = {ui::No};
    m.MenuBazaPrzywrocClick();
    EXPECT_EQ(Captions(dialogs), std::vector<std::string>{"Zatrzymanie systemu"});

    dialogs.messages.clear();
    dialogs.fileAnswers = {sql};
    // Yes confirms the import and No refuses the stop, so the import is abandoned with the tables
    // untouched.
    dialogs.messageAnswers = {ui::Yes, ui::No};
    m.MenuImportBazyClick();
    EXPECT_EQ(Captions(dialogs), (std::vector<std::string>{"Import danych", "Zatrzymanie systemu"}));
    EXPECT_TRUE(MozgIsRunning());
    EXPECT_TRUE(Marked());

    // Stopped, the import of an empty 1.0 file runs and the chain brings it
    // up to date.
    dialogs.messages.clear();
    dialogs.fileAnswers = {sql};
    // Two Yes answers confirm the import and the stop. The empty 1.0 file replaces the tables, and
    // the chain brings the schema to KrokAktualny.
    dialogs.messageAnswers = {ui::Yes, ui::Yes};
    m.MenuImportBazyClick();
    EXPECT_FALSE(MozgIsRunning());
    EXPECT_FALSE(Marked());
    EXPECT_EQ(Texts().back(), "Dane zostały zaimpotowane");
    EXPECT_EQ(WersjaBazy, KrokAktualny);
}

TEST_F(DatabaseCommands, AFailedMigrationAfterAnImportLeavesTheStepItReached) {
    TFormMain& m = *FormMain;
    const QString sql = EmptyFile("dane.sql");
    // The chain after the import fails at step 5, and the import reports a partial success.
    UstawPrzerwanieKroku(5);
    dialogs.fileAnswers = {sql};
    dialogs.messageAnswers = {ui::Yes};
    m.MenuImportBazyClick();
    UstawPrzerwanieKroku(0);
    EXPECT_EQ(Texts().back(), "Bazę zaimportowano, ale konwersja danych do aktualnej wersji nie powiodła się.");
    // WersjaBazy holds the step actually reached, below the current one, so the upgrade item is
    // offered.
    EXPECT_EQ(WersjaBazy, KrokWersji());
    EXPECT_LT(WersjaBazy, KrokAktualny);
    EXPECT_TRUE(m.MenuAktualizacjaBazy->isEnabled());
}

TEST_F(DatabaseCommands, ARemoteRestoreNeedsTheStopThenUpgradesAnOlderArchiveAndStartsAgain) {
    TFormMain& m = *FormMain;
    // An archive of the 1.0 schema: an empty 1.0 file imported, backed up.
    const QString sql = EmptyFile("dane.sql");
    ASSERT_TRUE(ImportujBaze(sql.toStdString()));
    QString archiwum;
    // The copy goes to the options' backup folder, with a name starting "kopia-", and its path is
    // returned through archiwum.
    ASSERT_TRUE(m.KopiaBazyDoFolderu(&m, archiwum));
    EXPECT_TRUE(archiwum.startsWith(folder.path() + "/kopia-")) << archiwum.toStdString();
    EXPECT_TRUE(QFile::exists(archiwum));
    // Replaces the 1.0 schema with a current one, so the archive is older than the database.
    ASSERT_TRUE(UtworzBaze());
    WersjaBazy = KrokWersji();
    exec("CREATE TABLE znacznik (x integer)");
    ASSERT_TRUE(m.UruchomZatrzymajSystem(1));

    // Refusing the stop refuses the whole restore, and the running system and the marker stay.
    dialogs.messageAnswers = {ui::No};
    EXPECT_FALSE(m.PrzywrocBazeZdalnie(&m, archiwum));
    EXPECT_TRUE(MozgIsRunning());
    EXPECT_TRUE(Marked());

    dialogs.messages.clear();
    dialogs.messageAnswers = {ui::Yes};
    // After Yes the restore runs silently, upgrades the older archive to KrokAktualny, starts the
    // system again and logs the archive's path.
    EXPECT_TRUE(m.PrzywrocBazeZdalnie(&m, archiwum));
    EXPECT_EQ(Captions(dialogs), std::vector<std::string>{"Zatrzymanie systemu"}) << "silent otherwise";
    EXPECT_FALSE(Marked()) << "restored";
    EXPECT_EQ(WersjaBazy, KrokAktualny);
    EXPECT_TRUE(MozgIsRunning()) << "started again";
    EXPECT_NE(ExceptionLog().find(archiwum.toStdString()), std::string::npos);
}

TEST_F(DatabaseCommands, AFailedRemoteRestoreClosesItsWindowAndIsLogged) {
    TFormMain& m = *FormMain;
    const QString brak = folder.filePath("brak.kobackup");
    // The archive does not exist. The restore fails, its window is gone, and "failed" appears in
    // the log.
    EXPECT_FALSE(m.PrzywrocBazeZdalnie(&m, brak));
    EXPECT_TRUE(m.findChildren<TFormBackupRestore*>().isEmpty());
    const std::string log = ExceptionLog();
    EXPECT_NE(log.find("failed"), std::string::npos) << log;
}

// The cloud's restore reaches the main thread through the event loop, also
// through the loop of a box the porter has open over the running model and
// its tables (the parking spaces here): the restore and the start after it
// would replace both under the box. It is refused while a box is open,
// before the stop is asked for; once the box is closed it runs.
TEST_F(DatabaseCommands, ARemoteRestoreIsRefusedWhileABoxIsOpen) {
    TFormMain& m = *FormMain;
    QString archiwum;
    ASSERT_TRUE(m.KopiaBazyDoFolderu(&m, archiwum));
    exec("CREATE TABLE znacznik (x integer)");
    ASSERT_TRUE(m.UruchomZatrzymajSystem(1));

    dialogs.messages.clear();
    dialogs.messageAnswers = {ui::Yes};
    std::optional<bool> przywrocona;
    // The executor queues a remote restore inside the dialog's event loop, then rejects the
    // dialog. The restore therefore runs while a box is open.
    UstawWykonawceModalnego([&](QDialog& okno) {
        QTimer::singleShot(0, &okno, [&] {
            przywrocona = m.PrzywrocBazeZdalnie(&m, archiwum);
            okno.reject();
        });
        return okno.exec();
    });
    m.MenuMiejscaParkingoweClick();
    // Removes the executor so later dialogs run unscripted.
    UstawWykonawceModalnego(nullptr);
    ASSERT_TRUE(przywrocona.has_value());
    EXPECT_FALSE(*przywrocona);
    EXPECT_TRUE(Marked()) << "the tables stay";
    EXPECT_TRUE(MozgIsRunning());
    EXPECT_TRUE(dialogs.messages.empty()) << "no stop asked for";
    EXPECT_NE(ExceptionLog().find("cloud restore refused"), std::string::npos);

    // With no box open, the same restore asks for the stop, gets the Yes, restores and starts
    // again.
    dialogs.messageAnswers = {ui::Yes};
    EXPECT_TRUE(m.PrzywrocBazeZdalnie(&m, archiwum));
    EXPECT_FALSE(Marked()) << "restored";
    EXPECT_TRUE(MozgIsRunning());
}

// The cloud asks for a copy whose data breaks off half-way: the restore
// fails, the cloud hears of the download and of nothing more, and the
// database is as it was.
TEST_F(DatabaseCommands, ACloudRestoreThatBreaksOffHalfWayReportsNoSuccessAndChangesNothing) {
    TFormMain& m = *FormMain;
    exec(kMakeLastTable);
    QString archiwum;
    ASSERT_TRUE(m.KopiaBazyDoFolderu(&m, archiwum));
    // A copy of the archive cut short, so the restore breaks off part-way through its data.
    QFile cut(TruncatedArchive(archiwum, folder.filePath("ucieta.kobackup")));
    ASSERT_TRUE(cut.open(QIODevice::ReadOnly));
    exec("CREATE TABLE znacznik (x integer)");
    // Changes the data after the backup, so the fingerprint taken here differs from what a
    // completed restore would leave.
    exec("DELETE FROM zzz_archiwum WHERE id > 10");
    const std::string before = scalar(kSchemaFingerprint);

    CloudLink link;
    // The first task check offers a restore, and the register and download answers lead to the
    // truncated file.
    link.service.answer("/facility/checkTasks", {200, R"({"doRestore":{"idFacilityBackup":3}})"});
    link.service.answer("/facility/getBackupRegister",
                        {200, R"({"idFacilityBackupRegister":5,"facilityBackupKey":"k5"})"});
    link.service.answer("/facility/getBackup", {200, cut.readAll().toStdString(), "application/octet-stream",
                                                {{"Content-Disposition", R"(attachment; filename="kopia.kobackup")"}}});
    link.cloud.Start();
    // A check the service has taken may not have been answered yet: the
    // task is the worker's once it asks for the copy's register entry.
    ASSERT_TRUE(PumpUntil([&] {
        link.cloud.TimerCloudTimer();
        return link.service.count("/facility/getBackupRegister") > 0;
    }));
    // Later checks offer no task, so the restore is not started again.
    link.service.answer("/facility/checkTasks", {200, "{}"});
    ASSERT_TRUE(PumpUntil([&] { return ExceptionLog().find("cloud restore from") != std::string::npos; }));
    // The worker takes the next task check only after the restore's action
    // has ended, with whatever report it was going to send.
    const std::size_t checks = link.service.count("/facility/checkTasks");
    ASSERT_TRUE(PumpUntil([&] {
        link.cloud.TimerCloudTimer();
        return link.service.count("/facility/checkTasks") > checks;
    }));

    std::vector<std::string> statuses;
    for (const auto& r : link.service.requests("/facility/doRestoreStatus"))
        for (const auto& [name, value] : r.fields)
            if (name == "restoreStatus")
                statuses.push_back(value);
    // Only the two restoreStatus values 1 and 2 were reported, in that order, and no further
    // report followed.
    EXPECT_EQ(statuses, (std::vector<std::string>{"1", "2"}));
    // The fingerprint and the marker match the state before the restore, so the failed restore
    // changed nothing.
    EXPECT_EQ(scalar(kSchemaFingerprint), before);
    EXPECT_TRUE(Marked());
    EXPECT_NE(ExceptionLog().find("the database is unchanged"), std::string::npos) << ExceptionLog();
}

TEST_F(DatabaseCommands, TheMenusBackUpToTheChosenFileAndRestoreItWithTheirWindowsShown) {
    TFormMain& m = *FormMain;
    // The operator closes each window once its tool has ended.
    QTimer closer;
    int closed = 0;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        for (auto* okno : m.findChildren<TFormBackupRestore*>())
            if (okno->isVisible() && !okno->Trwa() && okno->Wynik() != 1) {
                okno->ButtonClose->click();
                ++closed;
            }
    });
    closer.start(20);
    exec("CREATE TABLE znacznik (x integer)");
    const QString plik = folder.filePath("wybrana.kobackup");
    // No cloud link exists, so the backup asks nothing after the save.
    dialogs.fileAnswers = {plik};
    m.MenuBazaKopiaClick();
    EXPECT_TRUE(QFile::exists(plik));
    EXPECT_TRUE(dialogs.messages.empty()) << "no cloud, no question";

    // A name typed without the extension gets it.
    dialogs.fileAnswers = {folder.filePath("bez-rozszerzenia")};
    m.MenuBazaKopiaClick();
    EXPECT_TRUE(QFile::exists(folder.filePath("bez-rozszerzenia.kobackup")));
    EXPECT_FALSE(QFile::exists(folder.filePath("bez-rozszerzenia")));

    exec("DROP TABLE znacznik");
    dialogs.fileAnswers = {plik};
    m.MenuBazaPrzywrocClick();
    // Two save dialogs and one open dialog were shown, and the open dialog accepts existing files
    // only.
    ASSERT_EQ(dialogs.files.size(), 3u);
    EXPECT_EQ(dialogs.files[2].kind, ui::FileDialogKind::Open);
    EXPECT_TRUE(dialogs.files[2].existingOnly);
    EXPECT_TRUE(Marked()) << "restored";
    // Each of the three tools, two backups and one restore, left its window for the closer to
    // close.
    EXPECT_EQ(closed, 3);
    EXPECT_EQ(WersjaBazy, KrokAktualny);
    EXPECT_TRUE(dialogs.messages.empty()) << "both succeeded";
}

// The restore's window runs the event loop while its tool replaces the
// tables: a start the cloud asks for meanwhile is refused, and the system
// is not left running on tables replaced under it.
TEST_F(DatabaseCommands, AStartAskedForDuringARestoreIsRefused) {
    TFormMain& m = *FormMain;
    QTimer closer;
    CloseBackupWindowsWhenDone(closer);
    QString archiwum;
    ASSERT_TRUE(m.KopiaBazyDoFolderu(&m, archiwum));
    exec("CREATE TABLE znacznik (x integer)");
    std::optional<bool> zdalny;
    // The start is queued and runs inside the restore window's event loop, so it arrives while the
    // tables are being replaced.
    QTimer::singleShot(0, [&] { zdalny = m.UruchomZatrzymajSystem(1); });
    dialogs.fileAnswers = {archiwum};
    m.MenuBazaPrzywrocClick();
    ASSERT_TRUE(zdalny.has_value()) << "the start came during the restore";
    EXPECT_FALSE(*zdalny);
    EXPECT_FALSE(MozgIsRunning());
    EXPECT_FALSE(Marked()) << "restored";
    EXPECT_EQ(Events(27), 0);
}

TEST_F(DatabaseCommands, AReadyCloudLinkAsksWhetherToSendTheMenusBackup) {
    TFormMain& m = *FormMain;
    CloudLink link;
    link.cloud.Start();
    QTimer closer;
    CloseBackupWindowsWhenDone(closer);
    struct Case {
        const char* file;
        bool ready;
        ui::Button answer;
    };
    for (const Case c : {Case{"bez-chmury", false, ui::Yes}, Case{"nie", true, ui::No}, Case{"tak", true, ui::Yes}}) {
        SCOPED_TRACE(c.file);
        // Empty credentials make the link not ready, so the backup asks no question and sends
        // nothing.
        if (c.ready)
            link.cloud.SetCredentials(link.service.host(), "F1", "K1");
        else
            link.cloud.SetCredentials("", "", "");
        dialogs.messages.clear();
        dialogs.messageAnswers = {c.answer};
        const QString file = folder.filePath(QString::fromLatin1(c.file) + ".kobackup");
        dialogs.fileAnswers = {file};
        m.MenuBazaKopiaClick();
        EXPECT_TRUE(QFile::exists(file));
        if (c.ready) {
            ASSERT_EQ(dialogs.messages.size(), 1u);
            EXPECT_EQ(dialogs.messages[0].caption, "Integracja z chmurą");
            EXPECT_EQ(dialogs.messages[0].text, "Czy wysłać kopię bazy do chmury?");
        } else {
            EXPECT_TRUE(dialogs.messages.empty());
        }
        const bool sent = c.ready && c.answer == ui::Yes;
        // Without a send the test pumps long enough for an upload to have shown up, so that none
        // is counted.
        if (sent)
            ASSERT_TRUE(PumpUntil([&] { return link.Uploads() == 1; }));
        else
            Pump(300);
        EXPECT_EQ(link.Uploads(), sent ? 1u : 0u);
    }
    // The one upload across the three cases carries the file from the Yes case.
    EXPECT_EQ(link.service.requests("/facility/sendBackup")[0].parts.at(2).fileName, "tak.kobackup");
}

TEST_F(DatabaseCommands, ARemoteStopRefusedAtTheLoginReportsTheSystemRunning) {
    CloudLink link;
    // Every task check asks for a stop. The No given at the stop question refuses it, and the link
    // reports the system as working.
    link.service.answer("/facility/checkTasks", {200, R"({"control":{"stop":1}})"});
    ASSERT_TRUE(FormMain->UruchomZatrzymajSystem(1));
    ASSERT_TRUE(link.cloud.Dziala()) << "the system's start starts the link";
    dialogs.messageAnswers = {ui::No};
    // The start's own poll asks for the tasks.
    ASSERT_TRUE(PumpUntil([&] { return link.service.count("/facility/controlDone") > 0; }));
    EXPECT_TRUE(MozgIsRunning());
    // The last field of the first controlDone report says the system still works.
    EXPECT_EQ(link.service.requests("/facility/controlDone")[0].fields.back(),
              (std::pair<std::string, std::string>{"statusWorking", "1"}));
}

namespace {

// The list window of one kind: a name column, its table, no reference
// checks, and the question every list asks.
template <class Element>
OpisListy Lista(std::function<Objects*()> kontener, db::Table& tabela, const char* klucz) {
    // Reads the element's Nazwa through a static cast, which requires that the container holds
    // Element objects.
    const auto nazwa = [](const Object& e) { return QString::fromStdString(static_cast<const Element&>(e).Nazwa.str()); };
    OpisListy opis;
    opis.kontener = std::move(kontener);
    opis.kolumny = {{"Nazwa", nazwa}};
    // The table is captured by reference, so it must outlive the returned description. The DM
    // tables used below do.
    opis.tabela = [&tabela]() -> db::Table& { return tabela; };
    opis.klucz = klucz;
    // The question shows the element's name, as every list's delete question does.
    opis.pytanie = [nazwa](const Object& e) { return QStringLiteral("Czy na pewno usunąć %1?").arg(nazwa(e)); };
    return opis;
}

// An installation on a simulated bus, loaded from its database and started
// by the main window with its 10 ms timer and every live window open: boards
// 300 and 301, a gate on two outputs of board 300 whose open pulse lasts a
// minute, a passage without a reader that the start sensor sets off, with a
// hold input, an intermediate entry into a second passage and its go lamp on
// board 300, a logic link from the start sensor to the lamp of board 301,
// and an event action on that lamp.
class DeletingWhileRunning : public MainWindowOnDatabase {
protected:
    void SetUp() override {
        MainWindowOnDatabase::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Boards 300 and 301 on the simulator, both answering on the pty's bus.
        simulator.addBoard(300, 1);
        simulator.addBoard(301, 1);
        exec("INSERT INTO magistrale (IdMagistrali, Com, Wersja, Predkosc, Nazwa) VALUES (1, " +
             std::to_string(peer.com()) + ", 2, 19200, 'Wjazd')");
        exec("INSERT INTO karty (IdKarty, IdRodzajKarty, IdMagistrali, Adres, Nazwa) VALUES "
             "(10, 1, 1, 300, 'Karta wjazdu'), (11, 1, 1, 301, 'Karta wyjazdu')");
        exec("INSERT INTO wejscia (IdWejscia, IdKarty, Wejscie, Nazwa) VALUES "
             "(31, 10, 1, 'Przed bramą'), (32, 11, 1, 'Za bramą')");
        exec("INSERT INTO wyjscia (IdWyjscia, IdKarty, IdCentralaZarvoGsm, Wyjscie, Nazwa) VALUES "
             "(41, 10, 0, 1, 'Otwórz'), (42, 10, 0, 2, 'Zamknij'), (43, 10, 0, 3, 'Stój'), "
             "(44, 10, 0, 4, 'Jedź'), (45, 11, 0, 1, 'Lampa')");
        exec("INSERT INTO bramy (IdBramy, IdWyjsciaOtworz, IdWyjsciaZamknij, CzasImpulsOtworz, CzasImpulsZamknij, "
             "CzasOtwierania, CzasZamykania, IdWejsciaKrancowkaOtwarcia, IdWejsciaKrancowkaZamkniecia, Nazwa) "
             "VALUES (50, 41, 42, 60000, 60000, 100, 100, 0, 0, 'Szlaban')");
        exec("INSERT INTO przejazdy (IdPrzejazdu, Nazwa, IdBramy, BezCzytnika, IdCzytnika, IdWejsciaStart, "
             "MaxCzasNiekatywnosciZamkniecie, IdWejsciaKoniec, IdWyjsciaStop, TrybStop, IdWyjsciaCzujnikStartowy, "
             "TrybCzujnikStartowy, IdWyjsciaCzekaj, TrybCzekaj, IdWyjsciaJedz, TrybJedz, Posredni, "
             "FunkcjaWycofania, Opis) VALUES "
             "(100, 'Wjazd', 50, 1, 0, 31, 0, 32, 43, 0, 0, 0, 0, 0, 44, 0, false, false, ''), "
             "(101, 'Wjazd dalej', 50, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, true, false, '')");
        exec("INSERT INTO przejazdy_posrednie VALUES (120, 100, 101, true, 0, 0)");
        exec("INSERT INTO przejazdy_podtrzymanie VALUES (110, 100, 32)");
        exec("INSERT INTO synapsy (IdSynapsy, IdWejscia, IdWyjscia, Negacja, Opoznienie) VALUES (130, 31, 45, 0, 0)");
        exec("INSERT INTO zdarzenia_akcje VALUES (140, 1, 0, 0, 0, 45, true, 5, 0)");

        ZarejestrujOknaPortiera();
        // Monitors registered with a source that always returns 0, so the events windows open
        // without live data.
        ZarejestrujMonitoryZdarzen([] { return 0; });
        FormMain->show();
        // Every window kind is opened, so deletions meet all the live windows.
        for (int rodzaj = 0; rodzaj < LiczbaRodzajowOkien; ++rodzaj)
            FormMain->OtworzOkno(static_cast<RodzajOkna>(rodzaj));
        // The logic timer is started directly, because the start below does not start it.
        FormMain->TimerMozg->start();
    }

    // Every live window as the screen shows it, and every cell of its grids
    // whether scrolled into view or not.
    void PaintEveryWindow() {
        QImage obraz(300, 40, QImage::Format_RGB32);
        QPainter painter(&obraz);
        for (int rodzaj = 0; rodzaj < LiczbaRodzajowOkien; ++rodzaj) {
            OknoPodgladu* okno = FormMain->Wskaznik(static_cast<RodzajOkna>(rodzaj));
            if (!okno)
                continue;
            // grab() paints the widget as shown. The loop that follows paints the cells outside
            // the view as well.
            okno->Widget()->grab();
            for (ui::DrawGrid* siatka : okno->Widget()->findChildren<ui::DrawGrid*>())
                for (int wiersz = 0; wiersz < siatka->rowCount(); ++wiersz)
                    for (int kolumna = 0; kolumna < siatka->columnCount(); ++kolumna)
                        siatka->paintCell(painter, kolumna, wiersz, obraz.rect());
        }
    }

    // The operator deletes the element from its list window and says yes;
    // its table is open while the window is, as the menu opens it.
    void Usun(const OpisListy& opis, int id) {
        // The table is opened as the menu opens it and closed after the delete.
        opis.tabela().open();
        ui::DrawGrid siatka;
        ListaElementow lista(siatka, opis);
        // The grid row is the element's index in its container plus one.
        siatka.setRow(opis.kontener()->IndeksId(id) + 1);
        // Answers the delete question with Yes.
        dialogs.messageAnswers = {ui::Yes};
        lista.Usun();
        opis.tabela().close();
    }

    PtyPeer peer{7};
    BoardSimulator simulator{peer, 2};
};

} // namespace

TEST_F(DeletingWhileRunning, AGateAnOutputAPassageAndABoardGoToTheTrashAndTheNextStartFreesThem) {
    TFormMain& m = *FormMain;
    ASSERT_TRUE(m.UruchomZatrzymajSystem(1));
    ASSERT_EQ(Kosz->Ilosc(), 0);
    const auto* przejazd = static_cast<const Object_Przejazd*>(Przejazdy->Znajdz(100));
    const auto* brama = static_cast<const Object_Brama*>(Bramy->Znajdz(50));
    ASSERT_TRUE(przejazd && brama);

    // A vehicle on the start sensor: the gate opens on its pulse, the
    // passage lights its go lamp and sets its entry off, the link switches
    // the lamp of the other board on.
    simulator.setInputs(300, 0b1);
    ASSERT_TRUE(PumpUntil([&] {
        return przejazd->Stan == 6 && brama->WyjscieImpulsu && (simulator.board(300).outputs.value_or(0) & 0b1001) &&
               (simulator.board(301).outputs.value_or(0) & 0b1);
    })) << "passage state " << przejazd->Stan;
    // The intermediate entry into the second passage must have been set off by the gate opening.
    ASSERT_GE(static_cast<const Object_Przejazd_Posredni*>(PrzejazdyPosrednie->Znajdz(120))->Stan,
              Object_Przejazd_Posredni::Uzbrojony)
        << "the open gate set the entry off";
    PaintEveryWindow();

    struct Usuwany {
        const char* nazwa;
        OpisListy lista;
        const char* tabela;
        int id;
    };
    const Usuwany usuwane[] = {
        {"the open output the gate's pulse holds",
         Lista<Object_Wyjscie>([] { return static_cast<Objects*>(Wyjscia); }, DM->TableWyjscia, "IdWyjscia"), "wyjscia",
         41},
        {"the gate both passages and the events name",
         Lista<Object_Brama>([] { return static_cast<Objects*>(Bramy); }, DM->TableBramy, "IdBramy"), "bramy", 50},
        {"the passage under way, with its entry, hold input and lit lamp",
         Lista<Object_Przejazd>([] { return static_cast<Objects*>(Przejazdy); }, DM->TablePrzejazdy, "IdPrzejazdu"),
         "przejazdy", 100},
        {"the board of the start sensor and the gate's outputs",
         Lista<Object_Karta>([] { return static_cast<Objects*>(Karty); }, DM->TableKarty, "IdKarty"), "karty", 10},
    };
    int wKoszu = 0;
    for (const Usuwany& u : usuwane) {
        SCOPED_TRACE(u.nazwa);
        // The element is kept for checks after the delete. It stays readable because the delete
        // moves it to Kosz, which the next start empties.
        const Object* element = u.lista.kontener()->Znajdz(u.id);
        ASSERT_NE(element, nullptr);
        // Each element is linked from the running lane before its deletion and from nothing after
        // it.
        ASSERT_GT(LinksTo(*element), 0) << "the running lane uses it";
        Usun(u.lista, u.id);
        EXPECT_EQ(u.lista.kontener()->Znajdz(u.id), nullptr);
        EXPECT_EQ(LinksTo(*element), 0);
        EXPECT_EQ(Kosz->Ilosc(), ++wKoszu);
        EXPECT_EQ(scalar("SELECT count(*) FROM " + std::string(u.tabela) + " WHERE " + u.lista.klucz + " = " +
                         std::to_string(u.id)),
                  "0");
        // Lets the logic tick on the remaining elements before the windows paint again.
        Pump(50);
        PaintEveryWindow();
    }
    EXPECT_TRUE(MozgIsRunning());

    m.IdAdministratora = 1;
    m.RodzajAdministratora = TFormMain::Administrator;
    dialogs.messageAnswers = {ui::Yes};
    ASSERT_TRUE(m.UruchomZatrzymajSystem(0));
    // Stopping leaves the four deleted elements in the trash.
    EXPECT_EQ(Kosz->Ilosc(), 4) << "a stop frees nothing";
    PaintEveryWindow();

    ASSERT_TRUE(m.UruchomZatrzymajSystem(1));
    // The start empties the trash and reloads without the deleted passage, while the intermediate
    // one remains.
    EXPECT_EQ(Kosz->Ilosc(), 0) << "the start frees them";
    EXPECT_EQ(Przejazdy->Znajdz(100), nullptr) << "and loads without them";
    EXPECT_NE(Przejazdy->Znajdz(101), nullptr);
    Pump(50);
    PaintEveryWindow();
}
