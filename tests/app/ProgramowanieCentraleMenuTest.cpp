// "Centrale ZARVO" of the main window: the programming window only while
// the system runs, one of it, the stop refused while it exists, and the
// residents' flats it opens through the program.
#include <QPushButton>
#include <QTabWidget>

#include <string>
#include <vector>

#include "controllers/TFormProgramowanieCentrale.h"
#include "database/TDM.h"
#include "residents/UnitUzytkownicyGrupy.h"
#include "tests/app/MainWindowFixture.h"

namespace {

namespace ui = platform::ui;

using ProgramowanieCentraleMenu = MainWindowOnDatabase;

TEST_F(ProgramowanieCentraleMenu, OneWindowWhileRunningAndNoStopWhileItExists) {
    // Without the fixture's database nothing below can run.
    if (IsSkipped())
        return;
    TFormMain& m = *FormMain;
    // Nobody is logged in, so the click neither asks anything nor opens a window.
    m.MenuProgramowanieCentraleClick();
    EXPECT_TRUE(dialogs.messages.empty()) << "nobody logged in: nothing";
    EXPECT_EQ(FormProgramowanieCentrale, nullptr);

    m.IdAdministratora = 1;
    m.RodzajAdministratora = TFormMain::Administrator;
    // An administrator's role enables the menu item while the system is still stopped.
    m.UstawMenuWgRoli();
    ASSERT_TRUE(m.MenuProgramowanieCentrale->isEnabled());
    // The question whether to start the system is answered No, so the system stays stopped and no
    // window is made.
    dialogs.messageAnswers = {ui::No};
    m.MenuProgramowanieCentrale->trigger();
    ASSERT_EQ(Captions(dialogs), std::vector<std::string>{"System nieaktywny"});
    EXPECT_EQ(dialogs.messages[0].text, "Należy uruchomić system, aby zaprogramować Centrale ZARVO.\nCzy uruchomić teraz?");
    EXPECT_EQ(dialogs.messages[0].icon, ui::Icon::Warning);
    EXPECT_FALSE(MozgIsRunning());
    EXPECT_EQ(FormProgramowanieCentrale, nullptr);

    // Answered Yes, the same trigger starts the system and then opens the window as a child of the
    // main window.
    dialogs.messageAnswers = {ui::Yes};
    m.MenuProgramowanieCentrale->trigger();
    EXPECT_TRUE(MozgIsRunning());
    auto* okno = qobject_cast<TFormProgramowanieCentrale*>(FormProgramowanieCentrale);
    ASSERT_NE(okno, nullptr);
    EXPECT_TRUE(okno->isVisible());
    EXPECT_EQ(okno->parentWidget(), &m);
    dialogs.messages.clear();
    // A second trigger while the window is open reuses it and asks nothing.
    m.MenuProgramowanieCentrale->trigger();
    EXPECT_EQ(FormProgramowanieCentrale, okno) << "one window";
    EXPECT_TRUE(dialogs.messages.empty());

    // Stopping is refused with a communication error while the programming window exists, and the
    // system keeps running.
    EXPECT_FALSE(m.UruchomZatrzymajSystem(0));
    EXPECT_EQ(Captions(dialogs), std::vector<std::string>{"Błąd komunikacji"});
    EXPECT_TRUE(MozgIsRunning());

    // "Lokale": the residents window over the programming window, on the
    // flats' and areas' tabs, its tables open while it is shown.
    struct Widziane {
        // Whether the dialog shown is the residents window, parented to the programming window.
        bool rezydenci = false;
        // Whether the programming window is hidden while the dialog is up.
        bool ukryte = false;
        bool lokale = false;
        // The enabled state of each tab, in order; exactly two are expected to be enabled.
        std::vector<bool> zakladki;
        bool tabele = false;
    } w;
    logins.others = [&](QDialog& d) {
        auto* r = dynamic_cast<TFormUzytkownicyGrupy*>(&d);
        w.rezydenci = r && r->parentWidget() == okno;
        w.ukryte = !okno->isVisible();
        if (r) {
            w.lokale = r->PageControlUzytkownicy->currentWidget() == r->TabSheetLokale;
            for (int i = 0; i < r->PageControlUzytkownicy->count(); ++i)
                w.zakladki.push_back(r->PageControlUzytkownicy->isTabEnabled(i));
        }
        w.tabele = DM->TableLokale.active() && DM->TableObszary.active() && DM->TableIdentyfikatory.active();
        return int(QDialog::Rejected);
    };
    okno->ButtonLokale->click();
    EXPECT_TRUE(w.rezydenci);
    EXPECT_TRUE(w.ukryte);
    EXPECT_TRUE(w.lokale);
    EXPECT_EQ(std::count(w.zakladki.begin(), w.zakladki.end(), true), 2);
    EXPECT_TRUE(w.tabele);
    // Once the dialog is gone, the programming window is shown again and the flats' table is
    // closed.
    EXPECT_TRUE(okno->isVisible());
    EXPECT_FALSE(DM->TableLokale.active());

    okno->close();
    // Delivering the pending deferred deletes lets the closed window be destroyed, after which the
    // global is null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(FormProgramowanieCentrale, nullptr);
    // With the window gone, the stop goes ahead once its question is answered Yes.
    dialogs.messageAnswers = {ui::Yes};
    EXPECT_TRUE(m.UruchomZatrzymajSystem(0));
    EXPECT_FALSE(MozgIsRunning());
}

} // namespace
