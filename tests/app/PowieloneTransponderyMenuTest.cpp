// "Wyszukaj powielone transpondery" from the main window's menu, on the
// test's own database.
#include <gtest/gtest.h>

#include <QAction>
#include <QDateTime>

#include <string>
#include <vector>

#include "cloud/TDMCloud.h"
#include "core/Object_Identyfikator.h"
#include "core/Object_Uzytkownik.h"
#include "core/Objects_globals.h"
#include "database/TDM.h"
#include "residents/UnitPowieloneTranspondery.h"
#include "tests/app/MainWindowFixture.h"

namespace {

// Fills the database with user 5 and three of its identifiers and logs in a role for which the
// menu item acts; both tests trigger that item, one with the system stopped and one running.
class CollidingTransponders : public MainWindowOnDatabase {
protected:
    void SetUp() override {
        MainWindowOnDatabase::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        exec("INSERT INTO uzytkownicy (IdUzytkownika, IdGrupyUzytkownikow, Imie, Nazwisko, Rodzaj, Wynajmujacy) "
             "VALUES (5, 0, 'Jan', 'Nowak', 1, false)");
        // Identifiers 1 and 2 share the serial '1234' but differ in Rodzaj; all three belong to
        // user 5, whose count the tests read.
        exec("INSERT INTO identyfikatory (IdIdentyfikatora, Rodzaj, NumerSeryjny, Licznik, IdUzytkownika, IdLokalu, "
             "LicznikUzycia) VALUES (1, 2, '1234', 0, 5, 0, 0), (2, 1, '1234', 0, 5, 0, 0), "
             "(3, 2, '0', 0, 5, 0, 0)");
        FormMain->IdAdministratora = 1;
        FormMain->RodzajAdministratora = TFormMain::ProjektantWizualizacji;
        // Applies the role just set to the menu, so trigger() below acts on the item.
        FormMain->UstawMenuWgRoli();
    }
    void TearDown() override {
        // The running test points DMCloud at a TDMCloud on its own stack, so it is cleared here
        // and nothing reaches that object after it is gone.
        DMCloud = nullptr;
        MainWindowOnDatabase::TearDown();
    }
    // The model's identifier count for the user; the cast takes Znajdz's result to be a user
    // object.
    static int Count(int user) { return static_cast<Object_Uzytkownik*>(Uzytkownicy->Znajdz(user))->LiczbaIdentyfikatorow; }
};

} // namespace

// Stopped, over the configuration read afresh: nothing collides, so the
// message and no window; the identifiers are counted again after.
TEST_F(CollidingTransponders, NothingCollidingShowsTheMessageAndNoWindow) {
    FormMain->MenuPowieloneTranspondery->trigger();
    EXPECT_TRUE(logins.shown.empty());
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, "Nie ma powielonych identyfikatorów.");
    EXPECT_EQ(dialogs.messages[0].caption, FormMain->windowTitle());
    EXPECT_EQ(dialogs.messages[0].icon, platform::ui::Icon::Error);
    // Recounted from the three rows inserted above.
    EXPECT_EQ(Count(5), 3);
    // The identifiers' table is closed again after the search.
    EXPECT_FALSE(DM->TableIdentyfikatory.active());
}

// Running, over the model as it stands (a transponder only the model has
// collides); the rentals wait while the window is open.
TEST_F(CollidingTransponders, RunningTheWindowListsWhatTheModelHolds) {
    TDMCloud cloud;
    DMCloud = &cloud;
    FormMain->UstawZegar([] { return QDateTime(QDate(2026, 12, 9), QTime(10, 0, 0)); });
    ASSERT_TRUE(FormMain->UruchomZatrzymajSystem(1));
    FormMain->TimerMozgTimer();
    // Identifier 900 exists only in the model, so seeing it listed shows that the window reads the
    // model, not the table; it is listed together with identifier 1.
    Identyfikatory->DodajRekord(900, 5, 0, 2, "ff1234", 0, 0, {}, {}, {})->Polacz();
    std::vector<int> listed;
    bool waited = false, tablesOpen = false;
    // Runs while the window is shown. It records the window's entries and whether the tables are
    // open, then raises the rentals flag and ticks; the flag must still be raised afterwards while
    // the window is open.
    logins.others = [&](QDialog& dialog) {
        for (const auto& w : static_cast<TFormPowieloneTranspondery&>(dialog).Wpisy())
            listed.push_back(w.id);
        tablesOpen = DM->TableUzytkownicy.active() && DM->TableLokale.active();
        cloud.rentalsChanged = true;
        FormMain->TimerMozgTimer();
        waited = cloud.rentalsChanged;
        return int(QDialog::Accepted);
    };
    FormMain->MenuPowieloneTranspondery->trigger();
    EXPECT_EQ(logins.shown, std::vector<std::string>{"FormPowieloneTranspondery"});
    EXPECT_EQ(listed, (std::vector<int>{900, 1}));
    EXPECT_TRUE(tablesOpen);
    EXPECT_TRUE(waited);
    EXPECT_TRUE(dialogs.messages.empty());
    // 900 is counted along with the three from the database.
    EXPECT_EQ(Count(5), 4);
    EXPECT_TRUE(MozgIsRunning());
}
