/*
 * Checks the event monitor windows and their helpers: how column order moves, how grid rows map to
 * log positions, row colours and cell texts, date-time text under another locale, column
 * visibility and widths saved to the registry, which roles may choose columns, the active-kinds
 * window, the window factories, and how windows behave across a database reload. LogEvent fills
 * the shared global logs (Zdarzenia, ZdarzeniaCentrali) that the windows read on construction and
 * on Odswiez. ColumnChooser replaces the modal executor, so a click on ButtonKolumny is answered
 * without a user. Each fixture holds a TemporaryRegistry and a GlobalModel for the whole test, so
 * stored settings and containers stay within one test.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/ColumnSet.h"
#include "app/Modalnie.h"
#include "app/MonitorZdarzen.h"
#include "app/UnitDrawGridUstaw.h"
#include "app/UnitKomunikaty.h"
#include "app/UnitZdarzenia.h"
#include "app/UnitZdarzeniaAktywne.h"
#include "app/UnitZdarzeniaCentrali.h"
#include "core/Object_Grupa_Zdarzen.h"
#include "core/Object_Identyfikator.h"
#include "core/Object_Rodzaj_Zdarzenia.h"
#include "core/Object_Rodzaj_Zdarzenia_Wbudowane.h"
#include "core/Object_Uzytkownik.h"
#include "core/Object_Zdarzenie.h"
#include "core/Objects_globals.h"
#include "database/OdczytajBaze.h"
#include "platform/registry/Registry.h"
#include "platform/ui/DrawGrid.h"
#include "platform/ui/Kolory.h"
#include "platform/ui/PozycjaOkna.h"
#include "tests/support/ModelSupport.h"
#include "tests/support/QtTestApplication.h"
#include "tests/support/TemporaryRegistry.h"
#include "tests/support/TestDataModule.h"

using platform::registry::Registry;
using platform::ui::KluczUstawien;

namespace {

// Copies the entries in position order into a vector, so EXPECT_EQ compares and prints whole
// sequences.
std::vector<int> Entries(const ColumnSet& set) {
    std::vector<int> entries;
    for (int i = 0; i < set.Count(); ++i)
        entries.push_back(set.Get(i));
    return entries;
}

// Creates the event with this id through the log's Nowy, which is assumed to create an
// Object_Zdarzenie. IdRodzajZdarzenia follows the kind and is 0 when no kind is given, so
// built-in-only events carry no user kind.
Object_Zdarzenie* LogEvent(Objects_Zdarzenia* log, int id, int builtIn, Object_Rodzaj_Zdarzenia* kind = nullptr) {
    auto* event = static_cast<Object_Zdarzenie*>(log->Nowy(id));
    event->IdRodzajZdarzeniaWbudowane = builtIn;
    event->Rodzaj = kind;
    event->IdRodzajZdarzenia = kind ? kind->Id() : 0;
    return event;
}

// Answers "Wybierz kolumny" while it lives: unticks and ticks the listed
// rows and presses OK; counts how often the dialog ran.
class ColumnChooser {
public:
    // The executor lambda captures this, so the chooser must outlive every dialog run while it is
    // installed. Titles are recorded before any box changes, in the list's row order.
    explicit ColumnChooser(std::vector<int> untick, std::vector<int> tick = {})
        : untick_(std::move(untick)), tick_(std::move(tick)) {
        UstawWykonawceModalnego([this](QDialog& dialog) {
            ++runs;
            auto* chooser = dynamic_cast<TFormDrawGridUstaw*>(&dialog);
            // Any other dialog counts as a run but is rejected untouched.
            if (!chooser)
                return int(QDialog::Rejected);
            for (int i = 0; i < chooser->CBList->count(); ++i)
                titles.push_back(chooser->CBList->item(i)->text().toStdString());
            // Unticking comes before ticking, so a row named in both lists ends up checked.
            for (int row : untick_)
                chooser->CBList->item(row)->setCheckState(Qt::Unchecked);
            for (int row : tick_)
                chooser->CBList->item(row)->setCheckState(Qt::Checked);
            return int(QDialog::Accepted);
        });
    }
    // Removes the executor so that dialogs in later tests never call into a destroyed chooser.
    ~ColumnChooser() { UstawWykonawceModalnego(nullptr); }
    // Counts every run, rejected ones included, so 0 proves that the dialog never opened.
    int runs = 0;
    // Grows on every run. It is not cleared between runs.
    std::vector<std::string> titles;

private:
    std::vector<int> untick_, tick_;
};

class MonitorTest : public ::testing::Test {
protected:
    // Widgets need the Qt application, so it must exist before any window in the test is built.
    void SetUp() override { TestApplication(); }

    // Opens KluczUstawien with creation allowed, so the value is present for windows constructed
    // afterwards.
    void Store(const char* name, int value) {
        Registry registry;
        registry.openKey(KluczUstawien, true);
        registry.writeInteger(name, value);
    }
    // Opens without creating, so nullopt means that nothing ever wrote settings. Otherwise it
    // returns the ZCKols blob.
    std::optional<std::vector<std::uint8_t>> StoredColumns() {
        Registry registry;
        if (!registry.openKey(KluczUstawien, false))
            return std::nullopt;
        return registry.readBinary("ZCKols");
    }

    TemporaryRegistry registry_;
    GlobalModel model_;
};

} // namespace

// Move takes the entry at `from` out and inserts it at `to`, as a header section move does. For
// example, 1→3 on {0,1,2,3,4} removes 1 to give {0,2,3,4} and then inserts it at 3 to give
// {0,2,3,1,4}. A target past the end leaves the set unchanged.
TEST(ColumnSetTest, MovesAsTheGridMovesItsColumns) {
    struct Case {
        const char* name;
        int from, to;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"last to first", 4, 0, {4, 0, 1, 2, 3}},
        {"first to last", 0, 4, {1, 2, 3, 4, 0}},
        {"inner forwards", 1, 3, {0, 2, 3, 1, 4}},
        {"inner backwards", 3, 1, {0, 3, 1, 2, 4}},
        {"onto itself", 2, 2, {0, 1, 2, 3, 4}},
        {"past the end", 1, 5, {0, 1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ColumnSet set;
        set.SetCount(5);
        set.Move(c.from, c.to);
        EXPECT_EQ(Entries(set), c.expected);
    }
    // Move(3,0) gives {3,0,1,2}. Shrinking to 2 keeps {3,0}, and growing back fills positions 2
    // and 3 with their own indexes, so 3 appears twice.
    ColumnSet set;
    set.SetCount(4);
    set.Move(3, 0);
    set.SetCount(2);
    set.SetCount(4);
    EXPECT_EQ(Entries(set), (std::vector<int>{3, 0, 2, 3})) << "kept entries stay, new ones show their position";
}

// Row 0 is the header, and rows 1..count map to log positions. With newest on top they count from
// the end: row 1 of 3 gives position 2. Row 0, rows past count and any row of an empty log give
// -1.
TEST(MonitorRowsTest, NewestOnTopMapsRowsFromTheEnd) {
    struct Case {
        int row, count;
        bool newestOnTop;
        int position;
    };
    const Case cases[] = {
        {1, 3, false, 0}, {3, 3, false, 2}, {1, 3, true, 2}, {3, 3, true, 0},
        {4, 3, false, -1}, {4, 3, true, -1}, {1, 0, false, -1}, {1, 0, true, -1}, {0, 3, true, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " of " << c.count << (c.newestOnTop ? " newest on top" : ""));
        EXPECT_EQ(PozycjaZdarzenia(c.row, c.count, c.newestOnTop), c.position);
    }
}

// The kind's colour becomes the background, as the 0x00FFFF kind painting (255,255,0) shows. Text
// is white on dark backgrounds and the palette's Text on light ones. Grey 127 lies just below half
// brightness, so it still gets white. Built-in numbers 16, 14, 23 and 22 override the text colour
// even over a kind, while 25 and 13 keep the palette text. Without a kind the background is the
// palette's Base.
TEST_F(MonitorTest, RowColoursFollowTheKindAndTheControllerEvents) {
    QPalette palette;
    palette.setColor(QPalette::Base, QColor(250, 250, 240));
    palette.setColor(QPalette::Text, QColor(10, 20, 30));
    palette.setColor(QPalette::HighlightedText, QColor(255, 255, 255));
    auto* black = RodzajeZdarzen->DodajRekord(1, "Pożar", 0, 0, 0x000000, 0, 0, "");
    auto* yellow = RodzajeZdarzen->DodajRekord(2, "Zalanie", 0, 0, 0x00FFFF, 0, 0, "");
    auto* grey = RodzajeZdarzen->DodajRekord(3, "Średni", 0, 0, 0x7F7F7F, 0, 0, "");
    struct Case {
        const char* name;
        Object_Rodzaj_Zdarzenia* kind;
        int builtIn;
        QColor background, text;
    };
    const Case cases[] = {
        {"black kind: white text", black, 0, Qt::black, Qt::white},
        {"yellow kind: window text", yellow, 0, QColor(255, 255, 0), QColor(10, 20, 30)},
        {"just below half bright: white text", grey, 0, QColor(127, 127, 127), Qt::white},
        {"built-in 16: blue on the window", nullptr, 16, QColor(250, 250, 240), QColor(0, 0, 255)},
        {"built-in 14 over a kind: red", yellow, 14, QColor(255, 255, 0), QColor(255, 0, 0)},
        {"built-in 23: grey", nullptr, 23, QColor(250, 250, 240), QColor(128, 128, 128)},
        {"built-in 22: green", nullptr, 22, QColor(250, 250, 240), QColor(0, 128, 0)},
        {"built-in 25 keeps the window text", nullptr, 25, QColor(250, 250, 240), QColor(10, 20, 30)},
        {"built-in 13 keeps the window text", nullptr, 13, QColor(250, 250, 240), QColor(10, 20, 30)},
    };
    // Each case gets a fresh id, so every event is a new entry in the log.
    int id = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const KoloryWiersza colours = KoloryZdarzenia(*LogEvent(Zdarzenia, ++id, c.builtIn, c.kind), palette);
        EXPECT_EQ(colours.Tlo, c.background);
        EXPECT_EQ(colours.Tekst, c.text);
    }
}

// The first window lives in the inner block, so the second one reads the settings stored after it
// closes.
TEST_F(MonitorTest, EventsWindowFollowsTheLogAndTheSettings) {
    {
        SCOPED_TRACE("no events, default settings");
        TFormZdarzenia window;
        // An empty log still shows one blank row under the header.
        EXPECT_EQ(window.DrawGridZdazrenia->rowCount(), 2) << "the header and one empty row";
        EXPECT_TRUE(window.CheckBoxAutoprzewijanie->isChecked());
        EXPECT_FALSE(window.Malejaco());
        EXPECT_EQ(window.ZdarzenieWiersza(1), nullptr);
        // The popup item on the empty row reads nothing past the log.
        window.DrawGridZdazrenia->setRow(1);
        // Returns the current row's user id, and 0 when the row has no event.
        EXPECT_EQ(window.ZnajdzUzytkownikaClick(), 0);
        // Painting the blank row must not read the log.
        window.grab();

        LogEvent(Zdarzenia, 1, 27);
        Object_Zdarzenie* newest = LogEvent(Zdarzenia, 2, 10);
        // The new events appear only after Odswiez. With autoscroll on, the current row jumps to
        // the newest one.
        window.Odswiez();
        EXPECT_EQ(window.DrawGridZdazrenia->rowCount(), 3);
        EXPECT_EQ(window.DrawGridZdazrenia->row(), 2) << "the newest, at the bottom, is current";
        EXPECT_EQ(window.ZdarzenieWiersza(2), newest);
        // The user id is read at click time, so a change after the refresh is seen.
        newest->IdUzytkownika = 7;
        EXPECT_EQ(window.ZnajdzUzytkownikaClick(), 7);
    }
    // Both settings are read when the window is constructed, so they are stored before it.
    Store("ZdarzeniaMalejaco", 1);
    Store("ZdarzeniaWielkoscCzcionki", 17);
    TFormZdarzenia window;
    EXPECT_TRUE(window.Malejaco());
    EXPECT_EQ(window.DrawGridZdazrenia->font().pointSize(), 17);
    // Row height is the font's height plus 4 pixels.
    EXPECT_EQ(window.DrawGridZdazrenia->verticalHeader()->defaultSectionSize(),
              QFontMetrics(window.DrawGridZdazrenia->font()).height() + 4);
    // With descending order each refresh puts the newest event in row 1 and makes it current.
    for (int id = 3; id <= 5; ++id) {
        Object_Zdarzenie* newest = LogEvent(Zdarzenia, id, 11);
        window.Odswiez();
        SCOPED_TRACE(id);
        EXPECT_EQ(window.DrawGridZdazrenia->row(), 1);
        EXPECT_EQ(window.ZdarzenieWiersza(1), newest);
    }
    // With autoscroll off, Odswiez must leave the chosen row alone even though a row was added.
    window.CheckBoxAutoprzewijanie->setChecked(false);
    window.DrawGridZdazrenia->setRow(3);
    LogEvent(Zdarzenia, 6, 11);
    window.Odswiez();
    EXPECT_EQ(window.DrawGridZdazrenia->row(), 3) << "without autoscroll the current row stays";
    window.grab();
}

// Column numbers differ between the two windows: in the controller window the user is 3, the flat
// 7, the keypad 8, the staircases 10 and 11 and the code 12.
TEST_F(MonitorTest, CellTextsOfBothLogs) {
    GrupyZdarzen->DodajRekord(1, "Alarm", 1);
    auto* kind = RodzajeZdarzen->DodajRekord(1, "Pożar", 1, 0, 0x0000FF, 0, 0, "");
    kind->Polacz();
    RodzajeZdarzenWbudowane->DodajRekord(15, "Wywołanie lokalu", 0, 0xFFFFFF);
    auto* user = static_cast<Object_Uzytkownik*>(Uzytkownicy->Nowy(3));
    user->Imie = "Jan";
    user->Nazwisko = "Kowalski";

    Object_Zdarzenie* alarm = LogEvent(Zdarzenia, 1, 0, kind);
    alarm->Uzytkownik = user;
    // With no Identyfikator linked, the transponder shows as lowercase hexadecimal.
    alarm->Transponder = 0x1A2B;
    alarm->Przycisk = 2;
    Object_Zdarzenie* call = LogEvent(ZdarzeniaCentrali, 2, 15);
    call->Polacz();
    call->Klawiatura = 4;
    call->Lokal = 12;
    call->KlatkaZrodlo = 3;
    // A target staircase of 0xFFFF and a code of 0 both read as empty cells.
    call->KlatkaCel = 0xFFFF;
    call->KodPin = 0;

    struct Case {
        const char* name;
        bool controller;
        Object_Zdarzenie* event;
        int column;
        const char* text;
    };
    const Case cases[] = {
        {"events: kind's name", false, alarm, 2, "Pożar"},
        {"events: user", false, alarm, 3, "Jan Kowalski"},
        {"events: unknown transponder in hexadecimal", false, alarm, 5, "1a2b"},
        {"events: button", false, alarm, 6, "2"},
        {"events: group of the kind", false, alarm, 7, "Alarm"},
        {"events: no end time", false, alarm, 1, ""},
        {"controller: built-in kind's name", true, call, 2, "Wywołanie lokalu"},
        {"controller: no user", true, call, 3, ""},
        {"controller: keypad without its element shows the number", true, call, 8, "4"},
        {"controller: flat number without the flat", true, call, 7, "12"},
        {"controller: calling staircase", true, call, 10, "3"},
        {"controller: no target staircase", true, call, 11, ""},
        {"controller: no code", true, call, 12, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = c.controller ? TFormZdarzeniaCentrali::TekstPola(c.column, *c.event)
                                          : TFormZdarzenia::TekstPola(c.column, *c.event);
        EXPECT_EQ(text.toStdString(), c.text);
    }
    // Column 0 has text even though no occurrence time was set.
    EXPECT_FALSE(TFormZdarzenia::TekstPola(0, *alarm).isEmpty());

    // A transponder the register knows shows nothing in the events window's
    // identifier column, as only remote controls and plates are named there;
    // the controller window names it by its serial.
    auto* tag = Identyfikatory->DodajRekord(9, 0, 0, 2, "00ab", 0, 0, {}, {}, {});
    // The later checks depend on the record existing, so the test stops here if it does not.
    ASSERT_NE(tag, nullptr);
    alarm->Identyfikator = tag;
    call->Identyfikator = tag;
    EXPECT_EQ(TFormZdarzenia::TekstPola(5, *alarm).toStdString(), "");
    EXPECT_EQ(TFormZdarzeniaCentrali::TekstPola(4, *call).toStdString(), "00ab");
}

// The desk's date-time text, whatever the machine's locale, and the
// events window's columns as wide as their texts once painted.
TEST_F(MonitorTest, DateTimesReadTheSameUnderAnyLocale) {
    using namespace std::chrono;
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // The 250 ms are dropped from every text, so the seconds show as 53.
    const DataCzas czas = local_days{year{2026} / 12 / 11} + 11h + 30min + 53s + 250ms;
    Object_Zdarzenie* event = LogEvent(Zdarzenia, 1, 27);
    event->DataCzasWystapienie = czas;
    // The end is one hour later, and the expected text for column 1 is 12:30:53.
    event->DataCzasZakonczenie = czas + 1h;
    Object_Zdarzenie* call = LogEvent(ZdarzeniaCentrali, 2, 15);
    call->DataCzasWystapienie = czas;

    EXPECT_EQ(TFormZdarzenia::TekstPola(0, *event).toStdString(), "2026-12-11 11:30:53");
    EXPECT_EQ(TFormZdarzenia::TekstPola(1, *event).toStdString(), "2026-12-11 12:30:53");
    // The controller window splits the moment into a date column (0) and a time column (1).
    EXPECT_EQ(TFormZdarzeniaCentrali::TekstPola(0, *call).toStdString(), "2026-12-11");
    EXPECT_EQ(TFormZdarzeniaCentrali::TekstPola(1, *call).toStdString(), "11:30:53");

    TFormZdarzenia window;
    window.resize(900, 300);
    window.grab(); // the first paint widens the first column, the second paints the next
    window.grab();
    const QFontMetrics metrics(window.DrawGridZdazrenia->font());
    // Both time columns fit the full text plus 6 pixels of margin.
    for (int column : {0, 1})
        EXPECT_GE(window.DrawGridZdazrenia->columnWidth(column),
                  metrics.horizontalAdvance(QStringLiteral("2026-12-11 11:30:53")) + 6)
            << "column " << column;

    // Each message line starts with a date-time and one space.
    TFormKomunikaty log;
    log.Dodaj(QStringLiteral("Start"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d Start$"))
                    .match(log.MemoKomunikaty->toPlainText())
                    .hasMatch())
        << log.MemoKomunikaty->toPlainText().toStdString();
    // Restores the default locale so later tests run unchanged. No ASSERT comes before this line,
    // so it always runs.
    QLocale::setDefault(before);
}

TEST_F(MonitorTest, ControllerColumnsRoundTripThroughTheRegistry) {
    // Role 1 is allowed to choose columns.
    const auto administrator = [] { return 1; };
    {
        TFormZdarzeniaCentrali window(administrator);
        QHeaderView* header = window.DrawGridZdazrenia->horizontalHeader();
        // By default all 13 columns are shown, each 40 pixels wide.
        for (int column = 0; column < TFormZdarzeniaCentrali::LiczbaKolumn; ++column) {
            EXPECT_FALSE(header->isSectionHidden(column));
            EXPECT_EQ(header->sectionSize(column), 40);
        }
        header->resizeSection(3, 120);
        // Unticks row 12, "Kod".
        ColumnChooser chooser({12});
        window.ButtonKolumny->click();
        EXPECT_EQ(chooser.runs, 1);
        ASSERT_EQ(chooser.titles.size(), 13u);
        EXPECT_EQ(chooser.titles.front(), "Data");
        EXPECT_EQ(chooser.titles.back(), "Kod");
        EXPECT_TRUE(header->isSectionHidden(12));
    }
    // This is read after the window's block ends. ZCKols holds 20 two-byte entries, low byte
    // first, and only the first 13 are used. In each entry the 0x80 high byte marks a shown
    // column, and the width sits below it.
    const auto stored = StoredColumns();
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->size(), 40u);
    // Column 3's entry is at bytes 6 and 7: 120 with the shown flag.
    EXPECT_EQ((*stored)[6], 120);
    EXPECT_EQ((*stored)[7], 0x80) << "width 120, shown, low byte first";
    EXPECT_EQ((*stored)[24], 0x28);
    EXPECT_EQ((*stored)[25], 0x00) << "Kod hidden, its width kept";
    EXPECT_EQ((*stored)[38], 0x28);
    EXPECT_EQ((*stored)[39], 0x80) << "unused entries keep the default";
    {
        TFormZdarzeniaCentrali window(administrator);
        QHeaderView* header = window.DrawGridZdazrenia->horizontalHeader();
        EXPECT_TRUE(header->isSectionHidden(12)) << "Kod stays hidden";
        EXPECT_EQ(header->sectionSize(3), 120);

        // Shown again, it gets its last width back.
        ColumnChooser chooser({}, {12});
        window.ButtonKolumny->click();
        EXPECT_FALSE(header->isSectionHidden(12));
        // The hidden column kept 40 in its entry, so it returns at that width.
        EXPECT_EQ(header->sectionSize(12), 40);
    }
}

// The order is not stored: what the first position held next applies to
// "Data" once the window is opened again.
TEST_F(MonitorTest, MovedColumnsComeBackInTheDefaultOrder) {
    {
        // Role 3 also opens the chooser, which is why "Kod" becomes hidden below.
        TFormZdarzeniaCentrali window([] { return 3; });
        QHeaderView* header = window.DrawGridZdazrenia->horizontalHeader();
        header->resizeSection(12, 77);
        header->moveSection(12, 0);
        header->moveSection(5, 2);
        for (int position = 0; position < TFormZdarzeniaCentrali::LiczbaKolumn; ++position)
            EXPECT_EQ(window.Kolejnosc.Get(position), header->logicalIndex(position)) << position;
        EXPECT_EQ(window.Kolejnosc.Get(0), 12);
        // Chooser rows follow display order, so row 0 is "Kod" after the move, and unticking it
        // hides section 12.
        ColumnChooser chooser({0});
        window.ButtonKolumny->click();
        ASSERT_EQ(chooser.titles.size(), 13u);
        EXPECT_EQ(chooser.titles.front(), "Kod") << "titles in display order";
        EXPECT_TRUE(header->isSectionHidden(12));
        window.grab();
    }
    // Reopened, the columns are in default order, but position 0's hidden entry now lands on
    // "Data", while "Kod" shows again.
    TFormZdarzeniaCentrali window([] { return 1; });
    QHeaderView* header = window.DrawGridZdazrenia->horizontalHeader();
    for (int position = 0; position < TFormZdarzeniaCentrali::LiczbaKolumn; ++position)
        EXPECT_EQ(header->logicalIndex(position), position);
    EXPECT_TRUE(header->isSectionHidden(0)) << "Data takes the first position's entry";
    EXPECT_FALSE(header->isSectionHidden(12));
}

// For roles 0, 2, 4 and 5 a click on ButtonKolumny never opens the dialog and no column changes.
TEST_F(MonitorTest, OnlyAdministratorsAndSystemDesignersChooseColumns) {
    for (int role : {0, 2, 4, 5}) {
        SCOPED_TRACE(role);
        TFormZdarzeniaCentrali window([role] { return role; });
        ColumnChooser chooser({0});
        window.ButtonKolumny->click();
        EXPECT_EQ(chooser.runs, 0);
        EXPECT_FALSE(window.DrawGridZdazrenia->horizontalHeader()->isSectionHidden(0));
    }
}

// Rodzaje lists the ids of the switched-on kinds in id order. Kind 2 was never switched on, so it
// is left out.
TEST_F(MonitorTest, ActiveEventsListTheActiveKinds) {
    TFormZdarzeniaAktywne window;
    EXPECT_TRUE(window.Rodzaje().empty());
    // Row 0 holds the hidden title.
    EXPECT_EQ(window.DrawGridZdazreniaAktywne->rowCount(), 3) << "two empty rows below the hidden title";
    auto* fire = RodzajeZdarzen->DodajRekord(1, "Pożar", 0, 0, 0x0000FF, 0, 0, "");
    RodzajeZdarzen->DodajRekord(2, "Zalanie", 0, 0, 0xFF0000, 0, 0, "");
    auto* smoke = RodzajeZdarzen->DodajRekord(3, "Dym", 0, 0, 0x808080, 0, 0, "");
    fire->Wlacz();
    smoke->Wlacz();
    window.Odswiez();
    EXPECT_EQ(window.Rodzaje(), (std::vector<int>{1, 3}));
    EXPECT_EQ(window.DrawGridZdazreniaAktywne->rowCount(), 4);
    // The rows take the class's fixed height.
    EXPECT_EQ(window.DrawGridZdazreniaAktywne->rowHeight(0), TFormZdarzeniaAktywne::WysokoscWiersza);
    window.resize(500, 300);
    window.show();
    // Once shown, the single column fills the viewport's width.
    EXPECT_EQ(window.DrawGridZdazreniaAktywne->columnWidth(0), window.DrawGridZdazreniaAktywne->viewport()->width());
    window.grab();
    // Switching a kind off takes effect at the next Odswiez.
    fire->Wylacz();
    window.Odswiez();
    EXPECT_EQ(window.Rodzaje(), (std::vector<int>{3}));
}

TEST_F(MonitorTest, FactoriesOpenTheRealMonitors) {
    // Registration installs a factory for each of the three window kinds and hands the role
    // function to the controller window.
    ZarejestrujMonitoryZdarzen([] { return 1; });
    for (RodzajOkna kind : {RodzajOkna::Zdarzenia, RodzajOkna::ZdarzeniaAktywne, RodzajOkna::ZdarzeniaCentrali}) {
        ASSERT_TRUE(FabrykaOknaRodzaju(kind));
        // Each factory call builds a new window, owned here.
        std::unique_ptr<OknoPodgladu> window(FabrykaOknaRodzaju(kind)());
        ASSERT_NE(window, nullptr);
        window->Odswiez();
        // Ownership passes from unique_ptr to Qt's deferred deletion of the widget.
        window.release()->Widget()->deleteLater();
    }
    auto* controller = dynamic_cast<TFormZdarzeniaCentrali*>(FabrykaOknaRodzaju(RodzajOkna::ZdarzeniaCentrali)());
    ASSERT_NE(controller, nullptr);
    ColumnChooser chooser({});
    controller->ButtonKolumny->click();
    // Role 1 from the registration lets the chooser run exactly once.
    EXPECT_EQ(chooser.runs, 1) << "the role comes from the registration";
    delete controller;
    // Clears the factories so later tests start without them.
    for (RodzajOkna kind : {RodzajOkna::Zdarzenia, RodzajOkna::ZdarzeniaAktywne, RodzajOkna::ZdarzeniaCentrali})
        UstawFabrykeOkna(kind, nullptr);
}

namespace {

class MonitorReloadTest : public TestSchema {
protected:
    // The Qt application must exist before the schema fixture sets up. Two kinds are inserted as
    // the rows that OdczytajBaze loads.
    void SetUp() override {
        TestApplication();
        TestSchema::SetUp();
        exec("INSERT INTO rodzaj_zdarzenia (IdRodzajZdarzenia, Nazwa, Grupa, Kolor) VALUES (1, 'Pożar', 1, 255),"
             " (2, 'Zalanie', 2, 16711680)");
    }
    TemporaryRegistry registry_;
    GlobalModel model_;
};

} // namespace

// A start reloads every container while the window is open: it paints the
// kinds of the new load, never the freed ones, until its refresh.
TEST_F(MonitorReloadTest, ActiveEventsWindowOutlivesAReload) {
    // Loads the containers, then switches kinds 1 and 2 on in the loaded objects.
    OdczytajBaze();
    static_cast<Object_Rodzaj_Zdarzenia*>(RodzajeZdarzen->Znajdz(1))->Wlacz();
    static_cast<Object_Rodzaj_Zdarzenia*>(RodzajeZdarzen->Znajdz(2))->Wlacz();
    TFormZdarzeniaAktywne window;
    window.resize(400, 200);
    window.show();
    EXPECT_EQ(window.Rodzaje(), (std::vector<int>{1, 2}));

    // Kind 2 is deleted and the data reloaded, so the window's earlier kinds belong to the freed
    // load when the first grab paints.
    exec("DELETE FROM rodzaj_zdarzenia WHERE IdRodzajZdarzenia = 2");
    OdczytajBaze();
    window.grab();
    window.Odswiez();
    // The reload built new kind objects that were never switched on, so the refreshed list is
    // empty.
    EXPECT_TRUE(window.Rodzaje().empty()) << "the new load's kinds are not held on";
    window.grab();
}

// A start replaces the run's event logs with empty ones and frees the old
// events while the log windows still count their rows: until their refresh
// they paint and offer nothing of the freed events, and afterwards the new
// log's.
TEST_F(MonitorReloadTest, LogWindowsOutliveAReload) {
    OdczytajBaze();
    auto* kind = static_cast<Object_Rodzaj_Zdarzenia*>(RodzajeZdarzen->Znajdz(1));
    // Three events per log, all for user 7, give each grid a header and 3 rows.
    for (int id = 1; id <= 3; ++id) {
        LogEvent(Zdarzenia, id, 0, kind)->IdUzytkownika = 7;
        LogEvent(ZdarzeniaCentrali, id, 15)->IdUzytkownika = 7;
    }
    TFormZdarzenia events;
    TFormZdarzeniaCentrali controller([] { return 1; });
    for (MonitorZdarzen* window : {static_cast<MonitorZdarzen*>(&events), static_cast<MonitorZdarzen*>(&controller)}) {
        window->resize(600, 300);
        window->show();
        window->grab();
        ASSERT_EQ(window->DrawGridZdazrenia->rowCount(), 4);
    }

    // The reload leaves both logs empty while the grids still count 4 rows.
    OdczytajBaze();
    for (MonitorZdarzen* window : {static_cast<MonitorZdarzen*>(&events), static_cast<MonitorZdarzen*>(&controller)}) {
        SCOPED_TRACE(window->objectName().toStdString());
        window->grab();
        // Row 3 points past the new, empty log, so there is no event and the user id is 0.
        window->DrawGridZdazrenia->setRow(3);
        EXPECT_EQ(window->ZdarzenieWiersza(3), nullptr);
        EXPECT_EQ(window->ZnajdzUzytkownikaClick(), 0);
    }
    // After the refresh the grid shrinks to the header and the new log's single event.
    Object_Zdarzenie* first = LogEvent(Zdarzenia, 1, 10);
    events.Odswiez();
    EXPECT_EQ(events.DrawGridZdazrenia->rowCount(), 2);
    EXPECT_EQ(events.ZdarzenieWiersza(1), first);
    events.grab();
}
