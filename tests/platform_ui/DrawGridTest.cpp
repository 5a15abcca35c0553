/*
 * Tests DrawGrid and the free helpers that work on it: row counts, current-row clamping, text
 * offsets, column widening, painting, selection, signals, editing and blank-line removal. Each
 * fixture test gets a fresh 400 by 300 grid with three columns. Grid row 0 is the horizontal
 * header, so grid row r is model row r - 1; that is why the tests ask visualRect for index(row -
 * 1, column). Tests that read pixels show the grid and grab it. They compare against the palette's
 * Inactive Highlight colour.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QMouseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>

#include <tuple>

#include <set>
#include <utility>

#include "platform/ui/DrawGrid.h"
#include "platform/ui/RysowanieSiatki.h"
#include "tests/support/QtTestApplication.h"

using namespace platform::ui;

namespace {

class DrawGridTest : public ::testing::Test {
protected:
    void SetUp() override {
        grid.resize(400, 300);
        grid.setColumnCount(3);
    }

    // Sends a single mouse event with the left button down, its global position mapped from the
    // target. Callers send press and release themselves, and add a double-click when they need
    // one.
    void Click(QWidget* target, QEvent::Type type, QPoint at) {
        QMouseEvent event(type, at, target->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }

    // Members are built in declaration order, so this comma expression makes the test application
    // exist before grid is constructed; moving it below grid would build a widget without one.
    bool application = (TestApplication(), true); // before the first widget
    DrawGrid grid;
};

} // namespace

TEST_F(DrawGridTest, RowCountKeepsAHeaderAndOneRow) {
    // Each pair is a requested count and the expected rowCount. The body gets at least one row and
    // the header adds one: 0 and -3 give 2, 1 gives 2, 5 gives 6.
    const std::pair<int, int> cases[] = {{0, 2}, {-3, 2}, {1, 2}, {5, 6}};
    for (const auto& [count, rows] : cases) {
        SCOPED_TRACE(count);
        UstawLiczbeWierszy(grid, count);
        EXPECT_EQ(grid.rowCount(), rows);
    }
}

TEST_F(DrawGridTest, CurrentRowIsClampedAndKeptAcrossRecounts) {
    // With five body rows, index 2 becomes row 3, so the stored row is the index plus one. Below 0
    // clamps to row 1 and 40 clamps to the last row, 5.
    UstawWierszBiezacy(grid, 5, 2);
    EXPECT_EQ(grid.row(), 3);
    UstawWierszBiezacy(grid, 5, -1);
    EXPECT_EQ(grid.row(), 1);
    UstawWierszBiezacy(grid, 5, 40);
    EXPECT_EQ(grid.row(), 5);
    UstawLiczbeWierszy(grid, 8);
    EXPECT_EQ(grid.row(), 5) << "a refresh keeps the current element";
    // Shrinking to two body rows drops row 5, so the current row falls back to the new last row,
    // 2.
    UstawLiczbeWierszy(grid, 2);
    EXPECT_EQ(grid.row(), 2) << "the last row when the current one is gone";
}

TEST(RysujTekstKomorki, OffsetByAlignment) {
    struct Case {
        const char* name;
        int cell, text, alignment, offset;
    };
    // The offset is 2 on the left and cell minus text minus 2 on the right (100 - 30 - 2 = 68).
    // Centred it is 35 for (100 - 30) / 2. Any text wider than its cell, and any alignment value
    // not known (7 here), falls back to the left offset of 2.
    const Case cases[] = {
        {"left", 100, 30, DoLewej, 2},        {"right", 100, 30, DoPrawej, 68},
        {"centre", 100, 30, DoSrodka, 35},    {"centre rounds halves down", 101, 31, DoSrodka, 35},
        {"right, too wide", 20, 30, DoPrawej, 2}, {"centre, too wide", 20, 30, DoSrodka, 2},
        {"unknown alignment is left", 100, 30, 7, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PrzesuniecieTekstu(c.cell, c.text, c.alignment), c.offset);
    }
}

TEST_F(DrawGridTest, PaintersWidenTheirColumnButColumnMinusOneWidensNothing) {
    const QString text = QStringLiteral("Bardzo długi tekst komórki siatki");
    grid.setColumnWidth(0, 10);
    grid.setColumnWidth(1, 10);
    QImage image(400, 100, QImage::Format_ARGB32);
    QPainter painter(&image);
    painter.setFont(grid.font());
    const int width = painter.fontMetrics().horizontalAdvance(text);
    RysujTekstKomorki(grid, painter, QRect(0, 0, 10, 20), text, 0, DoPrawej);
    RysujTekstKomorki(grid, painter, QRect(0, 0, 10, 20), text, -1, DoPrawej);
    // A painter widens its column to the text's advance plus 6. Column -1 names no column, so
    // column 1 keeps its 10.
    EXPECT_EQ(grid.columnWidth(0), width + 6);
    EXPECT_EQ(grid.columnWidth(1), 10);
    RysujTekstKomorki(grid, painter, QRect(0, 0, 10, 20), QStringLiteral("x"), 0, DoLewej);
    EXPECT_EQ(grid.columnWidth(0), width + 6) << "never narrowed";
}

TEST_F(DrawGridTest, OnePainterDrawsHeaderAndRowsAndTheSelection) {
    std::set<std::pair<int, int>> painted;
    // Every cell goes through this one callback, including header row 0 and fixed column 0, so the
    // set must hold all 3 by 4 pairs afterwards.
    grid.setCellPainter([&](QPainter& painter, int column, int row, const QRect& cell) {
        painted.insert({column, row});
        RysujTloZaznaczenia(grid, painter, column, row, cell);
        if (row == 0)
            RysujTekstKomorki(grid, painter, cell, QStringLiteral("Nazwa"), column, DoLewej);
        else
            RysujTakNieKomorki(grid, painter, cell, row % 2 == 0, column, DoLewej);
    });
    grid.setFixedColumnCount(1);
    UstawWierszBiezacy(grid, 3, 1);
    grid.show();
    const QImage image = grid.grab().toImage();

    for (int column = 0; column < 3; ++column)
        for (int row = 0; row <= 3; ++row)
            EXPECT_TRUE(painted.count({column, row})) << column << "," << row;

    const QColor selection = grid.palette().color(QPalette::Inactive, QPalette::Highlight);
    // Model row 1 is grid row 2, the row made current by index 1 above. Column 1 is its first
    // non-fixed cell.
    const QRect selected = grid.visualRect(grid.model()->index(1, 1)).translated(grid.viewport()->pos());
    const QRect fixed = grid.visualRect(grid.model()->index(1, 0)).translated(grid.viewport()->pos());
    // Sampling 2 pixels in from the bottom-right corner avoids the grid lines at the cell edge.
    EXPECT_EQ(image.pixelColor(selected.right() - 2, selected.bottom() - 2), selection);
    EXPECT_NE(image.pixelColor(fixed.right() - 2, fixed.bottom() - 2), selection) << "a fixed column stays plain";
}

TEST_F(DrawGridTest, ARangeGridSelectsNeighbouringRowsAndASingleOneOnlyTheCurrent) {
    UstawLiczbeWierszy(grid, 6);
    grid.show();
    const auto click = [&](int row, Qt::KeyboardModifiers modifiers) {
        const QPoint at = grid.visualRect(grid.model()->index(row - 1, 1)).center();
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, at, grid.viewport()->mapToGlobal(at), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, modifiers);
            QApplication::sendEvent(grid.viewport(), &event);
        }
    };

    // With range selection off, a Shift-click only moves the current row to 4 and selects it
    // alone.
    click(2, Qt::NoModifier);
    click(4, Qt::ShiftModifier);
    EXPECT_EQ(grid.selectedRows(), std::make_pair(4, 4)) << "without a range only the current row";
    EXPECT_FALSE(grid.isRowSelected(2));

    grid.setRangeSelect(true);
    click(2, Qt::NoModifier);
    click(4, Qt::ShiftModifier);
    EXPECT_EQ(grid.selectedRows(), std::make_pair(2, 4));
    EXPECT_EQ(grid.row(), 4);
    for (int row = 1; row <= 6; ++row)
        EXPECT_EQ(grid.isRowSelected(row), row >= 2 && row <= 4) << row;

    // setRow collapses a range to the new current row. selectRows clips its end to the last body
    // row, 6, and makes that end current.
    grid.setRow(5);
    EXPECT_EQ(grid.selectedRows(), std::make_pair(5, 5)) << "a row made current is the selection";
    grid.selectRows(3, 40);
    EXPECT_EQ(grid.selectedRows(), std::make_pair(3, 6)) << "cut to the body rows";
    EXPECT_EQ(grid.row(), 6);
    UstawLiczbeWierszy(grid, 6);
    EXPECT_EQ(grid.selectedRows(), std::make_pair(6, 6)) << "a recount keeps the current row alone";
}

TEST_F(DrawGridTest, ReportsHeaderClicksAndDoubleClicksWithGridRows) {
    UstawLiczbeWierszy(grid, 4);
    grid.show();
    std::vector<int> headers;
    std::vector<std::pair<int, int>> doubles;
    QObject::connect(&grid, &DrawGrid::headerClicked, [&](int column) { headers.push_back(column); });
    QObject::connect(&grid, &DrawGrid::cellDoubleClicked,
                     [&](int column, int row) { doubles.push_back({column, row}); });

    QHeaderView* header = grid.horizontalHeader();
    // A point 5 pixels into section 1, halfway down the header, lands on the second column's
    // header.
    const QPoint onSecond(header->sectionViewportPosition(1) + 5, header->height() / 2);
    Click(header->viewport(), QEvent::MouseButtonPress, onSecond);
    Click(header->viewport(), QEvent::MouseButtonRelease, onSecond);
    EXPECT_EQ(headers, std::vector<int>{1});

    const QPoint cell = grid.visualRect(grid.model()->index(2, 2)).center();
    Click(grid.viewport(), QEvent::MouseButtonPress, cell);
    Click(grid.viewport(), QEvent::MouseButtonRelease, cell);
    Click(grid.viewport(), QEvent::MouseButtonDblClick, cell);
    // The double-click on model row 2 is reported as grid row 3 and also makes that row current.
    EXPECT_EQ(doubles, (std::vector<std::pair<int, int>>{{2, 3}}));
    EXPECT_EQ(grid.row(), 3);
}

TEST_F(DrawGridTest, CancelledEditIsNotWrittenBackConfirmedOneIs) {
    UstawLiczbeWierszy(grid, 3);
    grid.setFixedColumnCount(1);
    std::vector<std::tuple<int, int, QString>> written;
    // The first handler supplies the editor's starting text and the second receives the committed
    // text. For model index (1, 2) the getter is asked for column 2, grid row 2, hence k2w2.
    grid.setEditHandlers([](int column, int row) { return QStringLiteral("k%1w%2").arg(column).arg(row); },
                         [&](int column, int row, const QString& text) { written.emplace_back(column, row, text); });
    grid.show();
    EXPECT_FALSE(grid.model()->flags(grid.model()->index(0, 0)) & Qt::ItemIsEditable) << "fixed column";

    const QModelIndex cell = grid.model()->index(1, 2);
    grid.edit(cell);
    ASSERT_TRUE(grid.editing());
    auto* editor = qobject_cast<QLineEdit*>(grid.editor());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), "k2w2");
    editor->setText("porzucony");

    int key = Qt::Key_Escape;
    // ObsluzKlawiszSiatki takes the key by reference. Escape with Shift passes through unchanged;
    // a plain Escape ends the edit, sets the key to 0 so nothing else acts on it, and writes
    // nothing back.
    ObsluzKlawiszSiatki(grid, key, Qt::ShiftModifier);
    EXPECT_EQ(key, Qt::Key_Escape) << "with Shift the key is left alone";
    EXPECT_TRUE(grid.editing());
    ObsluzKlawiszSiatki(grid, key, Qt::NoModifier);
    EXPECT_EQ(key, 0);
    EXPECT_FALSE(grid.editing());
    EXPECT_TRUE(written.empty());

    grid.edit(cell);
    editor = qobject_cast<QLineEdit*>(grid.editor());
    ASSERT_NE(editor, nullptr);
    editor->setText("nowy");
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(editor, &enter);
    QApplication::processEvents(); // the delegate commits from the event loop
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0], std::make_tuple(2, 2, QString("nowy")));
}

TEST_F(DrawGridTest, ACellGridSelectsOneCellAndEditsOnlyTheCellsAllowed) {
    UstawLiczbeWierszy(grid, 3);
    grid.setFixedColumnCount(1);
    grid.setCellSelect(true);
    grid.setCellPainter([&](QPainter& painter, int column, int row, const QRect& cell) {
        RysujTloZaznaczenia(grid, painter, column, row, cell);
    });
    grid.setEditHandlers([](int, int) { return QStringLiteral("12"); }, [](int, int, const QString&) {});
    // Only column 2 may be edited. The setup callback runs once per editor opened, after the
    // editor is made, so its max length of 3 applies to that editor.
    grid.setEditableCells([](int column, int) { return column == 2; });
    std::vector<std::pair<int, int>> setUp;
    grid.setEditorSetup([&](QWidget* editor, int column, int row) {
        setUp.emplace_back(column, row);
        qobject_cast<QLineEdit*>(editor)->setMaxLength(3);
    });
    grid.show();

    // In cell-select mode setCell selects just that cell, so (1, 2) on the same row is not
    // selected and is painted plain.
    grid.setCell(2, 2);
    EXPECT_EQ(grid.column(), 2);
    EXPECT_EQ(grid.row(), 2);
    EXPECT_TRUE(grid.isCellSelected(2, 2));
    EXPECT_FALSE(grid.isCellSelected(1, 2)) << "the rest of the row is not";
    const QImage image = grid.grab().toImage();
    const QColor selection = grid.palette().color(QPalette::Inactive, QPalette::Highlight);
    const auto pixel = [&](int column) {
        const QRect cell = grid.visualRect(grid.model()->index(1, column)).translated(grid.viewport()->pos());
        return image.pixelColor(cell.right() - 2, cell.bottom() - 2);
    };
    EXPECT_EQ(pixel(2), selection);
    EXPECT_NE(pixel(1), selection);

    EXPECT_FALSE(grid.model()->flags(grid.model()->index(1, 1)) & Qt::ItemIsEditable);
    EXPECT_TRUE(grid.model()->flags(grid.model()->index(1, 2)) & Qt::ItemIsEditable);
    grid.edit(grid.model()->index(1, 2));
    auto* editor = qobject_cast<QLineEdit*>(grid.editor());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->maxLength(), 3);
    EXPECT_EQ(setUp, (std::vector<std::pair<int, int>>{{2, 2}}));
}

TEST(UsunPusteLinie, DropsBlankLinesOnly) {
    TestApplication();
    QPlainTextEdit memo;
    // Lines holding only spaces or a tab count as blank, as do the empty lines at the end; " 12 "
    // keeps its own spaces.
    memo.setPlainText("  \nAB12\n\t\n 12 \n\n");
    UsunPusteLinie(memo);
    EXPECT_EQ(memo.toPlainText(), "AB12\n 12 ");
}
