#pragma once
#include <QAbstractButton>
#include <QApplication>
#include <QMouseEvent>

#include "tests/designer/DesignerFixture.h"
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
};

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
