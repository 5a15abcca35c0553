/*
 * Drives the event report and change report windows against a test database, with message, printer
 * and file dialogs scripted by the fixture. The fixtures fill the database, and for events also
 * the in-memory containers, then open a window on a fixed day. Tests set filters, columns or the
 * printer, click Raport or an export, and wait with Finish until the window is no longer busy. The
 * prepared report is read back from the preview band by band, and event rows are named by their
 * clock time, so expectations read as lists of event labels.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/ListaZaznaczen.h"
#include "app/UnitRaport.h"
#include "app/UnitRaportZmian.h"
#include "core/Object_Brama.h"
#include "core/Object_Rodzaj_Zdarzenia.h"
#include "core/Object_Rodzaj_Zdarzenia_Wbudowane.h"
#include "core/Objects_globals.h"
#include "database/TDM.h"
#include "devices/Object_Zarvo_Centrala.h"
#include "devices/Object_Zarvo_Klawiatura.h"
#include "devices/Urzadzenia.h"
#include "platform/registry/Registry.h"
#include "platform/report/Layout.h"
#include "platform/report/Preview.h"
#include "platform/report/Printer.h"
#include "platform/ui/PozycjaOkna.h"
#include "tests/designer/DesignerFixture.h"
#include "tests/support/LocalZone.h"
#include "tests/support/ModelSupport.h"
#include "tests/support/PdfText.h"
#include "tests/support/QtTestApplication.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TemporaryRegistry.h"
#include "tests/support/TestDataModule.h"

namespace rpt = platform::report;
namespace ui = platform::ui;

namespace {

// The day all the events fall around; the windows' ranges are set to it.
const QDate Day(2024, 5, 10);

// Builds the window's report, or exports it, and waits until it is done.
bool Finish(OknoRaportu& form) {
    // Polls the busy flag every 5 ms through a short nested event loop, so the window's queued
    // work can run in the meantime; returns false if the window is still busy after a minute.
    QElapsedTimer waited;
    waited.start();
    while (form.Zajete()) {
        if (waited.elapsed() > 60000)
            return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// Clicks, waits, and returns whatever the preview holds, which is null if no report was made; a
// timeout is recorded as a failure, but the preview's report is still returned.
std::shared_ptr<const rpt::PreparedReport> Build(OknoRaportu& form, const std::function<void()>& click) {
    click();
    EXPECT_TRUE(Finish(form)) << "the report was not made within a minute";
    return form.frxPreview->report();
}

// The texts of every data row, cell by cell.
std::vector<std::vector<std::string>> DataRows(const rpt::PreparedReport& report) {
    std::vector<std::vector<std::string>> rows;
    // Only placed bands whose definition is a MasterData band count; band.band indexes the
    // definition's bands, so titles, headers and footers are skipped.
    for (const rpt::PreparedPage& page : report.pages)
        for (const rpt::PlacedBand& band : page.bands)
            if (report.definition.bands[static_cast<std::size_t>(band.band)].kind == rpt::BandKind::MasterData)
                rows.push_back(band.texts);
    return rows;
}

void Check(ListaZaznaczen* list, std::vector<int> positions) {
    // Unticks the whole list first, so exactly the given positions stay ticked; an empty list
    // leaves nothing ticked.
    list->ZaznaczWszystkie(false);
    for (int p : positions)
        list->item(p)->setCheckState(Qt::Checked);
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    // A missing or unreadable file reads as empty, which fails the comparison instead of throwing.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The designer's fixture: a database with the schema, the containers, the
// scripted dialogs; the current printer portrait again.
class ReportWindowTest : public DesignerTest {
protected:
    void SetUp() override {
        DesignerTest::SetUp();
        // The current printer is shared by every test; the printer test turns it to landscape, and
        // resetting it keeps later column widths at the portrait page's.
        rpt::CurrentPrinter().setPageOrientation(QPageLayout::Portrait);
    }
};

// Vehicle events v1..v9 and controller events p1..p4 around 2024-05-10,
// each known by its time; kinds 7 and 9 carry the tags 1 and 2.
class EventReportTest : public ReportWindowTest {
protected:
    void SetUp() override {
        ReportWindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        exec("INSERT INTO grupy_zdarzen (IdGrupyZdarzen, Nazwa, Priorytet) VALUES (50, 'Alarmy', 1)");
        // Kind 7's name holds a semicolon, which the CSV export must quote; tag 2's underscore is
        // shown in the window as a blank.
        exec("INSERT INTO rodzaj_zdarzenia (IdRodzajZdarzenia, Nazwa, Grupa) VALUES (3, 'Pożar', 50), "
             "(5, 'Zalanie', 50), (7, 'Brama; wjazd główny', 50), (9, 'Włamanie', 50), (11, 'Inne', 50)");
        exec("INSERT INTO tagi (IdTag, Nazwa) VALUES (1, 'siódemka'), (2, 'z_odstępem'), (3, 'inny')");
        exec("INSERT INTO rodzaj_zdarzenia_tagi (IdRodzajZdarzenia, IdTag) VALUES (7, 1), (9, 2), (11, 3)");
        exec("INSERT INTO identyfikatory (IdIdentyfikatora, Rodzaj, NumerSeryjny) VALUES (1, 1, 'AB12cd'), "
             "(2, 2, '1234')");
        exec("INSERT INTO uzytkownicy (IdUzytkownika, Imie, Nazwisko) VALUES (1, 'Łucja', 'Żółkiewska')");
        exec("INSERT INTO bramy (IdBramy, Nazwa) VALUES (1, 'Szlaban')");
        // Rows 107 and 108 sit at the two edges of the day: 107 at 23:59:59.5 is inside a range
        // ending at 23:59:59.999, while 108 on the evening before is outside.
        exec("INSERT INTO zdarzenia (IdZdarzenia, IdRodzajZdarzenia, IdRodzajZdarzeniaWbudowane, "
             "DataCzasWystapienie, IdUzytkownika, IdBramy, IdIdentyfikatora) VALUES "
             "(101, 3, NULL, '2024-05-10 10:01', 1, 1, 1), (102, 5, NULL, '2024-05-10 10:02', NULL, 1, NULL), "
             "(103, 7, NULL, '2024-05-10 10:03', NULL, NULL, NULL), (104, 9, NULL, '2024-05-10 10:04', NULL, NULL, NULL), "
             "(105, 11, NULL, '2024-05-10 10:05', NULL, NULL, NULL), (106, NULL, 10, '2024-05-10 10:06', NULL, NULL, NULL), "
             "(107, 3, NULL, '2024-05-10 23:59:59.5', NULL, NULL, NULL), "
             "(108, 3, NULL, '2024-05-09 23:59:59', NULL, NULL, NULL), "
             "(109, 5, NULL, '2024-05-10 10:09', NULL, NULL, 2)");
        // Controller event 204 falls at midnight after the day and is never listed; 201 carries
        // transponder 4660, which is 1234 in hexadecimal, and 203 carries the PIN 1234.
        exec("INSERT INTO zdarzenia_centrali (IdZdarzeniaCentrali, IdRodzajZdarzeniaWbudowane, DataCzasWystapienie, "
             "Transponder, Lokal, IdCentralaZarvoGsm, KodPin, IdZarvoKlawiatury) VALUES "
             "(201, 15, '2024-05-10 11:01', 4660, 12, 1, NULL, 1), (202, 15, '2024-05-10 11:02', NULL, 14, 1, NULL, NULL), "
             "(203, 16, '2024-05-10 11:03', NULL, 15, 2, 1234, 2), (204, 15, '2024-05-11 00:00', NULL, 12, 1, NULL, 1)");
        // The model's kinds get different names from the table's; the exported CSV shows the
        // table's names, so the report takes them from the database.
        for (int id : {3, 5, 7, 9, 11})
            RodzajeZdarzen->DodajRekord(id, "Rodzaj " + std::to_string(id), 50, 0, 0, 0, 0, "");
        RodzajeZdarzenWbudowane->DodajRekord(10, "Przejazd utworzony", 0, 0);
        RodzajeZdarzenWbudowane->DodajRekord(15, "Wywołanie lokalu", 0, 0);
        RodzajeZdarzenWbudowane->DodajRekord(16, "Rozmowa z lokatorem", 0, 0);
        static_cast<Object_Zarvo_Centrala*>(Centrale->Nowy(1))->Nazwa = "Klatka A";
        static_cast<Object_Zarvo_Centrala*>(Centrale->Nowy(2))->Nazwa = "Klatka B";
        Klawiatury->Dodaj(1, 1, 1, "Wejście A", 0);
        Klawiatury->Dodaj(2, 2, 1, "Wejście B", 0);
        Bramy->DodajRekord(1, "Szlaban", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
        // Every test starts with a window on the filled data.
        NewForm();
    }
    void TearDown() override {
        // The window is destroyed before the fixture's own teardown, while the database and
        // containers it uses still exist.
        form.reset();
        ReportWindowTest::TearDown();
    }

    // A window as the operator opens it, on the day of the events, with the
    // columns "Czas wystąpienia" and "Nazwa zdarzenia".
    void NewForm() {
        form = std::make_unique<TFormRaport>(QStringLiteral("jan"));
        form->DateTimePickerOd->setDateTime(QDateTime(Day, QTime(0, 0)));
        form->DateTimePickerDo->setDateTime(QDateTime(Day, QTime(23, 59, 59, 999)));
        // "Czas wystąpienia" and "Nazwa zdarzenia".
        form->ListBoxAvailableElements->item(1)->setCheckState(Qt::Checked);
        form->ListBoxAvailableElements->item(3)->setCheckState(Qt::Checked);
    }

    // The events the report lists, by name, in its order.
    std::vector<std::string> Listed() {
        // Maps clock time to label: the last eight characters of the first column pick the label,
        // and a time not in the map is kept as shown. v8 shares v7's time but lies outside every
        // range used.
        static const std::map<std::string, std::string> byTime = {
            {"10:01:00", "v1"}, {"10:02:00", "v2"}, {"10:03:00", "v3"}, {"10:04:00", "v4"}, {"10:05:00", "v5"},
            {"10:06:00", "v6"}, {"23:59:59", "v7"}, {"10:09:00", "v9"}, {"11:01:00", "p1"}, {"11:02:00", "p2"},
            {"11:03:00", "p3"}, {"00:00:00", "p4"}};
        const auto report = Build(*form, [&] { form->ButtonRaportClick(); });
        std::vector<std::string> events;
        if (!report)
            return events;
        for (const auto& row : DataRows(*report)) {
            const auto found = byTime.find(row[0].substr(row[0].size() > 8 ? row[0].size() - 8 : 0));
            events.push_back(found == byTime.end() ? row[0] : found->second);
        }
        return events;
    }

    std::unique_ptr<TFormRaport> form;
};

// Each case opens a fresh window, changes only its own settings, and expects the labels in report
// order; with both traffic kinds ticked, the default sort by time mixes vehicle and controller
// events.
TEST_F(EventReportTest, FiltersChooseTheEvents) {
    struct Case {
        const char* name;
        std::function<void(TFormRaport&)> set;
        std::vector<std::string> events;
    };
    // Builds a setter for the two traffic check boxes, used as the first step of several cases.
    const auto only = [](bool vehicles, bool pedestrians) {
        return [=](TFormRaport& f) {
            f.CheckBoxRuchKolowy->setChecked(vehicles);
            f.CheckBoxRuchPieszy->setChecked(pedestrians);
        };
    };
    // In the identifiers case, '1234' matches identifier 2's serial (v9), p1's transponder 4660
    // and p3's PIN. In the flat case, p1 is the only controller event with flat 12 within the day.
    const Case cases[] = {
        {"vehicle traffic, the last half-second of the range included", only(true, false),
         {"v1", "v2", "v3", "v4", "v5", "v6", "v9", "v7"}},
        {"pedestrian traffic", only(false, true), {"p1", "p2", "p3"}},
        {"both", only(true, true), {"v1", "v2", "v3", "v4", "v5", "v6", "v9", "p1", "p2", "p3", "v7"}},
        {"kinds 3 and 5 with the tags of 7 and 9, one named with a blank",
         [&](TFormRaport& f) {
             only(true, false)(f);
             // Positions 0 and 1 are kinds 3 and 5, giving v1, v2, v9 and v7. Tags 0 and 1 belong
             // to kinds 7 and 9 and add v3 and v4, while v5 (kind 11, tag 3) and the built-in v6
             // stay out.
             Check(f.CheckListBoxRodzajeZdarzen, {0, 1});
             Check(f.CheckListBoxRodzajeZdarzenWbudowane, {});
             Check(f.CheckListBoxTagi, {0, 1});
         },
         {"v1", "v2", "v3", "v4", "v9", "v7"}},
        {"every kind, built-in kind and tag cleared",
         [](TFormRaport& f) {
             for (ListaZaznaczen* list : {f.CheckListBoxRodzajeZdarzen, f.CheckListBoxRodzajeZdarzenWbudowane,
                                          f.CheckListBoxTagi})
                 list->ZaznaczWszystkie(false);
         },
         {}},
        {"controller events without a keypad only",
         [&](TFormRaport& f) {
             only(false, true)(f);
             // Position 0 is the entry for events with no keypad, so only p2 remains, the one
             // controller event with no keypad.
             Check(f.CheckListBoxZarvoKlawiatury, {0});
         },
         {"p2"}},
        {"no gate: vehicle events without one",
         [&](TFormRaport& f) {
             only(true, false)(f);
             // With no gate ticked, v1 and v2, both at gate 1, drop out, while events without a
             // gate stay.
             Check(f.CheckListBoxBramy, {});
         },
         {"v3", "v4", "v5", "v6", "v9", "v7"}},
        {"identifiers ignoring case; digits also a transponder and a code; a blank inside ignored",
         [](TFormRaport& f) { f.MemoIdentyfikatory->setPlainText("AB 12\n\n 1234 \nab12CD"); },
         {"v1", "v9", "p1", "p3"}},
        {"a flat restricts controller events only", [](TFormRaport& f) { f.MemoLokale->setPlainText("12"); },
         {"v1", "v2", "v3", "v4", "v5", "v6", "v9", "p1", "v7"}},
        {"by name", [&](TFormRaport& f) {
             only(true, false)(f);
             // Sort index 1 orders by event name, with ties by time: Brama (v3), Inne (v5), Pożar
             // (v1, v7), Przejazd (v6), Włamanie (v4), Zalanie (v2, v9).
             f.ComboBoxSortowanie->setCurrentIndex(1);
         },
         {"v3", "v5", "v1", "v7", "v6", "v4", "v2", "v9"}},
        {"by kind: the built-in event has none", [&](TFormRaport& f) {
             only(true, false)(f);
             // Sort index 2 puts the built-in v6, which has no kind, last.
             f.ComboBoxSortowanie->setCurrentIndex(2);
         },
         {"v1", "v2", "v3", "v4", "v5", "v9", "v7", "v6"}},
    };
    for (const Case& c : cases) {
        // Names the failing case in any message from the loop.
        SCOPED_TRACE(c.name);
        NewForm();
        c.set(*form);
        EXPECT_EQ(Listed(), c.events);
    }
    // None of the cases produces a message.
    EXPECT_TRUE(dialogs.messages.empty());
}

} // namespace

namespace {

TEST_F(EventReportTest, OpensWithEveryFilterTickedAndNoColumn) {
    // A window built without the fixture's settings shows today's whole day, the first sort, no
    // report columns, and export disabled before any report exists.
    TFormRaport fresh(QStringLiteral("jan"));
    const QDate today = QDate::currentDate();
    EXPECT_EQ(fresh.DateTimePickerOd->dateTime(), QDateTime(today, QTime(0, 0)));
    EXPECT_EQ(fresh.DateTimePickerDo->dateTime(), QDateTime(today, QTime(23, 59, 59, 999)));
    EXPECT_EQ(fresh.ComboBoxSortowanie->currentIndex(), 0);
    EXPECT_EQ(fresh.ListViewRaport->columnCount(), 0);
    EXPECT_EQ(fresh.ListBoxAvailableElements->count(), TFormRaport::LiczbaElementow);
    EXPECT_FALSE(fresh.ButtonExport->isEnabled());
    // Tag 2's underscore is shown as a blank, and the keypad list starts with the entry for events
    // without a keypad.
    EXPECT_EQ(fresh.CheckListBoxTagi->item(1)->text(), QStringLiteral("z odstępem"));
    EXPECT_EQ(fresh.CheckListBoxZarvoKlawiatury->item(0)->text(), QStringLiteral("{bez wskazanej klawiatury}"));
    // Every filter list starts non-empty and fully ticked.
    for (ListaZaznaczen* list : {fresh.CheckListBoxRodzajeZdarzen, fresh.CheckListBoxRodzajeZdarzenWbudowane,
                                 fresh.CheckListBoxTagi, fresh.CheckListBoxZarvoCentrale,
                                 fresh.CheckListBoxZarvoKlawiatury, fresh.CheckListBoxBramy}) {
        SCOPED_TRACE(list->objectName().toStdString());
        EXPECT_GT(list->count(), 0);
        EXPECT_EQ(list->Zaznaczone().size(), static_cast<std::size_t>(list->count()));
    }
    EXPECT_EQ(fresh.CheckListBoxZarvoKlawiatury->Zaznaczone(1), (std::vector<int>{1, 2}));
}

// Where summer time begins at midnight (as in Santiago or Havana), the day
// it begins has no 00:00. The range still opens on that day, at its first
// minute, and closes at its end.
TEST_F(EventReportTest, TheRangeIsTodayWhenSummerTimeBeginsAtMidnight) {
    // A zone in which it is about noon now, so that its today is the same
    // before and after the zone is set, whatever the hour of the machine.
    const QDateTime utc = QDateTime::currentDateTimeUtc();
    // The hours to add to UTC for the zone to be about noon; at 15:xx UTC, for example, east is
    // -3.
    const int east = 12 - utc.time().hour();
    const QDate today = utc.addSecs(east * 3600).date();
    const int day = today.dayOfYear() - 1; // counted from 0, 29 February included
    // A POSIX zone string: standard time west of UTC by -east hours, and summer time from 00:00 on
    // today's zero-based day until 00:00 ten days later. Summer time adds an hour, so today runs
    // from 01:00.
    const LocalZone zone("AAA" + std::to_string(-east) + "BBB," + std::to_string(day) + "/0," +
                         std::to_string((day + 10) % 365) + "/0");
    ASSERT_EQ(QDate::currentDate(), today);
    ASSERT_EQ(today.startOfDay().time(), QTime(1, 0)) << "the zone has no midnight today";
    TFormRaport fresh(QStringLiteral("jan"));
    const auto shown = [](const QDateTimeEdit* picker) {
        return picker->dateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toStdString();
    };
    // The range opens at the day's first existing minute, not at a shifted midnight or one on the
    // previous day.
    EXPECT_EQ(shown(fresh.DateTimePickerOd), today.toString(Qt::ISODate).toStdString() + " 01:00:00.000");
    EXPECT_EQ(shown(fresh.DateTimePickerDo), today.toString(Qt::ISODate).toStdString() + " 23:59:59.999");
}

// Blank lines leave the memo; the others stay as typed.
TEST_F(EventReportTest, BlankLinesLeaveTheMemoOfIdentifiers) {
    // Empty and whitespace-only lines and the trailing newline go, while ' 1234 ' keeps its
    // blanks.
    form->MemoIdentyfikatory->setPlainText("AB 12\n\n  \n 1234 \nab12CD\n");
    Listed();
    EXPECT_EQ(form->MemoIdentyfikatory->toPlainText(), QStringLiteral("AB 12\n 1234 \nab12CD"));
}

TEST_F(EventReportTest, ColumnsFollowTheListViewAndShareThePageWidth) {
    // Ticking element 0 adds a third column after elements 1 and 3, and moveSection brings it to
    // the front. resizeSection takes a logical index, so 150 goes to element 3; unticking element
    // 1 then leaves element 0 followed by element 3 in shown order.
    QHeaderView* header = form->ListViewRaport->horizontalHeader();
    form->ListBoxAvailableElements->item(0)->setCheckState(Qt::Checked);
    header->moveSection(2, 0);
    header->resizeSection(1, 150);
    form->ListBoxAvailableElements->item(1)->setCheckState(Qt::Unchecked);
    const auto columns = form->Kolumny();
    ASSERT_EQ(columns.size(), 2u);
    EXPECT_EQ(columns[0].element, 0);
    // 40 is the width the new column was given without any resize.
    EXPECT_EQ(columns[0].szerokosc, 40);
    EXPECT_EQ(columns[1].element, 3);
    EXPECT_EQ(columns[1].szerokosc, 150);

    // 40 and 200 on 190 mm: 31 and 158 mm, cut to whole millimetres.
    const rpt::Report report = TFormRaport::ZbudujRaport(rpt::PageSetup{}, {{0, 40}, {3, 200}});
    // Band 1 is the column header and band 2 the data row; each cell starts where the previous one
    // ends.
    ASSERT_EQ(report.bands.size(), 4u);
    for (std::size_t band : {1u, 2u}) {
        const auto& cells = report.bands[band].cells;
        ASSERT_EQ(cells.size(), 2u);
        EXPECT_EQ(cells[0].left, 0);
        EXPECT_EQ(cells[0].width, 31);
        EXPECT_EQ(cells[1].left, 31);
        EXPECT_EQ(cells[1].width, 158);
    }
    EXPECT_EQ(report.bands[1].cells[0].text, "L.p.");
    EXPECT_EQ(report.bands[2].cells[0].text, "[Line]");
    EXPECT_EQ(report.bands[2].cells[1].field, "NazwaZdarzenia");
    // Only the inner edge between the two cells gets a right frame.
    EXPECT_TRUE(report.bands[2].cells[0].frame.right && !report.bands[2].cells[1].frame.right);
}

TEST_F(EventReportTest, WithoutAColumnOnlyTheTitleIsShown) {
    // With no column ticked, the report carries only its title, and a warning asks for content.
    for (int i = 0; i < form->ListBoxAvailableElements->count(); ++i)
        form->ListBoxAvailableElements->item(i)->setCheckState(Qt::Unchecked);
    const auto report = Build(*form, [&] {
        form->ButtonRaportClick();
        // Checked inside the click, before Finish, while the report is still being made.
        EXPECT_FALSE(form->ButtonRaport->isEnabled()) << "while the report is made";
    });
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].caption, QStringLiteral("Dane raportu"));
    EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("Wybierz zawartość raportu."));
    EXPECT_EQ(dialogs.messages[0].icon, ui::Icon::Warning);
    ASSERT_TRUE(report);
    ASSERT_EQ(report->pages.size(), 1u);
    ASSERT_EQ(report->pages[0].bands.size(), 1u);
    EXPECT_EQ(report->pages[0].bands[0].texts[0], "Raport zdarzeń");
    EXPECT_TRUE(form->ButtonRaport->isEnabled());
    EXPECT_TRUE(form->ButtonExport->isEnabled());

    // With neither traffic kind ticked, the report is refused at once: nothing starts, so the
    // window is not busy.
    form->CheckBoxRuchKolowy->setChecked(false);
    form->CheckBoxRuchPieszy->setChecked(false);
    form->ButtonRaportClick();
    EXPECT_FALSE(form->Zajete());
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.messages[1].caption, QStringLiteral("Błąd raportu"));
    EXPECT_EQ(dialogs.messages[1].text, QStringLiteral("Wybierz rodzaj ruchu do raportowania."));
}

TEST_F(EventReportTest, ThePrinterGivesPaperAndOrientation) {
    // The first printer dialog returns landscape A4 and the second is cancelled.
    dialogs.printerAnswers = {QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, {}), std::nullopt};
    form->ButtonDrukarka->click();
    EXPECT_TRUE(form->RadioButtonPoziomo->isChecked());
    EXPECT_FALSE(form->RadioButtonPionowa->isChecked());
    // Landscape A4 gives 276 mm where portrait gave 190, so the same 40 to 200 split becomes 46
    // and 230 mm.
    const rpt::Report wide = TFormRaport::ZbudujRaport(rpt::PageOf(rpt::CurrentPrinter()), {{0, 40}, {3, 200}});
    EXPECT_EQ(wide.bands[2].cells[0].width, 46);
    EXPECT_EQ(wide.bands[2].cells[1].width, 230);

    form->ButtonDrukarka->click(); // cancelled
    EXPECT_TRUE(form->RadioButtonPoziomo->isChecked());
    // Choosing portrait in the window turns the shared printer back.
    form->RadioButtonPionowa->click();
    EXPECT_EQ(rpt::CurrentPrinter().pageLayout().orientation(), QPageLayout::Portrait);
    EXPECT_EQ(dialogs.printers.size(), 2u);
}

TEST_F(EventReportTest, ExportsWriteTheReportAndOpenIt) {
    QTemporaryDir folder;
    // Vehicle events only, so the exports hold the eight vehicle rows of the day and no controller
    // rows.
    form->CheckBoxRuchPieszy->setChecked(false);
    form->ListBoxAvailableElements->item(7)->setCheckState(Qt::Checked); // "Nazwisko"
    ASSERT_TRUE(Build(*form, [&] { form->ButtonRaportClick(); }));

    const QString csv = folder.filePath("raport");
    const QString txt = folder.filePath("raport.txt");
    const QString pdf = folder.filePath("raport.pdf");
    // Answers for the four save dialogs, in order; the last points into a folder that does not
    // exist, so that export fails.
    dialogs.fileAnswers = {csv, txt, pdf, folder.filePath("brak/raport.pdf")};
    for (auto kind : {OknoRaportu::Eksport::Csv, OknoRaportu::Eksport::Txt, OknoRaportu::Eksport::Pdf,
                      OknoRaportu::Eksport::Pdf})
        Build(*form, [&] { form->Eksportuj(kind); });

    // Fields are separated by semicolons and lines end in CRLF. The name holding a semicolon is
    // quoted, v7's half-second is dropped, and only v1 has a user.
    const QByteArray expected = "Czas wystąpienia;Nazwa zdarzenia;Nazwisko\r\n"
                                "2024-05-10 10:01:00;Pożar;Żółkiewska\r\n"
                                "2024-05-10 10:02:00;Zalanie;\r\n"
                                "2024-05-10 10:03:00;\"Brama; wjazd główny\";\r\n"
                                "2024-05-10 10:04:00;Włamanie;\r\n"
                                "2024-05-10 10:05:00;Inne;\r\n"
                                "2024-05-10 10:06:00;Przejazd utworzony;\r\n"
                                "2024-05-10 10:09:00;Zalanie;\r\n"
                                "2024-05-10 23:59:59;Pożar;\r\n";
    EXPECT_EQ(ReadAll(csv + ".csv"), expected) << "the extension added";
    EXPECT_EQ(ReadAll(txt), expected);
    const QString text = PdfText(pdf);
    for (const char* shown : {"Raport zdarzeń", "Czas wystąpienia", "Brama; wjazd główny", "Żółkiewska", "Strona: 1"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(shown))) << shown;
    // The PDF's metadata names the window's user and the report.
    const QString meta = PdfMetadata(pdf);
    for (const char* said : {"<rdf:li>jan</rdf:li>", "Raport zdarzeń - Kandoro", "<pdf:Producer>ZARVO</pdf:Producer>",
                             "Wyciąg zdarzeń"})
        EXPECT_TRUE(meta.contains(QString::fromUtf8(said))) << said;

    ASSERT_EQ(dialogs.files.size(), 4u);
    EXPECT_EQ(dialogs.files[0].kind, ui::FileDialogKind::Save);
    EXPECT_EQ(dialogs.files[0].filter, QStringLiteral("Pliki CSV|*.csv"));
    EXPECT_EQ(dialogs.files[1].filter, QStringLiteral("Pliki TXT|*.txt"));
    EXPECT_EQ(dialogs.files[2].filter, QStringLiteral("Pliki PDF|*.pdf"));
    EXPECT_EQ(dialogs.opened, (std::vector<QUrl>{QUrl::fromLocalFile(csv + ".csv"), QUrl::fromLocalFile(txt),
                                                 QUrl::fromLocalFile(pdf)}))
        << "a file that could not be written is not opened";
    // The failed write is reported once, naming its path.
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_TRUE(Messages()[0].contains(QStringLiteral("brak/raport.pdf")));
}

TEST_F(EventReportTest, FailuresAreToldAndTheReportGoesOnOverWhatIsLeft) {
    // Without the tag links table the tag filter fails. A message is shown, and the report is made
    // from the ticked kinds alone: kind 5 gives v2 and v9.
    exec("DROP TABLE rodzaj_zdarzenia_tagi");
    form->CheckBoxRuchPieszy->setChecked(false);
    Check(form->CheckListBoxRodzajeZdarzen, {1});
    Check(form->CheckListBoxRodzajeZdarzenWbudowane, {});
    EXPECT_EQ(Listed(), (std::vector<std::string>{"v2", "v9"})) << "the kinds chosen themselves";
    EXPECT_EQ(Messages(), std::vector<QString>{QStringLiteral("Wystapił bład podczas parsowania tagów do zdarzeń raportu.")});

    // With the events' table gone, the statement fails, the report has no rows, and a separate
    // message reports the failure.
    exec("DROP TABLE zdarzenia");
    EXPECT_EQ(Listed(), std::vector<std::string>{});
    ASSERT_EQ(dialogs.messages.size(), 3u);
    EXPECT_EQ(dialogs.messages[2].text, QStringLiteral("Wystapił bład podczas generowania raportu."));
    EXPECT_EQ(dialogs.messages[2].caption, QStringLiteral("Błąd raportu"));
    EXPECT_EQ(dialogs.messages[2].icon, ui::Icon::Warning);
    const auto report = form->frxPreview->report();
    ASSERT_TRUE(report);
    EXPECT_EQ(report->pages.size(), 1u) << "title, header and footer";
}

// The window closed while its report is made stops the work and leaves no
// session of its own behind.
TEST_F(EventReportTest, ClosingTheWindowStopsTheReport) {
    // Counts the server sessions on this database; while the report runs it has one of its own.
    const std::string sessions = "SELECT count(*) FROM pg_stat_activity WHERE datname = current_database()";
    const std::string before = scalarNow(sessions);
    form->ButtonRaportClick();
    EXPECT_TRUE(form->Zajete());
    // Destroys the window mid-report; processEvents then lets any work it queued run.
    form.reset();
    QApplication::processEvents();
    QElapsedTimer waited;
    waited.start();
    // A generous ceiling: under the sanitizers on a loaded machine the
    // session's end can take seconds.
    while (scalarNow(sessions) != before && waited.elapsed() < 30000)
        QThread::msleep(20);
    EXPECT_EQ(scalarNow(sessions), before);
}

// The server holds the report's statement (another session locks the
// events' table): closing the window ends the statement's wait on this side
// at once, and the window goes while the lock is still held. A watchdog lets
// the lock go after a minute, so a close that waited for the statement fails
// the test instead of hanging it.
TEST_F(EventReportTest, ClosingTheWindowEndsAStatementTheServerHolds) {
    // A second connection takes an exclusive lock inside an open transaction, so the report's
    // query blocks on the server.
    PGconn* locker = connect();
    PQclear(PQexec(locker, "BEGIN"));
    PGresult* locked = PQexec(locker, "LOCK TABLE zdarzenia IN ACCESS EXCLUSIVE MODE");
    ASSERT_EQ(PQresultStatus(locked), PGRES_COMMAND_OK) << PQerrorMessage(locker);
    PQclear(locked);

    form->ButtonRaportClick();
    const std::string waiting = "SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND "
                                "wait_event_type = 'Lock'";
    QElapsedTimer waited;
    waited.start();
    // Waits until one session in this database is blocked on a lock, which is the report's
    // statement.
    while (scalarNow(waiting) != "1" && waited.elapsed() < 30000)
        QThread::msleep(20);
    ASSERT_EQ(scalarNow(waiting), "1") << "the report's statement waits for the lock";

    std::mutex mutex;
    std::condition_variable closed;
    bool done = false;
    bool letGoFirst = false;
    // Waits up to a minute for the main thread to report the window closed; letGoFirst is true
    // only when the minute runs out. Either way the watchdog then commits, releasing the lock.
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        letGoFirst = !closed.wait_for(lock, std::chrono::minutes(1), [&] { return done; });
        PQclear(PQexec(locker, "COMMIT"));
    });
    // This must return while the lock is still held; if it waited for the statement, it would
    // return only after the watchdog's commit.
    form.reset();
    {
        // Checked under the mutex, so the watchdog cannot time out between this check and the
        // setting of done.
        const std::lock_guard lock(mutex);
        EXPECT_FALSE(letGoFirst) << "the window waited for the statement the server held";
        done = true;
    }
    closed.notify_one();
    watchdog.join();
}

// The placement is read from the RaportPos value under the settings key when the window is made,
// and written back when it is destroyed.
TEST_F(EventReportTest, PlacementIsRestoredAndSaved) {
    {
        platform::registry::Registry settings;
        ASSERT_TRUE(settings.openKey(ui::KluczUstawien, true));
        // Only the width and height, 700 and 500, are checked.
        settings.writeString("RaportPos", "10,20,700,500,0");
    }
    NewForm();
    EXPECT_EQ(form->size(), QSize(700, 500));
    form->resize(720, 520);
    // Destroying the window stores its new size.
    form.reset();
    platform::registry::Registry settings;
    ASSERT_TRUE(settings.openKey(ui::KluczUstawien, false));
    const auto saved = settings.readString("RaportPos");
    ASSERT_TRUE(saved.has_value());
    EXPECT_NE(saved->find("720,520"), std::string::npos) << *saved;
}

// Register rows of 2024-05-09..11; kind 2 is missing from the kinds' table.
class ChangeReportTest : public ReportWindowTest {
protected:
    void SetUp() override {
        ReportWindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Change kind 2 is removed, leaving the three kinds the list shows; its row 2, dated the
        // day before the range, is never listed.
        exec("DELETE FROM rejestr_zmian_zmiana WHERE IdRejestrZmianZmiana = 2");
        exec("INSERT INTO rejestr_zmian (IdRejestrZmianZmiana, DataCzasWystapienie, nr_seryjny, lokal, obszar) VALUES "
             "(1, '2024-05-10 08:00', 6699, 'Różana 5/1', NULL), (3, '2024-05-10 09:00', NULL, 'Różana 5/1', 'Ogród'), "
             "(4, '2024-05-11 23:59:59.9', NULL, 'Różana 5/2', 'Garaż'), (2, '2024-05-09 12:00', 77, 'Różana 5/3', NULL)");
        // The window opens for the user 'ola', whom the PDF metadata below names.
        form = std::make_unique<TFormRaportZmian>(QStringLiteral("ola"));
        form->DateTimePickerOd->setDate(Day);
        // Set by date only; row 4 at 23:59:59.9 on the 11th is still listed, so the range closes
        // at that day's end.
        form->DateTimePickerDo->setDate(Day.addDays(1));
    }
    void TearDown() override {
        form.reset();
        ReportWindowTest::TearDown();
    }

    std::vector<std::vector<std::string>> Listed() {
        const auto report = Build(*form, [&] { form->ButtonRaportClick(); });
        return report ? DataRows(*report) : std::vector<std::vector<std::string>>{};
    }

    std::unique_ptr<TFormRaportZmian> form;
};

TEST_F(ChangeReportTest, RowsOfTheChosenKindsAndDays) {
    EXPECT_EQ(form->minimumSize(), QSize(480, 370));
    ASSERT_EQ(form->CheckListBoxRodzajeZmianZmiana->count(), 3);
    EXPECT_EQ(form->CheckListBoxRodzajeZmianZmiana->item(1)->text(), QStringLiteral("Dodanie lokalu do obszaru"));

    using Rows = std::vector<std::vector<std::string>>;
    // Rows are numbered, times drop their fractions, and serial 6699 shows as 1A2B, its
    // hexadecimal form, padded with zeros to 32 digits.
    EXPECT_EQ(Listed(), (Rows{{"1", "2024-05-10 08:00:00", "Dodanie transpondera", "00000000000000000000000000001A2B",
                               "Różana 5/1", ""},
                              {"2", "2024-05-10 09:00:00", "Dodanie lokalu do obszaru", "", "Różana 5/1", "Ogród"},
                              {"3", "2024-05-11 23:59:59", "Usunięcie lokalu z obszaru", "", "Różana 5/2", "Garaż"}}));

    // List position 1 is the kind of register row 3, 'Dodanie lokalu do obszaru', so only that row
    // must come back.
    Check(form->CheckListBoxRodzajeZmianZmiana, {1});
    form->ComboBoxSortowanie->setCurrentIndex(1);
    const Rows kind = Listed();
    ASSERT_EQ(kind.size(), 1u) << "the kind by its id, not its place in the list";
    EXPECT_EQ(kind[0][2], "Dodanie lokalu do obszaru");

    form->CheckListBoxRodzajeZmianZmiana->ZaznaczWszystkie(true);
    // With From after To there are no rows and no message, and a single page is still prepared.
    form->DateTimePickerOd->setDate(Day.addDays(1));
    form->DateTimePickerDo->setDate(Day);
    EXPECT_EQ(Listed(), Rows{}) << "the days reversed";
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(form->frxPreview->pageCount(), 1);

    QTemporaryDir folder;
    dialogs.fileAnswers = {folder.filePath("zmiany.pdf")};
    // The PDF metadata carries this window's user and the change report's titles.
    Build(*form, [&] { form->Eksportuj(OknoRaportu::Eksport::Pdf); });
    const QString meta = PdfMetadata(folder.filePath("zmiany.pdf"));
    for (const char* said : {"<rdf:li>ola</rdf:li>", "Raport zmian - Kandoro", "Wyciąg zmian"})
        EXPECT_TRUE(meta.contains(QString::fromUtf8(said))) << said;
}

TEST_F(ChangeReportTest, AFailedStatementIsToldAndTheReportIsEmpty) {
    // With the register table gone, the report is empty and one message reports the failed
    // statement.
    exec("DROP TABLE rejestr_zmian");
    EXPECT_EQ(Listed(), std::vector<std::vector<std::string>>{});
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("Wystapił bład podczas generowania raportu zmian."));
    EXPECT_EQ(dialogs.messages[0].caption, QStringLiteral("Błąd raportu"));
}

} // namespace
