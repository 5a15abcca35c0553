/*
 * Drives the options window against a temporary settings store and scripted dialogs. Each test
 * builds TFormOptions, which reads the stored values as it is created, changes its controls, and
 * presses OK or Cancel. The helpers then read back what OK wrote to the settings key or the
 * autostart entry. The cases cover defaults, round trips, fallbacks for texts that are not
 * numbers, the backup-time forms, the folder checks, the master code, font and file pickers, and
 * failed saves.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <fstream>
#include <functional>

#include "app/UnitOptions.h"
#include "core/Objects_globals.h"
#include "devices/Object_Zarvo_Centrala.h"
#include "devices/Urzadzenia.h"
#include "platform/registry/Registry.h"
#include "platform/ui/PozycjaOkna.h"
#include "tests/support/ModelSupport.h"
#include "tests/support/QtTestApplication.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TemporaryRegistry.h"

using platform::registry::Registry;
using platform::registry::RunKey;
using platform::ui::KluczUstawien;

namespace {

class OptionsTest : public ::testing::Test {
protected:
    // Each test needs the Qt application to exist before any widget is built.
    void SetUp() override { TestApplication(); }

    // Returns nullopt when the settings key cannot be opened for reading, as before any OK has
    // written it, so a missing key and a missing value both compare unequal to a number.
    std::optional<std::int32_t> Integer(const char* name) {
        Registry registry;
        if (!registry.openKey(KluczUstawien, false))
            return std::nullopt;
        return registry.readInteger(name);
    }
    std::optional<std::string> Text(const char* name) {
        Registry registry;
        if (!registry.openKey(KluczUstawien, false))
            return std::nullopt;
        return registry.readString(name);
    }
    // Opens the key with creation allowed, so values can be planted before a window is built and
    // reads them.
    void Store(const std::function<void(Registry&)>& write) {
        Registry registry;
        registry.openKey(KluczUstawien, true);
        write(registry);
    }

    // Each test runs on its own temporary store, which is what lets the tests assert that no
    // settings file exists after Cancel or a refused save.
    TemporaryRegistry registry_;
    // Records every message, font and file dialog the window raises and answers them from the
    // queued answers; a dialog with no queued answer counts as cancelled.
    ScriptedDialogs dialogs;
};

} // namespace

TEST_F(OptionsTest, FirstRunShowsDefaultsAndWritesNothing) {
    // A fresh store holds nothing, so every control shows its built-in default.
    TFormOptions form;
    EXPECT_FALSE(form.CheckBoxAutoStart->isChecked());
    EXPECT_EQ(form.EditDbAddress->text(), "127.0.0.1");
    EXPECT_EQ(form.EditDbPort->text(), "12345");
    // PortBazy parses the port edit, here 12345.
    EXPECT_EQ(form.PortBazy(), 12345u);
    EXPECT_EQ(form.EditDbName->text(), "kandor");
    EXPECT_EQ(form.EditDbUser->text(), "kandor");
    EXPECT_EQ(form.EditDbPassword->text(), "vemtis");
    EXPECT_EQ(form.EditDbPassword->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(form.EditFolderKopiiBezpieczenstwa->text().endsWith("/Documents"));
    // No day box checked gives a day mask of 0.
    EXPECT_EQ(form.MaskaDni(), 0);
    EXPECT_EQ(form.EditKopiaGodzina->text(), "0");
    EXPECT_EQ(form.EditUsuwanieZdarzenDni->text(), "60");
    EXPECT_EQ(form.EditWizualizacjaMonitor->text(), "1");
    EXPECT_EQ(form.EditPrzyciskiSzerokosc->text(), "");
    EXPECT_EQ(form.BtnPrzyciskiWielkoscCzcionki->text(), "8");
    EXPECT_EQ(form.EditCloudAddress->text(), "") << "no settings yet: no default host either";
    EXPECT_EQ(form.EditFacilityPort->text(), "443");
    EXPECT_EQ(form.EditEncoderPort->text(), "5400");
    // Only building the window must not create the settings file.
    EXPECT_FALSE(std::filesystem::exists(Registry().file())) << "nothing is written before OK";
}

TEST_F(OptionsTest, OkThenRestartReadsEverythingBack) {
    {
        TFormOptions form;
        form.CheckBoxSystemAutostart->setChecked(true);
        form.EditFolderKopiiBezpieczenstwa->setText("/srv/kopie");
        // Boxes 0 and 6 set bits 0 and 6 of the day mask: 1 + 64 = 65, the 0x41 checked below.
        form.CheckBoxDz[0]->setChecked(true);
        form.CheckBoxDz[6]->setChecked(true);
        form.EditKopiaGodzina->setText("2");
        form.EditKopiaMinuty->setText("5");
        form.CheckBoxUsuwanieZdarzen->setChecked(true);
        form.EditUsuwanieZdarzenDni->setText("30");
        form.EditWizualizacjaMonitor->setText("2");
        form.EditPrzyciskiSzerokosc->setText("120");
        form.EditPrzyciskiWysokosc->setText("50");
        form.BtnPrzyciskiWielkoscCzcionki->setText("12");
        form.BtnWielkoscCzcionkiZdarzen->setText("10");
        form.CheckBoxZdarzeniaMalejaco->setChecked(true);
        form.EditFacilityPort->setText("8443");
        form.EditCertFile->setText("/etc/ssl/kandor.crt");
        form.EditKeyFile->setText("/etc/ssl/kandor.key");
        form.EditEncoderPort->setText("5500");
        // The form is scoped so it is destroyed before the second window reads the store back.
        form.ButtonOk->click();
        EXPECT_EQ(form.result(), QDialog::Accepted);
    }
    EXPECT_EQ(Integer("DniKopiiBezpieczenstwa"), 0x41);
    // The hour and minutes are stored as one text, "2:5" with no zero padding.
    EXPECT_EQ(Text("GodzinaKopiiBezpieczenstwa"), "2:5");
    EXPECT_EQ(Text("CloudAddress"), "") << "the first OK stores the empty address";

    TFormOptions form;
    EXPECT_TRUE(form.CheckBoxSystemAutostart->isChecked());
    EXPECT_EQ(form.EditFolderKopiiBezpieczenstwa->text(), "/srv/kopie");
    EXPECT_EQ(form.MaskaDni(), 0x41);
    EXPECT_EQ(form.EditKopiaGodzina->text(), "2");
    EXPECT_EQ(form.EditKopiaMinuty->text(), "5");
    EXPECT_TRUE(form.CheckBoxUsuwanieZdarzen->isChecked());
    EXPECT_EQ(form.EditUsuwanieZdarzenDni->text(), "30");
    EXPECT_EQ(form.EditWizualizacjaMonitor->text(), "2");
    EXPECT_EQ(form.EditPrzyciskiSzerokosc->text(), "120");
    EXPECT_EQ(form.EditPrzyciskiWysokosc->text(), "50");
    EXPECT_EQ(form.BtnPrzyciskiWielkoscCzcionki->text(), "12");
    EXPECT_EQ(form.BtnWielkoscCzcionkiZdarzen->text(), "10");
    EXPECT_TRUE(form.CheckBoxZdarzeniaMalejaco->isChecked());
    EXPECT_EQ(form.EditCloudAddress->text(), "") << "no built-in host takes the empty address's place";
    EXPECT_EQ(form.EditFacilityPort->text(), "8443");
    EXPECT_EQ(form.EditCertFile->text(), "/etc/ssl/kandor.crt");
    EXPECT_EQ(form.EditKeyFile->text(), "/etc/ssl/kandor.key");
    EXPECT_EQ(form.EditEncoderPort->text(), "5500");
    // The database edits are not read from the store, so the port comes back as its default.
    EXPECT_EQ(form.EditDbPort->text(), "12345") << "database values are never stored";
}

TEST_F(OptionsTest, CancelWritesNothingAndKeepsTypedValues) {
    TFormOptions form;
    form.EditDbPort->setText("5433");
    form.CheckBoxDz[2]->setChecked(true);
    // Cancel leaves the edits as typed and writes nothing, yet the form still answers with the
    // typed values.
    form.ButtonCancel->click();
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_EQ(form.PortBazy(), 5433u) << "the next backup of the run uses the typed port";
    // Box 2 alone gives 1 << 2 = 4.
    EXPECT_EQ(form.MaskaDni(), 4);
    EXPECT_FALSE(std::filesystem::exists(Registry().file()));
}

TEST_F(OptionsTest, TextsThatAreNotNumbersSaveTheirFallbacks) {
    TFormOptions form;
    for (QLineEdit* edit : {form.EditUsuwanieZdarzenDni, form.EditWizualizacjaMonitor, form.EditPrzyciskiSzerokosc,
                            form.EditPrzyciskiWysokosc, form.EditFacilityPort, form.EditEncoderPort}) {
        // The validator is removed so text that is not a number can reach the edit.
        edit->setValidator(nullptr); // as if typed past the filter, or left empty
        edit->setText("x");
    }
    form.BtnPrzyciskiWielkoscCzcionki->setText("duża");
    // The events' font is set to 13 points and its caption cleared, so its fallback is the
    // button's own font size.
    QFont font = form.BtnWielkoscCzcionkiZdarzen->font();
    font.setPointSize(13);
    form.BtnWielkoscCzcionkiZdarzen->setFont(font);
    form.BtnWielkoscCzcionkiZdarzen->setText("");
    form.ButtonOk->click();

    // Each case pairs a stored name with the value OK writes when its text is not a number; the
    // buttons-font fallback is that button's current point size.
    const struct {
        const char* value;
        int fallback;
    } cases[] = {
        {"UsuwajZdarzeniaDni", 0},
        {"WizualizacjaMonitor", 1},
        {"PrzyciskiSzerokosc", 0},
        {"PrzyciskiWysokosc", 40},
        {"PrzyciskiWielkoscCzcionki", form.BtnPrzyciskiWielkoscCzcionki->font().pointSize()},
        {"ZdarzeniaWielkoscCzcionki", 13},
        {"FacilityPort", 443},
        {"EncoderPort", 5400},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Integer(c.value), c.fallback) << c.value;
    EXPECT_EQ(form.PortBazy(), 12345u);
    form.EditDbPort->setText("");
    // An empty database port parses as 0.
    EXPECT_EQ(form.PortBazy(), 0u) << "a database port that is not a number is 0";
}

TEST_F(OptionsTest, BackupTimeForms) {
    // Each row is a stored time text and the hour and minutes the window shows for it, including
    // texts with no colon, extra digits or letters.
    const struct {
        const char* stored;
        const char* hour;
        const char* minutes;
    } cases[] = {
        {"2:5", "2", "5"},   {"7", "0", "0"},     {"12:345", "12", "34"}, {"ab:cd", "0", "0"},
        {"x15", "0", "15"},  {":30", "0", "30"},  {"", "0", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // The text is planted before the window is built, because the window reads it as it is
        // created.
        Store([&](Registry& r) { r.writeString("GodzinaKopiiBezpieczenstwa", c.stored); });
        TFormOptions form;
        EXPECT_EQ(form.EditKopiaGodzina->text(), c.hour);
        EXPECT_EQ(form.EditKopiaMinuty->text(), c.minutes);
    }
    // LinieHarmonogramu turns each set bit of the mask into one line: bit 0 gives day 1 and bit 6
    // gives day 7, each with the time as "02:05".
    EXPECT_EQ(TFormOptions::LinieHarmonogramu(0x41, 2, 5), (QStringList{"1 02:05", "7 02:05"}));
    // An empty mask gives no lines.
    EXPECT_TRUE(TFormOptions::LinieHarmonogramu(0, 2, 5).isEmpty());
}

TEST_F(OptionsTest, FolderChecksStopTheSaveBeforeAnythingIsWritten) {
    const struct {
        const char* name;
        const char* folder;
        int days;
        const char* message;
    } cases[] = {
        {"days without folder", "", 1,
         "W przypadku wybrania dnia wykonywania kopii bazy danych, należy wskazać folder wykonywania kopii "
         "bezpieczeństwa bazy danych."},
        {"relative folder, no day", "kopie", 0,
         "Nalezy wskazać bezwzględną ścieżkę folderu kopii bezpieczeństwa bazy danych np. d:\\kopia."},
        {"empty folder, no day", "", 0,
         "Nalezy wskazać bezwzględną ścieżkę folderu kopii bezpieczeństwa bazy danych np. d:\\kopia."},
    };
    // Autostart is checked in each case so the test also shows the folder check stops the save
    // before the autostart entry is written.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The message list is cleared per case so each case must raise exactly one warning.
        dialogs.messages.clear();
        TFormOptions form;
        form.EditFolderKopiiBezpieczenstwa->setText(c.folder);
        form.CheckBoxDz[0]->setChecked(c.days != 0);
        form.CheckBoxAutoStart->setChecked(true);
        // The window is shown so that staying visible after OK proves it was not closed.
        form.show();
        form.ButtonOk->click();
        EXPECT_TRUE(form.isVisible()) << "the window stays open";
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(dialogs.messages[0].caption, "Wskaż folder kopii bazy danych");
        EXPECT_EQ(dialogs.messages[0].text, QString::fromUtf8(c.message));
        EXPECT_EQ(dialogs.messages[0].icon, platform::ui::Icon::Warning);
        EXPECT_FALSE(std::filesystem::exists(Registry().file()));
        EXPECT_FALSE(std::filesystem::exists(Registry::autostartFolder()));
    }
}

TEST_F(OptionsTest, AutostartEntryNamesThisProgramQuoted) {
    {
        TFormOptions form;
        form.CheckBoxAutoStart->setChecked(true);
        form.ButtonOk->click();
    }
    Registry run;
    ASSERT_TRUE(run.openKey(RunKey, false));
    const std::string program = QCoreApplication::applicationFilePath().toStdString();
    // The entry is the program's path in double quotes followed by " /as".
    EXPECT_EQ(run.readString(WpisAutostartu), "\"" + program + "\" /as");
    EXPECT_TRUE(TFormOptions().CheckBoxAutoStart->isChecked());

    // An entry naming another program's path does not count as this program's autostart, so the
    // box reads unchecked.
    run.writeString(WpisAutostartu, "\"/opt/inny/kandor\" /as");
    EXPECT_FALSE(TFormOptions().CheckBoxAutoStart->isChecked()) << "another copy's entry";

    TFormOptions form;
    // Unchecking and OK removes the value from the Run key.
    form.CheckBoxAutoStart->setChecked(false);
    form.ButtonOk->click();
    EXPECT_FALSE(run.valueExists(WpisAutostartu));
}

TEST_F(OptionsTest, MasterCodeGoesToTheControllers) {
    // The devices are registered and a model built so that Centrale exists for the options to pass
    // the code to.
    RejestrujUrzadzenia();
    GlobalModel model;
    ASSERT_NE(Centrale, nullptr);
    TFormOptions().WczytajOpcje();
    // With no stored code, the controllers keep the value they already held.
    EXPECT_EQ(Centrale->KodGlowny, 6035) << "missing: the controllers keep theirs";

    Store([](Registry& r) { r.writeInteger("KodGlowny", 1234); });
    // Building the window reads the options, which passes the stored 1234 to the controllers.
    TFormOptions form;
    EXPECT_EQ(Centrale->KodGlowny, 1234);

    Store([](Registry& r) { r.writeInteger("KodGlowny", 70000); });
    TFormOptions().WczytajOpcje();
    // 70000 exceeds 65535, the largest 16-bit value, so it is ignored and 1234 stays.
    EXPECT_EQ(Centrale->KodGlowny, 1234) << "not a 16-bit code";
}

TEST_F(OptionsTest, FontDialogSetsOnlyTheSize) {
    TFormOptions form;
    form.BtnWielkoscCzcionkiZdarzen->setText("nie");
    // The font the scripted dialog returns; only its size, 14, should reach the caption.
    dialogs.fontAnswers = {QFont("DejaVu Sans", 14)};
    form.BtnWielkoscCzcionkiZdarzen->click();
    ASSERT_EQ(dialogs.fonts.size(), 1u);
    // The dialog starts on Tahoma, at 8 points because the caption "nie" is not a number.
    EXPECT_EQ(dialogs.fonts[0].initial.family(), "Tahoma");
    EXPECT_EQ(dialogs.fonts[0].initial.pointSize(), 8) << "a caption that is not a number starts at 8";
    EXPECT_EQ(form.BtnWielkoscCzcionkiZdarzen->text(), "14");

    // No font answer is queued, so this dialog counts as cancelled and the caption keeps its
    // value.
    form.BtnPrzyciskiWielkoscCzcionki->click(); // cancelled
    EXPECT_EQ(form.BtnPrzyciskiWielkoscCzcionki->text(), "8");
}

TEST_F(OptionsTest, CertificateAndKeyEditsTurnRedWithoutAFile) {
    TFormOptions form;
    // Spaces around the path are trimmed when the window is shown, and a path with no file paints
    // the edit's base red.
    form.EditCertFile->setText("  /nie/ma/takiego.crt ");
    // The parent of the autostart folder is a folder, which counts as no file.
    form.EditKeyFile->setText(QString::fromStdString(Registry::autostartFolder().parent_path().string()));
    form.show();
    EXPECT_EQ(form.EditCertFile->text(), "/nie/ma/takiego.crt") << "trimmed";
    EXPECT_EQ(form.EditCertFile->palette().color(QPalette::Base), QColor(Qt::red));
    EXPECT_EQ(form.EditKeyFile->palette().color(QPalette::Base), QColor(Qt::red)) << "a folder is not a file";

    // The program's own executable is an existing file, so picking it clears the red.
    dialogs.fileAnswers = {QCoreApplication::applicationFilePath()};
    form.ButtonCertFile->click();
    ASSERT_EQ(dialogs.files.size(), 1u);
    // The filter is passed in the form "pattern|pattern".
    EXPECT_EQ(dialogs.files[0].filter, "*.crt|*.crt");
    EXPECT_NE(form.EditCertFile->palette().color(QPalette::Base), QColor(Qt::red));
    EXPECT_EQ(form.LabelMonitors->text(), "Wykryto monitorów: 1");
}

TEST_F(OptionsTest, MonitorNumberKeptAtOneOrMore) {
    TFormOptions form;
    // Zero, empty and negative texts are each raised to 1 when the edit is left.
    for (const char* text : {"0", "", "-3"}) {
        form.EditWizualizacjaMonitor->setValidator(nullptr);
        form.EditWizualizacjaMonitor->setText(text);
        form.EditWizualizacjaMonitorExit();
        EXPECT_EQ(form.EditWizualizacjaMonitor->text(), "1") << text;
    }
    form.EditWizualizacjaMonitor->setText("2");
    // A valid number of 2 or more is kept as typed.
    form.EditWizualizacjaMonitorExit();
    EXPECT_EQ(form.EditWizualizacjaMonitor->text(), "2");
}

TEST_F(OptionsTest, ScheduleSendReportsTheMissingCloudLink) {
    TFormOptions form;
    // Without a cloud link the send fails and reports it in one message.
    form.ButtonSendBackupSchedule->click();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].caption, "Błąd integracji");
    EXPECT_EQ(dialogs.messages[0].text, "Nie udało się zaktualizować harmonogramu kopii w chmurze.");
}

// A save the settings' file or the autostart folder refuses (a full disk,
// a broken folder) is not a saved one: the window stays open and says so,
// so the operator does not leave believing the backup schedule is kept.
TEST_F(OptionsTest, ASaveTheRegistryRefusesKeepsTheWindowOpenAndSaysSo) {
    // Each case names what is blocked and builds something in the way of the file the save must
    // write.
    const struct {
        const char* name;
        bool autostart;
        std::filesystem::path (*block)(); // what stands where a file must go
    } cases[] = {
        {"settings file", false, [] { return Registry().file(); }},
        {"autostart entry", true, [] { return Registry::autostartFolder(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A nested temporary store gives each case a fresh start, so the first case's blocking
        // folder cannot affect the second.
        TemporaryRegistry own;
        dialogs.messages.clear();
        const auto blocked = c.block();
        // For the autostart case a plain file takes the folder's place; for the settings case a
        // folder takes the file's place.
        if (c.autostart) {
            std::filesystem::create_directories(blocked.parent_path());
            std::ofstream(blocked) << "not a folder";
        } else {
            std::filesystem::create_directories(blocked);
        }
        TFormOptions form;
        // A valid absolute folder and one day are set so the folder checks pass and the save
        // reaches the write.
        form.EditFolderKopiiBezpieczenstwa->setText("/srv/kopie");
        form.CheckBoxDz[0]->setChecked(true);
        form.CheckBoxAutoStart->setChecked(c.autostart);
        form.show();
        form.ButtonOk->click();
        EXPECT_TRUE(form.isVisible()) << "the window stays open";
        // The result is not Accepted, so the failed save is not reported as a saved one.
        EXPECT_NE(form.result(), QDialog::Accepted);
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(dialogs.messages[0].icon, platform::ui::Icon::Error);
        // The error must name the path that could not be written.
        const auto named = c.autostart ? Registry::autostartFolder() : Registry().file();
        EXPECT_TRUE(dialogs.messages[0].text.contains(QString::fromStdString(named.string())))
            << dialogs.messages[0].text.toStdString();
    }
}
