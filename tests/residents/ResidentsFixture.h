#pragma once
#include <QAbstractButton>
#include <QApplication>
#include <QMouseEvent>

#include "tests/designer/DesignerFixture.h"
#include "tests/designer/GridCell.h"
#include "platform/ui/DrawGrid.h"

// The designer's fixture with the tables of the residents' windows open too,
// as the main window's menus open them.
class ResidentsTest : public DesignerTest {
protected:
    void SetUp() override {
        DesignerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        for (db::Table* table : {&DM->TableAdministratorzy, &DM->TableAdresy})
            table->open();
    }

    // The messages so far, each as its caption and text, all with the icon.
    void ExpectMessages(const std::vector<std::pair<QString, QString>>& expected, platform::ui::Icon icon) const {
        ASSERT_EQ(dialogs.messages.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(dialogs.messages[i].caption, expected[i].first);
            EXPECT_EQ(dialogs.messages[i].text, expected[i].second);
            EXPECT_EQ(dialogs.messages[i].icon, icon);
        }
    }

    // A row of a table of OK checks: accepted without a message, or refused
    // with that one error box.
    void ExpectChecked(const Object* added, const QString& message) {
        if (message.isEmpty()) {
            EXPECT_NE(added, nullptr);
            EXPECT_TRUE(dialogs.messages.empty());
            return;
        }
        EXPECT_EQ(added, nullptr);
        EXPECT_EQ(Messages(), std::vector<QString>{message});
        ExpectErrorBoxes();
    }
};

// Whether the cell's text is painted in red.
inline bool PaintedRed(platform::ui::DrawGrid& grid, int column, int row) {
    const QImage image = GridCell(grid, column, row);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 90 && c.blue() < 90)
                return true;
        }
    return false;
}

// The operator types, presses OK once, and cancels the dialog when a check
// kept it open.
template <class Call>
auto PlayOk(QDialog& dialog, QAbstractButton& ok, const std::function<void()>& type, Call call) {
    return Play(dialog,
                {[&] {
                     type();
                     ok.click();
                     if (dialog.isVisible())
                         dialog.reject();
                 }},
                call);
}

// A mouse button pressed over one body cell of a grid and released over
// another (the same one by default), as the operator clicks.
inline void ClickCell(platform::ui::DrawGrid& grid, int column, int row, int releaseColumn = -1,
                      int releaseRow = -1) {
    const auto centre = [&grid](int c, int r) {
        return QPointF(grid.visualRect(grid.model()->index(r - 1, c)).center());
    };
    const QPointF pressed = centre(column, row);
    const QPointF released = centre(releaseColumn < 0 ? column : releaseColumn, releaseRow < 0 ? row : releaseRow);
    QMouseEvent press(QEvent::MouseButtonPress, pressed, grid.viewport()->mapToGlobal(pressed), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid.viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, released, grid.viewport()->mapToGlobal(released),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(grid.viewport(), &release);
}

inline void PressKey(QWidget* target, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
}
