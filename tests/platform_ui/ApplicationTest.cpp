#include <gtest/gtest.h>

#include <QHelpEvent>
#include <QLabel>

#include "platform/ui/Application.h"
#include "tests/support/QtTestApplication.h"

using platform::ui::Application;

// A hint stays up for the pause set, on the widget whose hint it is, unless
// that widget keeps a time of its own.
TEST(Application, HintsStayUpForTheHintHidePause) {
    TestApplication();
    QWidget window;
    window.setToolTip(QStringLiteral("Okno"));
    auto* bez = new QLabel(&window);
    auto* wlasny = new QLabel(&window);
    wlasny->setToolTip(QStringLiteral("Własny"));
    wlasny->setToolTipDuration(500);
    auto* zwykly = new QLabel(&window);
    zwykly->setToolTip(QStringLiteral("Zwykły"));

    Application::setHintHidePause(20000);
    for (QWidget* widget : {static_cast<QWidget*>(bez), static_cast<QWidget*>(wlasny), static_cast<QWidget*>(zwykly)}) {
        QHelpEvent hint(QEvent::ToolTip, QPoint(1, 1), QPoint(1, 1));
        QApplication::sendEvent(widget, &hint);
    }
    Application::setHintHidePause(0);
    EXPECT_EQ(window.toolTipDuration(), 20000) << "the parent's hint shows over a widget without one";
    EXPECT_EQ(wlasny->toolTipDuration(), 500);
    EXPECT_EQ(zwykly->toolTipDuration(), 20000);
}
